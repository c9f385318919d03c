// Rule rows: the target's colour by kind, a tap that selects in selection mode and edits
// otherwise, the info button of an invalid rule, the status switch, and the rows' pictures.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/features/form/rule_item.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/preview_choice.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::Shown;
using tk::test::byText;
using tk::test::byType;

// Each row pairs a rule with an optional check and expects a colour and a validity flag that
// agree: the error colour goes with invalid, the others with valid. Built-in targets keep their
// own colours, and a message from the check overrides even a built-in.
TEST(RuleTargetLook, TheTargetsKindPicksItsColour) {
  const auto& s = *ks::testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
  // A check returns nothing to accept the rule, and a text saying what is wrong to refuse it.
  auto noIssue = [](const Rule&) -> std::optional<QString> { return std::nullopt; };
  auto missing = [](const Rule&) -> std::optional<QString> { return QString("missing"); };
  Rule exit = Rule::parse("DOMAIN,a.com,HK", 1);
  // Set by hand, because this flag is what separates the HK rule from the "Proxy" ones, which
  // count as invalid when no check vouches for them.
  exit.customExit = true;
  struct Case {
    const char* name;
    Rule rule;
    // `{}` in the table is an empty function, meaning that no check is available. That differs
    // from `noIssue`, which is called and accepts: "Proxy" is invalid with the first and valid
    // with the second.
    std::function<std::optional<QString>(const Rule&)> check;
    tk::Color color;
    bool invalid;
  } cases[] = {
      {"direct", Rule::parse("DOMAIN,a.com,direct", 1), {}, tessel::ColorSchemeExtension::success(s), false},
      {"reject drop", Rule::parse("DOMAIN,a.com,REJECT-DROP", 1), {}, tessel::ColorSchemeExtension::warning(s), false},
      {"global", Rule::parse("DOMAIN,a.com,GLOBAL", 1), {}, s.tertiary, false},
      {"custom exit", exit, {}, s.tertiary, false},
      {"unknown target without a check", Rule::parse("DOMAIN,a.com,Proxy", 1), {}, s.error, true},
      {"unknown target the check accepts", Rule::parse("DOMAIN,a.com,Proxy", 1), noIssue, s.tertiary, false},
      {"a check's message", Rule::parse("DOMAIN,a.com,DIRECT", 1), missing, s.error, true},
      {"sub-rule without a check", Rule::parse("SUB-RULE,(DOMAIN,a.com),sub", 1), {}, s.error, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RuleTargetLook look = ruleTargetLook(s, c.rule, c.check);
    EXPECT_EQ(look.color, c.color);
    EXPECT_EQ(look.invalid, c.invalid);
  }
}

// Builds the page and records what its rows report. The callbacks capture `this`, so a `Rows` must
// outlive the `Shown` that displays its view; the tests declare it first for that reason.
struct Rows {
  int selects = 0;
  std::vector<Rule> edits;
  std::vector<bool> flips;
  // Copied into the items inside `view()`, so it has to be set before that call.
  bool selectionMode = false;
  tk::ViewPtr view() {
    auto item = [this](const QString& line) {
      auto r = tk::mk<RuleItem>(Rule::parse(line, 1));
      r->selectionMode = selectionMode;
      // Both callbacks are wired in either mode, so the counters show which one a tap really
      // reached.
      r->onSelected = [this] { ++selects; };
      r->onEdit = [this](const Rule& rule) { edits.push_back(rule); };
      return r;
    };
    // Starts switched on, so the first tap must report false.
    auto status = tk::mk<RuleStatusItem>(Rule::parse("GEOIP,LAN,DIRECT,no-resolve", 2), true);
    status->onChanged = [this](bool v) { flips.push_back(v); };
    auto list = tk::mk<tk::Column>(tk::Views{
        widgets::generateSection({item("DOMAIN-SUFFIX,example.com,DIRECT"), item("DST-PORT,853,REJECT"),
                                  item("DOMAIN,tracker.example.net,Proxy")},
                                 QString("Added rules")),
        widgets::generateSection({status}, QString("Global rules"))});
    list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // The builder supplies a context below the scaffold, from which the top padding for the
    // content is read. The context of the test itself would not sit inside the page.
    auto body = tk::mk<tk::Builder>([list](tk::BuildContext& ctx) -> tk::ViewPtr {
      return tk::mk<tk::Padding>(widgets::pageInsets(ctx, tessel::BuildContextExtension::contentTopPadding(ctx)), list);
    });
    return ui::baseScaffold("Rules", body);
  }
};

// Runs the same two taps in both modes. Selection mode changes what a tap on a rule row does, but
// the status row must flip either way.
TEST(RuleItem, ATapEditsOrSelectsAndTheStatusRowFlips) {
  for (bool selecting : {false, true}) {
    SCOPED_TRACE(selecting ? "selecting" : "not selecting");
    Rows rows;
    rows.selectionMode = selecting;
    Shown s({700, 700}, rows.view());
    s.t.tap(byText("example.com"));
    s.t.pumpAndSettle();
    EXPECT_EQ(rows.selects, selecting ? 1 : 0);
    // Fatal on a wrong count, because the next line reads the first entry.
    ASSERT_EQ(rows.edits.size(), selecting ? 0u : 1u);
    if (!selecting) { EXPECT_EQ(rows.edits[0].rawValue(), "DOMAIN-SUFFIX,example.com,DIRECT"); }
    s.t.tap(byText("GEOIP,LAN,DIRECT,no-resolve"));
    s.t.pumpAndSettle();
    // Comparing the whole list also proves that one tap reports exactly one change.
    EXPECT_EQ(rows.flips, std::vector<bool>{false});
  }
}

TEST(RuleItem, AnInvalidTargetHasAnInfoButtonTellingWhy) {
  Rows rows;
  Shown s({700, 700}, rows.view());
  auto tips = s.nodes([](const tk::SemanticsNode& n) { return n.config.isButton && n.config.tooltip == "Tip"; });
  // Of the rows on the page only the one targeting "Proxy" is invalid, so a second button would
  // mean that a valid rule had been marked too.
  EXPECT_EQ(tips.size(), 1u);
  // The reason is also told through semantics, with the target's name in it.
  auto told = s.nodes([](const tk::SemanticsNode& n) { return n.config.hint == "Proxy is an invalid policy"; });
  EXPECT_FALSE(told.empty());
  // The button's glyph is 16 at the adaptive scale of 1.
  ASSERT_TRUE(s.t.exists(byType<tessel::InfoMessageButton>()));
  // Looks for the glyph inside the button, so an icon elsewhere on the page cannot be measured by
  // mistake.
  const tk::Rect glyph = s.t.globalRect(tk::test::descendant(byType<tessel::InfoMessageButton>(), byType<tessel::GlyphIcon>()));
  EXPECT_NEAR(glyph.width(), 16, 0.5);
}

// Three rule rows (success, warning and invalid targets) and a status row, both themes, glass
// off and on.
TEST(RuleItem, Pictures) {
  for (const testing::Look& look : testing::allLooks()) {
    const QString name = "rule_items_" + look.suffix();
    SCOPED_TRACE(name.toStdString());
    Rows rows;
    Shown s({560, 520}, rows.view(), look);
    const QImage img = s.t.renderToImage();
    ks::testing::saveToGallery(img, name);
    const auto& scheme = s.scheme();
    // Measures the target text within its own box. Thin letters cover little of it, so 3% of
    // near-matching pixels is enough to prove the colour.
    EXPECT_GT(tk::test::fractionMatching(img, s.t.globalRect(byText("Proxy")), scheme.error, 0.25), 0.03);
    EXPECT_GT(tk::test::fractionMatching(img, s.t.globalRect(byText("REJECT")), tessel::ColorSchemeExtension::warning(scheme), 0.25), 0.03);
    const tk::Rect payload = s.t.globalRect(byText("example.com"));
    const tk::Rect target = s.t.globalRect(byText("DIRECT"));
    // Target and payload share a row: the target has to start more than 16 to the right of where
    // the payload starts, and end more than 20 before the edge of the 560-wide window.
    EXPECT_GT(target.left, payload.left + 16);
    EXPECT_LT(target.right, 560 - 20);
  }
}

}  // namespace
}  // namespace ks::features
