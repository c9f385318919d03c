#pragma once
// The detail of one connection (header with badge, title, live status line and actions; tabs
// "Timeline" and "Info"), its own sheet, the related-connections sections of the DNS and HTTP
// details, and the detail of the selected connection in the requests page's side pane or sheet.
// Views are immutable; a newer record replaces the input. UI thread only.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/features/connection/tracker_scopes.h"
#include "verdane/models/app/core_records.h"

#include <QStringList>
#include <functional>

namespace ks::features {

class ConnectionRows;

// The header: app badge with the live dot, title, status line, close action and menu.
class TrackerInfoHeader : public tk::ConsumerView {
 public:
  TrackerInfoHeader(TrackerInfo info, bool showMenu) : info(std::move(info)), showMenu(showMenu) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  TrackerInfo info;
  bool showMenu;
};

// Download and upload cards: totals, and the rates while live.
class TrackerTrafficSummary : public tk::StatelessView {
 public:
  explicit TrackerTrafficSummary(TrackerInfo info) : info(std::move(info)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  TrackerInfo info;
};

// The whole detail: the header above the "Timeline" and "Info" tabs.
class TrackerInfoDetailView : public tk::ConsumerView {
 public:
  TrackerInfoDetailView(TrackerInfo info, tk::ViewPtr header) : info(std::move(info)), header(std::move(header)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  TrackerInfo info;
  tk::ViewPtr header;
  static constexpr double kWideWidth = 760;
};

// A row of a related-connections section; a tap opens that connection.
class RelatedConnectionRow : public tk::StatelessView {
 public:
  explicit RelatedConnectionRow(TrackerInfo info) : info(std::move(info)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  TrackerInfo info;
};

// The connections that used a query or carried an exchange, one row per id still in the log.
// With `onOpen`, taps go to it instead of opening a sheet.
class RelatedConnections : public tk::StatelessView {
 public:
  RelatedConnections(QString title, QStringList ids, bool atTop = false, tk::Fn<void(const TrackerInfo&)> onOpen = {})
      : title(std::move(title)), ids(std::move(ids)), atTop(atTop), onOpen(std::move(onOpen)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  QStringList ids;
  bool atTop;
  tk::Fn<void(const TrackerInfo&)> onOpen;
};

// The same rows as a sliver whose rows are built as they scroll into view, for long id lists.
class SliverRelatedConnections : public tk::StatelessView {
 public:
  SliverRelatedConnections(QString title, QStringList ids, bool atTop = false, tk::Fn<void(const TrackerInfo&)> onOpen = {})
      : title(std::move(title)), ids(std::move(ids)), atTop(atTop), onOpen(std::move(onOpen)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  QStringList ids;
  bool atTop;
  tk::Fn<void(const TrackerInfo&)> onOpen;
};

// The detail of the selected id: the live record, else the list's held copy, else nothing.
class TrackerSelectedDetail : public tk::StatelessView {
 public:
  TrackerSelectedDetail(SelectedTrackerId* selectedId, ConnectionRows* rows, QString title)
      : selectedId(selectedId), rows(rows), title(std::move(title)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  SelectedTrackerId* selectedId;  // not owned
  ConnectionRows* rows;           // not owned
  QString title;
};

// The requests page's own sheet of the selected connection.
class TrackerInfoDetailSheet : public tk::StatelessView {
 public:
  TrackerInfoDetailSheet(SelectedTrackerId* selectedId, ConnectionRows* rows, QString title)
      : selectedId(selectedId), rows(rows), title(std::move(title)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  SelectedTrackerId* selectedId;
  ConnectionRows* rows;
  QString title;
};

// Opens a connection from a row: selects it under a `TrackerSelection`, else its own sheet.
void openTrackerInfo(tk::BuildContext& ctx, const TrackerInfo& info, const QString& title);
// Opens a connection in a sheet of its own that follows the log and keeps the last record seen;
// completes when the sheet closes.
rt::Future<void> showTrackerInfoDetail(tk::BuildContext& ctx, const TrackerInfo& info, const QString& title);

}  // namespace ks::features
