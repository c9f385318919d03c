#pragma once
// The sign-in port over the account clients and the remote configuration that start-up built.
// Borrows both through getters read at each call (they exist once start-up ran); owns the
// registration and password client over the account client.
#include "verdane/pages/login/sign_in_port.h"

#include <functional>
#include <map>
#include <memory>

namespace ks {
class AccountServices;
}
namespace ks::panel {
class ConfigService;
}

namespace ks::pages {

class PanelSignIn final : public SignInPort {
 public:
  PanelSignIn(std::function<AccountServices*()> account, std::function<panel::ConfigService*()> config);
  ~PanelSignIn() override;

  std::optional<RemoteConfig> remoteConfig() const override;
  int listen(std::function<void()> fn) override;
  void unlisten(int id) override;
  bool isHostReady() const override;
  bool hasApiBase() const override;
  ConfigFailure lastFailure() const override;
  QCoro::Task<bool> checkAvailability(bool forceRefresh) override;
  QCoro::Task<> refreshRemoteConfigSilently() override;
  QCoro::Task<> ensureOssConfigLoaded() override;
  bool isPpanel(bool declaredOnly) const override;
  std::optional<Json> cachedPpanelComm() const override;
  void dropCommConfigLacking(const QString& key) override;
  QCoro::Task<Json> fetchCommConfig() override;
  QCoro::Task<account::CaptchaImage> fetchCaptcha() override;
  bool signedIn() const override;
  QString token() const override;
  QCoro::Task<> login(QString email, QString password, QString captcha, QString captchaId, QString cfToken) override;
  QCoro::Task<> registerAccount(QString email, QString password, QString inviteCode, QString emailCode,
                                account::CaptchaAnswer captcha) override;
  QCoro::Task<> resetPassword(QString email, QString password, QString emailCode, account::CaptchaAnswer captcha) override;
  QCoro::Task<> sendEmailVerify(QString email, bool forPasswordReset) override;
  QCoro::Task<bool> changePassword(QString oldPassword, QString newPassword) override;
  QCoro::Task<bool> refreshTokenOnAppStartup(bool force) override;
  QCoro::Task<> restoreSavedSession() override;
  QCoro::Task<bool> preferencesReady(int timeoutMs) override;
  QCoro::Task<> clearLocalSession() override;
  std::optional<QString> readSecret(const QString& key) override;
  QCoro::Task<> writeSecret(QString key, QString value) override;

 private:
  AccountServices& account() const;
  panel::ConfigService* config() const { return config_ ? config_() : nullptr; }
  account::PassportClient& passport();

  std::function<AccountServices*()> account_;
  std::function<panel::ConfigService*()> config_;
  std::unique_ptr<account::PassportClient> passport_;
  AccountServices* passportOf_ = nullptr;
  // The listeners, also told when a check through this port validated a host.
  std::map<int, std::pair<std::pair<int, int>, std::function<void()>>> listeners_;  // id -> (config's ids, fn)
  int nextId_ = 1;
};

}  // namespace ks::pages
