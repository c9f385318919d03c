// The service control manager: the client side (create, configure, start, stop, query, delete)
// and the service side (dispatcher, control handler, status reports). Win32 codes and
// constants are the vocabulary on every platform.
//
// POSIX: a stand-in service manager keeps each service in $KESTROVA_SCM_ROOT/<name>/
// (default /var/lib/kestrova/scm): its configuration, its last reported status and a
// control socket. Starting a service forks a monitor that runs the service's command line as a
// background process in its own session, records its end and applies the failure actions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/error.h"

namespace ks::sys {

namespace scm {
// Access rights.
inline constexpr uint32_t kManagerConnect = 0x0001;
inline constexpr uint32_t kManagerCreateService = 0x0002;
inline constexpr uint32_t kServiceQueryStatus = 0x0004;
inline constexpr uint32_t kServiceChangeConfig = 0x0002;
inline constexpr uint32_t kServiceStart = 0x0010;
inline constexpr uint32_t kServiceStop = 0x0020;
inline constexpr uint32_t kDelete = 0x00010000;
// Types and start settings.
inline constexpr uint32_t kWin32OwnProcess = 0x10;
inline constexpr uint32_t kAutoStart = 2;
inline constexpr uint32_t kErrorNormal = 1;
// States.
inline constexpr uint32_t kStopped = 1;
inline constexpr uint32_t kStartPending = 2;
inline constexpr uint32_t kStopPending = 3;
inline constexpr uint32_t kRunning = 4;
inline constexpr uint32_t kContinuePending = 5;
inline constexpr uint32_t kPausePending = 6;
inline constexpr uint32_t kPaused = 7;
// Controls.
inline constexpr uint32_t kControlStop = 1;
inline constexpr uint32_t kControlPause = 2;
inline constexpr uint32_t kControlContinue = 3;
inline constexpr uint32_t kControlInterrogate = 4;
inline constexpr uint32_t kControlShutdown = 5;
inline constexpr uint32_t kAcceptStop = 1;
// Error codes.
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrCallNotImplemented = 120;
inline constexpr int kErrServiceAlreadyRunning = 1056;
inline constexpr int kErrServiceDoesNotExist = 1060;
inline constexpr int kErrServiceCannotAcceptCtrl = 1061;
inline constexpr int kErrServiceNotActive = 1062;
inline constexpr int kErrFailedServiceControllerConnect = 1063;
inline constexpr int kErrServiceMarkedForDelete = 1072;
inline constexpr int kErrServiceExists = 1073;
}  // namespace scm

struct ServiceStatus {
  uint32_t serviceType = scm::kWin32OwnProcess;
  uint32_t currentState = scm::kStopped;
  uint32_t controlsAccepted = 0;
  uint32_t win32ExitCode = 0;
  uint32_t serviceSpecificExitCode = 0;
  uint32_t checkPoint = 0;
  uint32_t waitHint = 0;
  uint32_t processId = 0;  // filled by queries only
  bool operator==(const ServiceStatus&) const = default;
};

struct ServiceConfig {
  std::string name;
  std::string displayName;
  uint32_t serviceType = scm::kWin32OwnProcess;
  uint32_t startType = scm::kAutoStart;
  uint32_t errorControl = scm::kErrorNormal;
  std::string commandLine;  // Windows-quoted: program and arguments
  // The process the service was installed for. Off Windows the service manager stand-in ends the
  // service when that process ends; a Windows service stays installed and running (unused there).
  uint32_t ownerProcessId = 0;
};

struct FailureActions {
  uint32_t resetPeriodSeconds = 0;
  std::vector<uint32_t> restartDelaysMs;  // one SC_ACTION_RESTART per entry
};

// Every failing call answers an error whose message is "IO error in winapi call" with the
// operating-system error as cause and as osCode().
class ServiceHandle {
 public:
  virtual ~ServiceHandle() = default;
  virtual Result<ServiceStatus> queryStatus() = 0;                   // QueryServiceStatusEx
  virtual Status control(uint32_t code) = 0;                         // ControlService
  virtual Status start() = 0;                                        // StartServiceW, no arguments
  virtual Status remove() = 0;                                       // DeleteService
  virtual Status setFailureActions(const FailureActions& actions) = 0;  // ChangeServiceConfig2W
};

class ServiceManagerHandle {
 public:
  virtual ~ServiceManagerHandle() = default;
  virtual Result<std::unique_ptr<ServiceHandle>> openService(const std::string& name,
                                                              uint32_t access) = 0;
  virtual Result<std::unique_ptr<ServiceHandle>> createService(const ServiceConfig& config,
                                                                uint32_t access) = 0;
};

// OpenSCManagerW on the local machine's active database.
Result<std::unique_ptr<ServiceManagerHandle>> openServiceManager(uint32_t access);

// Service side.
using ServiceMainFn = std::function<void(const std::vector<std::string>& args)>;
using ServiceControlFn = std::function<uint32_t(uint32_t control, uint32_t eventType, void* eventData)>;

class ServiceStatusHandle {
 public:
  virtual ~ServiceStatusHandle() = default;
  virtual Status report(const ServiceStatus& status) = 0;  // SetServiceStatus
};

// StartServiceCtrlDispatcherW with one service; returns once the service has stopped.
Status runServiceDispatcher(const std::string& name, ServiceMainFn main);
// RegisterServiceCtrlHandlerExW; the handler lives until the process ends.
Result<std::shared_ptr<ServiceStatusHandle>> registerServiceControlHandler(const std::string& name,
                                                                           ServiceControlFn handler);

// Wraps a Win32 code the way service-manager failures are reported.
Error winapiError(int code);

}  // namespace ks::sys
