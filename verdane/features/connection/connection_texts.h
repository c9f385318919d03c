#pragma once
// The texts every connection view shares: endpoints, lifetimes, durations, sizes and speeds, the
// header's status words, the copied summary, the repeat counts a page offers its rows, and the
// lifetime view that ticks with the inspector's clock. Shown texts are masked; copies of the host
// and the destination are the real ones. UI thread for the views; the functions are pure.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/core_records.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// What an IP address reads while the hide-IP setting is on.
inline const QString kHiddenIp = QStringLiteral("*****");

// A byte count as "1.5KB" (steps of 1024 up to TB, one decimal, trailing zeros dropped).
QString trackerSizeText(int64_t bytes);
// The real endpoint: "[ip]:port" for IPv6, "ip:port", the ip alone without a port; empty
// without an ip. Only for copies the user asked for.
QString trackerEndpointRaw(const QString& ip, const QString& port);
// The endpoint as shown: masked by the logging utilities, or with the address as "*****" when
// `hideIp` is on and the ip is an address.
QString trackerEndpointText(const QString& ip, const QString& port, bool hideIp = false);
// A host as the address rows show it: an address hidden as above, else masked.
QString trackerShownHost(const QString& host, bool hideIp = false);
// A host as titles show it: an address hidden as above, else as it is.
QString trackerTitleHost(const QString& host, bool hideIp = false);
// An address as it shows: with `hideIp` on and a host that is an address, that host reads
// "*****" (brackets of an IPv6 host included); anything else as it is.
QString shownUrlText(const QString& url, bool hideIp);
// An address text as it shows: with `hideIp` on, a bare address, the address of an endpoint
// ("ip:port", "[ipv6]:port") or a URL's address host reads "*****"; anything else as it is.
QString shownAddressText(const QString& text, bool hideIp);
// A DNS query's summary as it shows: its error or failure code, else its answers, each answer
// that is an address reading "*****" with `hideIp` on.
QString shownDnsSummary(const DnsQuery& query, bool hideIp);
// The host, else the real destination endpoint: what "Copy host" / "Copy destination" copy.
QString trackerCopyText(const TrackerInfo& info);
// Upload and download speed together, "0B/s" when none was sampled.
QString trackerSpeedText(const TrackerInfo& info);
// At least two digits, padded with "0".
QString twoDigits(int64_t n);
// A closed connection's duration text; a live one's "m:ss" or "h:mm:ss" since it started.
QString trackerLifetimeText(const TrackerInfo& info, const QDateTime& now);
// "42 s", "1.5 min", "10 min", "1.0 h"; negative counts as 0.
QString trackerDurationText(int64_t milliseconds);

// One status word of the header line.
struct TrackerHeadlineLabel {
  bool failed = false;
  QString text;
  bool operator==(const TrackerHeadlineLabel&) const = default;
};
// The carrying proxy, then "Failed" and the lifetime, or "Active <lifetime>", or "Closed".
std::vector<TrackerHeadlineLabel> trackerHeadlineLabels(const AppLocalizations& l10n, const TrackerInfo& info,
                                                        const QString& lifetimeText);
// The process name and the headline labels joined with " · ".
QString trackerHeadline(const AppLocalizations& l10n, const TrackerInfo& info, const QString& lifetimeText);
// The plain-text summary "Copy summary" copies, every host, endpoint and message masked.
QString trackerSummaryText(const AppLocalizations& l10n, const TrackerInfo& info, const QDateTime& now,
                           bool hideIp = false);

// One chip of a connection's label line.
struct TrackerLabelText {
  QString text;
  RecordTone tone = RecordTone::neutral;
  bool operator==(const TrackerLabelText&) const = default;
};
// The failure kind (when `failure` and the connection failed), then "×n" for a repeat count above 1.
std::vector<TrackerLabelText> trackerLabelTexts(const AppLocalizations& l10n, const TrackerInfo& info, int repeats,
                                                bool failure = true);
// The same as label views, with the repeat count of the nearest `TrackerRepeats`.
std::vector<tk::ViewPtr> trackerLabels(tk::BuildContext& ctx, const TrackerInfo& info, bool failure = true);

// The merged repeat counts of the connection list, offered by the requests page to its rows. A
// row depends on its own id's count only.
class TrackerRepeats : public tk::InheritedView {
 public:
  TrackerRepeats(QHash<QString, int> counts, tk::ViewPtr child) : InheritedView(std::move(child)), counts(std::move(counts)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override;
  bool updateShouldNotifyDependent(const tk::InheritedView& old, const std::set<tk::Aspect>& aspects) const override;
  // The count for `id` in the nearest model, 1 without a model or an entry.
  static int of(tk::BuildContext& ctx, const QString& id);
  QHash<QString, int> counts;
};

// Calls its builder with the connection's lifetime text: every second of the nearest
// `TrackerClock` for a live connection, once per build otherwise.
class TrackerLifetime : public tk::StatefulView {
 public:
  using Builder = std::function<tk::ViewPtr(tk::BuildContext&, const QString&)>;
  TrackerLifetime(TrackerInfo info, Builder builder) : info(std::move(info)), builder(std::move(builder)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  TrackerInfo info;
  Builder builder;
  // The time the texts are measured against; the current time unless a test sets it.
  static std::function<QDateTime()>& now();
};

}  // namespace ks::features
