#pragma once
// Mutes the tickers below; states that provide tickers under it.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/widgets/element.h"
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

// Mutes the tickers below it.
class TickerMode : public InheritedView {
 public:
  TickerMode(bool enabled, ViewPtr child) : InheritedView(std::move(child)), enabled(enabled) {}
  bool enabled;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const TickerMode&>(old).enabled != enabled;
  }
  static bool of(BuildContext& ctx);
};

// A state that provides tickers muted by the enclosing TickerMode.
template <class V>
class TickerProviderState : public State<V>, public TickerProvider {
 public:
  std::unique_ptr<Ticker> createTicker(std::function<void(Duration)> onTick) override {
    auto t = std::make_unique<Ticker>(std::move(onTick));
    t->setMuted(!tickersEnabled_);
    tickers_.push_back(t.get());
    return t;
  }
  void didChangeDependencies() override {
    tickersEnabled_ = TickerMode::of(this->context());
    std::erase_if(tickers_, [](Ticker* t) { return false; });
    for (auto* t : tickers_) t->setMuted(!tickersEnabled_);
  }
  void forgetTicker(Ticker* t) { std::erase(tickers_, t); }

 private:
  std::vector<Ticker*> tickers_;
  bool tickersEnabled_ = true;
};

}  // namespace tk
