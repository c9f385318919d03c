/*
 * Reads proxy groups and proxies from JSON, shows a group as editable YAML, and answers questions
 * about how groups refer to each other. The editing path is a round trip: definition builds the
 * visible mapping, definitionYaml prints it, and withDefinitionYaml merges the edited text back
 * over the stored group. That merge calls definition again to learn which keys the user could see,
 * so the two must stay in step. The last two functions walk group references, and both guard
 * against loops.
 */
#include "proxy_group.h"
#include "verdane/common/storage/ids.h"
#include "verdane/common/yaml/yaml.h"
#include <QHash>
#include <QSet>

namespace ks {

namespace group_codec {
// Strict about shape: anything but a map throws. usePositionOf is the lenient counterpart for text
// typed by the user.
std::optional<OrderedMap<QString, int64_t>> readUsePosition(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  OrderedMap<QString, int64_t> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.insert(toQ(it.key()), codec::truncInt(it.value()));
  return out;
}
Json writeUsePosition(const std::optional<OrderedMap<QString, int64_t>>& m) {
  // Unset is written as null and an empty map as {}, which keeps the two apart.
  if (!m) return nullptr;
  Json out = Json::object();
  for (const auto& [k, v] : *m) out[k.toStdString()] = v;
  return out;
}
}  // namespace group_codec

// Name and type are checked before the general decoding so that a bad group fails with a message
// naming the field.
ProxyGroup ProxyGroup::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  auto name = j.find("name");
  if (name == j.end() || !name->is_string()) throw FormatError(QStringLiteral("A proxy group needs a text \"name\""));
  auto type = j.find("type");
  if (type == j.end() || type->is_null()) throw FormatError(QStringLiteral("A proxy group needs a \"type\""));
  ProxyGroup g = recordFromJson<ProxyGroup>(j);
  auto id = j.find("id");
  // A group without an id gets a new one at each read, so reading the same JSON twice gives two
  // different ids.
  if (id == j.end() || id->is_null()) g.id = snowflake().id();
  auto all = j.find("include-all");
  // The combined flag turns on both separate ones, whatever they say themselves. Only a literal
  // true counts.
  if (all != j.end() && all->is_boolean() && all->get<bool>()) {
    g.includeAllProxies = true;
    g.includeAllProviders = true;
  }
  return g;
}

// Reduces the stored positions to those that change the outcome. With three proxies and positions
// -2, 1 and 3 for used providers a, b and c, the result is a at 0 and b at 1. Positions of
// providers not in use are dropped too, since the loop runs over the use list.
std::optional<OrderedMap<QString, int64_t>> ProxyGroup::effectiveUsePosition() const {
  const int64_t n = proxies ? proxies->size() : 0;
  if (!use || !usePosition) return std::nullopt;
  OrderedMap<QString, int64_t> out;
  for (const auto& p : *use) {
    const int64_t* pos = usePosition->find(p);
    if (!pos) continue;
    // Negative positions mean "first"; a position at or past the end is the default (after
    // all proxies), so it is left out. With no proxies every provider comes after them.
    const int64_t at = *pos < 0 ? 0 : *pos;
    if (at >= n) continue;
    out.insert(p, at);
  }
  if (out.isEmpty()) return std::nullopt;
  return out;
}

// Leaves out whatever is unset, empty or without meaning for the group type. withDefinitionYaml
// takes a key missing here as not shown to the user, so a new condition here also changes what an
// edit preserves.
Json ProxyGroup::definition() const {
  Json d = Json::object();
  auto text = [&](const char* k, const std::optional<QString>& v) {
    if (v && !v->isEmpty()) d[k] = v->toStdString();
  };
  d["name"] = name.toStdString();
  d["type"] = enumWire(type).toStdString();
  if (proxies && !proxies->isEmpty()) d["proxies"] = codec::writeTextList(*proxies);
  if (use && !use->isEmpty()) d["use"] = codec::writeTextList(*use);
  if (auto up = effectiveUsePosition()) d["use-position"] = group_codec::writeUsePosition(up);
  text("url", url);
  if (interval) d["interval"] = *interval;
  if (timeout) d["timeout"] = *timeout;
  if (maxFailedTimes) d["max-failed-times"] = *maxFailedTimes;
  text("empty-fallback", emptyFallback);
  if (lazy) d["lazy"] = *lazy;
  if (disableUDP) d["disable-udp"] = *disableUDP;
  text("filter", filter);
  text("exclude-filter", excludeFilter);
  text("exclude-type", excludeType);
  text("expected-status", expectedStatus);
  // Written only when true, so false and unset look the same in the text, unlike hidden and lazy,
  // where a set false is shown.
  if (includeAllProxies.value_or(false)) d["include-all-proxies"] = true;
  if (includeAllProviders.value_or(false)) d["include-all-providers"] = true;
  if (hidden) d["hidden"] = *hidden;
  text("icon", icon);
  if (type == GroupType::URLTest && tolerance) d["tolerance"] = *tolerance;
  if (type == GroupType::Selector) text("default-selected", defaultSelected);
  if (type == GroupType::LoadBalance) {
    if (strategy) d["strategy"] = enumWire(*strategy).toStdString();
    // An unset strategy also differs from roundRobin, so the hash key is then shown.
    if (strategy != LoadBalanceStrategy::roundRobin) text("hash-key", hashKey);
  }
  return d;
}

QString ProxyGroup::definitionYaml() const { return writeYaml(definition()); }

namespace {
// YAML reads an unquoted 123 as a number, while names and patterns are text; this gives such
// values a text form.
std::string textFormOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return plainKeyText(v);
}
}  // namespace

// Builds the edited group from three layers: stored fields the user could not see, the edited
// mapping, and finally the identity of this group. Throws when the text is not a mapping with a
// usable name and a text type.
ProxyGroup ProxyGroup::withDefinitionYaml(const QString& text) const {
  const Json parsed = loadPlainYaml(text);
  auto bad = [] { return FormatError(QStringLiteral("Not a proxy group mapping")); };
  if (!parsed.is_object()) throw bad();
  auto n = parsed.find("name");
  auto t = parsed.find("type");
  if (n == parsed.end() || !(n->is_string() || n->is_number())) throw bad();
  if (t == parsed.end() || !t->is_string()) throw bad();
  const Json current = toJson();
  const Json shown = definition();
  Json m = Json::object();
  // Only hidden fields are carried over, so deleting a visible line really clears that field,
  // while a tolerance stored on a Selector group survives the edit. "use-position" is excluded
  // because definition may omit it for having no effect, and the old positions must not return by
  // that route.
  for (auto it = current.begin(); it != current.end(); ++it)
    if (!shown.contains(it.key()) && it.key() != "use-position") m[it.key()] = it.value();
  for (auto it = parsed.begin(); it != parsed.end(); ++it) m[it.key()] = it.value();
  // A name typed as 2024 becomes the text "2024". Null is left alone rather than turned into text.
  for (const char* k : {"name", "url", "filter", "exclude-filter", "exclude-type", "expected-status", "hash-key",
                        "default-selected", "empty-fallback", "icon"}) {
    auto it = parsed.find(k);
    if (it != parsed.end() && !it->is_null() && !it->is_string()) m[k] = textFormOf(*it);
  }
  for (const char* k : {"proxies", "use"}) {
    auto it = parsed.find(k);
    if (it != parsed.end() && it->is_array()) {
      Json list = Json::array();
      for (const auto& e : *it) list.push_back(textFormOf(e));
      m[k] = list;
    }
  }
  // Goes through the lenient reader before decoding, so a position typed as the text "2" becomes a
  // number and an unreadable one is dropped.
  if (parsed.contains("use-position")) m["use-position"] = group_codec::writeUsePosition(usePositionOf(parsed["use-position"]));
  // Set after the merge so that an "id" typed into the text cannot change which group this is;
  // profileId and order are restored below for the same reason.
  m["id"] = id;
  ProxyGroup g = ProxyGroup::fromJson(m);
  g.profileId = profileId;
  g.order = order;
  // Has to come last, because the positions are measured against the edited proxies and use lists.
  g.usePosition = g.effectiveUsePosition();
  return g;
}

// Keys found in renames are stored under their new name, others as they are. A position that does
// not parse as a decimal integer loses only its own entry.
std::optional<OrderedMap<QString, int64_t>> usePositionOf(const Json& value, const OrderedMap<QString, QString>& renames) {
  if (!value.is_object()) return std::nullopt;
  OrderedMap<QString, int64_t> out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    QString key = toQ(it.key());
    if (const QString* r = renames.find(key)) key = *r;
    const QString v = toQ(textFormOf(it.value()));
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok, 10);
    if (ok) out.insert(key, n);
  }
  return out;
}

Proxy Proxy::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  for (const char* k : {"name", "type"}) {
    auto it = j.find(k);
    if (it == j.end() || !it->is_string()) throw FormatError(QStringLiteral("A proxy needs a text \"%1\"").arg(QLatin1String(k)));
  }
  return recordFromJson<Proxy>(j);
}

namespace GroupTypeExt {
// Ignores case and accepts both the hyphenated and the joined spelling, so "url-test" and
// "URLTest" give the same type. The error quotes the text as it was passed in.
GroupType parse(const QString& text) {
  const QString t = text.toLower();
  if (t == QLatin1String("url-test") || t == QLatin1String("urltest")) return GroupType::URLTest;
  if (t == QLatin1String("select") || t == QLatin1String("selector")) return GroupType::Selector;
  if (t == QLatin1String("fallback")) return GroupType::Fallback;
  if (t == QLatin1String("load-balance") || t == QLatin1String("loadbalance")) return GroupType::LoadBalance;
  if (t == QLatin1String("relay")) return GroupType::Relay;
  throw ArgumentError(QStringLiteral("\"%1\" is not a proxy group type").arg(text));
}
const QStringList& valueList() {
  static const QStringList names{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"};
  return names;
}
std::optional<GroupType> getGroupType(const QString& engineTypeName) { return enumTryName<GroupType>(engineTypeName); }
}  // namespace GroupTypeExt

// Follows each group's shown selection until lookup knows no group by that name, which makes it
// the final choice. If A shows B and B shows node1, the result is node1 with the test URL of B.
// For a non-empty name the group flag is set even when the first lookup finds nothing.
SelectionState resolveRealSelection(const QString& name,
                                    const std::function<std::optional<GroupSelectionInfo>(const QString&)>& lookup) {
  SelectionState s{name, false, std::nullopt, false};
  if (name.isEmpty()) return s;
  s.group = true;
  QSet<QString> seen;
  while (true) {
    auto info = lookup(s.name);
    if (!info) break;
    // Without this test a loop would never end. With A showing B and B showing A, the walk stops
    // at A with cycle set.
    if (seen.contains(s.name)) {
      s.cycle = true;  // a selection that leads back to itself: stop where the loop closes
      break;
    }
    seen.insert(s.name);
    if (info->shownSelection.isEmpty()) break;
    s.name = info->shownSelection;
    s.testUrl = info->testUrl;
  }
  return s;
}

// Returns the groups along one loop through start, beginning with start, or an empty list. If A
// lists B and B lists A, the result is A, B; a group that lists itself gives just its own name.
// The lookup table points into the groups argument, so it is valid only during the call.
QStringList groupLoopOf(const QString& start, const QList<ProxyGroup>& groups) {
  QHash<QString, const ProxyGroup*> byName;
  for (const auto& g : groups) byName.insert(g.name, &g);
  // Depth-first search for a path from start's members back to start.
  QStringList path;
  QSet<QString> done;
  std::function<bool(const QString&)> visit = [&](const QString& name) -> bool {
    const ProxyGroup* g = byName.value(name);
    if (!g || !g->proxies) return false;
    for (const auto& member : *g->proxies) {
      if (member == start) {
        path.prepend(name);
        return true;
      }
      // Members that are not groups end the search on that branch. Marking a group before visiting
      // it means it is expanded at most once, so a loop among other groups that never reaches
      // start still terminates and is not reported.
      if (!byName.contains(member) || done.contains(member)) continue;
      done.insert(member);
      if (visit(member)) {
        path.prepend(name);
        return true;
      }
    }
    return false;
  };
  done.insert(start);
  if (visit(start)) return path;
  return {};
}

}  // namespace ks
