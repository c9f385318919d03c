// The rule form: its problems in order, the target choices, the saved rule, and the sheet as the
// user meets it (opening state, refused save, custom exit, parameters), with its pictures.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/overlays/text_field.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/rule_form.h"
#include "verdane/l10n/l10n.h"
#include "verdane/ui/scaffold.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::Shown;
using tk::test::byText;
using tk::test::byType;

// The n-th match of a finder, in tree order.
tk::test::Finder nth(tk::test::Finder f, size_t n) {
  // The wrapped finder is copied into the lambda and searched again on each use, so the result
  // follows the current tree. `n` counts from zero.
  return {[f, n](tk::Element* root) -> std::vector<tk::Element*> {
            auto all = f.find(root);
            // Too few matches give an empty result, which reads as "not found" instead of indexing
            // past the end.
            if (all.size() <= n) return {};
            return {all[n]};
          },
          f.description + " #" + QString::number(n)};
}

// Pins the language, because the expectations below compare English message texts.
const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

// Each row gives the form's raw inputs and the one problem expected. Content is judged before the
// exit name: the row with both empty reports the content.
TEST(RuleFormIssue, TheFirstProblemWins) {
  // The first member marks an exit. An exit with an empty name stands for the new one still to be
  // named, and its name then comes from `exitName`.
  const RuleTargetChoice direct{false, "DIRECT"}, newExit{true, ""};
  struct Case {
    const char* name;
    RuleAction action;
    QString content;
    RuleTargetChoice target;
    QString exitName;
    // Empty when the inputs are acceptable; `message` is not compared in that case.
    std::optional<RuleField> field;
    QString message;
  } cases[] = {
      {"empty content", RuleAction::DOMAIN, "", direct, "", RuleField::content, "Content cannot be empty"},
      {"blank content is empty", RuleAction::DOMAIN, "   ", direct, "", RuleField::content, "Content cannot be empty"},
      {"port list", RuleAction::DST_PORT, "80/443", direct, "", std::nullopt, ""},
      {"bad port range", RuleAction::DST_PORT, "80-90-100", direct, "", RuleField::content,
       "Enter numbers or ranges such as 80 or 8000-9000, separated by /"},
      {"network in upper case", RuleAction::NETWORK, "TCP", direct, "", std::nullopt, ""},
      {"dscp above 63", RuleAction::DSCP, "64", direct, "", RuleField::content, "A DSCP mark cannot exceed 63"},
      // Address ranges are the core's to refuse.
      {"address out of range", RuleAction::IP_CIDR, "999.1.2.3/77", direct, "", std::nullopt, ""},
      {"prefix too long", RuleAction::SRC_IP_CIDR, "10.0.0.0/33", direct, "", std::nullopt, ""},
      {"range without a prefix", RuleAction::IP_SUFFIX, "8.8.8.8", direct, "", std::nullopt, ""},
      {"address range with blanks around it", RuleAction::IP_CIDR, " 10.0.0.0/8 ", direct, "", std::nullopt, ""},
      {"IPv6 range", RuleAction::IP_CIDR6, "2001:db8::/32", direct, "", std::nullopt, ""},
      {"a domain is no address range", RuleAction::DOMAIN, "999.1.2.3/77", direct, "", std::nullopt, ""},
      {"content before the exit", RuleAction::DOMAIN, "", newExit, "", RuleField::content, "Content cannot be empty"},
      {"new exit without a name", RuleAction::DOMAIN, "a.com", newExit, "  ", RuleField::exit, "Name cannot be empty"},
      {"new exit named like a built-in", RuleAction::DOMAIN, "a.com", newExit, " DIRECT ", RuleField::exit, "Name already exists"},
      {"the built-ins are case-sensitive", RuleAction::DOMAIN, "a.com", newExit, "direct", std::nullopt, ""},
      {"GLOBAL is built in", RuleAction::DOMAIN, "a.com", newExit, "GLOBAL", RuleField::exit, "Name already exists"},
      {"a target without a name", RuleAction::DOMAIN, "a.com", RuleTargetChoice{false, ""}, "", RuleField::target,
       "Split strategy cannot be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto issue = ruleFormIssue(en(), c.action, c.content, c.target, c.exitName);
    // Compares presence first, so that `*c.field` below is read only when both sides hold a value.
    ASSERT_EQ(issue.has_value(), c.field.has_value());
    if (!issue) continue;
    EXPECT_EQ(issue->field, *c.field);
    EXPECT_EQ(issue->message, c.message);
  }
}

// Flattens the choices into strings so that order and kind are compared together. The new exit has
// no name and shows up as a bare "exit:".
QStringList names(const std::vector<RuleTargetChoice>& v) {
  QStringList out;
  for (const auto& t : v) out << (t.exit ? "exit:" : "") + t.name;
  return out;
}

TEST(RuleTargetChoices, BuiltInsThenExitsThenTheNewExitWithAStrangerFirst) {
  const QStringList builtIns{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "GLOBAL"};
  // HK and JP must come out in the order they were inserted.
  OrderedSet<QString> exits;
  exits.insert("HK");
  exits.insert("JP");
  // A built-in as the current target adds nothing to the list, since it is already there.
  EXPECT_EQ(names(ruleTargetChoices({false, "DIRECT"}, exits)), builtIns + QStringList({"exit:HK", "exit:JP", "exit:"}));
  // The current exit "US" is not among the known exits, so it is appended after them and before
  // the new exit. Without it the form could not show the rule's own target.
  EXPECT_EQ(names(ruleTargetChoices({true, "US"}, exits)), builtIns + QStringList({"exit:HK", "exit:JP", "exit:US", "exit:"}));
  // A target that is neither built in nor an exit goes to the front, and "exit:" still closes the
  // list when no exits are known.
  EXPECT_EQ(names(ruleTargetChoices({false, "Proxy"}, {})), QStringList({"Proxy"}) + builtIns + QStringList({"exit:"}));
}

// Editing starts from the old rule, so id, profile and order carry over while action, content and
// target come from the form. The last two arguments are the no-resolve and source flags, in that
// order.
TEST(RuleFromForm, KeepsTheEditedRulesIdentityAndTrimsANewExit) {
  // Parsing gives only what the rule text holds, so the profile and order are set by hand to prove
  // that they survive.
  Rule base = Rule::parse("GEOIP,CN,Proxy,no-resolve", 42);
  base.profileId = 7;
  base.order = "a0";
  const Rule edited = ruleFromForm(base, RuleAction::DOMAIN, " a.com", {true, ""}, "  HK ", true, false);
  EXPECT_EQ(edited.id, 42);
  EXPECT_EQ(edited.profileId, 7);
  EXPECT_EQ(edited.order, "a0");
  EXPECT_EQ(edited.ruleAction, RuleAction::DOMAIN);
  EXPECT_EQ(edited.content, " a.com");  // as typed
  EXPECT_EQ(edited.ruleTarget, "HK");
  EXPECT_TRUE(edited.customExit);
  EXPECT_TRUE(edited.noResolve);  // kept while the parameters are hidden
  // Without a base rule the function has to supply an id of its own, checked below only as being
  // positive.
  const Rule fresh = ruleFromForm(std::nullopt, RuleAction::DST_PORT, "443", {false, "REJECT"}, "", false, true);
  EXPECT_GT(fresh.id, 0);
  EXPECT_FALSE(fresh.customExit);
  EXPECT_TRUE(fresh.src);
  // The source flag is set on the rule, yet the text for DST-PORT leaves it out: a stored
  // parameter is written only where the action takes it.
  EXPECT_EQ(fresh.rawValue(), "DST-PORT,443,REJECT");
}

// The form in a form sheet over a page; `result` holds what the sheet closed with.
struct Sheet {
  // Declared before `closed` and built first, because the constructor body needs its tree to open
  // the sheet.
  Shown s;
  // Stays pending while the sheet is open, so `isDone()` is how the tests tell a refused save from
  // an accepted one.
  rt::Future<std::any> closed;
  Sheet(std::optional<Rule> rule, OrderedSet<QString> exits = {}, testing::Look look = {})
      : s({1000, 800}, ui::baseScaffold("Rules", tk::SizedBox::expand()), look) {
    // Opens the sheet from the context of the page's title, an element that exists once the page
    // has been built.
    tk::BuildContext* home = s.t.element(byText("Rules"));
    closed = tessel::showFormSheet(
        [rule, exits](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<RuleForm>(rule, exits); }, *home);
    s.t.pumpAndSettle();
  }
  // Chooses a menu entry the way a user would: tap the row by the text it shows now, wait for the
  // menu, then trigger the entry. `row` is the current value, so a second pick on the same row has
  // to name the newly chosen one.
  void pick(const QString& row, const QString& choice) {
    s.t.tap(byText(row));
    s.t.pumpAndSettle();
    // The menu entry by its node: it may sit below the menu's visible part.
    auto entries = s.nodes([&](const tk::SemanticsNode& n) {
      return n.config.label == choice && n.config.actions.count(tk::SemanticsAction::tap);
    });
    // A fatal failure here ends only this helper; the calling test goes on and fails at its later
    // checks.
    ASSERT_FALSE(entries.empty());
    // Calls the node's tap action directly, which needs no visible position. The last match is
    // taken when several nodes carry the same label.
    entries.back()->config.actions.at(tk::SemanticsAction::tap)();
    s.t.pumpAndSettle();
  }
  // Types into the content field.
  void type(const QString& text) {
    // Finds the field by type alone, so it suits the form while content is its one text field.
    // Once the exit's name field is shown too, use `nth` to tell them apart.
    s.t.enterText(byType<tessel::TextField>(), text);
    s.t.pumpAndSettle();
  }
  // Presses Save: what the sheet closed with, none while it stays open.
  std::optional<Rule> save() {
    s.t.tap(byText("Save"));
    s.t.pumpAndSettle();
    return result();
  }
  std::optional<Rule> result() {
    // Checked before `get()`, so the value is read only from a future that finished without an
    // error.
    if (!closed.isDone() || closed.hasError()) return std::nullopt;
    const std::any& v = closed.get();
    // The pointer form of the cast gives null instead of throwing, so a sheet that closed with
    // something other than a rule also reads as no result.
    if (const Rule* r = std::any_cast<Rule>(&v)) return *r;
    return std::nullopt;
  }
};

TEST(RuleForm, ANewRuleOpensPlainAndARefusedSaveShowsTheProblem) {
  Sheet f(std::nullopt);
  EXPECT_TRUE(f.s.t.exists(byText("Add rule")));
  EXPECT_TRUE(f.s.t.exists(byText("DOMAIN")));
  EXPECT_TRUE(f.s.t.exists(byText("DIRECT")));
  EXPECT_FALSE(f.s.t.exists(byText("Additional parameters")));
  // A new form has empty content from the start, but the problem must stay hidden until a save has
  // been tried.
  EXPECT_FALSE(f.s.t.exists(byText("Content cannot be empty")));
  f.s.t.tap(byText("Save"));
  f.s.t.pumpAndSettle();
  EXPECT_FALSE(f.closed.isDone());
  EXPECT_TRUE(f.s.t.exists(byText("Content cannot be empty")));
  // The content row is marked and tells its problem.
  auto told = f.s.nodes([](const tk::SemanticsNode& n) { return n.config.hint == "Content cannot be empty"; });
  EXPECT_FALSE(told.empty());
  // Typing re-validates at once; then the save closes the sheet with the rule.
  f.type("example.com");
  // Checked before the second save, so it is the typing itself that clears the message.
  EXPECT_FALSE(f.s.t.exists(byText("Content cannot be empty")));
  auto rule = f.save();
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(rule->rawValue(), "DOMAIN,example.com,DIRECT");
  EXPECT_GT(rule->id, 0);
}

// An address range goes into the rule as typed; the core refuses what it cannot use when the
// rules are applied.
TEST(RuleForm, AnAddressRangeIsSavedAsTyped) {
  Sheet f(std::nullopt);
  // The action is chosen before typing, so that the text is judged as an address range. Both the
  // octet 999 and the prefix 77 are out of range and must still pass.
  f.pick("DOMAIN", "IP-CIDR");
  f.type("999.1.2.3/77");
  auto rule = f.save();
  ASSERT_TRUE(rule.has_value());
  EXPECT_FALSE(f.s.t.exists(byText("Enter an IP range in CIDR form such as 192.168.0.0/16")));
  EXPECT_EQ(rule->rawValue(), "IP-CIDR,999.1.2.3/77,DIRECT");
}

TEST(RuleForm, ANewCustomExitTakesItsNameWithoutCommas) {
  Sheet f(std::nullopt);
  // Typed while the form has a single text field; choosing the custom exit below adds the second.
  f.s.t.enterText(byType<tessel::TextField>(), "example.com");
  f.s.t.pumpAndSettle();
  f.pick("DIRECT", "Custom exit");
  ASSERT_TRUE(f.s.t.exists(byText("Name")));
  auto fields = f.s.t.elements(byType<tessel::TextField>());
  // Fatal, because the index 1 used next means the name field only when exactly two fields exist.
  ASSERT_EQ(fields.size(), 2u);
  f.s.t.enterText(nth(byType<tessel::TextField>(), 1), "H,K");
  f.s.t.pumpAndSettle();
  f.s.t.tap(byText("Save"));
  f.s.t.pumpAndSettle();
  auto rule = f.result();
  ASSERT_TRUE(rule.has_value());
  // "H,K" loses its comma on the way into the rule. Rule text separates its parts with commas, so
  // a comma inside a name would split the target when the rule is read back.
  EXPECT_EQ(rule->ruleTarget, "HK");
  EXPECT_TRUE(rule->customExit);
}

// Changes only the action of a rule whose target is neither a built-in nor a known exit, then
// checks that the rest of the rule is untouched.
TEST(RuleForm, AStrangeTargetIsKeptAndHiddenParametersKeepTheirValue) {
  Rule r = Rule::parse("GEOIP,CN,Proxy,no-resolve", 9);
  Sheet f(r);
  EXPECT_TRUE(f.s.t.exists(byText("Edit rule")));
  EXPECT_TRUE(f.s.t.exists(byText("Proxy")));
  EXPECT_TRUE(f.s.t.exists(byText("Additional parameters")));
  // DOMAIN shows no additional parameters, so the section disappears while the form still holds
  // the no-resolve value.
  f.pick("GEOIP", "DOMAIN");
  EXPECT_FALSE(f.s.t.exists(byText("Additional parameters")));
  f.s.t.tap(byText("Save"));
  f.s.t.pumpAndSettle();
  auto rule = f.result();
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(rule->id, 9);
  EXPECT_EQ(rule->ruleTarget, "Proxy");
  // Keeping "Proxy" must not turn it into a custom exit, even though it is no built-in.
  EXPECT_FALSE(rule->customExit);
  // The flag survives although its switch was hidden at the time of saving, so going back to GEOIP
  // would bring the old choice back.
  EXPECT_TRUE(rule->noResolve);
}

// A refused save with a new exit and the parameters shown, both themes, glass off and on.
TEST(RuleForm, Pictures) {
  for (const testing::Look& look : testing::allLooks()) {
    const QString name = "rule_form_" + look.suffix();
    SCOPED_TRACE(name.toStdString());
    Rule r = Rule::parse("GEOIP,CN,DIRECT,no-resolve", 5);
    Sheet f(r, {}, look);
    f.pick("DIRECT", "Custom exit");
    // The new exit has no name yet, so this save is refused and leaves the error state on screen
    // to be drawn.
    f.s.t.tap(byText("Save"));
    f.s.t.pumpAndSettle();
    const QImage img = f.s.t.renderToImage();
    // Stored before the checks, so the picture is there to look at when one of them fails.
    ks::testing::saveToGallery(img, name);
    const auto& scheme = f.s.scheme();
    const tk::Rect msg = f.s.t.globalRect(byText("Name cannot be empty"));
    // Text fills only a small part of its box and its edges blend into the background, hence a
    // wide colour tolerance and a share of just 3% of the pixels.
    EXPECT_GT(tk::test::fractionMatching(img, msg, scheme.onErrorContainer, 0.25), 0.03);
    // The Name row in the error container's colour, the other rows not.
    const tk::Rect nameRow = f.s.t.globalRect(byText("Name"));
    // Samples 10 to the left of the label at its mid-height, which hits the row's background and
    // not a letter. The same offset is used for the Content row below, so the two are comparable.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {nameRow.left - 10, nameRow.center().dy}), scheme.errorContainer, 0.05));
    const tk::Rect content = f.s.t.globalRect(byText("Content"));
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {content.left - 10, content.center().dy}), scheme.errorContainer, 0.05));
    // Everything inside the sheet's card, nothing cut at its right edge.
    for (const QString& t : {QString("Don't resolve hostname"), QString("Match source IP"), QString("Custom exit"), QString("GEOIP")}) {
      const tk::Rect rr = f.s.t.globalRect(byText(t));
      // The window is 1000 wide, so each text has to end left of x = 720.
      EXPECT_LT(rr.right, 1000 - 280) << t.toStdString();
    }
  }
}

}  // namespace
}  // namespace ks::features
