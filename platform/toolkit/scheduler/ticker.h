#pragma once
// Tickers: a callback once per frame while started.
#include "platform/toolkit/foundation/future.h"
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
  Future<bool> start();  // completes true when stopped normally, false when cancelled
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
  Future<bool> future_;
};

class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual std::unique_ptr<Ticker> createTicker(std::function<void(Duration)> onTick) = 0;
};

}  // namespace tk
