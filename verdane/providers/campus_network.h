#pragma once
// Campus network mode: pins IPv4 addresses of the current profile's server domains as DNS
// hosts of the patch configuration and restarts the core. Enable, disable, an operator change
// and the refresh after a subscription sync run one after another on one serial chain. What
// the mode put in is remembered in the plain preferences, so disabling removes only that and
// gives back the DNS override it cleared. Uses no view; the card is campus_network_card.h.
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/providers/campus_hosts.h"
#include <QSet>
#include <functional>
#include <memory>

namespace ks {
class AppLocalizations;
}
namespace ks::storage {
class Preferences;
}

namespace ks {

// The carrier line whose network the DNS answers are asked for.
enum class CampusOperator { auto_, telecom, unicom, mobile };
inline constexpr CampusOperator kCampusOperators[] = {CampusOperator::auto_, CampusOperator::telecom,
                                                      CampusOperator::unicom, CampusOperator::mobile};
QString campusOperatorLabel(CampusOperator op, const AppLocalizations& l10n);
// The EDNS client subnet of the line; none for auto.
std::optional<QString> campusOperatorSubnet(CampusOperator op);

inline const QString kCampusEnabledKey = QStringLiteral("campus_network_enabled");
inline const QString kCampusManagedKeysKey = QStringLiteral("campus_managed_hosts_keys");
inline const QString kCampusPreUseHostsKey = QStringLiteral("campus_pre_use_hosts");

// What campus mode uses of its neighbours. The default goes through the app's providers;
// tests override campusPortsProvider.
class CampusPorts {
 public:
  virtual ~CampusPorts() = default;
  // The operator's remote configuration, fetched when none is held; a failed fetch fails.
  virtual QCoro::Task<std::optional<RemoteConfig>> remoteConfig() = 0;
  // The profile's configuration text, deciphered; empty when there is none.
  virtual QCoro::Task<QString> profileText(Profile profile) = 0;
  // The "server" values of the proxies the core parsed for the profile.
  virtual QCoro::Task<QStringList> coreServers(int64_t profileId) = 0;
  virtual QCoro::Task<void> restartCore() = 0;
  virtual QCoro::Task<void> updateProfile(Profile profile) = 0;
  virtual files::HttpClient* http() = 0;
  virtual campus::DohResolvers resolvers() = 0;
  // Null: nothing is remembered across runs.
  virtual storage::Preferences* store() = 0;
};
std::shared_ptr<CampusPorts> containerCampusPorts(sc::Ref ref);

// Whether the mode counts as on for the card and the line picker: the flag, else hosts in use
// with DNS override keys set.
bool campusShownOn(bool flag, bool useHosts, bool dnsOverridden);
inline constexpr sc::Provider<std::shared_ptr<CampusPorts>> campusPortsProvider{"campusPortsProvider", sc::keepAlive,
                                                                                &containerCampusPorts};

// The chosen line; auto at every launch, never stored.
class CampusOperatorNotifier final : public sc::Notifier<CampusOperator> {
 public:
  CampusOperator build(sc::Ref) override { return CampusOperator::auto_; }
};
inline constexpr sc::NotifierProvider<CampusOperatorNotifier> campusOperatorProvider{"campusOperatorProvider",
                                                                                     sc::keepAlive};

// The mode's flag (off at every launch, set only by enable and disable; the stored state is
// what the refresh after a sync goes by) and its routine.
// Failures of the sequences reach the caller as AppException with the localized text.
class CampusNetwork final : public sc::Notifier<bool> {
 public:
  bool build(sc::Ref ref) override;
  // Finds the hosts, pins them, restarts the core, then updates a profile that has a URL.
  QCoro::Task<void> enable();
  // Removes the managed hosts, restores useHosts and the DNS override, restarts the core.
  QCoro::Task<void> disable();
  // Stores the line; while on, enables again with it, unless `stillShown` (the card that asked)
  // says it is gone by then. True when it was applied now.
  QCoro::Task<bool> changeOperator(CampusOperator op, std::function<bool()> stillShown = {});
  // After a subscription sync: re-pins when the mode is stored on and the hosts changed.
  // True when it wrote new hosts and restarted the core.
  QCoro::Task<bool> refreshHostsIfEnabled();

  // The hosts the mode would pin now; failing with the user's text when `strict`, else empty.
  QCoro::Task<campus::HostsMap> findHosts(bool strict);
  // The stored managed domain names (a damaged value gives none).
  QSet<QString> managedKeys() const;

 private:
  QCoro::Task<void> runEnable();
  void applyEnabled(const campus::HostsMap& hosts);
  void applyDisabled();
  // The stored flag, else whether managed keys are stored.
  bool storedFlagOn() const;
  // storedFlagOn, else hosts in use with DNS override keys set: what the refresh goes by.
  bool storedOn() const;
  void setStored(const QString& key, const std::optional<QString>& value) const;
  std::optional<QString> stored(const QString& key) const;
  CampusPorts& ports() const;

  std::shared_ptr<rt::SerialChain> chain_ = std::make_shared<rt::SerialChain>(QStringLiteral("campus network"));
};
inline constexpr sc::NotifierProvider<CampusNetwork> campusNetworkEnabledProvider{"campusNetworkEnabledProvider",
                                                                                  sc::keepAlive};

}  // namespace ks
