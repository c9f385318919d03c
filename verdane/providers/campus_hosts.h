#pragma once
// Finding the hosts campus mode pins: the operator's ready list, the server domains of a
// configuration text, and IPv4 answers of two DNS-over-HTTPS resolvers raced per domain.
// Nothing here fails: errors end in empty results. Holds no state.
#include "platform/base/ordered.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::files {
class HttpClient;
}

namespace ks::campus {

// Domain name to address text, in insertion order.
using HostsMap = OrderedMap<QString, QString>;

// The two resolvers in the JSON form of DNS over HTTPS, asked at once for every domain.
struct DohResolvers {
  QUrl first;   // its path ends in "/dns-query"
  QUrl second;  // its path ends in "/resolve"
};
// KESTROVA_DOH_QUERY_URL and KESTROVA_DOH_RESOLVE_URL when set, else the built-in pair.
DohResolvers dohResolversFromEnvironment();

// A dotted quad with every part 0..255.
bool isIpv4Literal(const QString& text);

// "address domain" entries split at single spaces; only entries of exactly two parts count. A
// later entry for a domain replaces an earlier one.
HostsMap hostsFromRemoteList(const QList<QString>& entries);

// The server domains of the proxy section of a configuration text, first occurrence first.
// IP literals and host:port forms are dropped.
QStringList domainsFromConfigText(const QString& text);
// The server value of a one-line mapping (else the value after its first ":"), unquoted, cut at ",".
std::optional<QString> jsonStyleServerValue(const QString& line);
// A raw server value without quotes, trailing keys or a trailing comment.
QString cleanServerString(const QString& raw);
// Not empty, no IPv4 literal, no ":" (IPv6 literals, host and port).
bool isCandidateDomain(const QString& value);

// The first A record of whichever resolver answers first; the slower request is cancelled.
// None when both finished without one. `subnet` is sent as the EDNS client subnet when set.
QCoro::Task<std::optional<QString>> queryDomainIp(files::HttpClient* client, DohResolvers resolvers, QString domain,
                                                  std::optional<QString> subnet);
// Resolves in batches of 5 domains, batch after batch; unresolved domains are left out.
QCoro::Task<HostsMap> buildHostsFromDomains(files::HttpClient* client, DohResolvers resolvers, QStringList domains,
                                            std::optional<QString> subnet);

}  // namespace ks::campus
