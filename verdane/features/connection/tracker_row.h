#pragma once
// The row of one connection in the live list, with its traffic column. The row is rebuilt when
// its list row takes a newer record; between rebuilds the traffic column follows the freshest
// record on the list's staggered refresh signal and the lifetime on the clock. UI thread only.
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/features/connection/connection_menus.h"
#include "verdane/features/connection/connection_rows.h"
#include "verdane/models/app/core_records.h"
#include "verdane/widgets/staggered_notifier.h"

#include <functional>

namespace ks::features {

// The app-state hide-IP setting, watched.
bool hideIpOf(tk::WatchRef& ref);

// A connection's host, else its destination endpoint, masked (addresses hidden with the setting).
class TrackerTitleText : public tk::ConsumerView {
 public:
  TrackerTitleText(TrackerInfo info, tk::TextStyle style) : info(std::move(info)), style(std::move(style)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  TrackerInfo info;
  tk::TextStyle style;
};

// Live: speed over total size; closed: the total size alone.
class TrackerTraffic : public tk::StatelessView {
 public:
  explicit TrackerTraffic(TrackerInfo info) : info(std::move(info)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  TrackerInfo info;
};

// One connection row: app badge, host, status labels, traffic column; a tap opens the detail,
// a secondary click or long press the row menu.
class TrackerInfoItem : public tk::StatelessView {
 public:
  TrackerInfoItem(TrackerInfo info, TrackerClose close, QString detailTitle, std::function<TrackerInfo()> current,
                  widgets::StaggeredNotifier* refresh)
      : info(std::move(info)), close(std::move(close)), detailTitle(std::move(detailTitle)),
        current(std::move(current)), refresh(refresh) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  TrackerInfo info;
  TrackerClose close;
  QString detailTitle;
  std::function<TrackerInfo()> current;  // the freshest record of the same connection
  widgets::StaggeredNotifier* refresh;   // not owned; may be null
};

// The list's row of one connection id: keeps the record it shows and its built row, so a list
// rebuild that brings the same record rebuilds nothing; while the rows catch up, a newer record is
// taken in a later frame. The rows model is not owned and outlives the row.
class TrackerInfoRow : public tk::StatefulView {
 public:
  TrackerInfoRow(ConnectionRows* rows, QString id, TrackerClose close, QString detailTitle)
      : rows(rows), id(std::move(id)), record(rows->detailsOf(this->id)), close(std::move(close)),
        detailTitle(std::move(detailTitle)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  ConnectionRows* rows;
  QString id;
  TrackerInfo record;  // the held record when the list built the row
  TrackerClose close;
  QString detailTitle;
};

}  // namespace ks::features
