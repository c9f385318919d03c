/*
 * Gives slow, direct answers that the rope's own are compared with. randomEditFault makes the same
 * edit in a string and a rope, has shapeFault walk the tree, then compares counts, line lookups
 * and bracket matches with a scan of the string. referenceFolds splits a text into lines and tries
 * both fold rules on each one; foldDocument makes texts for it. The edit and shape checks return
 * their first difference as a string, and each random run repeats from its seed.
 */
#pragma once
// What the rope tests check against, shared by the GoogleTest program and the one run under Wine:
// the tree's shape rules, a plain-string model under random edits, and the fold rules applied
// line by line, header by header, as the app's editor applies them to a small document.
#include "native/hostlink/rope.h"
#include "native/hostlink/rope_queries.h"
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ropetest {

using hostlink::Rope;
namespace rn = hostlink::rope;

// Every leaf at one depth, at most 4 KiB, no pair cut, no empty node, counts adding up; "" when sound.
inline std::string shapeFault(const rn::Node& n, uint32_t height, rn::Counts& sum, char16_t& lastUnit) {
  // Each branch passes one less than its own height to its kids, so a subtree that is too short or
  // too tall stops the walk here.
  if (n.height != height) return "a node at the wrong height";
  if (n.isLeaf()) {
    const auto& l = rn::asLeaf(n);
    if (l.size() == 0) return "an empty leaf";
    if ((l.wide ? 2 : 1) * l.size() > rn::kLeafBytes) return "a leaf over 4 KiB";
    // lastUnit carries the previous leaf's last unit through the recursion, so a cut pair is found
    // even when its halves hang under different branches.
    if (rn::isHighSurrogate(lastUnit) && rn::isLowSurrogate(l.unit(0))) return "a pair cut between leaves";
    std::u16string units;
    l.appendUnits(0, l.size(), units);
    uint64_t lfs = uint64_t(std::count(units.begin(), units.end(), u'\n'));
    if (l.counts.units != units.size() || l.counts.lfs != lfs) return "leaf counts";
    // minPrefix is the lowest running sum, the empty prefix included, so it is at most 0: ")("
    // gives net 0 and minPrefix -1, "(()" gives net 1 and minPrefix 0.
    int64_t run[3] = {0, 0, 0}, low[3] = {0, 0, 0};
    for (char16_t u : units) {
      int k = 0;
      if (int step = rn::bracketStep(u, k)) low[k] = std::min(low[k], run[k] += step);
    }
    for (int k = 0; k < 3; ++k)
      if (l.brackets[k].net != run[k] || l.brackets[k].minPrefix != low[k]) return "leaf bracket sums";
    lastUnit = units.back();
    sum += l.counts;
    return "";
  }
  const auto& kids = rn::asBranch(n).kids;
  if (kids.empty() || kids.size() > rn::kMaxChildren) return "a branch with " + std::to_string(kids.size()) + " kids";
  rn::Counts mine;
  rn::BracketSums sums[3];
  for (const auto& k : kids) {
    if (auto f = shapeFault(*k, height - 1, mine, lastUnit); !f.empty()) return f;
    for (int b = 0; b < 3; ++b) {
      // A kid's lowest point is shifted by the net of the kids before it, so this has to run
      // before net is updated: after "(" the kid "))" gives min(0, 1 - 2) = -1, then net -1.
      sums[b].minPrefix = std::min(sums[b].minPrefix, sums[b].net + k->brackets[b].minPrefix);
      sums[b].net += k->brackets[b].net;
    }
  }
  for (int b = 0; b < 3; ++b)
    if (n.brackets[b].net != sums[b].net || n.brackets[b].minPrefix != sums[b].minPrefix) return "branch bracket sums";
  if (mine.units != n.counts.units || mine.chars != n.counts.chars || mine.lfs != n.counts.lfs) return "branch counts";
  sum += mine;
  return "";
}
inline std::string shapeFault(const Rope& r) {
  if (!r.root()) return r.lenChars() == 0 ? "" : "counts without a root";
  rn::Counts sum;
  char16_t last = 0;
  return shapeFault(*r.root(), r.root()->height, sum, last);
}

// Characters of a well-formed UTF-16 text.
inline uint64_t charsOf(std::u16string_view t) {
  uint64_t n = 0;
  for (size_t i = 0; i < t.size(); ++i)
    if (!(rn::isLowSurrogate(t[i]) && i > 0 && rn::isHighSurrogate(t[i - 1]))) ++n;
  return n;
}
// Unit offset of character c, stopping at the end of the text: in an a, an emoji and a b,
// character 2 is unit 3. The text has to be well formed, as a high surrogate takes the next unit
// with it.
inline size_t unitOf(std::u16string_view t, uint64_t c) {
  size_t u = 0;
  for (uint64_t k = 0; k < c && u < t.size(); ++k) u += rn::isHighSurrogate(t[u]) && u + 1 < t.size() ? 2 : 1;
  return u;
}

// The partner of the bracket at character `index`, scanning the string.
inline std::optional<uint64_t> bruteMatch(std::u16string_view t, uint64_t index) {
  size_t at = unitOf(t, index);
  if (at >= t.size()) return std::nullopt;
  int kind = 0, step = rn::bracketStep(t[at], kind);
  if (step == 0) return std::nullopt;
  int64_t depth = 0;
  // The start bracket brings depth to 1, as multiplying by step makes its own direction count up;
  // its partner is where depth is back at 0. Other kinds are passed over, so in "([)]" index 0
  // pairs with index 2.
  for (size_t i = at; i < t.size(); i += step > 0 ? 1 : 0, i -= step < 0 ? 1 : 0) {
    int k = 0;
    if (int s = rn::bracketStep(t[i], k); s != 0 && k == kind && (depth += s * step) == 0)
      return charsOf(t.substr(0, i));
    if (step < 0 && i == 0) break;
  }
  return std::nullopt;
}

// Random edits of a rope and a string side by side; the first difference, or "".
inline std::string randomEditFault(uint32_t seed, size_t startUnits, int edits) {
  std::mt19937 rng(seed);
  // The 5000 Latin units outgrow one 4096-unit leaf and the 9000 Cyrillic ones take 18,000 bytes,
  // so a single insert can need several leaves.
  const std::u16string pieces[] = {u"a", u"line\n", u"\n", u"é", u"\U0001F600", u"ключ: значение\n", u"x y z ",
                                   std::u16string(5000, u'q'), u"\u4E2D\u6587\n", std::u16string(9000, u'\u0416'),
                                   u"f(a, [b]) {\n", u"}\n", u")", u"{\U0001F600[(\n"};
  std::u16string model;
  while (model.size() < startUnits) model += pieces[rng() % std::size(pieces)];
  Rope rope(model);
  for (int i = 0; i < edits; ++i) {
    uint64_t n = charsOf(model);
    uint64_t s = n ? rng() % (n + 1) : 0;
    uint64_t len = rng() % 4 == 0 ? rng() % (n - s + 1) : std::min<uint64_t>(rng() % 3, n - s);
    std::u16string text = rng() % 3 == 0 ? u"" : pieces[rng() % std::size(pieces)];
    size_t us = unitOf(model, s), ue = unitOf(model, s + len);
    model.replace(us, ue - us, text);
    rope.replace(s, s + len, text);
    auto where = " after edit " + std::to_string(i);
    if (auto f = shapeFault(rope); !f.empty()) return f + where;
    if (rope.lenChars() != charsOf(model) || rope.lenUnits() != model.size()) return "length" + where;
    if (rope.lenLines() != uint64_t(std::count(model.begin(), model.end(), u'\n')) + 1) return "line count" + where;
    if (i % 16 == 0 && rope.text() != model) return "text" + where;
    uint64_t probe = charsOf(model) ? rng() % (charsOf(model) + 1) : 0;
    size_t pu = unitOf(model, probe);
    uint64_t line = uint64_t(std::count(model.begin(), model.begin() + ptrdiff_t(pu), u'\n'));
    if (rope.charToLine(probe) != line) return "charToLine" + where;
    // The search starts one unit back, since a break at pu belongs to the line it ends: in
    // "ab\ncd", pu 2 gives start 0 and pu 3 gives start 3. At pu 0, pu - 1 would wrap and search
    // the whole string.
    size_t lineStart = pu == 0 ? 0 : model.rfind(u'\n', pu - 1);
    lineStart = lineStart == std::u16string::npos || pu == 0 ? 0 : lineStart + 1;
    if (rope.lineToChar(line) != charsOf(std::u16string_view(model).substr(0, lineStart))) return "lineToChar" + where;
    size_t lineEnd = std::min(model.find(u'\n', lineStart), model.size());
    if (rope.line(line) != model.substr(lineStart, lineEnd - lineStart)) return "line" + where;
    if (hostlink::matchingBracket(rope, probe) != bruteMatch(model, probe)) return "bracket" + where;
    // A random position seldom holds a bracket, so the next one from there on is tried too.
    size_t bracket = model.find_first_of(u"()[]{}", pu);
    if (bracket != std::u16string::npos) {
      uint64_t c = charsOf(std::u16string_view(model).substr(0, bracket));
      if (hostlink::matchingBracket(rope, c) != bruteMatch(model, c)) return "bracket match" + where;
    }
  }
  return rope.text() == model ? "" : "final text";
}

// The fold rules, one header at a time over the lines of a text.
inline std::vector<std::u16string> splitLines(std::u16string_view t) {
  // One line exists before any break, so "" gives one line and "a\n" gives two, as lenLines counts
  // them.
  std::vector<std::u16string> out(1);
  for (char16_t u : t) {
    if (u == u'\n') out.emplace_back();
    else out.back().push_back(u);
  }
  return out;
}
inline bool blankLine(const std::u16string& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t u) { return hostlink::isTrimmedSpace(u); });
}
// Width of the leading spaces and tabs: with tab 4, two spaces and a tab give 2 + 4 - 2 = 4. With
// tab 0 a tab is one column, which also avoids a modulo by zero.
inline uint64_t indentColumns(const std::u16string& s, uint64_t tab) {
  uint64_t col = 0;
  for (char16_t u : s) {
    if (u == u' ') ++col;
    else if (u == u'\t') col = tab > 0 ? col + tab - col % tab : col + 1;
    else break;
  }
  return col;
}
inline int64_t indentFoldEnd(const std::vector<std::u16string>& lines, size_t h, uint64_t tab) {
  std::u16string t = lines[h];
  while (!t.empty() && hostlink::isTrimmedSpace(t.back())) t.pop_back();
  if (t.empty() || t.back() != u':') return -1;
  uint64_t hc = indentColumns(lines[h], tab);
  int64_t end = -1;
  for (size_t i = h + 1; i < lines.size(); ++i) {
    // Blank lines neither end the block nor extend it, so those inside are covered and those after
    // the last deeper line are not.
    if (blankLine(lines[i])) continue;
    if (indentColumns(lines[i], tab) <= hc) break;
    end = int64_t(i);
  }
  return end;
}
inline int64_t bracketFoldEnd(const std::vector<std::u16string>& lines, size_t h) {
  const std::u16string opens = u"([{", closes = u")]}";
  // header counts brackets opened on line h and still open, inner those opened below it. A closer
  // uses up inner first, so only one that reaches a header bracket ends the fold; one that matches
  // neither is ignored.
  int header[3] = {0, 0, 0}, inner[3] = {0, 0, 0};
  for (size_t i = h; i < lines.size(); ++i) {
    for (char16_t u : lines[i]) {
      if (auto k = opens.find(u); k != std::u16string::npos) ++(i == h ? header[k] : inner[k]);
      else if (auto c = closes.find(u); c != std::u16string::npos) {
        if (inner[c] >= 1) --inner[c];
        else if (header[c] >= 1) {
          if (i > h) return int64_t(i);
          --header[c];
        }
      }
    }
    // header changes only while line h is read, so a line that leaves no bracket open stops here
    // without reading on.
    if (header[0] == 0 && header[1] == 0 && header[2] == 0) return -1;
  }
  return -1;
}
inline std::vector<hostlink::FoldRange> referenceFolds(std::u16string_view text, uint64_t tab) {
  auto lines = splitLines(text);
  std::vector<hostlink::FoldRange> out;
  for (size_t h = 0; h < lines.size(); ++h) {
    int64_t b = bracketFoldEnd(lines, h), i = indentFoldEnd(lines, h, tab);
    int64_t end = b < 0 ? i : i < 0 ? b : std::min(b, i);
    if (end > int64_t(h)) out.push_back({int32_t(h), int32_t(end)});
  }
  return out;
}

// A configuration-like document of about `lines` lines: YAML blocks, JSON and script bodies, tabs,
// blank lines, brackets left open and stray closers.
inline std::u16string foldDocument(uint32_t seed, size_t lines) {
  std::mt19937 rng(seed);
  const std::u16string snippets[] = {
      u"proxies:\n  - name: a\n    type: ss\n\n  - name: b\n    opts: {\n      x: [1, 2],\n    }\n",
      u"rules:\n\t- DOMAIN,example.com,DIRECT\n\t- MATCH,Proxy\n",
      u"function f(a) {\n  if (a) {\n    return [a,\n      a];\n  }\n}\n",
      u"{\n  \"k\": [\n    {\"a\": 1},\n    {\"b\": (2}\n  ]\n}\n",
      u"stray ) ] } closers\n",
      u"open ( [ {\n  never closed\n",
      u"key:   \n      deep\n  shallower\nnext: 1\n",
      u"  \n\u3000\n",
      u"call(x, {\n  y: 1\n}, z)\n",
  };
  std::u16string out;
  size_t n = 0;
  while (n < lines) {
    const auto& s = snippets[rng() % std::size(snippets)];
    std::u16string indent(rng() % 3 * 2, u' ');
    for (const auto& l : splitLines(s)) {
      if (n >= lines) break;
      out += indent + l + u"\n";
      ++n;
    }
  }
  // Dropping the last break makes the line count equal to lines, as a final break would start one
  // more.
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace ropetest
