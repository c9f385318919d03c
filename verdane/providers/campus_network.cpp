#include "verdane/providers/campus_network.h"

#include "platform/base/json.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_provider.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include <QFile>

namespace ks {

using campus::HostsMap;

QString campusOperatorLabel(CampusOperator op, const AppLocalizations& l10n) {
  switch (op) {
    case CampusOperator::telecom: return l10n.campusOperatorTelecom();
    case CampusOperator::unicom: return l10n.campusOperatorUnicom();
    case CampusOperator::mobile: return l10n.campusOperatorMobile();
    case CampusOperator::auto_: break;
  }
  return l10n.campusOperatorAuto();
}

std::optional<QString> campusOperatorSubnet(CampusOperator op) {
  switch (op) {
    case CampusOperator::telecom: return QStringLiteral("202.96.128.0/24");
    case CampusOperator::unicom: return QStringLiteral("123.123.123.0/24");
    case CampusOperator::mobile: return QStringLiteral("211.136.192.0/24");
    case CampusOperator::auto_: break;
  }
  return std::nullopt;
}

namespace {

// The default ports: the app's services and actions, read from the container when used.
class ContainerPorts final : public CampusPorts {
 public:
  explicit ContainerPorts(sc::Container* c) : c_(c) {}
  QCoro::Task<std::optional<RemoteConfig>> remoteConfig() override {
    const RemoteConfigSource* source = c_->read(remoteConfigSourceProvider);
    if (!source) co_return std::nullopt;
    auto fetching = source->currentOrFetch();
    co_return co_await std::move(fetching);
  }
  QCoro::Task<QString> profileText(Profile profile) override {
    const QString path = files::profileFile(profile, false);
    if (!QFile::exists(path)) co_return QString();
    co_return storage::readDecryptedConfigFile(path);
  }
  QCoro::Task<QStringList> coreServers(int64_t profileId) override {
    core::CoreController* core = c_->read(core::coreHandlerProvider);
    QStringList out;
    if (!core) co_return out;
    auto read = core->readConfig(profileId);
    const Json config = co_await std::move(read);
    const auto proxies = config.is_object() ? config.find("proxies") : config.end();
    if (proxies == config.end() || !proxies->is_array()) co_return out;
    for (const Json& proxy : *proxies) {
      if (!proxy.is_object()) continue;
      const auto server = proxy.find("server");
      if (server != proxy.end() && server->is_string()) out.push_back(toQ(server->get<std::string>()));
    }
    co_return out;
  }
  QCoro::Task<void> restartCore() override {
    auto restart = c_->notifier(coreActionProvider)->restartCore();
    co_await std::move(restart);
  }
  QCoro::Task<void> updateProfile(Profile profile) override {
    auto update = c_->notifier(profilesActionProvider)->updateProfile(std::move(profile));
    co_await std::move(update);
  }
  files::HttpClient* http() override { return c_->read(httpClientProvider); }
  campus::DohResolvers resolvers() override { return campus::dohResolversFromEnvironment(); }
  storage::Preferences* store() override {
    AccountPanel* panel = c_->read(accountPanelProvider);
    return panel ? panel->plainStore() : nullptr;
  }

 private:
  sc::Container* c_;
};

QSet<QString> decodeKeySet(const std::optional<QString>& text) {
  QSet<QString> out;
  if (!text || text->trimmed().isEmpty()) return out;
  const auto json = tryParseJson(text->toStdString());
  if (!json || !json->is_array()) return out;
  for (const Json& item : *json) {
    if (!item.is_string()) continue;
    const QString key = toQ(item.get<std::string>()).trimmed();
    if (!key.isEmpty()) out.insert(key);
  }
  return out;
}

[[noreturn]] void fail(const QString& text) { throw files::MessageException(text); }

}  // namespace

std::shared_ptr<CampusPorts> containerCampusPorts(sc::Ref ref) { return std::make_shared<ContainerPorts>(&ref.container()); }

bool campusShownOn(bool flag, bool useHosts, bool dnsOverridden) { return flag || (useHosts && dnsOverridden); }

bool CampusNetwork::build(sc::Ref) { return false; }

CampusPorts& CampusNetwork::ports() const { return *ref().read(campusPortsProvider); }

std::optional<QString> CampusNetwork::stored(const QString& key) const {
  storage::Preferences* store = ports().store();
  return store ? store->getString(key) : std::nullopt;
}

void CampusNetwork::setStored(const QString& key, const std::optional<QString>& value) const {
  storage::Preferences* store = ports().store();
  if (!store) return;
  if (value) store->setString(key, *value);
  else store->remove(key);
}

bool CampusNetwork::storedFlagOn() const {
  const std::optional<QString> flag = stored(kCampusEnabledKey);
  if (flag == QStringLiteral("1")) return true;
  if (flag == QStringLiteral("0")) return false;
  return !managedKeys().isEmpty();
}

bool CampusNetwork::storedOn() const {
  const std::optional<QString> flag = stored(kCampusEnabledKey);
  if (flag == QStringLiteral("1") || flag == QStringLiteral("0") || !managedKeys().isEmpty()) return storedFlagOn();
  const PatchClashConfig& patch = ref().read(patchClashConfigProvider);
  return campusShownOn(false, patch.dns.useHosts, !patch.dnsOverrideKeys.isEmpty());
}

QSet<QString> CampusNetwork::managedKeys() const { return decodeKeySet(stored(kCampusManagedKeysKey)); }

QCoro::Task<HostsMap> CampusNetwork::findHosts(bool strict) {
  auto g = guard();
  const AppLocalizations& l10n = currentAppLocalizations();
  CampusPorts& p = ports();
  auto fetch = p.remoteConfig();
  const std::optional<RemoteConfig> remote = co_await std::move(fetch);
  if (!g) co_return HostsMap();
  const std::optional<QString> subnet = campusOperatorSubnet(ref().read(campusOperatorProvider));
  // The operator's ready list is taken as it is; the profile's servers are resolved only without it.
  HostsMap hosts = remote ? campus::hostsFromRemoteList(remote->campusHosts) : HostsMap();
  if (!hosts.isEmpty()) co_return hosts;
  const std::optional<Profile> profile = ref().read(currentProfileProvider);
  if (!profile) {
    if (strict) fail(l10n.noFoundSubscription());
    co_return HostsMap();
  }
  QStringList domains;
  try {
    auto read = p.profileText(*profile);
    const QString text = co_await std::move(read);
    if (!text.trimmed().isEmpty()) domains = campus::domainsFromConfigText(text);
  } catch (...) {
    commonPrint().log(QStringLiteral("campus: profile text unreadable, asking the core"), LogLevel::warning);
  }
  if (domains.isEmpty()) {
    try {
      auto servers = p.coreServers(profile->id);
      for (const QString& raw : co_await std::move(servers)) {
        const QString domain = campus::cleanServerString(raw);
        if (campus::isCandidateDomain(domain) && !domains.contains(domain)) domains.push_back(domain);
      }
    } catch (...) {
      domains.clear();
    }
  }
  if (!g) co_return HostsMap();
  if (domains.isEmpty()) {
    if (strict) fail(l10n.failedToExtractDomain());
    co_return HostsMap();
  }
  auto resolve = campus::buildHostsFromDomains(p.http(), p.resolvers(), domains, subnet);
  hosts = co_await std::move(resolve);
  if (hosts.isEmpty() && strict) fail(l10n.domainIpResolutionFailed());
  co_return hosts;
}

void CampusNetwork::applyEnabled(const HostsMap& hosts) {
  auto patchNotifier = ref().notifier(patchClashConfigProvider);
  PatchClashConfig patch = patchNotifier->state();
  if (!stored(kCampusPreUseHostsKey)) setStored(kCampusPreUseHostsKey, patch.dns.useHosts ? "1" : "0");
  if (!patch.dnsOverrideKeys.isEmpty()) {
    commonPrint().log(QStringLiteral("campus: force overrideDns=false to preserve split routing"), LogLevel::warning);
    patch.dnsOverrideKeys = {};
  }
  const QSet<QString> managed = managedKeys();
  HostsMap next;
  for (const auto& [domain, address] : patch.hosts)
    if (!managed.contains(domain)) next.insert(domain, address);
  Json keys = Json::array();
  for (const auto& [domain, address] : hosts) {
    next.insert(domain, address);
    keys.push_back(toStd(domain));
  }
  patch.dns.useHosts = true;
  patch.hosts = next;
  patchNotifier->setValue(std::move(patch));
  setStored(kCampusManagedKeysKey, hosts.isEmpty() ? std::nullopt : std::optional<QString>(jsonText(keys)));
  setStored(kCampusEnabledKey, QStringLiteral("1"));
  setState(true);
}

void CampusNetwork::applyDisabled() {
  auto patchNotifier = ref().notifier(patchClashConfigProvider);
  PatchClashConfig patch = patchNotifier->state();
  const QSet<QString> managed = managedKeys();
  HostsMap next;
  for (const auto& [domain, address] : patch.hosts)
    if (!managed.contains(domain)) next.insert(domain, address);
  const std::optional<QString> preUse = stored(kCampusPreUseHostsKey);
  patch.dns.useHosts = !preUse || *preUse == QStringLiteral("1") || !next.isEmpty();
  patch.hosts = next;
  // Overriding the DNS would bypass the pinned split routing, so it stays off after the mode too.
  patch.dnsOverrideKeys = {};
  patchNotifier->setValue(std::move(patch));
  setStored(kCampusPreUseHostsKey, std::nullopt);
  setStored(kCampusManagedKeysKey, std::nullopt);
  setStored(kCampusEnabledKey, QStringLiteral("0"));
  setState(false);
}

QCoro::Task<void> CampusNetwork::runEnable() {
  auto g = guard();
  auto find = findHosts(true);
  const HostsMap hosts = co_await std::move(find);
  if (!g) co_return;
  applyEnabled(hosts);
  CampusPorts& p = ports();
  auto restart = p.restartCore();
  co_await std::move(restart);
  if (!g) co_return;
  const std::optional<Profile> profile = ref().read(currentProfileProvider);
  if (profile && !profile->url.isEmpty()) {
    try {
      auto update = p.updateProfile(*profile);
      co_await std::move(update);
    } catch (...) {
      // The hosts are in force already; a failed re-download changes nothing of that.
    }
  }
}

QCoro::Task<void> CampusNetwork::enable() {
  auto g = guard();
  auto chain = chain_;
  auto step = chain->run<void>([this]() { return runEnable(); });
  co_await std::move(step);
}

QCoro::Task<void> CampusNetwork::disable() {
  auto g = guard();
  auto chain = chain_;
  auto step = chain->run<void>([this, g]() -> QCoro::Task<void> {
    if (!g) co_return;
    applyDisabled();
    auto restart = ports().restartCore();
    co_await std::move(restart);
  });
  co_await std::move(step);
}

QCoro::Task<bool> CampusNetwork::changeOperator(CampusOperator op, std::function<bool()> stillShown) {
  auto g = guard();
  auto chain = chain_;
  auto step = chain->run<bool>([this, g, op, stillShown]() -> QCoro::Task<bool> {
    if (!g) co_return false;
    ref().notifier(campusOperatorProvider)->setState(op);
    if (stillShown && !stillShown()) co_return false;
    const PatchClashConfig& patch = ref().read(patchClashConfigProvider);
    if (!campusShownOn(state(), patch.dns.useHosts, !patch.dnsOverrideKeys.isEmpty())) co_return false;
    auto again = runEnable();
    co_await std::move(again);
    co_return true;
  });
  co_return co_await std::move(step);
}

QCoro::Task<bool> CampusNetwork::refreshHostsIfEnabled() {
  auto g = guard();
  auto chain = chain_;
  auto step = chain->run<bool>([this, g]() -> QCoro::Task<bool> {
    if (!g || !storedOn()) co_return false;
    auto find = findHosts(false);
    const HostsMap hosts = co_await std::move(find);
    if (!g || hosts.isEmpty()) co_return false;
    const HostsMap current = ref().read(patchClashConfigProvider).hosts;
    const QSet<QString> managed = managedKeys();
    HostsMap next;
    for (const auto& [domain, address] : current)
      if (!managed.contains(domain)) next.insert(domain, address);
    for (const auto& [domain, address] : hosts) next.insert(domain, address);
    bool same = next.size() == current.size();
    for (const auto& [domain, address] : next) same = same && current.find(domain) && *current.find(domain) == address;
    if (same) co_return false;
    applyEnabled(hosts);
    auto restart = ports().restartCore();
    co_await std::move(restart);
    co_return true;
  });
  co_return co_await std::move(step);
}

}  // namespace ks
