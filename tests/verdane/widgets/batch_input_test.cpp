// Batch input problems, line by line, and the checks of a single entry.
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/batch_input.h"

#include <gtest/gtest.h>

using namespace ks::widgets;

namespace {

// Feeds hand-made parse results to a batch input and reads back the texts it would show, so no
// input text is parsed here. urls() supplies an input labelled "URL" whose problem text repeats
// the raw entry, and en() supplies the English localizations passed to the checks. The last test
// calls validateEntry, the check of a single entry, directly.
const ks::AppLocalizations& en() { return ks::appLocalizationsFor(ks::l10n::Language::en); }

BatchInput<QString> urls() {
  BatchInput<QString> b;
  b.label = "URL";
  b.hint = en().batchUrlInputTip();
  b.issueText = [](const InputIssue& i) { return "bad " + i.raw; };
  return b;
}

}  // namespace

TEST(BatchInput, ShowsTheFirstThreeProblemsInInputOrder) {
  ParsedInput<QString> parsed;
  parsed.values = {"https://a.example/sub"};
  for (int line : {2, 4, 5, 9}) parsed.issues.push_back({line, "x" + QString::number(line), ks::InputIssueKind::invalidUrl});
  EXPECT_FALSE(parsed.isValid());
  auto text = urls().errorOf(en(), parsed, true);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Line 2: bad x2\nLine 4: bad x4\nLine 5: bad x5");
}

TEST(BatchInput, EmptyInputIsAnErrorOnlyWhenAsked) {
  ParsedInput<QString> none;
  EXPECT_EQ(urls().errorOf(en(), none, false), std::nullopt);
  EXPECT_EQ(urls().errorOf(en(), none, true), std::optional<QString>("URL cannot be empty"));
  // No parse result at all reads the same as an empty one.
  EXPECT_EQ(urls().errorOf(en(), std::nullopt, true), std::optional<QString>("URL cannot be empty"));
  // Entries skipped as already present are no problem.
  ParsedInput<QString> existing;
  existing.skipped = 3;
  EXPECT_TRUE(existing.isValid());
  EXPECT_EQ(urls().issuesOf(en(), existing), std::nullopt);
}

TEST(InputIssue, ComparesAndPrintsByAllFields) {
  InputIssue a{3, "ftp://x", ks::InputIssueKind::invalidUrl};
  InputIssue b = a;
  EXPECT_EQ(a, b);
  b.kind = ks::InputIssueKind::invalidValue;
  EXPECT_NE(a, b);
  EXPECT_EQ(a.toString().toStdString(), "InputIssue(line: 3, raw: ftp://x, kind: InputIssueKind.invalidUrl)");
}

TEST(EntryValidation, TheFieldsValidatorSpeaksFirstThenEmptiness) {
  auto rejectsEmpty = [](const QString& t) -> std::optional<QString> {
    if (t.isEmpty()) return QString("Enter a host");
    return std::nullopt;
  };
  EXPECT_EQ(validateEntry("", rejectsEmpty, en()), std::optional<QString>("Enter a host"));
  // Without a validator of the field, the general emptiness check is what answers.
  EXPECT_EQ(validateEntry("", {}, en()), std::optional<QString>("Value cannot be empty"));
  EXPECT_EQ(validateEntry("example.com", rejectsEmpty, en()), std::nullopt);
}
