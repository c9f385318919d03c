/*
 * Puts the launchers, the pipe transport, the lifecycle and the RPC client together and fronts
 * them as one service. Calls go straight to the client, while a core loss reported by the
 * lifecycle is logged and sent on as a crash event with a localized message. Closing ends the
 * lifecycle first, then the client.
 */
#include "verdane/core/core_service.h"
#include "platform/base/logger.h"
#include "platform/base/redact.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/desktop/helper_client.h"
#include "verdane/core/events.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include <QDir>

namespace ks::core {

QString windowsPipeName() {
  static const QString name = QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId();
  return name;
}

CoreService::Parts CoreService::createDefaultParts() {
  auto direct = std::make_shared<DirectCoreLauncher>(storage::appPath().corePath(), std::chrono::seconds(10),
                                                     QDir(storage::appPath().homeDirPath()).filePath("KestrovaCore.pid"));
  auto transport = std::make_unique<IpcCoreTransport>(windowsPipeName());
  auto helperClient = HelperClient::shared();
  auto helper = std::make_shared<HelperLauncher>(helperClient, &isProcessAlive);
  auto resolver = std::make_shared<HelperLauncherResolver>(direct, helper, [helperClient] { return helperClient->readiness(); });
  // The lifecycle and the client both refer to this one transport. Moving the unique_ptr into
  // Parts leaves the object where it is, and as the first member of Parts it is destroyed last.
  auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
  auto client = std::make_unique<CoreRpcClient>(*transport);
  return Parts{std::move(transport), std::move(lifecycle), std::move(client)};
}

CoreService::CoreService(Parts parts) : parts_(std::move(parts)) {
  crashSubscription_ = parts_.lifecycle->failures().subscribe([this](const DesktopCoreFailure& f) { onCoreLost(f); });
}

// The subscription's callback holds `this`, so it must end before the members it uses go.
CoreService::~CoreService() { crashSubscription_.cancel(); }

QCoro::Task<CoreValue> CoreService::invokeMethod(CoreMethod method, Json arguments, std::optional<std::chrono::milliseconds> timeout,
                                                 CoreResultModel model) {
  co_return co_await parts_.client->invoke(method, std::move(arguments), std::move(model), timeout);
}

void CoreService::onCoreLost(const DesktopCoreFailure& failure) {
  commonPrint().log(QStringLiteral("Core session lost: ") + failure.toString(), LogLevel::warning);
  QString message = coreSessionLostMessage(failure.cause(), currentAppLocalizations());
  CoreEventManager::instance().sendEvent(CoreEvent{CoreEventType::crash, toStd(message)});
}

rt::Future<CoreLifecycleResult> CoreService::close() {
  // A repeated call gets the first call's future, so the shutdown runs once.
  if (closing_) return *closing_;
  rt::Completer<CoreLifecycleResult> done;
  closing_ = done.future();
  // The service and the completer are passed as parameters, not captured: parameters live in the
  // coroutine's frame, while the lambda object is gone once this statement ends.
  [](CoreService* self, rt::Completer<CoreLifecycleResult> done) -> QCoro::Task<> {
    std::exception_ptr failure;
    CoreLifecycleResult result;
    try {
      rt::Future<CoreLifecycleResult> closed = self->parts_.lifecycle->close();
      result = co_await closed;
    } catch (...) {
      // Kept for later, so that a failed lifecycle close still closes the client before the caller
      // hears of it.
      failure = std::current_exception();
    }
    rt::Future<void> clientClosed = self->parts_.client->close();
    co_await clientClosed;
    self->crashSubscription_.cancel();
    if (failure) done.completeError(failure);
    else done.complete(result);
  }(this, done);
  return done.future();
}

}  // namespace ks::core
