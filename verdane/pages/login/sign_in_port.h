#pragma once
// What the sign-in pages ask of the account panel client: the remote configuration and the API
// host, the panel's guest settings and image captcha, sign-in, registration, password reset and
// change, the e-mail code, the saved session and the stored credentials. Start-up hands over the
// client's (PanelSignIn); tests hand a fake. The port owns nothing the pages hold.
#include "platform/base/json.h"
#include "platform/state/container.h"
#include "verdane/common/account/passport.h"
#include "verdane/models/app/remote_config.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::pages {

// The last failure of the remote configuration or of the host search.
struct ConfigFailure {
  QString kind;  // "CONFIG_ERROR", "API_HOST_ERROR", "UNKNOWN_ERROR" or empty
  QString configError;
  QString hostError;
};

class SignInPort {
 public:
  virtual ~SignInPort() = default;

  // Remote configuration and API host.
  virtual std::optional<RemoteConfig> remoteConfig() const = 0;
  // fn runs after every change of the remote configuration and every validated host; returns an
  // id for unlisten.
  virtual int listen(std::function<void()> fn) = 0;
  virtual void unlisten(int id) = 0;
  virtual bool isHostReady() const = 0;
  virtual bool hasApiBase() const = 0;
  virtual ConfigFailure lastFailure() const = 0;
  virtual QCoro::Task<bool> checkAvailability(bool forceRefresh) = 0;
  virtual QCoro::Task<> refreshRemoteConfigSilently() = 0;
  virtual QCoro::Task<> ensureOssConfigLoaded() = 0;

  // The panel is PPanel: declared by the remote configuration (declaredOnly), or also remembered
  // or known from cached site data.
  virtual bool isPpanel(bool declaredOnly) const = 0;
  // The cached PPanel site data as the flat guest settings; none without.
  virtual std::optional<Json> cachedPpanelComm() const = 0;
  // Drops the cached guest settings when they lack key, so that they are fetched again.
  virtual void dropCommConfigLacking(const QString& key) = 0;
  // The panel's guest settings (e-mail rules, captchas). Throws the text to show.
  virtual QCoro::Task<Json> fetchCommConfig() = 0;
  virtual QCoro::Task<account::CaptchaImage> fetchCaptcha() = 0;

  // Session. Every call throws the text to show; passwords go as typed.
  virtual bool signedIn() const = 0;
  virtual QString token() const = 0;
  virtual QCoro::Task<> login(QString email, QString password, QString captcha, QString captchaId, QString cfToken) = 0;
  virtual QCoro::Task<> registerAccount(QString email, QString password, QString inviteCode, QString emailCode,
                                        account::CaptchaAnswer captcha) = 0;
  virtual QCoro::Task<> resetPassword(QString email, QString password, QString emailCode,
                                      account::CaptchaAnswer captcha) = 0;
  virtual QCoro::Task<> sendEmailVerify(QString email, bool forPasswordReset) = 0;
  virtual QCoro::Task<bool> changePassword(QString oldPassword, QString newPassword) = 0;
  // The silent re-login with the stored credentials; false when nothing was renewed. Never throws.
  virtual QCoro::Task<bool> refreshTokenOnAppStartup(bool force) = 0;
  // The start-up restore: legacy plain secrets encrypted, the cached remote configuration, the
  // saved API base and the saved token. Throws when the store cannot be read.
  virtual QCoro::Task<> restoreSavedSession() = 0;
  // The preference store is open; waits at most timeoutMs.
  virtual QCoro::Task<bool> preferencesReady(int timeoutMs) = 0;
  // Ends the local session: the saved token, the panel caches and the account's state.
  virtual QCoro::Task<> clearLocalSession() = 0;

  // Stored credentials ("email", "password") in the encrypted preferences; never logged.
  virtual std::optional<QString> readSecret(const QString& key) = 0;
  virtual QCoro::Task<> writeSecret(QString key, QString value) = 0;
};

SignInPort* noSignInPort(sc::Ref ref);
inline constexpr sc::Provider<SignInPort*> signInPortProvider{"signInPortProvider", sc::keepAlive, &noSignInPort};

}  // namespace ks::pages
