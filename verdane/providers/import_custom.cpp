/*
 * Turns the bytes of a foreign YAML configuration into the records of a custom profile, without
 * storing anything. The document is checked first; then providers and proxies are matched against
 * what the app holds, which yields maps from written to final names. Groups, rules and overrides
 * are built after that, because they pass their references through those maps. An entry whose
 * decoding fails ends the whole import, so no partial result comes back. Separately, share-link
 * definitions are given new ids and free names.
 */
#include "verdane/providers/import_custom.h"
#include "verdane/common/storage/ids.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/models/config/references.h"
#include "verdane/providers/custom_naming.h"
#include <QStringDecoder>

namespace ks {

// The base class is initialised before the members, so the message is formatted while key and
// detail still hold their text; the moves that empty them come afterwards.
CustomImportException::CustomImportException(CustomImportIssue issue, QString key, QString detail)
    : AppException(QStringLiteral("custom_import"),
                   QStringLiteral("CustomImportException(%1, %2, %3)").arg(enumName(issue), key, detail)),
      issue_(issue),
      key_(std::move(key)),
      detail_(std::move(detail)) {}

QString CustomImportException::toString() const { return message(); }

namespace {

using Renames = OrderedMap<QString, QString>;

// A mapping with none of these top-level keys is refused as unreadable; one is enough, whatever
// its value.
const char* const kImportKeys[] = {"proxies", "proxy-groups", "proxy-providers", "rule-providers",
                                   "rules",   "dns",          "ntp",             "sniffer"};

// A value's text form: text as it is, other scalars in their JSON form.
QString textOf(const Json& v) {
  // dump() would put quotes around a string, so text is returned directly, while the number 8080
  // becomes "8080" and true becomes "true".
  if (v.is_string()) return toQ(v.get_ref<const std::string&>());
  return toQ(v.dump());
}

// Absent and null both give nullopt, but an empty string counts as present, so callers pick their
// own default.
std::optional<QString> textAt(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  return textOf(*it);
}

// A copy of map whose listed entries that are present, not null and not text become text.
Json stringified(Json map, std::initializer_list<const char*> keys) {
  // YAML may yield a number or boolean where the decoders are to receive text: an expected-status
  // of 204 becomes "204".
  for (const char* k : keys) {
    auto it = map.find(k);
    if (it != map.end() && !it->is_null() && !it->is_string()) *it = toStd(textOf(*it));
  }
  return map;
}

std::optional<Json> mapOf(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  return value;
}

template <class F>
auto decodeEntry(const QString& key, F decode) -> decltype(decode()) {
  // The specific catch comes first so that an import exception raised inside decode keeps its own
  // issue and key; any other failure is wrapped as an entry issue under the given key.
  try {
    return decode();
  } catch (const CustomImportException&) {
    throw;
  } catch (...) {
    throw CustomImportException(CustomImportIssue::entry, key, core::compactError(std::current_exception()));
  }
}

// A name without a mapping comes back unchanged, so references to things the import did not rename
// survive.
QString renamed(const Renames& renames, const QString& name) {
  const QString* r = renames.find(name);
  return r ? *r : name;
}

// The text form of each element, renamed, repeats dropped (first kept); a non-list gives none.
QStringList renamedList(const Json& value, const Renames& renames) {
  // Repeats are tested after renaming because two written names can share one final name: [A, B]
  // with B renamed to A gives [A].
  QStringList out;
  if (!value.is_array()) return out;
  for (const auto& e : value) {
    const QString n = renamed(renames, textOf(e));
    if (!out.contains(n)) out << n;
  }
  return out;
}

// renames has an entry for each provider added or reused, even when label and key are equal.
// Skipped providers have none, and proxyProvidersOptions relies on that to pass over them.
struct ProvidersRead {
  QList<ImportEntry> entries;
  Renames renames;
};

// Decides for each provider whether a stored item is reused or a new one is needed. Only http
// entries with a URL can be reused. With an age key, both key and URL must match; without one, the
// URL is enough. If {K1, u} is stored as A, an entry with u and no key maps to A, while u with K2
// gets a label of its own.
ProvidersRead importProviders(const Json& section, const QSet<QString>& labels, const char* payloadKey,
                              bool withAgeKey, const OrderedMap<ImportSource, QString>& sources) {
  ProvidersRead out;
  if (!section.is_object()) return out;
  QSet<QString> taken = labels;
  OrderedMap<ImportSource, QString> bySource = sources;
  OrderedMap<QString, QString> byUrl;
  // When stored sources share a URL under different age keys, the first in order answers lookups
  // made without a key.
  for (const auto& [source, label] : sources)
    if (!byUrl.contains(source.url)) byUrl.insert(source.url, label);
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString key = toQ(it.key());
    const Json& value = it.value();
    if (!value.is_object() || key.trimmed().isEmpty()) continue;
    const std::optional<QString> type = textAt(value, "type");
    const QString url = type == QStringLiteral("http") ? textAt(value, "url").value_or(QString()).trimmed() : QString();
    const QString ageKey =
        withAgeKey && !url.isEmpty() ? textAt(value, "age-secret-key").value_or(QString()).trimmed() : QString();
    std::optional<QString> existing;
    if (!url.isEmpty()) {
      const QString* found = !ageKey.isEmpty() ? bySource.find(ImportSource{ageKey, url}) : byUrl.find(url);
      if (found) existing = *found;
    }
    // A reused provider yields a rename but no entry, so groups that use it will point at the
    // stored label.
    if (existing) {
      out.renames.insert(key, *existing);
      continue;
    }
    const QString label = uniqueLabelFor(key, key, [&taken](const QString& l) { return taken.contains(l); });
    taken.insert(label);
    if (!url.isEmpty()) {
      // The new source joins the lookups at once, so a later provider of the same document with
      // this URL, and no key or the same key, reuses the label instead of adding a second entry.
      bySource.insert(ImportSource{ageKey, url}, label);
      if (!byUrl.contains(url)) byUrl.insert(url, label);
    }
    QString content;
    auto payload = value.find("payload");
    // Only an inline list is carried over, wrapped again under payloadKey. For other kinds content
    // stays empty, and the entry is still added.
    if (type == QStringLiteral("inline") && payload != value.end() && payload->is_array())
      content = writeYaml(Json{{payloadKey, *payload}});
    out.entries << ImportEntry{ageKey, content, label, url};
    out.renames.insert(key, label);
  }
  return out;
}

ProxyGroup importGroup(Json map, const QString& finalName, const Renames& proxyRenames,
                       const Renames& providerRenames) {
  // Kept from before the rename, so that a decode failure names the group as the document writes
  // it.
  const QString writtenName = textAt(map, "name").value_or(QString());
  map["id"] = 0;
  map["name"] = toStd(finalName);
  // A value that is not a list becomes an empty list here, as renamedList returns nothing for it.
  if (map.contains("proxies")) map["proxies"] = toJson(renamedList(map["proxies"], proxyRenames));
  if (map.contains("use")) map["use"] = toJson(renamedList(map["use"], providerRenames));
  std::optional<Json> usePosition;
  // Taken out before decoding because it may refer to providers by their written names;
  // usePositionOf resolves it with the renames once the group exists.
  if (auto it = map.find("use-position"); it != map.end()) {
    usePosition = *it;
    map.erase(it);
  }
  if (auto it = map.find("default-selected"); it != map.end() && !it->is_null())
    *it = toStd(renamed(proxyRenames, textOf(*it)));
  map = stringified(std::move(map), {"name", "url", "filter", "exclude-filter", "exclude-type", "expected-status",
                                     "hash-key", "default-selected", "empty-fallback", "icon"});
  ProxyGroup group = decodeEntry(writtenName, [&] { return ProxyGroup::fromJson(map); });
  if (usePosition) group.usePosition = usePositionOf(*usePosition, providerRenames);
  group.usePosition = group.effectiveUsePosition();
  return group;
}

bool isRuleTypeWord(const QString& head) {
  for (RuleAction a : enumValues<RuleAction>())
    if (enumWire(a) == head) return true;
  return false;
}

Rule importRule(const QString& text, const Renames& proxyRenames, const Renames& ruleProviderRenames) {
  // For "domain , a.com, P" the head is "DOMAIN": case and surrounding spaces are ignored for this
  // check, but Rule::parse receives the original text. An unknown type is reported with the whole
  // rule as its key.
  const QString head = text.section(QLatin1Char(','), 0, 0).trimmed().toUpper();
  if (!isRuleTypeWord(head)) throw CustomImportException(CustomImportIssue::ruleType, text);
  // Rule sets and targets go through separate maps, since a rule provider and a proxy may bear the
  // same name and be renamed differently.
  Rule rule = RuleReferences::renamedRuleSets(Rule::parse(text, 0), ruleProviderRenames);
  if (rule.ruleTarget) rule.ruleTarget = renamed(proxyRenames, *rule.ruleTarget);
  return rule;
}

ProxyProviderOptions proxyProviderOptions(const QString& name, const Json& value) {
  // Built up from an empty object, so that provider fields outside these options, such as type and
  // url, never reach fromJson.
  Json map = Json::object();
  if (auto hc = value.find("health-check"); hc != value.end() && hc->is_object()) {
    // Health-check settings are kept only when enable is the boolean true; false, a missing flag
    // or the text "true" leaves the whole block out.
    auto enable = hc->find("enable");
    if (enable != hc->end() && enable->is_boolean() && enable->get<bool>())
      map["health-check"] = stringified(*hc, {"url", "expected-status"});
  }
  for (const char* k : {"filter", "exclude-filter"})
    if (auto it = value.find(k); it != value.end() && !it->is_null()) map[k] = *it;
  if (auto ov = value.find("override"); ov != value.end() && ov->is_object())
    map["override"] = stringified(*ov, {"additional-prefix", "additional-suffix", "ip-version"});
  map = stringified(std::move(map), {"filter", "exclude-filter"});
  return decodeEntry(name, [&] { return ProxyProviderOptions::fromJson(map); });
}

OrderedMap<QString, ProxyProviderOptions> proxyProvidersOptions(const Json& section, const Renames& providerRenames) {
  OrderedMap<QString, ProxyProviderOptions> out;
  if (!section.is_object()) return out;
  const ProxyProviderOptions defaults;
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString key = toQ(it.key());
    const QString* label = providerRenames.find(key);
    if (!label || !it.value().is_object()) continue;
    ProxyProviderOptions options = proxyProviderOptions(key, it.value());
    // Options equal to the defaults are left out, so a label missing from the result means nothing
    // was customised.
    if (!(options == defaults)) out.insert(*label, options);
  }
  return out;
}

// The section's entries whose wire path is one of `keys`; dotted paths are kept nested under
// their parent (a parent that is a mapping stays, even when nothing under it is known).
template <class E>
Json knownKeys(const Json& section, bool upperFields = false) {
  // With a.b as the only path, {a: {b: 1, c: 2}, d: 3} becomes {a: {b: 1}}. A parent whose value
  // is not a mapping is dropped entirely.
  QSet<QString> paths;
  QSet<QString> parents;
  for (E k : enumValues<E>()) {
    const QString w = enumWire(k);
    paths.insert(w);
    if (const qsizetype dot = w.indexOf(QLatin1Char('.')); dot >= 0) parents.insert(w.left(dot));
  }
  Json out = Json::object();
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString key = toQ(it.key());
    if (!parents.contains(key)) {
      if (paths.contains(key)) out[it.key()] = it.value();
      continue;
    }
    if (!it.value().is_object()) continue;
    Json sub = Json::object();
    for (auto n = it.value().begin(); n != it.value().end(); ++n) {
      // Upper case serves the comparison only; the field is copied under the key as written.
      const QString field = upperFields ? toQ(n.key()).toUpper() : toQ(n.key());
      if (paths.contains(key + QLatin1Char('.') + field)) sub[n.key()] = n.value();
    }
    out[it.key()] = sub;
  }
  return out;
}

Renames changedOnly(const Renames& renames) {
  Renames out;
  for (const auto& [from, to] : renames)
    if (from != to) out.insert(from, to);
  return out;
}

ProfileOverrides importOverrides(const Json& document, const Renames& proxyRenames,
                                 OrderedMap<QString, ProxyProviderOptions> providerOptions,
                                 const Renames& ruleProviderRenames) {
  // Each section starts from its defaults with no override keys, so one that the document lacks
  // leaves nothing marked as overridden.
  ProfileOverrides o;
  o.dns = Dns{};
  o.ntp = Ntp{};
  o.sniffer = Sniffer{};
  o.tun = ProfileTun{};
  o.dnsOverrideKeys = {};
  o.ntpOverrideKeys = {};
  o.snifferOverrideKeys = {};
  o.tunOverrideKeys = {};
  o.proxyProviders = std::move(providerOptions);
  auto sectionOf = [&document](const char* key) -> std::optional<Json> {
    auto it = document.find(key);
    return it == document.end() ? std::nullopt : mapOf(*it);
  };
  if (auto dns = sectionOf("dns")) {
    // Filtering first keeps fields this app has no override key for out of the override parser.
    const QString text = writeYaml(knownKeys<DnsOverrideKey>(*dns));
    auto [record, keys] = decodeEntry(QStringLiteral("DNS"), [&] { return DnsOverride::applyOverrideYaml(o.dns, text); });
    o.dns = record;
    o.dnsOverrideKeys = keys;
  }
  if (auto ntp = sectionOf("ntp")) {
    const QString text = writeYaml(knownKeys<NtpOverrideKey>(*ntp));
    // The keys come first in this result, unlike the DNS one above, so the order of the bindings
    // matters.
    auto [keys, record] = decodeEntry(QStringLiteral("NTP"), [&] { return NtpOverride::applyOverrideYaml(o.ntp, text); });
    o.ntp = record;
    o.ntpOverrideKeys = keys;
  }
  if (auto sniffer = sectionOf("sniffer")) {
    const QString text = writeYaml(knownKeys<SnifferOverrideKey>(*sniffer, true));
    auto [keys, record] =
        decodeEntry(QStringLiteral("Sniffer"), [&] { return SnifferOverride::applyOverrideYaml(o.sniffer, text); });
    o.sniffer = record;
    o.snifferOverrideKeys = keys;
  }
  if (auto tun = sectionOf("tun")) {
    // TUN is decoded straight from the filtered mapping instead of through YAML text; a key is
    // marked as overridden by its presence there, not by its value.
    const Json known = knownKeys<TunOverrideKey>(*tun);
    o.tun = decodeEntry(QStringLiteral("TUN"), [&] { return ProfileTun::fromJson(known); });
    for (TunOverrideKey k : enumValues<TunOverrideKey>())
      if (known.contains(toStd(enumWire(k)))) o.tunOverrideKeys.insert(k);
  }
  // Runs once all sections are in place, because it rewrites the names they contain.
  o = ProfileOverridesReferences::renamedProxies(o, changedOnly(proxyRenames));
  return ProfileOverridesReferences::renamedRuleSets(o, changedOnly(ruleProviderRenames));
}

QList<Json> mappingsIn(const Json& document, const char* key) {
  QList<Json> out;
  auto it = document.find(key);
  if (it == document.end() || !it->is_array()) return out;
  // Elements that are not mappings are skipped, so positions in the result can differ from those
  // in the document.
  for (const auto& e : *it)
    if (e.is_object()) out << e;
  return out;
}

Json readDocument(const QByteArray& bytes) {
  // Stateless decoding also reports a sequence cut off at the end of the input, so a truncated
  // file is refused instead of being read with a replacement character.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw CustomImportException(CustomImportIssue::unreadable);
  Json document;
  try {
    document = loadStorableYaml(text);
  } catch (const YamlSyntaxError&) {
    throw CustomImportException(CustomImportIssue::unreadable);
  }
  if (!document.is_object()) throw CustomImportException(CustomImportIssue::unreadable);
  for (const char* k : kImportKeys)
    if (document.contains(k)) return document;
  throw CustomImportException(CustomImportIssue::unreadable);
}

}  // namespace

CustomProfileImport readCustomProfileImport(const CustomImportInput& input) {
  const Json document = readDocument(input.bytes);
  const CustomImportApp& app = input.app;
  // Returned for a missing section: null is neither list nor mapping, so the readers below find
  // nothing in it. It must outlive the references that at() hands out.
  const Json none;
  auto at = [&document, &none](const char* key) -> const Json& {
    auto it = document.find(key);
    return it == document.end() ? none : *it;
  };
  const ProvidersRead proxyProviders =
      importProviders(at("proxy-providers"), app.profileLabels, "proxies", true, app.profileSources);
  const ProvidersRead ruleProviders =
      importProviders(at("rule-providers"), app.ruleProviderLabels, "payload", false, app.ruleProviderSources);
  const QList<Json> groupMaps = mappingsIn(document, "proxy-groups");
  // Groups are passed along as extra entries so that their names are settled together with those
  // of the proxies.
  const ProxyImportResult proxies = importProxies(mappingsIn(document, "proxies"), app.proxies, app.groupNames, groupMaps);

  CustomProfileImport out;
  out.profiles = proxyProviders.entries;
  out.ruleProviders = ruleProviders.entries;
  out.proxies = proxies.added;
  out.dialers = proxies.dialers;
  if (const Json& rules = at("rules"); rules.is_array()) {
    for (const auto& r : rules) {
      // The action is known only after parsing, so a SUB-RULE is read in full before it is counted
      // and dropped, and a failure in any rule aborts the import.
      Rule rule = importRule(textOf(r), proxies.renames, ruleProviders.renames);
      if (rule.ruleAction == RuleAction::SUB_RULE) {
        ++out.droppedSubRules;
        continue;
      }
      out.rules << rule;
    }
  }
  // groupMaps is the same list that importProxies received, so index i picks the name meant for
  // this group.
  for (qsizetype i = 0; i < groupMaps.size(); ++i) {
    const QString finalName = i < proxies.extraNames.size() ? proxies.extraNames[i] : textAt(groupMaps[i], "name").value_or(QString()).trimmed();
    out.groups << importGroup(groupMaps[i], finalName, proxies.renames, proxyProviders.renames);
  }
  auto options = proxyProvidersOptions(at("proxy-providers"), proxyProviders.renames);
  out.overrides = importOverrides(document, proxies.renames, std::move(options), ruleProviders.renames);
  return out;
}

QList<CustomProxy> importedCustomProxies(const QList<Json>& definitions, const QList<CustomProxy>& existing,
                                         const QSet<QString>& groupNames) {
  // freeProxyName adds each name it returns, which keeps the batch free of clashes within itself:
  // with A already stored, two definitions named A become A-01 and A-02.
  QSet<QString> taken;
  for (const QString& b : RuleTargets::ruleTargetNames()) taken.insert(b);
  taken.unite(groupNames);
  for (const auto& p : existing) taken.insert(p.name());
  QList<CustomProxy> out;
  for (const auto& d : definitions) {
    const QString name = freeProxyName(linkProxyName(d), taken);
    CustomProxy p;
    p.id = snowflake().id();
    // A definition that is not a mapping is replaced by an empty one, so that the name can be set
    // on it.
    p.definition = d.is_object() ? d : Json::object();
    p.definition["name"] = toStd(name);
    out << p;
  }
  return out;
}

}  // namespace ks
