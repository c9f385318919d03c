#include "verdane/views/config/override/dns_view.h"

#include "platform/toolkit/widgets/text.h"
#include "verdane/features/form/map_edit_view.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/validators.h"

namespace ks::views {

using K = DnsOverrideKey;
using M = Dns;
using tk::mk;
using tk::ViewPtr;

namespace {

TextValidator wrap(std::optional<QString> (*check)(const std::optional<QString>&, const AppLocalizations&)) {
  return [check](const QString& text, const AppLocalizations& l) { return check(text, l); };
}

// A field of the nested fallback filter.
template <class V>
std::pair<std::function<V(const M&)>, std::function<M(const M&, const V&)>> filterAccess(V FallbackFilter::*member) {
  return {[member](const M& m) { return m.fallbackFilter.*member; },
          [member](const M& m, const V& v) {
            M next = m;
            next.fallbackFilter.*member = v;
            return next;
          }};
}

OverrideFieldPtr<K, M> policyField(OrderedMap<QString, QString> M::*member, LabelFn description) {
  auto f = std::make_shared<PolicyOverrideField>();
  std::tie(f->read, f->write) = memberAccess<K, M, OrderedMap<QString, QString>>(member);
  f->description = std::move(description);
  return f;
}

LabelFn listHelp(K key) {
  switch (key) {
    case K::fakeIpFilter: return [](const AppLocalizations& l) { return l.fakeipFilterDesc(); };
    case K::defaultNameserver: return [](const AppLocalizations& l) { return l.defaultNameserverDesc(); };
    case K::nameserverPolicy: return [](const AppLocalizations& l) { return l.nameserverPolicyDesc(); };
    case K::nameserver: return [](const AppLocalizations& l) { return l.nameserverDesc(); };
    case K::fallback: return [](const AppLocalizations& l) { return l.fallbackDesc(); };
    case K::proxyServerNameserver: return [](const AppLocalizations& l) { return l.proxyServerNameserverDesc(); };
    case K::proxyServerNameserverPolicy:
      return [](const AppLocalizations& l) { return l.proxyServerNameserverPolicyDesc(); };
    case K::directNameserver: return [](const AppLocalizations& l) { return l.directNameserverDesc(); };
    case K::fallbackFilterGeosite: return [](const AppLocalizations& l) { return l.fallbackFilterGeositeDesc(); };
    case K::fallbackFilterIpcidr: return [](const AppLocalizations& l) { return l.fallbackFilterIpcidrDesc(); };
    case K::fallbackFilterDomain: return [](const AppLocalizations& l) { return l.fallbackFilterDomainDesc(); };
    default: return {};
  }
}

QString enhancedModeValue(const DnsMode& mode) { return enumWire(mode); }

constexpr int64_t kMaxInt32 = 2147483647;

}  // namespace

QString dnsOverrideLabel(K key, const AppLocalizations& l) {
  switch (key) {
    case K::enable: return l.status();
    case K::listen: return l.listen();
    case K::listenRoutingMark: return l.listenRoutingMark();
    case K::useHosts: return l.useHosts();
    case K::useSystemHosts: return l.useSystemHosts();
    case K::ipv6: return QStringLiteral("IPv6");
    case K::ipv6Timeout: return l.ipv6Timeout();
    case K::respectRules: return l.respectRules();
    case K::preferH3: return QStringLiteral("Prefer H3");
    case K::cacheAlgorithm: return l.cacheAlgorithm();
    case K::cacheMaxSize: return l.cacheMaxSize();
    case K::enhancedMode: return l.dnsMode();
    case K::fakeIpRange: return l.fakeipRange();
    case K::fakeIpRange6: return l.fakeipRange6();
    case K::fakeIpFilter: return l.fakeipFilter();
    case K::fakeIpFilterMode: return l.fakeipFilterMode();
    case K::fakeIpTtl: return l.fakeipTtl();
    case K::defaultNameserver: return QStringLiteral("Default Nameserver");
    case K::nameserverPolicy: return QStringLiteral("Nameserver Policy");
    case K::nameserver: return QStringLiteral("Nameserver");
    case K::fallback: return QStringLiteral("Fallback");
    case K::fallbackLazyQuery: return QStringLiteral("Fallback Lazy Query");
    case K::proxyServerNameserver: return QStringLiteral("Proxy Server Nameserver");
    case K::proxyServerNameserverPolicy: return QStringLiteral("Proxy Server Nameserver Policy");
    case K::directNameserver: return QStringLiteral("Direct Nameserver");
    case K::directNameserverFollowPolicy: return QStringLiteral("Direct Nameserver Follow Policy");
    case K::fallbackFilterGeoip: return QStringLiteral("GeoIP");
    case K::fallbackFilterGeoipCode: return QStringLiteral("GeoIP Code");
    case K::fallbackFilterGeosite: return QStringLiteral("GeoSite");
    case K::fallbackFilterIpcidr: return QStringLiteral("IP-CIDR");
    case K::fallbackFilterDomain: return l.domain();
  }
  return enumWire(key);
}

QString dnsOverrideSection(K key, const AppLocalizations& l) {
  switch (key) {
    case K::fakeIpRange:
    case K::fakeIpRange6:
    case K::fakeIpFilter:
    case K::fakeIpFilterMode:
    case K::fakeIpTtl: return QStringLiteral("Fake-IP");
    case K::defaultNameserver:
    case K::nameserverPolicy:
    case K::nameserver:
    case K::fallback:
    case K::fallbackLazyQuery:
    case K::proxyServerNameserver:
    case K::proxyServerNameserverPolicy:
    case K::directNameserver:
    case K::directNameserverFollowPolicy: return QStringLiteral("Nameserver");
    case K::fallbackFilterGeoip:
    case K::fallbackFilterGeoipCode:
    case K::fallbackFilterGeosite:
    case K::fallbackFilterIpcidr:
    case K::fallbackFilterDomain: return l.fallbackFilter();
    default: return l.options();
  }
}

LabelFn dnsOverrideDescription(K key) {
  switch (key) {
    case K::enable: return [](const AppLocalizations& l) { return l.statusDesc(); };
    case K::listenRoutingMark: return [](const AppLocalizations& l) { return l.listenRoutingMarkDesc(); };
    case K::respectRules: return [](const AppLocalizations& l) { return l.respectRulesDesc(); };
    default: return {};
  }
}

QList<K> DnsEntriesSpec::values() const {
  if (only_) return QList<K>(only_->begin(), only_->end());
  const std::vector<K> all = enumValues<K>();
  return QList<K>(all.begin(), all.end());
}

QString DnsEntriesSpec::label(K key, const AppLocalizations& l) const { return dnsOverrideLabel(key, l); }
LabelFn DnsEntriesSpec::description(K key) const { return dnsOverrideDescription(key); }
QString DnsEntriesSpec::sectionOf(K key, const AppLocalizations& l) const { return dnsOverrideSection(key, l); }
tessel::IllustrationPtr DnsEntriesSpec::illustration() const {
  return widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::dns);
}

QStringList DnsEntriesSpec::notesOf(tk::WatchRef& ref, const QList<K>& keys, const AppLocalizations& l) const {
  const std::optional<MitmTakeover> takeover = ref.watch(mitmTakeoverProvider).valueOrNone();
  if (!takeover) return {};
  const MitmTakeover* t = &*takeover;
  QStringList lines;
  for (K k : keys) {
    std::optional<MitmNetworkKey> network;
    if (k == K::nameserver) network = MitmNetworkKey::nameserver;
    else if (k == K::defaultNameserver) network = MitmNetworkKey::defaultNameserver;
    else if (k == K::fakeIpFilter) network = MitmNetworkKey::fakeIpFilter;
    if (!network) continue;
    if (const QString* module = t->keys.find(*network))
      lines << dnsOverrideLabel(k, l) + QStringLiteral(": ") + l.mitmChangeReplacedBy(*module);
  }
  if (keys.contains(K::nameserverPolicy) && !t->nameserverPolicy.isEmpty()) {
    const auto policy = target_.selectModel(ref, [](const M& m) { return m.nameserverPolicy; });
    for (const auto& [domain, module] : t->nameserverPolicy)
      if (policy.find(domain)) lines << domain + QStringLiteral(": ") + l.mitmChangeReplacedBy(module);
  }
  return lines;
}

OverrideFieldPtr<K, M> DnsEntriesSpec::fieldOf(K key) const {
  switch (key) {
    case K::enable: return toggleField<K, M>(&M::enable);
    // Any listen address the validator accepts is kept, loopback or not: where DNS listens is
    // the user's choice.
    case K::listen: return textField<K, M>(&M::listen, 255, wrap(&widgets::validateListenAddress), true);
    case K::listenRoutingMark: return numberField<K, M>(&M::listenRoutingMark, 0, kMaxInt32, 10);
    case K::useHosts: return toggleField<K, M>(&M::useHosts);
    case K::useSystemHosts: return toggleField<K, M>(&M::useSystemHosts);
    case K::ipv6: return toggleField<K, M>(&M::ipv6);
    case K::ipv6Timeout: return numberField<K, M>(&M::ipv6Timeout, 0, kMaxInt32, 10);
    case K::respectRules: return toggleField<K, M>(&M::respectRules);
    case K::preferH3: return toggleField<K, M>(&M::preferH3);
    case K::cacheAlgorithm:
      return optionsField<K, M, DnsCacheAlgorithm>(&M::cacheAlgorithm, {DnsCacheAlgorithm::lru, DnsCacheAlgorithm::arc});
    case K::cacheMaxSize: return numberField<K, M>(&M::cacheMaxSize, 0, kMaxInt32, 10);
    case K::enhancedMode:
      return optionsField<K, M, DnsMode>(&M::enhancedMode, {DnsMode::normal, DnsMode::fakeIp, DnsMode::redirHost},
                                         &enhancedModeValue);
    case K::fakeIpRange: return textField<K, M>(&M::fakeIpRange, 64, wrap(&widgets::validateCidr), true);
    case K::fakeIpRange6: return textField<K, M>(&M::fakeIpRange6, 64, wrap(&widgets::validateCidr), true);
    case K::fakeIpFilter: return listField<K, M>(&M::fakeIpFilter, 512, {}, listHelp(key));
    case K::fakeIpFilterMode:
      return optionsField<K, M, FakeIpFilterMode>(
          &M::fakeIpFilterMode, {FakeIpFilterMode::blacklist, FakeIpFilterMode::whitelist, FakeIpFilterMode::rule});
    case K::fakeIpTtl: return numberField<K, M>(&M::fakeIpTtl, 0, kMaxInt32, 10);
    case K::defaultNameserver: return listField<K, M>(&M::defaultNameserver, 2048, {}, listHelp(key));
    case K::nameserverPolicy: return policyField(&M::nameserverPolicy, listHelp(key));
    case K::nameserver: return listField<K, M>(&M::nameserver, 2048, {}, listHelp(key));
    case K::fallback: return listField<K, M>(&M::fallback, 2048, {}, listHelp(key));
    case K::fallbackLazyQuery: return toggleField<K, M>(&M::fallbackLazyQuery);
    case K::proxyServerNameserver: return listField<K, M>(&M::proxyServerNameserver, 2048, {}, listHelp(key));
    case K::proxyServerNameserverPolicy: return policyField(&M::proxyServerNameserverPolicy, listHelp(key));
    case K::directNameserver: return listField<K, M>(&M::directNameserver, 2048, {}, listHelp(key));
    case K::directNameserverFollowPolicy: return toggleField<K, M>(&M::directNameserverFollowPolicy);
    case K::fallbackFilterGeoip: {
      auto f = std::make_shared<ToggleOverrideField<K, M>>();
      std::tie(f->read, f->write) = filterAccess(&FallbackFilter::geoip);
      return f;
    }
    case K::fallbackFilterGeoipCode: {
      auto f = std::make_shared<TextOverrideField<K, M>>();
      std::tie(f->read, f->write) = filterAccess(&FallbackFilter::geoipCode);
      f->maxLength = 16;
      f->allowEmpty = true;
      return f;
    }
    case K::fallbackFilterGeosite:
    case K::fallbackFilterIpcidr:
    case K::fallbackFilterDomain: {
      auto f = std::make_shared<ListOverrideField<K, M>>();
      QStringList FallbackFilter::*member = key == K::fallbackFilterGeosite ? &FallbackFilter::geosite
                                            : key == K::fallbackFilterIpcidr ? &FallbackFilter::ipcidr
                                                                             : &FallbackFilter::domain;
      std::tie(f->read, f->write) = filterAccess(member);
      f->maxLength = key == K::fallbackFilterGeosite ? 128 : key == K::fallbackFilterIpcidr ? 64 : 512;
      if (key == K::fallbackFilterIpcidr) f->itemValidator = wrap(&widgets::validateCidr);
      f->description = listHelp(key);
      return f;
    }
  }
  return toggleField<K, M>(&M::enable);
}

ViewPtr PolicyOverrideField::build(const OverrideTarget<K, M>& target, ViewPtr remove, LabelFn label) const {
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

OverrideTarget<K, M> patchDnsTarget() {
  return PatchOverrideTarget<K, M>{
      [](const PatchClashConfig& c) { return OverridePair<K, M>{c.dnsOverrideKeys, c.dns}; },
      [](const PatchClashConfig& c, const OverridePair<K, M>& pair) {
        PatchClashConfig next = c;
        next.dns = pair.model;
        next.dnsOverrideKeys = pair.keys;
        return next;
      },
      [](const AppLocalizations& l) { return l.dnsOverrideDesc(); }};
}

OverrideTarget<K, M> profileDnsTarget(int64_t profileId) {
  ProfileOverrideTarget<K, M> t;
  t.profileId = profileId;
  t.issues = [profileId](tk::WatchRef& ref) {
    return ref.watch(sc::select(customProfileIssuesProvider(profileId), [](const CustomProfileIssues& i) { return i.dns; }));
  };
  t.read = [](const ProfileOverrides& o) { return OverridePair<K, M>{o.dnsOverrideKeys, o.dns}; };
  t.write = [](const ProfileOverrides& o, const OverridePair<K, M>& pair) {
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

OverridePair<K, M> ProfileDnsEntriesSpec::applyOverrideYaml(const Dns& model, const QString& text) const {
  auto [dns, keys] = DnsOverride::applyOverrideYaml(model, text);
  return {keys, dns};
}

ViewPtr dnsView(std::optional<int64_t> profileId) {
  if (profileId) return mk<OverrideView<K, M>>(std::make_shared<ProfileDnsEntriesSpec>(*profileId));
  return mk<OverrideView<K, M>>(std::make_shared<DnsEntriesSpec>(patchDnsTarget(), generalDnsOverrideKeys()));
}

}  // namespace ks::views
