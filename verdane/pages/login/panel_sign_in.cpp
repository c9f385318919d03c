/*
 * Carries the sign-in pages' calls to the account services and the configuration service, asking
 * the getters for the current objects on each call. Plain queries and optional steps answer with
 * false, an empty value or nothing when a service is absent. Calls that cannot do without the
 * account, such as login, registration or restoring a session, go through account() and throw a
 * message meant for the user. In the coroutines such an exception reaches the caller when it
 * awaits the task.
 */
#include "verdane/pages/login/panel_sign_in.h"
#include "platform/base/errors.h"
#include "verdane/common/account/passport.h"
#include "verdane/common/account/session.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/site_settings.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/account_services.h"

#include <qcoro/qcorofuture.h>

namespace ks::pages {

// The default port is null, so a page has to test the port before it uses it.
SignInPort* noSignInPort(sc::Ref) { return nullptr; }

// The getters are only stored here, not called, so the port can be built before the services
// exist.
PanelSignIn::PanelSignIn(std::function<AccountServices*()> account, std::function<panel::ConfigService*()> config)
    : account_(std::move(account)), config_(std::move(config)) {}

// The pages unlisten when they close; the services may be gone by now.
PanelSignIn::~PanelSignIn() = default;

// For the calls that must have an account. The reference is to an object the getter's owner holds,
// so it is fetched again for each call and not kept.
AccountServices& PanelSignIn::account() const {
  AccountServices* a = account_ ? account_() : nullptr;
  if (!a) throw panel::MessageError(currentAppLocalizations().cannotConnectApiHost());
  return *a;
}

// The client is bound to the API client of one AccountServices object, so it is rebuilt when the
// getter returns a different address. A reference returned earlier is invalid after such a
// rebuild.
account::PassportClient& PanelSignIn::passport() {
  AccountServices& a = account();
  if (!passport_ || passportOf_ != &a) {
    passport_ = std::make_unique<account::PassportClient>(a.api());
    passportOf_ = &a;
  }
  return *passport_;
}

std::optional<RemoteConfig> PanelSignIn::remoteConfig() const {
  panel::ConfigService* c = config();
  return c ? c->remoteConfig() : std::nullopt;
}

// One id stands for two registrations with the configuration service, so fn can be called for
// either event. Ids start at 1. Without a configuration service the inner ids stay 0 and nothing
// calls fn, but the id returned can still be passed to unlisten().
int PanelSignIn::listen(std::function<void()> fn) {
  const int id = nextId_++;
  std::pair<int, int> inner{0, 0};
  // A new configuration, and a host validated anywhere (this page's checks, the API client's
  // retries, the site settings, start-up).
  if (panel::ConfigService* c = config()) inner = {c->listenRemoteConfig(fn), c->listenHostValidated(fn)};
  // fn is moved only here, after both registrations above have taken their copies.
  listeners_[id] = {inner, std::move(fn)};
  return id;
}

// An unknown id, or one already removed, does nothing. Both inner registrations have to go, or the
// one left would still call into a closed page.
void PanelSignIn::unlisten(int id) {
  auto it = listeners_.find(id);
  if (it == listeners_.end()) return;
  if (panel::ConfigService* c = config()) {
    c->unlisten(it->second.first.first);
    c->unlisten(it->second.first.second);
  }
  listeners_.erase(it);
}

bool PanelSignIn::isHostReady() const {
  panel::ConfigService* c = config();
  return c && c->isHostReady();
}

bool PanelSignIn::hasApiBase() const {
  AccountServices* a = account_ ? account_() : nullptr;
  return a && a->hasApiBase();
}

// Details that are not set become empty strings, so callers test for emptiness; without a
// configuration service the failure keeps its defaults.
ConfigFailure PanelSignIn::lastFailure() const {
  ConfigFailure f;
  if (panel::ConfigService* c = config()) {
    f.kind = c->errorCode().value_or(QString());
    f.configError = c->configErrorDetail().value_or(QString());
    f.hostError = c->apiHostErrorDetail().value_or(QString());
  }
  return f;
}

// Without a configuration service no host can be checked, which counts as not available.
QCoro::Task<bool> PanelSignIn::checkAvailability(bool forceRefresh) {
  panel::ConfigService* c = config();
  if (!c) co_return false;
  auto check = c->checkAvailability(forceRefresh);
  co_return co_await std::move(check);
}

QCoro::Task<> PanelSignIn::refreshRemoteConfigSilently() {
  if (panel::ConfigService* c = config()) {
    auto refresh = c->refreshRemoteConfigSilently();
    co_await std::move(refresh);
  }
}

QCoro::Task<> PanelSignIn::ensureOssConfigLoaded() {
  if (panel::ConfigService* c = config()) {
    auto loading = c->ensureOssConfigLoaded();
    co_await std::move(loading);
  }
}

// Goes from the panel's own declaration to indirect signs. A configuration that declares nothing,
// with PPanel site data cached, gives false for declaredOnly and true otherwise.
bool PanelSignIn::isPpanel(bool declaredOnly) const {
  panel::ConfigService* c = config();
  if (!c) return false;
  if (c->remoteConfig() && panel::ossDeclaresPpanel(*c->remoteConfig())) return true;
  if (declaredOnly) return false;
  return c->cachedApiUsesPpanelRoutes() || c->ppanelSiteData().has_value();
}

std::optional<Json> PanelSignIn::cachedPpanelComm() const {
  panel::ConfigService* c = config();
  if (!c || !c->ppanelSiteData()) return std::nullopt;
  return panel::siteConfigDataToLegacyCommConfig(*c->ppanelSiteData());
}

// The cache survives only if it is an object that has the key; a key whose value is null counts as
// present.
void PanelSignIn::dropCommConfigLacking(const QString& key) {
  panel::ConfigService* c = config();
  if (!c) return;
  const auto& cached = c->cachedCommConfig();
  if (!cached || !cached->is_object() || !cached->contains(key.toStdString())) c->clearCachedCommConfig();
}

// Tests the configuration service first because it is passed on by reference; a missing account
// then throws the same message from account().
QCoro::Task<Json> PanelSignIn::fetchCommConfig() {
  panel::ConfigService* c = config();
  if (!c) throw panel::MessageError(currentAppLocalizations().cannotConnectApiHost());
  auto fetch = panel::fetchCommConfig(account().api(), *c, &account::addRegisterCaptchaKeys);
  Json map = co_await std::move(fetch);
  co_return map;
}

QCoro::Task<account::CaptchaImage> PanelSignIn::fetchCaptcha() {
  auto fetch = passport().fetchPpanelCaptcha();
  account::CaptchaImage image = co_await std::move(fetch);
  co_return image;
}

bool PanelSignIn::signedIn() const {
  AccountServices* a = account_ ? account_() : nullptr;
  return a && a->signedIn();
}

// An empty string stands for missing services as well as for a missing token.
QString PanelSignIn::token() const {
  AccountServices* a = account_ ? account_() : nullptr;
  return a ? a->api().token().value_or(QString()) : QString();
}

// The texts are taken by value because the work goes on after the caller's statement has ended,
// when references to its strings could dangle.
QCoro::Task<> PanelSignIn::login(QString email, QString password, QString captcha, QString captchaId, QString cfToken) {
  auto signIn = account().session().login(std::move(email), std::move(password), std::move(captcha),
                                          std::move(captchaId), std::move(cfToken));
  co_await std::move(signIn);
}

QCoro::Task<> PanelSignIn::registerAccount(QString email, QString password, QString inviteCode, QString emailCode,
                                           account::CaptchaAnswer captcha) {
  auto call = passport().registerAccount(std::move(email), std::move(password), std::move(inviteCode),
                                         std::move(emailCode), std::move(captcha));
  co_await std::move(call);
}

QCoro::Task<> PanelSignIn::resetPassword(QString email, QString password, QString emailCode,
                                         account::CaptchaAnswer captcha) {
  auto call = passport().resetPassword(std::move(email), std::move(password), std::move(emailCode), std::move(captcha));
  co_await std::move(call);
}

QCoro::Task<> PanelSignIn::sendEmailVerify(QString email, bool forPasswordReset) {
  auto call = passport().sendEmailVerify(std::move(email), forPasswordReset);
  co_await std::move(call);
}

QCoro::Task<bool> PanelSignIn::changePassword(QString oldPassword, QString newPassword) {
  auto call = passport().changePassword(std::move(oldPassword), std::move(newPassword));
  const bool ok = co_await std::move(call);
  co_return ok;
}

// Unlike the calls through passport(), this one reports missing services as false and does not
// throw, so start-up can go on.
QCoro::Task<bool> PanelSignIn::refreshTokenOnAppStartup(bool force) {
  AccountServices* a = account_ ? account_() : nullptr;
  if (!a) co_return false;
  auto renewal = a->refreshTokenOnAppStartup(force);
  const bool ok = co_await std::move(renewal);
  co_return ok;
}

// The order matters: old storage is migrated before it is read, the cached configuration and panel
// kind are loaded before the API base is worked out from them, and the base is set before the
// saved token is loaded.
QCoro::Task<> PanelSignIn::restoreSavedSession() {
  AccountServices& a = account();
  storage::SecurePreferences* secure = a.secureStore();
  if (secure) secure->migrateLegacyPlaintext();
  // The subscription profile's legacy file names, before anything reads that profile.
  storage::appPath().migrateLegacySubscriptionProfileStorage();
  panel::ConfigService* c = config();
  // The cached copy fills in only when there is no configuration yet, so it cannot replace one
  // already loaded.
  if (c && !c->remoteConfig()) {
    auto cached = c->loadCachedRemoteConfig();
    co_await std::move(cached);
  }
  if (secure) {
    // A saved base replaces the configured one (in PPanel form when the cached panel kind says
    // so); none keeps what start-up set.
    std::optional<QString> base = secure->getString(QStringLiteral("api_base_url"));
    if (c) {
      c->loadCachedOssPanelKind();
      base = c->restoredApiBase(base);
    }
    // A blank saved base counts as none and leaves the current base alone.
    if (base && !base->trimmed().isEmpty()) a.api().restoreBaseUrl(*base);
  }
  // Runs with or without a secure store and a configuration service.
  a.session().loadSavedToken();
}

QCoro::Task<bool> PanelSignIn::preferencesReady(int) {
  // The preference file is open before the container exists.
  co_return true;
}

QCoro::Task<> PanelSignIn::clearLocalSession() {
  if (AccountServices* a = account_ ? account_() : nullptr) {
    auto clearing = a->clearLocalPanelSession();
    co_await std::move(clearing);
  }
}

// No value can mean missing services, a missing store or a key that was never saved.
std::optional<QString> PanelSignIn::readSecret(const QString& key) {
  AccountServices* a = account_ ? account_() : nullptr;
  storage::SecurePreferences* secure = a ? a->secureStore() : nullptr;
  return secure ? secure->getString(key) : std::nullopt;
}

// Without a secure store the write is skipped and the task ends normally, so a sign-in in progress
// is not stopped by it.
QCoro::Task<> PanelSignIn::writeSecret(QString key, QString value) {
  AccountServices* a = account_ ? account_() : nullptr;
  storage::SecurePreferences* secure = a ? a->secureStore() : nullptr;
  if (!secure) co_return;
  QFuture<bool> written = secure->setString(key, value);
  co_await written;
}

}  // namespace ks::pages
