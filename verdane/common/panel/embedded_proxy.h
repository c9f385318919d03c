#pragma once
// The embedded tunnel: when the panel is blocked, the app's core runs a minimal configuration
// with the remote configuration's proxies and panel requests go through its mixed port (7892).
// Also the proxy chooser of the panel clients: tunnel, else the user's running proxy, else
// direct.
#include "platform/base/json.h"
#include "verdane/models/app/remote_config.h"
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

class ConfigService;

inline constexpr int kEmbeddedMixedPort = 7892;

// The user's proxy as the app state shows it; the reader may throw (then: direct).
struct AppProxyState {
  bool initialised = false;  // start-up has finished
  bool started = false;
  bool suspended = false;
  int mixedPort = 0;
};

// What the tunnel asks of app state, the setup scheduler and the core. Owned by the service.
struct EmbeddedProxyHooks {
  std::function<AppProxyState()> appProxyState;
  // Runs the task after queued setup work; false without running it while the user's proxy runs.
  std::function<QCoro::Task<bool>(std::function<QCoro::Task<bool>()>)> runEmbeddedProxy;
  // Writes config as the core's (encrypted) configuration file, sets it up with the selection
  // {"GLOBAL": firstName} and the test URL, and starts the listeners. Throws on failure.
  std::function<QCoro::Task<>(Json config, QString firstName, QString testUrl)> ensureRuntime;
  // The delay in ms ("proxy.testDelay"), none when the call failed; bounded by the caller.
  std::function<QCoro::Task<std::optional<int>>(QString name, QString testUrl, int timeoutMs)> testDelay;
  // "proxy.select": empty text on success, else the core's message.
  std::function<QCoro::Task<QString>(QString group, QString name)> changeProxy;
};

// Entries with a text "name" and "type", first of each name kept; FormatError for a non-map.
QList<Json> normalizeEmbeddedProxies(const QList<Json>& proxies);
// The minimal core configuration for these proxies, listening on `mixedPort`.
Json embeddedProxyConfig(const QList<Json>& proxies, const QStringList& names, int mixedPort = kEmbeddedMixedPort);

// Owns its hooks and the on/off flag; the configuration service is the caller's.
class EmbeddedProxyService {
 public:
  static constexpr int kDelayTimeoutMs = 8000;
  static constexpr int kDelayWaitMs = 30000;

  // `mixedPort` is the tunnel's listener (tests give one of their own).
  EmbeddedProxyService(EmbeddedProxyHooks hooks, ConfigService* config = nullptr, int mixedPort = kEmbeddedMixedPort);
  void setConfigService(ConfigService* config) { config_ = config; }

  bool enabled() const { return enabled_; }
  int mixedPort() const { return mixedPort_; }
  // Never fails: every error gives false and a warning line.
  QCoro::Task<bool> enableFromRemoteConfig(QString testUrl, std::optional<RemoteConfig> config = std::nullopt);
  QCoro::Task<bool> enableWithProxies(QList<Json> proxies, QString testUrl);
  void disable() { enabled_ = false; }
  // "DIRECT" or "PROXY localhost:<port>" for one connection; never fails.
  QString findProxy(const QUrl& url) const;
  bool isRoutingThroughMixedPort() const;

 private:
  QCoro::Task<bool> runEnabling(QList<Json> entries, QStringList names, QString testUrl);
  QCoro::Task<std::optional<QString>> selectAvailableProxy(QStringList names, QString preferredTestUrl);
  std::optional<AppProxyState> readState() const;
  QString defaultTestUrl() const;

  EmbeddedProxyHooks hooks_;
  ConfigService* config_;
  int mixedPort_;
  bool enabled_ = false;
};

}  // namespace ks::panel
