#pragma once
// The "Timeline" tab of a connection: its DNS lookups, the matched rule, the exit node, the
// outbound connect and its present or final status, each at the moment the core marked it.
// `trackerTimelineEvents` is pure; `TrackerTimeline` gathers its inputs from the app state.
#include "platform/toolkit/state/state_binding.h"
#include "verdane/features/connection/tracker_path.h"
#include "verdane/models/app/group_view.h"

#include <QDateTime>
#include <functional>
#include <optional>
#include <vector>

namespace ks::features {

// One step of a connection's story.
struct TimelineEvent {
  QString stage;   // the rail row's caption
  QString detail;  // the main line; empty when `lifetimeText` gives it
  std::vector<TrackerLabelText> tags;
  std::optional<QDateTime> time;
  RailMark mark = RailMark::step;
  bool live = false;  // an open connection: its time label reads "Now"
  // The main line made from the ticking lifetime text.
  std::function<QString(const QString&)> lifetimeText;
};

// The events in order: DNS, rule, node, connect, status. `delay` is the exit node's measured
// delay (positive) or none, `queries` the linked DNS queries newest first, `group` the group
// that chose the exit node, `ruleIndex` the rule index when the rule table still holds it;
// `hideIp` shows the addresses of the DNS answers and of the connect step as "*****".
std::vector<TimelineEvent> trackerTimelineEvents(const AppLocalizations& l10n, const TrackerInfo& info,
                                                 std::optional<int64_t> delay, const QList<DnsQuery>& queries,
                                                 const std::optional<Group>& group, std::optional<int64_t> ruleIndex,
                                                 bool hideIp = false);
// One label per event: "Now" for a live untimed event, "HH:MM:SS", or ".mmm" within the second
// of the previous timed event; empty for an untimed closed one.
QStringList timelineTimeLabels(const AppLocalizations& l10n, const std::vector<TimelineEvent>& events);
// "(b − a) / 1000" rounded, halves away from zero, and " ms"; a and b in microseconds.
QString timelineMilliseconds(int64_t fromMicros, int64_t toMicros);
// Absent or empty texts dropped, the others neutral tags in order.
std::vector<TrackerLabelText> timelineNotes(std::initializer_list<std::optional<QString>> texts);
// The queries of `ids` in the log (oldest first), newest first; the scan stops once all are found.
template <class Log>
QList<DnsQuery> linkedDnsQueries(const Log& log, const QList<int64_t>& ids) {
  QList<DnsQuery> out;
  for (qsizetype i = log.size() - 1; i >= 0 && out.size() < ids.size(); --i)
    if (log[i].id && ids.contains(*log[i].id)) out << log[i];
  return out;
}
// The connection's rule index when `table` still holds its rule there.
std::optional<int64_t> standingRuleIndex(const TrackerInfo& info, const RuleTable* table);

// The tab body's rows for one connection, rebuilt when the record, its linked queries, the exit
// node's delay, the groups or the rule table change.
class TrackerTimeline : public tk::ConsumerView {
 public:
  explicit TrackerTimeline(TrackerInfo info) : info(std::move(info)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  TrackerInfo info;
};

}  // namespace ks::features
