#include "verdane/features/editor/yaml_lines.h"

#include "scrivane/controller/records.h"
#include <QRegularExpression>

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

std::optional<YamlLine> YamlLine::parse(const QString& line) {
  static const QRegularExpression shape(QStringLiteral("^( *)(-(?: +|$))?(.*)$"));
  static const QRegularExpression entry(
      QStringLiteral("^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[\\-][^#]*?|-[^\\s#][^#]*?):(?:\\s+(.*))?$"));
  const auto m = shape.match(line);
  if (!m.hasMatch()) return std::nullopt;
  YamlLine out;
  out.indent = int(m.capturedLength(1));
  out.isItem = m.capturedStart(2) >= 0;
  out.keyIndent = out.indent + (out.isItem ? int(m.capturedLength(2)) : 0);
  out.text = m.captured(3);
  if (!out.isItem && (out.text.isEmpty() || out.text.startsWith(u'#'))) return std::nullopt;
  const auto e = entry.match(out.text);
  if (e.hasMatch()) {
    out.key = unquoteYaml(e.captured(1));
    out.value = unquoteYaml(e.capturedStart(2) >= 0 ? e.captured(2) : QString());
  }
  return out;
}

YamlDocumentLines::YamlDocumentLines(const scrivane::DocumentLines& lines)
    : YamlDocumentLines(lines.size(), [&lines](int i) -> const QString& { return lines.at(i); }) {}

int YamlDocumentLines::leadingSpaces(int i) const {
  const QString& t = lineAt_(i);
  int n = 0;
  while (n < t.size() && t[n] == u' ') ++n;
  return n;
}

std::optional<YamlLine> YamlDocumentLines::parseAt(int i) const { return YamlLine::parse(lineAt_(i)); }

std::optional<YamlDocumentLines::Next> YamlDocumentLines::listOwner(int from, int itemIndent,
                                                                     std::vector<YamlStep>& steps) const {
  for (int j = from; j >= 0; --j) {
    const int lead = leadingSpaces(j);
    if (lead > itemIndent) continue;
    if (lead == itemIndent) {
      // Another item of the same list.
      const QString& t = lineAt_(j);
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
  return scope;
}

}  // namespace ks::features
