#include "verdane/common/input_entries/input_entries.h"

#include "platform/base/regex.h"
#include "verdane/common/shared/text_helpers.h"
#include "verdane/models/config/rule.h"

#include <QRegularExpression>
#include <QStringList>

namespace ks {

namespace {

QStringList lines(const QString& text) {
  static const QRegularExpression separator(QStringLiteral("\r?\n"));
  return text.split(separator);
}

// Trimmed, without a leading "- " and a trailing ",".
QString stripLineMarkup(const QString& line) {
  QString t = line.trimmed();
  if (t.startsWith(QLatin1String("- "))) t = t.mid(2).trimmed();
  if (t.endsWith(u',')) t = t.chopped(1).trimmed();
  return t;
}

bool isQuote(QChar c) { return c == u'"' || c == u'\''; }

bool quotedWhole(const QString& t) { return t.size() > 1 && isQuote(t[0]) && t.back() == t[0]; }

QString unquote(const QString& t) { return quotedWhole(t) ? t.mid(1, t.size() - 2).trimmed() : t; }

const QSet<QString>& ruleTypes() {
  static const QSet<QString> types = [] {
    QSet<QString> out;
    for (RuleAction a : enumValues<RuleAction>()) out.insert(enumWire(a));
    return out;
  }();
  return types;
}

}  // namespace

ParsedInput<QString> parseListInput(const QString& text, std::optional<int> maxLength,
                                             const std::function<bool(const QString&)>& isValid) {
  static const QRegularExpression listSeparator(QStringLiteral("[,，]"));
  ParsedInput<QString> out;
  QSet<QString> accepted;
  const QStringList all = lines(text);
  for (int i = 0; i < all.size(); ++i) {
    const QString l = stripLineMarkup(all[i]);
    const QString u = unquote(l);
    QStringList values;
    const qsizetype comma = u.indexOf(u',');
    if (comma > 0 && ruleTypes().contains(u.left(comma).trimmed().toUpper())) {
      values << u;
    } else {
      // A line quoted as a whole is split inside its quotes, so that its first and last values
      // keep no stray quote; a line of quoted values ("a", "b") is split as it is.
      const bool wholeQuote = quotedWhole(l) && !u.contains(l[0]);
      values = (wholeQuote ? u : l).split(listSeparator);
    }
    for (const QString& raw : values) {
      const QString v = unquote(raw.trimmed());
      if (v.isEmpty()) continue;
      if (maxLength && v.size() > *maxLength) {
        out.issues.push_back({i + 1, v, InputIssueKind::valueTooLong});
        continue;
      }
      if (isValid && !isValid(v)) {
        out.issues.push_back({i + 1, v, InputIssueKind::invalidValue});
        continue;
      }
      if (accepted.contains(v)) continue;
      accepted.insert(v);
      out.values.push_back(v);
    }
  }
  return out;
}

namespace {

// Key and value of a map line, or none.
std::optional<std::pair<QString, QString>> splitMapLine(const QString& line) {
  static const QRegularExpression whitespace(withEcmaScriptSpaces(u"\\s"));
  QString key, value;
  const qsizetype ws = line.indexOf(whitespace);
  if (ws < 0) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    key = line.left(eq);
    value = line.mid(eq + 1);
  } else {
    key = line.left(ws);
    value = line.mid(ws).trimmed();
    if (value.startsWith(u'=') || value.startsWith(QLatin1String(": "))) value = value.mid(1).trimmed();
  }
  if (key.endsWith(u':') || key.endsWith(u'=')) key.chop(1);
  key = unquote(key.trimmed());
  value = unquote(value);
  if (key.isEmpty() || value.isEmpty()) return std::nullopt;
  return std::pair{key, value};
}

}  // namespace

ParsedInput<std::pair<QString, QString>> parseMapInput(const QString& text, bool ignoreKeyCase,
                                                                int maxKeyLength, int maxValueLength) {
  ParsedInput<std::pair<QString, QString>> out;
  QSet<QString> keys;
  const QStringList all = lines(text);
  for (int i = 0; i < all.size(); ++i) {
    const QString l = stripLineMarkup(all[i]);
    if (l.isEmpty()) continue;
    const auto entry = splitMapLine(l);
    if (!entry) {
      out.issues.push_back({i + 1, l, InputIssueKind::missingValue});
      continue;
    }
    if (entry->first.size() > maxKeyLength) {
      out.issues.push_back({i + 1, entry->first, InputIssueKind::keyTooLong});
      continue;
    }
    if (entry->second.size() > maxValueLength) {
      out.issues.push_back({i + 1, entry->second, InputIssueKind::valueTooLong});
      continue;
    }
    const QString compared = ignoreKeyCase ? entry->first.toLower() : entry->first;
    if (keys.contains(compared)) continue;
    keys.insert(compared);
    out.values.push_back(*entry);
  }
  return out;
}

ParsedInput<QString> parseUrlInput(const QString& text, const QSet<QString>& existing,
                                            const std::function<bool(const QString&)>& isValid) {
  static const QRegularExpression whitespaces(withEcmaScriptSpaces(u"\\s+"));
  ParsedInput<QString> out;
  QSet<QString> seen;
  const QStringList all = lines(text);
  for (int i = 0; i < all.size(); ++i) {
    const QString l = stripLineMarkup(all[i]);
    const QStringList values = isShareLink(l) ? QStringList{l} : l.split(whitespaces, Qt::SkipEmptyParts);
    for (const QString& raw : values) {
      const QString v = unquote(raw);
      if (v.isEmpty()) continue;
      if (isValid && !isValid(v)) {
        out.issues.push_back({i + 1, v, InputIssueKind::invalidUrl});
        continue;
      }
      if (seen.contains(v)) continue;
      seen.insert(v);
      if (existing.contains(v)) ++out.skipped;
      else out.values.push_back(v);
    }
  }
  return out;
}

}  // namespace ks
