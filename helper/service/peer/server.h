// The loopback server: listener, owner check of every connection, port publication, serving
// the API and the ordered shutdown.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "helper/service/hub/api.h"
#include "helper/service/peer/owner_check.h"
#include "helper/service/windows/shutdown_signal.h"
#include "platform/system/error.h"
#include "platform/system/service_manager.h"

namespace ks::helper {

namespace asio = boost::asio;

inline constexpr const char* kServiceName = "KestrovaHelperService";
inline constexpr const char* kRuntimeKeyPath = "SYSTEM\\CurrentControlSet\\Services\\KestrovaHelperService\\Runtime";
inline constexpr const char* kPortValueName = "Port";

struct ServerOptions {
  std::chrono::milliseconds idleLimit{30000};   // a kept-alive connection waiting for its next request
  std::chrono::milliseconds readLimit{10000};   // one request, from its first byte to its whole body
  std::chrono::milliseconds writeLimit{10000};  // one reply
  std::chrono::milliseconds endLinger{1000};    // an ended HTTP/2 connection's last bytes in flight
  std::chrono::milliseconds drainLimit{8000};   // shutdown's wait for open connections
  std::chrono::milliseconds acceptPause{1000};
};

using AdmitFn =
    std::function<Admission(const std::optional<Ipv4Endpoint>& peer, const std::optional<Ipv4Endpoint>& local)>;

struct ServerHooks {
  AdmitFn admit;
  std::function<sys::Status(uint16_t port)> publishPort;
  std::function<void()> deletePort;
  std::function<sys::Status(const sys::ServiceStatus&)> report;
};

// The hooks of the real service: the owner check against `ownerSid` and `caller`, the runtime
// registry key and the service status handle.
ServerHooks serviceHooks(const std::string& ownerSid, CallerImage caller,
                         std::shared_ptr<sys::ServiceStatusHandle> status);

// Worker threads for sockets and timers, and a pool for blocking work.
class HelperRuntime {
 public:
  explicit HelperRuntime(unsigned workers = 0, unsigned blocking = 8);
  ~HelperRuntime();
  HelperRuntime(const HelperRuntime&) = delete;
  asio::io_context& io() { return io_; }
  asio::thread_pool& blocking() { return blocking_; }

 private:
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// Runs the server until the shutdown signal and the shutdown have finished. Errors come only
// from start-up.
sys::Status runHelperServer(HelperRuntime& runtime, std::shared_ptr<HelperApi> api,
                            std::shared_ptr<CoreSupervisor> cores, ShutdownSignal::Receiver shutdown,
                            ServerHooks hooks, ServerOptions options = {});

// Whether this process has already logged a refused connection (of another account).
bool refusalLogged();

}  // namespace ks::helper
