// The service main, its control handler and the status reports around the server run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "helper/service/peer/server.h"
#include "helper/service/windows/shutdown_signal.h"
#include "platform/system/service_manager.h"

namespace ks::helper {

// The owner SID cell: written once by the entry before the dispatcher starts.
void storeOwnerSid(std::string sid);
std::optional<std::string> ownerSid();

// STOP raises the shutdown signal; INTERROGATE does nothing; every other control is refused.
uint32_t helperControlHandler(ShutdownSignal::Sender& sender, uint32_t control);

struct ServiceMainDeps {
  std::function<sys::Result<std::shared_ptr<sys::ServiceStatusHandle>>(const std::string& name,
                                                                       sys::ServiceControlFn handler)>
      registerHandler = sys::registerServiceControlHandler;
  std::function<std::unique_ptr<HelperRuntime>()> makeRuntime = [] { return std::make_unique<HelperRuntime>(); };
  // The server run (default: settings, core supervision, API and the loopback server).
  std::function<sys::Status(HelperRuntime&, const std::string& ownerSid, std::shared_ptr<sys::ServiceStatusHandle>,
                            ShutdownSignal::Receiver)>
      runServer;
};

// The service main. Its error is kept to itself (answered for tests only).
sys::Status runHelperService(const std::optional<std::string>& owner, const ServiceMainDeps& deps = {});

// The default server run of the service.
sys::Status runServiceServer(HelperRuntime& runtime, const std::string& ownerSid,
                             std::shared_ptr<sys::ServiceStatusHandle> status, ShutdownSignal::Receiver shutdown);

}  // namespace ks::helper
