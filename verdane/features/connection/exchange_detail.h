#pragma once
// The detail of one captured HTTP exchange: a header with method, path and outcome over the
// Overview, Request and Response tabs, and the exchange menu. It re-reads a running exchange,
// shows an empty state once the core dropped it, and keeps the bodies it fetched until it closes.
#include "platform/toolkit/widgets/element.h"
#include "verdane/core/models/mitm_records.h"

#include <functional>

namespace ks::features {

// The detail view by exchange id; `embedded` in the requests page's pane (the menu then sits in
// the header), else as a sheet's content. Owns its body subscriptions.
class MitmExchangeView : public tk::StatefulView {
 public:
  MitmExchangeView(int64_t id, bool embedded, bool showConnection = true,
                   std::function<void(const QString&)> onOpenConnection = {})
      : id(id), embedded(embedded), showConnection(showConnection), onOpenConnection(std::move(onOpenConnection)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t id;
  bool embedded;
  bool showConnection;
  std::function<void(const QString&)> onOpenConnection;  // none: connections are not opened
};

// The exchange's detail in a sheet titled "Request details", the menu in the sheet's bar.
tk::ViewPtr mitmExchangeSheet(int64_t id);

// The timing card: the waiting and receiving shares of the total, with a legend.
class TimingCard : public tk::StatelessView {
 public:
  TimingCard(int64_t waitingMs, int64_t totalMs) : waitingMs(waitingMs), totalMs(totalMs) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int64_t waitingMs;
  int64_t totalMs;
};

// The header names of one side in ascending code order (upper-case before lower-case).
QStringList mitmSortedHeaderNames(const MitmHeaders& headers);

}  // namespace ks::features
