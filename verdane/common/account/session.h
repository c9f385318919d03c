#pragma once
// The signed-in session of the account panel: sign-in in both dialects, the token kept in
// the client and the secure preferences, and the structured test for an ended session.
//
// A session counts as ended when the panel answers HTTP 401/403 or PPanel's codes 40004/40005,
// or when a failure's text says so (`isLoginFailureText`).
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::storage { class Preferences; class SecurePreferences; }
namespace ks::panel { class ApiService; struct ApiReply; }

namespace ks::account {

// The panel no longer accepts the session; the text is the localized expired-login text.
class SessionExpiredError : public AppException {
 public:
  SessionExpiredError();
};

// True for a SessionExpiredError and for an account request refused with HTTP 401 or 403.
bool isSessionInvalidApiError(const std::exception_ptr& error);
// True when a panel's refusal text says that the login is missing or has expired (the panels'
// own wordings, and the app's expired and not-signed-in texts).
bool isLoginFailureText(const QString& text);
// Throws SessionExpiredError when the reply tells that the session is over.
void throwIfSessionEnded(const panel::ApiReply& reply);

// Sign-in refuses shorter passwords, counted in UTF-16 units.
inline constexpr int kMinPasswordLength = 6;

// Sign-in and token keeping over the account client. Borrows the client and the store (the
// store may be null: nothing is kept across runs); both must outlive it.
class AccountSession {
 public:
  static constexpr qint64 kExplicitLoginGraceMs = 90'000;
  static constexpr qint64 kRenewalThrottleMs = 30 * 60'000;
  static constexpr qint64 kStartupWaitMs = 12'000;

  AccountSession(panel::ApiService& api, storage::SecurePreferences* store) : api_(api), store_(store) {}

  // What the sign-in and the start-up renewal need besides the client; all optional.
  struct RenewalParts {
    storage::Preferences* plain = nullptr;           // "last_token_refresh_at" (ms since the epoch)
    std::function<QCoro::Task<>()> ensureConfigLoaded;  // awaited by every sign-in: decides the dialect
    std::function<qint64()> wallClockMs;              // default: the system clock
  };
  void setRenewalParts(RenewalParts parts) { renewal_ = std::move(parts); }
  // Awaited by login after the token is saved (the subscribe session's preparation; it must
  // not fail). None: nothing.
  void setAfterSignIn(std::function<QCoro::Task<>()> step) { afterSignIn_ = std::move(step); }

  // Signs in and keeps the token once the remote configuration is loaded. The e-mail is
  // trimmed, the password sent as typed. Throws
  // panel::MessageError with the text to show (the panel's own validation text when it has one).
  QCoro::Task<Json> login(QString email, QString password, QString captcha = {}, QString captchaId = {},
                          QString cfToken = {});
  void saveToken(const QString& token);
  void loadSavedToken();
  // Drops the token in memory and in the store, and the PPanel caches.
  void clearSavedToken();
  bool isLoggedIn() const;

  // Silent sign-in with the stored e-mail and password; one at a time, shared by every
  // caller. Unless forced, skipped (true) within 90 s of an explicit sign-in and 30 min of
  // the last renewal. Never throws: false on any failure, and the old token stays.
  QCoro::Task<bool> refreshTokenOnAppStartup(bool force);
  // Waits for a running renewal, at most timeoutMs (rt timers); returns at once without one.
  QCoro::Task<> awaitStartupSessionReady(qint64 timeoutMs = kStartupWaitMs);
  bool renewalRunning() const { return renewalFlight_.isRunning(); }

 private:
  QCoro::Task<Json> v2boardLogin(QString email, QString password, QString captcha, QString captchaId, QString cfToken);
  QCoro::Task<Json> ppanelLogin(QString email, QString password, QString captcha, QString captchaId, QString cfToken);

  QCoro::Task<bool> performRenewal(bool force);
  qint64 wallNow() const;

  panel::ApiService& api_;
  storage::SecurePreferences* store_;
  RenewalParts renewal_;
  std::function<QCoro::Task<>()> afterSignIn_;
  std::optional<qint64> explicitLoginGraceUntilMs_;
  rt::SingleFlight<bool> renewalFlight_;
};

// The once-at-a-time reset of an ended session. Owns nothing; its steps are the caller's.
class SessionReset {
 public:
  struct Steps {
    std::function<bool()> inForeground;                // default: always
    std::function<QCoro::Task<>()> clearLocalSession;  // token, caches, account state
    std::function<QCoro::Task<>()> clearSubscriptionProfile;
    std::function<void()> showLogin;                   // navigation to "/login"
  };
  explicit SessionReset(Steps steps) : steps_(std::move(steps)) {}
  // When error is an ended session and the app is in front: clears it once and shows "/login".
  // A second call while one runs is dropped. True when this call reset the session.
  QCoro::Task<bool> handle(std::exception_ptr error);
  bool inProgress() const { return inProgress_; }

 private:
  Steps steps_;
  bool inProgress_ = false;
};

// The token of a login data map: the first non-null of "auth_data", "token", "access_token".
QString tokenFromLoginData(const Json& data);

}  // namespace ks::account
