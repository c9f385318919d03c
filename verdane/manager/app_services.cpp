#include "verdane/manager/app_services.h"
#include "verdane/common/panel/update_check.h"
#include "hostlink/platform.h"
#include "platform/base/errors.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/providers/account_services.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/core_provider.h"
#include "verdane/database/app_database.h"
#include "verdane/database/build/group_build.h"
#include "verdane/features/inspector/ip_quality_service.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_params.h"
#include <QFile>
#include <QRegularExpression>
#include <qcoro/qcorofuture.h>

namespace ks {

namespace {
storage::ScriptEvaluator bridgeEvaluator() {
  return [](QString script, QString config) -> QCoro::Task<QString> {
    const QString answer = co_await hostlink::evaluateScript(script, config);
    co_return answer;
  };
}
const QString kApiBaseUrlKey = QStringLiteral("api_base_url");

QString environmentText(const char* name) { return QString::fromLocal8Bit(qgetenv(name)).trimmed(); }

}  // namespace

AccountSettings AccountSettings::fromEnvironment() {
  AccountSettings s;
  s.remoteConfigSources =
      environmentText("KESTROVA_REMOTE_CONFIG_SOURCES").split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts);
  s.panelHost = environmentText("KESTROVA_PANEL_HOST");
  s.updateSource = environmentText("KESTROVA_UPDATE_URL");
  s.signInEmail = environmentText("KESTROVA_SIGN_IN_EMAIL");
  s.signInPassword = QString::fromLocal8Bit(qgetenv("KESTROVA_SIGN_IN_PASSWORD"));
  for (const QString& path : environmentText("KESTROVA_TRUSTED_ROOTS").split(u':', Qt::SkipEmptyParts)) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      throw FormatError(QStringLiteral("trusted roots: cannot read %1: %2").arg(path, file.errorString()));
    const QList<QSslCertificate> certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certs.isEmpty()) throw FormatError(QStringLiteral("trusted roots: no PEM certificate in %1").arg(path));
    s.trustedRoots += certs;
  }
  return s;
}

AppServices::AppServices(AppServicesOptions options)
    : database_(std::make_unique<db::AppDatabase>([] { return storage::appPath().databasePath(); },
                                                  [] { return storage::appPath().mitmModulesDirPath(); })),
      coreService_(std::make_unique<core::CoreService>(options.coreParts ? options.coreParts()
                                                                         : core::CoreService::createDefaultParts())),
      coreController_(std::make_unique<core::CoreController>(
          *coreService_, options.groupsTask ? std::move(options.groupsTask) : core::GroupsTask(&build::toGroupsTask),
          std::move(options.assetRoot))),
      scripts_(options.scriptEvaluator ? std::move(options.scriptEvaluator) : bridgeEvaluator()),
      http_(options.httpClient ? options.httpClient() : std::make_unique<files::NetworkHttpClient>()),
      accountPanel_(options.accountPanel ? options.accountPanel() : nullptr),
      ipQuality_(std::make_unique<features::IpQualityService>()),
      ownHttp_(!options.httpClient) {}

AppServices::~AppServices() = default;

AccountPanel* AppServices::accountPanel() {
  if (accountPanel_) return accountPanel_.get();
  return account_.get();
}

void AppServices::startAccount(storage::Preferences& prefs, AccountSettings settings,
                               account::SessionReset::Steps reset) {
  if (accountPanel_ || account_) return;
  settings_ = std::move(settings);
  if (ownHttp_ && !settings_.trustedRoots.isEmpty())
    static_cast<files::NetworkHttpClient&>(*http_).addTrustedRoots(settings_.trustedRoots);
  accountTransport_ = std::make_unique<files::NetworkHttpClient>();
  if (!settings_.trustedRoots.isEmpty()) accountTransport_->addTrustedRoots(settings_.trustedRoots);
  secure_ = std::make_unique<storage::SecurePreferences>(prefs);

  // The hooks reach the remote configuration through this object: it is built after the client.
  panel::ApiServiceHooks hooks;
  hooks.ensureConfigLoaded = [this]() -> QCoro::Task<> {
    if (!remoteConfig_) co_return;
    auto loading = remoteConfig_->ensureOssConfigLoaded();
    co_await std::move(loading);
  };
  hooks.isPpanel = [this] {
    return remoteConfig_ && remoteConfig_->remoteConfig() && panel::ossDeclaresPpanel(*remoteConfig_->remoteConfig());
  };
  hooks.storeBaseUrl = [this](const QString& url) { secure_->setString(kApiBaseUrlKey, url); };
  hooks.resetApiUrl = [this] {
    if (remoteConfig_) remoteConfig_->resetApiUrl();
  };
  hooks.checkAvailability = [this](bool force) -> QCoro::Task<bool> {
    if (!remoteConfig_) co_return false;
    auto check = remoteConfig_->checkAvailability(force);
    const bool ok = co_await std::move(check);
    co_return ok;
  };
  hooks.findNextAvailableHost = [this](QString failed) -> QCoro::Task<std::optional<QString>> {
    if (!remoteConfig_) co_return std::nullopt;
    auto search = remoteConfig_->findNextAvailableHost(failed);
    std::optional<QString> next = co_await std::move(search);
    co_return next;
  };

  AccountServices::Parts parts;
  parts.transport = accountTransport_.get();
  parts.hooks = std::move(hooks);
  parts.secure = secure_.get();
  parts.plain = &prefs;
  parts.reset = std::move(reset);
  account_ = std::make_unique<AccountServices>(std::move(parts));

  panel::ConfigServiceHooks configHooks;
  configHooks.readSecure = [this](const QString& key) { return secure_->getString(key); };
  configHooks.writeSecure = [this](const QString& key, const QString& value) { secure_->setString(key, value); };
  configHooks.removeSecure = [this](const QString& key) { secure_->remove(key); };
  remoteConfig_ = std::make_unique<panel::ConfigService>(*accountTransport_, *accountTransport_, account_->api(),
                                                         settings_.remoteConfigSources, std::move(configHooks));
  class ServiceRemoteSource : public RemoteConfigSource {
   public:
    explicit ServiceRemoteSource(panel::ConfigService* service) : service_(service) {}
    std::optional<RemoteConfig> current() const override { return service_->remoteConfig(); }

   private:
    panel::ConfigService* service_;
  };
  remoteSource_ = std::make_unique<ServiceRemoteSource>(remoteConfig_.get());
  panel::UpdateCheck::Parts release;
  release.api = &account_->api();
  release.config = remoteConfig_.get();
  release.builtInSource = settings_.updateSource;
  updateCheck_ = std::make_unique<panel::UpdateCheck>(std::move(release));

  std::optional<QString> saved;
  try {
    saved = secure_->getString(kApiBaseUrlKey);
  } catch (...) {
    // A damaged entry: the configured host or the discovery decides.
  }
  const QString base = saved && !saved->trimmed().isEmpty() ? *saved : settings_.panelHost;
  if (!base.isEmpty()) account_->api().restoreBaseUrl(base);
  account_->session().loadSavedToken();
  account::AccountSession::RenewalParts renewal;
  renewal.plain = &prefs;
  renewal.ensureConfigLoaded = [this]() -> QCoro::Task<> {
    if (!remoteConfig_) co_return;
    auto loading = remoteConfig_->ensureOssConfigLoaded();
    co_await std::move(loading);
  };
  account_->session().setRenewalParts(std::move(renewal));
}

std::vector<sc::Override> AppServices::overrides() {
  return {sc::overrideWithValue(appDatabaseProvider, database_.get()),
          sc::overrideWithValue(core::coreHandlerProvider, coreController_.get()),
          sc::overrideWithValue(coreServiceProvider, coreService_.get()),
          sc::overrideWithValue(httpClientProvider, http_.get()),
          sc::overrideWithValue(ipQualityLookupProvider, static_cast<IpQualityLookup*>(ipQuality_.get())),
          sc::overrideWithValue(scriptRunnerProvider, static_cast<const storage::ScriptRunner*>(&scripts_)),
          sc::overrideWithValue(accountPanelProvider, accountPanel()),
          sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(remoteSource_.get()))};
}

QCoro::Task<> AppServices::close() {
  if (closed_) co_return;
  closed_ = true;
  co_await coreService_->close();
  co_await database_->close();
}

}  // namespace ks
