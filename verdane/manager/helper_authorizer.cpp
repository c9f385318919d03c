/*
 * Adapts the helper client and the system's process functions to the callbacks the helper
 * installer works with, then runs TUN authorisation through that installer. The installer decides;
 * this code only translates readiness answers and passes its result on.
 */
#include "verdane/manager/helper_authorizer.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/desktop/helper_client.h"
#include "verdane/l10n/app_localizations.h"
#include <QCoreApplication>

namespace ks {

desktop::HelperInstaller::Deps HelperTunAuthorizer::systemDeps(std::shared_ptr<core::HelperClient> client,
                                                               std::function<void(const QString&)> showError) {
  desktop::HelperInstaller::Deps d;
  // The closure holds a share of the client, so the client lives at least as long as the
  // installer's copy of these callbacks.
  d.readiness = [client](std::optional<std::chrono::milliseconds> timeout, bool logFailure) -> QCoro::Task<desktop::HelperState> {
    auto asking = client->readiness(logFailure, timeout);
    const core::HelperReadiness r = co_await std::move(asking);
    switch (r) {
      case core::HelperReadiness::ready:
        co_return desktop::HelperState::ready;
      case core::HelperReadiness::manifestMissing:
        co_return desktop::HelperState::manifestMissing;
      case core::HelperReadiness::notReady:
        break;
    }
    // Both notReady and a value outside the three cases end here, so an unknown answer never
    // counts as ready.
    co_return desktop::HelperState::notReady;
  };
  d.runas = [](const QString& file, const QString& parameters, bool showWindow) {
    return desktop::runas(file, parameters, showWindow);
  };
  d.helperPath = storage::appPath().helperPath();
  d.ownPid = uint32_t(QCoreApplication::applicationPid());
  d.listeningSockets = &desktop::listeningSockets;
  d.endProcessRunning = &desktop::endProcessRunning;
  d.showError = std::move(showError);
  d.helperCorruptText = [] { return currentAppLocalizations().helperCorruptTip(); };
  return d;
}

QCoro::Task<AuthorizeCode> HelperTunAuthorizer::authorizeCore() {
  // The factory runs once, and later requests reuse the same installer along with any state it
  // keeps between runs.
  if (!installer_) installer_ = std::make_unique<desktop::HelperInstaller>(deps_());
  rt::Future<AuthorizeCode> run = installer_->authorizeCore();
  co_return co_await run;
}

}  // namespace ks
