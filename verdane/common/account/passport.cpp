#include "verdane/common/account/passport.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/base/logger.h"
#include "verdane/common/account/reply_util.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::account {

using namespace detail;

namespace {

QString trimKey(const Json& site, const char* key) { return memberText(site, key).trimmed(); }

bool flag(const Json& site, const char* key) {
  const Json* v = member(site, key);
  return v && panelFlagEnabled(*v);
}

RegisterCaptchaConfig config(RegisterCaptchaProvider p, QString key, double threshold = 0.5) {
  return RegisterCaptchaConfig{p, std::move(key), p == RegisterCaptchaProvider::recaptchaV3 ? threshold : 0.5};
}

// The panel sets the length rules of new passwords; the client only refuses none.
void checkPassword(const QString& password) {
  if (password.isEmpty()) throw panel::MessageError(currentAppLocalizations().pleaseInputPassword());
}

// V2Board reads "recaptcha_data"; Xboard reads the token under the name of its kind.
void addV2Captcha(QList<std::pair<QString, QString>>& fields, const CaptchaAnswer& c) {
  if (!c.id.isEmpty()) fields.append({"captcha_id", c.id});
  if (!c.code.isEmpty()) fields.append({"captcha", c.code});
  const QString token = c.token.trimmed();
  if (token.isEmpty()) return;
  fields.append({"recaptcha_data", token});
  if (c.provider == RegisterCaptchaProvider::turnstile) fields.append({"turnstile_token", token});
  if (c.provider == RegisterCaptchaProvider::recaptchaV3) fields.append({"recaptcha_v3_token", token});
}

void addPpCaptcha(Json& body, const CaptchaAnswer& c) {
  if (!c.token.trimmed().isEmpty()) body["cf_token"] = s(c.token.trimmed());
  if (!c.id.isEmpty()) body["captcha_id"] = s(c.id);
  if (!c.code.isEmpty() && !c.id.isEmpty()) body["captcha"] = body["captcha_code"] = s(c.code);
}

// PPanel registration and reset: an OK envelope with data, else the panel's text.
Json ppanelAccountReply(const panel::ApiReply& reply, const QString& notObject, const QString& retryLater) {
  if (!reply.body.is_object()) throw panel::MessageError(notObject);
  if (panel::isOkEnvelope(reply.body) && !dataMissing(reply.body)) return reply.body;
  throw panel::MessageError(panel::failureMessage(reply.body).value_or(retryLater));
}

// V2Board-style registration and reset: "data" not null, else the message (logged when asked).
Json v2AccountReply(const panel::ApiReply& reply, const QString& notObject, const QString& retryLater,
                    bool logRefusal = false) {
  if (!reply.body.is_object()) throw panel::MessageError(notObject);
  if (!dataMissing(reply.body)) return reply.body;
  const QString text = messageFieldOf(reply.body).value_or(retryLater);
  if (logRefusal) commonPrint().log(notObject + QStringLiteral(": ") + text, LogLevel::info);
  throw panel::MessageError(text);
}

}  // namespace

bool panelFlagEnabled(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  const QString t = jsonText(v).trimmed().toLower();
  return t == "1" || t == "true" || t == "yes" || t == "on" || t == "enable" || t == "enabled";
}

QString panelSettingText(const Json& v) { return jsonText(v); }

double captchaScoreThreshold(const Json& v) {
  if (v.is_number()) return v.get<double>();
  bool ok = false;
  const double d = jsonText(v).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return 0.5;
  return std::clamp(d, 0.0, 1.0);
}

void addRegisterCaptchaKeys(Json& site) {
  if (!site.is_object()) return;
  for (const char* key : {"is_recaptcha", "is_captcha"})
    if (auto it = site.find(key); it != site.end()) *it = panelFlagEnabled(*it) ? 1 : 0;
  const RegisterCaptchaConfig c = resolveRegisterCaptcha(site);
  const char* name = "none";
  switch (c.provider) {
    case RegisterCaptchaProvider::none: name = "none"; break;
    case RegisterCaptchaProvider::localImage: name = "localImage"; break;
    case RegisterCaptchaProvider::turnstile: name = "turnstile"; break;
    case RegisterCaptchaProvider::recaptchaV2: name = "recaptchaV2"; break;
    case RegisterCaptchaProvider::recaptchaV3: name = "recaptchaV3"; break;
  }
  site["register_captcha_provider"] = name;
  site["register_captcha_site_key"] = toStd(c.siteKey);
  site["register_captcha_score_threshold"] = c.scoreThreshold;
}

RegisterCaptchaConfig resolveRegisterCaptcha(const Json& site) {
  using P = RegisterCaptchaProvider;
  if (!site.is_object()) return {};
  const QString turnstile = trimKey(site, "turnstile_site_key");
  if (flag(site, "enable_register_turnstile") && !turnstile.isEmpty()) return config(P::turnstile, turnstile);
  if (flag(site, "enable_register_local_captcha") || flag(site, "enable_register_captcha")) return config(P::localImage, {});
  if (!flag(site, "is_captcha") && !flag(site, "is_recaptcha")) return {};
  // The panel's own type when it sends one (even empty), else the one read from PPanel's site data.
  const QString kind = trimKey(site, member(site, "captcha_type") ? "captcha_type" : "ppanel_captcha_type").toLower();
  const QString recaptcha = trimKey(site, "recaptcha_site_key");
  const QString v3 = trimKey(site, "recaptcha_v3_site_key");
  const double threshold = captchaScoreThreshold(site.value("recaptcha_v3_score_threshold", Json(nullptr)));
  if (kind.contains("turnstile") || kind.contains("cloudflare")) {
    const QString key = turnstile.isEmpty() ? recaptcha : turnstile;
    return key.isEmpty() ? RegisterCaptchaConfig{} : config(P::turnstile, key);
  }
  if (kind.contains("v3")) {
    const QString key = v3.isEmpty() ? recaptcha : v3;
    return key.isEmpty() ? RegisterCaptchaConfig{} : config(P::recaptchaV3, key, threshold);
  }
  if (!kind.isEmpty() && !kind.contains("recaptcha") && !kind.contains("google")) return {};
  if (!recaptcha.isEmpty()) return config(P::recaptchaV2, recaptcha);
  if (!turnstile.isEmpty()) return config(P::turnstile, turnstile);
  if (!v3.isEmpty()) return config(P::recaptchaV3, v3, threshold);
  return {};
}

std::optional<QByteArray> decodeCaptchaImage(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_binary()) return QByteArray(reinterpret_cast<const char*>(v.get_binary().data()), qsizetype(v.get_binary().size()));
  QString text = jsonText(v).trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.startsWith(QLatin1String("data:")) && text.contains(',')) text = text.mid(text.indexOf(',') + 1).trimmed();
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  return decoded.decoded;
}

CaptchaImage parseCaptchaGenerateData(const Json& data) {
  CaptchaImage out;
  for (const char* k : {"id", "captcha_id", "key"})
    if (const Json* v = member(data, k)) {
      out.id = jsonText(*v);
      break;
    }
  for (const char* k : {"image", "img", "b64", "base64", "image_base64", "captcha_image", "data"})
    if (const Json* v = member(data, k)) {
      out.imageBytes = v->is_object() ? std::nullopt : decodeCaptchaImage(*v);
      break;
    }
  if (!out.imageBytes)
    if (const Json* image = member(data, "image"); image && image->is_object())
      for (const char* k : {"data", "b64", "base64"})
        if (const Json* v = member(*image, k)) {
          out.imageBytes = decodeCaptchaImage(*v);
          break;
        }
  return out;
}

QCoro::Task<Json> PassportClient::registerAccount(QString email, QString password, QString inviteCode, QString emailCode,
                                                  CaptchaAnswer captcha) {
  const AppLocalizations& l10n = currentAppLocalizations();
  // The e-mail, invitation code and e-mail code go out as the page gives them (typed, blanks kept).
  if (email.isEmpty()) throw panel::MessageError(l10n.pleaseInputEmail());
  checkPassword(password);
  try {
    if (api_.isPpanel()) {
      Json body{{"identifier", s(email)}, {"email", s(email)}, {"password", s(password)}};
      if (!inviteCode.isEmpty()) body["invite"] = s(inviteCode);
      if (!emailCode.isEmpty()) body["code"] = s(emailCode);
      addPpCaptcha(body, captcha);
      panel::ApiRequest r = ppRequest(api_, "POST", QStringLiteral("auth/register"), body, true);
      panel::ApiReply reply = co_await api_.send(std::move(r));
      co_return ppanelAccountReply(reply, l10n.registerFailed(), l10n.registerFailedRetryLater());
    }
    QList<std::pair<QString, QString>> fields{
        {"email", email}, {"password", password}, {"invite_code", inviteCode}, {"email_code", emailCode}};
    addV2Captcha(fields, captcha);
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/passport/auth/register"), fields);
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await api_.send(std::move(r));
    co_return v2AccountReply(reply, l10n.registerFailed(), l10n.registerFailedRetryLater());
  } catch (...) {
    rethrowForDisplay(std::current_exception(), l10n.registerFailed());
  }
}

QCoro::Task<> PassportClient::resetPassword(QString email, QString password, QString emailCode, CaptchaAnswer captcha) {
  const AppLocalizations& l10n = currentAppLocalizations();
  // The e-mail and the code go out exactly as typed.
  if (email.isEmpty()) throw panel::MessageError(l10n.pleaseInputEmail());
  checkPassword(password);
  try {
    if (api_.isPpanel()) {
      Json body{{"identifier", s(email)}, {"email", s(email)}, {"password", s(password)}};
      if (!emailCode.isEmpty()) body["code"] = s(emailCode);
      addPpCaptcha(body, captcha);
      panel::ApiRequest r = ppRequest(api_, "POST", QStringLiteral("auth/reset"), body, true);
      panel::ApiReply reply = co_await api_.send(std::move(r));
      ppanelAccountReply(reply, l10n.resetPasswordFailed(), l10n.resetPasswordFailedRetryLater());
      co_return;
    }
    // This dialect's reset takes an image captcha at most, never a token.
    QList<std::pair<QString, QString>> fields{{"email", email}, {"password", password}, {"email_code", emailCode}};
    if (!captcha.id.isEmpty()) fields.append({"captcha_id", captcha.id});
    if (!captcha.code.isEmpty()) fields.append({"captcha", captcha.code});
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/passport/auth/forget"), fields);
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await api_.send(std::move(r));
    v2AccountReply(reply, l10n.resetPasswordFailed(), l10n.resetPasswordFailedRetryLater(), true);
  } catch (...) {
    rethrowForDisplay(std::current_exception(), l10n.resetPasswordFailed());
  }
}

QCoro::Task<> PassportClient::sendEmailVerify(QString email, bool forPasswordReset, CaptchaAnswer captcha) {
  const AppLocalizations& l10n = currentAppLocalizations();
  // The address as the page gives it (the reset page passes it as typed).
  if (email.isEmpty()) throw panel::MessageError(l10n.pleaseInputEmail());
  // Other statuses: the panel's text, else the status.
  auto otherStatus = [&](const panel::ApiReply& reply) {
    if (auto m = messageOf(reply.body)) throw panel::MessageError(*m);
    throw panel::MessageError(l10n.serverErrorWithStatus(reply.status));
  };
  try {
    if (api_.isPpanel()) {
      Json body{{"email", s(email)}, {"type", forPasswordReset ? 2 : 1}};
      addPpCaptcha(body, captcha);
      panel::ApiRequest r = ppRequest(api_, "POST", QStringLiteral("common/send_code"), body, true);
      panel::ApiReply reply = co_await api_.send(std::move(r));
      if (reply.status != 200) otherStatus(reply);
      if (reply.body.is_object() && panel::isOkEnvelope(reply.body) && !dataMissing(reply.body)) co_return;
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.sendEmailCodeFailed()));
    }
    QList<std::pair<QString, QString>> fields{{"email", email}};
    addV2Captcha(fields, captcha);
    // The panel reads the field even without a captcha: sent empty then.
    if (std::none_of(fields.begin(), fields.end(), [](const auto& f) { return f.first == QLatin1String("recaptcha_data"); }))
      fields.append({"recaptcha_data", QString()});
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/passport/comm/sendEmailVerify"), fields);
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await api_.send(std::move(r));
    if (reply.status != 200) otherStatus(reply);
    if (!reply.body.is_object()) throw panel::MessageError(l10n.sendEmailCodeFailed());
    if (!dataMissing(reply.body)) co_return;
    throw panel::MessageError(messageFieldOf(reply.body).value_or(l10n.sendEmailCodeFailed()));
  } catch (...) {
    rethrowForDisplay(std::current_exception(), l10n.sendEmailCodeFailed());
  }
}

QCoro::Task<bool> PassportClient::changePassword(QString oldPassword, QString newPassword) {
  const AppLocalizations& l10n = currentAppLocalizations();
  if (!api_.token() || api_.token()->isEmpty()) throw panel::MessageError(l10n.notLoggedInCannotChangePassword());
  checkPassword(newPassword);
  try {
    const Json body{{"old_password", s(oldPassword)}, {"new_password", s(newPassword)}};
    if (api_.isPpanel()) {
      panel::ApiRequest r = ppRequest(api_, "POST", QStringLiteral("public/user/changePassword"), body, true);
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
      if (reply.status == 200 && reply.body.is_object() && panel::isOkEnvelope(reply.body)) {
        const Json* data = member(reply.body, "data");
        if (data && data->is_boolean() && !data->get<bool>())
          throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.changePasswordFailed()));
        co_return true;
      }
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.changePasswordFailed()));
    }
    panel::ApiRequest r;
    r.method = "POST";
    r.path = QStringLiteral("/user/changePassword");
    r.json = body;
    r.acceptAnyStatus = true;
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    if (!reply.body.is_object()) throw panel::MessageError(l10n.changePasswordFailed());
    if (const Json* data = member(reply.body, "data"); data && data->is_boolean() && data->get<bool>()) co_return true;
    throw panel::MessageError(messageFieldOf(reply.body).value_or(l10n.changePasswordFailed()));
  } catch (...) {
    rethrowForDisplay(std::current_exception(), l10n.changePasswordFailed());
  }
}

QCoro::Task<CaptchaImage> PassportClient::fetchPpanelCaptcha() {
  const AppLocalizations& l10n = currentAppLocalizations();
  panel::ApiRequest r = ppRequest(api_, "POST", QStringLiteral("auth/captcha/generate"), Json::object(), true);
  panel::ApiReply reply = co_await api_.send(std::move(r));
  if (reply.status == 200) {
    if (reply.body.is_object() && panel::isOkEnvelope(reply.body)) {
      if (const Json* data = member(reply.body, "data"); data && data->is_object()) {
        CaptchaImage image = parseCaptchaGenerateData(*data);
        if (!image.id.isEmpty()) co_return image;
      }
    } else if (reply.body.is_object()) {
      if (auto m = panel::failureMessage(reply.body)) throw panel::MessageError(*m);
    }
    throw panel::MessageError(l10n.captchaLoadFailed());
  }
  if (auto m = messageOf(reply.body)) throw panel::MessageError(*m);
  throw panel::MessageError(l10n.captchaLoadFailedWithStatus(reply.status));
}

}  // namespace ks::account
