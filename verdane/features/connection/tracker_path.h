#pragma once
// A connection's way from the app through the rule and its groups to the exit node, drawn as a
// vertical rail of rows with a dot each; the timeline draws its events with the same rows.
// UI thread only.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/group_view.h"

#include <QHash>
#include <optional>
#include <vector>

namespace ks {
class RuleTable;
}

namespace ks::features {

// One row of the rail: title, a caption and chips under it, an optional trailing text.
class TrackerRailRow : public tk::StatelessView {
 public:
  TrackerRailRow(QString title, QString caption, std::vector<TrackerLabelText> labels, RailMark mark, bool isFirst,
                 bool isLast)
      : title(std::move(title)), caption(std::move(caption)), labels(std::move(labels)), mark(mark),
        isFirst(isFirst), isLast(isLast) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  QString caption;
  std::vector<TrackerLabelText> labels;
  RailMark mark;
  bool isFirst;
  bool isLast;
  std::optional<QString> trailing;
  std::optional<tk::Color> trailingColor;  // the theme's subtitle colour when absent
  bool tabularTitle = false;  // a title that ticks (a lifetime) keeps its width
  static constexpr double kLeadingWidth = 24;
};

// Where the rail of a row of `width` runs and where its dot sits.
struct RailGeometry {
  double x = 0;     // the rail's centre, from the left edge
  double dotY = 0;  // the dot's centre
};
// `inset` is the list's leading inset; right to left mirrors the rail.
RailGeometry railGeometryOf(double width, double height, double inset, double subtitleBlock, bool rtl);

// "Rule,payload", the rule alone, "Global mode" or "No rule".
QString trackerRuleLine(const AppLocalizations& l10n, const TrackerInfo& info);
// The member name of a group type: "Selector", "URLTest", "Fallback", "LoadBalance", "Relay".
QString groupTypeName(GroupType type);
// Proxy name → type over every group's members, a later group winning. Built once per groups
// list (by identity of its shared data); the last list's map is kept until another list comes.
const QHash<QString, QString>& proxyTypesOf(const QList<Group>& groups);

// One planned row of the path section.
struct TrackerPathRow {
  QString title;
  QString caption;
  std::vector<TrackerLabelText> labels;
  RailMark mark = RailMark::step;
  bool isFirst = false;
  bool isLast = false;
  // A proxy node whose delay the row shows: its name and its parent group's test URL.
  bool node = false;
  std::optional<QString> testUrl;
};
// The rows of the path: process, rule, then the hops from the rule's policy to the exit node.
std::vector<TrackerPathRow> trackerPathRows(const AppLocalizations& l10n, const TrackerInfo& info,
                                            const QList<Group>& groups, const QHash<QString, QString>& proxyTypes);

// The section "Path" of a connection.
class TrackerPathSection : public tk::ConsumerView {
 public:
  TrackerPathSection(TrackerInfo info, bool atTop) : info(std::move(info)), atTop(atTop) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  TrackerInfo info;
  bool atTop;
};

}  // namespace ks::features
