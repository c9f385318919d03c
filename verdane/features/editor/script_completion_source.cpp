/*
 * Completes a script at the caret by holding the caret line's text against a ladder of shapes: a
 * quoted key in brackets, a quoted value after a key, a member after a dot, a field name in an
 * object literal, and at last a plain word. The two quoted shapes must be tried before the test
 * that gives up inside strings, because their caret stands in an open string. Configuration words
 * come from one walk over the schema, kept in the source object for later requests. Language words
 * are fixed lists.
 */
#include "verdane/features/editor/script_completion_source.h"

#include "platform/base/regex.h"
#include "verdane/features/editor/completion_matcher.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <memory>

namespace ks::features {

using scrivane::ScrivaneCompletion;
using scrivane::ScrivaneCompletionRequest;
using scrivane::ScrivaneSnippet;
using scrivane::ScrivaneSuggestion;
using Suggestions = QList<ScrivaneSuggestion>;

namespace {

// How far above the caret line the object-literal test looks for its brace.
constexpr int kBraceLookBack = 200;

const QStringList& keywords() {
  static const QStringList k{"const", "let",     "return", "function",   "if",       "else",  "for",    "of",
                             "in",    "while",   "break",  "continue",   "switch",   "case",  "default", "new",
                             "typeof", "instanceof", "true", "false",    "null",     "undefined", "try", "catch",
                             "finally", "throw", "delete", "async",      "await"};
  return k;
}

const QStringList& globals() {
  static const QStringList g{"config", "console", "JSON",     "Object",     "Array",
                             "RegExp", "Math",    "String",   "Number",     "Boolean",
                             "Date",   "Set",     "Map",      "parseInt",   "parseFloat",
                             "encodeURIComponent", "decodeURIComponent"};
  return g;
}

// The pointer leads into the static table, so it stays valid after the call. Null means the
// receiver has no fixed members, and the caller then offers the general array and string members.
const QStringList* staticMembers(const QString& receiver) {
  static const QHash<QString, QStringList> members{
      {"console", {"log", "info", "warn", "error"}},
      {"JSON", {"stringify", "parse"}},
      {"Object", {"keys", "values", "entries", "assign", "fromEntries"}},
      {"Array", {"isArray", "from", "of"}},
      {"Math", {"max", "min", "floor", "ceil", "round", "random", "abs"}},
      {"Number", {"isInteger", "isNaN", "parseInt", "parseFloat"}},
      {"String", {"fromCharCode"}},
  };
  const auto it = members.constFind(receiver);
  return it == members.cend() ? nullptr : &*it;
}

const QStringList& arrayMembers() {
  static const QStringList m{"filter", "map",     "forEach", "find",  "findIndex", "some",    "every",
                             "includes", "indexOf", "push",  "unshift", "splice", "slice",   "concat",
                             "join",   "sort",    "reverse", "reduce", "flatMap"};
  return m;
}

const QStringList& stringMembers() {
  static const QStringList m{"replace", "replaceAll", "startsWith",  "endsWith", "includes", "split",
                             "trim",    "toLowerCase", "toUpperCase", "match",   "test"};
  return m;
}

// Decides whether a name may follow a dot or stand unquoted as an object key: "proxies" may,
// "proxy-groups" may not because of its hyphen.
bool isIdentifier(const QString& s) {
  static const QRegularExpression id(QStringLiteral("^[A-Za-z_$][\\w$]*$"));
  return id.match(s).hasMatch();
}

// Accepts the same ASCII characters as [\w$] in the patterns, so the word found by walking back
// from the caret is the one those patterns capture.
bool isWordChar(QChar c) { return c == u'_' || c == u'$' || (c.unicode() < 128 && c.isLetterOrNumber()); }

QString trimmedEnd(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s[n - 1].isSpace()) --n;
  return s.left(n);
}

Suggestions callSuggestions(const QStringList& members, const QString& detail) {
  Suggestions out;
  for (const QString& m : members) out.append({m, detail, ScrivaneSnippet{m + QStringLiteral("($0)")}});
  return out;
}

// Whether the brace that encloses the word starting at `wordStart` of the caret line opens an
// object literal rather than a block.
bool inObjectLiteral(const ScrivaneCompletionRequest& request, const QString& before, int wordStart) {
  // The caret line is cut at the caret, so text after it never counts. Without document lines the
  // lines above read as empty, and only the caret line can supply a brace.
  auto lineText = [&](int line) -> QString {
    return line == request.line ? before : (request.lines ? request.lines->at(line) : QString());
  };
  // Counts closed blocks while walking backwards. In "{a: {b: 1}, c" the walk from c meets "}"
  // (depth 1), then the inner "{" (back to 0), and takes the outer "{" because it is met at depth
  // 0.
  int depth = 0;
  std::optional<std::pair<int, int>> brace;  // line, UTF-16 column
  const int lowest = std::max(0, request.line - kBraceLookBack);
  for (int line = request.line; line >= lowest && !brace; --line) {
    const QString t = lineText(line);
    for (int i = (line == request.line ? wordStart : int(t.size())) - 1; i >= 0; --i) {
      if (t[i] == u'}') {
        ++depth;
      } else if (t[i] == u'{') {
        if (depth == 0) {
          brace = std::pair{line, i};
          // Leaves only the column loop; the line loop stops because brace is now set.
          break;
        }
        --depth;
      }
    }
  }
  if (!brace) return false;
  // The text before the brace tells its kind. A brace alone on its line is judged by the nearest
  // line above that is not blank, however far up that is.
  QString lead = trimmedEnd(lineText(brace->first).left(brace->second));
  for (int line = brace->first - 1; lead.isEmpty() && line >= 0; --line) lead = trimmedEnd(lineText(line));
  if (lead.isEmpty()) return false;
  static const QRegularExpression blockWord(QStringLiteral("(?:^|[^\\w$])(?:else|try|finally|do)$"));
  // A block follows ")" as in "if (x) {", an arrow, or one of the block words. What remains, such
  // as "= {", "return {" or "[{", counts as a literal. The character test before the block word
  // keeps a name like "redo" from passing as "do".
  return !(lead.endsWith(u')') || lead.endsWith(QLatin1String("=>")) || blockWord.match(lead).hasMatch());
}

}  // namespace

bool endsInsideString(const QString& text) {
  // Holds the quote that opened the current string, and is null outside strings. Only the same
  // character closes it, so the apostrophe in "it's" changes nothing.
  QChar open;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (open.isNull()) {
      if (c == u'\'' || c == u'"' || c == u'`') open = c;
    } else if (c == u'\\') {
      // Steps over the escaped character: in 'it\'s the second quote does not close the string,
      // and the result is true.
      ++i;
    } else if (c == open) {
      open = QChar();
    }
  }
  return !open.isNull();
}

const ScriptCompletionSource::Tables& ScriptCompletionSource::tables() {
  if (tables_) return *tables_;
  Tables t;
  const YamlSchema& root = editorSchemaRoot(EditorSchema::config);
  const YamlFields rootFields = root.fieldsFor(std::nullopt);
  for (const auto& [key, schema] : rootFields) t.configKeys << key;
  for (const char* entry : {"proxies", "proxy-groups", "proxy-providers", "rule-providers"}) {
    const auto* schema = rootFields.find(QString::fromUtf8(entry));
    // A root key that the schema lacks, or that is not a list with an item schema, adds no fields.
    if (!schema || !(*schema)->item) continue;
    for (const auto& [key, field] : (*schema)->item->fieldsFor(std::nullopt)) t.entryFields.insert(key, field);
  }
  // Depth first, each node once: an entry's values under its key, then the entry's node.
  QSet<const YamlSchema*> seen;
  std::function<void(const YamlSchema&)> visit = [&](const YamlSchema& node) {
    // Nodes are told apart by address. Without this test a schema that refers back to itself would
    // recurse without end.
    if (seen.contains(&node)) return;
    seen.insert(&node);
    for (const auto& [key, schema] : node.fieldsFor(std::nullopt)) {
      // Values are noted before the visit, outside its "seen" test, so a node shared by two keys
      // lists its values under both.
      for (const QString& v : schema->values) t.valuesByKey[key].insert(v);
      visit(*schema);
    }
    if (node.item) visit(*node.item);
  };
  visit(root);
  // Stored only when complete: if the walk throws, tables_ stays empty and the next call starts
  // afresh.
  tables_ = std::move(t);
  return *tables_;
}

std::optional<ScrivaneCompletion> ScriptCompletionSource::complete(const ScrivaneCompletionRequest& request) {
  static const QRegularExpression bracketKey(withEcmaScriptSpaces(u"([\\w$]+)\\s*\\[\\s*['\"]([\\w-]*)$"));
  // The key may be bare or in either kind of quotes, followed by a colon or a comparison. Both
  // "type: 'ab" and "p.type === 'ab" give the key "type" and the partial value "ab".
  static const QRegularExpression stringValue(withEcmaScriptSpaces(
      u"(?:([\\w$]+)|'([\\w-]+)'|\"([\\w-]+)\")\\s*(?::|[!=]==?)\\s*['\"]([\\w.\\-]*)$"));
  static const QRegularExpression member(withEcmaScriptSpaces(u"([\\w$]+|[\\])])\\s*(\\.\\s*([\\w$]*))$"));
  static const QRegularExpression objectKey(withEcmaScriptSpaces(u"(?:^|[{,])\\s*([\\w$]+)$"));
  const QString before = request.textBeforeCaret();

  // Nothing is offered in a line comment. Slashes within quotes, as in 'a//b, do not start one.
  if (const qsizetype slash = before.indexOf(QLatin1String("//")); slash >= 0 && !endsInsideString(before.left(slash)))
    return std::nullopt;

  if (const auto m = bracketKey.match(before); m.hasMatch()) {
    const Tables& t = tables();
    QStringList keys = t.configKeys;
    // Any receiver other than config is taken for an entry, so the fields of proxies, groups and
    // providers are offered.
    if (m.captured(1) != u"config") {
      const auto fields = t.entryFields.keys();
      keys = QStringList(fields.begin(), fields.end());
    }
    return completeFrom(m.captured(2), bareSuggestions(keys));
  }

  if (const auto m = stringValue.match(before); m.hasMatch()) {
    // A group that took no part in the match starts at -1, which shows which of the three
    // spellings was found.
    const QString key = m.capturedStart(1) >= 0 ? m.captured(1) : m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3);
    const auto& values = tables().valuesByKey;
    const auto it = values.constFind(key);
    if (it == values.cend() || it->isEmpty()) return std::nullopt;
    return completeFrom(m.captured(4), bareSuggestions(QStringList(it->begin(), it->end())));
  }

  // From here on the caret is in code, not in a string.
  if (endsInsideString(before)) return std::nullopt;

  if (const auto m = member.match(before); m.hasMatch()) {
    const QString receiver = m.captured(1), dotted = m.captured(2), partial = m.captured(3);
    if (partial.isEmpty()) return std::nullopt;
    const Tables& t = tables();
    if (receiver == u"config") {
      Suggestions keys;
      // The partial word ranks the keys, but the dot is replaced with it: "config.pro" can become
      // "config['proxy-groups']".
      for (const QString& k : t.configKeys)
        keys.append({k, std::nullopt,
                     ScrivaneSnippet{isIdentifier(k) ? u'.' + k : QStringLiteral("['") + k + QStringLiteral("']")}});
      // The dot goes too, so that a key that is no identifier becomes a bracket access.
      return ScrivaneCompletion{dotted, rankSuggestions(partial, keys)};
    }
    if (const QStringList* statics = staticMembers(receiver)) return completeFrom(partial, callSuggestions(*statics, receiver));
    // The receiver's type is unknown, so array members, string members and entry fields are
    // offered together. A name in both lists, such as "includes", appears once for each type, told
    // apart by its detail.
    Suggestions candidates = callSuggestions(arrayMembers(), QStringLiteral("Array"));
    candidates += callSuggestions(stringMembers(), QStringLiteral("String"));
    candidates.append({QStringLiteral("length"), std::nullopt, std::nullopt});
    for (const auto& [field, schema] : t.entryFields)
      if (isIdentifier(field)) candidates.append({field, std::nullopt, std::nullopt});
    return completeFrom(partial, candidates);
  }

  qsizetype start = before.size();
  while (start > 0 && isWordChar(before[start - 1])) --start;
  const QString word = before.mid(start);
  // A word that starts with a digit is a number being typed.
  if (word.isEmpty() || word[0].isDigit()) return std::nullopt;

  // The pattern alone would also accept the second argument of "fn(a, b", so the enclosing brace
  // is checked too. When that fails, the plain word list below answers.
  if (objectKey.match(before).hasMatch() && inObjectLiteral(request, before, int(start))) {
    Suggestions fields;
    for (const auto& [field, schema] : tables().entryFields) {
      const QString hint = schema->hint();
      fields.append({field, hint.isEmpty() ? std::nullopt : std::optional<QString>(hint),
                     ScrivaneSnippet{snippetLiteral(isIdentifier(field) ? field + QStringLiteral(": ")
                                                                        : u'\'' + field + QStringLiteral("': "))}});
    }
    return completeFrom(word, fields);
  }

  QStringList words(request.words.begin(), request.words.end());
  // Sorting makes the order independent of how the request holds its words.
  std::sort(words.begin(), words.end());
  return completeFrom(word, bareSuggestions(keywords() + globals() + words));
}

scrivane::ScrivaneCompletionSource scriptCompletionSource() {
  // Copies of the returned function share this one object, and so its tables; another call of
  // scriptCompletionSource starts with its own.
  auto source = std::make_shared<ScriptCompletionSource>();
  return [source](const ScrivaneCompletionRequest& request) { return source->complete(request); };
}

}  // namespace ks::features
