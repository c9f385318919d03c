// The managed core: at most one running core, started only from a verified file in a folder that
// only administrators can change, confined in a kill-on-close job, with its standard error
// relayed into the helper log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "helper/service/hub/helper_log.h"
#include "platform/system/error.h"
#include "platform/system/path_trust.h"
#include "platform/system/process.h"

namespace ks::helper {

struct CoreOptions {
  std::string expectedSha256;                            // 64 lower-case hexadecimal characters
  std::function<sys::Result<std::string>()> corePath;    // where the core executable lies
  std::function<sys::Result<sys::Job>()> makeJob;        // the job a new core is confined in
  std::function<sys::Status(const std::string& path)> checkTrusted = sys::checkAdminOnlyPath;
  std::chrono::milliseconds terminateDeadline{1500};
  std::chrono::milliseconds exitWatchDeadline{1500};
};

// The core executable beside the running helper.
sys::Result<std::string> coreExecutablePath();
const char* coreExecutableName();

struct StartOutcome {
  enum Kind { started, releaseFailed, verificationFailed, launchFailed, confinementFailed } kind;
  uint32_t pid = 0;
  sys::Error error;
};

struct StopOutcome {
  enum Kind { notRunning, sessionMismatch, stopped, stopFailed } kind;
  sys::Error error;
};

class CoreSupervisor : public std::enable_shared_from_this<CoreSupervisor> {
 public:
  static std::shared_ptr<CoreSupervisor> create(CoreOptions options, std::shared_ptr<HelperLog> log);

  StartOutcome start(const std::string& address, const std::string& sessionId);
  StopOutcome stop(const std::string& sessionId);
  // Takes the lock and ends the core; logs a failure (server shutdown).
  void terminateOnShutdown();
  bool running();
  HelperLog& log() { return *log_; }

 private:
  struct Managed {
    sys::Job job;  // declared first so that it is released last
    sys::ChildProcess process;
    std::string sessionId;
  };

  CoreSupervisor(CoreOptions options, std::shared_ptr<HelperLog> log);
  sys::Status terminateLocked();  // lock held by the caller
  void relayOutput(sys::PipeReader pipe, std::string sessionId);

  CoreOptions options_;
  std::shared_ptr<HelperLog> log_;
  std::mutex mutex_;
  std::optional<Managed> slot_;
};

// Splits the core's standard-error bytes into lines for the log: a line ends at a line feed (a
// carriage return before it is dropped); invalid UTF-8 shows as U+FFFD and reading goes on;
// very long lines are cut into pieces so that memory stays bounded.
class LineSplitter {
 public:
  static constexpr size_t kMaxLine = 64 * 1024;
  template <class Sink>
  void feed(const char* data, size_t size, Sink&& sink) {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        emit(sink);
      } else {
        pending_ += data[i];
        if (pending_.size() >= kMaxLine) emit(sink);
      }
    }
  }
  template <class Sink>
  void finish(Sink&& sink) {
    if (!pending_.empty()) emit(sink);
  }

 private:
  template <class Sink>
  void emit(Sink& sink) {
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    sink(normalize(pending_));
    pending_.clear();
  }
  static std::string normalize(const std::string& line);
  std::string pending_;
};

}  // namespace ks::helper
