// Quick edit: what leaving the editor does with the text and each kind of failure, the list and
// map texts and their parsing with the first three problems, the map text as a YAML reader sees
// it, and the bar actions.
#include "platform/base/errors.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/files/profile_files.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ks::features {
namespace {

const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

QCoro::Task<void> store(QCoro::Task<bool> task, std::optional<bool>* out) { *out = co_await std::move(task); }

// Runs a leave whose callbacks answer at once.
std::optional<bool> leave(QString text, QString initial, QuickEditSave save, std::optional<QString> invalid, DiscardQuestion discard) {
  std::optional<bool> out;
  auto running = store(quickEditLeave(std::move(text), std::move(initial), std::move(save), std::move(invalid), std::move(discard)), &out);
  return out;
}

TEST(QuickEditLeave, EachOutcome) {
  enum class Fails { no, cancelled, format, message };
  struct Case {
    const char* name;
    QString text;
    Fails fails;
    std::optional<QString> invalid;
    bool discardAnswer;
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
      saved = true;
      if (f == Fails::cancelled) throw QuickEditCancelled();
      if (f == Fails::format) throw YamlSyntaxError(QStringLiteral("bad flow"));
      if (f == Fails::message) throw files::MessageException("Line 1: Value cannot be empty");
      co_return;
    };
    DiscardQuestion discard = [&asked, a = c.discardAnswer](QString m) -> QCoro::Task<bool> {
      asked = m;
      co_return a;
    };
    EXPECT_EQ(leave(c.text, "a: 1", save, c.invalid, discard), c.leaves);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(asked, c.asked);
  }
}

QString failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const files::MessageException& e) {
    return e.message();
  }
  return QString();
}

TEST(QuickEditList, ParsesInTextOrderAndReportsTheFirstThreeProblems) {
  EXPECT_EQ(listQuickEditText({"a", "b"}), "a\nb");
  EXPECT_EQ(parseListQuickEdit(en(), "- a\nb, c\n\na\n", 10, {}), (std::vector<QString>{"a", "b", "c"}));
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
  EXPECT_EQ(parseMapQuickEdit(en(), "a: 1\nA: 2", true, 64, 2048, {}), (std::vector<std::pair<QString, QString>>{{"a", "1"}}));
  EXPECT_EQ(parseMapQuickEdit(en(), "a: 1\nA: 2", false, 64, 2048, {}),
            (std::vector<std::pair<QString, QString>>{{"a", "1"}, {"A", "2"}}));
  EXPECT_EQ(failureOf([] { parseMapQuickEdit(en(), "a: 1\nb: 3", true, 64, 2048, {"B"}); }), "b already exists");
  EXPECT_EQ(failureOf([] { parseMapQuickEdit(en(), "a: 1\nb", false, 64, 2048, {}); }), "Line 2: Value cannot be empty");
  EXPECT_EQ(failureOf([] { parseMapQuickEdit(en(), "abcd: 1\nb: 12345", false, 3, 4, {}); }),
            "Line 1: Key must be at most 3 characters\nLine 2: Value must be at most 4 characters");
}

const std::vector<std::pair<QString, QString>> kHeaders{
    {"User-Agent", "clash.meta/1.18"}, {"Accept", "*/*"},         {"x-count", "1"},       {"x-flag", "yes"},
    {"x-note", "a: b # c"},            {"x-quote", "it's \"ok\""}, {"Host", "a.example"}, {"x-empty-looking", "null"},
};

// What python3-yaml reads from each text, as JSON.
nlohmann::json pythonYaml(const std::vector<std::string>& texts) {
  QProcess p;
  p.start("python3", {"-c", "import sys, json, yaml\nprint(json.dumps([yaml.safe_load(t) for t in json.load(sys.stdin)]))"});
  p.write(QByteArray::fromStdString(nlohmann::json(texts).dump()));
  p.closeWriteChannel();
  p.waitForFinished(20000);
  if (p.exitCode() != 0) return "error: " + p.readAllStandardError().toStdString();
  return nlohmann::json::parse(p.readAllStandardOutput().toStdString());
}

TEST(QuickEditMap, TheTextReadsAsTheSameMapToAYamlReaderAndBackThroughTheParser) {
  const QString text = mapQuickEditText(kHeaders);
  nlohmann::json expected = nlohmann::json::object();
  for (const auto& [k, v] : kHeaders) expected[k.toStdString()] = v.toStdString();
  const nlohmann::json read = pythonYaml({text.toStdString()});
  ASSERT_TRUE(read.is_array()) << read.dump() << "\n" << text.toStdString();
  EXPECT_EQ(read[0], expected) << text.toStdString();
  EXPECT_EQ(parseMapQuickEdit(en(), text, false, 64, 2048, {}), kHeaders);
  // Plain entries stay as typed.
  EXPECT_EQ(mapQuickEditText({{"Host", "a.example"}}), "Host: a.example");
}

}  // namespace
}  // namespace ks::features
