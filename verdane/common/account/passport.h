#pragma once
// Account creation and passwords: registration, reset of a forgotten password, the e-mail
// code both need, the signed-in password change, the PPanel image captcha, and which captcha
// the registration shows.
#include "platform/base/json.h"
#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel { class ApiService; }

namespace ks::account {

enum class RegisterCaptchaProvider { none, localImage, recaptchaV2, recaptchaV3, turnstile };

struct RegisterCaptchaConfig {
  RegisterCaptchaProvider provider = RegisterCaptchaProvider::none;
  QString siteKey;             // empty when the kind needs none
  double scoreThreshold = 0.5;  // reCAPTCHA v3 only
  bool operator==(const RegisterCaptchaConfig&) const = default;
};

// The captcha of the registration page from the panel's flat site settings (both dialects:
// PPanel's are converted first).
RegisterCaptchaConfig resolveRegisterCaptcha(const Json& site);
// The settings map as the screens read it: "is_recaptcha" and "is_captcha" as 1 or 0 when
// present, and the registration captcha in "register_captcha_provider", "_site_key" and
// "_score_threshold". Idempotent.
void addRegisterCaptchaKeys(Json& site);
// Loose flag: booleans, numbers not 0, texts "1", "true", "yes", "on", "enable(d)".
bool panelFlagEnabled(const Json& v);
// A setting's text form: a text as it is, null (or absent) as empty, anything else as its JSON.
QString panelSettingText(const Json& v);
// reCAPTCHA v3 threshold: a number as it is; a text parsed and kept within 0..1; else 0.5.
double captchaScoreThreshold(const Json& v);

struct CaptchaImage {
  QString id;
  std::optional<QByteArray> imageBytes;
};
// Base64 text or a data URL to bytes; none when it is empty or does not decode.
std::optional<QByteArray> decodeCaptchaImage(const Json& v);
CaptchaImage parseCaptchaGenerateData(const Json& data);

// What the user answered to the captcha shown (empty: none shown).
struct CaptchaAnswer {
  RegisterCaptchaProvider provider = RegisterCaptchaProvider::none;
  QString token;  // Turnstile or reCAPTCHA token
  QString code;   // typed answer of the image captcha (trimmed by the page)
  QString id;     // id of that image
};

// The calls over the account client, which it borrows. Failures are thrown as
// panel::MessageError with the text to show (the panel's own text first).
class PassportClient {
 public:
  explicit PassportClient(panel::ApiService& api) : api_(api) {}

  // Passwords go as typed; the panel rules their length, an empty one is refused before any request.
  QCoro::Task<Json> registerAccount(QString email, QString password, QString inviteCode, QString emailCode = {},
                                    CaptchaAnswer captcha = {});
  QCoro::Task<> resetPassword(QString email, QString password, QString emailCode, CaptchaAnswer captcha = {});
  QCoro::Task<> sendEmailVerify(QString email, bool forPasswordReset, CaptchaAnswer captcha = {});
  // Needs a token; true on success (the re-login is the caller's).
  QCoro::Task<bool> changePassword(QString oldPassword, QString newPassword);
  QCoro::Task<CaptchaImage> fetchPpanelCaptcha();

 private:
  panel::ApiService& api_;
};

}  // namespace ks::account
