#pragma once
// Process-wide services for the operating system: the single-instance lock, making the
// privileged helper ready (with the freeing of its port), elevated starts, ending the process
// and two file helpers.
#include "platform/base/enums.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/desktop/system_proxy.h"
#include "verdane/models/app/app_enums.h"
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::storage {
class InstanceLock;
}

namespace ks::desktop {

using ks::AuthorizeCode;  // none: already ready, success: installed and ready, error

// The helper's readiness as the helper client reports it.
enum class HelperState { ready, notReady, manifestMissing };
KS_ENUM(HelperState, KS_E(ready), KS_E(notReady), KS_E(manifestMissing))

// The lock file that keeps a second instance off the data directory; owns the open file.
class SingleInstanceLock {
 public:
  explicit SingleInstanceLock(QString lockFilePath);
  ~SingleInstanceLock();
  // True at once when held; otherwise creates, opens and locks the file without waiting. A
  // failure is logged as "single instance lock acquire failed " with the error and gives false.
  QCoro::Task<bool> acquire();
  // Closes the file, which drops the lock; failures are ignored.
  void releaseSync();
  bool isHeld() const;

 private:
  QString path_;
  std::unique_ptr<storage::InstanceLock> lock_;
};

// A listening TCP socket: its port and the process that owns it.
struct ListeningSocket {
  uint16_t port = 0;
  uint32_t pid = 0;
};

// Makes the privileged helper service ready so that it can start the core. Everything it reaches
// of the system comes through Deps, so that tests drive it.
class HelperInstaller {
 public:
  static constexpr uint16_t kHelperPort = 48480;
  struct Deps {
    // The helper client's readiness; `timeout` none waits as long as the client does.
    std::function<QCoro::Task<HelperState>(std::optional<std::chrono::milliseconds> timeout, bool logFailure)> readiness;
    // Starts the program elevated; true when the shell accepted the request.
    std::function<bool(const QString& file, const QString& parameters, bool showWindow)> runas;
    QString helperPath;  // the helper executable beside the running one
    uint32_t ownPid = 0;
    // The sockets listening now, with their owners.
    std::function<std::vector<ListeningSocket>()> listeningSockets;
    // Ends `pid` when it runs the executable at `imagePath`; true when one was ended.
    std::function<bool(uint32_t pid, const QString& imagePath)> endProcessRunning;
    // Shows the error banner with the given text.
    std::function<void(const QString& text)> showError;
    // AppLocalizations.helperCorruptTip, read when the banner shows (the language may have changed).
    std::function<QString()> helperCorruptText;
  };
  explicit HelperInstaller(Deps deps);

  // One run at a time: concurrent callers share the pending run.
  rt::Future<AuthorizeCode> authorizeCore();
  // The outcome of making the helper ready with `install` as the installation step.
  QCoro::Task<AuthorizeCode> registerHelperService(std::function<QCoro::Task<bool>()> install);
  // The installation step: free the helper's port, then start the helper elevated and hidden.
  QCoro::Task<bool> installService();
  // Ends the process that listens on the helper's port only when it is our helper; a port held
  // by any other program is left alone.
  void freeHelperPort();
  // Polls the readiness until it is ready or 6 s have passed (on rt timers).
  QCoro::Task<bool> waitForHelperService();
  static QString installArguments(uint32_t pid);

 private:
  Deps d_;
  rt::SingleFlight<AuthorizeCode> flight_;
};

// Starts `file` with `parameters` elevated ("runas"); Windows: ShellExecuteW, logged as
// "windows runas: ...". Elsewhere there is no elevation prompt: a process of the administrator
// (root) starts it detached, any other gets false.
bool runas(const QString& file, const QString& parameters, bool showWindow = true);
// The sockets that listen now, with their owning processes (the system's TCP owner table).
std::vector<ListeningSocket> listeningSockets();
bool endProcessRunning(uint32_t pid, const QString& imagePath);

// Ends the process at once with exit code 0: releases the lock first, then terminates itself;
// only if that fails, leaves through the runtime's exit.
[[noreturn]] void forceExit(SingleInstanceLock* lock);

// Writes the bytes atomically (a temporary file beside it, then renamed), creating missing
// parent folders; throws AppException ("file_system") when it cannot.
QCoro::Task<> safeWriteAsBytes(QString path, QByteArray bytes);

}  // namespace ks::desktop
