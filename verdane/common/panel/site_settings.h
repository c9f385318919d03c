#pragma once
// The panel's public settings before sign-in: the PPanel site config turned into the flat
// V2Board-style map the screens read, the e-mail whitelist, the captcha choice per form, and
// the fetch of either dialect with the ConfigService cache.
#include "platform/base/json.h"
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

class ApiService;
class ConfigService;

// The captcha of one form: the panel's type text, the local image captcha, Turnstile.
struct CaptchaDecision {
  QString type;
  bool local = false;
  bool turnstile = false;
  bool operator==(const CaptchaDecision&) const = default;
};

// A map copied with text keys; a JSON text of an object is decoded; anything else is empty.
Json parseVerifyMap(const Json& value);
// PPanel site data has no captcha type: a Turnstile site key alone picks Turnstile, a named
// type other than Turnstile or Cloudflare picks the local image captcha, a slider none.
CaptchaDecision resolveVerifyCaptchaFlags(const Json& verify, const Json& data, bool enabled);
CaptchaDecision resolveRegisterCaptchaFlags(const Json& verify, const Json& data);
CaptchaDecision resolveLoginCaptchaFlags(const Json& verify, const Json& data);
CaptchaDecision resolveResetPasswordCaptchaFlags(const Json& verify, const Json& data);
// The allowed e-mail domain suffixes (unprefixed, as the panel wrote them).
Json parseEmailWhitelistSuffix(const Json& data, const Json& emailAuth);
Json siteConfigDataToLegacyCommConfig(const Json& data);
// "email_whitelist_suffix" as texts, empty ones dropped, each beginning with "@" (idempotent).
void normalizeEmailWhitelistSuffix(Json& map);

// The comm-config map of the current panel: from the ConfigService cache when it came from
// the same dialect, else fetched (PPanel "common/site/config" converted, V2Board-style
// "/guest/comm/config") and cached. process completes the map in place (the account side adds
// the captcha provider keys). Fails with a MessageError of a localized text.
QCoro::Task<Json> fetchCommConfig(ApiService& api, ConfigService& config, std::function<void(Json&)> process);

}  // namespace ks::panel
