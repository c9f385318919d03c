#pragma once
// The TUN authoriser of start-up: makes the privileged helper ready through the helper installer,
// which asks the helper client whether the helper answers and otherwise starts its elevated
// installation. Owns the installer, made at the first request; its banner text is read in the
// language of the moment it shows. Shares the helper client with the core's launchers.
#include "verdane/common/desktop/system_services.h"
#include "verdane/providers/action_setup.h"
#include <functional>
#include <memory>

namespace ks::core {
class HelperClient;
}

namespace ks {

class HelperTunAuthorizer final : public TunAuthorizer {
 public:
  explicit HelperTunAuthorizer(std::function<desktop::HelperInstaller::Deps()> deps) : deps_(std::move(deps)) {}
  // The installer's parts of this system: `client`'s readiness, the elevated start, the helper
  // beside the program, the system's socket table; `showError` shows an error banner.
  static desktop::HelperInstaller::Deps systemDeps(std::shared_ptr<core::HelperClient> client,
                                                   std::function<void(const QString&)> showError);
  QCoro::Task<AuthorizeCode> authorizeCore() override;

 private:
  std::function<desktop::HelperInstaller::Deps()> deps_;
  std::unique_ptr<desktop::HelperInstaller> installer_;
};

}  // namespace ks
