// The native rope and its editor queries, built in from the library's sources.
#include "native/hostlink/rope.h"
#include "native/hostlink/rope_queries.h"
#include "tests/native/hostlink/rope_model.h"
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>

using hostlink::FoldRange;
using hostlink::Guide;
using hostlink::Rope;
using hostlink::RopeBuilder;
namespace rn = hostlink::rope;

namespace hostlink {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads have to sit in the
// types' own namespace; a failed comparison then prints line numbers rather than raw bytes.
void PrintTo(const FoldRange& f, std::ostream* os) { *os << "{" << f.startLine << ", " << f.endLine << "}"; }
void PrintTo(const Guide& g, std::ostream* os) {
  *os << "{" << g.startLine << ", " << g.endLine << ", " << g.indentLevel << ", " << g.leadingSpaces << "}";
}
}  // namespace hostlink

namespace {

TEST(NativeRope, OffsetsCountCharactersAndLinesHoldNoBreak) {
  // "é" and "ж" are one unit, the emoji two: 11 units, 10 characters.
  Rope r(u"ab\ncé\n\U0001F600жx\n");
  EXPECT_EQ(r.lenUnits(), 11u);
  EXPECT_EQ(r.lenChars(), 10u);
  EXPECT_EQ(r.lenLines(), 4u);
  struct Case {
    uint64_t index, line;
  };
  for (auto c : std::vector<Case>{{0, 0}, {2, 0}, {3, 1}, {6, 2}, {7, 2}, {9, 2}, {10, 3}, {99, 3}})
    EXPECT_EQ(r.charToLine(c.index), c.line) << c.index;
  const uint64_t starts[] = {0, 3, 6, 10, 10};
  const uint64_t ends[] = {2, 5, 9, 10, 10};
  for (uint64_t l = 0; l < 5; ++l) {
    EXPECT_EQ(r.lineToChar(l), starts[l]) << l;
    EXPECT_EQ(r.lineEnd(l), ends[l]) << l;
  }
  EXPECT_EQ(r.line(2), u"\U0001F600жx");
  EXPECT_EQ(r.line(3), u"");
  EXPECT_EQ(r.line(9), u"");
  EXPECT_EQ(r.lines(1, 9), (std::vector<std::u16string>{u"cé", u"\U0001F600жx", u""}));
  EXPECT_EQ(r.slice(6, 8), u"\U0001F600ж");
  EXPECT_EQ(r.slice(8, 3), u"");
  EXPECT_EQ(r.at(6), char32_t(0x1F600));
  EXPECT_EQ(r.at(10), std::nullopt);
  r.insert(7, u"\U0001F601");
  EXPECT_EQ(r.line(2), u"\U0001F600\U0001F601жx");
  r.remove(6, 7);
  EXPECT_EQ(r.text(), u"ab\ncé\n\U0001F601жx\n");
  Rope empty;
  EXPECT_EQ(empty.lenLines(), 1u);
  EXPECT_EQ(empty.lineToChar(1), 0u);
  EXPECT_EQ(empty.line(0), u"");
}

TEST(NativeRope, RandomEditsMatchAPlainTextAndKeepTheTreeSound) {
  struct Case {
    uint32_t seed;
    size_t units;
    int edits;
  };
  // units is a lower bound, reached by whole pieces. Starting at 0 covers the first insert into an
  // empty rope; the million-unit start runs fewer edits, as each one rescans the whole string.
  for (auto c : std::vector<Case>{{1, 0, 300}, {2, 3000, 300}, {3, 200'000, 400}, {4, 1'000'000, 150}})
    EXPECT_EQ(ropetest::randomEditFault(c.seed, c.units, c.edits), "") << "seed " << c.seed;
}

TEST(NativeRope, RemovingEverythingAndBigInsertsKeepOneBalancedTree) {
  Rope r(std::u16string(300'000, u'a'));
  // Ten characters remain on each side, from leaves far apart, and they have to end up in one
  // leaf.
  r.remove(10, 299'990);
  EXPECT_EQ(r.text(), std::u16string(20, u'a'));
  EXPECT_EQ(ropetest::shapeFault(r), "");
  EXPECT_TRUE(r.root()->isLeaf()) << "a short text is one leaf again";
  // A million wide units take 2,000,000 bytes, so this one insert into a single leaf needs at
  // least 489 leaves and the branches over them.
  r.insert(10, std::u16string(1'000'000, u'\u4E2D'));
  EXPECT_EQ(ropetest::shapeFault(r), "");
  EXPECT_EQ(r.lenChars(), 1'000'020u);
  r.remove(0, r.lenChars());
  EXPECT_FALSE(r.root());
  EXPECT_EQ(r.lenLines(), 1u);
}

// Nodes reachable from `a` that `b` does not share.
size_t unshared(const rn::Node& a, const std::set<const rn::Node*>& inB) {
  // Everything under a shared node is shared too, so the walk stops there. The set holds bare
  // addresses: its tree has to stay alive, or a new node could take a freed one's address and pass
  // for shared.
  if (inB.count(&a)) return 0;
  size_t n = 1;
  if (!a.isLeaf())
    for (const auto& k : rn::asBranch(a).kids) n += unshared(*k, inB);
  return n;
}
void collect(const rn::Node& n, std::set<const rn::Node*>& out) {
  out.insert(&n);
  if (!n.isLeaf())
    for (const auto& k : rn::asBranch(n).kids) collect(*k, out);
}

TEST(NativeRope, SnapshotsShareTheTreeAndAnEditCopiesOnePath) {
  std::u16string text;
  for (int i = 0; i < 40'000; ++i) text += u"key_" + std::u16string(1, char16_t(u'a' + i % 26)) + u": value\n";
  Rope r(text);
  std::unique_ptr<Rope> snap(r.snapshot());
  EXPECT_EQ(snap->root(), r.root()) << "a snapshot is one more count on the same root";
  r.insert(200'000, u"typed");
  EXPECT_EQ(snap->text(), text);
  std::set<const rn::Node*> old;
  collect(*snap->root(), old);
  // The new path: a leaf (or two at a seam) and one branch per level, with their neighbours merged.
  EXPECT_LE(unshared(*r.root(), old), size_t(2 * r.root()->height + 2));
  // The splice applies to the rope the call is made on: the snapshot with "typed" put in equals r,
  // and r with those five characters taken out equals the snapshot.
  EXPECT_TRUE(snap->sameText(r, 200'000, 0, u"typed"));
  EXPECT_TRUE(r.sameText(*snap, 200'000, 5, u""));
  EXPECT_FALSE(snap->sameText(r, 200'000, 0, u"typeX"));
  EXPECT_FALSE(snap->sameText(r, 0, 0, u""));
}

TEST(NativeRope, SameTextSplicesAndComparesByCharacters) {
  Rope a(u"héllo \U0001F600 world"), b(u"héllo \U0001F600 world"), c(u"héllo there world");
  struct Case {
    const Rope* other;
    uint64_t start, length;
    std::u16string splice;
    bool same;
  };
  // Index 6 is the emoji, one character of two units, so length 1 replaces all of it and length 2
  // takes the space after it as well. A start of 99 and a length of 999 are cut to the text.
  const std::vector<Case> cases = {
      {&b, 0, 0, u"", true},          {&c, 6, 1, u"there", true},  {&c, 6, 1, u"THERE", false},
      {&c, 6, 2, u"there", false},    {&a, 99, 5, u"", true},      {&b, 0, 999, u"héllo \U0001F600 world", true},
      {&c, 6, 1, u"ther", false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& k = cases[i];
    EXPECT_EQ(a.sameText(*k.other, k.start, k.length, k.splice), k.same) << i;
  }
  Rope empty;
  EXPECT_TRUE(empty.sameText(Rope(u"x"), 0, 0, u"x"));
}

TEST(NativeRope, SnapshotsReadOnOtherThreadsWhileTheOwnerEdits) {
  Rope r(std::u16string(500'000, u'a'));
  // The snapshot shares its nodes with r, so an edit has to copy the nodes it changes; one changed
  // in place could show up in the reader's slice or in the last check.
  std::unique_ptr<Rope> snap(r.snapshot());
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      if (snap->lenChars() != 500'000 || snap->slice(1000, 1003) != u"aaa") std::abort();
    }
  });
  for (int i = 0; i < 20'000; ++i) {
    // Each pass adds two characters and only every third removes two, so the text stays at 500,000
    // or more and every offset is in range.
    r.insert(uint64_t(i * 7 % 400'000), u"b\n");
    if (i % 3 == 0) r.remove(uint64_t(i * 11 % 400'000), uint64_t(i * 11 % 400'000 + 2));
  }
  stop = true;
  reader.join();
  EXPECT_EQ(snap->text(), std::u16string(500'000, u'a'));
}

TEST(NativeRopeBuild, Utf8InPiecesWithoutCrLfOrLoneSurrogates) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::u16string text;
  };
  // A CR at the end of a piece cannot be settled until the next piece or finish: "\nb" after it
  // makes one LF, while the end of the text keeps it. A split UTF-8 sequence waits the same way,
  // and its pieces still return ok.
  const std::vector<Case> cases = {
      {"CR LF becomes LF, a lone CR stays", {"a\r\nb\rc\r"}, u"a\nb\rc\r"},
      {"a CR LF across pieces", {"a\r", "\nb"}, u"a\nb"},
      {"a sequence across pieces", {"\xc3", "\xa9", "\xf0\x9f", "\x98\x80"}, u"é\U0001F600"},
      {"empty", {}, u""},
  };
  for (const auto& c : cases) {
    RopeBuilder b;
    for (const auto& p : c.pieces) ASSERT_EQ(b.addUtf8(p), RopeBuilder::Status::ok) << c.name;
    rn::NodeRef root;
    ASSERT_EQ(b.finish(root), RopeBuilder::Status::ok) << c.name;
    EXPECT_EQ(Rope(root).text(), c.text) << c.name;
  }
  struct Bad {
    const char* name;
    std::string bytes;
  };
  for (const auto& c : std::vector<Bad>{{"bad lead", "ok\xff"}, {"cut at the end", "ok\xc3"},
                                        {"overlong", "\xc0\xaf"}, {"surrogate", "\xed\xa0\x80"}}) {
    RopeBuilder b;
    rn::NodeRef root;
    // A sequence cut at the end could still be completed by another piece, so finish has to refuse
    // it; finish runs only when addUtf8 has not refused the bytes already.
    EXPECT_TRUE(b.addUtf8(c.bytes) == RopeBuilder::Status::notUtf8 || b.finish(root) == RopeBuilder::Status::notUtf8)
        << c.name;
  }
  // Past the limit (2^31 - 1 characters in the library) a build fails.
  for (bool utf16 : {false, true}) {
    RopeBuilder b(10);
    rn::NodeRef root;
    // Ten digits, one LF and an x make 12 characters against a limit of 10. finish has to report
    // the overflow for both ways of adding text.
    if (utf16) b.addUnits(u"0123456789\r\nx");
    else EXPECT_EQ(b.addUtf8("0123456789\r\nx"), RopeBuilder::Status::tooLong);
    EXPECT_EQ(b.finish(root), RopeBuilder::Status::tooLong) << utf16;
    RopeBuilder fits(10);
    // These 11 bytes are nine digits and one LF, exactly the limit of 10, so CR LF has to count as
    // one before the limit is applied.
    EXPECT_EQ(fits.addUtf8("012345678\r\n"), RopeBuilder::Status::ok) << "CR LF is one character";
    EXPECT_EQ(fits.finish(root), RopeBuilder::Status::ok);
  }
  EXPECT_EQ(Rope(u"a\r\n\xD800z\xDC00").text(), u"a\n\uFFFDz\uFFFD");
  Rope r(u"ab");
  r.insert(1, std::u16string(u"\xDC00"));
  EXPECT_EQ(r.text(), u"a\uFFFDb") << "an edit never makes a pair out of halves";
}

TEST(NativeRopeBuild, LatinTextTakesOneBytePerUnit) {
  std::string bytes;
  while (bytes.size() < 8'000'000) bytes += "  - DOMAIN-SUFFIX,example.com,Proxy # caf\xc3\xa9\n";
  RopeBuilder b;
  ASSERT_EQ(b.addUtf8(bytes), RopeBuilder::Status::ok);
  rn::NodeRef root;
  ASSERT_EQ(b.finish(root), RopeBuilder::Status::ok);
  Rope r(root);
  EXPECT_EQ(ropetest::shapeFault(r), "");
  size_t leaves = 0, stored = 0;
  std::function<void(const rn::Node&)> walk = [&](const rn::Node& n) {
    if (n.isLeaf()) {
      ++leaves;
      stored += rn::asLeaf(n).wide ? 2 * n.counts.units : n.counts.units;
    } else {
      for (const auto& k : rn::asBranch(n).kids) walk(*k);
    }
  };
  walk(*r.root());
  // A wide leaf counts double, so the two are equal only if no leaf is wide: é takes two bytes in
  // UTF-8 but is one unit below 256.
  EXPECT_EQ(stored, r.lenUnits()) << "Latin-1 leaves";
  EXPECT_LE(leaves, r.lenUnits() / rn::kLeafBytes + 2) << "leaves are built full";
}

struct FoldCase {
  const char* name;
  const char16_t* text;
  uint64_t tab;
  std::vector<FoldRange> folds;
};

TEST(NativeRopeQueries, FoldsFollowTheBracketAndIndentRules) {
  const std::vector<FoldCase> cases = {
      {"colon header: two deeper lines, a blank, the header's indent", u"a:\n  b\n  c\n\nd", 2, {{0, 2}}},
      {"colon header followed only by blanks", u"a:\n\n  \n", 2, {}},
      {"colon header then the same indentation", u"  a:\n  b", 2, {}},
      {"round and curly open, the curly closes three lines below", u"f({\n x\n y\n})", 2, {{0, 3}}},
      {"brackets all closed on the header", u"f(a) {b}\n  x", 2, {}},
      {"colon and a bracket closing before the block ends", u"a: [\n  1]\n  b\n  c", 2, {{0, 1}}},
      {"trailing white space after the colon", u"a: \t\n  b", 2, {{0, 1}}},
      {"a stray closer is ignored", u"x )\n(\n  y\n)", 2, {{1, 3}}},
      {"the first kind to close below ends it", u"([\n)\n]", 2, {{0, 1}}},
      {"inner brackets on later lines", u"{\n {\n }\n}", 2, {{0, 3}, {1, 2}}},
      {"never closed", u"(\n  a\n  b", 2, {}},
      {"a tab moves to the next multiple of the tab size", u"  a:\n\tb", 4, {{0, 1}}},
      {"a tab is one column with a tab size of 0", u"  a:\n\tb", 0, {}},
      {"CR is trailing white space", u"a:\r\n  b", 2, {{0, 1}}},
      {"a byte-order mark is trailing white space", u"a:\uFEFF\n  b", 2, {{0, 1}}},
      {"a line of a byte-order mark is blank", u"a:\n  b\n\uFEFF\n  c\nd", 2, {{0, 3}}},
  };
  for (const auto& c : cases) {
    Rope r(c.text);
    EXPECT_EQ(hostlink::computeFolds(r, c.tab), c.folds) << c.name;
    // The reference is held to the same hand-written folds, so the random tests below can compare
    // computeFolds with it.
    EXPECT_EQ(ropetest::referenceFolds(r.text(), c.tab), c.folds) << c.name << " (reference)";
  }
}

TEST(NativeRopeQueries, FoldsAgreeWithTheLineByLineRulesAroundTenThousandLines) {
  struct Case {
    uint32_t seed;
    size_t lines;
    uint64_t tab;
  };
  for (auto c : std::vector<Case>{{7, 9'999, 2}, {8, 10'000, 4}, {9, 10'001, 2}, {10, 10'050, 0}}) {
    Rope r(ropetest::foldDocument(c.seed, c.lines));
    ASSERT_EQ(r.lenLines(), c.lines);
    auto folds = hostlink::computeFolds(r, c.tab);
    EXPECT_EQ(folds, ropetest::referenceFolds(r.text(), c.tab)) << "seed " << c.seed;
    // Keeps the comparison from passing on two nearly empty lists: 10,000 lines have to give more
    // than 500 folds.
    EXPECT_GT(folds.size(), c.lines / 20);
  }
  // Texts of brackets, colons, blanks and tabs in any order.
  std::mt19937 rng(11);
  // Characters listed more than once are drawn more often: three breaks in 18 make lines about
  // five units long, so brackets often close on a later line.
  const std::u16string alphabet = u"(){}[]:: \t\t\n\n\naab\u3000";
  for (int round = 0; round < 20; ++round) {
    std::u16string text;
    for (int i = 0; i < 3'000; ++i) text += alphabet[rng() % alphabet.size()];
    for (uint64_t tab : {0, 1, 4}) {
      Rope r(text);
      ASSERT_EQ(hostlink::computeFolds(r, tab), ropetest::referenceFolds(text, tab)) << round << " tab " << tab;
    }
  }
}

TEST(NativeRopeQueries, MatchingBracketsOfOneKind) {
  //                 0123456789012345
  Rope r(u"a(b[c]{d)e}\U0001F600)(");
  struct Case {
    uint64_t index;
    std::optional<uint64_t> match;
  };
  // Kinds are counted apart, so ( at 1 pairs with ) at 8 although { at 6 opens between them. Of
  // the unmatched, 0 is a letter, 12 a closer with nothing open, 13 an opener left open and 99 is
  // past the end.
  const std::vector<Case> cases = {{1, 8}, {8, 1}, {3, 5}, {5, 3}, {6, 10}, {10, 6}, {0, std::nullopt},
                                   {12, std::nullopt}, {13, std::nullopt}, {99, std::nullopt}};
  for (auto c : cases) EXPECT_EQ(hostlink::matchingBracket(r, c.index), c.match) << c.index;
  // The emoji is one character, so the closer is at 1 + 300,000 + 1 = 300,002, one less than its
  // unit offset, and the search crosses well over a hundred leaves.
  Rope far(u"(" + std::u16string(300'000, u'\u4E2D') + u"\U0001F600)");
  EXPECT_EQ(hostlink::matchingBracket(far, 0), 300'002u);
  EXPECT_EQ(hostlink::matchingBracket(far, 300'002), 0u);
}

TEST(NativeRopeQueries, GuidesOfTheHeadersReachingTheLines) {
  const char16_t* text =
      u"a:\n"            // 0
      u"  b: [1, (2)]\n"  // 1
      u"  c:\n"          // 2
      u"    d\n"         // 3
      u"\n"              // 4
      u"e: {\n"          // 5
      u"  f\n"           // 6
      u"}\n"             // 7
      u"- g: 1\n"        // 8
      u"  h: 2";         // 9
  Rope r(text);
  struct Case {
    uint64_t first, last, tab;
    std::vector<Guide> guides;
  };
  const std::vector<Case> cases = {
      {0, 9, 2, {{0, 4, 0, 0}, {2, 4, 1, 2}, {5, 8, 0, 0}, {8, 10, 0, 0}}},
      {3, 3, 2, {{0, 4, 0, 0}, {2, 4, 1, 2}}},
      {4, 4, 2, {}},
      {6, 6, 4, {{5, 8, 0, 0}}},
      {9, 99, 2, {{8, 10, 0, 0}}},
      {10, 20, 2, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hostlink::computeGuides(r, c.first, c.last, c.tab), c.guides) << c.first;

  // A block running past the lines read reaches beyond the asked lines; one ending among them
  // ends with its closing bracket's line.
  const int reach = int(hostlink::kGuideReach);
  std::u16string big = u"root: {\n";
  for (int i = 0; i < 3 * reach; ++i) big += u"  k: v\n";
  big += u"}\ntail";
  Rope b(big);
  auto guides = hostlink::computeGuides(b, uint64_t(reach / 2), uint64_t(reach / 2 + 40), 2);
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_EQ(guides[0].startLine, 0);
  EXPECT_GT(guides[0].endLine, reach / 2 + 41);
  // Here the closer is reach - 9 lines below the last asked one, and the exact end is required.
  EXPECT_EQ(hostlink::computeGuides(b, uint64_t(reach / 2), uint64_t(2 * reach + 10), 2),
            (std::vector<Guide>{{0, 3 * reach + 2, 0, 0}}));
}

// Guides of a whole small text, header by header: its fold range, else the lines indented deeper.
std::vector<Guide> referenceGuides(const std::u16string& text, uint64_t tab) {
  auto lines = ropetest::splitLines(text);
  std::vector<Guide> out;
  for (size_t h = 0; h < lines.size(); ++h) {
    int64_t b = ropetest::bracketFoldEnd(lines, h), i = ropetest::indentFoldEnd(lines, h, tab);
    int64_t end = b < 0 ? i : i < 0 ? b : std::min(b, i);
    uint64_t cols = ropetest::indentColumns(lines[h], tab);
    // A header without a fold still gets a guide if deeper lines follow: "- g: 1" over "  h: 2"
    // has no final colon or open bracket, yet runs to its last deeper line.
    if (end < 0 && !ropetest::blankLine(lines[h])) {
      for (size_t j = h + 1; j < lines.size(); ++j) {
        if (ropetest::blankLine(lines[j])) continue;
        if (ropetest::indentColumns(lines[j], tab) <= cols) break;
        end = int64_t(j);
      }
    }
    // Folds name the last line and guides the one after it, hence end + 1. The level rounds down:
    // 6 columns with tab 4 give 1; a tab size of 0 uses the columns themselves.
    if (end > int64_t(h))
      out.push_back({int32_t(h), int32_t(end + 1), int32_t(tab >= 1 ? cols / tab : cols), int32_t(cols)});
  }
  return out;
}

TEST(NativeRopeQueries, GuidesOfSmallTextsFollowTheFoldAndIndentRules) {
  std::mt19937 rng(12);
  const std::u16string alphabet = u"(){}[]:: \t\t  \n\n\naab";
  for (int round = 0; round < 20; ++round) {
    std::u16string text;
    for (int i = 0; i < 2'000; ++i) text += alphabet[rng() % alphabet.size()];
    for (uint64_t tab : {0, 2, 4}) {
      Rope r(text);
      ASSERT_EQ(hostlink::computeGuides(r, 0, r.lenLines(), tab), referenceGuides(text, tab)) << round << " tab " << tab;
    }
  }
  Rope r(ropetest::foldDocument(5, 400));
  EXPECT_EQ(hostlink::computeGuides(r, 0, 399, 2), referenceGuides(r.text(), 2));
}

TEST(NativeRopeQueries, WordsAreRunsOfWordCharactersStartingWithANonDigit) {
  Rope r(u"foo foobar fo foo x 7up a_b-c café \u05D0\u05D1 \u4E2D\u6587 \uAC00\uAC01 \U0001F600ab");
  auto words = hostlink::extractWords(r);
  // Each word appears once, in order of first use. x and c are dropped as single characters, 7up
  // because it starts with a digit, without "up" being taken from its middle, and é ends a word,
  // leaving caf.
  std::vector<std::u16string> expected = {u"foo", u"foobar", u"fo", u"a_b", u"caf", u"\u05D0\u05D1",
                                          u"\u4E2D\u6587", u"\uAC00\uAC01", u"ab"};
  EXPECT_EQ(words, expected);
  for (char16_t u : {u'_', u'7', u'\u05D0', u'\u0627', u'\u3042', u'\u4E2D', u'\uAC00'}) EXPECT_TRUE(hostlink::isWordChar(u)) << int(u);
  for (char16_t u : {u'\u00E9', u'-', u' ', char16_t(0xD83D)}) EXPECT_FALSE(hostlink::isWordChar(u)) << int(u);
}

}  // namespace
