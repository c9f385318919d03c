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
    // The ticker belongs to its controller and may die first: its tick function carries a token
    // that dies with it, so a gone ticker is never touched here.
    auto alive = std::make_shared<char>(0);
    auto t = std::make_unique<Ticker>([alive, onTick = std::move(onTick)](Duration d) { onTick(d); });
    t->setMuted(!tickersEnabled_);
    tickers_.push_back({t.get(), alive});
    return t;
  }
  void didChangeDependencies() override {
    tickersEnabled_ = TickerMode::of(this->context());
    std::erase_if(tickers_, [](const Entry& e) { return e.alive.expired(); });
    for (auto& e : tickers_) e.ticker->setMuted(!tickersEnabled_);
  }
  void forgetTicker(Ticker* t) {
    std::erase_if(tickers_, [t](const Entry& e) { return e.ticker == t; });
  }

 private:
  struct Entry {
    Ticker* ticker;
    std::weak_ptr<char> alive;
  };
  std::vector<Entry> tickers_;
  bool tickersEnabled_ = true;
};

}  // namespace tk
