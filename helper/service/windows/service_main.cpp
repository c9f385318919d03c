#include "helper/service/windows/service_main.h"

#include <mutex>

#include "helper/service/settings.h"
#include "platform/system/process.h"

namespace ks::helper {
namespace {
std::mutex gOwnerMutex;
std::optional<std::string> gOwner;
}  // namespace

void storeOwnerSid(std::string sid) {
  std::lock_guard lock(gOwnerMutex);
  gOwner = std::move(sid);
}

std::optional<std::string> ownerSid() {
  std::lock_guard lock(gOwnerMutex);
  return gOwner;
}

uint32_t helperControlHandler(ShutdownSignal::Sender& sender, uint32_t control) {
  switch (control) {
    case sys::scm::kControlStop:
      sender.send(true);
      return 0;
    case sys::scm::kControlInterrogate:
      return 0;
    default:
      return sys::scm::kErrCallNotImplemented;
  }
}

sys::Status runHelperService(const std::optional<std::string>& owner, const ServiceMainDeps& deps) {
  if (!owner) return sys::Error("the helper service has no owner");
  auto [sender, receiver] = ShutdownSignal::make();
  // The handler's context owns the sender for the life of the service.
  auto context = std::make_shared<ShutdownSignal::Sender>(std::move(sender));
  auto status = deps.registerHandler(kServiceName, [context](uint32_t control, uint32_t, void*) {
    return helperControlHandler(*context, control);
  });
  if (!status) return status.error().context("register helper service control handler");

  sys::ServiceStatus startPending;
  startPending.currentState = sys::scm::kStartPending;
  startPending.checkPoint = 1;
  startPending.waitHint = 10000;
  if (auto r = (*status)->report(startPending); !r) return r.error().context("report helper service startup");

  sys::ServiceStatus stopped;
  std::unique_ptr<HelperRuntime> runtime;
  try {
    runtime = deps.makeRuntime();
  } catch (const std::exception& e) {
    stopped.win32ExitCode = 1;
    (void)(*status)->report(stopped);
    return sys::Error(e.what()).context("create helper runtime");
  }
  auto run = deps.runServer ? deps.runServer : runServiceServer;
  sys::Status served = run(*runtime, *owner, *status, std::move(receiver));
  stopped.win32ExitCode = served ? 0 : 1;
  auto reported = (*status)->report(stopped);
  runtime.reset();
  if (!served) return served.error().context("run helper service");
  if (!reported) return reported.error().context("report helper service stopped");
  return {};
}

sys::Status runServiceServer(HelperRuntime& runtime, const std::string& ownerSid,
                             std::shared_ptr<sys::ServiceStatusHandle> status, ShutdownSignal::Receiver shutdown) {
  auto self = sys::currentExecutablePath();
  if (!self) return self.error().context("resolve helper executable path");
  auto settings = loadHelperSettings(*self);
  if (!settings) return settings.error();
  auto log = std::make_shared<HelperLog>();
  auto cores = CoreSupervisor::create(CoreOptions{settings->coreSha256, {}, {}}, log);
  auto api = std::make_shared<HelperApi>(ApiOptions{settings->coreSha256, {}, {}}, cores);
  return runHelperServer(runtime, api, cores, std::move(shutdown),
                         serviceHooks(ownerSid, CallerImage{settings->appPath, settings->appSha256}, status));
}

}  // namespace ks::helper
