// Rule presets: the rules of ticked presets in the table's order, the confirm action that shows
// only while one is ticked, closing before the callback, and the sheet's pictures.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/features/form/rule_presets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/nested_sheets.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::Shown;
using tk::test::byText;

// Each case feeds a tick list to rulesOfPresets and compares the count, the order and four fields
// of what comes back. The first case ticks LAN before QUIC yet expects the QUIC rule first, so a
// result in ticking order fails.
TEST(RulePresets, TickedPresetsGiveTheirRulesInTableOrder) {
  struct Expected {
    RuleAction action;
    QString payload, target;
    // True in the cases for the GEOIP, IP_CIDR and IP_CIDR6 rules, false for the AND, GEOSITE and
    // process rules.
    bool noResolve;
  };
  struct Case {
    const char* name;
    std::vector<RulePreset> ticked;
    std::vector<Expected> rules;
  } cases[] = {
      {"lan then quic",
       {RulePreset::lanDirect, RulePreset::blockQuic},
       {{RuleAction::AND, "((NETWORK,UDP),(DST-PORT,443))", "REJECT-DROP", false},
        {RuleAction::GEOSITE, "private", "DIRECT", false},
        {RuleAction::GEOIP, "LAN", "DIRECT", true}}},
      {"loopback",
       {RulePreset::blockLoopback},
       {{RuleAction::IP_CIDR, "127.0.0.0/8", "REJECT", true},
        {RuleAction::IP_CIDR, "0.0.0.0/32", "REJECT", true},
        {RuleAction::IP_CIDR6, "::1/128", "REJECT", true},
        {RuleAction::IP_CIDR6, "::/128", "REJECT", true},
        {RuleAction::AND, "((IN-TYPE,TUN),(DST-PORT,853))", "REJECT", false}}},
      {"bittorrent keeps its pattern whole",
       {RulePreset::bittorrentDirect},
       {{RuleAction::GEOSITE, "category-public-tracker", "DIRECT", false},
        {RuleAction::GEOSITE, "category-pt", "DIRECT", false},
        {RuleAction::PROCESS_NAME_REGEX, "(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\\.exe)?$",
         "DIRECT", false}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<Rule> rules = rulesOfPresets(c.ticked);
    // The loop below indexes c.rules by the position in rules, so a wrong count has to stop the
    // test here; the cases after it are then not run.
    ASSERT_EQ(rules.size(), qsizetype(c.rules.size()));
    // Starts empty for each case, so ids are compared within one call: the loopback case needs
    // five different ones.
    QSet<int64_t> ids;
    for (int i = 0; i < rules.size(); ++i) {
      EXPECT_EQ(rules[i].ruleAction, c.rules[size_t(i)].action) << i;
      // An absent payload reads as an empty string and so fails against the non-empty payloads in
      // the table.
      EXPECT_EQ(rules[i].content.value_or(""), c.rules[size_t(i)].payload) << i;
      EXPECT_EQ(rules[i].ruleTarget.value_or(""), c.rules[size_t(i)].target) << i;
      EXPECT_EQ(rules[i].noResolve, c.rules[size_t(i)].noResolve) << i;
      ids.insert(rules[i].id);
    }
    EXPECT_EQ(ids.size(), rules.size());  // each rule its own new id
  }
}

// The sheet opened from a page, as the rule lists open it.
struct Opened {
  Shown s;
  std::vector<QList<Rule>> picks;
  bool openWhenPicked = true;
  // Builds the page, finds its element by the title and opens the sheet from that context, then
  // settles so that a test starts with the sheet fully open. Both lambdas capture this, so an
  // Opened has to stay where it was constructed.
  explicit Opened(testing::Look look = {}) : s({1000, 760}, ui::baseScaffold("Rules", tk::SizedBox::expand()), look) {
    tk::BuildContext* home = s.t.element(byText("Rules"));
    ui::showNestedSheet(*home, [this](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<RulePresetSheet>([this](const QList<Rule>& rules) {
        openWhenPicked = s.t.exists(byText("Quick actions"));
        picks.push_back(rules);
      });
    });
    s.t.pumpAndSettle();
  }
};

TEST(RulePresetSheet, ConfirmShowsWhileTickedAndClosesBeforeHandingTheRules) {
  Opened o;
  ASSERT_TRUE(o.s.t.exists(byText("Quick actions")));
  EXPECT_EQ(o.s.button("Confirm"), nullptr);
  o.s.t.tap(byText("LAN direct"));
  o.s.t.pumpAndSettle();
  EXPECT_NE(o.s.button("Confirm"), nullptr);
  // A second tap unticks the row, which must take the button away again.
  o.s.t.tap(byText("LAN direct"));
  o.s.t.pumpAndSettle();
  EXPECT_EQ(o.s.button("Confirm"), nullptr);
  // Ticked in the reverse of the table's order, so that the order checks at the end can tell the
  // two apart.
  o.s.t.tap(byText("LAN direct"));
  o.s.t.tap(byText("Block QUIC"));
  o.s.t.pumpAndSettle();
  // The button is looked up again after settling, and its pointer is used unchecked: two presets
  // are ticked here, and one was enough to show it before.
  o.s.t.tapAt(o.s.button("Confirm")->rect.center());
  o.s.t.pumpAndSettle();
  EXPECT_FALSE(o.s.t.exists(byText("Quick actions")));
  ASSERT_EQ(o.picks.size(), 1u);
  // One rule from Block QUIC and two from LAN direct: AND, then GEOSITE, then GEOIP.
  ASSERT_EQ(o.picks[0].size(), 3);
  EXPECT_EQ(o.picks[0][0].ruleAction, RuleAction::AND);  // table order, not ticking order
  EXPECT_EQ(o.picks[0][2].ruleAction, RuleAction::GEOIP);
}

TEST(RulePresetSheet, TickedRowsAreCheckedForAssistiveTechnology) {
  Opened o;
  o.s.t.tap(byText("Block STUN"));
  o.s.t.pumpAndSettle();
  // Nodes without a checked state and rows reporting false both read as false here, which leaves
  // the ticked row alone.
  auto checked = o.s.nodes([](const tk::SemanticsNode& n) { return n.config.isChecked.value_or(false); });
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_TRUE(checked[0]->config.label.contains("Block STUN"));
  // Counts rows that report a checked state at all, ticked or not, so an unticked row must say
  // false rather than nothing.
  auto rows = o.s.nodes([](const tk::SemanticsNode& n) { return n.config.isChecked.has_value(); });
  EXPECT_EQ(rows.size(), 7u);
}

// Two ticked presets among the seven, in both themes with glass off and on.
TEST(RulePresetSheet, Pictures) {
  for (const testing::Look& look : testing::allLooks()) {
    const QString name = "rule_presets_" + look.suffix();
    SCOPED_TRACE(name.toStdString());
    Opened o(look);
    o.s.t.tap(byText("Block QUIC"));
    o.s.t.tap(byText("LAN direct"));
    o.s.t.pumpAndSettle();
    const QImage img = o.s.t.renderToImage();
    ks::testing::saveToGallery(img, name);
    const auto& scheme = o.s.scheme();
    // A rule line in the tertiary colour under its label, within the sheet.
    const tk::Rect line = o.s.t.globalRect(byText("GEOSITE,private,DIRECT"));
    const tk::Rect label = o.s.t.globalRect(byText("LAN direct"));
    EXPECT_GT(line.top, label.bottom - 0.5);
    // Glyph strokes fill little of their box, so 3 % of its pixels near the colour is enough to
    // prove it.
    EXPECT_GT(tk::test::fractionMatching(img, line, scheme.tertiary, 0.25), 0.03);
    // The check mark of a ticked row in primary at the row's end.
    const tk::Rect quic = o.s.t.globalRect(byText("Block QUIC"));
    // The strip runs from the label's end to the window's right edge at 1000, so the mark is found
    // without knowing its exact place. A label from 200 to 220 gives a strip from 188 to 244.
    const tk::Rect end{quic.right, quic.top - 12, 1000, quic.bottom + 24};
    EXPECT_GT(tk::test::fractionMatching(img, end, scheme.primary, 0.2), 0.002);
  }
}

}  // namespace
}  // namespace ks::features
