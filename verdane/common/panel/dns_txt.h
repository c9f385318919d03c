#pragma once
// Documents published in DNS TXT records, read through public DNS-over-HTTPS resolvers in the
// DNS JSON format; the TXT query never goes to the system resolver.
#include "platform/base/json.h"
#include "verdane/models/app/files/http_fetch.h"
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

// A resolver: host (with its port when not 443) and path ("/resolve" or "/dns-query").
struct DohResolver {
  QString host;
  QString path;
};
// The resolvers are deployment settings: https URLs built in (CMake cache variables
// KESTROVA_DOH_DOMESTIC_URL, KESTROVA_DOH_DOMESTIC_ALT_URL, KESTROVA_DOH_GLOBAL_URL), the
// environment variables of the same names override them. Throw StateError naming the setting
// when its value is not an https URL with a host and a path.
DohResolver aliDnsResolver();
DohResolver domesticAltResolver();
DohResolver cloudflareResolver();
// The resolver of an https URL without query, fragment or user info; none for anything else.
std::optional<DohResolver> dohResolverFromUrl(const QString& url);

// https://host/path?name=<name, percent-encoded, leading http(s):// removed>&type=TXT
QUrl dohTxtQueryUrl(const DohResolver& resolver, const QString& name);
// The text of one TXT record from its presentation form: the quoted character strings
// (RFC 1035, "\"" and "\DDD" escapes) concatenated; an unquoted form is taken as it stands.
std::optional<QString> joinTxtCharacterStrings(const QString& data);
// The joined text of every TXT answer of a DNS JSON reply, in answer order; none when the
// reply failed, holds no TXT answer or a TXT "data" that is not a text.
std::optional<QString> joinedTxtOfDohReply(const Json& reply);

// One lookup: the decoded payload map, or none for every failure.
struct DohLookup {
  DohResolver resolver;
  qint64 connectTimeoutMs = 6000;
  qint64 receiveTimeoutMs = 6000;
  bool sendAccept = true;  // "accept: application/dns-json"
  bool logUndecodable = false;  // log a joined text that is no payload
};
// A payload the caller can build its document from; empty: every payload.
using TxtPayloadCheck = std::function<bool(const Json& payload)>;
QCoro::Task<std::optional<Json>> lookupTxtPayload(files::HttpClient& client, DohLookup lookup, QString name);
// Both lookups at once; the first usable payload wins, none when both give none. The loser runs
// on: client must outlive both.
QCoro::Task<std::optional<Json>> raceTxtPayload(files::HttpClient& client, DohLookup first, DohLookup second, QString name,
                                                TxtPayloadCheck usable = {});

// The remote configuration's lookup: the two domestic resolvers raced (6 s time-outs), then the
// global one alone (12 s) when both give nothing usable.
inline constexpr qint64 kDomesticDohTimeoutMs = 6000;
inline constexpr qint64 kGlobalDohTimeoutMs = 12000;
QCoro::Task<std::optional<Json>> remoteConfigTxtPayload(files::HttpClient& client, QString name, TxtPayloadCheck usable);

}  // namespace ks::panel
