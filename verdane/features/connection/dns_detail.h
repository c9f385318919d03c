#pragma once
// The detail of one DNS query the core reported (header, failure, answers, the connections that
// used it, its fields), its sheet, its menu and the failure title the DNS rows share.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "verdane/models/app/core_records.h"

#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// "Blocked by a rule", "Query timed out", "No such domain", ... or "DNS failed".
QString dnsFailureTitle(const AppLocalizations& l, const DnsQuery& query);
// "App", "Smart", "Direct", "Proxies" or "Other".
QString dnsInitiatorLabel(const AppLocalizations& l, DnsQueryInitiator initiator);

// Copy domain, Copy answers (with answers) and, given `onOnlyDomain`, Only this domain.
std::vector<tessel::PopupMenuItemPtr> dnsQueryMenuItems(tk::BuildContext& ctx, const DnsQuery& query,
                                                        std::function<void(const QString&)> onOnlyDomain = {});

// The query's detail; `embedded` in the requests page's pane puts the menu in the header.
class DnsQueryDetailView : public tk::StatelessView {
 public:
  DnsQueryDetailView(DnsQuery query, std::function<void(const QString&)> onOpenConnection = {}, bool embedded = false)
      : query(std::move(query)), onOpenConnection(std::move(onOpenConnection)), embedded(embedded) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  DnsQuery query;
  std::function<void(const QString&)> onOpenConnection;  // none: connections open their own sheet
  bool embedded;
};

// The sheet titled "DNS details" with the menu in its bar.
class DnsQueryDetailSheet : public tk::StatelessView {
 public:
  explicit DnsQueryDetailSheet(DnsQuery query) : query(std::move(query)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  DnsQuery query;
};

// Opens the query's sheet nested above `ctx`.
void showDnsQueryDetail(tk::BuildContext& ctx, const DnsQuery& query);

}  // namespace ks::features
