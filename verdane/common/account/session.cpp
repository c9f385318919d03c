/*
 * Signs the user in to either panel dialect, keeps the token, renews it silently at start-up and
 * resets the app when the session has ended. login waits for the remote configuration, hands over
 * to v2boardLogin or ppanelLogin, and takes the token from the data they return. The renewal goes
 * through the same login with the stored e-mail and password, and a single-flight guard makes
 * concurrent callers share one run. The tests for an ended session decide whether SessionReset
 * acts; it runs its caller's steps in order and drops overlapping calls.
 */
#include "verdane/common/account/session.h"

#include "verdane/common/account/reply_util.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/common/storage/preferences.h"
#include "platform/base/logger.h"
#include <QDateTime>
#include <QRegularExpression>

#include "platform/base/regex.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::account {

namespace {

const QString kTokenKey = QStringLiteral("auth_token");

using detail::jsonText;

// The reply error text of a sign-in: envelope message, else "message", else the fallback.
QString loginErrorText(const Json& body, const QString& fallback) {
  if (auto m = panel::failureMessage(body)) return *m;
  return fallback;
}

}  // namespace

SessionExpiredError::SessionExpiredError()
    : AppException(QStringLiteral("session_expired"), currentAppLocalizations().loginStatusExpired()) {}

// Rethrows the stored error to sort it by type. An API error is judged by its reply first and by
// its text after that, so a refusal without a reply, or with an ordinary status, can still count
// through its words.
bool isSessionInvalidApiError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const SessionExpiredError&) {
    return true;
  } catch (const panel::ApiError& e) {
    if (e.reply() && panel::isSessionExpiredReply(*e.reply())) return true;
    return isLoginFailureText(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    // The panels and the client's own not-signed-in failures say so in words.
    return isLoginFailureText(QString::fromUtf8(e.what()));
  } catch (...) {
  }
  return false;
}

// The word list is matched as case-sensitive substrings; only the token pattern ignores case.
// "Token is expired" and "token expired" match it, "token has expired" does not.
bool isLoginFailureText(const QString& text) {
  // Any white space between the words: panels' texts come with no-break and ideographic spaces too.
  static const QRegularExpression tokenExpired(
      withEcmaScriptSpaces(u"token\\s+(is\\s+)?expired"), QRegularExpression::CaseInsensitiveOption);
  // The status numbers are listed with their lead-in words, so a bare 401 or 403 inside an amount
  // or an id does not read as a lost login.
  for (const char* words : {"未登录", "登陆已过期", "登录已过期", "Unauthenticated", "Unauthorized", "status: 401", "HTTP 401",
                            "statusCode: 401", "status: 403", "HTTP 403", "statusCode: 403"})
    if (text.contains(QString::fromUtf8(words))) return true;
  if (tokenExpired.match(text).hasMatch()) return true;
  const AppLocalizations& l = currentAppLocalizations();
  // None of these texts may be empty: contains is true for an empty string, and every failure
  // would then count as a lost login.
  for (const QString& own : {l.loginStatusExpired(), l.notLoggedInCannotGetUserInfo(), l.notLoggedInCannotGetSubscribe(),
                             l.notLoggedInCannotGetAuth()})
    if (text.contains(own)) return true;
  return false;
}

void throwIfSessionEnded(const panel::ApiReply& reply) {
  if (panel::isSessionExpiredReply(reply)) throw SessionExpiredError();
}

// The first key that is not null decides, even with an empty text: an empty "auth_data" beside a
// filled "token" gives an empty result, which the sign-in treats as no token. A value that is no
// text comes back as its JSON.
QString tokenFromLoginData(const Json& data) {
  if (!data.is_object()) return {};
  for (const char* key : {"auth_data", "token", "access_token"}) {
    auto it = data.find(key);
    if (it != data.end() && !it->is_null()) return jsonText(*it);
  }
  return {};
}

// Tells only that a token is set, not that the panel still accepts it.
bool AccountSession::isLoggedIn() const { return api_.token().has_value(); }

// The client gets the token first, so the session works at once and also without a store.
void AccountSession::saveToken(const QString& token) {
  api_.setToken(token);
  if (store_) store_->setString(kTokenKey, token);
}

void AccountSession::loadSavedToken() {
  if (!store_) return;
  // A store that cannot be read leaves the client's token as it was instead of stopping the start.
  try {
    const auto token = store_->getString(kTokenKey);
    if (token && !token->isEmpty()) api_.setToken(*token);
  } catch (...) {
  }
}

// The stored e-mail and password stay, yet performRenewal signs nobody in afterwards, because it
// needs a token in the client.
void AccountSession::clearSavedToken() {
  api_.clearPpanelCaches();
  api_.setToken(std::nullopt);
  if (store_) store_->remove(kTokenKey);
}

QCoro::Task<Json> AccountSession::login(QString email, QString password, QString captcha, QString captchaId,
                                        QString cfToken) {
  const AppLocalizations& l10n = currentAppLocalizations();
  email = email.trimmed();
  // The password is sent as typed: blanks may be part of it.
  if (email.isEmpty()) throw panel::MessageError(l10n.pleaseInputEmail());
  if (password.isEmpty()) throw panel::MessageError(l10n.pleaseInputPassword());
  // size() counts UTF-16 units, so three emoji of two units each make 6 and pass. The silent
  // renewal meets the same limit, since it comes through here.
  if (password.size() < kMinPasswordLength) throw panel::MessageError(l10n.passwordTooShort());
  Json data;
  try {
    // The remote configuration names the dialect: a sign-in right after start waits for it.
    if (renewal_.ensureConfigLoaded) {
      auto loaded = renewal_.ensureConfigLoaded();
      co_await std::move(loaded);
    }
    if (api_.isPpanel()) {
      auto task = ppanelLogin(email, password, captcha, captchaId, cfToken);
      data = co_await std::move(task);
    } else {
      auto task = v2boardLogin(email, password, captcha, captchaId, cfToken);
      data = co_await std::move(task);
    }
  } catch (const panel::MessageError&) {
    throw;
  } catch (const panel::ApiError& e) {
    using files::HttpErrorKind;
    // These kinds of failure bring no words from the panel, so they get the app's own texts; other
    // kinds go through handleError, with the general sign-in text as fallback.
    if (e.kind() == HttpErrorKind::connectionTimeout || e.kind() == HttpErrorKind::sendTimeout ||
        e.kind() == HttpErrorKind::receiveTimeout)
      throw panel::MessageError(l10n.networkConnectionTimeout());
    if (e.kind() == HttpErrorKind::connectionError) throw panel::MessageError(l10n.cannotConnectToServer());
    throw panel::MessageError(panel::ApiService::handleError(std::current_exception(), l10n.loginFailed()));
  } catch (...) {
    throw panel::MessageError(panel::ApiService::handleError(std::current_exception(), l10n.loginFailed()));
  }
  const QString token = tokenFromLoginData(data);
  if (token.isEmpty()) throw panel::MessageError(l10n.loginFailedRetry());
  saveToken(token);
  // Set by the silent renewal too, as it signs in through this method. A sign-in at 1,000,000 ms
  // makes unforced renewals answer true until 1,090,000 ms.
  explicitLoginGraceUntilMs_ = wallNow() + kExplicitLoginGraceMs;
  // Runs outside the try above: a failure here would reach the caller untranslated, with the token
  // already saved.
  if (afterSignIn_) {
    auto preparing = afterSignIn_();
    co_await std::move(preparing);
  }
  co_return data;
}

// Sends the sign-in as a form and leaves out captcha fields that are empty. Success is told by a
// token in "data", not by the HTTP status.
QCoro::Task<Json> AccountSession::v2boardLogin(QString email, QString password, QString captcha, QString captchaId,
                                               QString cfToken) {
  const AppLocalizations& l10n = currentAppLocalizations();
  panel::ApiRequest r = panel::ApiService::withInteractiveTimeout({});
  r.method = "POST";
  r.path = QStringLiteral("/passport/auth/login");
  r.contentType = "application/x-www-form-urlencoded";
  QList<std::pair<QString, QString>> fields{{"email", email}, {"password", password}};
  if (!cfToken.isEmpty()) fields.append({"cf_token", cfToken});
  if (!captchaId.isEmpty()) fields.append({"captcha_id", captchaId});
  if (!captcha.isEmpty()) fields.append({"captcha", captcha});
  QByteArray body;
  for (const auto& [k, v] : fields) {
    if (!body.isEmpty()) body += '&';
    // Without the encoding, a password such as "a&b=c" would split into further fields; it goes
    // out as "a%26b%3Dc".
    body += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
  }
  r.rawBody = body;
  // Lets the body of a refused sign-in arrive here, so that the panel's own message can be shown.
  r.acceptAnyStatus = true;
  r.extras->allowRetry = true;
  panel::ApiReply reply = co_await api_.send(std::move(r));
  if (reply.raw.isEmpty()) throw panel::MessageError(l10n.loginFailedEmptyData());
  if (!reply.body.is_object())
    throw panel::MessageError(l10n.loginFailedFormatError() + QStringLiteral("（%1）").arg(reply.status));
  auto data = reply.body.find("data");
  if (data != reply.body.end() && data->is_object() && !tokenFromLoginData(*data).isEmpty()) co_return *data;
  throw panel::MessageError(loginErrorText(reply.body, l10n.loginFailedRetry()));
}

QCoro::Task<Json> AccountSession::ppanelLogin(QString email, QString password, QString captcha, QString captchaId,
                                              QString cfToken) {
  const AppLocalizations& l10n = currentAppLocalizations();
  panel::ApiRequest r = panel::ApiService::withInteractiveTimeout(api_.ppanel().jsonOpts());
  r.method = "POST";
  r.path = QStringLiteral("auth/login");
  Json body{{"identifier", email.toStdString()}, {"email", email.toStdString()}, {"password", password.toStdString()}};
  if (!cfToken.isEmpty()) body["cf_token"] = cfToken.toStdString();
  if (!captchaId.isEmpty()) body["captcha_id"] = captchaId.toStdString();
  // A typed answer without its image id is left out here, while the form dialect sends it all the
  // same. The answer goes out under both field names.
  if (!captcha.isEmpty() && !captchaId.isEmpty()) body["captcha"] = body["captcha_code"] = captcha.toStdString();
  r.json = body;
  r.extras->allowRetry = true;
  panel::ApiReply reply = co_await api_.send(std::move(r));
  if (reply.raw.isEmpty()) throw panel::MessageError(l10n.loginFailedEmptyData());
  if (!reply.body.is_object())
    throw panel::MessageError(l10n.loginFailedFormatError() + QStringLiteral("（%1）").arg(reply.status));
  auto data = reply.body.find("data");
  // A token in "data" signs in, whatever the envelope's code says.
  if (data != reply.body.end() && data->is_object() && !tokenFromLoginData(*data).isEmpty())
    co_return *data;
  throw panel::MessageError(loginErrorText(reply.body, l10n.loginFailedRetry()));
}

// The grace time, the throttle and the stored renewal time all read this clock, so a supplied
// clock moves them together. The start-up wait uses the runtime's timer instead.
qint64 AccountSession::wallNow() const {
  return renewal_.wallClockMs ? renewal_.wallClockMs() : QDateTime::currentMSecsSinceEpoch();
}

// A caller that joins a running renewal gets that run's result, and its own force has no effect.
QCoro::Task<bool> AccountSession::refreshTokenOnAppStartup(bool force) {
  auto future = renewalFlight_.run([this, force] { return performRenewal(force); });
  bool ok = co_await rt::toTask(std::move(future));
  co_return ok;
}

QCoro::Task<bool> AccountSession::performRenewal(bool force) {
  try {
    if (!force && explicitLoginGraceUntilMs_ && wallNow() < *explicitLoginGraceUntilMs_) co_return true;
    // Only an existing session is renewed: stored credentials alone do not sign in a user who has
    // no token.
    if (!api_.token() || api_.clientBaseUrl().isEmpty()) co_return false;
    if (renewal_.ensureConfigLoaded) {
      auto loaded = renewal_.ensureConfigLoaded();
      co_await std::move(loaded);
    }
    if (!store_) co_return false;
    const QString email = store_->getString(QStringLiteral("email")).value_or(QString()).trimmed();
    // The stored password is used as typed: blanks may be part of it.
    const QString password = store_->getString(QStringLiteral("password")).value_or(QString());
    if (email.isEmpty() || password.isEmpty()) co_return false;
    if (!force && renewal_.plain) {
      const int64_t last = renewal_.plain->getInt(QStringLiteral("last_token_refresh_at")).value_or(0);
      // A time in the future counts as recent.
      if (last > 0 && wallNow() - last < kRenewalThrottleMs) co_return true;
    }
    auto signIn = login(email, password);
    co_await std::move(signIn);
    // Written only after a successful sign-in, so a failed renewal may be tried again at once.
    if (renewal_.plain) renewal_.plain->setInt(QStringLiteral("last_token_refresh_at"), wallNow());
    co_return true;
  } catch (...) {
    commonPrint().log(QStringLiteral("startup token renewal failed: ") + rt::errorText(std::current_exception()),
                      LogLevel::warning);
  }
  co_return false;
}

QCoro::Task<> AccountSession::awaitStartupSessionReady(qint64 timeoutMs) {
  if (!renewalFlight_.isRunning()) co_return;
  // The flight is running, so this call joins it and gets its future; the function passed in is
  // only a harmless filler.
  auto running = renewalFlight_.run([]() -> QCoro::Task<bool> { co_return false; });
  // Shared by the renewal and the timer: the first to finish completes it and the other finds it
  // completed. Shared ownership keeps it alive when the renewal settles after this coroutine has
  // returned. A timeout ends only the wait, not the renewal.
  auto done = std::make_shared<rt::Completer<void>>();
  running.onSettled([done] {
    if (!done->isCompleted()) done->complete();
  });
  rt::Timer timer = rt::Timer::once(timeoutMs, [done] {
    if (!done->isCompleted()) done->complete();
  });
  co_await done->future();
  timer.cancel();
}

QCoro::Task<bool> SessionReset::handle(std::exception_ptr error) {
  if (!isSessionInvalidApiError(error)) co_return false;
  if (inProgress_) co_return false;
  // An ended session noticed in the background is dropped, not kept for later; the next such
  // failure in front triggers the reset.
  if (steps_.inForeground && !steps_.inForeground()) co_return false;
  // Set before the first wait: failures arriving together cause one reset.
  inProgress_ = true;
  // Held back so that the flag is cleared first; otherwise one failed step would block later
  // resets. A failing step also skips those after it, the login page included.
  std::exception_ptr failure;
  try {
    if (steps_.clearLocalSession) {
      auto t = steps_.clearLocalSession();
      co_await std::move(t);
    }
    if (steps_.clearSubscriptionProfile) {
      auto t = steps_.clearSubscriptionProfile();
      co_await std::move(t);
    }
    if (steps_.showLogin) steps_.showLogin();
  } catch (...) {
    failure = std::current_exception();
  }
  inProgress_ = false;
  if (failure) std::rethrow_exception(failure);
  co_return true;
}

}  // namespace ks::account
