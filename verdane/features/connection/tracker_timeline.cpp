/*
 * Turns one connection record and the data looked up for it into an ordered list of events, then
 * into the time labels beside them. Marks in the record are microsecond offsets from the accepted
 * time; they become wall-clock times for the labels and differences for the duration tags. A
 * missing offset leaves an event untimed or drops a tag, while the rule, connection and status
 * events are still emitted. The labels depend on the order of the events, since each one is
 * shortened against the timed event before it.
 */
#include "verdane/features/connection/tracker_timeline.h"

#include "platform/base/redact.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/enum_labels.h"
#include "verdane/models/config/rule.h"

#include <cmath>

namespace ks::features {

namespace {

// Takes the mark as a member pointer so that one null check serves every stage. The division drops
// the fraction: an offset of 2,700 µs gives the accepted time plus 2 ms. Without timing, the mark
// or a valid accepted time there is no result.
std::optional<QDateTime> markOf(const TrackerInfo& info, std::optional<int64_t> ConnectionTiming::*field) {
  if (!info.timing || !(*info.timing.*field) || !info.timing->accepted.isValid()) return std::nullopt;
  const int64_t micros = *(*info.timing.*field);
  return info.timing->accepted.addMSecs(micros / 1000);
}

std::optional<QString> dnsModeNote(const AppLocalizations& l10n, const std::optional<DnsMode>& mode) {
  if (!mode) return std::nullopt;
  switch (*mode) {
    case DnsMode::fakeIp: return l10n.fakeIpMapping();
    case DnsMode::redirHost: return QStringLiteral("redir-host");
    case DnsMode::hosts: return l10n.dnsFromHosts();
    case DnsMode::normal: return std::nullopt;
  }
  // Reached only by a value outside the enumerators above, which also gets no note.
  return std::nullopt;
}

// Needs both ends: a stage that started but has no end mark gives no duration.
std::optional<QString> durationOf(const TrackerInfo& info, std::optional<int64_t> ConnectionTiming::*from,
                                  std::optional<int64_t> ConnectionTiming::*to) {
  if (!info.timing || !(*info.timing.*from) || !(*info.timing.*to)) return std::nullopt;
  return timelineMilliseconds(*(*info.timing.*from), *(*info.timing.*to));
}

}  // namespace

QString timelineMilliseconds(int64_t fromMicros, int64_t toMicros) {
  // From 1,000 to 2,500 µs is 1.5, shown as "2 ms". The division is done in double, as integer
  // division would cut the fraction before rounding.
  return QString::number(int64_t(std::round(double(toMicros - fromMicros) / 1000))) + QStringLiteral(" ms");
}

std::vector<TrackerLabelText> timelineNotes(std::initializer_list<std::optional<QString>> texts) {
  std::vector<TrackerLabelText> out;
  for (const auto& t : texts)
    if (t && !t->isEmpty()) out.push_back({*t, RecordTone::neutral});
  return out;
}

std::optional<int64_t> standingRuleIndex(const TrackerInfo& info, const RuleTable* table) {
  if (!info.ruleIndex || !table) return std::nullopt;
  // An index alone proves nothing once the table has changed, so the rule and its payload must
  // match at that position too.
  if (!table->holds(*info.ruleIndex, info.rule, info.rulePayload)) return std::nullopt;
  return info.ruleIndex;
}

std::vector<TimelineEvent> trackerTimelineEvents(const AppLocalizations& l10n, const TrackerInfo& info,
                                                 std::optional<int64_t> delay, const QList<DnsQuery>& queries,
                                                 const std::optional<Group>& group, std::optional<int64_t> ruleIndex,
                                                 bool hideIp) {
  using T = ConnectionTiming;
  const Metadata& m = info.metadata;
  std::vector<TimelineEvent> out;
  const auto modeNote = dnsModeNote(l10n, m.dnsMode);
  const auto dnsDuration = durationOf(info, &T::dnsStart, &T::dnsEnd);
  const auto handshake = durationOf(info, &T::dialStart, &T::dialEnd);
  // The host stands in when no destination address is recorded, so the connect step still names a
  // target.
  const QString address = m.destinationIP.isEmpty() ? m.host : m.destinationIP;
  const QString endpoint = trackerEndpointText(address, m.destinationPort, hideIp);
  const QString downloadNote = l10n.download() + QLatin1Char(' ') + trackerSizeText(info.download);
  const QString uploadNote = l10n.upload() + QLatin1Char(' ') + trackerSizeText(info.upload);
  // Read only in the closed branch of the status event: a failure, or an end reason of error or
  // failed, turns the last dot into an error mark.
  const bool closedBadly = info.failure || (info.end && (info.end->reason == ConnectionEndReason::error ||
                                                         info.end->reason == ConnectionEndReason::failed));
  const QString dns = QStringLiteral("DNS");

  for (const DnsQuery& q : queries) {
    TimelineEvent e;
    e.stage = dns;
    e.detail = q.type + QStringLiteral(" → ") + shownDnsSummary(q, hideIp);
    e.tags = timelineNotes({modeNote, q.cached ? std::optional(l10n.cache()) : std::nullopt,
                            QString::number(q.delay) + QStringLiteral(" ms")});
    // Every linked query carries the connection's one DNS start mark, not a time of its own.
    e.time = markOf(info, &T::dnsStart);
    // A query counts as failed by its error text or by its response code, whichever reports it.
    e.mark = !q.error.isEmpty() || DnsQueryExt::hasFailureRcode(q) ? RailMark::error : RailMark::step;
    out.push_back(std::move(e));
  }
  // With no linked query, the lookup is still told from the record, provided a host is known and
  // there is a mode note or a duration to show.
  if (queries.isEmpty() && !m.host.isEmpty() && (modeNote || dnsDuration)) {
    TimelineEvent e;
    e.stage = dns;
    e.detail = m.host;
    e.tags = timelineNotes({modeNote, dnsDuration});
    e.time = markOf(info, &T::dnsStart);
    out.push_back(std::move(e));
  }
  {
    TimelineEvent e;
    e.stage = l10n.rule();
    e.detail = trackerRuleLine(l10n, info);
    // The stored index counts from zero, so index 0 is shown as rule 1. The last chain entry is
    // the target the rule led to; the first, used below, is the exit node.
    e.tags = timelineNotes({ruleIndex ? std::optional(l10n.connectionRuleIndex(*ruleIndex + 1)) : std::nullopt,
                            info.chains.isEmpty() ? std::nullopt
                                                  : std::optional(QStringLiteral("→ ") + info.chains.last())});
    e.time = markOf(info, &T::routed);
    out.push_back(std::move(e));
  }
  // With a single chain entry the rule's target is itself the exit, and a node step would only
  // repeat it.
  if (info.chains.size() >= 2) {
    TimelineEvent e;
    e.stage = l10n.proxyNode();
    e.detail = info.chains.first();
    e.tags = timelineNotes({group ? std::optional(groupTypeName(group->type)) : std::nullopt,
                            delay ? std::optional(l10n.delay() + QLatin1Char(' ') + QString::number(*delay) +
                                                  QStringLiteral(" ms"))
                                  : std::nullopt});
    e.time = markOf(info, &T::dialStart);
    out.push_back(std::move(e));
  }
  {
    TimelineEvent e;
    e.stage = l10n.connection();
    e.detail = m.network.toUpper() + QLatin1Char(' ') + endpoint;
    e.time = markOf(info, &T::dialEnd);
    // The connected mark is the fallback when the dial has no end mark.
    if (!e.time) e.time = markOf(info, &T::connected);
    if (info.failure) {
      e.mark = RailMark::error;
      e.tags.push_back({ConnectionFailureKindL10n::label(info.failure->kind), RecordTone::error});
      // The message is redacted whatever hideIp says; an empty result adds no tag, leaving the
      // failure kind alone.
      for (auto& n : timelineNotes({Utils::redactNetworkText(info.failure->message)})) e.tags.push_back(n);
    } else {
      e.tags = timelineNotes({handshake ? std::optional(l10n.handshake() + QLatin1Char(' ') + *handshake) : std::nullopt});
    }
    out.push_back(std::move(e));
  }
  {
    TimelineEvent e;
    e.stage = l10n.status();
    if (!info.closedAt) {
      e.tags = timelineNotes({downloadNote, uploadNote});
      e.mark = RailMark::end;
      e.live = true;
      // The word is copied into the callback, which runs on later clock ticks and so must not hold
      // a reference to l10n.
      const QString word = l10n.connectionsActive();
      e.lifetimeText = [word](const QString& t) { return word + QLatin1Char(' ') + t; };
    } else {
      const auto reason = info.end ? ConnectionEndReasonL10n::label(info.end->reason) : std::nullopt;
      e.tags = timelineNotes({reason, downloadNote, uploadNote});
      // Untimed when the record has no timing, like the other events. Otherwise the core's end
      // time is preferred, and closedAt, known to be set in this branch, is the fallback.
      if (info.timing) e.time = info.end && info.end->endedAt.isValid() ? info.end->endedAt : *info.closedAt;
      e.mark = closedBadly ? RailMark::error : RailMark::end;
      const QString word = l10n.connectionClosed();
      e.lifetimeText = [word](const QString& t) { return word + QLatin1Char(' ') + t; };
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Events at 10:00:05.120, 10:00:05.347 and 10:00:06.002 give "10:00:05", ".347" and "10:00:06".
QStringList timelineTimeLabels(const AppLocalizations& l10n, const std::vector<TimelineEvent>& events) {
  QStringList out;
  std::optional<int64_t> previousSecond;
  for (const auto& e : events) {
    // An untimed event leaves previousSecond alone, so the next timed one is still compared with
    // the last timed one.
    if (!e.time) {
      out << (e.live ? l10n.now() : QString());
      continue;
    }
    const QDateTime local = e.time->toLocalTime();
    const int64_t ms = local.toMSecsSinceEpoch();
    const int64_t second = ms / 1000;
    if (previousSecond && *previousSecond == second) {
      // Padding keeps the fraction readable: 7 ms becomes ".007", not ".7".
      out << QLatin1Char('.') + QString::number(ms - second * 1000).rightJustified(3, QLatin1Char('0'));
    } else {
      out << local.toString(QStringLiteral("HH:mm:ss"));
    }
    previousSecond = second;
  }
  return out;
}

}  // namespace ks::features
