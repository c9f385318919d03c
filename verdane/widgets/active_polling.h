#pragma once
// Polling for views that fetch on a timer: only while mounted, in the foreground and on the
// active, visible page (or one merely covered, where the view asks); one poll at a time; a stop
// makes a running poll's result stale.
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/theme/scopes.h"

#include <QString>

#include <cxxabi.h>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

namespace ks::widgets {

// The state of a polling view. Subclasses give `poll` and `pollInterval`; they may narrow
// `canPoll` and must call the base hooks they override. Owns its one poll timer.
template <class V>
class ActivePollingState : public tk::State<V>, public tk::PlatformObserver {
 public:
  // Whether polling runs: mounted, in the foreground and on an active page.
  virtual bool canPoll() const { return this->mounted() && inForeground_ && pageActive_; }
  void startPolling() {
    if (!canPoll() || polling_) return;
    polling_ = true;
    const quint64 g = ++generation_;
    if (pollOnStart()) runPoll(g);
    if (fixedPeriod()) {
      std::weak_ptr<bool> alive = alive_;
      timer_ = rt::Timer::periodic(pollInterval(), [this, alive, g] {
        if (!alive.expired() && isCurrentPoll(g) && !inFlight_) runPoll(g);
      });
    } else if (!pollOnStart()) {
      schedulePoll(g);
    }
  }
  void stopPolling() {
    polling_ = false;
    ++generation_;
    timer_.cancel();
  }
  void restartPolling() {
    stopPolling();
    syncPolling();
  }
  bool isPolling() const { return polling_; }
  quint64 pollGeneration() const { return generation_; }

  void initState() override {
    if (auto* b = tk::Binding::instance()) {
      platform_ = &b->platform();
      platform_->addObserver(this);
      auto state = platform_->lifecycleState();
      inForeground_ = !state || *state == tk::AppLifecycleState::resumed;
    } else {
      inForeground_ = true;
    }
    afterFrame();
  }
  void didChangeDependencies() override {
    const bool active = tessel::PageActivityScope::isActiveOf(this->context()) &&
                        (pollsWhileCovered() || tk::TickerMode::of(this->context()));
    if (active == pageActive_) return;
    pageActive_ = active;
    if (active) afterFrame();
    else stopPolling();
  }
  void dispose() override {
    if (platform_) platform_->removeObserver(this);
    platform_ = nullptr;
    inForeground_ = false;
    stopPolling();
    *alive_ = false;
  }
  void didChangeAppLifecycleState(tk::AppLifecycleState state) override {
    const std::optional<bool> change = foregroundIn(state);
    if (!change) return;
    const bool foreground = *change;
    if (foreground == inForeground_) return;
    inForeground_ = foreground;
    syncPolling();
  }

 protected:
  // One fetch; `isCurrent` answers whether its result is still wanted.
  virtual rt::Future<void> poll(std::function<bool()> isCurrent) = 0;
  // The pause between the end of one poll and the start of the next (the period, with `fixedPeriod`).
  virtual rt::Millis pollInterval() const = 0;
  // Whether a start polls at once rather than after one interval.
  virtual bool pollOnStart() const { return true; }
  // Whether polls start on a fixed period (a tick while one runs is skipped) rather than one
  // interval after the last one ended.
  virtual bool fixedPeriod() const { return false; }
  // Whether the app in a lifecycle state polls; nothing leaves polling as it is.
  virtual std::optional<bool> foregroundIn(tk::AppLifecycleState state) const {
    return state == tk::AppLifecycleState::resumed;
  }
  // Whether polling goes on while another page covers this one (until this page leaves).
  virtual bool pollsWhileCovered() const { return false; }
  void syncPolling() {
    if (canPoll()) startPolling();
    else stopPolling();
  }

 private:
  bool isCurrentPoll(quint64 g) const { return canPoll() && polling_ && g == generation_; }
  void afterFrame() {
    std::weak_ptr<bool> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!alive.expired() && this->mounted()) syncPolling();
    }, true);
  }
  void runPoll(quint64 g) {
    std::weak_ptr<bool> alive = alive_;
    inFlight_ = true;
    rt::Future<void> pending;
    try {
      pending = poll([this, alive, g] { return !alive.expired() && isCurrentPoll(g); });
    } catch (...) {
      rt::Completer<void> failed;
      failed.completeError(std::current_exception());
      pending = failed.future();
    }
    pending.onSettled([this, alive, g, pending] {
      if (alive.expired()) return;
      inFlight_ = false;
      if (pending.hasError())
        commonPrint().log(typeName() + QStringLiteral(" poll error: ") + rt::errorText(pending.error()), LogLevel::warning);
      if (isCurrentPoll(g) && !fixedPeriod()) schedulePoll(g);
    });
  }
  QString typeName() const {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    QString text = QString::fromLatin1(status == 0 && name ? name : typeid(*this).name());
    std::free(name);
    return text;
  }
  void schedulePoll(quint64 g) {
    std::weak_ptr<bool> alive = alive_;
    timer_ = rt::Timer::once(pollInterval(), [this, alive, g] {
      if (alive.expired()) return;
      timer_ = rt::Timer();
      if (isCurrentPoll(g)) runPoll(g);
    });
  }

  rt::Timer timer_;
  bool inForeground_ = false;
  bool pageActive_ = true;
  bool polling_ = false;
  bool inFlight_ = false;
  quint64 generation_ = 0;
  tk::PlatformDispatcher* platform_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Rebuilds with a growing tick count every `interval` under the polling rule, first after one
// interval, and at once when the app returns to the foreground.
class TickBuilder : public tk::StatefulView {
 public:
  TickBuilder(rt::Millis interval, std::function<tk::ViewPtr(tk::BuildContext&, int tick)> builder)
      : interval(interval), builder(std::move(builder)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  rt::Millis interval;
  std::function<tk::ViewPtr(tk::BuildContext&, int tick)> builder;
};

}  // namespace ks::widgets
