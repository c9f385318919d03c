#pragma once
// The exit sequence's outside steps as a start-up test sees them: the system-proxy queue's final
// close and the DNS flush, and the end of the process with whether the data directory's lock was
// free by then.
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/instance_lock.h"
#include "verdane/manager/proxy_manager.h"
#include <QStringList>
#include <functional>

namespace kstest {

struct ExitRecorder {
  QStringList calls;
  bool lockFree = false;
  // Owned by the caller's start-up object; records into this recorder, which must outlive it.
  ks::SystemProxyPort port() {
    ks::SystemProxyPort p;
    p.close = [this]() -> QCoro::Task<void> {
      calls << "close queue";
      co_return;
    };
    p.flushSystemDnsCache = [this]() -> QCoro::Task<void> {
      calls << "flush dns";
      co_return;
    };
    return p;
  }
  // The start-up object's forced exit.
  std::function<void()> forceExit() {
    return [this] {
      calls << "exit";
      ks::storage::InstanceLock probe(ks::storage::appPath().lockFilePath());
      lockFree = probe.tryAcquire();
    };
  }
};

}  // namespace kstest
