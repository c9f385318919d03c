#pragma once
// Copies the app's log lines into the in-app log list once the first-frame start-up has run. Lines may come
// from any thread: they hop to the UI thread and are appended after the next frame (no frame is
// asked for), in the order they were logged. Owns the logger's feed while it lives.
#include "platform/base/logger.h"
#include <QList>
#include <functional>
#include <QObject>
#include <QPair>
#include <memory>
#include <mutex>

namespace sc {
class Container;
}

namespace ks {

class AppLogFeed {
 public:
  // `initialized` answers on the UI thread whether the first-frame start-up has run.
  AppLogFeed(sc::Container& container, std::function<bool()> initialized);
  ~AppLogFeed();
  AppLogFeed(const AppLogFeed&) = delete;
  AppLogFeed& operator=(const AppLogFeed&) = delete;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace ks
