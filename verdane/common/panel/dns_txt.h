#pragma once
// Documents published in DNS TXT records, read through public DNS-over-HTTPS resolvers in the
// DNS JSON format; the TXT query never goes to the system resolver.
#include "platform/base/json.h"
#include "verdane/models/app/files/http_fetch.h"
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

// A resolver: host and path ("/resolve" or "/dns-query"). Hosts are deployment settings.
struct DohResolver {
  QString host;
  QString path;
};
DohResolver aliDnsResolver();
DohResolver domesticAltResolver();
DohResolver cloudflareResolver();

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
};
QCoro::Task<std::optional<Json>> lookupTxtPayload(files::HttpClient& client, DohLookup lookup, QString name);
// Both lookups at once; the first payload wins, none when both give none.
QCoro::Task<std::optional<Json>> raceTxtPayload(files::HttpClient& client, DohLookup first, DohLookup second, QString name);

}  // namespace ks::panel
