#include "helper/service/install.h"

#include <thread>

#include "helper/service/peer/server.h"
#include "helper/service/settings.h"
#include "platform/system/account.h"
#include "platform/system/cmdline.h"
#include "platform/system/path_trust.h"
#include "platform/system/process.h"

namespace ks::helper {
namespace {

using namespace std::chrono_literals;
using sys::scm::kErrServiceAlreadyRunning;
using sys::scm::kErrServiceCannotAcceptCtrl;
using sys::scm::kErrServiceDoesNotExist;
using sys::scm::kErrServiceMarkedForDelete;
using sys::scm::kErrServiceNotActive;
constexpr auto kWaitLimit = 10s;
constexpr auto kPoll = 100ms;

bool hasCode(const sys::Error& e, int code) { return e.osCode() == code; }

void pause(const InstallDeps& deps) {
  if (deps.sleep) deps.sleep(kPoll);
  else std::this_thread::sleep_for(kPoll);
}

bool validState(uint32_t s) { return s >= sys::scm::kStopped && s <= sys::scm::kPaused; }

// A status whose state is none of the seven counts as a failed query.
sys::Result<sys::ServiceStatus> query(sys::ServiceHandle& service) {
  auto st = service.queryStatus();
  if (st && !validState(st->currentState)) return sys::winapiError(13);  // ERROR_INVALID_DATA
  return st;
}

}  // namespace

const char* serviceStateName(uint32_t state) {
  static const char* names[] = {"Stopped", "StartPending", "StopPending", "Running",
                                "ContinuePending", "PausePending", "Paused"};
  return validState(state) ? names[state - 1] : "Unknown";
}

std::string serviceCommandLine(const std::string& helperPath, const std::string& ownerSid) {
  return sys::quoteWindowsArgument(helperPath) + " " + sys::quoteWindowsArgument("--owner-sid") + " " +
         sys::quoteWindowsArgument(ownerSid);
}

sys::Status waitForServiceDeletion(sys::ServiceManagerHandle& manager, const InstallDeps& deps) {
  const auto start = deps.now();
  for (;;) {
    auto service = manager.openService(kServiceName, sys::scm::kServiceQueryStatus);
    if (!service) {
      if (hasCode(service.error(), kErrServiceDoesNotExist)) return {};
      if (!hasCode(service.error(), kErrServiceMarkedForDelete))
        return service.error().context("check helper service deletion");
    }
    if (deps.now() - start >= kWaitLimit) return sys::Error("timed out waiting for helper service deletion");
    pause(deps);
  }
}

sys::Status removeExistingService(sys::ServiceManagerHandle& manager, const InstallDeps& deps) {
  auto opened = manager.openService(kServiceName, sys::scm::kDelete | sys::scm::kServiceStop |
                                                      sys::scm::kServiceQueryStatus);
  if (!opened) {
    if (hasCode(opened.error(), kErrServiceDoesNotExist)) return {};
    if (hasCode(opened.error(), kErrServiceMarkedForDelete)) return waitForServiceDeletion(manager, deps);
    return opened.error().context("open existing helper service");
  }
  auto& service = **opened;
  const auto start = deps.now();
  for (;;) {
    auto st = query(service);
    if (!st) return st.error().context("query helper service before stopping");
    const uint32_t state = st->currentState;
    if (state == sys::scm::kStopped) break;
    if (state != sys::scm::kStopPending) {
      auto sent = service.control(sys::scm::kControlStop);
      if (!sent) {
        if (hasCode(sent.error(), kErrServiceNotActive)) break;
        if (!hasCode(sent.error(), kErrServiceCannotAcceptCtrl)) return sent.error().context("stop helper service");
      }
    }
    if (deps.now() - start >= kWaitLimit)
      return sys::Error(std::string("timed out waiting for helper service to stop from ") + serviceStateName(state));
    pause(deps);
  }
  if (auto removed = service.remove(); !removed) {
    if (!hasCode(removed.error(), kErrServiceDoesNotExist) && !hasCode(removed.error(), kErrServiceMarkedForDelete))
      return removed.error().context("delete helper service");
  }
  opened->reset();
  return waitForServiceDeletion(manager, deps);
}

sys::Status checkInstallFolder(const std::string& helperPath) {
  auto dir = sys::parentDirectory(helperPath);
  if (!dir) return sys::Error("helper executable has no parent directory");
  const std::string refused = "refuse to install from a folder that users other than administrators can change";
  if (auto trusted = sys::checkAdminOnlyPath(*dir); !trusted) return trusted.error().context(refused);
  std::string base = *dir;
  if (base.back() != sys::pathSeparator()) base += sys::pathSeparator();
  for (const std::string& file : {helperPath, base + coreExecutableName(), base + kSettingsFileName,
                                  base + appExecutableName()}) {
    // An absent file can only be added by whoever can change the folder.
    auto trusted = sys::checkAdminOnlyPath(file);
    if (!trusted && !sys::isPathNotFound(trusted.error())) return trusted.error().context(refused);
  }
  return {};
}

sys::Status installHelperService(uint32_t ownerPid, const InstallDeps& deps) {
  auto sid = deps.accountSid ? deps.accountSid(ownerPid) : sys::accountSidOfProcess(ownerPid);
  if (!sid) return sid.error().context("read the account of process " + std::to_string(ownerPid));
  auto manager = deps.openManager(sys::scm::kManagerConnect | sys::scm::kManagerCreateService);
  if (!manager) return manager.error().context("open Windows service manager");
  auto exe = deps.executablePath ? deps.executablePath() : sys::currentExecutablePath();
  if (!exe) return exe.error().context("resolve helper executable path");
  // Refused before anything changes: an older registration stays as it was.
  auto checked = deps.checkFolder ? deps.checkFolder(*exe) : checkInstallFolder(*exe);
  if (!checked) return checked;
  if (auto removed = removeExistingService(**manager, deps); !removed) return removed;

  sys::ServiceConfig config;
  config.name = kServiceName;
  config.displayName = kServiceName;
  config.commandLine = serviceCommandLine(*exe, *sid);
  config.ownerProcessId = ownerPid;
  auto created = (*manager)->createService(
      config, sys::scm::kServiceStart | sys::scm::kServiceQueryStatus | sys::scm::kServiceChangeConfig);
  if (!created) return created.error().context("create helper service");
  auto& service = **created;
  if (auto configured = service.setFailureActions(sys::FailureActions{86400, {5000, 5000, 5000}}); !configured)
    return configured.error().context("configure helper service recovery");
  if (auto started = service.start(); !started && !hasCode(started.error(), kErrServiceAlreadyRunning))
    return started.error().context("start helper service");
  const auto start = deps.now();
  for (;;) {
    auto st = query(service);
    if (!st) return st.error().context("query helper service after starting");
    if (st->currentState == sys::scm::kRunning) return {};
    if (st->currentState == sys::scm::kStopped) return sys::Error("helper service stopped during startup");
    if (deps.now() - start >= kWaitLimit)
      return sys::Error(std::string("timed out waiting for helper service to run from ") +
                        serviceStateName(st->currentState));
    pause(deps);
  }
}

sys::Status uninstallHelperService(const InstallDeps& deps) {
  auto manager = deps.openManager(sys::scm::kManagerConnect);
  if (!manager) return manager.error().context("open Windows service manager");
  return removeExistingService(**manager, deps);
}

}  // namespace ks::helper
