/*
 * Builds the final core configuration from a profile, the user's settings and the rewrite modules,
 * then writes it as YAML with a checksum and counts. buildRealProfileConfig edits one Json copy in
 * numbered steps, and their order decides which source wins, since later writes replace earlier
 * ones. Providers are confined to the profile's folder before injected ones are added, and rules
 * are assembled last from module, added and profile lines. buildRealProfile serialises the result,
 * and toMakeRealProfileTask's counterpart here, makeRealProfileTask, runs it in the background.
 */
#include "profile_build.h"
#include "platform/base/text_utils.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/common/panel/constant.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/background.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/models/config/dns.h"
#include "verdane/models/config/sniffer.h"
#include "verdane/models/config/tun.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ks::build {

namespace {

// Returns a copy, so callers must assign it back to the configuration after editing. A missing key
// or a value that is not a map gives an empty map.
Json mapOr(const Json& config, const char* key) {
  auto it = config.find(key);
  return it != config.end() && it->is_object() ? *it : Json::object();
}

Json stringList(const QStringList& l) {
  Json a = Json::array();
  for (const auto& s : l) a.push_back(toStd(s));
  return a;
}

// The merge is shallow: a nested map in over replaces the target's whole map under that key.
void putOver(Json& target, const Json& over) {
  for (auto it = over.begin(); it != over.end(); ++it) target[it.key()] = it.value();
}

// Keeps a file already stored under the old name usable. An existing file under the new name is
// left alone, so repeated builds do nothing here.
void migrateLegacyProviderFile(const QString& oldPath, const QString& newPath) {
  try {
    if (oldPath == newPath || QFileInfo::exists(newPath) || !QFileInfo::exists(oldPath)) return;
    QDir().mkpath(QFileInfo(newPath).absolutePath());
    QFile::rename(oldPath, newPath);
  } catch (...) {
    // moving an old file to its new name is best effort; the build writes the new file anyway
  }
}

// Overwrites each provider's "path" with one inside the profile's own provider folder, whatever
// the profile asked for. Inline providers are skipped and keep their entry as it is.
void confineProviders(Json& config, const MakeRealProfileState& s, const char* section, const char* sub) {
  auto it = config.find(section);
  if (it == config.end() || !it->is_object()) return;
  for (auto p = it->begin(); p != it->end(); ++p) {
    Json& provider = p.value();
    if (!provider.is_object()) continue;
    if (provider.contains("type") && provider["type"] == "inline") continue;
    const QString name = toQ(p.key());
    QString key;
    if (provider.contains("url") && provider["url"].is_string() && !provider["url"].get<std::string>().empty()) {
      const QString url = toQ(provider["url"].get<std::string>());
      // The name is part of the key so that two providers sharing one URL get separate files. The
      // old key was the URL alone, hence the move below.
      key = name + QLatin1Char('@') + url;
      migrateLegacyProviderFile(providerFilePath(s.profilesPath, s.profileId, QLatin1String(sub), url),
                                providerFilePath(s.profilesPath, s.profileId, QLatin1String(sub), key));
    } else {
      // Without a URL the section and name form the key: "ads" under "rule-providers" gives
      // "rule-providers/ads".
      key = QLatin1String(section) + QLatin1Char('/') + name;
    }
    provider["path"] = toStd(providerFilePath(s.profilesPath, s.profileId, QLatin1String(sub), key));
  }
}

// The configuration's own providers are laid over the injected ones, so on a duplicate name the
// configuration wins. Injected paths stay untouched only because this runs after confineProviders.
void injectUnconfined(Json& config, const char* section, const OrderedMap<QString, Json>& providers) {
  if (providers.isEmpty()) return;
  Json merged = Json::object();
  for (const auto& [k, v] : providers) merged[toStd(k)] = v;
  auto it = config.find(section);
  if (it != config.end() && it->is_object()) putOver(merged, *it);
  config[section] = merged;
}

// Null counts as no rules, while any other value that is not a list of texts fails the build.
QStringList textList(const Json& v) {
  QStringList out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw FormatError(QStringLiteral("\"rules\" is not a list"));
  for (const auto& e : v) {
    if (!e.is_string()) throw FormatError(QStringLiteral("A rule is not a text"));
    out << toQ(e.get<std::string>());
  }
  return out;
}

}  // namespace

QString providerFilePath(const QString& profilesPath, int64_t profileId, const QString& subdirectory, const QString& key) {
  // Hashing the key keeps characters such as the slashes of a URL out of the file name.
  return QDir(profilesPath).filePath(QStringLiteral("providers/%1/%2/%3")
                                         .arg(storage::profileDiskBasename(profileId), subdirectory, toMd5(key)));
}

Json inboundConfigOf(const PatchClashConfig& s, const QStringList& authentication) {
  return Json{{"mixed-port", s.mixedPort},   {"port", s.port},          {"socks-port", s.socksPort},
              {"redir-port", s.redirPort},   {"tproxy-port", s.tproxyPort}, {"allow-lan", s.allowLan},
              {"authentication", stringList(authentication)}, {"skip-auth-prefixes", Json::array()}};
}

ConfigCounts configCountsOf(const Json& config) {
  auto count = [&](const char* k) -> int64_t {
    auto it = config.find(k);
    return it != config.end() && it->is_array() ? int64_t(it->size()) : 0;
  };
  return {count("proxy-groups"), count("proxies"), count("rules")};
}

QSet<QString> outboundNamesOf(const Json& config) {
  QSet<QString> out;
  for (const char* k : {"proxies", "proxy-groups"}) {
    auto it = config.find(k);
    if (it == config.end() || !it->is_array()) continue;
    for (const auto& item : *it)
      if (item.is_object() && item.contains("name") && item["name"].is_string()) out.insert(toQ(item["name"].get<std::string>()));
  }
  return out;
}

std::optional<QString> matchTargetOf(const QList<Rule>& rules) {
  for (auto it = rules.rbegin(); it != rules.rend(); ++it)
    if (it->ruleAction == RuleAction::MATCH && it->ruleTarget && !it->ruleTarget->isEmpty()) return it->ruleTarget;
  return std::nullopt;
}

std::optional<QString> lastMatchTarget(const QStringList& lines) {
  // Only the last MATCH matters: walk from the end and parse until one is found.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    // This cheap prefix test avoids parsing the other lines. A MATCH line without a usable target
    // does not end the walk.
    if (!it->trimmed().startsWith(QLatin1String("MATCH"), Qt::CaseInsensitive)) continue;
    const Rule r = Rule::parse(*it, 0);
    if (auto t = matchTargetOf({r})) return t;
  }
  return std::nullopt;
}

std::function<QString(const QString&)> exitTargetResolver(const std::optional<QString>& defaultExit,
                                                          const QSet<QString>& outboundNames,
                                                          const OrderedMap<QString, QString>& exitTargets) {
  // Everything is captured by value, so the resolver can outlive the arguments. The order is
  // chosen exit, the name itself, default exit, DIRECT. If "Video" is mapped to "Gone", neither is
  // an outbound and the default is "Proxy", the result is "Proxy". The default is returned without
  // checking that it exists.
  return [=](const QString& name) {
    auto usable = [&](const QString* n) { return n && (RuleTargets::ruleTargets().contains(*n) || outboundNames.contains(*n)); };
    if (const QString* chosen = exitTargets.find(name); usable(chosen)) return *chosen;
    if (outboundNames.contains(name)) return name;
    if (defaultExit) return *defaultExit;
    return QStringLiteral("DIRECT");
  };
}

QStringList sanitizeRuleLines(const QList<Rule>& rules) {
  QStringList out;
  out.reserve(rules.size());
  for (const auto& r : rules)
    if (r.isInjectable()) out << r.rawValue();
  return out;
}

// A raw configuration that is not a map is treated as empty, whereas malformed "hosts" or "rules"
// throw FormatError.
Json buildRealProfileConfig(const MakeRealProfileState& s) {
  const PatchClashConfig& st = s.realPatchConfig;
  Json c = s.rawConfig.is_object() ? s.rawConfig : Json::object();
  // 1-5: control surfaces, iptables, interface name.
  for (const char* k : {"external-controller", "secret", "external-ui-name", "external-doh-server", "external-controller-tls",
                        "external-controller-unix", "external-controller-pipe"})
    c[k] = "";
  // An inbound interface name containing a space replaces the whole iptables map with a disabled
  // one.
  if (auto it = c.find("iptables"); it != c.end() && it->is_object() && it->contains("inbound-interface") &&
                                    (*it)["inbound-interface"].is_string() &&
                                    toQ((*it)["inbound-interface"].get<std::string>()).contains(QLatin1Char(' ')))
    c["iptables"] = Json{{"enable", false}};
  c["external-ui"] = "";
  // In any other mode the profile's own interface name stays.
  if (st.interfaceNameMode == InterfaceNameMode::clear) c["interface-name"] = "";
  else if (st.interfaceNameMode == InterfaceNameMode::custom) c["interface-name"] = toStd(st.interfaceName);
  c["external-ui-url"] = "";
  // 6-9: general overrides, settings, inbound, modes.
  putOver(c, st.generalOverrideJson());
  c["log-level"] = toStd(enumName(st.logLevel));
  c["keep-alive-interval"] = st.keepAliveInterval;
  c["keep-alive-idle"] = st.keepAliveIdle;
  c["disable-keep-alive"] = st.disableKeepAlive;
  c["routing-mark"] = st.routingMark;
  putOver(c, inboundConfigOf(st, s.authentication));
  c["find-process-mode"] = toStd(enumName(st.findProcessMode));
  c["mode"] = toStd(enumName(st.mode));
  // 10: TUN.
  Json tun = mapOr(c, "tun");
  // Written before the overrides so that they can replace it. Later layers win: profile, this
  // value, the TUN overrides, the app's TUN settings, then the forced interface detection.
  tun["dns-hijack"] = Json::array({"any:53"});
  putOver(tun, TunOverride::overrideJson(s.overrides.tun, s.overrides.tunOverrideKeys));
  putOver(tun, st.tun.coreJson());
  tun["auto-detect-interface"] = true;
  if (s.bypassPrivateRoute) {
    // The private ranges are appended to the exclusions collected so far, so those of the profile
    // or the overrides survive.
    Json list = tun.contains("route-exclude-address") && tun["route-exclude-address"].is_array() ? tun["route-exclude-address"]
                                                                                                 : Json::array();
    for (const auto& r : privateAddressRanges()) list.push_back(toStd(r));
    tun["route-exclude-address"] = list;
  }
  c["tun"] = tun;
  c["geo-auto-update"] = st.geoAutoUpdate;
  c["geo-update-interval"] = st.geoUpdateInterval;
  // 12-13: sniffer.
  const Json snifferOverride = SnifferOverride::overrideJson(s.overrides.sniffer, s.overrides.snifferOverrideKeys);
  // An empty override leaves the section as the profile has it, including absent.
  if (!snifferOverride.empty()) c["sniffer"] = mergeSnifferOverride(mapOr(c, "sniffer"), snifferOverride);
  if (auto sn = c.find("sniffer"); sn != c.end() && sn->is_object() && sn->contains("sniff") && (*sn)["sniff"].is_object()) {
    for (auto& [proto, entry] : (*sn)["sniff"].items()) {
      if (!entry.is_object() || !entry.contains("ports") || !entry["ports"].is_array()) continue;
      entry["ports"] = stringList(formJsonPorts(entry["ports"]));
    }
  }
  // 14: modules.
  QList<MitmModuleContent> contents;
  for (const auto& m : s.mitmModules) contents << parseMitmModule(m.content, m.arguments, m.resources);
  // Merged this early because the provider, hosts, DNS and rule steps below all draw on the
  // result.
  const MitmMergeResult merged = mergeMitmModules(st.mitm.hostname, contents);
  c["mitm"] = st.mitm.coreJson(merged.mitm);
  if (!c.contains("profile") || c["profile"].is_null()) c["profile"] = Json::object();
  // 16-18: providers.
  OrderedMap<QString, Json> moduleFileProviders;
  // Module providers of type "file" are held back and injected after confinement, because
  // confineProviders would replace their paths. The others join the section now, replace profile
  // entries of the same name and are confined with the rest.
  Json moduleOthers = Json::object();
  for (const auto& [name, def] : merged.ruleProviders) {
    if (def.is_object() && def.contains("type") && def["type"] == "file") moduleFileProviders.insert(name, def);
    else moduleOthers[toStd(name)] = def;
  }
  if (!moduleOthers.empty()) {
    Json rp = mapOr(c, "rule-providers");
    putOver(rp, moduleOthers);
    c["rule-providers"] = rp;
  }
  confineProviders(c, s, "proxy-providers", "proxies");
  confineProviders(c, s, "rule-providers", "rules");
  injectUnconfined(c, "proxy-providers", s.injectedProxyProviders);
  OrderedMap<QString, Json> ruleInjected = s.injectedRuleProviders;
  for (const auto& [k, v] : moduleFileProviders) ruleInjected.insert(k, v);
  injectUnconfined(c, "rule-providers", ruleInjected);
  // Setting a key on a list or scalar would throw, so such a value is replaced first.
  if (!c["profile"].is_object()) c["profile"] = Json::object();
  c["profile"]["store-selected"] = false;
  // 20: geodata and user agent.
  c["geox-url"] = geoResourceUrlMapRaw(st.geoXUrl);
  c["global-ua"] = toStd(st.globalUa.value_or(s.defaultUA));
  // 21: hosts.
  if (!c.contains("hosts") || c["hosts"].is_null()) c["hosts"] = Json::object();
  if (!c["hosts"].is_object()) throw FormatError(QStringLiteral("\"hosts\" is not a map"));
  for (const auto& [host, value] : st.hosts) {
    // A value with several parts becomes a list, a single one stays a text.
    const auto split = splitByMultipleSeparators(value);
    if (auto* list = std::get_if<QStringList>(&split)) c["hosts"][toStd(host)] = stringList(*list);
    else c["hosts"][toStd(host)] = toStd(std::get<QString>(split));
  }
  // Module hosts are written after the user's, so they win for the same host name.
  for (const auto& [host, v] : merged.network.hosts) c["hosts"][toStd(host)] = v.size() == 1 ? Json(toStd(v.first())) : stringList(v);
  // 22-24: DNS and NTP.
  Json dns = mapOr(c, "dns");
  // A profile that does not enable DNS gets a basic fake-ip setup, and one that does keeps its
  // own. The user's overrides follow and can change either.
  if (!(dns.contains("enable") && dns["enable"] == true))
    dns = mergeDnsOverride(dns, Json{{"enable", true}, {"enhanced-mode", "fake-ip"}, {"nameserver", stringList(defaultNameservers())}});
  dns = mergeDnsOverride(dns, DnsOverride::overrideJson(s.overrides.dns, s.overrides.dnsOverrideKeys));
  // User hosts force DNS on, even where an override has just switched it off.
  if (!st.hosts.isEmpty()) {
    dns["enable"] = true;
    dns["use-hosts"] = true;
  }
  merged.network.applyToDns(dns);
  c["dns"] = dns;
  const Json ntpOverride = NtpOverride::overrideJson(s.overrides.ntp, s.overrides.ntpOverrideKeys);
  if (!ntpOverride.empty()) {
    Json ntp = mapOr(c, "ntp");
    putOver(ntp, ntpOverride);
    c["ntp"] = ntp;
  }
  if (s.appendSystemDns) {
    Json ns = c["dns"].contains("nameserver") && c["dns"]["nameserver"].is_array() ? c["dns"]["nameserver"] : Json::array();
    // The search prevents a duplicate when the profile already lists the system resolver.
    if (std::find(ns.begin(), ns.end(), Json("system://")) == ns.end()) ns.push_back("system://");
    c["dns"]["nameserver"] = ns;
  }
  // 25: safe mode.
  if (s.safeMode) {
    c["listeners"] = Json::array();
    c["tunnels"] = Json::array();
    c["ss-config"] = "";
    c["vmess-config"] = "";
    c["tuic-server"] = Json{{"enable", false}};
    c["iptables"] = Json{{"enable", false}};
    c["dns"]["listen"] = "";
    if (c.contains("ntp") && c["ntp"].is_object()) c["ntp"]["write-to-system"] = false;
  }
  // 26: rule lines.
  QStringList ruleLines;
  // Unless the caller knows them, the names are those of the configuration as it stands at each
  // use: the stored groups of step 27 come between the added rules and the module rules.
  auto outboundsNow = [&]() -> QSet<QString> {
    if (s.outboundNames) return QSet<QString>(s.outboundNames->begin(), s.outboundNames->end());
    return outboundNamesOf(c);
  };
  // Rules given here replace the profile's entirely, and addedRules is then ignored.
  if (!s.rules.isEmpty()) {
    ruleLines = sanitizeRuleLines(s.rules);
  } else {
    const QStringList profileLines = textList(c.contains("rules") ? c["rules"] : Json());
    if (s.addedRules.isEmpty()) {
      ruleLines = profileLines;
    } else {
      const auto last = lastMatchTarget(profileLines);
      const auto defaultExit = s.defaultExitTarget ? s.defaultExitTarget : last;
      const QString* matchEntry = s.exitTargets.find(QStringLiteral("MATCH"));
      // An exit chosen for "MATCH" takes precedence over the profile's last MATCH target.
      const std::optional<QString> matchExit = matchEntry ? std::optional<QString>(*matchEntry) : last;
      const auto resolve = exitTargetResolver(defaultExit, outboundsNow(), s.exitTargets);
      QList<Rule> rewritten;
      for (Rule r : s.addedRules) {
        // Custom exits go through the resolver. Otherwise a target spelled MATCH in any case is
        // replaced: with "Proxy" as the profile's last MATCH target and no chosen exit, the rule
        // then points to "Proxy".
        if (r.customExit && r.ruleTarget) r.ruleTarget = resolve(*r.ruleTarget);
        else if (matchExit && r.ruleTarget && r.ruleTarget->toUpper() == QLatin1String("MATCH")) r.ruleTarget = matchExit;
        rewritten << r;
      }
      // The core takes the first rule that fits, so added lines must precede the profile's, whose
      // MATCH would catch everything.
      ruleLines = sanitizeRuleLines(rewritten) + profileLines;
    }
  }
  // 27-28: groups and test URL.
  if (!s.proxyGroups.isEmpty()) {
    Json groups = Json::array();
    for (const auto& g : s.proxyGroups) groups.push_back(g.definition());
    c["proxy-groups"] = groups;
  }
  // Runs after the stored groups are in place, so they receive the URL too. Providers without a
  // "health-check" map are not given one.
  if (auto url = panel::validTestUrl(s.testUrlOverride)) {
    if (c.contains("proxy-groups") && c["proxy-groups"].is_array())
      for (auto& g : c["proxy-groups"])
        if (g.is_object()) g["url"] = toStd(*url);
    if (c.contains("proxy-providers") && c["proxy-providers"].is_object())
      for (auto& [name, p] : c["proxy-providers"].items())
        if (p.is_object() && p.contains("health-check") && p["health-check"].is_object()) p["health-check"]["url"] = toStd(*url);
  }
  // 29-30: module rule lines first.
  QStringList moduleLines = merged.rules;
  if (!merged.exits.isEmpty()) {
    // Searches the assembled lines, so an added MATCH rule counts here as well as the profile's.
    const auto defaultExit = s.defaultExitTarget ? s.defaultExitTarget : lastMatchTarget(ruleLines);
    moduleLines = mitmRulesWithExits(merged.rules, merged.exits, exitTargetResolver(defaultExit, outboundsNow(), s.exitTargets));
  }
  Json rules = Json::array();
  for (const auto& l : moduleLines) rules.push_back(toStd(l));
  for (const auto& l : ruleLines) rules.push_back(toStd(l));
  c["rules"] = std::move(rules);
  return c;
}

ProfileBuildResult buildRealProfile(const MakeRealProfileState& state) {
  const Json config = buildRealProfileConfig(state);
  ProfileBuildResult out;
  const std::string text = writeYamlUtf8(config);
  out.yaml = QString::fromUtf8(text.data(), qsizetype(text.size()));
  // Computed over the exact text returned, so it changes whenever the YAML does.
  out.md5 = toMd5(out.yaml);
  out.counts = configCountsOf(config);
  return out;
}

QFuture<ProfileBuildResult> makeRealProfileTask(MakeRealProfileState state) {
  // The task owns the moved state, so the caller need not keep anything alive.
  return storage::runInBackground([state = std::move(state)] { return buildRealProfile(state); });
}

}  // namespace ks::build
