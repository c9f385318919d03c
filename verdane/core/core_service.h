#pragma once
// The app's one front to the core process: owns the lifecycle, the transport and the RPC client,
// and turns a lost core into a crash event.
#include "verdane/core/desktop/lifecycle.h"
#include "verdane/core/handler.h"
#include "verdane/core/rpc_client.h"

namespace ks::core {

// "\\.\pipe\KestrovaCore_" and 32 lower-case hex digits, made once per process.
QString windowsPipeName();

class CoreService : public CoreHandlerInterface {
 public:
  struct Parts {
    std::unique_ptr<IpcCoreTransport> transport;
    std::unique_ptr<DesktopCoreLifecycle> lifecycle;
    std::unique_ptr<CoreRpcClient> client;
  };
  // The production parts: direct and helper launchers, pipe at windowsPipeName().
  static Parts createDefaultParts();
  explicit CoreService(Parts parts);
  ~CoreService() override;

  QCoro::Task<CoreValue> invokeMethod(CoreMethod method, Json arguments = nullptr,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                      CoreResultModel model = nullptr) override;
  rt::Future<CoreLifecycleResult> start() { return parts_.lifecycle->start(); }
  rt::Future<CoreLifecycleResult> restart() { return parts_.lifecycle->restart(); }
  rt::Future<CoreLifecycleResult> close();
  bool isConnected() const { return parts_.lifecycle->state()->phase == DesktopCorePhase::running; }

  DesktopCoreLifecycle& lifecycle() { return *parts_.lifecycle; }
  CoreRpcClient& client() { return *parts_.client; }
  IpcCoreTransport& transport() { return *parts_.transport; }

 private:
  void onCoreLost(const DesktopCoreFailure& failure);
  Parts parts_;
  Broadcast<DesktopCoreFailure>::Subscription crashSubscription_;
  std::optional<rt::Future<CoreLifecycleResult>> closing_;
};

}  // namespace ks::core
