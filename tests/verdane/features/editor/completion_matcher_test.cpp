// Scores by match class, ranking order, duplicates and the cut.
#include "verdane/features/editor/completion_matcher.h"
#include <gtest/gtest.h>

using namespace ks::features;
using scrivane::ScrivaneSnippet;
using scrivane::ScrivaneSuggestion;

TEST(CompletionMatcher, Scores) {
  struct Case {
    const char* label;
    const char* prefix;
    std::optional<int> score;
  };
  // A prefix in the same case scores 3100 minus the label's length (mode: 3096), and in another
  // case 3000 minus it (MATCH: 2995). A match at a later word start scores 2000 minus length and
  // position, so port in mixed-port is 2000 - 10 - 6 = 1984. Letters scattered in order score 1000
  // minus length, but only from the label's first character: uc finds nothing in toUpperCase. An
  // empty prefix matches with 0, which is not the same as no score.
  const Case cases[] = {
      {"mode", "mo", 3096},         {"mixed-port", "mo", 990},     {"MATCH", "ma", 2995},
      {"mixed-port", "port", 1984}, {"DOMAIN-SUFFIX", "suf", 1980}, {"parseInt", "Int", 1987},
      {"toUpperCase", "uc", std::nullopt}, {"DOMAIN-SUFFIX", "ds", 987}, {"fake-ip-range", "fir", 987},
      {"anything", "", 0},          {"", "a", std::nullopt},       {"ab", "abc", std::nullopt},
      {"a.b_c", "c", 1991},         {"a_b", "b", 1995},            {"xyz", "xz", 997},
      {"xyz", "zx", std::nullopt},  {"mode", "MO", 2996},          {"HTTP", "TP", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(completionScore(QString::fromUtf8(c.label), QString::fromUtf8(c.prefix)), c.score)
        << c.label << " / " << c.prefix;
}

namespace {

ScrivaneSuggestion s(const char* label, bool snippet = false) {
  ScrivaneSuggestion out{QString::fromUtf8(label), std::nullopt, std::nullopt};
  if (snippet) out.snippet = ScrivaneSnippet{QString::fromUtf8(label) + ": $0"};
  return out;
}

QStringList labels(const QList<ScrivaneSuggestion>& list) {
  QStringList out;
  for (const auto& x : list) out << x.label;
  return out;
}

}  // namespace

TEST(CompletionMatcher, Ranking) {
  // Classes first, then shorter labels, then the given order.
  EXPECT_EQ(labels(rankSuggestions("mo", {s("mixed-port"), s("the-mode"), s("models"), s("mode"), s("Mode2")})),
            (QStringList{"mode", "models", "Mode2", "the-mode", "mixed-port"}));
  // The first candidate of a label wins, whatever the snippets, even when it is dropped.
  const auto dup = rankSuggestions("gl", {s("global", true), s("global")});
  ASSERT_EQ(dup.size(), 1);
  EXPECT_TRUE(dup[0].snippet);
  // The plain label equal to the prefix is dropped but still claims its name, so the snippet after
  // it goes as a duplicate. Alone, as in the next check, the snippet stays, because it would
  // insert more than was typed.
  EXPECT_TRUE(rankSuggestions("global", {s("global"), s("global", true)}).isEmpty());
  EXPECT_EQ(labels(rankSuggestions("global", {s("global", true)})), QStringList{"global"});
  EXPECT_EQ(labels(rankSuggestions("global", {s("global"), s("globals")})), QStringList{"globals"});
}

TEST(CompletionMatcher, CutKeepsTheBestInOrder) {
  QList<ScrivaneSuggestion> many;
  for (int i = 0; i < 100; ++i) many << ScrivaneSuggestion{QStringLiteral("k%1").arg(i, 3, 10, QChar('0')), std::nullopt, std::nullopt};
  many << s("k");  // equal to the prefix: dropped
  many << s("xk"); // no match
  // First in the input but 58 characters long, this scores 3042 against 3096 for the k000 style
  // labels. It would lead the result if the list were cut before it was sorted.
  many.prepend(s("kk-long-label-ranked-last-of-prefix-matches-but-kept-first"));
  const auto ranked = rankSuggestions("k", many);
  ASSERT_EQ(ranked.size(), kMaxSuggestions);
  // All hundred labels tie on score, so this order holds only if ties keep their input order.
  for (int i = 0; i < kMaxSuggestions; ++i) EXPECT_EQ(ranked[i].label, QStringLiteral("k%1").arg(i, 3, 10, QChar('0')));
}

TEST(CompletionMatcher, CompleteFrom) {
  // An empty prefix gives no completion at all, although completionScore accepts it with 0.
  EXPECT_FALSE(completeFrom("", {s("a")}));
  const auto c = completeFrom("a", {s("b"), s("ab"), s("a-b")});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->prefix, "a");
  EXPECT_EQ(labels(c->suggestions), (QStringList{"ab", "a-b"}));
}
