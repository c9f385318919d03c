#include "verdane/views/config/override/dns_view.h"

#include "platform/toolkit/widgets/text.h"
#include "verdane/features/form/map_edit_view.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/validators.h"

namespace ks::views {

using DnsKey = DnsOverrideKey;
using DnsModel = Dns;
using tk::mk;
using tk::ViewPtr;

namespace {

TextValidator wrap(std::optional<QString> (*check)(const std::optional<QString>&, const AppLocalizations&)) {
  return [check](const QString& text, const AppLocalizations& l) { return check(text, l); };
}

// A field of the nested fallback filter.
template <class V>
std::pair<std::function<V(const DnsModel&)>, std::function<DnsModel(const DnsModel&, const V&)>> filterAccess(V FallbackFilter::*member) {
  return {[member](const DnsModel& m) { return m.fallbackFilter.*member; },
          [member](const DnsModel& m, const V& v) {
            DnsModel next = m;
            next.fallbackFilter.*member = v;
            return next;
          }};
}

OverrideFieldPtr<DnsKey, DnsModel> policyField(OrderedMap<QString, QString> DnsModel::*member, LabelFn description) {
  auto f = std::make_shared<PolicyOverrideField>();
  std::tie(f->read, f->write) = memberAccess<DnsKey, DnsModel, OrderedMap<QString, QString>>(member);
  f->description = std::move(description);
  return f;
}

LabelFn listHelp(DnsKey key) {
  switch (key) {
    case DnsKey::fakeIpFilter: return [](const AppLocalizations& l) { return l.fakeipFilterDesc(); };
    case DnsKey::defaultNameserver: return [](const AppLocalizations& l) { return l.defaultNameserverDesc(); };
    case DnsKey::nameserverPolicy: return [](const AppLocalizations& l) { return l.nameserverPolicyDesc(); };
    case DnsKey::nameserver: return [](const AppLocalizations& l) { return l.nameserverDesc(); };
    case DnsKey::fallback: return [](const AppLocalizations& l) { return l.fallbackDesc(); };
    case DnsKey::proxyServerNameserver: return [](const AppLocalizations& l) { return l.proxyServerNameserverDesc(); };
    case DnsKey::proxyServerNameserverPolicy:
      return [](const AppLocalizations& l) { return l.proxyServerNameserverPolicyDesc(); };
    case DnsKey::directNameserver: return [](const AppLocalizations& l) { return l.directNameserverDesc(); };
    case DnsKey::fallbackFilterGeosite: return [](const AppLocalizations& l) { return l.fallbackFilterGeositeDesc(); };
    case DnsKey::fallbackFilterIpcidr: return [](const AppLocalizations& l) { return l.fallbackFilterIpcidrDesc(); };
    case DnsKey::fallbackFilterDomain: return [](const AppLocalizations& l) { return l.fallbackFilterDomainDesc(); };
    default: return {};
  }
}

QString enhancedModeValue(const DnsMode& mode) { return enumWire(mode); }

constexpr int64_t kMaxInt32 = 2147483647;

}  // namespace

QString dnsOverrideLabel(DnsKey key, const AppLocalizations& l) {
  switch (key) {
    case DnsKey::enable: return l.status();
    case DnsKey::listen: return l.listen();
    case DnsKey::listenRoutingMark: return l.listenRoutingMark();
    case DnsKey::useHosts: return l.useHosts();
    case DnsKey::useSystemHosts: return l.useSystemHosts();
    case DnsKey::ipv6: return QStringLiteral("IPv6");
    case DnsKey::ipv6Timeout: return l.ipv6Timeout();
    case DnsKey::respectRules: return l.respectRules();
    case DnsKey::preferH3: return QStringLiteral("Prefer H3");
    case DnsKey::cacheAlgorithm: return l.cacheAlgorithm();
    case DnsKey::cacheMaxSize: return l.cacheMaxSize();
    case DnsKey::enhancedMode: return l.dnsMode();
    case DnsKey::fakeIpRange: return l.fakeipRange();
    case DnsKey::fakeIpRange6: return l.fakeipRange6();
    case DnsKey::fakeIpFilter: return l.fakeipFilter();
    case DnsKey::fakeIpFilterMode: return l.fakeipFilterMode();
    case DnsKey::fakeIpTtl: return l.fakeipTtl();
    case DnsKey::defaultNameserver: return QStringLiteral("Default Nameserver");
    case DnsKey::nameserverPolicy: return QStringLiteral("Nameserver Policy");
    case DnsKey::nameserver: return QStringLiteral("Nameserver");
    case DnsKey::fallback: return QStringLiteral("Fallback");
    case DnsKey::fallbackLazyQuery: return QStringLiteral("Fallback Lazy Query");
    case DnsKey::proxyServerNameserver: return QStringLiteral("Proxy Server Nameserver");
    case DnsKey::proxyServerNameserverPolicy: return QStringLiteral("Proxy Server Nameserver Policy");
    case DnsKey::directNameserver: return QStringLiteral("Direct Nameserver");
    case DnsKey::directNameserverFollowPolicy: return QStringLiteral("Direct Nameserver Follow Policy");
    case DnsKey::fallbackFilterGeoip: return QStringLiteral("GeoIP");
    case DnsKey::fallbackFilterGeoipCode: return QStringLiteral("GeoIP Code");
    case DnsKey::fallbackFilterGeosite: return QStringLiteral("GeoSite");
    case DnsKey::fallbackFilterIpcidr: return QStringLiteral("IP-CIDR");
    case DnsKey::fallbackFilterDomain: return l.domain();
  }
  return enumWire(key);
}

QString dnsOverrideSection(DnsKey key, const AppLocalizations& l) {
  switch (key) {
    case DnsKey::fakeIpRange:
    case DnsKey::fakeIpRange6:
    case DnsKey::fakeIpFilter:
    case DnsKey::fakeIpFilterMode:
    case DnsKey::fakeIpTtl: return QStringLiteral("Fake-IP");
    case DnsKey::defaultNameserver:
    case DnsKey::nameserverPolicy:
    case DnsKey::nameserver:
    case DnsKey::fallback:
    case DnsKey::fallbackLazyQuery:
    case DnsKey::proxyServerNameserver:
    case DnsKey::proxyServerNameserverPolicy:
    case DnsKey::directNameserver:
    case DnsKey::directNameserverFollowPolicy: return QStringLiteral("Nameserver");
    case DnsKey::fallbackFilterGeoip:
    case DnsKey::fallbackFilterGeoipCode:
    case DnsKey::fallbackFilterGeosite:
    case DnsKey::fallbackFilterIpcidr:
    case DnsKey::fallbackFilterDomain: return l.fallbackFilter();
    default: return l.options();
  }
}

LabelFn dnsOverrideDescription(DnsKey key) {
  switch (key) {
    case DnsKey::enable: return [](const AppLocalizations& l) { return l.statusDesc(); };
    case DnsKey::listenRoutingMark: return [](const AppLocalizations& l) { return l.listenRoutingMarkDesc(); };
    case DnsKey::respectRules: return [](const AppLocalizations& l) { return l.respectRulesDesc(); };
    default: return {};
  }
}

QList<DnsKey> DnsEntriesSpec::values() const {
  if (only_) return QList<DnsKey>(only_->begin(), only_->end());
  const std::vector<DnsKey> all = enumValues<DnsKey>();
  return QList<DnsKey>(all.begin(), all.end());
}

QString DnsEntriesSpec::label(DnsKey key, const AppLocalizations& l) const { return dnsOverrideLabel(key, l); }
LabelFn DnsEntriesSpec::description(DnsKey key) const { return dnsOverrideDescription(key); }
QString DnsEntriesSpec::sectionOf(DnsKey key, const AppLocalizations& l) const { return dnsOverrideSection(key, l); }
tessel::IllustrationPtr DnsEntriesSpec::illustration() const {
  return widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::dns);
}

QStringList DnsEntriesSpec::notesOf(tk::WatchRef& ref, const QList<DnsKey>& keys, const AppLocalizations& l) const {
  const std::optional<MitmTakeover> takeover = ref.watch(mitmTakeoverProvider).valueOrNone();
  if (!takeover) return {};
  const MitmTakeover* t = &*takeover;
  QStringList lines;
  for (DnsKey k : keys) {
    std::optional<MitmNetworkKey> network;
    if (k == DnsKey::nameserver) network = MitmNetworkKey::nameserver;
    else if (k == DnsKey::defaultNameserver) network = MitmNetworkKey::defaultNameserver;
    else if (k == DnsKey::fakeIpFilter) network = MitmNetworkKey::fakeIpFilter;
    if (!network) continue;
    if (const QString* module = t->keys.find(*network))
      lines << dnsOverrideLabel(k, l) + QStringLiteral(": ") + l.mitmChangeReplacedBy(*module);
  }
  if (keys.contains(DnsKey::nameserverPolicy) && !t->nameserverPolicy.isEmpty()) {
    const auto policy = target_.selectModel(ref, [](const DnsModel& m) { return m.nameserverPolicy; });
    for (const auto& [domain, module] : t->nameserverPolicy)
      if (policy.find(domain)) lines << domain + QStringLiteral(": ") + l.mitmChangeReplacedBy(module);
  }
  return lines;
}

OverrideFieldPtr<DnsKey, DnsModel> DnsEntriesSpec::fieldOf(DnsKey key) const {
  switch (key) {
    case DnsKey::enable: return toggleField<DnsKey, DnsModel>(&DnsModel::enable);
    // Any listen address the validator accepts is kept, loopback or not: where DNS listens is
    // the user's choice.
    case DnsKey::listen: return textField<DnsKey, DnsModel>(&DnsModel::listen, 255, wrap(&widgets::validateListenAddress), true);
    case DnsKey::listenRoutingMark: return numberField<DnsKey, DnsModel>(&DnsModel::listenRoutingMark, 0, kMaxInt32, 10);
    case DnsKey::useHosts: return toggleField<DnsKey, DnsModel>(&DnsModel::useHosts);
    case DnsKey::useSystemHosts: return toggleField<DnsKey, DnsModel>(&DnsModel::useSystemHosts);
    case DnsKey::ipv6: return toggleField<DnsKey, DnsModel>(&DnsModel::ipv6);
    case DnsKey::ipv6Timeout: return numberField<DnsKey, DnsModel>(&DnsModel::ipv6Timeout, 0, kMaxInt32, 10);
    case DnsKey::respectRules: return toggleField<DnsKey, DnsModel>(&DnsModel::respectRules);
    case DnsKey::preferH3: return toggleField<DnsKey, DnsModel>(&DnsModel::preferH3);
    case DnsKey::cacheAlgorithm:
      return optionsField<DnsKey, DnsModel, DnsCacheAlgorithm>(&DnsModel::cacheAlgorithm, {DnsCacheAlgorithm::lru, DnsCacheAlgorithm::arc});
    case DnsKey::cacheMaxSize: return numberField<DnsKey, DnsModel>(&DnsModel::cacheMaxSize, 0, kMaxInt32, 10);
    case DnsKey::enhancedMode:
      return optionsField<DnsKey, DnsModel, DnsMode>(&DnsModel::enhancedMode, {DnsMode::normal, DnsMode::fakeIp, DnsMode::redirHost},
                                         &enhancedModeValue);
    case DnsKey::fakeIpRange: return textField<DnsKey, DnsModel>(&DnsModel::fakeIpRange, 64, wrap(&widgets::validateCidr), true);
    case DnsKey::fakeIpRange6: return textField<DnsKey, DnsModel>(&DnsModel::fakeIpRange6, 64, wrap(&widgets::validateCidr), true);
    case DnsKey::fakeIpFilter: return listField<DnsKey, DnsModel>(&DnsModel::fakeIpFilter, 512, {}, listHelp(key));
    case DnsKey::fakeIpFilterMode:
      return optionsField<DnsKey, DnsModel, FakeIpFilterMode>(
          &DnsModel::fakeIpFilterMode, {FakeIpFilterMode::blacklist, FakeIpFilterMode::whitelist, FakeIpFilterMode::rule});
    case DnsKey::fakeIpTtl: return numberField<DnsKey, DnsModel>(&DnsModel::fakeIpTtl, 0, kMaxInt32, 10);
    case DnsKey::defaultNameserver: return listField<DnsKey, DnsModel>(&DnsModel::defaultNameserver, 2048, {}, listHelp(key));
    case DnsKey::nameserverPolicy: return policyField(&DnsModel::nameserverPolicy, listHelp(key));
    case DnsKey::nameserver: return listField<DnsKey, DnsModel>(&DnsModel::nameserver, 2048, {}, listHelp(key));
    case DnsKey::fallback: return listField<DnsKey, DnsModel>(&DnsModel::fallback, 2048, {}, listHelp(key));
    case DnsKey::fallbackLazyQuery: return toggleField<DnsKey, DnsModel>(&DnsModel::fallbackLazyQuery);
    case DnsKey::proxyServerNameserver: return listField<DnsKey, DnsModel>(&DnsModel::proxyServerNameserver, 2048, {}, listHelp(key));
    case DnsKey::proxyServerNameserverPolicy: return policyField(&DnsModel::proxyServerNameserverPolicy, listHelp(key));
    case DnsKey::directNameserver: return listField<DnsKey, DnsModel>(&DnsModel::directNameserver, 2048, {}, listHelp(key));
    case DnsKey::directNameserverFollowPolicy: return toggleField<DnsKey, DnsModel>(&DnsModel::directNameserverFollowPolicy);
    case DnsKey::fallbackFilterGeoip: {
      auto f = std::make_shared<ToggleOverrideField<DnsKey, DnsModel>>();
      std::tie(f->read, f->write) = filterAccess(&FallbackFilter::geoip);
      return f;
    }
    case DnsKey::fallbackFilterGeoipCode: {
      auto f = std::make_shared<TextOverrideField<DnsKey, DnsModel>>();
      std::tie(f->read, f->write) = filterAccess(&FallbackFilter::geoipCode);
      f->maxLength = 16;
      f->allowEmpty = true;
      return f;
    }
    case DnsKey::fallbackFilterGeosite:
    case DnsKey::fallbackFilterIpcidr:
    case DnsKey::fallbackFilterDomain: {
      auto f = std::make_shared<ListOverrideField<DnsKey, DnsModel>>();
      QStringList FallbackFilter::*member = key == DnsKey::fallbackFilterGeosite ? &FallbackFilter::geosite
                                            : key == DnsKey::fallbackFilterIpcidr ? &FallbackFilter::ipcidr
                                                                             : &FallbackFilter::domain;
      std::tie(f->read, f->write) = filterAccess(member);
      f->maxLength = key == DnsKey::fallbackFilterGeosite ? 128 : key == DnsKey::fallbackFilterIpcidr ? 64 : 512;
      if (key == DnsKey::fallbackFilterIpcidr) f->itemValidator = wrap(&widgets::validateCidr);
      f->description = listHelp(key);
      return f;
    }
  }
  return toggleField<DnsKey, DnsModel>(&DnsModel::enable);
}

ViewPtr PolicyOverrideField::build(const OverrideTarget<DnsKey, DnsModel>& target, ViewPtr remove, LabelFn label) const {
  auto read = this->read;
  auto writer = target.template modelWriter<OrderedMap<QString, QString>>(this->write);
  LabelFn help = description;
  return mk<tk::Consumer>([target, read, writer, help, label, remove](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const OrderedMap<QString, QString> policy = target.selectModel(ref, read);
    const QString name = label(l);
    sc::Container* c = &ref.container();
    auto page = [policy, name, help](tk::BuildContext& at) -> ViewPtr {
      auto editor = mk<features::MapEditView>(
          name, policy, [](const features::MapEntry& e) { return e.first; },
          [](const features::MapEntry& e) { return std::optional<QString>(e.second); });
      if (help) editor->hint = help(widgets::AppContextExtension::appLocalizations(at));
      editor->keyMaxLength = 512;
      editor->valueMaxLength = 2048;
      return editor;
    };
    auto row = widgets::ListItem::open(mk<tk::Text>(name), page, [c, writer, policy](const std::any& result) {
      const auto* edited = std::any_cast<OrderedMap<QString, QString>>(&result);
      if (!edited || valueEquals(*edited, policy)) return;
      writer(*c, *edited);
    });
    row->subtitle = mk<tk::Text>(policy.isEmpty() ? l.none() : l.itemsCount(policy.size()));
    row->leading = remove;
    return row;
  });
}

OverrideTarget<DnsKey, DnsModel> patchDnsTarget() {
  return PatchOverrideTarget<DnsKey, DnsModel>{
      [](const PatchClashConfig& c) { return OverridePair<DnsKey, DnsModel>{c.dnsOverrideKeys, c.dns}; },
      [](const PatchClashConfig& c, const OverridePair<DnsKey, DnsModel>& pair) {
        PatchClashConfig next = c;
        next.dns = pair.model;
        next.dnsOverrideKeys = pair.keys;
        return next;
      },
      [](const AppLocalizations& l) { return l.dnsOverrideDesc(); }};
}

OverrideTarget<DnsKey, DnsModel> profileDnsTarget(int64_t profileId) {
  ProfileOverrideTarget<DnsKey, DnsModel> t;
  t.profileId = profileId;
  t.issues = [profileId](tk::WatchRef& ref) {
    return ref.watch(sc::select(customProfileIssuesProvider(profileId), [](const CustomProfileIssues& i) { return i.dns; }));
  };
  t.read = [](const ProfileOverrides& o) { return OverridePair<DnsKey, DnsModel>{o.dnsOverrideKeys, o.dns}; };
  t.write = [](const ProfileOverrides& o, const OverridePair<DnsKey, DnsModel>& pair) {
    ProfileOverrides next = o;
    next.dns = pair.model;
    next.dnsOverrideKeys = pair.keys;
    return next;
  };
  return t;
}

ProfileDnsEntriesSpec::ProfileDnsEntriesSpec(int64_t profileId) : DnsEntriesSpec(profileDnsTarget(profileId)) {}

QString ProfileDnsEntriesSpec::overrideYaml(const Dns& model, const DnsOverrideKeys& keys) const {
  return DnsOverride::overrideYaml(model, keys);
}

OverridePair<DnsKey, DnsModel> ProfileDnsEntriesSpec::applyOverrideYaml(const Dns& model, const QString& text) const {
  auto [dns, keys] = DnsOverride::applyOverrideYaml(model, text);
  return {keys, dns};
}

ViewPtr dnsView(std::optional<int64_t> profileId) {
  if (profileId) return mk<OverrideView<DnsKey, DnsModel>>(std::make_shared<ProfileDnsEntriesSpec>(*profileId));
  return mk<OverrideView<DnsKey, DnsModel>>(std::make_shared<DnsEntriesSpec>(patchDnsTarget(), generalDnsOverrideKeys()));
}

}  // namespace ks::views
