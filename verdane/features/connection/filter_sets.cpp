/*
 * Describes how connections, HTTP exchanges and DNS queries are filtered, as tables of functions
 * handed to one generic controller. Each factory at the end fills a ConditionFilterArgs with the
 * statuses, fields and texts of its record type and moves it into a new controller. The status
 * helpers before them supply the label and the membership test that the controller is given, and
 * the text for an empty list. Texts are looked up when they are asked for, so they follow the
 * current language.
 */
#include "verdane/features/connection/filter_sets.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"

namespace ks {

QStringList fieldValues(HttpField f, const MitmExchangeSummary& s) {
  // There is no default case, so the compiler can warn when a new field is not handled; the return
  // after the switch only serves values outside the enum. The status switches below follow the
  // same pattern.
  switch (f) {
    case HttpField::host: return {s.host};
    case HttpField::path: return {s.path};
    case HttpField::method: return {s.method};
    // Without a status code the list is empty rather than holding "0": 404 gives {"404"}, 0 gives
    // {}.
    case HttpField::status: return s.status > 0 ? QStringList{QString::number(s.status)} : QStringList{};
    case HttpField::kind: return {s.kind};
    case HttpField::app:
      // An unknown app still yields two entries, both empty, in the places of process name and
      // process path.
      if (!s.app) return {QString(), QString()};
      return {s.app->process, s.app->processPath};
  }
  return {};
}

namespace MitmExchangeSummaryExt {

// A status class, when present, decides alone, and the number counts only without one. Class "2xx"
// is not failed whatever the number says. With an empty class 404 is failed and 399 is not, and a
// status of 0 is failed only once the exchange is no longer pending.
bool isFailed(const MitmExchangeSummary& s) {
  if (s.statusClass == u"4xx" || s.statusClass == u"5xx" || s.statusClass == u"failed") return true;
  if (!s.statusClass.isEmpty()) return false;
  return s.status > 399 || (!s.pending && s.status == 0);
}

// The places after the path are not fixed, because the status is left out when there is none. With
// status 200 there are six entries and the error is the fifth; with 0 there are five and the error
// is the fourth.
QStringList searchFields(const MitmExchangeSummary& s) {
  QStringList out{s.method, s.host, s.path};
  if (s.status >= 1) out.append(QString::number(s.status));
  out.append(s.error);
  out.append(s.app ? s.app->process : QString());
  return out;
}

}  // namespace MitmExchangeSummaryExt

}  // namespace ks

namespace ks::features {

namespace {
// Keeps the order of the vector, and with it the order in which the enum's values are handed to
// the controller.
template <class E>
QList<E> listOf(const std::vector<E>& v) { return QList<E>(v.begin(), v.end()); }
}  // namespace

namespace ConnectionStatusExt {
// Takes no localizations argument because it is passed to the controller as a plain function of
// the status; emptyLabel gets them from its caller instead.
QString label(ConnectionStatus s) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (s) {
    case ConnectionStatus::all: return l.connectionsAll();
    case ConnectionStatus::active: return l.connectionsActive();
    case ConnectionStatus::failed: return l.connectionsFailed();
  }
  return {};
}
// The statuses overlap, so their counts need not add up to that of all. A connection with a
// failure and no closing time matches all, active and failed.
bool holds(ConnectionStatus s, const TrackerInfo& t) {
  switch (s) {
    case ConnectionStatus::all: return true;
    case ConnectionStatus::active: return !t.closedAt.has_value();
    case ConnectionStatus::failed: return t.failure.has_value();
  }
  return false;
}
QString emptyLabel(const AppLocalizations& l, ConnectionStatus s) {
  switch (s) {
    case ConnectionStatus::all: return l.nullTip(l.connections());
    case ConnectionStatus::active: return l.noActiveConnections();
    case ConnectionStatus::failed: return l.noFailedConnections();
  }
  return {};
}
}  // namespace ConnectionStatusExt

namespace HttpRequestStatusExt {
QString label(HttpRequestStatus s) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (s) {
    case HttpRequestStatus::all: return l.connectionsAll();
    case HttpRequestStatus::failed: return l.connectionsFailed();
    case HttpRequestStatus::rewritten: return l.httpRewritten();
  }
  return {};
}
// Failed uses the same rule as isFailed above. An exchange that was rewritten and ended with 500
// matches both failed and rewritten.
bool holds(HttpRequestStatus s, const MitmExchangeSummary& e) {
  switch (s) {
    case HttpRequestStatus::all: return true;
    case HttpRequestStatus::failed: return MitmExchangeSummaryExt::isFailed(e);
    case HttpRequestStatus::rewritten: return e.rewritten;
  }
  return false;
}
QString emptyLabel(const AppLocalizations& l, HttpRequestStatus s) {
  switch (s) {
    case HttpRequestStatus::all: return l.nullTip(l.httpRequests());
    case HttpRequestStatus::failed: return l.noFailedHttpRequests();
    case HttpRequestStatus::rewritten: return l.noRewrittenHttpRequests();
  }
  return {};
}
}  // namespace HttpRequestStatusExt

namespace DnsStatusExt {
QString label(DnsStatus s) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (s) {
    case DnsStatus::all: return l.connectionsAll();
    case DnsStatus::failed: return l.connectionsFailed();
    case DnsStatus::cached: return l.cache();
  }
  return {};
}
// Cached and failed are tested independently, so one query can match both.
bool holds(DnsStatus s, const DnsQuery& q) {
  switch (s) {
    case DnsStatus::all: return true;
    case DnsStatus::failed: return DnsQueryExt::isFailed(q);
    case DnsStatus::cached: return q.cached;
  }
  return false;
}
QString emptyLabel(const AppLocalizations& l, DnsStatus s) {
  switch (s) {
    case DnsStatus::all: return l.nullTip(l.dnsQueries());
    case DnsStatus::failed: return l.noFailedDnsQueries();
    case DnsStatus::cached: return l.noCachedDnsQueries();
  }
  return {};
}
}  // namespace DnsStatusExt

// The caller owns the controller. The row views hold it by plain pointer or reference, so it has
// to be destroyed after them.
std::unique_ptr<ConnectionFilters> connectionFilters() {
  ConditionFilterArgs<TrackerInfo, ConnectionStatus, ConnectionField> a;
  // A function instead of a finished string, so the tip is read in the language current at the
  // time of the call.
  a.tipText = [] { return currentAppLocalizations().conditionTip(); };
  a.facets = trackerInfoFacets();
  a.fields = listOf(enumValues<ConnectionField>());
  a.statusLabel = &ConnectionStatusExt::label;
  a.shownText = [](const QString& n) { return currentAppLocalizations().conditionShows(n); };
  a.statusHoldsOf = &ConnectionStatusExt::holds;
  a.statuses = listOf(enumValues<ConnectionStatus>());
  a.valuesInText = [](const QString& label) { return currentAppLocalizations().conditionValuesIn(label); };
  // Decides where a facet filter appears in the condition block. A proxy filter is listed in the
  // row of the exit field as an editable "equals" chip; a kind without a field gets a row of its
  // own, whose chips can only be removed.
  a.fieldOf = [](RecordFacetKind k) -> std::optional<ConnectionField> {
    switch (k) {
      case RecordFacetKind::network: return ConnectionField::net;
      case RecordFacetKind::rule: return ConnectionField::rule;
      case RecordFacetKind::app: return ConnectionField::app;
      case RecordFacetKind::proxy: return ConnectionField::exit;
      default: return std::nullopt;
    }
  };
  // No value means that this set names no suggestion for the field, which is different from a list
  // holding an empty string. The host is suggested by the connection's title, the same text that
  // goes into the repeat key below.
  a.suggestedValuesOf = [](ConnectionField f, const TrackerInfo& t) -> std::optional<QStringList> {
    switch (f) {
      case ConnectionField::host: return QStringList{TrackerInfoExt::title(t)};
      case ConnectionField::app: return QStringList{t.metadata.process};
      case ConnectionField::ip: return QStringList{t.metadata.destinationIP};
      default: return std::nullopt;
    }
  };
  return std::make_unique<ConnectionFilters>(std::move(a));
}

// Sets neither facets nor fieldOf, so both keep the defaults of ConditionFilterArgs.
std::unique_ptr<HttpFilters> httpFilters() {
  ConditionFilterArgs<MitmExchangeSummary, HttpRequestStatus, HttpField> a;
  a.tipText = [] { return currentAppLocalizations().httpConditionTip(); };
  a.fields = listOf(enumValues<HttpField>());
  a.statusLabel = &HttpRequestStatusExt::label;
  a.shownText = [](const QString& n) { return currentAppLocalizations().httpConditionShows(n); };
  a.statusHoldsOf = &HttpRequestStatusExt::holds;
  a.statuses = listOf(enumValues<HttpRequestStatus>());
  a.valuesInText = [](const QString& label) { return currentAppLocalizations().httpConditionValuesIn(label); };
  // Suggests only the process name, although fieldValues also offers the process path for this
  // field. An exchange without an app gives one empty string.
  a.suggestedValuesOf = [](HttpField f, const MitmExchangeSummary& s) -> std::optional<QStringList> {
    if (f != HttpField::app) return std::nullopt;
    return QStringList{s.app ? s.app->process : QString()};
  };
  return std::make_unique<HttpFilters>(std::move(a));
}

// Facets are set here, but suggestedValuesOf is left at its default.
std::unique_ptr<DnsFilters> dnsFilters() {
  ConditionFilterArgs<DnsQuery, DnsStatus, DnsField> a;
  a.tipText = [] { return currentAppLocalizations().dnsConditionTip(); };
  a.facets = dnsQueryFacets();
  a.fields = listOf(enumValues<DnsField>());
  a.statusLabel = &DnsStatusExt::label;
  a.shownText = [](const QString& n) { return currentAppLocalizations().dnsConditionShows(n); };
  a.statusHoldsOf = &DnsStatusExt::holds;
  a.statuses = listOf(enumValues<DnsStatus>());
  a.valuesInText = [](const QString& label) { return currentAppLocalizations().dnsConditionValuesIn(label); };
  // Filters by type and by initiator join the row of their field; other kinds are listed apart.
  a.fieldOf = [](RecordFacetKind k) -> std::optional<DnsField> {
    if (k == RecordFacetKind::type) return DnsField::type;
    if (k == RecordFacetKind::initiator) return DnsField::initiator;
    return std::nullopt;
  };
  return std::make_unique<DnsFilters>(std::move(a));
}

// A missing failure is hashed as -1, which keeps it apart from a failure whose kind is 0. Keys
// that compare equal must hash equal, so only members that take part in the comparison may be used
// here.
size_t qHash(const TrackerRepeatKey& k, size_t seed) {
  return qHashMulti(seed, k.failure ? int(*k.failure) : -1, k.network, k.title, k.port, k.process);
}

// Of a failure only the kind enters the key, and the closing time does not enter at all. Two
// connections with the same failure kind, network, title and process share a key on port 443, but
// one on 443 and one on 80 do not.
TrackerRepeatKey trackerRepeatKeyOf(const TrackerInfo& t) {
  return {t.failure ? std::optional(t.failure->kind) : std::nullopt, t.metadata.network, TrackerInfoExt::title(t),
          t.metadata.destinationPort, t.metadata.process};
}

}  // namespace ks::features
