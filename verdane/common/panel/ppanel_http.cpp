/*
 * Builds PPanel requests and reads the replies. PpanelHttp prepares request options that let any
 * HTTP status through, so callers must judge the reply themselves, with requireOkData or with the
 * envelope readers, which give none instead of throwing. The class also holds the site
 * configuration, the plan catalogue and the chosen subscription. The first two are stored with the
 * base URL or language they belong to and are handed out only while that still matches.
 */
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/panel_values.h"
#include <cmath>

namespace ks::panel {

bool isOkEnvelope(const Json& body) { return PpanelAdapters::isOkEnvelope(body); }

std::optional<QString> failureMessage(const Json& body) { return ApiService::apiErrorFromBody(body); }

std::optional<Json> listFromEnvelope(const Json& body) {
  if (!body.is_object() || !isOkEnvelope(body)) return std::nullopt;
  auto it = body.find("data");
  if (it == body.end()) return std::nullopt;
  const Json& data = *it;
  if (data.is_array()) return data;
  if (!data.is_object()) return std::nullopt;
  // The named keys go before the scan below, so another list beside "list" cannot win.
  for (const char* key : {"list", "announcements"}) {
    auto f = data.find(key);
    if (f != data.end() && f->is_array()) return *f;
  }
  // Lists of plain values are skipped: {"tags": ["x"], "rows": [{"id": 1}]} gives "rows".
  for (const auto& [key, value] : data.items())
    if (value.is_array() && (value.empty() || value.front().is_object())) return value;
  return std::nullopt;
}

std::optional<Json> mapFromEnvelope(const Json& body) {
  if (!body.is_object() || !isOkEnvelope(body)) return std::nullopt;
  auto it = body.find("data");
  if (it == body.end() || !it->is_object()) return std::nullopt;
  return *it;
}

std::optional<Json> extractListEnvelope(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("data");
  if (it == body.end()) return std::nullopt;
  const Json& data = *it;
  if (data.is_array()) return data;
  if (!data.is_object()) return std::nullopt;
  // One of these keys marks the object as a subscription itself, which is wrapped in a one-element
  // list so callers can always iterate. This comes before the list keys, so a subscription that
  // also has a "list" field stays whole.
  for (const char* key : {"token", "subscribe_id", "plan_id", "subscribe_url"})
    if (data.contains(key)) return Json::array({data});
  for (const char* key : {"list", "subscribe", "subscriptions", "records", "rows"}) {
    auto f = data.find(key);
    if (f != data.end() && f->is_array()) return *f;
  }
  return std::nullopt;
}

std::optional<int64_t> ni(const Json& v) { return PpanelAdapters::ni(v); }

bool truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    const QString t = toQ(v.get_ref<const std::string&>()).trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on");
  }
  return false;
}

bool isSessionExpiredReply(const ApiReply& reply) {
  if (reply.status == 401 || reply.status == 403) return true;
  if (!reply.body.is_object()) return false;
  auto it = reply.body.find("code");
  if (it == reply.body.end()) return false;
  const auto code = ni(*it);
  // The code went through ni, so the text "40004" counts like the number. An unreadable code is an
  // empty optional, which equals neither constant.
  return code == kPpanelSessionExpiredCode || code == kPpanelSessionRevokedCode;
}

Json requireOkData(const ApiReply& reply, const QString& fallback) {
  if (reply.status == 200 && reply.body.is_object() && isOkEnvelope(reply.body)) {
    auto it = reply.body.find("data");
    // An OK envelope without "data" is a success and gives JSON null, so callers must accept null
    // here.
    return it == reply.body.end() ? Json(nullptr) : *it;
  }
  throw MessageError(failureMessage(reply.body).value_or(fallback));
}

ApiRequest PpanelHttp::jsonOpts() const {
  ApiRequest r;
  r.contentType = QByteArrayLiteral("application/json");
  r.acceptAnyStatus = true;
  r.extras->ppanel = true;
  return r;
}

ApiRequest PpanelHttp::mutatingJsonOpts() const {
  ApiRequest r = jsonOpts();
  r.extras->noRetry = true;
  return r;
}

QCoro::Task<Json> PpanelHttp::loadSiteConfigForWithdraw() {
  // The base URL is read before the request is awaited. If it changes meanwhile, the answer is
  // filed under the old URL and the next call for the new one fetches again. Only an OK reply with
  // a map is stored; a failure throws and leaves the cache as it was.
  const QString base = api_.clientBaseUrl();
  // A copy: a task's co_return of a plain reference moves from it, which would empty the cache.
  if (siteConfigCache_ && siteConfigBaseUrl_ == base) co_return Json(*siteConfigCache_);
  ApiRequest r = jsonOpts();
  r.path = QStringLiteral("common/site/config");
  const ApiReply reply = co_await api_.send(std::move(r));
  if (reply.status == 200 && reply.body.is_object() && isOkEnvelope(reply.body)) {
    auto it = reply.body.find("data");
    if (it != reply.body.end() && it->is_object()) {
      siteConfigCache_ = *it;
      siteConfigBaseUrl_ = base;
      Json out = *it;
      co_return out;
    }
  }
  throw MessageError(currentAppLocalizations().getWithdrawConfigFailedServerError());
}

void PpanelHttp::setCatalog(Json catalog, QString language) {
  catalogCache_ = std::move(catalog);
  catalogLanguage_ = std::move(language);
}

std::optional<Json> PpanelHttp::catalogFor(const QString& language) const {
  if (catalogCache_ && catalogLanguage_ == language) return catalogCache_;
  return std::nullopt;
}

// Drops the chosen subscription together with the caches, so its id and row go at the same moment.
void PpanelHttp::clearCaches() {
  siteConfigCache_.reset();
  siteConfigBaseUrl_.reset();
  catalogCache_.reset();
  catalogLanguage_.reset();
  ppanelUserSubscribeId.reset();
  ppanelUserSubscribeRow.reset();
}

}  // namespace ks::panel
