#include <windows.h>

#include <memory>

#include "platform/system/service_manager.h"
#include "platform/system/text.h"

namespace ks::sys {
namespace {

Error lastWinapi() { return winapiError(static_cast<int>(GetLastError())); }

class WinService : public ServiceHandle {
 public:
  explicit WinService(SC_HANDLE h) : h_(h) {}
  ~WinService() override { CloseServiceHandle(h_); }

  Result<ServiceStatus> queryStatus() override {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(h_, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s, &needed))
      return lastWinapi();
    ServiceStatus out;
    out.serviceType = s.dwServiceType;
    out.currentState = s.dwCurrentState;
    out.controlsAccepted = s.dwControlsAccepted;
    out.win32ExitCode = s.dwWin32ExitCode;
    out.serviceSpecificExitCode = s.dwServiceSpecificExitCode;
    out.checkPoint = s.dwCheckPoint;
    out.waitHint = s.dwWaitHint;
    out.processId = s.dwProcessId;
    return out;
  }

  Status control(uint32_t code) override {
    SERVICE_STATUS s{};
    if (!ControlService(h_, code, &s)) return lastWinapi();
    return {};
  }

  Status start() override {
    if (!StartServiceW(h_, 0, nullptr)) return lastWinapi();
    return {};
  }

  Status remove() override {
    if (!DeleteService(h_)) return lastWinapi();
    return {};
  }

  Status setFailureActions(const FailureActions& actions) override {
    std::vector<SC_ACTION> list;
    for (uint32_t delay : actions.restartDelaysMs) list.push_back(SC_ACTION{SC_ACTION_RESTART, delay});
    SERVICE_FAILURE_ACTIONSW fa{};
    fa.dwResetPeriod = actions.resetPeriodSeconds;
    fa.lpRebootMsg = nullptr;
    fa.lpCommand = nullptr;
    fa.cActions = static_cast<DWORD>(list.size());
    fa.lpsaActions = list.data();
    if (!ChangeServiceConfig2W(h_, SERVICE_CONFIG_FAILURE_ACTIONS, &fa)) return lastWinapi();
    return {};
  }

 private:
  SC_HANDLE h_;
};

class WinManager : public ServiceManagerHandle {
 public:
  explicit WinManager(SC_HANDLE h) : h_(h) {}
  ~WinManager() override { CloseServiceHandle(h_); }

  Result<std::unique_ptr<ServiceHandle>> openService(const std::string& name, uint32_t access) override {
    SC_HANDLE s = OpenServiceW(h_, toWide(name).c_str(), access);
    if (!s) return lastWinapi();
    return std::unique_ptr<ServiceHandle>(new WinService(s));
  }

  Result<std::unique_ptr<ServiceHandle>> createService(const ServiceConfig& c, uint32_t access) override {
    std::wstring commandLine = toWide(c.commandLine);
    SC_HANDLE s = CreateServiceW(h_, toWide(c.name).c_str(), toWide(c.displayName).c_str(), access, c.serviceType,
                                 c.startType, c.errorControl, commandLine.c_str(), nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
    if (!s) return lastWinapi();
    return std::unique_ptr<ServiceHandle>(new WinService(s));
  }

 private:
  SC_HANDLE h_;
};

// Service side: the dispatcher calls plain functions, so the callables live here.
ServiceMainFn* gServiceMain = nullptr;

void WINAPI serviceMainEntry(DWORD argc, LPWSTR* argv) {
  std::vector<std::string> args;
  for (DWORD i = 0; i < argc; ++i) args.push_back(fromWide(argv[i]));
  if (gServiceMain) (*gServiceMain)(args);
}

DWORD WINAPI controlEntry(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) {
  return (*static_cast<ServiceControlFn*>(context))(control, eventType, eventData);
}

class WinStatusHandle : public ServiceStatusHandle {
 public:
  explicit WinStatusHandle(SERVICE_STATUS_HANDLE h) : h_(h) {}
  Status report(const ServiceStatus& s) override {
    SERVICE_STATUS st{};
    st.dwServiceType = s.serviceType;
    st.dwCurrentState = s.currentState;
    st.dwControlsAccepted = s.controlsAccepted;
    st.dwWin32ExitCode = s.win32ExitCode;
    st.dwServiceSpecificExitCode = s.serviceSpecificExitCode;
    st.dwCheckPoint = s.checkPoint;
    st.dwWaitHint = s.waitHint;
    if (!SetServiceStatus(h_, &st)) return lastWinapi();
    return {};
  }

 private:
  SERVICE_STATUS_HANDLE h_;
};

}  // namespace

Result<std::unique_ptr<ServiceManagerHandle>> openServiceManager(uint32_t access) {
  SC_HANDLE h = OpenSCManagerW(nullptr, nullptr, access);
  if (!h) return lastWinapi();
  return std::unique_ptr<ServiceManagerHandle>(new WinManager(h));
}

Status runServiceDispatcher(const std::string& name, ServiceMainFn main) {
  gServiceMain = &main;
  std::wstring wname = toWide(name);
  SERVICE_TABLE_ENTRYW table[] = {{wname.data(), serviceMainEntry}, {nullptr, nullptr}};
  BOOL ok = StartServiceCtrlDispatcherW(table);
  DWORD error = ok ? 0 : GetLastError();
  gServiceMain = nullptr;
  if (!ok) return Error::os(static_cast<int>(error));
  return {};
}

Result<std::shared_ptr<ServiceStatusHandle>> registerServiceControlHandler(const std::string& name,
                                                                           ServiceControlFn handler) {
  // The context stays for the life of the process: the manager may call the handler until then.
  auto* context = new ServiceControlFn(std::move(handler));
  SERVICE_STATUS_HANDLE h = RegisterServiceCtrlHandlerExW(toWide(name).c_str(), controlEntry, context);
  if (!h) {
    Error e = lastWinapi();
    delete context;
    return e;
  }
  return std::shared_ptr<ServiceStatusHandle>(new WinStatusHandle(h));
}

}  // namespace ks::sys
