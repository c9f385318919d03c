#include "verdane/features/editor/yaml_lines.h"

#include "platform/base/regex.h"
#include "scrivane/controller/records.h"
#include <algorithm>

namespace ks::features {

namespace {

bool isQuote(QChar c) { return c == u'\'' || c == u'"'; }

}  // namespace

QString unquoteYaml(const QString& text) {
  QString t = text.trimmed();
  if (t.startsWith(u'#')) return {};
  // A comment starts at " #" after the closing quote of a quoted text, never inside it.
  qsizetype from = 0;
  if (!t.isEmpty() && isQuote(t[0])) {
    const qsizetype close = t.indexOf(t[0], 1);
    from = close < 0 ? t.size() : close;
  }
  const qsizetype hash = t.indexOf(QLatin1String(" #"), from);
  if (hash >= 0) {
    t.truncate(hash);
    while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
  }
  if (t.size() < 2) return t;
  if (isQuote(t[0]) && t.back() == t[0]) return t.mid(1, t.size() - 2);
  return t;
}

namespace {

// What "\\s" matches in the patterns this reader follows: any white space, so that a colon
// followed by a no-break or ideographic space still ends a key.
bool isBlank(QChar c) { return isEcmaScriptSpace(c.unicode()); }

// The first colon at or after `from` that ends the line or is followed by white space, unless a
// hash comes first; -1 when there is none.
qsizetype keyColon(QStringView t, qsizetype from) {
  for (qsizetype p = from; p < t.size(); ++p) {
    if (t[p] == u':' && (p + 1 == t.size() || isBlank(t[p + 1]))) return p;
    if (t[p] == u'#') return -1;
  }
  return -1;
}

// Where the key of a mapping entry ends (its colon), or -1: a quoted text right before the colon,
// or a plain text that does not start with white space, "#", a quote, "{", "[" or "-", or a "-"
// followed by a character other than white space or "#".
qsizetype entryColon(QStringView t) {
  if (t.isEmpty()) return -1;
  const QChar first = t[0];
  if (first == u'\'' || first == u'"') {
    const qsizetype close = t.indexOf(first, 1);
    if (close < 0 || close + 1 >= t.size() || t[close + 1] != u':') return -1;
    return close + 2 == t.size() || isBlank(t[close + 2]) ? close + 1 : -1;
  }
  if (first == u'-') {
    if (t.size() < 2 || isBlank(t[1]) || t[1] == u'#') return -1;
    return keyColon(t, 2);
  }
  if (isBlank(first) || first == u'#' || first == u'{' || first == u'[') return -1;
  return keyColon(t, 1);
}

}  // namespace

// Read by hand: the names of a large document are read line by line on a keystroke.
std::optional<YamlLine> YamlLine::parse(const QString& line) {
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n && line[i] == u' ') ++i;
  YamlLine out;
  out.indent = int(i);
  qsizetype content = i;
  if (i < n && line[i] == u'-' && (i + 1 == n || line[i + 1] == u' ')) {
    out.isItem = true;
    content = i + 1;
    while (content < n && line[content] == u' ') ++content;
  }
  out.keyIndent = int(content);
  const QStringView text = QStringView(line).mid(content);
  if (!out.isItem && (text.isEmpty() || text[0] == u'#')) return std::nullopt;
  out.text = text.toString();
  if (const qsizetype colon = entryColon(text); colon >= 0) {
    out.key = unquoteYaml(text.left(colon).toString());
    out.value = unquoteYaml(text.mid(colon + 1).toString());
  }
  return out;
}

YamlDocumentLines::YamlDocumentLines(const scrivane::DocumentLines& lines)
    : YamlDocumentLines(lines.size(), [&lines](int i) -> const QString& { return lines.at(i); }) {}

int YamlDocumentLines::leadingSpaces(int i) const {
  const QString& t = read(i);
  int n = 0;
  while (n < t.size() && t[n] == u' ') ++n;
  return n;
}

const QString& YamlDocumentLines::read(int i) const {
  readFrom_ = std::min(readFrom_, i);
  readTo_ = std::max(readTo_, i);
  return lineAt_(i);
}

std::optional<YamlLine> YamlDocumentLines::parseAt(int i) const { return YamlLine::parse(read(i)); }

std::optional<YamlDocumentLines::Next> YamlDocumentLines::listOwner(int from, int itemIndent,
                                                                     std::vector<YamlStep>& steps) const {
  for (int j = from; j >= 0; --j) {
    const int lead = leadingSpaces(j);
    if (lead > itemIndent) continue;
    if (lead == itemIndent) {
      // Another item of the same list.
      const QString& t = read(j);
      if (lead < t.size() && t[lead] == u'-' && (lead + 1 == t.size() || t[lead + 1] == u' ')) continue;
    }
    const auto l = parseAt(j);
    if (!l) continue;
    if (!l->key || !l->value->isEmpty()) return std::nullopt;
    steps.push_back(YamlStep::keyed(*l->key));
    if (l->isItem) {
      steps.push_back(YamlStep::item());
      return listOwner(j - 1, l->indent, steps);
    }
    return Next{j - 1, l->indent};
  }
  return Next{-1, 0};  // the list hangs at the root
}

std::optional<YamlMappingScope> YamlDocumentLines::mappingScope(int line, int contentColumn, int indent,
                                                                bool isItem) const {
  YamlMappingScope scope;
  readFrom_ = line;
  readTo_ = line;
  auto addSibling = [&scope](const YamlLine& l) {
    if (l.key && !scope.siblings.contains(*l.key)) scope.siblings.insert(*l.key, *l.value);
  };
  for (int j = line + 1; j < count_; ++j) {
    if (leadingSpaces(j) > contentColumn) continue;
    const auto l = parseAt(j);
    if (!l || l->keyIndent > contentColumn) continue;
    if (l->keyIndent < contentColumn || l->isItem) break;
    addSibling(*l);
  }

  std::vector<YamlStep>& steps = scope.steps;
  int i = line - 1;
  int limit = contentColumn;
  bool collecting = true;
  // Steps into an item of the list whose items start at `itemIndent` above line `from`.
  auto enterList = [&](int from, int itemIndent) {
    steps.push_back(YamlStep::item());
    const auto next = listOwner(from, itemIndent, steps);
    if (!next) return false;
    i = next->line;
    limit = next->limit;
    collecting = false;
    return true;
  };
  if (isItem && !enterList(line - 1, indent)) return std::nullopt;

  while (i >= 0 && (limit > 0 || collecting)) {
    if (leadingSpaces(i) > limit) {
      --i;
      continue;
    }
    const auto l = parseAt(i);
    if (!l || l->keyIndent > limit) {
      --i;
      continue;
    }
    if (l->keyIndent == limit) {
      if (collecting) addSibling(*l);
      if (!l->isItem) {
        --i;
        continue;
      }
      if (!enterList(i - 1, l->indent)) return std::nullopt;
      continue;
    }
    // The parent entry: a key whose value is below it.
    if (!l->key || !l->value->isEmpty()) return std::nullopt;
    steps.push_back(YamlStep::keyed(*l->key));
    if (l->isItem) {
      if (!enterList(i - 1, l->indent)) return std::nullopt;
      continue;
    }
    limit = l->indent;
    collecting = false;
    --i;
  }
  std::reverse(steps.begin(), steps.end());
  scope.firstRead = readFrom_;
  scope.lastRead = readTo_;
  return scope;
}

}  // namespace ks::features
