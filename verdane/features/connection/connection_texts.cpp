/*
 * Builds the texts that describe a connection: endpoints, hosts, URLs, durations, the headline and
 * the copied summary. The address functions share one rule: with `hideIp`, an IP address becomes
 * `kHiddenIp` while its port and the text around it stay. The summary joins the headline, the
 * lifetime and the masked endpoints into lines. Two view parts complete it: `TrackerRepeats`
 * passes repeat counts down so that only views whose count changed rebuild, and `TrackerLifetime`
 * redraws with a clock while its connection is open.
 */
#include "verdane/features/connection/connection_texts.h"

#include "platform/base/redact.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/enum_labels.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/widgets/staggered_notifier.h"

#include <cmath>

namespace ks::features {

QString trackerSizeText(int64_t bytes) { return trafficShowOf(double(bytes)).show(); }

// The unmasked form. An IPv6 address is bracketed only when a port follows, so that its own colons
// stay apart from the port's: "::1" and "443" give "[::1]:443". A port without an address gives an
// empty text.
QString trackerEndpointRaw(const QString& ip, const QString& port) {
  if (ip.isEmpty()) return {};
  if (port.isEmpty()) return ip;
  if (ip.contains(QLatin1Char(':'))) return QLatin1Char('[') + ip + QStringLiteral("]:") + port;
  return ip + QLatin1Char(':') + port;
}

QString trackerEndpointText(const QString& ip, const QString& port, bool hideIp) {
  if (ip.isEmpty()) return {};
  if (hideIp && Utils::isIpAddress(ip)) return port.isEmpty() ? kHiddenIp : kHiddenIp + QLatin1Char(':') + port;
  return Utils::maskRemoteTarget(trackerEndpointRaw(ip, port));
}

QString trackerShownHost(const QString& host, bool hideIp) {
  if (hideIp && Utils::isIpAddress(host)) return kHiddenIp;
  return Utils::maskRemoteTarget(host);
}

// Unlike `trackerShownHost`, leaves a host name as it is instead of passing it through
// `maskRemoteTarget`.
QString trackerTitleHost(const QString& host, bool hideIp) {
  if (hideIp && Utils::isIpAddress(host)) return kHiddenIp;
  return host;
}

QString shownUrlText(const QString& url, bool hideIp) {
  if (!hideIp) return url;
  const qsizetype scheme = url.indexOf(QStringLiteral("://"));
  if (scheme < 0) return url;
  const qsizetype start = scheme + 3;
  qsizetype end = start;
  while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#') ++end;
  const QString authority = url.mid(start, end - start);
  // The last "@" ends the user part. Without one, `lastIndexOf` gives -1 and the host begins at
  // `start`.
  const qsizetype hostAt = start + authority.lastIndexOf(u'@') + 1;
  qsizetype hostEnd = hostAt;
  // A bracketed IPv6 host is read up to its "]", because stopping at the first colon would cut it
  // short.
  if (hostAt < end && url[hostAt] == u'[') {
    hostEnd = url.indexOf(u']', hostAt);
    if (hostEnd < 0 || hostEnd >= end) return url;
    ++hostEnd;
  } else {
    while (hostEnd < end && url[hostEnd] != u':') ++hostEnd;
  }
  if (!Utils::isIpAddress(url.mid(hostAt, hostEnd - hostAt))) return url;
  return url.left(hostAt) + kHiddenIp + url.mid(hostEnd);
}

QString shownAddressText(const QString& text, bool hideIp) {
  if (!hideIp) return text;
  // Test the whole text first: a bare IPv6 address read as an authority would end at its first
  // colon.
  if (Utils::isIpAddress(text)) return kHiddenIp;
  if (text.contains(QStringLiteral("://"))) return shownUrlText(text, true);
  // An endpoint is a URL's authority: read it as one.
  static const QString scheme = QStringLiteral("a://");
  return shownUrlText(scheme + text, true).mid(scheme.size());
}

// Only a successful answer list is rebuilt with each address hidden; an error or a failure code
// keeps the usual summary.
QString shownDnsSummary(const DnsQuery& query, bool hideIp) {
  if (!hideIp || !query.error.isEmpty() || DnsQueryExt::hasFailureRcode(query)) return DnsQueryExt::summary(query);
  QStringList answers;
  for (const QString& a : query.answers) answers << shownAddressText(a, true);
  return answers.join(QStringLiteral(", "));
}

// A known host wins and is returned unchanged; the destination address and port are used only
// without one.
QString trackerCopyText(const TrackerInfo& info) {
  const Metadata& m = info.metadata;
  // A copied address is masked as it is on screen.
  return m.host.isEmpty() ? trackerEndpointText(m.destinationIP, m.destinationPort) : m.host;
}

// Upload and download added together; a missing speed counts as zero.
QString trackerSpeedText(const TrackerInfo& info) {
  return trackerSizeText(info.uploadSpeed.value_or(0) + info.downloadSpeed.value_or(0)) + QStringLiteral("/s");
}

QString twoDigits(int64_t n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// A closed connection gets a rounded duration, measured to the recorded end if that is valid, else
// to `closedAt`. An open one gets a running clock: 125 s is "2:05" and 3725 s is "1:02:05". A
// start later than `now` shows "0:00".
QString trackerLifetimeText(const TrackerInfo& info, const QDateTime& now) {
  if (info.closedAt) {
    const QDateTime end = info.end && info.end->endedAt.isValid() ? info.end->endedAt : *info.closedAt;
    return trackerDurationText(info.start.msecsTo(end));
  }
  const int64_t s = std::max<int64_t>(0, info.start.msecsTo(now) / 1000);
  const int64_t m = s / 60;
  if (s < 3600) return QString::number(m) + QLatin1Char(':') + twoDigits(s % 60);
  return QString::number(s / 3600) + QLatin1Char(':') + twoDigits(m % 60) + QLatin1Char(':') + twoDigits(s % 60);
}

// Whole seconds below a minute, one decimal below ten minutes, whole minutes below an hour, then
// hours with one decimal: 90 s is "1.5 min", 750 s is "13 min", 5400 s is "1.5 h". Negative input
// gives "0 s".
QString trackerDurationText(int64_t milliseconds) {
  const int64_t a = milliseconds / 1000;  // truncated toward zero
  if (a < 60) return QString::number(std::max<int64_t>(a, 0)) + QStringLiteral(" s");
  const double x = double(a) / 60;
  if (x >= 60) return QString::number(x / 60, 'f', 1) + QStringLiteral(" h");
  if (x >= 10) return QString::number(int64_t(std::round(x))) + QStringLiteral(" min");
  return QString::number(x, 'f', 1) + QStringLiteral(" min");
}

std::vector<TrackerHeadlineLabel> trackerHeadlineLabels(const AppLocalizations& l10n, const TrackerInfo& info,
                                                        const QString& lifetimeText) {
  std::vector<TrackerHeadlineLabel> out;
  if (!info.chains.isEmpty() && !info.chains.first().isEmpty()) out.push_back({false, info.chains.first()});
  // A failure is tested first, so it hides whether the connection is open or closed. Only its
  // label carries `true`.
  if (info.failure) {
    out.push_back({true, l10n.connectionsFailed()});
    out.push_back({false, lifetimeText});
  } else if (!info.closedAt) {
    out.push_back({false, l10n.connectionsActive() + QLatin1Char(' ') + lifetimeText});
  } else {
    out.push_back({false, l10n.connectionClosed()});
  }
  return out;
}

QString trackerHeadline(const AppLocalizations& l10n, const TrackerInfo& info, const QString& lifetimeText) {
  QStringList parts{info.metadata.process.trimmed()};
  for (const auto& label : trackerHeadlineLabels(l10n, info, lifetimeText)) parts << label.text;
  // Drops empty parts, such as an unknown process, which would otherwise leave a stray separator.
  parts.removeAll(QString());
  return parts.join(QStringLiteral(" · "));
}

QString trackerSummaryText(const AppLocalizations& l10n, const TrackerInfo& info, const QDateTime& now, bool hideIp) {
  const Metadata& m = info.metadata;
  QStringList lines{trackerShownHost(TrackerInfoExt::title(info), hideIp),
                    trackerHeadline(l10n, info, trackerLifetimeText(info, now))};
  // Skips empty values, so an unknown field leaves no bare label behind.
  const auto add = [&](const QString& label, const QString& value) {
    if (!value.isEmpty()) lines << label + QStringLiteral(": ") + value;
  };
  add(l10n.source(), trackerEndpointText(m.sourceIP, m.sourcePort, hideIp));
  add(l10n.destination(), trackerEndpointText(m.destinationIP, m.destinationPort, hideIp));
  add(l10n.processPath(), m.processPath);
  add(l10n.rule(), TrackerInfoExt::ruleText(info));
  // A reversed copy: the path reads from the last chain entry to the first, which is the one the
  // headline names.
  QStringList hops = info.chains;
  std::reverse(hops.begin(), hops.end());
  add(l10n.connectionPath(), hops.join(QStringLiteral(" → ")));
  if (info.failure)
    add(ConnectionFailureKindL10n::label(info.failure->kind), Utils::redactNetworkText(info.failure->message));
  return lines.join(QLatin1Char('\n'));
}

// A failure label needs both the `failure` argument and a recorded failure; a repeat label appears
// from two up.
std::vector<TrackerLabelText> trackerLabelTexts(const AppLocalizations&, const TrackerInfo& info, int repeats,
                                                bool failure) {
  std::vector<TrackerLabelText> out;
  if (failure && info.failure) out.push_back({ConnectionFailureKindL10n::label(info.failure->kind), RecordTone::error});
  if (repeats > 1) out.push_back({QStringLiteral("×") + NumExt::grouped(repeats), RecordTone::neutral});
  return out;
}

bool TrackerRepeats::updateShouldNotify(const tk::InheritedView& old) const {
  return static_cast<const TrackerRepeats&>(old).counts != counts;
}

// A view that asked for one id is rebuilt only if that id's count changed. A missing entry counts
// as 1, so going from no entry to 2 notifies and an unchanged neighbour does not. A view without
// aspects depends on the whole map.
bool TrackerRepeats::updateShouldNotifyDependent(const tk::InheritedView& old,
                                                 const std::set<tk::Aspect>& aspects) const {
  const auto& before = static_cast<const TrackerRepeats&>(old).counts;
  if (aspects.empty()) return before != counts;
  for (const auto& a : aspects) {
    const auto* id = std::get_if<QString>(&a);
    if (!id || before.value(*id, 1) != counts.value(*id, 1)) return true;
  }
  return false;
}

// Makes the calling view depend on this id alone. Gives 1 when there is no `TrackerRepeats` above
// it or no entry for the id.
int TrackerRepeats::of(tk::BuildContext& ctx, const QString& id) {
  const auto* model = ctx.dependOn<TrackerRepeats>(tk::Aspect(id));
  return model ? std::max(1, model->counts.value(id, 1)) : 1;
}

namespace {

class TrackerLifetimeState : public tk::State<TrackerLifetime> {
 public:
  void didChangeDependencies() override { resubscribe(); }
  void didUpdateView(const tk::View&) override { resubscribe(); }
  void dispose() override { unsubscribe(); }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    return view().builder(ctx, trackerLifetimeText(view().info, TrackerLifetime::now()()));
  }

 private:
  // Runs when the clock above or the view's info changes. A closed connection wants no clock, so
  // its text stops ticking; an unchanged clock returns early, which avoids a second listener.
  void resubscribe() {
    widgets::SecondClock* want = view().info.closedAt ? nullptr : widgets::TrackerClock::of(context());
    if (want == clock_) return;
    // Leave the old clock before `clock_` is replaced, since `token_` is valid only for the clock
    // that issued it.
    unsubscribe();
    clock_ = want;
    if (clock_) token_ = clock_->addListener([this] { setState(); });
  }
  void unsubscribe() {
    if (clock_) clock_->removeListener(token_);
    clock_ = nullptr;
  }
  widgets::SecondClock* clock_ = nullptr;
  int token_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> TrackerLifetime::createState() const { return std::make_unique<TrackerLifetimeState>(); }

// Returns a reference to one shared function, so assigning to it changes the time source of all
// lifetime views.
std::function<QDateTime()>& TrackerLifetime::now() {
  static std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  return clock;
}

}  // namespace ks::features
