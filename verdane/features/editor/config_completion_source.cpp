/*
 * Completes a YAML configuration at the caret from a schema, from names declared in the document
 * and from its words. complete splits the caret line, gets the path of enclosing keys and list
 * items from scopeFor, follows it through the schema and lets a Run offer keys, values or parts of
 * a rule. Declared names are read when a candidate list asks for them. Lines, names and scope are
 * cached with the document version they belong to; after an edit, names and scope are carried
 * forward where the edit cannot have changed them.
 */
#include "verdane/features/editor/config_completion_source.h"

#include "platform/base/regex.h"
#include "verdane/features/editor/completion_matcher.h"
#include "verdane/models/config/config_enums.h"

#include <QRegularExpression>
#include <algorithm>

namespace ks::features {

using scrivane::ScrivaneCompletion;
using scrivane::ScrivaneCompletionRequest;
using scrivane::ScrivaneSnippet;
using scrivane::ScrivaneSuggestion;
using Suggestions = QList<ScrivaneSuggestion>;

namespace detail {

namespace {

// Stored as an int in DocumentNames::sections and cast back in namesFollowEdit. The value other
// stands for top-level keys that declare no names.
enum class Section { other, proxies, groups, proxyProviders, ruleProviders, subRules };

Section sectionOf(const std::optional<QString>& key) {
  if (!key) return Section::other;
  if (*key == u"proxies") return Section::proxies;
  if (*key == u"proxy-groups") return Section::groups;
  if (*key == u"proxy-providers") return Section::proxyProviders;
  if (*key == u"rule-providers") return Section::ruleProviders;
  if (*key == u"sub-rules") return Section::subRules;
  return Section::other;
}

// These two hold lists whose items carry a name and a type; the remaining name sections are
// mappings whose keys are the names.
bool isItemSection(Section s) { return s == Section::proxies || s == Section::groups; }

// Whether the text continues at `at` with "name", "type" or a quote: the keys an item is read by.
bool continuesWithItemKey(const QString& t, int at) {
  if (at >= t.size()) return false;
  if (t[at] == u'\'' || t[at] == u'"') return true;
  // A loose filter that also lets "name-x" through; the exact comparison follows once the line is
  // parsed.
  const QStringView rest = QStringView(t).mid(at);
  return rest.startsWith(u"name") || rest.startsWith(u"type");
}

}  // namespace

// Reads the declared names in one pass, without building a tree. Line numbers start at 0 for the
// first line lineAt gives, so a single section can be read by itself, as namesFollowEdit does.
DocumentNames readDocumentNames(int count, const YamlDocumentLines::LineAt& lineAt) {
  // Quoted values are tried first, so a comma inside quotes does not end them: {name: "a, b",
  // type: ss} gives the name "a, b" and the type "ss".
  static const QRegularExpression flowEntry(
      withEcmaScriptSpaces(u"(?:^|[{,])\\s*(name|type)\\s*:\\s*('[^']*'|\"[^\"]*\"|[^,}]*)"));
  struct Item {
    int column = 0;
    QString name, type;
  };
  DocumentNames out;
  Section section = Section::other;
  int itemIndent = -1, keyColumn = -1;  // -1: not seen in this section yet
  std::optional<Item> item;
  // Files the open item under the current section and forgets it, so a second call does nothing.
  // It has to run before the section changes, or a group would land among the proxies. An item
  // without a name is dropped.
  auto close = [&] {
    if (item && !item->name.isEmpty()) {
      auto& map = section == Section::groups ? out.groups : out.proxies;
      // The first item of a name wins; a later one does not change its type.
      if (!map.contains(item->name)) map.insert(item->name, item->type);
    }
    item.reset();
  };
  auto listOf = [&]() -> QStringList& {
    return section == Section::proxyProviders ? out.proxyProviders
           : section == Section::ruleProviders ? out.ruleProviders
                                                : out.subRules;
  };

  for (int i = 0; i < count; ++i) {
    const QString& t = lineAt(i);
    int lead = 0;
    while (lead < t.size() && t[lead] == u' ') ++lead;
    if (lead == t.size()) continue;
    // A list marker is a dash followed by a space or by the line's end, so "---" and "-1" are
    // none.
    const bool dash = t[lead] == u'-' && (lead + 1 == t.size() || t[lead + 1] == u' ');
    // Most lines of a large document need no parsing at all.
    bool parse = false;
    // Column 0 may open a section. Inside a list of items, a line counts when it has a dash or may
    // hold a name or type at the open item's key column; inside a mapping of names, when it stands
    // at the first key's column. The rest is skipped on its leading spaces and first characters.
    if (lead == 0 && !dash)
      parse = true;
    else if (isItemSection(section))
      parse = dash || (item && lead == item->column && continuesWithItemKey(t, lead));
    else if (section != Section::other)
      parse = !dash && !(keyColumn >= 0 && keyColumn != lead);
    if (!parse) continue;
    const auto l = YamlLine::parse(t);
    if (!l) continue;

    // A dash at column 0 does not end the section, so a list written without indentation below its
    // key still belongs to it.
    if (l->indent == 0 && !l->isItem) {
      close();
      section = sectionOf(l->key);
      // Sections without names are recorded too: namesFollowEdit needs their first lines to tell
      // where a name section ends.
      out.sections.push_back({i, section != Section::other, int(section)});
      itemIndent = -1;
      keyColumn = -1;
      continue;
    }
    if (isItemSection(section)) {
      if (l->isItem) {
        // The first dash sets the depth of the items. Deeper dashes, such as the members listed
        // inside a group, open no item.
        if (itemIndent < 0) itemIndent = l->indent;
        if (l->indent == itemIndent) {
          close();
          // For "  - name: a" the keys stand at column 4, so a "type" at column 4 on a later line
          // belongs to this item, and one nested deeper does not.
          item = Item{l->keyIndent, {}, {}};
          // An item in braces is read from this line and closed at once, so no later line can add
          // to it.
          if (l->text.startsWith(u'{')) {
            auto it = flowEntry.globalMatch(l->text);
            while (it.hasNext()) {
              const auto m = it.next();
              (m.captured(1) == u"name" ? item->name : item->type) = unquoteYaml(m.captured(2));
            }
            close();
            continue;
          }
        }
      }
      // Not an else branch: the line with the dash often holds the item's first key as well.
      if (item && l->keyIndent == item->column && l->key) {
        if (*l->key == u"name") item->name = *l->value;
        else if (*l->key == u"type") item->type = *l->value;
      }
    } else if (section != Section::other) {
      if (l->isItem || !l->key) continue;
      // The first key fixes the column of the names. Keys below it, such as a provider's own
      // settings, stand deeper and are not taken.
      if (keyColumn < 0) keyColumn = l->indent;
      if (l->indent == keyColumn) listOf().append(*l->key);
    }
  }
  // The last item has no following dash or section to close it.
  close();
  return out;
}

}  // namespace detail

namespace {

// The example is shown as the suggestion's detail; an empty one leaves the detail out.
struct RuleType {
  const char* type;
  const char* example;
};

// Down the left column of the reference table, then down the right.
constexpr RuleType kRuleTypes[] = {
    {"DOMAIN", "example.com"},
    {"DOMAIN-SUFFIX", "example.com"},
    {"DOMAIN-KEYWORD", "example"},
    {"DOMAIN-WILDCARD", "*.example.com"},
    {"DOMAIN-REGEX", "^.*\\.example\\.com$"},
    {"GEOSITE", "cn"},
    {"IP-CIDR", "192.168.0.0/16"},
    {"IP-CIDR6", "fc00::/7"},
    {"IP-SUFFIX", "8.8.8.8/24"},
    {"IP-ASN", "13335"},
    {"GEOIP", "CN"},
    {"SRC-GEOIP", "CN"},
    {"SRC-IP-ASN", "13335"},
    {"SRC-IP-CIDR", "192.168.1.0/24"},
    {"SRC-IP-SUFFIX", "192.168.1.1/24"},
    {"DST-PORT", "443"},
    {"SRC-PORT", "7777"},
    {"IN-PORT", "7890"},
    {"IN-TYPE", "SOCKS/HTTP"},
    {"IN-USER", "user"},
    {"IN-NAME", "listener"},
    {"REMATCH-NAME", "rematch"},
    {"PROCESS-NAME", "curl"},
    {"PROCESS-NAME-REGEX", ".*telegram.*"},
    {"PROCESS-NAME-WILDCARD", "*telegram*"},
    {"PROCESS-PATH", "/usr/bin/curl"},
    {"PROCESS-PATH-REGEX", ".*bin/curl"},
    {"PROCESS-PATH-WILDCARD", "/usr/bin/*"},
    {"UID", "1001"},
    {"NETWORK", "udp"},
    {"DSCP", "4"},
    {"RULE-SET", "provider"},
    {"SUB-RULE", "(NETWORK,tcp)"},
    {"AND", "((DOMAIN,…),(NETWORK,udp))"},
    {"OR", "((DOMAIN,…),(NETWORK,udp))"},
    {"NOT", "((DOMAIN,…))"},
    {"MATCH", ""},
};

// Expects the type in upper case, as ruleParts passes it. The lists are static, so the pointer
// stays valid; null means that the type has no fixed values to offer.
const QStringList* payloadValues(const QString& type) {
  static const QStringList geosite{"cn",        "geolocation-!cn", "geolocation-cn", "private",   "category-ads-all",
                                   "gfw",       "google",          "youtube",        "github",    "microsoft",
                                   "apple",     "openai",          "anthropic",      "telegram",  "twitter",
                                   "facebook",  "netflix",         "spotify",        "steam",     "tiktok",
                                   "bilibili"};
  static const QStringList geoip{"CN",     "private",  "LAN",     "telegram",  "google",
                                 "netflix", "facebook", "twitter", "cloudflare"};
  static const QStringList srcGeoip{"CN", "private", "LAN"};
  static const QStringList network{"tcp", "udp"};
  static const QStringList inType{"HTTP",   "HTTPS",  "SOCKS4",      "SOCKS5",    "REDIR",   "TPROXY",
                                  "TUN",    "INNER",  "SOCKS",       "SHADOWSOCKS", "SNELL", "VMESS",
                                  "VLESS",  "TROJAN", "TUNNEL",      "TUIC",      "HYSTERIA2", "ANYTLS",
                                  "MIERU",  "SUDOKU", "TRUSTTUNNEL", "SHADOWQUIC"};
  if (type == u"GEOSITE") return &geosite;
  if (type == u"GEOIP") return &geoip;
  if (type == u"SRC-GEOIP") return &srcGeoip;
  if (type == u"NETWORK") return &network;
  if (type == u"IN-TYPE") return &inType;
  return nullptr;
}

bool takesResolveOptions(const QString& type) {
  static const QStringList types{"IP-CIDR", "IP-CIDR6", "IP-SUFFIX", "IP-ASN", "GEOIP", "RULE-SET"};
  return types.contains(type);
}

// Trailing space stays, because the result is the prefix that ends at the caret.
QString trimmedStart(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && s[i].isSpace()) ++i;
  return s.mid(i);
}

// The schema of `key` in a mapping: the fixed keys, then the variants (the last that names it,
// as fieldsFor with no type would), then the node of free keys.
const YamlSchema* childOf(const YamlSchema& node, const QString& key) {
  if (const auto* f = node.fields.find(key)) return f->get();
  const YamlSchema* found = nullptr;
  // There is no break, so a later variant overrides an earlier one that names the same key.
  for (const auto& [type, fields] : node.variants)
    if (const auto* f = fields.find(key)) found = f->get();
  // Null when the node has no free keys either; complete then falls back to the document's words.
  return found ? found : node.item.get();
}

// One completion run: the request, the caret line's shape, and the source for its caches.
struct Run {
  // A reference, so a Run must not outlive the complete call that makes it.
  const ScrivaneCompletionRequest& request;
  // A function and not the names themselves, so completing a key or a fixed value does not read
  // the document for them.
  std::function<const detail::DocumentNames&()> names;
  QString before;      // the caret line before the caret
  int markerLength;    // of the caret line's list marker, 0 without one
  bool restIsBlank;    // nothing but white space after the caret

  // The fallback where the schema has no answer. The prefix is the run of word characters and
  // hyphens before the caret: "foo: bar-b" gives "bar-b", and a caret after a space gives no
  // completion.
  std::optional<ScrivaneCompletion> documentWords() const {
    static const QRegularExpression tail(QStringLiteral("[\\w-]*$"));
    const QString prefix = tail.match(before).captured(0);
    if (prefix.isEmpty()) return std::nullopt;
    // Sorted, so that equal scores rank the same way every run.
    QStringList words(request.words.begin(), request.words.end());
    std::sort(words.begin(), words.end());
    return completeFrom(prefix, bareSuggestions(words));
  }

  // The inserted text opens what the schema expects next: "mode: " for a scalar, a new indented
  // line for a mapping, and one with a dash for a list. After a "- " marker the new line starts
  // with two extra spaces before its tab, which places it below the key and not below the dash.
  ScrivaneSuggestion keySuggestion(const QString& key, const YamlSchema& schema) const {
    const QString continuation(markerLength, u' ');
    QString insert = key;
    switch (schema.kind) {
      case YamlKind::scalar: insert += QStringLiteral(": "); break;
      case YamlKind::map: insert += QStringLiteral(":\n") + continuation + u'\t'; break;
      case YamlKind::list: insert += QStringLiteral(":\n") + continuation + QStringLiteral("\t- "); break;
    }
    ScrivaneSuggestion s{key, std::nullopt, std::nullopt};
    const QString hint = schema.hint();
    if (!hint.isEmpty()) s.detail = hint;
    // With text after the caret just the bare key is offered, so a colon and value already there
    // are not doubled.
    if (restIsBlank) s.snippet = ScrivaneSnippet{snippetLiteral(insert)};
    return s;
  }

  // Groups come first, then proxies, then the fixed targets. Ranking keeps this order for equal
  // scores and keeps the first of a repeated label, so a name that is both a group and a proxy
  // appears once, with the group's type.
  Suggestions policyNames(bool withGlobal) const {
    const auto& n = names();
    Suggestions out;
    auto named = [&out](const OrderedMap<QString, QString>& map) {
      for (const auto& [name, type] : map)
        out.append({name, type.isEmpty() ? std::nullopt : std::optional<QString>(type), std::nullopt});
    };
    named(n.groups);
    named(n.proxies);
    for (const QString& t : withGlobal ? RuleTargets::ruleTargetNames() : RuleTargets::baseTargetNames())
      if (!n.groups.contains(t)) out.append({t, std::nullopt, std::nullopt});
    return out;
  }

  std::optional<ScrivaneCompletion> scalar(const YamlSchema& schema, const QString& typed) const {
    // Returns before names() is called, so an empty value costs no reading of the document.
    if (typed.isEmpty()) return std::nullopt;
    Suggestions candidates;
    switch (schema.scalar) {
      case YamlScalar::plain:
      case YamlScalar::rule:
      case YamlScalar::rulePayload:
        if (schema.values.isEmpty()) {
          // Without fixed values the document's words stand in, sorted because ties keep the input
          // order.
          QStringList words(request.words.begin(), request.words.end());
          std::sort(words.begin(), words.end());
          candidates = bareSuggestions(words);
        } else {
          candidates = bareSuggestions(schema.values);
        }
        break;
      // Policy and outbound differ just in the fixed target names added after groups and proxies.
      case YamlScalar::policy: candidates = policyNames(false); break;
      case YamlScalar::outbound: candidates = policyNames(true); break;
      case YamlScalar::proxyProvider: candidates = bareSuggestions(names().proxyProviders); break;
      case YamlScalar::ruleProvider: candidates = bareSuggestions(names().ruleProviders); break;
      case YamlScalar::subRule: candidates = bareSuggestions(names().subRules); break;
    }
    return completeFrom(typed, candidates);
  }

  // A list item that is a rule is completed part by part; the flag says whether a target may
  // follow the payload. Other scalars are matched whole.
  std::optional<ScrivaneCompletion> scalarItem(const YamlSchema& schema, const QString& typed) const {
    if (schema.scalar == YamlScalar::rule) return ruleLine(typed, true);
    if (schema.scalar == YamlScalar::rulePayload) return ruleLine(typed, false);
    return scalar(schema, typed);
  }

  std::optional<ScrivaneCompletion> value(const YamlSchema& schema, const QString& text) const {
    if (text.startsWith(u'[')) {
      if (schema.kind != YamlKind::list || !schema.item) return std::nullopt;
      // The entry being typed starts after the last bracket or comma: "[DIRECT, Pro" gives "Pro".
      // The text begins with a bracket, so the cut is never negative.
      const qsizetype cut = std::max(text.lastIndexOf(u'['), text.lastIndexOf(u','));
      return scalar(*schema.item, trimmedStart(text.mid(cut + 1)));
    }
    if (schema.kind != YamlKind::scalar) return std::nullopt;
    // The opening quote is left out of the prefix, so "Pro after a quote still matches names that
    // start with Pro.
    const bool quoted = text.startsWith(u'\'') || text.startsWith(u'"');
    return scalar(schema, quoted ? text.mid(1) : text);
  }

  // Rules without brackets go straight to ruleParts. In "AND,((DOMAIN,a),(NETWORK,u" three
  // brackets open and one closes, so "NETWORK,u" is completed as a nested rule. In
  // "AND,((NETWORK,udp)),Pro" they balance, and "Pro" is completed as the target.
  std::optional<ScrivaneCompletion> ruleLine(const QString& text, bool targets) const {
    if (!text.contains(u'(')) return ruleParts(text, targets, false);
    if (text.count(u'(') > text.count(u')')) return ruleParts(text.mid(text.lastIndexOf(u'(') + 1), false, true);
    const QString after = text.mid(text.lastIndexOf(u')') + 1);
    // After the brackets there is one place to complete, the target; a second comma ends the
    // offers.
    if (!targets || !after.startsWith(u',') || after.indexOf(u',', 1) >= 0) return std::nullopt;
    const QString target = trimmedStart(after.mid(1));
    // The target of a SUB-RULE is the name of a sub-rule, not a policy.
    const bool subRule = text.section(u',', 0, 0).trimmed().toUpper() == u"SUB-RULE";
    return completeFrom(target, subRule ? bareSuggestions(names().subRules) : policyNames(true));
  }

  std::optional<ScrivaneCompletion> ruleParts(const QString& text, bool targets, bool nested) const {
    const QStringList parts = text.split(u',');
    const QString prefix = trimmedStart(parts.back());
    const QString type = parts.front().trimmed().toUpper();
    Suggestions candidates;
    if (parts.size() == 1) {
      for (const RuleType& r : kRuleTypes) {
        const QString t = QString::fromUtf8(r.type);
        // MATCH consists of a type and a target, so it is left out where no target can follow.
        if ((nested || !targets) && t == u"MATCH") continue;
        if (!targets && t == u"SUB-RULE") continue;
        const bool logic = t == u"AND" || t == u"OR" || t == u"NOT";
        const QString example = QString::fromUtf8(r.example);
        // The logic types open two brackets with the $0 stop between them; what is typed there has
        // more open than closed brackets before it, so ruleLine treats it as a nested rule.
        candidates.append({t, example.isEmpty() ? std::nullopt : std::optional<QString>(example),
                           ScrivaneSnippet{t + (logic ? QStringLiteral(",(($0))") : QStringLiteral(","))}});
      }
    } else if (parts.size() == 2 && type == u"MATCH") {
      // MATCH has no payload, so its second part is already the target.
      if (!targets) return std::nullopt;
      candidates = policyNames(true);
    } else if (parts.size() == 2) {
      // A type without known values leaves the candidates empty, which gives a completion without
      // rows.
      if (type == u"RULE-SET") candidates = bareSuggestions(names().ruleProviders);
      else if (const QStringList* values = payloadValues(type)) candidates = bareSuggestions(*values);
    } else if (parts.size() == 3 && targets) {
      candidates = policyNames(true);
    } else if (parts.size() <= 4) {
      if (!takesResolveOptions(type)) return std::nullopt;
      candidates = bareSuggestions({QStringLiteral("no-resolve"), QStringLiteral("src")});
    } else {
      return std::nullopt;
    }
    return completeFrom(prefix, candidates);
  }

  std::optional<ScrivaneCompletion> mapping(const YamlSchema& node, const YamlMappingScope& scope,
                                            const QString& content) const {
    // White space must follow the colon, so "a:b" is not split into a key and a value.
    static const QRegularExpression keyValue(
        withEcmaScriptSpaces(u"^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[][^#]*?):\\s+(.*)$"));
    static const QRegularExpression keyTyped(QStringLiteral("^[\\w.-]*$"));
    // The value of a sibling "type" key selects which variant's fields apply; without one,
    // fieldsFor gets no type.
    const QString* type = scope.siblings.find(QStringLiteral("type"));
    const YamlFields fields = node.fieldsFor(type ? std::optional<QString>(*type) : std::nullopt);
    if (const auto m = keyValue.match(content); m.hasMatch()) {
      const QString key = unquoteYaml(m.captured(1));
      const auto* found = fields.find(key);
      // A key the schema does not name is handled as a free key if the node allows them.
      const YamlSchema* schema = found ? found->get() : node.item.get();
      if (!schema) return documentWords();
      return value(*schema, m.captured(2));
    }
    if (content.isEmpty() || !keyTyped.match(content).hasMatch()) return std::nullopt;
    // A node without named fields cannot suggest keys, so words from the document are offered.
    if (fields.isEmpty()) return documentWords();
    Suggestions candidates;
    for (const auto& [key, schema] : fields)
      if (!scope.siblings.contains(key)) candidates.append(keySuggestion(key, *schema));
    return ScrivaneCompletion{content, rankSuggestions(content, candidates)};
  }
};

}  // namespace

const YamlDocumentLines& ClashCompletionSource::linesFor(const ScrivaneCompletionRequest& request) {
  if (!yamlLines_ || linesVersion_ != request.version) {
    // Assigned before yamlLines_ is built from it, and kept beside it for as long as that version
    // is cached.
    lines_ = request.lines;
    yamlLines_.emplace(*lines_);
    linesVersion_ = request.version;
  }
  return *yamlLines_;
}

// The names follow an edit that adds no top-level key and leaves every section's first line:
// outside the name sections they are carried forward; inside one, the only one of its kind, that
// section alone is read again and its names replace the ones it gave (a large document's other
// lines, its rules above all, are not read). Anything else reads the whole document again.
bool ClashCompletionSource::namesFollowEdit(const ScrivaneCompletionRequest& request) {
  // A negative version means that no names have been read yet, so there is nothing to carry
  // forward.
  if (namesVersion_ < 0 || !request.editedLinesSince) return false;
  const auto edit = request.editedLinesSince(namesVersion_);
  if (!edit) return false;
  const scrivane::DocumentLines& lines = *request.lines;
  const int newEnd = edit->line + edit->inserted;
  const int oldEnd = edit->line + edit->removed;
  if (newEnd >= lines.size() - 1) return false;
  auto& sections = names_.sections;
  size_t at = sections.size();  // the section the edit falls in, if any
  for (size_t k = 0; k < sections.size(); ++k) {
    // An edit that touches a section's first line may rename, move or remove the section.
    if (sections[k].line >= edit->line && sections[k].line <= oldEnd) return false;
    // Sections are stored in document order, so the last one that starts above the edit contains
    // it.
    if (sections[k].line < edit->line) at = k;
  }
  const bool inNames = at < sections.size() && sections[at].names;
  if (inNames)
    for (size_t k = 0; k < sections.size(); ++k)
      if (k != at && sections[k].kind == sections[at].kind) return false;
  for (int i = edit->line; i <= newEnd; ++i) {
    const QString& t = lines.at(i);
    // An empty line or one that starts with a space cannot hold a top-level key and needs no
    // parsing.
    if (t.isEmpty() || t[0] == u' ') continue;
    const auto l = YamlLine::parse(t);
    if (l && l->indent == 0 && !l->isItem) return false;
  }
  // No return of false may come after this point: names_ is changed from here on, and the caller
  // takes false to mean that the whole document must be read.
  const int shift = edit->inserted - edit->removed;
  for (auto& s : sections)
    if (s.line > oldEnd) s.line += shift;
  if (!inNames) return true;
  const int start = sections[at].line;
  const int end = at + 1 < sections.size() ? sections[at + 1].line : int(lines.size());
  // The slice starts at the section's own key line, which tells the reader what kind of names
  // follow. The section lines in the partial result count from that slice, so they are not copied.
  detail::DocumentNames part =
      detail::readDocumentNames(end - start, [&lines, start](int i) -> const QString& { return lines.at(start + i); });
  switch (static_cast<detail::Section>(sections[at].kind)) {
    case detail::Section::proxies: names_.proxies = std::move(part.proxies); break;
    case detail::Section::groups: names_.groups = std::move(part.groups); break;
    case detail::Section::proxyProviders: names_.proxyProviders = std::move(part.proxyProviders); break;
    case detail::Section::ruleProviders: names_.ruleProviders = std::move(part.ruleProviders); break;
    case detail::Section::subRules: names_.subRules = std::move(part.subRules); break;
    case detail::Section::other: break;
  }
  ++sectionReads_;
  return true;
}

// Returns the path to the caret's mapping, from the cache if the version and the query both match.
// A cached answer from an older version is first checked against the edits since then and either
// moved to this version or dropped.
std::optional<YamlMappingScope> ClashCompletionSource::scopeFor(const ScrivaneCompletionRequest& request,
                                                               ScopeQuery query) {
  if (scope_ && scopeVersion_ != request.version && scopeVersion_ >= 0 && request.editedLinesSince) {
    // The answer read only lines [firstRead, lastRead]; an edit elsewhere, or one inside the
    // caret line alone, leaves it as it was.
    const auto edit = request.editedLinesSince(scopeVersion_);
    bool holds = false;
    if (edit) {
      const int shift = edit->inserted - edit->removed;
      const int oldEnd = edit->line + edit->removed;
      // Typing within the caret line moves no other line, and a change to its indent or marker
      // shows up in the query comparison below.
      const bool caretLineOnly = *edit == scrivane::LineEdit{0, scopeQuery_.line, 0};
      if (edit->line > scope_->lastRead || caretLineOnly) {
        holds = true;
      } else if (oldEnd < scope_->firstRead) {
        // The lines that were read kept their text and moved. One line inserted at 3 turns a first
        // line read of 20 into 21; the stored query line moves as well, or it could not equal the
        // new query.
        holds = true;
        scope_->firstRead += shift;
        scope_->lastRead += shift;
        scopeQuery_.line += shift;
      }
    }
    if (holds) scopeVersion_ = request.version;
    else scope_.reset();
  }
  // The query is compared even for the same version, since moving the caret can change the mapping
  // without an edit.
  if (!scope_ || scopeVersion_ != request.version || !(scopeQuery_ == query)) {
    scope_ = linesFor(request).mappingScope(query.line, query.contentColumn, query.indent, query.isItem);
    scopeQuery_ = query;
    scopeVersion_ = request.version;
    ++scopeWalks_;
  }
  return scope_;
}

const detail::DocumentNames& ClashCompletionSource::namesFor(const ScrivaneCompletionRequest& request) {
  if (namesVersion_ == request.version) return names_;
  // Runs while namesVersion_ still holds the old version, because it asks for the edits since
  // then. The version is set after either path.
  if (!namesFollowEdit(request)) {
    const scrivane::DocumentLines& lines = *request.lines;
    names_ = detail::readDocumentNames(lines.size(), [&lines](int i) -> const QString& { return lines.at(i); });
    ++namesReads_;
  }
  namesVersion_ = request.version;
  return names_;
}

// Any step that leaves the schema, or a missing scope, falls back to the document's words; a
// comment gives no completion.
std::optional<ScrivaneCompletion> ClashCompletionSource::complete(const ScrivaneCompletionRequest& request) {
  // "  - name: x" splits into an indent of 2, the marker "- " and the content "name: x".
  static const QRegularExpression shape(QStringLiteral("^( *)(-(?: +|$))?(.*)$"));
  const QString before = request.textBeforeCaret();
  // A "#" after a space or at the start of the line puts the caret in a comment.
  if (before.contains(QLatin1String(" #")) || trimmedStart(before).startsWith(u'#')) return std::nullopt;
  const auto m = shape.match(before);
  if (!m.hasMatch()) return std::nullopt;
  const int indent = int(m.capturedLength(1));
  // An optional group that took no part in the match has the start -1.
  const bool isItem = m.capturedStart(2) >= 0;
  const int marker = isItem ? int(m.capturedLength(2)) : 0;
  const QString content = m.captured(3);
  const Run run{request, [this, &request]() -> const detail::DocumentNames& { return namesFor(request); }, before,
                marker, request.lineText.mid(request.column).trimmed().isEmpty()};

  // The content column counts indent and marker, so "  - na" asks for column 4.
  const auto scope = scopeFor(request, {request.line, indent + marker, indent, isItem});
  if (!scope) return run.documentWords();
  const YamlSchema* node = &root_;
  // A step with a key goes into a mapping, a step without one into a list item. If the document's
  // shape differs from the schema there, the node becomes null and the walk ends.
  for (const YamlStep& step : scope->steps) {
    if (step.key)
      node = node->kind == YamlKind::map ? childOf(*node, *step.key) : nullptr;
    else
      node = node->kind == YamlKind::list ? node->item.get() : nullptr;
    if (!node) return run.documentWords();
  }
  switch (node->kind) {
    case YamlKind::scalar: return run.scalarItem(*node, content);
    case YamlKind::map: return run.mapping(*node, *scope, content);
    // A caret directly at a list is not inside an item yet, so there is nothing to match.
    case YamlKind::list: return std::nullopt;
  }
  return std::nullopt;
}

scrivane::ScrivaneCompletionSource configCompletionSource(EditorSchema schema) {
  // Shared ownership lets copies of the returned function use one source, and so one set of
  // caches.
  auto source = std::make_shared<ClashCompletionSource>(editorSchemaRoot(schema));
  return [source](const ScrivaneCompletionRequest& request) { return source->complete(request); };
}

}  // namespace ks::features
