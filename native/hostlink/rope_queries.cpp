/*
 * Answers questions about a rope's text without changing it: fold ranges, indentation guides,
 * bracket partners and the distinct words. Folds and guides stream the text through a
 * BlockScanner, which is fed span by span, finished once and then read for its results. The
 * bracket search instead walks down the node tree and uses the cached sums to pass over subtrees
 * that cannot hold the partner. Word extraction is a single pass that collects units until one
 * that is not a word character.
 */
#include "native/hostlink/rope_queries.h"
#include <algorithm>
#include <unordered_set>

namespace hostlink {

bool isWordChar(char16_t u) {
  static constexpr char16_t ranges[][2] = {
      {0x0030, 0x0039}, {0x0041, 0x005A}, {0x005F, 0x005F}, {0x0061, 0x007A}, {0x0590, 0x05FF},
      {0x0600, 0x06FF}, {0x08A0, 0x08FF}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}};
  // The ranges must stay in ascending order, because the search stops at the first one that starts
  // above u: 0x40 lies past 0x39 and before 0x41, so it is refused at the second. Surrogates fall
  // in no range, so a character stored as a pair ends a word.
  for (const auto& r : ranges) {
    if (u < r[0]) return false;
    if (u <= r[1]) return true;
  }
  return false;
}

bool isTrimmedSpace(char16_t u) {
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 ||
         u == 0xFEFF;
}

namespace {

// One pass over lines that finds every bracket block and indentation block: a header's bracket
// block ends on the first later line where a bracket of a kind it left open closes below the
// depth it was left at; an indentation block runs over the following lines indented deeper.
class BlockScanner {
 public:
  struct Block {
    // Both lines are inclusive; `end` is the last non-blank line of the block, so blank lines
    // after it stay outside.
    int32_t line, end;
    uint32_t columns;
    bool colon;  // the header ends with ":"
    bool open;   // still running at the end of the text read
  };
  struct BracketEnd {
    int32_t line, end;
  };

  // Starting at another line than 0 lets a scan of part of the text report line numbers of the
  // whole.
  BlockScanner(uint64_t tabSize, int32_t firstLine) : tab_(tabSize), line_(firstLine) {}

  template <class Span>
  void feed(Span units) {
    // All state is kept in members, so a line may run on from one span into the next.
    for (auto u : units) step(char16_t(u));
  }

  void finish() {
    // The last line has no line feed to end it. This must come before the blocks are popped, since
    // it may move lastNonBlank_ and add a block of its own.
    endLine();
    while (!indents_.empty()) popBlock(lastNonBlank_, true);
    for (auto& st : stacks_)
      for (auto& e : st) openBrackets.push_back(e.line);
  }

  std::vector<Block> blocks;
  std::vector<BracketEnd> bracketEnds;  // a header may end once per kind
  std::vector<int32_t> openBrackets;    // headers whose brackets were still open at the end
  std::vector<uint32_t> columns;        // per line read, when kept
  bool keepColumns = false;

 private:
  struct Pending {
    int32_t line;
    // Depth of the kind at the end of the header line; the block ends once the depth falls below
    // it.
    int64_t level;
  };
  struct Indent {
    int32_t line;
    uint32_t columns;
    bool colon;
  };

  void step(char16_t u) {
    if (u == u'\n') {
      endLine();
      return;
    }
    if (leading_) {
      if (u == u' ') {
        ++col_;
        return;
      }
      if (u == u'\t') {
        // Moves to the next tab stop: with a tab size of 4, column 2 goes to 4 and column 4 to 8.
        // A size of 0 makes a tab one column and avoids the division.
        col_ = tab_ > 0 ? uint32_t(col_ + tab_ - col_ % tab_) : col_ + 1;
        return;
      }
      leading_ = false;
    }
    // Other white space, such as U+00A0, ends the indentation but leaves the line blank and does
    // not hide a colon before it.
    if (!isTrimmedSpace(u)) {
      blank_ = false;
      last_ = u;
    }
    switch (u) {
      case u'(': return open(0);
      case u'[': return open(1);
      case u'{': return open(2);
      case u')': return close(0);
      case u']': return close(1);
      case u'}': return close(2);
      default: return;
    }
  }
  void open(int k) {
    // Counts brackets opened on this line and not yet closed on it; what is left at the line's end
    // makes the line a header.
    ++header_[k];
    ++depth_[k];
  }
  void close(int k) {
    // Depths matter only relative to each other, so a scan may begin inside a block: a stray
    // closing takes the depth to -1, and a header opened next is left at 0 and ends when the depth
    // is -1 again.
    --depth_[k];
    auto& st = stacks_[k];
    while (!st.empty() && st.back().level > depth_[k]) {
      bracketEnds.push_back({st.back().line, line_});
      st.pop_back();
    }
    // In "} else {" the closing finds no opening of its own line to cancel and ends the earlier
    // header, then the opening makes this line a header too.
    if (header_[k] > 0) --header_[k];
  }
  void popBlock(int32_t end, bool open) {
    const Indent& h = indents_.back();
    // A header without deeper lines after it has its end on its own line and gives no block.
    if (end > h.line) blocks.push_back({h.line, end, h.columns, h.colon, open});
    indents_.pop_back();
  }
  void endLine() {
    for (int k = 0; k < 3; ++k)
      if (header_[k] > 0) stacks_[k].push_back({line_, depth_[k]});
    // Blocks at this indentation or deeper end at the previous non-blank line, so lastNonBlank_
    // may move on only after the pops. The stack thus stays strictly increasing in columns.
    if (!blank_) {
      while (!indents_.empty() && indents_.back().columns >= col_) popBlock(lastNonBlank_, false);
      indents_.push_back({line_, col_, last_ == u':'});
      lastNonBlank_ = line_;
    }
    // Blank lines are recorded too, so that the index is the line's distance from the first one
    // read.
    if (keepColumns) columns.push_back(col_);
    header_[0] = header_[1] = header_[2] = 0;
    col_ = 0;
    leading_ = blank_ = true;
    last_ = 0;
    ++line_;
  }

  const uint64_t tab_;
  int32_t line_;
  int32_t lastNonBlank_ = -1;
  uint32_t col_ = 0;
  bool leading_ = true, blank_ = true;
  char16_t last_ = 0;
  int64_t header_[3] = {0, 0, 0}, depth_[3] = {0, 0, 0};
  std::vector<Pending> stacks_[3];
  std::vector<Indent> indents_;
};

}  // namespace

std::vector<FoldRange> computeFolds(const Rope& rope, uint64_t tabSize) {
  BlockScanner s(tabSize, 0);
  rope.visit(0, rope.lenChars(), [&](auto units) {
    s.feed(units);
    return true;
  });
  s.finish();
  std::vector<FoldRange> all;
  all.reserve(s.bracketEnds.size() + s.blocks.size());
  // A bracket fold ends on the line of the closing bracket, a colon fold on its last inner line.
  // Brackets never closed give no fold.
  for (const auto& b : s.bracketEnds) all.push_back({b.line, b.end});
  for (const auto& b : s.blocks)
    if (b.colon) all.push_back({b.line, b.end});
  // The nearer end wins.
  std::sort(all.begin(), all.end(), [](const FoldRange& a, const FoldRange& b) {
    return a.startLine != b.startLine ? a.startLine < b.startLine : a.endLine < b.endLine;
  });
  // unique() keeps the first of equal starts, which the sort has made the one with the smallest
  // end: {0, 4} and {0, 9} leave {0, 4}.
  all.erase(std::unique(all.begin(), all.end(),
                        [](const FoldRange& a, const FoldRange& b) { return a.startLine == b.startLine; }),
            all.end());
  return all;
}

std::vector<Guide> computeGuides(const Rope& rope, uint64_t first, uint64_t last, uint64_t tabSize) {
  uint64_t lines = rope.lenLines();
  // There is at least one line, so the subtraction cannot wrap.
  last = std::min(last, lines - 1);
  if (first > last) return {};
  // Only this window is scanned, which bounds the work in lines; a header more than kGuideReach
  // lines above `first` is not seen and gives no guide.
  uint64_t lo = first > kGuideReach ? first - kGuideReach : 0;
  uint64_t hi = std::min(lines - 1, last + kGuideReach);
  bool atEnd = hi == lines - 1;
  BlockScanner s(tabSize, int32_t(lo));
  s.keepColumns = true;
  // Stops before the line feed of `hi`, because finish() ends that line. With it, the scanner
  // would record one line too many.
  rope.visit(rope.lineToChar(lo), rope.lineEnd(hi), [&](auto units) {
    s.feed(units);
    return true;
  });
  s.finish();

  const int32_t none = -1, beyond = int32_t(hi + 1);  // the last line of a block running on
  size_t n = size_t(hi - lo + 1);
  // `fold` holds ends known from brackets and colon headers, `plain` those of indentation blocks
  // of either sort.
  std::vector<int32_t> fold(n, none), plain(n, none);
  std::vector<bool> foldOpen(n, false);
  auto at = [&](int32_t line) { return size_t(line - int32_t(lo)); };
  auto nearer = [&](int32_t& slot, int32_t end) { slot = slot == none ? end : std::min(slot, end); };
  for (const auto& b : s.bracketEnds) nearer(fold[at(b.line)], b.end);
  // At the true end of the text an open bracket has no closing to wait for, so it counts only when
  // the window was cut short.
  if (!atEnd)
    for (int32_t line : s.openBrackets) foldOpen[at(line)] = true;
  for (const auto& b : s.blocks) {
    bool runsOn = b.open && !atEnd;
    // A line heads at most one indentation block, so there is nothing to compare with, unlike
    // brackets, which may end once per kind.
    plain[at(b.line)] = runsOn ? beyond : b.end;
    if (!b.colon) continue;
    if (runsOn) foldOpen[at(b.line)] = true;
    else nearer(fold[at(b.line)], b.end);
  }
  std::vector<Guide> out;
  for (size_t i = 0; i < n; ++i) {
    // A known bracket or colon end wins over a block that runs on, and both win over plain
    // indentation.
    int32_t end = fold[i] != none ? fold[i] : foldOpen[i] ? beyond : plain[i];
    if (end == none) continue;
    int32_t start = int32_t(lo + i);
    // End lines are exclusive.
    if (uint64_t(start) > last || uint64_t(end) + 1 <= first) continue;
    uint32_t cols = s.columns[i];
    // Rounds down: 6 columns at a tab size of 4 are level 1. With a tab size of 0 the columns
    // serve as the level.
    int32_t level = int32_t(tabSize >= 1 ? cols / tabSize : cols);
    out.push_back({start, end + 1, level, int32_t(cols)});
  }
  return out;
}

namespace {

using rope::asBranch;
using rope::asLeaf;
using rope::Node;

// From character `start` of the node on, with `depth` brackets of the kind open: the offset where
// the depth comes to 0. A node whose prefixes never take it there is passed on its sums.
std::optional<uint64_t> closingAfter(const Node& n, uint64_t start, int kind, int64_t& depth) {
  const auto& sums = n.brackets[kind];
  // The sums cover the whole node, so they serve only when the search enters at its start. For
  // ")(" the lowest prefix is -1: depth 2 gets no lower than 1 and the node is skipped, depth 1
  // would reach 0 and the node is read.
  if (start == 0 && depth + sums.minPrefix > 0) {
    depth += sums.net;
    return std::nullopt;
  }
  if (n.isLeaf()) {
    const auto& l = asLeaf(n);
    uint64_t pos = start;
    return l.visit(l.unitOfChar(start), l.size(), [&](auto units) -> std::optional<uint64_t> {
      for (auto unit : units) {
        char16_t u = char16_t(unit);
        // Offsets count characters, and the pair was counted at its high half.
        if (rope::isLowSurrogate(u)) continue;
        int k = 0;
        int step = rope::bracketStep(u, k);
        if (step != 0 && k == kind && (depth += step) == 0) return pos;
        ++pos;
      }
      return std::nullopt;
    });
  }
  uint64_t at = 0;
  for (const auto& k : asBranch(n).kids) {
    uint64_t c = k->counts.chars;
    // Children that end at or before `start` are passed over; the one holding it is entered
    // partway, later ones from 0. `depth` carries on from child to child.
    if (at + c > start) {
      if (auto found = closingAfter(*k, start > at ? start - at : 0, kind, depth)) return at + *found;
    }
    at += c;
  }
  return std::nullopt;
}

// Backwards from character `end` (exclusive) of the node, with `depth` brackets of the kind
// closed: the offset where the depth comes to 0.
std::optional<uint64_t> openingBefore(const Node& n, uint64_t end, int kind, int64_t& depth) {
  const auto& sums = n.brackets[kind];
  // Going backwards, the highest suffix decides. "(()" has net 1 and minPrefix 0, so depth 2 falls
  // no lower than 1: the node is skipped and the depth becomes 1.
  if (end == n.counts.chars && depth - (sums.net - sums.minPrefix) > 0) {
    depth -= sums.net;
    return std::nullopt;
  }
  if (n.isLeaf()) {
    const auto& l = asLeaf(n);
    uint64_t pos = end;
    return l.visit(0, l.unitOfChar(end), [&](auto units) -> std::optional<uint64_t> {
      for (size_t i = units.size(); i-- > 0;) {
        char16_t u = char16_t(units[i]);
        if (rope::isLowSurrogate(u)) continue;
        // Stepped before the test, since `end` is exclusive and pos must name the unit being
        // looked at.
        --pos;
        int k = 0;
        int step = rope::bracketStep(u, k);
        if (step != 0 && k == kind && (depth -= step) == 0) return pos;
      }
      return std::nullopt;
    });
  }
  const auto& kids = asBranch(n).kids;
  uint64_t at = n.counts.chars;
  for (size_t i = kids.size(); i-- > 0;) {
    uint64_t c = kids[i]->counts.chars;
    at -= c;
    if (at >= end) continue;
    // With children of 100 and 50 characters and end 120, the second is searched before its
    // character 20 and the first before 100, its full length, so its sums can be used.
    if (auto found = openingBefore(*kids[i], std::min(end - at, c), kind, depth)) return at + *found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> matchingBracket(const Rope& rope, uint64_t index) {
  auto c = rope.at(index);
  // Without this test the cast below would cut U+10028 down to 0x28, an opening bracket. An empty
  // rope also stops here, before its null root is dereferenced.
  if (!c || *c >= 0x10000) return std::nullopt;
  int kind = 0;
  int step = rope::bracketStep(char16_t(*c), kind);
  // The bracket at `index` is counted here and left out of the searched range.
  int64_t depth = 1;
  if (step > 0) return closingAfter(*rope.root(), index + 1, kind, depth);
  if (step < 0) return openingBefore(*rope.root(), index, kind, depth);
  return std::nullopt;
}

std::vector<std::u16string> extractWords(const Rope& rope) {
  std::vector<std::u16string> out;
  std::unordered_set<std::u16string> seen;
  std::u16string word;
  auto endWord = [&] {
    // Keeps "x1" but drops "x" and "1x". Words come out in order of first appearance, as insert()
    // reports whether the word is new.
    if (word.size() >= 2 && !(word[0] >= u'0' && word[0] <= u'9') && seen.insert(word).second) out.push_back(word);
    word.clear();
  };
  rope.visit(0, rope.lenChars(), [&](auto units) {
    // `word` outlives the span, so a word that crosses two leaves stays whole.
    for (auto unit : units) {
      char16_t u = char16_t(unit);
      if (isWordChar(u)) word.push_back(u);
      else if (!word.empty()) endWord();
    }
    return true;
  });
  // Text that ends in a word has no unit after it to close the word; an empty one fails the length
  // test.
  endWord();
  return out;
}

}  // namespace hostlink
