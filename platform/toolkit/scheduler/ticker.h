#pragma once
// Tickers: a callback once per frame while started.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

// Calls back once per frame while started; `elapsed` runs from the start.
class Ticker {
 public:
  explicit Ticker(std::function<void(Duration)> onTick, QString label = {});
  ~Ticker();
  // Starts ticking from the next frame; the future completes true when stopped normally, false
  // when cancelled (or restarted).
  rt::Future<bool> start();
  void stop(bool canceled = false);
  bool isActive() const { return active_; }
  bool isTicking() const { return active_ && !muted_; }
  bool muted() const { return muted_; }
  void setMuted(bool m);
  Duration elapsed() const;
  void dispose();
  // Moves the start time of another ticker over (for handing off an animation).
  void absorbTicker(Ticker& other);

 private:
  void scheduleTick();
  void tick(Duration ts);
  std::function<void(Duration)> onTick_;
  QString label_;
  bool active_ = false, muted_ = false, disposed_ = false;
  std::optional<Duration> start_;
  int callbackId_ = 0;
  rt::Completer<bool> done_;
};

// Makes the tickers of animation controllers; a provider bound to TickerMode mutes them below it.
class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual std::unique_ptr<Ticker> createTicker(std::function<void(Duration)> onTick) = 0;
};

}  // namespace tk
