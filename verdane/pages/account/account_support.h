#pragma once
// The account tab until the account page exists: its support rows "My tickets", "Online customer
// service" and "Usage documentation", each shown by the remote configuration's switches and each
// opening its page in the extended sheet. Holds no state; rebuilds with the configuration.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/remote_config.h"

#include <optional>

namespace ks::pages {

// Which support rows show for a remote configuration (none loaded: tickets and documentation).
struct AccountSupportRows {
  bool tickets = false;
  bool customerService = false;
  bool knowledge = false;
  bool operator==(const AccountSupportRows&) const = default;
};
AccountSupportRows accountSupportRows(const std::optional<RemoteConfig>& config);

// The rows in the account tab's page frame titled `title`.
class AccountSupportPage : public tk::StatelessView {
 public:
  explicit AccountSupportPage(QString title) : title(std::move(title)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
};

}  // namespace ks::pages
