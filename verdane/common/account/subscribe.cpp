#include "verdane/common/account/subscribe.h"

#include <QRegularExpression>
#include <QUrl>

#include "verdane/common/account/session.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::account {

namespace {

using panel::ni;

QString jsonText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump());
}

const Json* member(const Json& m, const char* key) {
  if (!m.is_object()) return nullptr;
  auto it = m.find(key);
  return it == m.end() || it->is_null() ? nullptr : &*it;
}

// The first present key decides; an unreadable value then gives none.
std::optional<int64_t> firstInt(const Json& row, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (const Json* v = member(row, k)) return ni(*v);
  return std::nullopt;
}

// The panel's message when "data" says nothing, else none.
std::optional<QString> messageWithoutData(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  const Json* m = member(body, "message");
  if (!m) m = member(body, "msg");
  const QString text = m ? jsonText(*m) : QString();
  const Json* data = member(body, "data");
  if (!text.isEmpty() && (!data || (data->is_boolean() && !data->get<bool>()))) return text;
  return std::nullopt;
}

// "https://" in front unless a scheme is there; the parsed host (lower case) or empty.
QString hostOfLooseUrl(QString text) {
  text = text.trimmed();
  if (text.isEmpty()) return {};
  if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
    text.prepend(QLatin1String("https://"));
  return QUrl(text).host();
}

Json planMapFromRow(const Json& row) {
  const Json* p = member(row, "plan");
  if (!p || !p->is_object()) p = member(row, "subscribe");
  if (p && p->is_object()) {
    std::optional<int64_t> id = firstInt(*p, {"id", "plan_id"});
    if (!id) id = firstInt(row, {"subscribe_id", "plan_id"});
    std::optional<int64_t> price = firstInt(*p, {"month_price", "unit_price"});
    if (!price) price = firstInt(row, {"month_price"});
    return Json{{"id", id.value_or(0)}, {"name", member(*p, "name") ? jsonText((*p)["name"]).toStdString() : ""},
                {"month_price", price ? Json(*price) : Json(nullptr)}};
  }
  const auto price = firstInt(row, {"month_price", "plan_month_price"});
  return Json{{"id", firstInt(row, {"plan_id", "subscribe_id"}).value_or(0)},
              {"name", member(row, "plan_name") ? jsonText(row["plan_name"]).toStdString() : ""},
              {"month_price", price ? Json(*price) : Json(nullptr)}};
}

}  // namespace

Json firstSubscribeRow(const Json& rows) {
  if (!rows.is_array()) return nullptr;
  const Json* first = nullptr;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    if (!first) first = &row;
    const Json* status = member(row, "status");
    if (!status || ni(*status) == 1) return row;
  }
  return first ? *first : Json(nullptr);
}

Json subscribeEnvelopeFromRow(const Json& row, const QString& apiBase, const Json& siteData) {
  Json d = Json::object();
  d["u"] = firstInt(row, {"u", "upload", "used_upload"}).value_or(0);
  d["d"] = firstInt(row, {"d", "download", "used_download"}).value_or(0);
  d["transfer_enable"] = firstInt(row, {"transfer_enable", "total_traffic", "traffic"}).value_or(0);
  // PPanel gives times in milliseconds; the subscription record reads seconds.
  auto expiry = firstInt(row, {"expired_at", "expired_time", "expire_time"});
  if (expiry && *expiry > 99'999'999'999) *expiry /= 1000;
  d["expired_at"] = expiry && *expiry > 0 ? Json(*expiry) : Json(nullptr);
  d["plan"] = planMapFromRow(row);
  Json url = nullptr;
  for (const char* k : {"subscribe_url", "subscription_url", "sub_url"})
    if (const Json* v = member(row, k); v && !jsonText(*v).trimmed().isEmpty()) {
      url = jsonText(*v).trimmed().toStdString();
      break;
    }
  if (url.is_null() && !apiBase.trimmed().isEmpty()) {
    const QStringList candidates = resolveSubscribeUrlCandidates(apiBase, {}, row, siteData, QStringLiteral("clash"));
    if (!candidates.isEmpty()) url = candidates.first().toStdString();
  }
  d["subscribe_url"] = url;
  // "reset_time" is a millisecond time in PPanel: the day of the month it falls on.
  std::optional<int64_t> resetDay = firstInt(row, {"reset_day"});
  if (!resetDay)
    if (auto ms = firstInt(row, {"reset_time"}); ms && *ms > 0)
      resetDay = QDateTime::fromMSecsSinceEpoch(*ms > 99'999'999'999 ? *ms : *ms * 1000).date().day();
  d["reset_day"] = resetDay ? Json(*resetDay) : Json(nullptr);
  auto devices = firstInt(row, {"device_limit"});
  if (!devices)
    if (const Json* sub = member(row, "subscribe"); sub && sub->is_object()) devices = firstInt(*sub, {"device_limit"});
  d["device_limit"] = devices ? Json(*devices) : Json(nullptr);
  auto alive = firstInt(row, {"alive_ip", "alive_ip_count"});
  d["alive_ip"] = alive ? Json(*alive) : Json(nullptr);
  d["allow_new_period"] = member(row, "allow_new_period") && panel::truthy(row["allow_new_period"]);
  return Json{{"data", d}};
}

QStringList resolveSubscribeUrlCandidates(const QString& apiBase, const QStringList& extraDomains, const Json& row,
                                          const Json& siteData, const std::optional<QString>& subscribeType) {
  const QString token = member(row, "token") ? jsonText(row["token"]).trimmed() : QString();
  if (token.isEmpty()) return {};
  const Json* sub = member(siteData, "subscribe");
  if (sub && !sub->is_object()) sub = nullptr;
  QString path = sub && member(*sub, "subscribe_path") ? jsonText((*sub)["subscribe_path"]).trimmed() : QString();
  if (path.isEmpty()) {
    QString prefix = QUrl(apiBase.trimmed()).path();
    while (prefix.endsWith('/')) prefix.chop(1);
    path = (prefix.isEmpty() ? QStringLiteral("/v1") : prefix) + QStringLiteral("/client/subscribe");
  } else if (!path.startsWith('/')) {
    path.prepend('/');
  }
  const bool pan = sub && member(*sub, "pan_domain") && panel::truthy((*sub)["pan_domain"]);

  QStringList hosts;
  auto addHost = [&](QString entry) {
    entry = entry.trimmed();
    if (entry.startsWith(QLatin1String("http://"))) entry = entry.mid(7);
    if (entry.startsWith(QLatin1String("https://"))) entry = entry.mid(8);
    entry = entry.section('/', 0, 0).trimmed();
    if (!entry.isEmpty() && !hosts.contains(entry)) hosts.append(entry);
  };
  if (sub && member(*sub, "subscribe_domain"))
    for (const QString& piece : jsonText((*sub)["subscribe_domain"]).split(QRegularExpression(QStringLiteral("[\n\r,;]+"))))
      addHost(piece);
  addHost(hostOfLooseUrl(apiBase));
  for (const QString& extra : extraDomains) addHost(extra);

  // Values in URLs are always percent-encoded; a token is not trusted to be URL-safe.
  const QString t = QString::fromLatin1(QUrl::toPercentEncoding(token));
  const QString type = subscribeType ? subscribeType->trimmed() : QString();
  const QString y = QString::fromLatin1(QUrl::toPercentEncoding(type));
  QStringList out;
  for (const QString& h : hosts) {
    QString url;
    if (pan)
      url = type.isEmpty() ? QStringLiteral("https://%1.%2").arg(t, h) : QStringLiteral("https://%1.%2.%3").arg(t, y, h);
    else
      url = QStringLiteral("https://") + h + path + QStringLiteral("?token=") + t +
            (type.isEmpty() ? QString() : QStringLiteral("&type=") + y);
    if (!out.contains(url)) out.append(url);
  }
  return out;
}

QStringList candidateSubscribeUrls(const QStringList& alternates, const QString& subscribeUrl,
                                   const std::optional<QString>& savedUrl) {
  QStringList out;
  auto add = [&](const QString& u) {
    const QString t = u.trimmed();
    if (!t.isEmpty() && !out.contains(t)) out.append(t);
  };
  add(subscribeUrl);
  for (const QString& a : alternates) add(a);
  add(savedUrl.value_or(QString()));
  return out;
}

QCoro::Task<SubscribeResponse> SubscribeClient::fetchSubscribeInfo() {
  if (!api_.token()) throw panel::MessageError(currentAppLocalizations().notLoggedInCannotGetSubscribe());
  auto future = subscribeFlight_.run([this] { return performSubscribe(); });
  co_return co_await rt::toTask(std::move(future));
}

QCoro::Task<SubscribeResponse> SubscribeClient::performSubscribe() {
  const AppLocalizations& l10n = currentAppLocalizations();
  try {
    if (!api_.token()) throw panel::MessageError(l10n.notLoggedInCannotGetSubscribe());
    const bool ppanel = api_.isPpanel();
    panel::ApiRequest r = ppanel ? api_.ppanel().jsonOpts() : panel::ApiRequest{};
    if (ppanel) {
      r.path = QStringLiteral("public/user/subscribe");
    } else {
      QString path = subPath_.trimmed();
      if (path.isEmpty()) path = QStringLiteral("/user/getSubscribe");
      if (!path.startsWith('/')) path.prepend('/');
      r.path = path;
      r.acceptAnyStatus = true;
    }
    panel::ApiReply reply = co_await api_.send(std::move(r));
    throwIfSessionEnded(reply);
    if (!ppanel && reply.status >= 500) throw panel::ApiError(files::HttpErrorKind::badResponse, QString(), reply);
    if (auto m = messageWithoutData(reply.body)) throw panel::MessageError(*m);
    if (ppanel && !panel::isOkEnvelope(reply.body))
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.getSubscribeInfoFailedServerError()));
    if (reply.status != 200 || reply.raw.isEmpty() || !reply.body.is_object())
      throw panel::MessageError(l10n.getSubscribeInfoFailedServerError());
    if (!ppanel) co_return SubscribeResponse::ksReadJson(reply.body);

    Json siteData = nullptr;
    try {
      siteData = co_await api_.ppanel().loadSiteConfigForWithdraw();
    } catch (...) {
    }
    const Json row = firstSubscribeRow(panel::extractListEnvelope(reply.body).value_or(Json(nullptr)));
    if (row.is_null()) co_return SubscribeResponse{SubscribeInfo::empty()};
    api_.ppanel().ppanelUserSubscribeId = member(row, "id") ? ni(row["id"]) : std::nullopt;
    api_.ppanel().ppanelUserSubscribeRow = row;
    co_return SubscribeResponse::ksReadJson(subscribeEnvelopeFromRow(row, api_.clientBaseUrl(), siteData));
  } catch (const SessionExpiredError&) {
    throw;
  } catch (...) {
    if (isSessionInvalidApiError(std::current_exception())) throw SessionExpiredError();
    throw panel::MessageError(panel::ApiService::handleError(std::current_exception(), l10n.getSubscribeInfoFailed()));
  }
}

QCoro::Task<UserInfoResponse> SubscribeClient::fetchUserInfo() {
  if (!api_.token()) throw panel::MessageError(currentAppLocalizations().notLoggedInCannotGetUserInfo());
  auto future = userFlight_.run([this] { return performUserInfo(); });
  co_return co_await rt::toTask(std::move(future));
}

QCoro::Task<UserInfoResponse> SubscribeClient::performUserInfo() {
  const AppLocalizations& l10n = currentAppLocalizations();
  try {
    const bool ppanel = api_.isPpanel();
    panel::ApiRequest r = ppanel ? api_.ppanel().jsonOpts() : panel::ApiRequest{};
    r.path = ppanel ? QStringLiteral("public/user/info") : QStringLiteral("/user/info");
    r.acceptAnyStatus = true;
    panel::ApiReply reply = co_await api_.send(std::move(r));
    throwIfSessionEnded(reply);
    if (!ppanel && reply.status >= 500) throw panel::ApiError(files::HttpErrorKind::badResponse, QString(), reply);
    if (!reply.body.is_object()) throw panel::MessageError(l10n.getUserInfoFailedServerError());
    if (auto m = messageWithoutData(reply.body)) throw panel::MessageError(*m);
    if (ppanel && !panel::isOkEnvelope(reply.body))
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.getUserInfoFailedServerError()));
    if (reply.status != 200) throw panel::MessageError(l10n.getUserInfoFailedServerError());
    if (!ppanel) co_return UserInfoResponse::ksReadJson(reply.body);
    const Json* user = member(reply.body, "data");
    const Json u = user && user->is_object() ? *user : Json::object();
    UserInfo info;
    info.email = resolveUserEmailFromPanelJson(u);
    info.balance = member(u, "balance") ? ni(u["balance"]).value_or(0) : 0;
    info.commissionBalance = firstInt(u, {"commission_balance", "commissionBalance", "commission"}).value_or(0);
    co_return UserInfoResponse{info};
  } catch (const SessionExpiredError&) {
    throw;
  } catch (...) {
    if (isSessionInvalidApiError(std::current_exception())) throw SessionExpiredError();
    throw panel::MessageError(panel::ApiService::handleError(std::current_exception(), l10n.getUserInfoFailed()));
  }
}

}  // namespace ks::account
