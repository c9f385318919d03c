/*
 * Compares proxy definitions by content, gives them free names and merges imported ones into a
 * stored list. Definitions are reduced to text keys: one over everything but name and dialer, one
 * over name, endpoint and credentials. importProxies uses both to recognise proxies that are
 * already stored, names the rest without clashes, and only then translates dialer links to the
 * final names. The set of taken names grows with every numbered name, so the order of entries
 * decides who keeps a plain name.
 */
#include "verdane/providers/custom_naming.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/providers/custom_graph.h"
#include <QRegularExpression>
#include <algorithm>
#include <unordered_set>

namespace ks {

namespace {

// Sorts keys at every level, so objects that differ only in key order give the same text.
// {"b":1,"a":[2]} becomes {"a":[2,],"b":1,}; the trailing commas mean the text is for comparing,
// not for parsing.
void canonical(const Json& j, std::string& out) {
  if (j.is_object()) {
    std::vector<const std::string*> keys;
    keys.reserve(j.size());
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(&it.key());
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    out += '{';
    for (const std::string* k : keys) {
      out += Json(*k).dump();
      out += ':';
      canonical(j.at(*k), out);
      out += ',';
    }
    out += '}';
  } else if (j.is_array()) {
    out += '[';
    for (const auto& v : j) {
      canonical(v, out);
      out += ',';
    }
    out += ']';
  } else {
    out += j.dump();
  }
}

// Numbers become their decimal text, so 443 and "443" are the same content.
Json weaklyTyped(const Json& j) {
  if (j.is_object()) {
    Json out = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = weaklyTyped(it.value());
    return out;
  }
  if (j.is_array()) {
    Json out = Json::array();
    for (const auto& v : j) out.push_back(weaklyTyped(v));
    return out;
  }
  // Only numbers are converted; true and "true" remain different content.
  if (j.is_number()) return j.dump();
  return j;
}

// Name and dialer are left out, so a renamed or relinked copy still has the same key. The
// definition must be an object, since erasing by key needs one.
std::string contentKeyOf(const Json& definition) {
  Json rest = definition;
  rest.erase("name");
  rest.erase("dialer-proxy");
  return canonicalDefinition(weaklyTyped(rest));
}

// Name, type, server, port and credentials; none without a server or for a type without credentials.
std::optional<std::string> identityOf(const Json& definition) {
  const CustomProxy proxy = CustomProxy::fromDefinition(definition);
  const std::optional<QString> server = proxy.server();
  if (!server || server->isEmpty()) return std::nullopt;
  const QList<ProxyField> credentials = proxy.accountKeys();
  if (credentials.isEmpty()) return std::nullopt;
  Json id = Json::array({toStd(definitionText(definition, "name")), toStd(definitionText(definition, "type")),
                         toStd(*server)});
  const std::optional<int64_t> port = proxy.port();
  // An absent port or credential is stored as null, which keeps every later part in its position
  // and distinct from an empty string.
  id.push_back(port ? Json(*port) : Json());
  for (ProxyField f : credentials) {
    const std::optional<Json> v = proxy.valueOf(f);
    id.push_back(v && !v->is_null() ? Json(v->is_string() ? v->get<std::string>() : v->dump()) : Json());
  }
  return id.dump();
}

QString trimmedName(const Json& entry) { return definitionText(entry, "name").trimmed(); }

}  // namespace

std::string canonicalDefinition(const Json& definition) {
  std::string out;
  canonical(definition, out);
  return out;
}

// A non-object, a missing key and a null all read as empty text, while other values give their
// JSON text, so a port of 443 reads as "443".
QString definitionText(const Json& definition, const char* key) {
  if (!definition.is_object()) return {};
  auto it = definition.find(key);
  if (it == definition.end() || it->is_null()) return {};
  if (it->is_string()) return toQ(it->get<std::string>());
  return toQ(it->dump());
}

// At most one name issue is reported, but a core rejection is added independently of it.
QList<CustomIssue> customProxyIssues(const CustomProxy& proxy, const QSet<QString>& groupNames,
                                     const QList<CustomProxy>& others, const std::optional<QString>& coreError) {
  QList<CustomIssue> out;
  const QString name = definitionText(proxy.definition, "name");
  if (name.isEmpty()) {
    out << EmptyNameIssue{};
  } else if (isReservedProxyName(name)) {
    out << ReservedNameIssue{name};
  } else if (groupNames.contains(name) ||
             std::any_of(others.begin(), others.end(), [&](const CustomProxy& o) {
               // Comparing ids lets the list of others include the proxy itself.
               return o.id != proxy.id && definitionText(o.definition, "name") == name;
             })) {
    out << DuplicateNameIssue{name};
  }
  if (coreError) out << CoreRejectedIssue{*coreError};
  return out;
}

namespace {
// Carries over fields that were added outside the link. With previous {"server":"a","udp":true},
// link {"server":"a"} and base {"server":"b"}, the result is {"server":"b","udp":true}. A field
// the old link had and the base lacks stays removed.
Json withUnlinked(const Json& base, const Json& previous, const Json& link) {
  Json copy = base;
  for (auto it = previous.begin(); it != previous.end(); ++it) {
    const std::string& key = it.key();
    if (!link.contains(key)) {
      if (!copy.contains(key)) copy[key] = it.value();
    } else if (it.value().is_object() && link.at(key).is_object() && copy.contains(key) && copy.at(key).is_object()) {
      copy[key] = withUnlinked(copy.at(key), it.value(), link.at(key));
    }
  }
  return copy;
}
}  // namespace

Json withUnlinkedFields(const Json& updated, const std::optional<Json>& previousLink, const Json& previous) {
  if (!previousLink || !previousLink->is_object() || !previous.is_object() || !updated.is_object()) return updated;
  // Fields of one proxy type are not carried into another, so a changed type takes the update as
  // it is.
  if (definitionText(updated, "type") != definitionText(previous, "type")) return updated;
  return withUnlinked(updated, previous, *previousLink);
}

// Two digits are a minimum: 3 gives "a-03" and 120 gives "a-120". The number is formatted apart
// from the name, so a "%1" within the name is left alone.
QString numberedName(const QString& name, int number) {
  return name + QLatin1Char('-') + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString freeProxyName(const QString& name, QSet<QString>& taken) {
  QString candidate = name;
  // Numbers are always added to the original name: with "a" and "a-01" taken, the result is
  // "a-02", not "a-01-01".
  for (int n = 1; taken.contains(candidate); ++n) candidate = numberedName(name, n);
  taken.insert(candidate);
  return candidate;
}

QString linkProxyName(const Json& definition) {
  // An empty name or a bare number suffix such as "-12" counts as unnamed.
  static const QRegularExpression unnamed(QStringLiteral("^(-\\d+)?$"));
  const QString name = trimmedName(definition);
  if (!unnamed.match(name).hasMatch()) return name;
  const auto server = definition.is_object() ? definition.find("server") : definition.end();
  if (definition.is_object() && server != definition.end() && !server->is_null())
    return definitionText(definition, "server");
  return definitionText(definition, "type");
}

ProxyImportResult importProxies(const QList<Json>& incoming, const QList<Json>& existing,
                                const QSet<QString>& reserved, const QList<Json>& extra) {
  ProxyImportResult result;
  std::unordered_map<std::string, QString> storedByContent;
  std::unordered_set<std::string> storedIdentities;
  QSet<QString> existingNames;
  for (const auto& e : existing) {
    const QString name = definitionText(e, "name");
    existingNames.insert(name);
    // Non-object entries also read as nameless, so this keeps them away from contentKeyOf.
    if (name.isEmpty()) continue;
    // When stored proxies share the same content, the first one's name is kept.
    storedByContent.try_emplace(contentKeyOf(e), name);
    if (auto id = identityOf(e)) storedIdentities.insert(*id);
  }

  QStringList linkNames;
  QSet<QString> wanted;
  for (const auto& d : incoming) {
    linkNames << linkProxyName(d);
    if (!existingNames.contains(linkNames.last()) && !reserved.contains(linkNames.last())) wanted.insert(linkNames.last());
  }
  for (const auto& x : extra) {
    const QString n = trimmedName(x);
    if (!existingNames.contains(n)) wanted.insert(n);
  }
  QSet<QString> taken = existingNames;
  // Wanted names count as taken, so numbering cannot steal them. For new, differing proxies "a",
  // "a", "a-01", the second becomes "a-02" and the third keeps "a-01".
  taken.unite(reserved).unite(wanted);
  for (const QString& r : RuleTargets::ruleTargetNames()) taken.insert(r);
  QSet<QString> claimed;
  // The first entry to ask for a wanted name gets it unchanged; later ones are numbered.
  auto claim = [&](const QString& n) {
    if (wanted.contains(n) && !claimed.contains(n)) {
      claimed.insert(n);
      return n;
    }
    return freeProxyName(n, taken);
  };

  std::unordered_map<std::string, QString> seen;  // link name and content of an earlier incoming proxy
  QStringList finals;
  for (qsizetype i = 0; i < incoming.size(); ++i) {
    const QString& n = linkNames[i];
    Json candidate = incoming[i].is_object() ? incoming[i] : Json::object();
    candidate.erase("dialer-proxy");
    candidate["name"] = toStd(n);
    const std::string content = contentKeyOf(candidate);
    const std::string seenKey = toStd(n) + '\n' + content;
    QString final;
    // Matching content maps to the stored name, even if the names differ. Matching identity
    // already includes the name, so that name stands. Neither adds a definition.
    if (auto it = storedByContent.find(content); it != storedByContent.end()) {
      final = it->second;
    } else if (auto id = identityOf(candidate); id && storedIdentities.count(*id)) {
      final = n;
    } else if (auto s = seen.find(seenKey); s != seen.end()) {
      final = s->second;
    } else {
      final = isReservedProxyName(n) || reserved.contains(n) ? freeProxyName(n, taken) : claim(n);
      seen.emplace(seenKey, final);
      candidate["name"] = toStd(final);
      result.added << candidate;
    }
    const QString received = definitionText(incoming[i], "name");
    // Renames are keyed by the name as received, untrimmed, and the first entry wins when a name
    // repeats.
    if (!result.renames.contains(received)) result.renames.insert(received, final);
    finals << final;
  }
  for (const auto& x : extra) {
    const QString final = claim(trimmedName(x));
    const QString received = definitionText(x, "name");
    if (!result.renames.contains(received)) result.renames.insert(received, final);
    result.extraNames << final;
  }
  // Links wait until all renames are known, because a dialer may come later in the list or among
  // the extras. A dialer that was not imported keeps its name.
  for (qsizetype i = 0; i < incoming.size(); ++i) {
    const QString dialer = definitionText(incoming[i], "dialer-proxy");
    if (dialer.isEmpty() || result.dialers.contains(finals[i])) continue;
    result.dialers.insert(finals[i], result.renames.value(dialer, dialer));
  }
  return result;
}

SingleProxyImport importProxy(const Json& definition, const QList<Json>& existing, const QSet<QString>& groupNames) {
  ProxyImportResult r = importProxies({definition}, existing, groupNames);
  SingleProxyImport out;
  if (!r.added.isEmpty()) out.definition = r.added.first();
  // The name is set even when the proxy was already stored and nothing was added.
  out.name = r.renames.isEmpty() ? QString() : r.renames.entries().front().second;
  return out;
}

}  // namespace ks
