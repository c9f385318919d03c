#pragma once
// The app's composition root: builds each service once, hands it its collaborators through its
// constructor, and owns them all for the life of the app. Boot grows this object; tests build one
// with the parts they replace.
#include "platform/state/container.h"
#include "verdane/common/account/session.h"
#include "verdane/common/storage/script_eval.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include <QList>
#include <QSslCertificate>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace ks::db {
class AppDatabase;
}
namespace ks::desktop {
class FileDialogHost;
}
namespace ks::files {
class HttpClient;
class NetworkHttpClient;
}
namespace ks::features {
class IpQualityService;
}
namespace ks::panel {
class ConfigService;
class DownloadClients;
struct ProxyState;
class EmbeddedProxyService;
class UpdateCheck;
}
namespace ks::storage {
class Preferences;
class SecurePreferences;
}

namespace ks {

class AccountPanel;
class AccountServices;
class ProfileFilePicker;
class LandingProxySource;
class GlobalState;
class RemoteConfigSource;

// Where the account panel is and which extra certificate authorities its clients trust. Start-up
// reads them from the environment; every member may be empty.
struct AccountSettings {
  // The remote configuration's sources (URLs or DNS names), the primary first: the build setting
  // KESTROVA_REMOTE_CONFIG_SOURCES, replaced by the environment variable of that name (separated
  // by blanks or ";"). The DoH resolvers of DNS names are settings too (dns_txt.h).
  QStringList remoteConfigSources;
  // KESTROVA_PANEL_HOST: the API base used until the remote configuration names one.
  QString panelHost;
  // KESTROVA_TRUSTED_ROOTS: PEM files (separated by ":") whose certificates the account,
  // subscription and download clients trust besides the system's.
  QList<QSslCertificate> trustedRoots;
  // KESTROVA_UPDATE_URL: the release document's source when the remote configuration names
  // none (an http(s) URL or a DNS name).
  QString updateSource;
  // Throws FormatError naming a roots file that cannot be read or holds no certificate.
  static AccountSettings fromEnvironment();
};

// What a caller may replace; every empty member takes the production part.
struct AppServicesOptions {
  // The core's transport, lifecycle and RPC client (default: direct and helper launchers).
  std::function<core::CoreService::Parts()> coreParts;
  // The proxy-group build the controller runs (default: the store's group build task).
  core::GroupsTask groupsTask;
  // Where the bundled "assets/data" files are (default: beside the executable).
  QString assetRoot;
  // The profile-script evaluator (default: the native bridge's evaluateScript).
  storage::ScriptEvaluator scriptEvaluator;
  // The download client (default: a network client with the standard limits).
  std::function<std::unique_ptr<files::HttpClient>()> httpClient;
  // The account panel's clients as the account state sees them (default: none, signed out).
  std::function<std::unique_ptr<AccountPanel>()> accountPanel;
  // The embedded tunnel's mixed port (default 0: its own, 7892; tests give a free one).
  int embeddedMixedPort = 0;
  // The platform's file dialogs that every import opens (default: the native library's).
  std::shared_ptr<desktop::FileDialogHost> fileDialogs;
};

class AppServices {
 public:
  explicit AppServices(AppServicesOptions options = {});
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  db::AppDatabase& database() { return *database_; }
  core::CoreService& coreService() { return *coreService_; }
  core::CoreController& coreController() { return *coreController_; }
  const storage::ScriptRunner& scripts() const { return scripts_; }
  // The shared download client (the options' one, else the downloads' general client).
  files::HttpClient& http() { return *http_; }
  // The download clients: general lookups, text and subscription downloads, and the release
  // client of update downloads.
  panel::DownloadClients& downloads() { return *downloads_; }
  // The options' panel, else the account clients once startAccount ran; null before.
  AccountPanel* accountPanel();
  // The account clients and the remote configuration that startAccount built; null otherwise.
  AccountServices* accountServices() { return account_.get(); }
  panel::ConfigService* remoteConfig() { return remoteConfig_.get(); }
  // The app's release check over the account client and the remote configuration; null before
  // startAccount built them.
  panel::UpdateCheck* updateCheck() { return updateCheck_.get(); }
  // The panel clients' proxy chooser and tunnel; null before startAccount built it.
  panel::EmbeddedProxyService* embeddedProxy() { return tunnel_.get(); }
  // The subscription agent of an app version: the remote configuration's "SubscribeUa" completed
  // with version and platform, else the app's default one.
  QString subscriptionUserAgent(const QString& version) const;
  // The clients' extra trusted roots (also given to the download client this object built).
  const AccountSettings& accountSettings() const { return settings_; }

  // Builds the account clients over the data directory's preferences (borrowed; must outlive
  // this object) and restores the saved session. Does nothing when the options gave a panel.
  // appState (borrowed) tells the panel clients' proxy chooser whether the user's proxy runs and
  // gives the tunnel the setup scheduler, and gets the browser and subscription agents; without
  // it panel requests go direct and the tunnel stays off.
  void startAccount(storage::Preferences& prefs, AccountSettings settings, account::SessionReset::Steps reset,
                    GlobalState* appState = nullptr);

  // The overrides that hand these services to the providers of a root container.
  std::vector<sc::Override> overrides();
  // Closes the core (when it runs) and then the database; safe to call more than once.
  QCoro::Task<> close();

 private:
  // What the download clients' rules read of the app state; the defaults (direct, certificates
  // checked) until startAccount has the state.
  panel::ProxyState proxyState() const;

  std::unique_ptr<db::AppDatabase> database_;
  std::unique_ptr<core::CoreService> coreService_;
  std::unique_ptr<core::CoreController> coreController_;
  storage::ScriptRunner scripts_;
  std::unique_ptr<files::HttpClient> substituteHttp_;  // the options' client, when given
  std::unique_ptr<panel::DownloadClients> downloads_;
  files::HttpClient* http_ = nullptr;
  std::unique_ptr<AccountPanel> accountPanel_;
  // The IP-quality lookup of ipQualityProvider's members (hosts from the KESTROVA_IPQ_* settings).
  std::unique_ptr<features::IpQualityService> ipQuality_;
  // The imports' open-file dialog, started in the download folder.
  std::unique_ptr<ProfileFilePicker> filePicker_;
  AccountSettings settings_;
  GlobalState* appState_ = nullptr;
  // Destroyed in reverse: the transports' proxy chooser is the tunnel; the remote configuration
  // borrows the account client, which borrows the transport and the secure store.
  std::unique_ptr<panel::EmbeddedProxyService> tunnel_;
  std::unique_ptr<files::NetworkHttpClient> accountTransport_;
  std::unique_ptr<files::NetworkHttpClient> probeTransport_;  // host probes: always direct
  std::unique_ptr<storage::SecurePreferences> secure_;
  std::shared_ptr<const LandingProxySource> landing_;  // reads secure_ at each call
  std::unique_ptr<AccountServices> account_;
  std::unique_ptr<panel::ConfigService> remoteConfig_;
  // What the screens read of the remote configuration: the configuration service's current one.
  std::unique_ptr<RemoteConfigSource> remoteSource_;
  std::unique_ptr<panel::UpdateCheck> updateCheck_;
  int embeddedMixedPort_;
  bool closed_ = false;
};

}  // namespace ks
