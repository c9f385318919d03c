#include "verdane/common/account/subscribe.h"

#include <QRegularExpression>
#include <QUrl>

#include "verdane/common/account/session.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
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

}  // namespace

QString apiHostOfLooseUrl(QString text) {
  text = text.trimmed();
  if (text.isEmpty()) return {};
  if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
    text.prepend(QLatin1String("https://"));
  const QUrl url(text);
  if (url.host().isEmpty()) return {};
  // The host alone, never its port; an IPv6 address keeps its brackets to stay a URL host.
  const QString host = url.host(QUrl::FullyEncoded);
  return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

namespace {

Json planMapFromRow(const Json& row) {
  const Json* p = member(row, "plan");
  if (!p || !p->is_object()) p = member(row, "subscribe");
  if (p && p->is_object()) {
    std::optional<int64_t> id = firstInt(*p, {"id", "plan_id"});
    if (!id) id = firstInt(row, {"subscribe_id", "plan_id"});
    // The first price present decides, the row's own last.
    const Json* priceValue = member(*p, "month_price");
    if (!priceValue) priceValue = member(*p, "unit_price");
    if (!priceValue) priceValue = member(row, "month_price");
    const std::optional<int64_t> price = priceValue ? ni(*priceValue) : std::nullopt;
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

Json subscribeEnvelopeFromRow(const Json& row, const QString& apiBase, const Json& siteData, const QDateTime& now) {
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
  // "reset_day" counts the days until the traffic resets; PPanel sends "reset_time" instead, the
  // time of the next reset (milliseconds): the local days from today to that date.
  // The first key present decides: an unreadable "reset_day" leaves the day unknown.
  std::optional<int64_t> resetDay = firstInt(row, {"reset_day"});
  if (!member(row, "reset_day"))
    if (auto ms = firstInt(row, {"reset_time"}); ms && *ms > 0) {
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(*ms > 99'999'999'999 ? *ms : *ms * 1000);
      resetDay = std::max<int64_t>(0, now.date().daysTo(at.date()));
    }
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
    // The API's own path prefix, a bare origin's being "/v1".
    const QString prefix = panel::apiPathPrefixFromBase(panel::normalizePpanelApiBase(apiBase));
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
  addHost(apiHostOfLooseUrl(apiBase));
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

namespace {

// Waits for the work at most ms; its outcome and the limit both end the wait quietly.
template <class T>
QCoro::Task<> settleWithin(rt::Future<T> work, qint64 ms) {
  auto done = std::make_shared<rt::Completer<void>>();
  work.onSettled([done] {
    if (!done->isCompleted()) done->complete();
  });
  rt::Timer timer = rt::Timer::once(ms, [done] {
    if (!done->isCompleted()) done->complete();
  });
  co_await done->future();
  timer.cancel();
}

bool hasSubscribeUrl(const SubscribeResponse& reply) {
  return !reply.data.subscribeUrl.value_or(QString()).trimmed().isEmpty();
}

}  // namespace

QString SubscribeClient::subscribePath() const {
  QString path = config_ && config_->remoteConfig() ? config_->remoteConfig()->subPath.trimmed() : QString();
  if (path.isEmpty()) return QStringLiteral("/user/getSubscribe");
  if (!path.startsWith('/')) path.prepend('/');
  return path;
}

QCoro::Task<Json> SubscribeClient::ppanelSiteData() {
  if (config_ && config_->ppanelSiteData()) {
    Json kept = *config_->ppanelSiteData();
    co_return kept;
  }
  Json data = nullptr;
  try {
    auto loading = api_.ppanel().loadSiteConfigForWithdraw();
    data = co_await std::move(loading);
  } catch (...) {
    co_return Json(nullptr);
  }
  if (config_ && !data.is_null()) config_->cachePpanelSiteData(data);
  co_return data;
}

QCoro::Task<> SubscribeClient::prepareSubscribeSession() {
  if (config_) {
    auto running = config_->awaitAvailabilityCheckIfInFlight();
    co_await std::move(running);
  }
  if (session_) {
    auto startup = session_->awaitStartupSessionReady(kStartupSessionWaitMs);
    co_await std::move(startup);
  }
  if (config_) {
    const std::optional<RemoteConfig>& remote = config_->remoteConfig();
    const std::optional<QString>& base = api_.baseUrl();
    if (!remote || remote->subscribeUa.trimmed().isEmpty() || !base || base->trimmed().isEmpty() ||
        !config_->isHostReady()) {
      auto check = settleWithin(rt::toFuture(config_->checkAvailability(false)), kHostCheckWaitMs);
      co_await std::move(check);
    }
  }
  if (api_.isPpanel()) {
    auto loading = ppanelSiteData();
    co_await std::move(loading);
  }
}

QCoro::Task<SubscribeResponse> SubscribeClient::fetchSubscribeInfo(bool force) {
  if (!api_.token()) throw panel::MessageError(currentAppLocalizations().notLoggedInCannotGetSubscribe());
  if (force && subscribeFlight_.isRunning()) {
    // The running request answers with what it was asked before; a forced call waits for it
    // and then asks again on its own.
    rt::Future<SubscribeResponse> older = subscribeFlight_.run([this] { return performSubscribe(); });
    auto waiting = settleWithin(std::move(older), kForcedWaitMs);
    co_await std::move(waiting);
  }
  if (force && subscribeFlight_.isRunning()) subscribeFlight_.reset();
  auto future = subscribeFlight_.run([this] { return performSubscribe(); });
  co_return co_await rt::toTask(std::move(future));
}

QCoro::Task<SubscribeResponse> SubscribeClient::fetchSubscribeInfoResolvingUrl(bool force, bool sessionPrepared) {
  if (!sessionPrepared) {
    auto preparing = prepareSubscribeSession();
    co_await std::move(preparing);
  }
  auto first = fetchSubscribeInfo(force);
  SubscribeResponse reply = co_await std::move(first);
  if (hasSubscribeUrl(reply)) co_return reply;
  for (const rt::Millis delay : {rt::Millis(800), rt::Millis(2000), rt::Millis(3000)}) {
    co_await rt::sleep(delay);
    if (config_ && config_->remoteConfig() && panel::ossDeclaresPpanel(*config_->remoteConfig())) {
      try {
        auto loading = api_.ppanel().loadSiteConfigForWithdraw();
        Json data = co_await std::move(loading);
        config_->cachePpanelSiteData(std::move(data));
      } catch (...) {
      }
    }
    auto again = fetchSubscribeInfo(true);
    reply = co_await std::move(again);
    if (hasSubscribeUrl(reply)) co_return reply;
  }
  co_return reply;
}

QCoro::Task<SubscribeResponse> SubscribeClient::performSubscribe() {
  const AppLocalizations& l10n = currentAppLocalizations();
  try {
    if (!api_.token()) throw panel::MessageError(l10n.notLoggedInCannotGetSubscribe());
    const bool ppanel = api_.isPpanel();
    Json siteData = nullptr;
    if (ppanel) {
      auto loading = ppanelSiteData();
      siteData = co_await std::move(loading);
      // Not kept when asked here: the kept copy is the session's, filled above.
      if (siteData.is_null()) {
        try {
          auto again = api_.ppanel().loadSiteConfigForWithdraw();
          siteData = co_await std::move(again);
        } catch (...) {
        }
      }
    }
    panel::ApiRequest r = ppanel ? api_.ppanel().jsonOpts() : panel::ApiRequest{};
    if (ppanel) {
      r.path = QStringLiteral("public/user/subscribe");
    } else {
      r.path = subscribePath();
      r.acceptAnyStatus = true;
    }
    panel::ApiReply reply = co_await api_.send(std::move(r));
    throwIfSessionEnded(reply);
    // Below 500 a status is the panel's reply; above, the client's own failure.
    if (!ppanel && reply.status >= 500)
      throw panel::ApiError(files::HttpErrorKind::badResponse, QStringLiteral("HTTP status %1").arg(reply.status), reply);
    if (auto m = messageWithoutData(reply.body)) throw panel::MessageError(*m);
    if (ppanel && !panel::isOkEnvelope(reply.body))
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.getSubscribeInfoFailedServerError()));
    if (reply.status != 200 || reply.raw.isEmpty() || reply.body.is_null())
      throw panel::MessageError(l10n.getSubscribeInfoFailedServerError());
    // A reply that is no JSON object cannot be read: told as the failure it is.
    if (!reply.body.is_object()) throw std::runtime_error("the subscription reply is not a JSON object");
    if (!ppanel) co_return SubscribeResponse::ksReadJson(reply.body);

    const Json row = firstSubscribeRow(panel::extractListEnvelope(reply.body).value_or(Json(nullptr)));
    if (row.is_null()) co_return SubscribeResponse{SubscribeInfo::empty()};
    api_.ppanel().ppanelUserSubscribeId = member(row, "id") ? ni(row["id"]) : std::nullopt;
    api_.ppanel().ppanelUserSubscribeRow = row;
    SubscribeResponse out = SubscribeResponse::ksReadJson(subscribeEnvelopeFromRow(row, api_.clientBaseUrl(), siteData));
    // Without the site data the URL may not be formable: the site is asked once more.
    if (!hasSubscribeUrl(out) && siteData.is_null()) {
      try {
        auto again = api_.ppanel().loadSiteConfigForWithdraw();
        siteData = co_await std::move(again);
        out = SubscribeResponse::ksReadJson(subscribeEnvelopeFromRow(row, api_.clientBaseUrl(), siteData));
      } catch (...) {
      }
    }
    co_return out;
  } catch (const SessionExpiredError&) {
    throw;
  } catch (const panel::MessageError&) {
    throw;  // a failure that is a text stays that text, the panel's login words included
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
  } catch (const panel::MessageError&) {
    throw;  // a failure that is a text stays that text, the panel's login words included
  } catch (...) {
    if (isSessionInvalidApiError(std::current_exception())) throw SessionExpiredError();
    throw panel::MessageError(panel::ApiService::handleError(std::current_exception(), l10n.getUserInfoFailed()));
  }
}

}  // namespace ks::account
