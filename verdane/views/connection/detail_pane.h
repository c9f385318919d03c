#pragma once
// The right-hand pane of the requests page's split layout: the detail of the current segment's
// selection, or an empty state that asks for one, on a raised rounded card. Holds no state; the
// page owns the selections and the rows.
#include "platform/toolkit/widgets/element.h"
#include "verdane/features/connection/tracker_scopes.h"
#include "verdane/models/app/core_records.h"

#include <functional>
#include <optional>

namespace ks::features {
class ConnectionRows;
}

namespace ks::views {

enum class RequestsSegment { connections, http, dns };

using SelectedDnsQuery = tk::ValueNotifier<std::optional<DnsQuery>>;
using SelectedExchangeId = tk::ValueNotifier<std::optional<int64_t>>;

class RequestsDetailPane : public tk::StatelessView {
 public:
  static constexpr double minWidth = 496;
  RequestsDetailPane(RequestsSegment segment, features::SelectedTrackerId* connection, features::ConnectionRows* rows,
                     SelectedDnsQuery* dns, SelectedExchangeId* exchange, QString detailTitle,
                     std::function<void(const QString&)> onOpenConnection)
      : segment(segment), connection(connection), rows(rows), dns(dns), exchange(exchange),
        detailTitle(std::move(detailTitle)), onOpenConnection(std::move(onOpenConnection)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  RequestsSegment segment;
  features::SelectedTrackerId* connection;  // not owned
  features::ConnectionRows* rows;           // not owned
  SelectedDnsQuery* dns;                    // not owned
  SelectedExchangeId* exchange;             // not owned
  QString detailTitle;
  std::function<void(const QString&)> onOpenConnection;
};

}  // namespace ks::views
