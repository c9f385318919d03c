#include "verdane/providers/campus_hosts.h"

#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/files/http_fetch.h"
#include <QRegularExpression>
#include <QUrlQuery>
#include <memory>

namespace ks::campus {

namespace {

constexpr int kBatch = 5;
constexpr qint64 kTimeoutMs = 5000;
const QString kCancelReason = QStringLiteral("DNS 查询已完成");

QUrl envUrl(const char* name, const char* fallback) {
  const QString value = qEnvironmentVariable(name).trimmed();
  const QUrl url(value);
  if (!value.isEmpty() && url.isValid() && (url.scheme() == "https" || url.scheme() == "http")) return url;
  return QUrl(QString::fromLatin1(fallback));
}

// The A-record address of one reply, none when it has none.
std::optional<QString> firstARecord(const files::HttpReply& reply) {
  if (reply.status != 200) return std::nullopt;
  const auto json = tryParseJson(std::string_view(reply.body.constData(), size_t(reply.body.size())));
  if (!json || !json->is_object()) return std::nullopt;
  const auto it = json->find("Answer");
  if (it == json->end() || !it->is_array()) return std::nullopt;
  for (const Json& entry : *it) {
    if (!entry.is_object()) continue;
    const auto type = entry.find("type");
    const bool isA = type != entry.end() &&
                     ((type->is_number_integer() && type->get<int64_t>() == 1) || (type->is_string() && *type == "1"));
    const auto data = entry.find("data");
    if (!isA || data == entry.end() || !data->is_string()) continue;
    // A resolver that answers with something else than an address gives no host.
    const QString address = toQ(data->get<std::string>()).trimmed();
    if (isIpv4Literal(address)) return address;
  }
  return std::nullopt;
}

struct Race {
  files::CancelToken token;
  rt::Completer<std::optional<QString>> slot;
  int finished = 0;
  static constexpr int kTotal = 2;

  void finish(std::optional<QString> address) {
    ++finished;
    if (slot.isCompleted()) return;
    if (address) {
      slot.complete(std::move(address));
      token.cancel(kCancelReason);
    } else if (finished >= kTotal) {
      slot.complete(std::optional<QString>());
    }
  }
};

QCoro::Task<> ask(files::HttpClient* client, QUrl url, std::shared_ptr<Race> race) {
  files::HttpRequest request;
  request.url = std::move(url);
  request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/dns-json")}};
  request.connectTimeoutMs = kTimeoutMs;
  request.receiveTimeoutMs = kTimeoutMs;
  request.maxRedirects = 3;
  request.acceptAnyStatus = true;
  request.cancel = race->token;
  std::optional<QString> address;
  try {
    auto sent = client->send(std::move(request));
    files::HttpReply reply = co_await std::move(sent);
    if (race->token.isCancelled()) co_return;
    address = firstARecord(reply);
  } catch (...) {
    // A cancelled loser stays silent; any other failure counts as an answer without address.
    if (race->token.isCancelled()) co_return;
  }
  race->finish(std::move(address));
}

}  // namespace

DohResolvers dohResolversFromEnvironment() {
  return {envUrl("KESTROVA_DOH_QUERY_URL", "https://cloudflare-dns.com/dns-query"),
          envUrl("KESTROVA_DOH_RESOLVE_URL", "https://dns.google/resolve")};
}

bool isIpv4Literal(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
  const auto m = pattern.match(text);
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 4; ++i)
    if (m.captured(i).toInt() > 255) return false;
  return true;
}

HostsMap hostsFromRemoteList(const QList<QString>& entries) {
  HostsMap out;
  for (const QString& entry : entries) {
    if (entry.trimmed().isEmpty()) continue;
    const QStringList parts = entry.split(QLatin1Char(' '));
    if (parts.size() != 2) continue;
    out.insert(parts[1], parts[0]);
  }
  return out;
}

std::optional<QString> jsonStyleServerValue(const QString& line) {
  // The value of the server key, wherever it stands in a one-line mapping.
  qsizetype colon = -1;
  for (const QLatin1String key : {QLatin1String("\"server\":"), QLatin1String("'server':")}) {
    const qsizetype at = line.indexOf(key);
    if (at >= 0 && (colon < 0 || at + key.size() - 1 < colon)) colon = at + key.size() - 1;
  }
  if (colon < 0) colon = line.indexOf(QLatin1Char(':'));
  if (colon < 0 || colon == line.size() - 1) return std::nullopt;
  QString value = line.mid(colon + 1).trimmed();
  for (const QChar quote : {QChar('"'), QChar('\'')}) {
    if (!value.startsWith(quote)) continue;
    const qsizetype end = value.indexOf(quote, 1);
    if (end > 0) value = value.mid(1, end - 1);
    break;
  }
  const qsizetype stop = value.indexOf(QLatin1Char(','));
  if (stop >= 0) value = value.left(stop);
  static const QRegularExpression strip(QStringLiteral("[,}]"));
  value = value.remove(strip).trimmed();
  if (value.isEmpty()) return std::nullopt;
  return value;
}

QString cleanServerString(const QString& raw) {
  const QString text = raw.trimmed();
  for (const QChar quote : {QChar('"'), QChar('\'')}) {
    if (!text.startsWith(quote)) continue;
    const qsizetype end = text.indexOf(quote, 1);
    return end < 0 ? text : text.mid(1, end - 1).trimmed();
  }
  qsizetype cut = -1;
  for (const QChar stop : {QChar(' '), QChar(','), QChar('#')}) {
    const qsizetype at = text.indexOf(stop);
    if (at > 0 && (cut < 0 || at < cut)) cut = at;
  }
  return (cut < 0 ? text : text.left(cut)).trimmed();
}

bool isCandidateDomain(const QString& value) {
  // Any dotted quad is left out, in range or not.
  static const QRegularExpression dottedQuad(QStringLiteral("^(\\d{1,3}\\.){3}\\d{1,3}$"));
  if (value.isEmpty() || dottedQuad.match(value).hasMatch()) return false;
  return !(value.contains(QLatin1Char(':')) && value.size() > 2);
}

QStringList domainsFromConfigText(const QString& text) {
  QStringList out;
  bool inSection = false;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1String("proxies:")) ||
        trimmed.startsWith(QLatin1String("proxy:"), Qt::CaseInsensitive)) {
      inSection = true;
      continue;
    }
    if (!inSection || trimmed.isEmpty()) continue;
    const bool indented = line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'));
    if (!indented && !trimmed.startsWith(QLatin1Char('#')) && !trimmed.startsWith(QLatin1Char('-')) &&
        trimmed.contains(QLatin1Char(':')) &&
        !trimmed.toLower().startsWith(QLatin1String("proxy")))
      break;
    std::optional<QString> value;
    if (trimmed.contains(QLatin1String("server:"))) {
      const QStringList parts = trimmed.split(QLatin1String("server:"));
      if (parts.size() >= 2) value = parts[1].trimmed();
    } else if (trimmed.contains(QLatin1String("\"server\":")) || trimmed.contains(QLatin1String("'server':"))) {
      value = jsonStyleServerValue(trimmed);
    } else if (trimmed.contains(QLatin1String("server ="))) {
      const QStringList parts = trimmed.split(QLatin1String("server ="));
      if (parts.size() >= 2) value = parts[1].trimmed();
    }
    if (!value || value->isEmpty()) continue;
    const QString domain = cleanServerString(*value);
    if (isCandidateDomain(domain) && !out.contains(domain)) out.push_back(domain);
  }
  return out;
}

QCoro::Task<std::optional<QString>> queryDomainIp(files::HttpClient* client, DohResolvers resolvers, QString domain,
                                                  std::optional<QString> subnet) {
  if (domain.trimmed().isEmpty() || !client) co_return std::nullopt;
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("name"), domain);
  query.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
  if (subnet && !subnet->isEmpty()) query.addQueryItem(QStringLiteral("edns_client_subnet"), *subnet);
  auto race = std::make_shared<Race>();
  for (QUrl url : {resolvers.first, resolvers.second}) {
    url.setQuery(query);
    rt::spawn(ask(client, std::move(url), race), QStringLiteral("campus DNS query"));
  }
  const auto answer = race->slot.future();
  co_return co_await answer;
}

QCoro::Task<HostsMap> buildHostsFromDomains(files::HttpClient* client, DohResolvers resolvers, QStringList domains,
                                            std::optional<QString> subnet) {
  HostsMap out;
  for (qsizetype start = 0; start < domains.size(); start += kBatch) {
    const QStringList batch = domains.mid(start, kBatch);
    std::vector<rt::Future<std::optional<QString>>> answers;
    for (const QString& domain : batch) answers.push_back(rt::toFuture(queryDomainIp(client, resolvers, domain, subnet)));
    for (qsizetype i = 0; i < batch.size(); ++i) {
      std::optional<QString> address;
      try {
        address = co_await answers[size_t(i)];
      } catch (...) {
      }
      if (address && !address->isEmpty()) out.insert(batch[i], *address);
    }
  }
  co_return out;
}

}  // namespace ks::campus
