// Quick edit: what leaving the editor does with the text and each kind of failure, the list and
// map texts and their parsing with the first three problems, the map text read back through the
// parser, and the bar actions.
#include "platform/base/errors.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/files/profile_files.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {

const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

// Copies the awaited answer into `out`, which stays empty when the task throws or has not
// finished, so a missing answer is distinct from false.
QCoro::Task<void> store(QCoro::Task<bool> task, std::optional<bool>* out) { *out = co_await std::move(task); }

// Runs a leave whose callbacks answer at once.
std::optional<bool> leave(QString text, QString initial, QuickEditSave save, std::optional<QString> invalid, DiscardQuestion discard) {
  // `store` starts running as soon as it is called and the callbacks answer without suspending, so
  // `out` is filled before the return. A callback that suspended would leave `out` empty here, and
  // the pending coroutine would hold a pointer to a local that is gone.
  std::optional<bool> out;
  auto running = store(quickEditLeave(std::move(text), std::move(initial), std::move(save), std::move(invalid), std::move(discard)), &out);
  return out;
}

// Traces one leave per row from the initial text "a: 1". Equal text leaves without calling save.
// Changed text calls save, and what save throws decides between staying silently and asking the
// discard question, whose answer then decides whether the editor closes.
TEST(QuickEditLeave, EachOutcome) {
  enum class Fails { no, cancelled, format, message };
  struct Case {
    const char* name;
    QString text;
    Fails fails;
    // Replaces the text of a format error only. In the last row it is set to "Invalid groups" and
    // the question still opens with the failure's own message.
    std::optional<QString> invalid;
    // The cancelled row answers true here and still expects to stay, so an answer taken from a
    // question that should not appear would show up as a wrong result.
    bool discardAnswer;
    // Means that the save callback was called, not that it succeeded: the rows whose save throws
    // expect true as well.
    bool saved;
    std::optional<QString> asked;
    bool leaves;
  } cases[] = {
      {"unchanged", "a: 1", Fails::no, std::nullopt, false, false, std::nullopt, true},
      {"changed and saved", "a: 2", Fails::no, std::nullopt, false, true, std::nullopt, true},
      {"cancelled stays silently", "a: 2", Fails::cancelled, QString("Invalid groups"), true, true, std::nullopt, false},
      {"format error shows the invalid message", "a: [", Fails::format, QString("Invalid groups"), true, true,
       QString("Invalid groups\n\nDiscard the changes?"), true},
      {"format error, kept editing", "a: [", Fails::format, QString("Invalid groups"), false, true,
       QString("Invalid groups\n\nDiscard the changes?"), false},
      {"format error without an invalid message", "a: [", Fails::format, std::nullopt, true, true,
       QString("bad flow\n\nDiscard the changes?"), true},
      {"another failure shows its own text", "x", Fails::message, QString("Invalid groups"), false, true,
       QString("Line 1: Value cannot be empty\n\nDiscard the changes?"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool saved = false;
    std::optional<QString> asked;
    QuickEditSave save = [&saved, f = c.fails](QString) -> QCoro::Task<void> {
      // Set before any throw, so that failed saves count as attempted.
      saved = true;
      if (f == Fails::cancelled) throw QuickEditCancelled();
      if (f == Fails::format) throw YamlSyntaxError(QStringLiteral("bad flow"));
      if (f == Fails::message) throw files::MessageException("Line 1: Value cannot be empty");
      co_return;
    };
    DiscardQuestion discard = [&asked, a = c.discardAnswer](QString m) -> QCoro::Task<bool> {
      // Keeps the full question text. An empty optional afterwards proves that no question was
      // asked.
      asked = m;
      co_return a;
    };
    EXPECT_EQ(leave(c.text, "a: 1", save, c.invalid, discard), c.leaves);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(asked, c.asked);
  }
}

// Turns a parse failure into its message. Exceptions of other types pass through and fail the
// test, and a call that does not throw gives a null string, which matches none of the expected
// messages.
QString failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const files::MessageException& e) {
    return e.message();
  }
  return QString();
}

// The first text covers the accepted forms together: the "- " bullet is taken off, "b, c" splits
// at the comma, the blank line is skipped and the second "a" is dropped, which leaves a, b, c.
TEST(QuickEditList, ParsesInTextOrderAndReportsTheFirstThreeProblems) {
  EXPECT_EQ(listQuickEditText({"a", "b"}), "a\nb");
  EXPECT_EQ(parseListQuickEdit(en(), "- a\nb, c\n\na\n", 10, {}), (std::vector<QString>{"a", "b", "c"}));
  // A validator returns nothing to accept a value and the problem's text to refuse it.
  const auto digits = [](const QString& v) -> std::optional<QString> {
    for (QChar ch : v)
      if (!ch.isDigit()) return QString("%1 is not a port").arg(v);
    return std::nullopt;
  };
  // Five bad lines; line numbers count the blank one.
  EXPECT_EQ(failureOf([&] { parseListQuickEdit(en(), "x\n\ny\nz\nw\nv", 10, digits); }),
            "Line 1: x is not a port\nLine 3: y is not a port\nLine 4: z is not a port");
  EXPECT_EQ(failureOf([&] { parseListQuickEdit(en(), "80\n44300", 3, digits); }), "Line 2: Value must be at most 3 characters");
}

TEST(QuickEditMap, FirstKeyWinsReservedKeysAndMissingValues) {
  // The flag makes keys compare without regard to case, so "A" repeats "a" and its value 2 is
  // dropped. With false both entries stay, in text order.
  EXPECT_EQ(parseMapQuickEdit(en(), "a: 1\nA: 2", true, 64, 2048, {}), (std::vector<std::pair<QString, QString>>{{"a", "1"}}));
  EXPECT_EQ(parseMapQuickEdit(en(), "a: 1\nA: 2", false, 64, 2048, {}),
            (std::vector<std::pair<QString, QString>>{{"a", "1"}, {"A", "2"}}));
  // The reserved "B" catches the typed "b" because the flag ignores case here too. The message
  // names the key as typed and carries no line number.
  EXPECT_EQ(failureOf([] { parseMapQuickEdit(en(), "a: 1\nb: 3", true, 64, 2048, {"B"}); }), "b already exists");
  EXPECT_EQ(failureOf([] { parseMapQuickEdit(en(), "a: 1\nb", false, 64, 2048, {}); }), "Line 2: Value cannot be empty");
  // The limits are key length, then value length. "abcd" is 4 characters against 3 and "12345" is
  // 5 against 4, so each line has one problem and both are reported in line order.
  EXPECT_EQ(failureOf([] { parseMapQuickEdit(en(), "abcd: 1\nb: 12345", false, 3, 4, {}); }),
            "Line 1: Key must be at most 3 characters\nLine 2: Value must be at most 4 characters");
}

TEST(QuickEditMap, EachEntryIsKeyColonValueAndReadsBackAsTheSameMap) {
  struct Case {
    // `line` is the exact text expected for the pair, quoting included.
    QString key, value, line;
  };
  const Case cases[] = {
      // As typed: the parser reads them back as they are.
      {"User-Agent", "clash.meta/1.18", "User-Agent: clash.meta/1.18"},
      {"Accept", "*/*", "Accept: */*"},
      {"x-count", "1", "x-count: 1"},
      {"x-flag", "yes", "x-flag: yes"},
      {"x-note", "a: b # c", "x-note: a: b # c"},
      {"x-quote", "it's \"ok\"", "x-quote: it's \"ok\""},
      {"+.example.com", "https://dns.example/dns-query", "+.example.com: https://dns.example/dns-query"},
      // In quotes only where the parser would take something off.
      {"x-quoted", "\"ok\"", "x-quoted: '\"ok\"'"},
      {"x-single", "'ok'", "x-single: \"'ok'\""},
      {"x-equals", "=abc", "x-equals: '=abc'"},
      {"x-colon", ": abc", "x-colon: ': abc'"},
      {"'key'", "v", "\"'key'\": v"},
  };
  // Collects the whole table so that the joined text can be checked after each entry has been
  // checked by itself.
  std::vector<std::pair<QString, QString>> entries;
  QStringList lines;
  for (const auto& c : cases) {
    EXPECT_EQ(mapQuickEditText({{c.key, c.value}}), c.line) << c.key.toStdString();
    entries.push_back({c.key, c.value});
    lines << c.line;
  }
  const QString text = mapQuickEditText(entries);
  EXPECT_EQ(text, lines.join('\n'));
  // Closes the round trip: order, keys and values must all survive, including values that hold
  // colons, "#" or quotes. Keys compare case-sensitively here, and the limits of 64 and 2048 are
  // far above the table's entries.
  EXPECT_EQ(parseMapQuickEdit(en(), text, false, 64, 2048, {}), entries);
}

}  // namespace
}  // namespace ks::features
