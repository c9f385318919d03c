#pragma once
// The three filter sets of the requests page's lists (connections, HTTP exchanges, DNS
// queries): their statuses with labels, tests and empty texts, the fields and facets their
// conditions use, and the key by which failed connections merge into one row.
#include "verdane/core/models/mitm_records.h"
#include "verdane/features/connection/record_filters.h"
#include "verdane/models/app/app_enums.h"

#include <memory>

namespace ks {

class AppLocalizations;

// The values an HTTP condition tests: host, path, method, status (none while 0), kind, app.
QStringList fieldValues(HttpField f, const MitmExchangeSummary& s);

namespace MitmExchangeSummaryExt {
// Failed by its status class ("4xx", "5xx", "failed"), or, without one, a status above 399 or
// none once completed.
bool isFailed(const MitmExchangeSummary& s);
// The texts the HTTP list's free search looks in.
QStringList searchFields(const MitmExchangeSummary& s);
}  // namespace MitmExchangeSummaryExt

}  // namespace ks

namespace ks::features {

using ConnectionFilters = ConditionFilterController<TrackerInfo, ConnectionStatus, ConnectionField>;
using HttpFilters = ConditionFilterController<MitmExchangeSummary, HttpRequestStatus, HttpField>;
using DnsFilters = ConditionFilterController<DnsQuery, DnsStatus, DnsField>;

// Made once by the requests page; texts are read in the current locale at each call.
std::unique_ptr<ConnectionFilters> connectionFilters();
std::unique_ptr<HttpFilters> httpFilters();
std::unique_ptr<DnsFilters> dnsFilters();

namespace ConnectionStatusExt {
QString label(ConnectionStatus s);
bool holds(ConnectionStatus s, const TrackerInfo& t);
QString emptyLabel(const AppLocalizations& l, ConnectionStatus s);
}  // namespace ConnectionStatusExt

namespace HttpRequestStatusExt {
QString label(HttpRequestStatus s);
bool holds(HttpRequestStatus s, const MitmExchangeSummary& e);
QString emptyLabel(const AppLocalizations& l, HttpRequestStatus s);
}  // namespace HttpRequestStatusExt

namespace DnsStatusExt {
QString label(DnsStatus s);
bool holds(DnsStatus s, const DnsQuery& q);
QString emptyLabel(const AppLocalizations& l, DnsStatus s);
}  // namespace DnsStatusExt

// Under the failed status the connection list merges repeats.
inline bool mergesRepeats(const ConnectionFilters& f) { return f.status() == ConnectionStatus::failed; }

// Failed connections with equal keys show as one row with a count.
struct TrackerRepeatKey {
  std::optional<ConnectionFailureKind> failure;
  QString network;
  QString title;
  QString port;
  QString process;
  friend bool operator==(const TrackerRepeatKey&, const TrackerRepeatKey&) = default;
};
size_t qHash(const TrackerRepeatKey& k, size_t seed = 0);
TrackerRepeatKey trackerRepeatKeyOf(const TrackerInfo& t);

}  // namespace ks::features
