#include "verdane/manager/app_log_feed.h"
#include "platform/state/container.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "verdane/providers/runtime_feeds.h"
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ks {

// The queue outlives the feed while a hop or a frame callback still refers to it.
struct AppLogFeed::Shared {
  sc::Container* container = nullptr;  // null once the feed is gone
  std::function<bool()> attached;
  std::mutex mutex;
  QList<QPair<LogLevel, QString>> pending;  // newest last, never more than the list holds
  bool flushQueued = false;                  // a post-frame flush is registered

  bool initialized() const { return container && attached(); }

  void flush() {
    flushQueued = false;
    QList<QPair<LogLevel, QString>> lines;
    {
      std::lock_guard lock(mutex);
      lines.swap(pending);
    }
    if (!initialized()) return;
    auto logs = container->notifier(logsProvider);
    for (const auto& [level, line] : lines) logs->add(Log::app(line, level));
  }

  // On the UI thread: one flush after the next frame serves every line queued before it.
  // Before the app is initialised lines reach the console only.
  void queueFlush(const std::shared_ptr<Shared>& self) {
    if (!initialized()) {
      std::lock_guard lock(mutex);
      pending.clear();
      return;
    }
    if (flushQueued) return;
    flushQueued = true;
    std::weak_ptr<Shared> weak = self;
    tk::Scheduler::instance().addPostFrameCallback([weak](tk::Duration) {
      if (auto s = weak.lock()) s->flush();
    });
  }
};

AppLogFeed::AppLogFeed(sc::Container& container, std::function<bool()> initialized)
    : shared_(std::make_shared<Shared>()) {
  shared_->container = &container;
  shared_->attached = std::move(initialized);
  std::weak_ptr<Shared> weak = shared_;
  commonPrint().setFeed([weak](LogLevel level, const QString& line) {
    auto s = weak.lock();
    if (!s) return;
    {
      std::lock_guard lock(s->mutex);
      // A hidden window draws no frames: keep only what the list could show.
      if (s->pending.size() >= Logs::kLimit) s->pending.removeFirst();
      s->pending.append({level, line});
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread()) {
      s->queueFlush(s);
      return;
    }
    QMetaObject::invokeMethod(app, [weak] {
      if (auto t = weak.lock()) t->queueFlush(t);
    }, Qt::QueuedConnection);
  });
}

AppLogFeed::~AppLogFeed() {
  commonPrint().setFeed({});
  shared_->container = nullptr;
}

}  // namespace ks
