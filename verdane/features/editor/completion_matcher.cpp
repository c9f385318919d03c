/*
 * Turns a typed prefix and a list of candidates into a short ranked list. completionScore places a
 * label in one of three score bands; rankSuggestions drops repeats and misses, sorts by score and
 * cuts the list, and completeFrom joins the result with its prefix. The functions share no state,
 * but ties keep the input order, so the order in which a caller lists its candidates shows in the
 * result.
 */
#include "verdane/features/editor/completion_matcher.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace ks::features {

namespace {

// ASCII first: labels are mostly keys and names, and this runs per character per candidate.
inline QChar lower(QChar c) {
  const char16_t u = c.unicode();
  if (u < 128) return QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
  return c.toLower();
}

// Whether `label` continues at `at` with the lower-cased prefix, ignoring case.
bool matchesAt(const QString& label, qsizetype at, const QString& lowerPrefix) {
  // Checked first, so that the loop cannot index past the label's end.
  if (at + lowerPrefix.size() > label.size()) return false;
  for (qsizetype k = 0; k < lowerPrefix.size(); ++k)
    if (lower(label[at + k]) != lowerPrefix[k]) return false;
  return true;
}

// Needs i >= 1, since it reads the character before. In "proxy-groups" index 6 starts a segment,
// in "proxyGroup" index 5 does.
bool segmentStart(const QString& label, qsizetype i) {
  const QChar before = label[i - 1];
  if (before == u'-' || before == u'_' || before == u'.') return true;
  return before.isLower() && label[i].isUpper();
}

}  // namespace

// "pro" scores "proxies" 3000 - 7 + 100 = 3093 and "Proxies" 2993, so matching case outweighs up
// to 99 characters of length. "gro" scores "proxy-groups" 2000 - 6 - 12 = 1982, and "pxs" scores
// "proxies" 1000 - 7 = 993.
std::optional<int> completionScore(const QString& label, const QString& prefix) {
  if (prefix.isEmpty()) return 0;
  const int n = int(label.size());
  const QString p = prefix.toLower();
  if (matchesAt(label, 0, p)) return 3000 - n + (label.startsWith(prefix) ? 100 : 0);
  for (int i = 1; i < n; ++i)
    if (segmentStart(label, i) && matchesAt(label, i, p)) return 2000 - i - n;
  // A subsequence must begin at the label's first character: "xies" does not match "proxies".
  if (n == 0 || lower(label[0]) != p[0]) return std::nullopt;
  qsizetype at = 1;
  for (qsizetype k = 1; k < p.size(); ++k) {
    while (at < n && lower(label[at]) != p[k]) ++at;
    if (at == n) return std::nullopt;
    ++at;
  }
  return 1000 - n;
}

QList<scrivane::ScrivaneSuggestion> rankSuggestions(const QString& prefix,
                                                    const QList<scrivane::ScrivaneSuggestion>& candidates) {
  struct Kept {
    int score;
    int index;
  };
  std::vector<Kept> kept;
  kept.reserve(candidates.size());
  QSet<QStringView> seen;  // views into the candidates, which outlive the set
  seen.reserve(candidates.size());
  for (int i = 0; i < candidates.size(); ++i) {
    const auto& c = candidates[i];
    // The first candidate of a label decides, even when it is dropped below.
    const qsizetype before = seen.size();
    // An unchanged set size after the insert means that the label was there already.
    seen.insert(QStringView(c.label));
    if (seen.size() == before) continue;
    // A snippet can add text beyond its label, so it stays on offer when the label is fully typed.
    if (!c.snippet && c.label == prefix) continue;
    if (const auto score = completionScore(c.label, prefix)) kept.push_back({*score, i});
  }
  // Stable: equal scores keep their order.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.score > b.score; });
  QList<scrivane::ScrivaneSuggestion> out;
  const int n = std::min<int>(int(kept.size()), kMaxSuggestions);
  out.reserve(n);
  for (int k = 0; k < n; ++k) out << candidates[kept[k].index];
  return out;
}

std::optional<scrivane::ScrivaneCompletion> completeFrom(const QString& prefix,
                                                         const QList<scrivane::ScrivaneSuggestion>& candidates) {
  if (prefix.isEmpty()) return std::nullopt;
  // The list may be empty here: a prefix that matches nothing still gives a completion, not none.
  return scrivane::ScrivaneCompletion{prefix, rankSuggestions(prefix, candidates)};
}

// The text a$b} becomes a\$b\}.
QString snippetLiteral(const QString& text) {
  QString out;
  out.reserve(text.size() + 4);
  for (QChar c : text) {
    if (c == u'$' || c == u'}' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

QList<scrivane::ScrivaneSuggestion> bareSuggestions(const QStringList& labels) {
  QList<scrivane::ScrivaneSuggestion> out;
  out.reserve(labels.size());
  for (const QString& l : labels) out.append(scrivane::ScrivaneSuggestion{l, std::nullopt, std::nullopt});
  return out;
}

}  // namespace ks::features
