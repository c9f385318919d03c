/*
 * Turns a panel's public settings into one flat map of 0/1 flags, texts and an e-mail suffix list.
 * fetchCommConfig answers from the ConfigService cache when the dialect matches and otherwise runs
 * fetchBody, which converts a PPanel reply or takes the other dialect's map nearly as it is. In
 * both cases the suffixes are normalised first, then the caller's process hook completes the map,
 * and only then is it cached. The captcha helpers look in the "verify" map before the top-level
 * site data.
 */
#include "verdane/common/panel/site_settings.h"

#include "verdane/common/storage/preferences.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/l10n/app_localizations.h"
#include <QRegularExpression>
#include <initializer_list>

namespace ks::panel {

namespace {

// The first key of the map whose value is present and not null.
const Json* firstPresent(const Json& map, std::initializer_list<const char*> keys) {
  // Null counts as absent, so a later key still gets its turn, while false, 0 and "" are present
  // and end the search. The pointer refers into the map and is valid only while that map lives
  // unchanged. A value that is not an object gives nullptr, which lets callers pass a missing
  // section directly.
  if (!map.is_object()) return nullptr;
  for (const char* k : keys) {
    auto it = map.find(k);
    if (it != map.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

QString textOf(const Json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return toQ(v->get<std::string>());
  // Other values are written as JSON, so the number 5 becomes "5".
  return toQ(v->dump());
}

bool flag(const Json* v) { return v && truthy(*v); }

Json flagInt(bool b) { return b ? 1 : 0; }

CaptchaDecision decide(const Json& verify, const Json& data, std::initializer_list<const char*> verifyKeys,
                       std::initializer_list<const char*> dataKeys) {
  // The first key present decides, even when it says no: with "enable_login_verify" 0 in verify, a
  // 1 under the same key in data is not looked at. Data is asked only when verify has none of its
  // keys.
  const Json* v = firstPresent(verify, verifyKeys);
  if (!v) v = firstPresent(data, dataKeys);
  return resolveVerifyCaptchaFlags(verify, data, flag(v));
}

}  // namespace

Json parseVerifyMap(const Json& value) {
  if (value.is_object()) return storage::normalizeStringKeyMap(value);
  if (!value.is_string()) return Json::object();
  const QString t = toQ(value.get<std::string>()).trimmed();
  if (t.isEmpty()) return Json::object();
  // The section may arrive as JSON text inside the JSON. Text that does not decode to an object
  // gives an empty map, so the lookups fall through to the site data instead of failing.
  const auto decoded = tryParseJson(toStd(t));
  if (!decoded || !decoded->is_object()) return Json::object();
  return storage::normalizeStringKeyMap(*decoded);
}

CaptchaDecision resolveVerifyCaptchaFlags(const Json& verify, const Json& data, bool enabled) {
  const Json* t = firstPresent(verify, {"captcha_type"});
  if (!t) t = firstPresent(data, {"ppanel_captcha_type"});
  const QString type = textOf(t).trimmed().toLower();
  // The type is reported even when the captcha is off. Both flags are then false, so callers must
  // go by the flags and not by the type.
  if (!enabled) return {type, false, false};
  // Tested before the site key, so a slider panel gets neither captcha even if a Turnstile key is
  // configured.
  if (type == QLatin1String("slider") || type.contains(QLatin1String("slide"))) return {type, false, false};
  const Json* k = firstPresent(verify, {"turnstile_site_key"});
  if (!k) k = firstPresent(data, {"turnstile_site_key"});
  const QString key = textOf(k).trimmed();
  const bool namesTurnstile = type.contains(QLatin1String("turnstile")) || type.contains(QLatin1String("cloudflare"));
  // Turnstile needs a key. With a key, an empty type or "cloudflare" gives Turnstile and "image"
  // gives the local captcha; "turnstile" without a key also ends at the local one below. At most
  // one of the two flags is ever set.
  if (!key.isEmpty() && (type.isEmpty() || namesTurnstile)) return {type, false, true};
  return {type, true, false};
}

CaptchaDecision resolveRegisterCaptchaFlags(const Json& verify, const Json& data) {
  return decide(verify, data, {"enable_user_register_captcha", "enable_register_captcha", "enable_register_verify"},
                {"enable_register_verify", "enable_register_captcha"});
}

CaptchaDecision resolveLoginCaptchaFlags(const Json& verify, const Json& data) {
  return decide(verify, data,
                {"enable_user_login_captcha", "enable_user_login_verify", "enable_login_captcha", "enable_login_verify"},
                {"enable_login_verify"});
}

CaptchaDecision resolveResetPasswordCaptchaFlags(const Json& verify, const Json& data) {
  return decide(verify, data,
                {"enable_user_reset_password_captcha", "enable_reset_password_captcha", "enable_reset_password_verify"},
                {"enable_reset_password_verify"});
}

Json parseEmailWhitelistSuffix(const Json& data, const Json& emailAuth) {
  // A ready list in the site data wins at once, even an empty one, and without asking
  // "enable_domain_suffix". That switch governs only the lists of the e-mail section below.
  if (data.is_object() && data.contains("email_whitelist_suffix") && data["email_whitelist_suffix"].is_array())
    return data["email_whitelist_suffix"];
  if (!emailAuth.is_object() || !flag(firstPresent(emailAuth, {"enable_domain_suffix"}))) return Json::array();
  const Json* v = firstPresent(emailAuth, {"domain_suffix_list", "whitelist_suffix", "suffixes", "domains"});
  if (v && v->is_array()) return *v;
  if (!v || !v->is_string()) return Json::array();
  // Commas, semicolons and line breaks all separate, and a run of them counts as one. "a.com,
  // b.com;;c.com" gives three entries, since the pieces are trimmed and empty ones dropped.
  static const QRegularExpression separators(QStringLiteral("[,;\\n\\r]+"));
  Json out = Json::array();
  for (const QString& piece : toQ(v->get<std::string>()).split(separators)) {
    const QString t = piece.trimmed();
    if (!t.isEmpty()) out.push_back(toStd(t));
  }
  return out;
}

Json siteConfigDataToLegacyCommConfig(const Json& raw) {
  const Json data = storage::normalizeStringKeyMap(raw);
  // Stays null unless "auth" holds an "email" map. The lookups treat null as having no keys and go
  // on to the flat site keys.
  Json emailAuth;
  if (data.contains("auth") && data["auth"].is_object() && data["auth"].contains("email") &&
      data["auth"]["email"].is_object())
    emailAuth = storage::normalizeStringKeyMap(data["auth"]["email"]);
  const Json verify = parseVerifyMap(data.contains("verify") ? data["verify"] : Json());

  const Json* ev = firstPresent(emailAuth, {"enable_verify"});
  if (!ev) ev = firstPresent(data, {"is_email_verify", "email_verify"});
  // Either source can switch verification on: "enable_verify" false together with
  // "is_email_verify" 1 still gives 1.
  const bool emailVerify = flag(ev) || (data.contains("is_email_verify") && data["is_email_verify"] == 1);
  // When "invite" is a map, only its own keys count. The flat "is_invite_force" is read just for
  // data without that map.
  const Json* inv = data.contains("invite") && data["invite"].is_object()
                        ? firstPresent(data["invite"], {"forced_invite", "forcedInvite"})
                        : firstPresent(data, {"is_invite_force"});

  const CaptchaDecision reg = resolveRegisterCaptchaFlags(verify, data);
  const CaptchaDecision login = resolveLoginCaptchaFlags(verify, data);
  const CaptchaDecision reset = resolveResetPasswordCaptchaFlags(verify, data);
  const Json* key = firstPresent(verify, {"turnstile_site_key"});
  if (!key) key = firstPresent(data, {"turnstile_site_key"});
  const QString type = !reg.type.isEmpty() ? reg.type : !login.type.isEmpty() ? login.type : reset.type;

  Json out = Json::object();
  out["is_email_verify"] = flagInt(emailVerify);
  out["is_invite_force"] = flagInt(flag(inv));
  // The same value goes out under two names, so a change to one line must be made to the next as
  // well.
  out["enable_register_captcha"] = flagInt(reg.local);
  out["enable_register_local_captcha"] = flagInt(reg.local);
  out["enable_register_turnstile"] = flagInt(reg.turnstile);
  out["enable_login_local_captcha"] = flagInt(login.local);
  out["enable_login_turnstile"] = flagInt(login.turnstile);
  out["enable_reset_local_captcha"] = flagInt(reset.local);
  out["enable_reset_turnstile"] = flagInt(reset.turnstile);
  out["turnstile_site_key"] = toStd(textOf(key).trimmed());
  out["ppanel_captcha_type"] = toStd(type);
  out["email_whitelist_suffix"] = parseEmailWhitelistSuffix(data, emailAuth);
  return out;
}

void normalizeEmailWhitelistSuffix(Json& map) {
  if (!map.is_object() || !map.contains("email_whitelist_suffix") || !map["email_whitelist_suffix"].is_array()) return;
  Json out = Json::array();
  for (const Json& e : map["email_whitelist_suffix"]) {
    // Null becomes an empty text and is dropped below; numbers are written as text. ["a.com", "",
    // null, "@b.com"] becomes ["@a.com", "@b.com"].
    QString t = e.is_null() ? QString() : e.is_string() ? toQ(e.get<std::string>()) : toQ(e.dump());
    if (t.isEmpty()) continue;
    if (!t.startsWith(u'@')) t.prepend(u'@');
    out.push_back(toStd(t));
  }
  map["email_whitelist_suffix"] = std::move(out);
}

namespace {

QCoro::Task<Json> fetchBody(ApiService& api, ConfigService& config, bool ppanel, std::function<void(Json&)> process,
                            files::CancelToken token) {
  // Taken before the first suspension, so both branches throw the same text, in the language
  // current when the fetch began.
  const QString failed = currentAppLocalizations().fetchEmailWhitelistConfigFailed();
  if (ppanel) {
    ApiRequest r = api.ppanel().jsonOpts();
    r.path = QStringLiteral("common/site/config");
    r.cancel = token;
    const ApiReply reply = co_await api.send(std::move(r));
    // jsonOpts lets every status through, so the status has to be tested here before the body is
    // read.
    if (reply.status != 200 || !reply.body.is_object()) throw MessageError(failed);
    const Json body = storage::normalizeStringKeyMap(reply.body);
    if (!isOkEnvelope(body)) throw MessageError(failureMessage(body).value_or(failed));
    if (!body.contains("data") || !body["data"].is_object()) throw MessageError(failed);
    Json map = siteConfigDataToLegacyCommConfig(body["data"]);
    normalizeEmailWhitelistSuffix(map);
    // The hook runs before caching, so the keys it adds are stored too. An exception from it
    // leaves the cache untouched.
    if (process) process(map);
    config.cacheCommConfig(map, true);
    // Best effort: this also fills the site data of ConfigService, but the settings map is already
    // complete, so a failure here must not lose it.
    try {
      Json site = co_await api.ppanel().loadSiteConfigForWithdraw();
      config.cachePpanelSiteData(std::move(site));
    } catch (...) {
    }
    co_return map;
  }
  ApiRequest r;
  r.path = QStringLiteral("/guest/comm/config");
  r.cancel = token;
  r = ApiService::withInteractiveTimeout(std::move(r));
  const ApiReply reply = co_await api.send(std::move(r));
  // On this branch the "data" map alone decides; no envelope code is read.
  if (!reply.body.is_object() || !reply.body.contains("data") || !reply.body["data"].is_object())
    throw MessageError(failed);
  Json map = storage::normalizeStringKeyMap(reply.body["data"]);
  normalizeEmailWhitelistSuffix(map);
  if (process) process(map);
  config.cacheCommConfig(map, false);
  co_return map;
}

}  // namespace

QCoro::Task<Json> fetchCommConfig(ApiService& api, ConfigService& config, std::function<void(Json&)> process) {
  co_await config.ensureOssConfigLoaded();
  // Without a base URL there is nowhere to send the request, so an availability check runs first
  // and its failure ends the fetch. The dialect is read only after this step.
  if (!api.baseUrl() || api.baseUrl()->isEmpty()) {
    const bool ok = co_await config.checkAvailability(false);
    if (!ok) throw MessageError(currentAppLocalizations().cannotConnectApiHost());
  }
  const bool ppanel = api.isPpanel();
  if (config.cachedCommConfig() && config.cachedCommConfigIsPpanel() == ppanel) {
    // A copy, so what the hook changes here does not reach the cache. The hook runs on each cache
    // hit as well and must cope with a map it has already completed.
    Json map = *config.cachedCommConfig();
    normalizeEmailWhitelistSuffix(map);
    if (process) process(map);
    co_return map;
  }
  // The lambda is no coroutine itself; it passes its captures to fetchBody, whose by-value
  // parameters live in the task's own frame. The services are held by reference and must outlive
  // the whole request.
  std::function<QCoro::Task<Json>(files::CancelToken)> body = [&api, &config, ppanel, process](files::CancelToken t) {
    return fetchBody(api, config, ppanel, process, std::move(t));
  };
  co_return co_await api.executeRequest<Json>(std::move(body));
}

}  // namespace ks::panel
