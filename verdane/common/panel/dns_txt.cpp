#include "verdane/common/panel/dns_txt.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/panel/oss_config_codec.h"
#include <QRegularExpression>
#include <memory>

namespace ks::panel {

DohResolver aliDnsResolver() { return {QStringLiteral("dns.alidns.com"), QStringLiteral("/resolve")}; }
DohResolver domesticAltResolver() { return {QStringLiteral("doh.pub"), QStringLiteral("/dns-query")}; }
DohResolver cloudflareResolver() { return {QStringLiteral("cloudflare-dns.com"), QStringLiteral("/dns-query")}; }

QUrl dohTxtQueryUrl(const DohResolver& resolver, const QString& name) {
  static const QRegularExpression scheme(QStringLiteral("^(http(s)?://)"));
  QString n = name;
  n.remove(scheme);
  const QByteArray text = "https://" + QUrl::toPercentEncoding(resolver.host, ":[]") + resolver.path.toUtf8() +
                          "?name=" + QUrl::toPercentEncoding(n) + "&type=TXT";
  return QUrl::fromEncoded(text, QUrl::StrictMode);
}

std::optional<QString> joinTxtCharacterStrings(const QString& data) {
  const QString t = data.trimmed();
  if (!t.startsWith(u'"')) return t;
  QByteArray out;  // character strings are octets; the payload is ASCII or UTF-8
  int i = 0;
  const int n = t.size();
  while (i < n) {
    while (i < n && t[i].isSpace()) ++i;
    if (i == n) break;
    if (t[i] != u'"') return std::nullopt;
    ++i;
    bool closed = false;
    while (i < n) {
      const QChar c = t[i];
      if (c == u'"') {
        closed = true;
        ++i;
        break;
      }
      if (c == u'\\' && i + 1 < n) {
        if (i + 3 < n && t[i + 1].isDigit() && t[i + 2].isDigit() && t[i + 3].isDigit()) {
          const int v = t.mid(i + 1, 3).toInt();
          if (v > 255) return std::nullopt;
          out += char(v);
          i += 4;
        } else {
          out += QString(t[i + 1]).toUtf8();
          i += 2;
        }
        continue;
      }
      out += QString(c).toUtf8();
      ++i;
    }
    if (!closed) return std::nullopt;
  }
  return QString::fromUtf8(out);
}

std::optional<QString> joinedTxtOfDohReply(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto status = reply.find("Status");
  if (status == reply.end() || !status->is_number() || status->get<double>() != 0) return std::nullopt;
  auto answer = reply.find("Answer");
  if (answer == reply.end() || !answer->is_array() || answer->empty()) return std::nullopt;
  QString joined;
  for (const Json& entry : *answer) {
    if (!entry.is_object()) continue;
    auto type = entry.find("type");
    if (type == entry.end() || !type->is_number() || type->get<double>() != 16) continue;
    auto data = entry.find("data");
    if (data == entry.end() || !data->is_string()) return std::nullopt;
    auto text = joinTxtCharacterStrings(toQ(data->get_ref<const std::string&>()));
    if (!text) return std::nullopt;
    joined += *text;
  }
  if (joined.isEmpty()) return std::nullopt;
  return joined;
}

QCoro::Task<std::optional<Json>> lookupTxtPayload(files::HttpClient& client, DohLookup lookup, QString name) {
  try {
    files::HttpRequest request;
    request.url = dohTxtQueryUrl(lookup.resolver, name);
    if (lookup.sendAccept) request.headers.append({QByteArrayLiteral("accept"), QByteArrayLiteral("application/dns-json")});
    request.connectTimeoutMs = lookup.connectTimeoutMs;
    request.receiveTimeoutMs = lookup.receiveTimeoutMs;
    request.acceptAnyStatus = true;
    const files::HttpReply reply = co_await client.send(std::move(request));
    if (reply.status != 200) co_return std::nullopt;
    const auto body = tryParseJson(std::string_view(reply.body.constData(), size_t(reply.body.size())));
    Json decoded = body ? *body : Json(nullptr);
    if (decoded.is_string()) {  // a body that is JSON text of the reply
      const auto inner = tryParseJson(decoded.get_ref<const std::string&>());
      decoded = inner ? *inner : Json(nullptr);
    }
    const auto joined = joinedTxtOfDohReply(decoded);
    if (!joined) co_return std::nullopt;
    co_return parseOssRemoteJson(Json(toStd(*joined)));
  } catch (const std::exception&) {
    co_return std::nullopt;  // lookups give none instead of failing
  }
}

namespace {

struct Race {
  rt::Completer<std::optional<Json>> done;
  int finished = 0;
};

QCoro::Task<> runInRace(std::shared_ptr<Race> race, files::HttpClient& client, DohLookup lookup, QString name) {
  auto result = co_await lookupTxtPayload(client, std::move(lookup), std::move(name));
  ++race->finished;
  if (race->done.isCompleted()) co_return;
  if (result) race->done.complete(std::move(result));
  else if (race->finished == 2) race->done.complete(std::optional<Json>());
}

}  // namespace

QCoro::Task<std::optional<Json>> raceTxtPayload(files::HttpClient& client, DohLookup first, DohLookup second, QString name) {
  auto race = std::make_shared<Race>();
  auto future = race->done.future();
  rt::spawn(runInRace(race, client, std::move(first), name), QStringLiteral("DNS TXT lookup"));
  rt::spawn(runInRace(race, client, std::move(second), name), QStringLiteral("DNS TXT lookup"));
  co_return co_await future;
}

}  // namespace ks::panel
