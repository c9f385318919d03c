#pragma once
// The ready-made detail page of a record (a connection, a DNS query, a captured exchange) when it
// sits in a sheet: the app's page frame with the title and the optional action in its bar.
#include "platform/toolkit/widgets/element.h"

#include <QString>

namespace ks::ui {

// A `Scaffold` with only the title and, when given, the action as its one bar element; the body
// sees a top inset of the bar's inset + 12, read from the body's own context so that it follows
// the bar the scaffold publishes. Holds its three views and nothing else.
class DetailSheet : public tk::StatelessView {
 public:
  DetailSheet(QString title, tk::ViewPtr body, tk::ViewPtr action = {})
      : title(std::move(title)), action(std::move(action)), body(std::move(body)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  tk::ViewPtr action;
  tk::ViewPtr body;
};

}  // namespace ks::ui
