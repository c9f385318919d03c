#pragma once
// The operator's remote configuration and the API host in use: fetch rounds over the built-in
// sources, the cached copy, reconciliation after a change, host probes and the parallel host
// search, the single-flight availability check and the reset used by failover.
//
// Usage (start-up): build one ConfigService with the proxied and the direct HTTP client and the
// account client; `co_await svc.loadCachedRemoteConfig()`, `svc.loadCachedOssPanelKind()`, restore
// the saved API base through restoredApiBase(), then `svc.ensureOssConfigLoaded()`. DNS-name
// sources are read over DNS-over-HTTPS (dns_txt.h) through the proxied client.
// Screens read remoteConfig(), errorCode() and the details, and listen for changes.
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/remote_config.h"
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

class ApiService;

// What the service asks of storage, the tunnel and the resolvers; each may be empty (then that
// step is skipped or gives none/false). Owned by the service.
struct ConfigServiceHooks {
  std::function<std::optional<QString>(const QString& key)> readSecure;
  std::function<void(const QString& key, const QString& value)> writeSecure;
  std::function<void(const QString& key)> removeSecure;
  std::function<void(bool)> storePpanelRoutesFlag;  // preference "api_uses_ppanel_routes"
  std::function<std::optional<bool>()> readPpanelRoutesFlag;
  std::function<QString()> browserUserAgent;
  // The tunnel is on, or the user's proxy runs and is not suspended.
  std::function<bool()> isRoutingThroughMixedPort;
  std::function<QCoro::Task<bool>(QString testUrl, RemoteConfig config)> enableEmbeddedProxy;
  std::function<void()> disableEmbeddedProxy;
};

// One successful probe of an API root.
struct HostProbeResult {
  QString apiRoot;                  // trailing slashes removed
  std::optional<Json> commConfig;   // the panel's public settings, when it sent them
  bool isPpanel = false;
  std::optional<Json> siteData;     // PPanel site config data
};

// The remote configuration's sources, primary first: the build setting
// KESTROVA_REMOTE_CONFIG_SOURCES, replaced by the environment variable of that name when it is
// set. Sources are separated by blanks or ";".
QStringList remoteConfigSourcesSetting();
QStringList splitRemoteConfigSources(const QString& text);

bool shouldForceOssNetworkEnsure(bool force, bool hasConfig, std::optional<rt::Millis> lastFetchAt, rt::Millis now);
std::optional<int> preferredOssSourceIndex(const QList<int>& withHost, const QList<int>& withoutHost);
// url with "_oss" set to the given milliseconds (replacing one that is there), other keys kept.
QString cacheBustedOssUrl(const QString& url, qint64 nowMs);
// Short failure text with every URL and host name removed; "未知错误" when nothing is left.
QString sanitizeUserFacingError(const QString& text);
// Short text of a transport failure, by kind.
QString httpErrorMessage(const files::HttpError& error);
bool sameOssHostList(const QList<QString>& a, const QList<QString>& b);
bool ossDeclaresPpanel(const RemoteConfig& config);

// The remote configuration service. Owns its hooks and state; the HTTP clients and the
// account client are the caller's and must outlive it. configClient goes through the tunnel
// or the app's proxy when one runs; probeClient always connects directly.
class ConfigService {
 public:
  static constexpr qint64 kMaxConfigBytes = 5242880;
  static constexpr rt::Millis kGraceMs = 4000;
  static constexpr rt::Millis kEnsureBoundMs = 15000;
  static constexpr rt::Millis kValidationLifeMs = 300000;
  static constexpr rt::Millis kCloseBoundMs = 5000;

  ConfigService(files::HttpClient& configClient, files::HttpClient& probeClient, ApiService& api,
                QList<QString> sources, ConfigServiceHooks hooks);
  ~ConfigService();
  ConfigService(const ConfigService&) = delete;
  ConfigService& operator=(const ConfigService&) = delete;

  const std::optional<RemoteConfig>& remoteConfig() const { return remoteConfig_; }
  // fn runs after every apply and reset; returns an id for unlisten.
  int listenRemoteConfig(std::function<void()> fn);
  // fn runs after every host validation, whoever made it; an id for unlisten as above.
  int listenHostValidated(std::function<void()> fn);
  void unlisten(int id);
  int hostValidationVersion() const { return hostValidationVersion_; }

  const std::optional<QString>& errorCode() const { return errorCode_; }
  const std::optional<QString>& configErrorDetail() const { return configErrorDetail_; }
  const std::optional<QString>& apiHostErrorDetail() const { return apiHostErrorDetail_; }
  const std::optional<QString>& availableHostUrl() const { return availableHostUrl_; }
  const std::optional<Json>& cachedCommConfig() const { return cachedCommConfig_; }
  bool cachedCommConfigIsPpanel() const { return cachedCommConfigIsPpanel_; }
  const std::optional<Json>& ppanelSiteData() const { return ppanelSiteData_; }
  bool cachedApiUsesPpanelRoutes() const { return cachedApiUsesPpanelRoutes_; }
  // The loaded remote configuration declares a PPanel panel (false while none is loaded).
  bool apiUsesPpanelRoutes() const { return remoteConfig_ && ossDeclaresPpanel(*remoteConfig_); }
  // The stored PPanel flag becomes cachedApiUsesPpanelRoutes (false when absent or unreadable).
  void loadCachedOssPanelKind();
  // A saved API base as start-up restores it: in PPanel form when cachedApiUsesPpanelRoutes;
  // none for a blank one.
  std::optional<QString> restoredApiBase(const std::optional<QString>& saved) const;
  bool ossSubscriptionSyncPending() const { return ossSubscriptionSyncPending_; }
  // The subscription was synchronised after the change that raised the flag.
  void clearOssSubscriptionSyncPending() { ossSubscriptionSyncPending_ = false; }
  std::optional<rt::Millis> lastRemoteConfigFetchAt() const { return lastFetchAt_; }
  void cacheCommConfig(Json config, bool isPpanel);
  void clearCachedCommConfig();
  void cachePpanelSiteData(Json data) { ppanelSiteData_ = std::move(data); }

  // Never fails.
  QCoro::Task<> ensureOssConfigLoaded(bool force = false);
  // Fails with the localized "cannot get config" text when no source yields a configuration.
  QCoro::Task<RemoteConfig> fetchConfig(bool forceRefresh = false);
  QCoro::Task<> refreshRemoteConfigSilently();
  QCoro::Task<bool> loadCachedRemoteConfig();

  QCoro::Task<std::optional<QString>> findAvailableHost(bool forceProbe, QSet<QString> excludeUrls = {});
  QCoro::Task<std::optional<QString>> findNextAvailableHost(QString failedBase);
  QCoro::Task<bool> checkAvailability(bool forceRefresh = false);
  QCoro::Task<> awaitAvailabilityCheckIfInFlight();
  bool isHostReady() const;
  void resetApiUrl();
  // Ends the service's work before its owner destroys it: requests and host probes are
  // cancelled, and every task of the service has ended when this returns (waits at most
  // kCloseBoundMs). Later calls fail their requests at once.
  QCoro::Task<> close();

  // The probe URL of an API root (also the tunnel's first delay-test URL).
  QString preferredTestUrlForApiRoot(const QString& apiRoot, const RemoteConfig& config) const;
  QString canonicalApiBase(const QString& url, const std::optional<RemoteConfig>& config) const;
  bool hasFreshHostIn(const RemoteConfig& config) const;
  bool hostListContainsCanonical(const RemoteConfig& config, const QString& url) const;
  QCoro::Task<std::optional<QString>> firstAvailableHostUrl(RemoteConfig config, QSet<QString> excludeUrls = {});
  QCoro::Task<HostProbeResult> probeApiRoot(QString apiRoot, RemoteConfig config, bool quick = false, bool viaProxy = false);

 private:
  struct Round;
  struct Outcome {
    std::optional<RemoteConfig> config;
    QString error;
  };
  struct HostCheck {
    std::optional<QString> error;
    std::optional<HostProbeResult> result;
  };
  QCoro::Task<RemoteConfig> fetchConfigImpl();
  QCoro::Task<> runSource(std::shared_ptr<Round> round, int index);
  void applyIfBetter(Round& round, int index, const RemoteConfig& config);
  QCoro::Task<Outcome> fetchFromUrl(QString source);
  QCoro::Task<std::optional<RemoteConfig>> fetchFromDnsTxtRecord(QString name);
  void applyRemoteConfig(const RemoteConfig& config, const std::optional<QString>& host, bool persistCache,
                         Round* round);
  void persistRemoteConfigCache(const RemoteConfig& config);
  void onRemoteConfigFetchedFromNetwork(const std::optional<RemoteConfig>& previous, const RemoteConfig& config,
                                        Round* round);
  QCoro::Task<files::HttpReply> sendConfig(files::HttpRequest request, bool hostProbe);
  QCoro::Task<> silentRefreshBody();
  QCoro::Task<> probeCandidate(QString entry, RemoteConfig config, int generation,
                               std::function<void(std::optional<HostProbeResult>, std::optional<QString>)> handle);
  QCoro::Task<HostCheck> checkHost(QString entry, RemoteConfig config, int generation);
  QCoro::Task<std::optional<QString>> findAvailableHostImpl(bool forceProbe, QSet<QString> excludeUrls);
  QCoro::Task<bool> checkAvailabilityImpl(bool forceRefresh);
  void applyHostProbeResult(const HostProbeResult& result);
  void markHostValidated(const QString& url);
  void clearHostValidation();
  bool isHostValidationFresh(const QString& url) const;
  void notifyRemoteConfig();

  files::HttpClient& configClient_;
  // configClient_ with this service's interceptors, for the DNS lookups (losers of a race run on).
  std::unique_ptr<files::HttpClient> dnsClient_;
  files::HttpClient& probeClient_;
  ApiService& api_;
  QList<QString> sources_;
  ConfigServiceHooks hooks_;

  std::optional<RemoteConfig> remoteConfig_;
  std::map<int, std::function<void()>> listeners_, hostListeners_;
  int nextListener_ = 1;
  int hostValidationVersion_ = 0;
  std::optional<QString> availableHostUrl_;
  std::optional<Json> cachedCommConfig_;
  bool cachedCommConfigIsPpanel_ = false;
  std::optional<Json> ppanelSiteData_;
  bool cachedApiUsesPpanelRoutes_ = false;
  std::optional<rt::Millis> lastFetchAt_;
  std::optional<rt::Future<void>> silentRefreshInFlight_;
  files::CancelToken requestCancel_;
  files::CancelToken probeCancel_;  // host probes: only close cancels them
  bool closing_ = false;
  files::TaskCount tasks_;  // for close(): an entry in every coroutine's frame
  std::optional<QString> errorCode_;
  std::optional<QString> apiHostErrorDetail_;
  std::optional<QString> configErrorDetail_;
  std::optional<rt::Future<RemoteConfig>> configFetchInFlight_;
  bool configFetchInFlightForced_ = false;
  std::optional<rt::Future<bool>> availabilityCheckInFlight_;
  int hostProbeGeneration_ = 0;
  std::optional<QString> validatedHostUrl_;
  std::optional<rt::Millis> hostValidatedAt_;
  bool ossSubscriptionSyncPending_ = false;
};

}  // namespace ks::panel
