/*
 * Builds the app's long-lived services, wires them to one another and hands them to the state
 * container as provider overrides. The constructor makes what needs no account, such as the
 * database, the core and the download clients. startAccount then adds the tunnel, the transports,
 * the account and the remote configuration, which refer to each other in a circle; hooks that look
 * up the remote configuration when they are called close that circle. The overrides carry borrowed
 * pointers, so this object must outlive their use. close ends the network work first, then the
 * core and the database.
 */
#include "verdane/manager/app_services.h"
#include "verdane/common/panel/update_check.h"
#include "hostlink/platform.h"
#include "platform/base/errors.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/dns_txt.h"
#include "verdane/common/panel/download_clients.h"
#include "verdane/common/panel/http_overrides.h"
#include "verdane/common/panel/user_agent.h"
#include "verdane/common/panel/embedded_proxy.h"
#include "verdane/common/desktop/picker.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/state_global.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/providers/account_services.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/core_provider.h"
#include "verdane/database/app_database.h"
#include "verdane/database/build/group_build.h"
#include "verdane/features/inspector/ip_quality_service.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_params.h"
#include <QDir>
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
const QString kPpanelRoutesKey = QStringLiteral("api_uses_ppanel_routes");

// An unset variable and one that holds just blanks both give an empty text, so callers need a
// single isEmpty check.
QString environmentText(const char* name) { return QString::fromLocal8Bit(qgetenv(name)).trimmed(); }

// The tunnel's way to the app state, the setup scheduler and the core. Before start-up has
// finished the user's proxy counts as stopped; without a container the tunnel is refused.
panel::EmbeddedProxyHooks tunnelHooks(GlobalState* appState, core::CoreController* core) {
  panel::EmbeddedProxyHooks h;
  h.appProxyState = [appState] {
    panel::AppProxyState s;
    // The early return leaves initialised at its default, which is how the tunnel tells "not ready
    // yet" from a proxy that is ready but stopped.
    if (!appState || !appState->isAttached() || !appState->hasContainer()) return s;
    sc::Container& c = appState->container();
    s.initialised = true;
    s.started = c.read(isStartProvider);
    s.suspended = c.read(suspendProvider);
    s.mixedPort = int(c.read(patchClashConfigProvider).mixedPort);
    return s;
  };
  // The task runs through the setup action's notifier instead of being started here. False means
  // either that there was no container, in which case the task never ran, or that the run itself
  // reported false.
  h.runEmbeddedProxy = [appState](std::function<QCoro::Task<bool>()> task) -> QCoro::Task<bool> {
    if (!appState || !appState->hasContainer()) co_return false;
    auto setup = appState->container().notifier(setupActionProvider);
    auto run = setup->runEmbeddedProxy(std::move(task));
    const bool ok = co_await std::move(run);
    co_return ok;
  };
  // Brings the core up on the given configuration in a fixed order: encode it as YAML, write it as
  // the running config, set the core up, then start the listener. Each step is awaited before the
  // next begins, so the listener does not start on a setup still in progress.
  h.ensureRuntime = [core](Json config, QString firstName, QString testUrl) -> QCoro::Task<> {
    QFuture<QString> encoding = encodeYamlTask(std::move(config));
    const QString yaml = co_await encoding;
    auto write = core::CoreController::writeRunningConfig(yaml);
    co_await std::move(write);
    core::SetupParams params;
    // Preselects the given proxy in the GLOBAL group, so the core starts on it without a separate
    // changeProxy call.
    params.selectedMap.insert(QStringLiteral("GLOBAL"), firstName);
    params.options.testUrl = testUrl;
    params.options.skipCertVerify = false;
    params.options.delayTestTimeout = panel::EmbeddedProxyService::kDelayTimeoutMs;
    params.options.mitmCapture = false;
    auto setup = core->setupConfig(params);
    co_await std::move(setup);
    auto listening = core->handler().startListener();
    co_await std::move(listening);
  };
  h.testDelay = [core](QString name, QString url, int timeoutMs) -> QCoro::Task<std::optional<int>> {
    core::TestDelayParams params{name, url, timeoutMs};
    auto testing = core->handler().testDelay(params);
    const core::Delay delay = co_await std::move(testing);
    // A test without a value becomes nullopt, which keeps a missing result apart from any number
    // of milliseconds.
    co_return delay.value ? std::optional<int>(int(*delay.value)) : std::nullopt;
  };
  // Passes on the core's message as it is; judging whether the change succeeded is left to the
  // tunnel.
  h.changeProxy = [core](QString group, QString name) -> QCoro::Task<QString> {
    core::ChangeProxyParams params{group, name};
    auto changing = core->handler().changeProxy(params);
    const core::ChangeProxyResult result = co_await std::move(changing);
    co_return result.message;
  };
  return h;
}

}  // namespace

AccountSettings AccountSettings::fromEnvironment() {
  AccountSettings s;
  // Read from the panel's own setting; the host, update source and roots below come from
  // environment variables.
  s.remoteConfigSources = panel::remoteConfigSourcesSetting();
  // A resolver setting that cannot be used fails the start with its name.
  panel::aliDnsResolver();
  panel::domesticAltResolver();
  panel::cloudflareResolver();
  s.panelHost = environmentText("KESTROVA_PANEL_HOST");
  s.updateSource = environmentText("KESTROVA_UPDATE_URL");
  // Takes a colon-separated list of PEM files and skips empty parts, so "/a.pem::/b.pem" gives two
  // paths. A file may hold several certificates, and all of them are added. One unreadable file,
  // or one without a certificate, fails the whole call with its path in the message.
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

namespace {
// The imports' open-file dialog over the platform's dialogs, started in the download folder as it
// is when the dialog opens.
class DialogFilePicker final : public ProfileFilePicker {
 public:
  explicit DialogFilePicker(std::shared_ptr<desktop::FileDialogHost> host) : host_(std::move(host)) {}
  QCoro::Task<std::optional<Picked>> pickFile() override {
    // The picker is made anew for each call, so a download folder changed in between takes effect
    // at the next dialog.
    desktop::Picker picker(host_, storage::appPath().downloadDirPath());
    auto picking = picker.pickerFile();
    const std::optional<desktop::PickedFile> file = co_await std::move(picking);
    // No file chosen is a normal outcome and is told as nullopt, not as an error.
    if (!file) co_return std::nullopt;
    // The bytes are read here, once, so the caller gets the content along with the name and path.
    Picked picked{file->name, file->path, file->readBytes()};
    co_return picked;
  }

 private:
  std::shared_ptr<desktop::FileDialogHost> host_;
};
}  // namespace

// Each option that is set replaces a default part; the options are moved from, so they are spent
// afterwards. http_ does not own its client: it points to the substitute or to the one inside
// downloads_, and both must be initialised before it. The download clients ask proxyState through
// this object, which answers with a default state until startAccount has stored the app state. An
// embedded port of 0 or less selects the built-in default.
AppServices::AppServices(AppServicesOptions options)
    : database_(std::make_unique<db::AppDatabase>([] { return storage::appPath().databasePath(); },
                                                  [] { return storage::appPath().mitmModulesDirPath(); })),
      coreService_(std::make_unique<core::CoreService>(options.coreParts ? options.coreParts()
                                                                         : core::CoreService::createDefaultParts())),
      coreController_(std::make_unique<core::CoreController>(
          *coreService_, options.groupsTask ? std::move(options.groupsTask) : core::GroupsTask(&build::toGroupsTask),
          std::move(options.assetRoot))),
      scripts_(options.scriptEvaluator ? std::move(options.scriptEvaluator) : bridgeEvaluator()),
      substituteHttp_(options.httpClient ? options.httpClient() : nullptr),
      downloads_(std::make_unique<panel::DownloadClients>([this] { return proxyState(); })),
      http_(substituteHttp_ ? substituteHttp_.get() : &downloads_->client()),
      accountPanel_(options.accountPanel ? options.accountPanel() : nullptr),
      ipQuality_(std::make_unique<features::IpQualityService>()),
      filePicker_(std::make_unique<DialogFilePicker>(options.fileDialogs ? std::move(options.fileDialogs)
                                                                         : desktop::systemFileDialogHost())),
      embeddedMixedPort_(options.embeddedMixedPort > 0 ? options.embeddedMixedPort : panel::kEmbeddedMixedPort) {
  // Before any request: the engine's roots are trusted by every TLS connection of the app.
  panel::trustCoreRoots(QDir(coreController_->assetRoot()).filePath(QString::fromLatin1(panel::kCoreRootsAsset)));
}

// Reads the providers afresh at each call, so the download clients follow a proxy that is started,
// suspended or moved to another port without being told. Without an app state or container the
// default-constructed state is returned.
panel::ProxyState AppServices::proxyState() const {
  panel::ProxyState s;
  if (!appState_ || !appState_->hasContainer()) return s;
  sc::Container& c = appState_->container();
  s.started = c.read(isStartProvider);
  s.suspended = c.read(suspendProvider);
  s.mixedPort = int(c.read(patchClashConfigProvider).mixedPort);
  s.credentials = c.read(networkSettingProvider).authentication.credentials();
  s.checkCertificate = c.read(appSettingProvider).checkCertificate;
  return s;
}

AppServices::~AppServices() = default;

// A substitute given in the options takes precedence over the real account. The result is null
// while there is no substitute and startAccount has not run.
AccountPanel* AppServices::accountPanel() {
  if (accountPanel_) return accountPanel_.get();
  return account_.get();
}

// Runs at most once: a second call, or a substitute panel, makes it return before anything is
// built, and the tunnel, secure store and remote configuration then stay as they were. The order
// of the steps matters, since later parts take pointers or references to earlier ones. The
// preferences and app state are borrowed and must outlive the hooks set here.
void AppServices::startAccount(storage::Preferences& prefs, AccountSettings settings,
                               account::SessionReset::Steps reset, GlobalState* appState) {
  if (accountPanel_ || account_) return;
  settings_ = std::move(settings);
  appState_ = appState;
  // The extra roots go in before applyAppRules prepares the two account transports below.
  if (!settings_.trustedRoots.isEmpty()) downloads_->addTrustedRoots(settings_.trustedRoots);
  // Panel traffic: the tunnel while it is on, else the user's running proxy, else direct.
  tunnel_ = std::make_unique<panel::EmbeddedProxyService>(tunnelHooks(appState_, coreController_.get()), nullptr,
                                                          embeddedMixedPort_);
  // Made by the app's rules (the "Verify TLS certificates" switch included), then their own proxy.
  accountTransport_ = std::make_unique<files::NetworkHttpClient>();
  downloads_->applyAppRules(*accountTransport_);
  // The chooser asks the tunnel for each URL, so a change of route applies without rebuilding the
  // transport. It holds a plain pointer, so the tunnel must live as long as requests can still ask
  // it.
  accountTransport_->setProxyChooser([tunnel = tunnel_.get()](const QUrl& url) { return tunnel->findProxy(url); });
  probeTransport_ = std::make_unique<files::NetworkHttpClient>();
  downloads_->applyAppRules(*probeTransport_);
  // Probes go direct whatever the tunnel or the user's proxy is doing, so their results tell about
  // the hosts and not about a proxy in between.
  probeTransport_->setProxyChooser([](const QUrl&) { return QStringLiteral("DIRECT"); });
  secure_ = std::make_unique<storage::SecurePreferences>(prefs);

  // The hooks reach the remote configuration through this object: it is built after the client.
  panel::ApiServiceHooks hooks;
  // The member is tested at call time and not captured, because it is still null when the hook is
  // made. A call before the service exists completes without doing anything; the hooks below that
  // need the service answer false or nothing in that case.
  hooks.ensureConfigLoaded = [this]() -> QCoro::Task<> {
    if (!remoteConfig_) co_return;
    auto loading = remoteConfig_->ensureOssConfigLoaded();
    co_await std::move(loading);
  };
  hooks.isPpanel = [this] { return remoteConfig_ && remoteConfig_->apiUsesPpanelRoutes(); };
  // Stored under the same key that the end of startAccount reads back, so the next start can
  // resume with this base.
  hooks.storeBaseUrl = [this](const QString& url) { secure_->setString(kApiBaseUrlKey, url); };
  // A PPanel base without its API path gains "/v1/".
  hooks.normalizePpanelBase = [](const QString& base) { return panel::normalizePpanelApiBase(base); };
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
  // Starts the tunnel with just a probe address; the configuration service has its own hook, which
  // also passes the configuration it holds.
  hooks.enableEmbeddedProxy = [this](QString probeUrl) -> QCoro::Task<bool> {
    auto enabling = tunnel_->enableFromRemoteConfig(probeUrl);
    const bool on = co_await std::move(enabling);
    co_return on;
  };

  // The "More" links and their DNS lookups: short-lived clients by the download clients' rules.
  hooks.makeHttpClient = [this] { return downloads_->makeClient(); };

  // Account and configuration requests carry the browser agent.
  const QString version = appState_ && appState_->hasPackageInfo() ? appState_->packageInfo().version : QString();
  // The version is copied into the hook, so it stays what it was when startAccount ran, and is
  // empty if the package info was not there yet.
  hooks.browserUserAgent = [version] { return panel::buildBrowserUserAgent(version); };

  // The transport, the secure store and the preferences are passed as plain pointers: this object
  // or the caller keeps owning them. Hooks and reset steps are moved in.
  AccountServices::Parts parts;
  parts.transport = accountTransport_.get();
  parts.hooks = std::move(hooks);
  parts.secure = secure_.get();
  parts.plain = &prefs;
  parts.reset = std::move(reset);
  account_ = std::make_unique<AccountServices>(std::move(parts));

  panel::ConfigServiceHooks configHooks;
  // The service keeps its secrets and its routes flag through these hooks: the first three use the
  // encrypted store, the flag goes to the plain preferences.
  configHooks.readSecure = [this](const QString& key) { return secure_->getString(key); };
  configHooks.writeSecure = [this](const QString& key, const QString& value) { secure_->setString(key, value); };
  configHooks.removeSecure = [this](const QString& key) { secure_->remove(key); };
  configHooks.storePpanelRoutesFlag = [plain = &prefs](bool on) { plain->setBool(kPpanelRoutesKey, on); };
  configHooks.readPpanelRoutesFlag = [plain = &prefs] { return plain->getBool(kPpanelRoutesKey); };
  configHooks.browserUserAgent = [version] { return panel::buildBrowserUserAgent(version); };
  configHooks.isRoutingThroughMixedPort = [this] { return tunnel_->isRoutingThroughMixedPort(); };
  // Here the service hands over the configuration it has at hand, so the tunnel can start from it.
  configHooks.enableEmbeddedProxy = [this](QString testUrl, RemoteConfig config) -> QCoro::Task<bool> {
    auto enabling = tunnel_->enableFromRemoteConfig(testUrl, std::move(config));
    const bool on = co_await std::move(enabling);
    co_return on;
  };
  configHooks.disableEmbeddedProxy = [this] { tunnel_->disable(); };
  // Needs the account's API client and so comes after account_. It gets both transports: the one
  // routed through the tunnel's choice and the direct one.
  remoteConfig_ = std::make_unique<panel::ConfigService>(*accountTransport_, *probeTransport_, account_->api(),
                                                         settings_.remoteConfigSources, std::move(configHooks));
  // The tunnel was made before the service existed and gets it here, which closes the circle
  // between the two.
  tunnel_->setConfigService(remoteConfig_.get());
  // Adapts the service to the interface that the providers expect. It does not own the service,
  // and an error thrown by an awaited call passes through to whoever awaits the adapter.
  class ServiceRemoteSource : public RemoteConfigSource {
   public:
    explicit ServiceRemoteSource(panel::ConfigService* service) : service_(service) {}
    std::optional<RemoteConfig> current() const override { return service_->remoteConfig(); }
    // A held configuration does not skip the round: the service's 60-second rule decides.
    QCoro::Task<> ensureLoaded() const override {
      auto loading = service_->ensureOssConfigLoaded();
      co_await std::move(loading);
    }
    QCoro::Task<std::optional<RemoteConfig>> currentOrFetch() const override {
      auto fetching = service_->fetchConfig();
      std::optional<RemoteConfig> config = co_await std::move(fetching);
      co_return config;
    }

   private:
    panel::ConfigService* service_;
  };
  account_->attachRemoteConfig(remoteConfig_.get());
  remoteSource_ = std::make_unique<ServiceRemoteSource>(remoteConfig_.get());
  // The app state's agents follow the remote configuration the service holds at each request.
  if (appState_) {
    appState_->browserAgentOf = &panel::buildBrowserUserAgent;
    // The hook captures this object, so the app state may call it just while this object lives. It
    // goes through subscriptionUserAgent, which looks up the held configuration anew each time.
    appState_->subscriptionUserAgent = [this](const QString& v) { return subscriptionUserAgent(v); };
  }
  panel::UpdateCheck::Parts release;
  release.api = &account_->api();
  release.config = remoteConfig_.get();
  release.builtInSource = settings_.updateSource;
  updateCheck_ = std::make_unique<panel::UpdateCheck>(std::move(release));

  // Stays empty when the entry is missing or reading it throws; a bad entry must not stop the
  // start.
  std::optional<QString> saved;
  try {
    saved = secure_->getString(kApiBaseUrlKey);
  } catch (...) {
    // A damaged entry: the configured host or the discovery decides.
  }
  // Must precede restoredApiBase, whose result depends on the panel kind of the last
  // configuration.
  remoteConfig_->loadCachedOssPanelKind();
  // The saved base, else the configured host, each in PPanel form when the last configuration said so.
  const QString base =
      remoteConfig_->restoredApiBase(saved).value_or(remoteConfig_->restoredApiBase(settings_.panelHost).value_or(QString()));
  // A usable saved base wins even when a host is configured; the host counts when restoredApiBase
  // gives nothing for the saved one. If both give nothing, base is empty and the API client is
  // left without a restored address.
  if (!base.isEmpty()) account_->api().restoreBaseUrl(base);
  account_->session().loadSavedToken();
  account::AccountSession::RenewalParts renewal;
  renewal.plain = &prefs;
  // Renewal can wait for the configuration through this hook; like the hooks above, it finds the
  // service at call time.
  renewal.ensureConfigLoaded = [this]() -> QCoro::Task<> {
    if (!remoteConfig_) co_return;
    auto loading = remoteConfig_->ensureOssConfigLoaded();
    co_await std::move(loading);
  };
  account_->session().setRenewalParts(std::move(renewal));
}

// Without a service or a held configuration the resolver gets nullopt; a configuration with an
// empty agent still passes that empty text on, so the resolver can tell the two apart.
QString AppServices::subscriptionUserAgent(const QString& version) const {
  const std::optional<RemoteConfig> config = remoteConfig_ ? remoteConfig_->remoteConfig() : std::nullopt;
  return panel::resolveSubscriptionUserAgent(version, config ? std::optional<QString>(config->subscribeUa) : std::nullopt);
}

namespace {
// The landing-proxy document in the encrypted preferences; nothing before the store exists.
class SecureLandingProxies final : public LandingProxySource {
 public:
  // Keeps a reference to the owner's pointer and not the pointer's value, because overrides may
  // run before startAccount creates the store. Once the store exists, the same object reads and
  // writes it; until then a write is dropped.
  explicit SecureLandingProxies(const std::unique_ptr<storage::SecurePreferences>& store) : store_(store) {}
  std::optional<QString> read() const override { return store_ ? store_->getString(kKey) : std::nullopt; }
  void write(const QString& text) const override {
    if (store_) store_->setString(kKey, text);
  }

 private:
  static inline const QString kKey = QStringLiteral("landing_proxy");
  const std::unique_ptr<storage::SecurePreferences>& store_;
};
}  // namespace

// The pointers are taken as they are at the time of the call: before startAccount the remote
// source and the tunnel are null, and so is the account panel unless a substitute was given. The
// landing-proxy source is made on the first call and reused, so repeated calls hand out the same
// object.
std::vector<sc::Override> AppServices::overrides() {
  if (!landing_) landing_ = std::make_shared<SecureLandingProxies>(secure_);
  return {sc::overrideWithValue(landingProxySourceProvider, static_cast<const LandingProxySource*>(landing_.get())),
          sc::overrideWithValue(appDatabaseProvider, database_.get()),
          sc::overrideWithValue(core::coreHandlerProvider, coreController_.get()),
          sc::overrideWithValue(coreServiceProvider, coreService_.get()),
          sc::overrideWithValue(httpClientProvider, http_),
          sc::overrideWithValue(ipQualityLookupProvider, static_cast<IpQualityLookup*>(ipQuality_.get())),
          sc::overrideWithValue(scriptRunnerProvider, static_cast<const storage::ScriptRunner*>(&scripts_)),
          sc::overrideWithValue(accountPanelProvider, accountPanel()),
          sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(remoteSource_.get())),
          sc::overrideWithValue(embeddedProxyProvider, tunnel_.get()),
          sc::overrideWithValue(profileFilePickerProvider, filePicker_.get())};
}

QCoro::Task<> AppServices::close() {
  if (closed_) co_return;
  // Set before the first wait, so a second call made while the first is suspended returns at once;
  // it does not wait for the closing to finish.
  closed_ = true;
  // The account's, the probes' and the downloads' requests end, and whoever waited on them goes
  // on, while everything they use still lives.
  if (remoteConfig_) co_await remoteConfig_->close();
  std::vector<QCoro::Task<>> closing;  // together: the slowest bounds the wait
  // These two are null when startAccount never built them; the download clients exist from the
  // constructor on.
  for (files::NetworkHttpClient* client : {accountTransport_.get(), probeTransport_.get()})
    if (client) closing.push_back(client->close());
  closing.push_back(downloads_->close());
  // QCoro tasks start when they are created, so all the closings are already under way and this
  // loop just collects their ends.
  for (QCoro::Task<>& c : closing) co_await std::move(c);
  // The core and then the database close after the requests have ended, since code resumed by
  // those endings may still use both.
  co_await coreService_->close();
  co_await database_->close();
}

}  // namespace ks
