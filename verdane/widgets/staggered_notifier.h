#pragma once
// Spreads wake-ups over frames: a notifier that runs at most four callbacks per frame, and the
// one-second clock of the inspector that ticks only while listened to, shown and in the
// foreground. UI thread only.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/element.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace ks::widgets {

// Wakes its listeners four per frame, oldest first; a callback already waiting is not queued
// twice. One failing callback is reported and the rest still run.
class StaggeredNotifier : public tk::Listenable {
 public:
  static constexpr int kBatch = 4;
  StaggeredNotifier() = default;
  StaggeredNotifier(const StaggeredNotifier&) = delete;
  StaggeredNotifier& operator=(const StaggeredNotifier&) = delete;
  ~StaggeredNotifier() override { dispose(); }

  int addListener(std::function<void()> l) override;
  // Also drops it from the waiting callbacks.
  void removeListener(int token) override;
  bool hasListeners() const { return !listeners_.empty(); }
  // Queues every listener.
  void notify();
  // Queues one callback that runs once.
  void schedule(std::function<void()> callback);
  // Nothing runs afterwards.
  void dispose();
  int pendingCount() const { return int(pendingSet_.size()); }

 private:
  void scheduleFrame();
  void flush();
  std::map<int, std::function<void()>> listeners_;
  std::map<int, std::function<void()>> once_;
  std::deque<int> pending_;
  std::set<int> pendingSet_;
  int next_ = 1;
  bool scheduled_ = false;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Ticks its listeners every second while it has listeners, is shown and the app is resumed;
// starting again wakes them at once. Owned by one `TrackerClock`.
class SecondClock : public tk::Listenable {
 public:
  int addListener(std::function<void()> l) override;
  void removeListener(int token) override;
  void setShown(bool shown);
  void setResumed(bool resumed);
  bool running() const { return timer_.isActive(); }
  void dispose();

 private:
  void update();
  template <class F>
  void change(F&& apply) {
    const bool ran = running();
    apply();
    update();
    if (!ran && running()) ticker_.notify();
  }
  StaggeredNotifier ticker_;
  rt::Timer timer_;
  bool shown_ = true;
  bool resumed_ = true;
};

// Offers one `SecondClock` to the views below it, which find it through `of`.
class TrackerClock : public tk::StatefulView {
 public:
  explicit TrackerClock(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // The nearest clock above, or none (callers then show a still value). Never subscribes.
  static SecondClock* of(tk::BuildContext& ctx);
  tk::ViewPtr child;
};

}  // namespace ks::widgets
