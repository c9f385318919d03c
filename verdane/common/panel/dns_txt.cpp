#include "verdane/common/panel/dns_txt.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/panel/oss_config_codec.h"
#include <QRegularExpression>
#include <memory>

namespace ks::panel {

namespace {

DohResolver resolverSetting(const char* env, const char* built) {
  const QString fromEnv = QString::fromLocal8Bit(qgetenv(env)).trimmed();
  const QString value = fromEnv.isEmpty() ? QString::fromUtf8(built) : fromEnv;
  const auto resolver = dohResolverFromUrl(value);
  if (!resolver) throw StateError(QStringLiteral("%1 must be an https URL with a host and a path").arg(QLatin1String(env)));
  return *resolver;
}

}  // namespace

DohResolver aliDnsResolver() { return resolverSetting("KESTROVA_DOH_DOMESTIC_URL", KESTROVA_DOH_DOMESTIC_URL); }
DohResolver domesticAltResolver() { return resolverSetting("KESTROVA_DOH_DOMESTIC_ALT_URL", KESTROVA_DOH_DOMESTIC_ALT_URL); }
DohResolver cloudflareResolver() { return resolverSetting("KESTROVA_DOH_GLOBAL_URL", KESTROVA_DOH_GLOBAL_URL); }

std::optional<DohResolver> dohResolverFromUrl(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().isEmpty() || !u.userInfo().isEmpty() ||
      u.hasQuery() || u.hasFragment() || u.path().isEmpty() || u.path() == QLatin1String("/"))
    return std::nullopt;
  QString host = u.host(QUrl::FullyEncoded);
  if (host.contains(u':')) host = u'[' + host + u']';
  if (u.port() != -1) host += u':' + QString::number(u.port());
  return DohResolver{host, u.path(QUrl::FullyEncoded)};
}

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
    std::optional<Json> payload = parseOssRemoteJson(Json(toStd(*joined)));
    if (!payload && lookup.logUndecodable) commonPrint().log(QStringLiteral("OSS DNS TXT payload decode failed"), LogLevel::info);
    co_return payload;
  } catch (const std::exception&) {
    co_return std::nullopt;  // lookups give none instead of failing
  }
}

namespace {

struct Race {
  rt::Completer<std::optional<Json>> done;
  int finished = 0;
  TxtPayloadCheck usable;
};

QCoro::Task<> runInRace(std::shared_ptr<Race> race, files::HttpClient& client, DohLookup lookup, QString name) {
  auto result = co_await lookupTxtPayload(client, std::move(lookup), std::move(name));
  if (result && race->usable && !race->usable(*result)) result.reset();
  ++race->finished;
  if (race->done.isCompleted()) co_return;
  if (result) race->done.complete(std::move(result));
  else if (race->finished == 2) race->done.complete(std::optional<Json>());
}

}  // namespace

QCoro::Task<std::optional<Json>> raceTxtPayload(files::HttpClient& client, DohLookup first, DohLookup second, QString name,
                                                TxtPayloadCheck usable) {
  auto race = std::make_shared<Race>();
  race->usable = std::move(usable);
  auto future = race->done.future();
  rt::spawn(runInRace(race, client, std::move(first), name), QStringLiteral("DNS TXT lookup"));
  rt::spawn(runInRace(race, client, std::move(second), name), QStringLiteral("DNS TXT lookup"));
  co_return co_await future;
}

QCoro::Task<std::optional<Json>> remoteConfigTxtPayload(files::HttpClient& client, QString name, TxtPayloadCheck usable) {
  try {
    const DohLookup first{aliDnsResolver(), kDomesticDohTimeoutMs, kDomesticDohTimeoutMs, true, true};
    const DohLookup second{domesticAltResolver(), kDomesticDohTimeoutMs, kDomesticDohTimeoutMs, true, true};
    const DohLookup global{cloudflareResolver(), kGlobalDohTimeoutMs, kGlobalDohTimeoutMs, true, true};
    std::optional<Json> domestic = co_await raceTxtPayload(client, first, second, name, usable);
    if (domestic) co_return domestic;
    std::optional<Json> payload = co_await lookupTxtPayload(client, global, name);
    if (payload && usable && !usable(*payload)) payload.reset();
    co_return payload;
  } catch (const std::exception&) {
    co_return std::nullopt;  // a resolver setting that cannot be used: no record
  }
}

}  // namespace ks::panel
