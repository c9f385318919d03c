#pragma once
// The detail sheet, a ready-made page for a sheet. The drag handle, the tool bar, the floating
// header's scrim and the lift that keeps a page's foot on the sheet's visible bottom edge are in
// tessel_ui/shell/floating_header.h.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/shell/floating_header.h"

#include <QString>

namespace tessel {

// The ready-made detail page of a record (a connection, a DNS query, a captured exchange): a
// scaffold with the title and the optional action in its bar, the body below the bar's inset.
class DetailSheet : public tk::StatelessView {
 public:
  DetailSheet(QString title, tk::ViewPtr body, tk::ViewPtr action = {}) : title(std::move(title)), action(std::move(action)), body(std::move(body)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  tk::ViewPtr action;
  tk::ViewPtr body;
};

}  // namespace tessel
