// The rule pages over a real database: the rules page of a custom profile, the rule editor, the
// added rules of a file profile with the global rules row and the exits, and the page that
// switches global rules per profile; pictures of each state, light and dark, glass off and on.
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tests/verdane/views/profiles/rules/rules_rig.h"
#include "verdane/models/app/profile.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/list_rules.h"
#include "verdane/features/form/rule_item.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/ui/profile_id_provider.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/rules/added_rules.h"
#include "verdane/views/profiles/rules/custom_rules.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

using testing::Look;
using testing::RulesRig;
using testing::ruleLine;
using tk::test::byText;
using tk::test::byType;

constexpr int64_t kCustom = 1, kFile = 2;

// One custom and one file profile, with ids in blocks: 101 to 103 are the custom profile's rules,
// 201 and 202 the file profile's, 301 and 302 the global ones. The tests address rules by these
// ids. "Proxy" is the only stored group, so rule 103's target "Gone" is invalid.
void seed(db::Database& d) {
  d.profilesDao().put(Profile::custom(kCustom, "Custom"));
  Profile file;
  file.id = kFile;
  file.label = "Office";
  file.type = ProfileType::file;
  d.profilesDao().put(file);
  ProxyGroup g;
  g.id = 50;
  g.profileId = kCustom;
  g.name = "Proxy";
  // The group's own member is a built-in, so no proxy has to be stored for it.
  g.proxies = QStringList{"DIRECT"};
  g.order = "a0";
  d.proxyGroupsDao().put(g, kCustom);
  d.rulesDao().putRule(ruleLine("DOMAIN,a.example,DIRECT", 101, "a0"), kCustom);
  d.rulesDao().putRule(ruleLine("DST-PORT,443,Proxy", 102, "a1"), kCustom);
  d.rulesDao().putRule(ruleLine("DOMAIN,c.example,Gone", 103, "a2"), kCustom);
  Rule exit = ruleLine("DOMAIN-SUFFIX,video.example,Stream", 201, "a0");
  // The flag is set apart from the text: "Stream" is then the name of an exit and not a target to
  // be looked up among the groups.
  exit.customExit = true;
  d.rulesDao().putRule(exit, kFile);
  d.rulesDao().putRule(ruleLine("DOMAIN,b.example,REJECT", 202, "a1"), kFile);
  // Stored without a profile id, which makes this rule and the next one global.
  d.rulesDao().putRule(ruleLine("DOMAIN,g1.example,REJECT", 301, "a0"));
  Rule games = ruleLine("DOMAIN,g2.example,Games", 302, "a1");
  games.customExit = true;
  d.rulesDao().putRule(games);
}

// AddedRulesContent is a sliver and cannot stand alone, so this wraps it in a scroll view inside a
// scaffold. The provider around it all is what tells the content which profile it belongs to.
tk::ViewPtr addedRulesPage(int64_t id) {
  // A builder, so that the top padding is read from a context below the scaffold; the spacer of
  // that height keeps the first section clear of the app bar.
  auto body = tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
    return tk::mk<tk::CustomScrollView>(
        tk::Views{tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::SizedBox>(0, tessel::BuildContextExtension::contentTopPadding(ctx))),
                  tk::mk<AddedRulesContent>()});
  });
  return tk::mk<ui::ProfileIdProvider>(id, ui::baseScaffold(QStringLiteral("Extend"), body));
}

// The share of plainly reddish pixels in `r` (error-coloured text).
double redShare(const QImage& img, const tk::Rect& r) {
  int red = 0, all = 0;
  // Samples one point per logical pixel, whatever the image's scale, so the share can be compared
  // between pictures.
  for (double y = r.top; y < r.bottom; y += 1)
    for (double x = r.left; x < r.right; x += 1) {
      const tk::Color c = tk::test::pixelAt(img, {x, y});
      ++all;
      // Channels run from 0 to 1, and red must lead both others clearly. (0.9, 0.3, 0.3) counts,
      // since 0.9 is above 0.55 and 0.5; grey text has equal channels and does not.
      if (c.r > c.g + 0.25 && c.r > c.b + 0.2) ++red;
    }
  // An empty rectangle has no samples and gives 0 instead of a division by zero.
  return all ? double(red) / all : 0;
}

TEST(CustomRulesPage, IsTitledSmartAndMarksOnlyTheRuleWithAMissingTarget) {
  RulesRig rig({900, 700}, {}, &seed);
  rig.push(tk::mk<CustomRulesView>(kCustom));
  // The catalogue's word for rules is "Smart", so that is the page's title. Other tests here find
  // this text to get a context inside the page.
  EXPECT_TRUE(rig.shows("Smart"));
  EXPECT_FALSE(rig.shows("Rules"));
  tk::SemanticsNode* bad = rig.labelled("DOMAIN,c.example,Gone");
  tk::SemanticsNode* good = rig.labelled("DST-PORT,443,Proxy");
  ASSERT_TRUE(bad && good);
  EXPECT_TRUE(bad->config.isButton);
  // False, not absent: the row has a check box that is not ticked.
  EXPECT_EQ(bad->config.isChecked, false);
  // The reason reaches screen readers through the hint; a valid row has an empty one.
  EXPECT_EQ(bad->config.hint, QString("Gone is an invalid policy"));
  EXPECT_TRUE(good->config.hint.isEmpty());
  const QImage img = rig.picture("rules_page");
  // The missing target is drawn in the error colour, the group target is not.
  EXPECT_GT(redShare(img, rig.t.globalRect(byText("Gone"))), 0.02);
  // Glyph strokes fill only a small part of their rectangle, so the limits are low: over 2% red
  // for the error colour, under 0.5% for normal text.
  EXPECT_LT(redShare(img, rig.t.globalRect(byText("Proxy"))), 0.005);
}

TEST(CustomRulesPage, AnEmptyProfileSaysSo) {
  // The profile itself is stored and only its rules are missing; this is an empty list, not an
  // unknown profile.
  RulesRig rig({900, 700}, {}, [](db::Database& d) { d.profilesDao().put(Profile::custom(kCustom, "Custom")); });
  rig.push(tk::mk<CustomRulesView>(kCustom));
  EXPECT_TRUE(rig.shows("Rule is empty"));
  rig.picture("rules_page_empty");
}

TEST(CustomRulesPage, PicturesOfRowsSelectingAndSorting) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    // A new rig for each look: selections made in one pass must not carry over into the next one's
    // pictures.
    RulesRig rig({900, 700}, look, &seed);
    rig.push(tk::mk<CustomRulesView>(kCustom));
    const QImage rows = rig.picture("rules_rows");
    // The page is drawn in its theme: a light page is bright at the list's gap, a dark one dark.
    const tk::Color bg = tk::test::pixelAt(rows, {450, 690});
    // The three channels add up to between 0 and 3, so under 1 is plainly dark and over 2 plainly
    // light.
    if (look.brightness == tessel::Brightness::dark) EXPECT_LT(bg.r + bg.g + bg.b, 1.0);
    else EXPECT_GT(bg.r + bg.g + bg.b, 2.0);
    auto boxes = rig.t.elements(byType<tessel::Checkbox>());
    ASSERT_FALSE(boxes.empty());
    tk::Element* first = boxes.front();
    // There is one check box per row, so the finder matches this very element by address instead
    // of by type. The first box belongs to a.example, which has the lowest order key.
    rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([first](tk::Element* e) { return e == first; })).center());
    rig.settle();
    EXPECT_EQ(rig.labelled("DOMAIN,a.example,DIRECT")->config.isChecked, true);
    rig.picture("rules_selecting");
    EXPECT_TRUE(rig.press("Select all"));
    EXPECT_EQ(rig.labelled("DOMAIN,c.example,Gone")->config.isChecked, true);
    // The same button does both: with one of three selected it completes the selection, with all
    // three selected it empties it.
    EXPECT_TRUE(rig.press("Select all"));  // all selected: clears
    EXPECT_EQ(rig.labelled("DOMAIN,a.example,DIRECT")->config.isChecked, false);
    // The picture is taken only if the Sort action was there to press; its absence does not fail
    // the test.
    if (rig.press("Sort")) rig.picture("rules_sorting");
  }
}

TEST(RuleEditor, ANewRuleCannotBeSavedWithoutContent) {
  RulesRig rig({900, 760}, {}, &seed);
  rig.push(tk::mk<CustomRulesView>(kCustom));
  // The editor opens from a context in the running page; the title's element serves as one.
  tk::BuildContext* at = rig.t.element(byText("Smart"));
  // No rule is passed, so the form starts a new one, with DOMAIN as type and DIRECT as target.
  // There is nothing stored yet to remove, hence no Delete row below.
  openRuleEditor(*at, kCustom, std::nullopt);
  rig.settle();
  EXPECT_TRUE(rig.shows("Add rule"));
  EXPECT_TRUE(rig.shows("DOMAIN"));
  EXPECT_TRUE(rig.shows("DIRECT"));
  EXPECT_FALSE(rig.shows("Delete"));
  EXPECT_FALSE(rig.shows("Additional parameters"));
  rig.picture("rule_editor_new");
  EXPECT_TRUE(rig.press(QStringLiteral("Save")));
  EXPECT_TRUE(rig.shows("Can't save"));
  EXPECT_TRUE(rig.shows("Content cannot be empty"));
  rig.picture("rule_editor_blocked");
  // The refused save wrote nothing: only the three seeded rules are there.
  EXPECT_EQ(rig.storedRules(kCustom).size(), 3);
}

// A form that knows no profile refuses the save instead of writing the rule into profile 0.
TEST(RuleEditor, ASaveOutsideAProfileIsRefusedAndStoresNothing) {
  RulesRig rig({900, 760}, {}, &seed);
  // A child container with its own value for the rule being edited, which is where handleSaveRule
  // takes it from. Everything not overridden, the database included, comes from the rig's
  // container.
  std::unique_ptr<sc::Container> scoped = rig.container->scope({sc::overrideWithValue(ruleProvider, ruleLine("DOMAIN,z.example,DIRECT", -1))});
  sc::Container& form = *scoped;
  const AppLocalizations& l = currentAppLocalizations();
  // The save reports by its return value: a message when it is refused, no value when the rule was
  // handed on to be stored.
  EXPECT_EQ(handleSaveRule(l, form, std::nullopt), std::optional<QString>("No Profile yet"));
  rig.settle();
  EXPECT_TRUE(rig.storedRules(0).isEmpty());
  EXPECT_EQ(rig.storedRules(kCustom).size(), 3);
  // With the profile the same rule is stored there.
  EXPECT_EQ(handleSaveRule(l, form, kCustom), std::nullopt);
  rig.settle();
  // The three seeded rules and the new one. The refused attempt left the form's rule as it was, so
  // the second call could store it.
  EXPECT_EQ(rig.storedRules(kCustom).size(), 4);
}

TEST(RuleEditor, TheRowsFollowTheType) {
  Rule set = ruleLine("RULE-SET,ads,DIRECT", 102, "a1");
  // Without a provider the row has no set to name and shows the request to select one.
  set.ruleProvider.reset();
  // Turns on "Match source IP", which in turn forces the resolve switch checked at the end of the
  // test.
  set.src = true;
  Rule match = ruleLine("MATCH,Proxy", 101, "a0");
  struct Case {
    const char* name;
    Rule rule;
    // Both lists are needed: a row left over from another type would go unnoticed if only the
    // expected ones were looked up.
    QStringList shown, hidden;
  } cases[] = {
      {"rule set", set, {"Edit rule", "Rule set", "Please select a rule set", "Additional parameters", "Match source IP", "Delete"}, {"Content"}},
      {"match", match, {"Edit rule", "MATCH", "Split strategy", "Proxy", "Delete"}, {"Content", "Rule set", "Additional parameters"}},
  };
  // The default look and dark with glass, the two opposite ends, instead of all the looks.
  for (const Look& look : {Look{}, Look{tessel::Brightness::dark, true}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + look.suffix().toStdString());
      RulesRig rig({900, 760}, look, &seed);
      rig.push(tk::mk<CustomRulesView>(kCustom));
      openRuleEditor(*rig.t.element(byText("Smart")), kCustom, c.rule);
      rig.settle();
      for (const QString& s : c.shown) EXPECT_TRUE(rig.shows(s)) << s.toStdString();
      for (const QString& s : c.hidden) EXPECT_FALSE(rig.shows(s)) << s.toStdString();
      // The case's name becomes part of the picture's name, with blanks replaced: "rule set" gives
      // "rule_editor_rule_set".
      rig.picture(QStringLiteral("rule_editor_%1").arg(c.name).replace(' ', '_'));
      if (c.rule.src) {
        // With the source IP matched, "Don't resolve hostname" shows on and cannot be flipped.
        auto switches = rig.nodes([](const tk::SemanticsNode& n) { return n.config.label == "Don't resolve hostname" && n.config.isToggled; });
        ASSERT_FALSE(switches.empty());
        EXPECT_EQ(switches.front()->config.isToggled, true);
        // Without a tap action the switch cannot be flipped, by pointer or by assistive tools.
        EXPECT_FALSE(switches.front()->config.actions.count(tk::SemanticsAction::tap));
      }
    }
  }
}

// A long rule type cut at the row's end keeps its full name in the row's tooltip; a short one fits
// and has none.
TEST(RuleEditor, ACutTypeKeepsItsNameInATooltip) {
  struct Case {
    const char* line;
    const char* type;
    bool cut;
  } cases[] = {{"PROCESS-NAME-WILDCARD,*chrome*,DIRECT", "PROCESS-NAME-WILDCARD", true}, {"DOMAIN,a.example,DIRECT", "DOMAIN", false}};
  for (const Case& c : cases) {
    // The window is only 300 wide, against 900 in the other tests, so the long type no longer fits
    // beside its label while DOMAIN still does.
    RulesRig rig({300, 700}, {}, &seed);
    rig.push(tk::mk<CustomRulesView>(kCustom));
    openRuleEditor(*rig.t.element(byText("Smart")), kCustom, ruleLine(c.line, 101, "a0"));
    rig.settle();
    rig.settle();
    // Compares two truths: the search for the tooltip comes back empty exactly when the name was
    // not cut.
    EXPECT_EQ(rig.nodes([&](const tk::SemanticsNode& n) { return n.config.tooltip == c.type; }).empty(), !c.cut) << c.type;
  }
}

TEST(RuleEditor, SavingAnEditedRuleKeepsItsPlaceAndClosesTheSheet) {
  RulesRig rig({900, 760}, {}, &seed);
  rig.push(tk::mk<CustomRulesView>(kCustom));
  // Takes the id and key of the seeded second rule, DST-PORT,443,Proxy, but other text. The save
  // therefore replaces that rule instead of adding one.
  Rule edited = ruleLine("DOMAIN,b.example,REJECT", 102, "a1");
  openRuleEditor(*rig.t.element(byText("Smart")), kCustom, edited);
  rig.settle();
  EXPECT_TRUE(rig.press(QStringLiteral("Save")));
  EXPECT_FALSE(rig.shows("Edit rule"));
  // Closing after a save must not ask about unsaved changes, since what the form holds is now what
  // is stored.
  EXPECT_FALSE(rig.shows("Save the changes?"));
  const QList<Rule> stored = rig.storedRules(kCustom);
  // Still three rules, and 102 still second: the id and the order key "a1" survived the edit.
  ASSERT_EQ(stored.size(), 3);
  EXPECT_EQ(stored[1].id, 102);
  EXPECT_EQ(stored[1].rawValue(), QString("DOMAIN,b.example,REJECT"));
}

// An invalid row's info button stands in the row's end part, right before its value.
TEST(RuleEditor, TheInfoButtonStandsBeforeTheInvalidValue) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    RulesRig rig({900, 760}, look, &seed);
    rig.push(tk::mk<CustomRulesView>(kCustom));
    openRuleEditor(*rig.t.element(byText("Smart")), kCustom, ruleLine("DOMAIN,c.example,Gone", 103, "a2"));
    rig.settle();
    // The page under the sheet shows "Gone" in its own row as well, so every lookup is limited to
    // the form.
    auto inForm = [](tk::test::Finder f) { return tk::test::descendant(tk::test::byType<AddOrEditRuleView>(), std::move(f)); };
    ASSERT_EQ(rig.t.elements(inForm(tk::test::byType<tessel::InfoMessageButton>())).size(), 1u);
    const tk::Rect info = rig.t.globalRect(inForm(tk::test::byType<tessel::InfoMessageButton>()));
    const tk::Rect title = rig.t.globalRect(inForm(byText("Split strategy")));
    const tk::Rect value = rig.t.globalRect(inForm(byText("Gone")));
    EXPECT_GT(info.left, title.right);
    EXPECT_LE(info.right, value.left);
    // Together with the line above, the button ends at most 24 before the value and does not
    // overlap it.
    EXPECT_LT(value.left - info.right, 24);
    // Centres are compared with a tolerance of 2, as the icon and the text differ in height.
    EXPECT_NEAR(info.center().dy, value.center().dy, 2);
    rig.picture("rule_editor_invalid_target");
  }
}

// Both ways of deleting one rule ask about "this Smart" (the catalogue's rule word) and
// remove only that rule once confirmed.
TEST(RuleEditor, DeletingOneRuleAsksAboutTheRuleWordAndRemovesIt) {
  struct Case {
    const char* name;
    bool fromForm;
  } cases[] = {{"the form's delete row", true}, {"the row's menu", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesRig rig({900, 760}, {}, &seed);
    rig.push(tk::mk<CustomRulesView>(kCustom));
    if (c.fromForm) {
      // Id 101 is what ties the form to the stored rule; the deletion goes by it.
      openRuleEditor(*rig.t.element(byText("Smart")), kCustom, ruleLine("DOMAIN,a.example,DIRECT", 101, "a0"));
      rig.settle();
      rig.tapText("Delete");
    } else {
      tk::SemanticsNode* row = rig.labelled("DOMAIN,a.example,DIRECT");
      ASSERT_NE(row, nullptr);
      // A secondary click opens the row's menu, which has the Delete entry tapped next.
      rig.t.tapAt(row->rect.center(), tk::kSecondaryButton);
      rig.settle();
      rig.tapText("Delete");
    }
    ASSERT_TRUE(rig.shows("Are you sure you want to delete this Smart?"));
    // The question must use the rule word for a single rule too, and not quote the rule's text.
    EXPECT_FALSE(rig.shows("Are you sure you want to delete \"DOMAIN,a.example,DIRECT\"?"));
    if (c.fromForm) rig.picture("rule_editor_delete");
    rig.tapText("Delete");  // the dialog's button lies over the row
    // Deleting from the form closes the form along with the dialog; otherwise it would go on
    // editing a rule that is gone.
    EXPECT_FALSE(rig.shows("Edit rule"));
    QList<int64_t> ids;
    for (const Rule& r : rig.storedRules(kCustom)) ids << r.id;
    EXPECT_EQ(ids, (QList<int64_t>{102, 103}));
  }
}

TEST(EditGlobalAddedRules, WithoutGlobalRulesTheEmptyStateLeadsToTheScreen) {
  // Stores a profile and no rules, so there are no global rules to switch and the page shows its
  // empty state.
  RulesRig rig({900, 700}, {}, [](db::Database& d) {
    Profile file;
    file.id = kFile;
    file.label = "Office";
    d.profilesDao().put(file);
  });
  rig.push(tk::mk<EditGlobalAddedRules>(kFile));
  EXPECT_TRUE(rig.shows("No Smart yet"));
  rig.picture("global_rules_empty");
  rig.tapText("Go to added rules configuration");
  // The rig counts the calls of the link, so this shows that the tap reached it once.
  EXPECT_EQ(rig.linkedCalls, 1);
}

// Any typed text, blanks too, turns the empty view into the one of a search without results.
TEST(EditGlobalAddedRules, ATypedTextOfBlanksIsASearch) {
  struct Case {
    QString text;
    bool noResults;
  };
  // The text and the expected view. An empty text is no search; two blanks are one, so the text
  // must not be trimmed before the test.
  for (const Case& c : {Case{QString(), false}, Case{QStringLiteral("  "), true}, Case{QStringLiteral("x"), true}}) {
    SCOPED_TRACE(c.text.toStdString());
    RulesRig rig({900, 700}, {}, [](db::Database& d) {
      Profile file;
      file.id = kFile;
      file.label = "Office";
      d.profilesDao().put(file);
    });
    rig.push(tk::mk<EditGlobalAddedRules>(kFile));
    auto* e = rig.t.element(byType<ui::Scaffold>());
    ASSERT_TRUE(e);
    const auto& scaffold = static_cast<const ui::Scaffold&>(e->view());
    ASSERT_TRUE(scaffold.searchState);
    // Hands the text straight to the page's search callback, as the search field would, without
    // opening the field first.
    scaffold.searchState->onSearch(c.text);
    rig.settle();
    EXPECT_EQ(rig.shows("No matching results"), c.noResults);
    // The two empty views exclude each other: exactly one of them is shown for each text.
    EXPECT_EQ(rig.shows("No Smart yet"), !c.noResults);
  }
}

TEST(AddedRules, HeaderActionsFollowTheSelectionAndTheGlobalRowCounts) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    RulesRig rig({900, 900}, look, &seed);
    rig.push(addedRulesPage(kFile));
    EXPECT_TRUE(rig.shows("Added rules"));
    EXPECT_TRUE(rig.shows("Inserted after the script runs, ahead of the profile's rules"));
    EXPECT_TRUE(rig.shows("Control global added rules"));
    // Global rules taken by this profile out of all global rules. None is switched off in the
    // seed, so both numbers are 2.
    EXPECT_TRUE(rig.shows("2/2"));
    // The exits of the profile's rule and of the taken global rule, unmapped.
    EXPECT_TRUE(rig.shows("Exit"));
    EXPECT_TRUE(rig.shows("Stream"));
    EXPECT_TRUE(rig.shows("Games"));
    EXPECT_TRUE(rig.shows("Default"));
    // Add is offered in the header while nothing is selected. It goes away with the first selected
    // rule and is back once the selection is cleared, both checked below.
    EXPECT_TRUE(rig.nodes([](const tk::SemanticsNode& n) { return n.config.tooltip == "Add"; }).size() > 0);
    rig.picture("added_rules");
    auto boxes = rig.t.elements(byType<tessel::Checkbox>());
    // One box for each of the profile's own rules, 201 and 202. The global rules are summed up in
    // a single row and cannot be selected here.
    ASSERT_EQ(boxes.size(), 2u);
    tk::Element* first = boxes.front();
    rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([first](tk::Element* e) { return e == first; })).center());
    rig.settle();
    EXPECT_TRUE(rig.nodes([](const tk::SemanticsNode& n) { return n.config.tooltip == "Add"; }).empty());
    ASSERT_TRUE(rig.press("Select all"));
    EXPECT_EQ(rig.labelled("DOMAIN,b.example,REJECT")->config.isChecked, true);
    rig.picture("added_rules_selecting");
    ASSERT_TRUE(rig.press("Select all"));  // everything selected: clears
    EXPECT_EQ(rig.labelled("DOMAIN,b.example,REJECT")->config.isChecked, false);
    EXPECT_FALSE(rig.nodes([](const tk::SemanticsNode& n) { return n.config.tooltip == "Add"; }).empty());
  }
}

TEST(AddedRules, TheGlobalRowStandsOneSectionGapBelowTheRules) {
  RulesRig rig({900, 900}, {}, &seed);
  rig.push(addedRulesPage(kFile));
  auto rows = rig.t.elements(byType<features::RuleItem>());
  ASSERT_EQ(rows.size(), 2u);
  // Rows come in list order, so the last one is the rule directly above the global row.
  tk::Element* last = rows.back();
  const tk::Rect rule = rig.t.globalRect(tk::test::byPredicate([last](tk::Element* e) { return e == last; }));
  auto globals = rig.t.elements(byType<GlobalAddedRulesItem>());
  ASSERT_EQ(globals.size(), 1u);
  tk::Element* global = globals.front();
  const tk::Rect row = rig.t.globalRect(tk::test::byPredicate([global](tk::Element* e) { return e == global; }));
  // The gap between untitled sections: as high as a section title's room above it.
  const double gap = tessel::ContextMetrics::listHeaderPaddingOf(*global).top;
  // Keeps the comparison below meaningful: with a metric of 0, rows that touch would pass as
  // correctly spaced.
  EXPECT_GT(gap, 16);
  // Half a pixel of tolerance takes up rounding in the layout.
  EXPECT_NEAR(row.top - rule.bottom, gap, 0.5);
}

TEST(AddedRules, AnEditedRuleGetsAFreshRowWhileTheOthersKeepTheirs) {
  RulesRig rig({900, 900}, {}, &seed);
  rig.push(addedRulesPage(kFile));
  // Remembers the rows' elements. They are later compared by address only, as an edited rule's old
  // row leaves the tree.
  auto before = rig.t.elements(byType<features::RuleItem>());
  ASSERT_EQ(before.size(), 2u);
  // The second rule (b.example) changes its target; the first stays as it was.
  auto rules = rig.container->notifier(profileRulesProvider(kFile));
  std::optional<Rule> edited;
  for (const Rule& r : rules->value())
    if (r.id == 202) edited = r;
  // The list must already be loaded at this point; without rule 202 there is nothing to edit.
  ASSERT_TRUE(edited);
  edited->ruleTarget = QStringLiteral("DIRECT");
  // Puts the rule back under its own id 202, which replaces the entry instead of adding a third.
  rules->put(*edited);
  rig.settle();
  ASSERT_NE(rig.labelled("DOMAIN,b.example,DIRECT"), nullptr);
  auto after = rig.t.elements(byType<features::RuleItem>());
  ASSERT_EQ(after.size(), 2u);
  // The same element means the unchanged row was kept, along with any state it holds; a different
  // one means the row was built anew from the edited rule.
  EXPECT_EQ(after.front(), before.front());
  EXPECT_NE(after.back(), before.back());
}

TEST(AddedRules, ASwitchedOffGlobalRuleLowersTheCountAndLosesItsExit) {
  RulesRig rig({900, 900}, {}, [](db::Database& d) {
    seed(d);
    // Switches off global rule 302 for the file profile only; the rule itself stays stored.
    d.rulesDao().putDisabled(kFile, 302);
  });
  rig.push(addedRulesPage(kFile));
  // Only the first number drops, as the rule still exists. Its exit "Games" goes with it, while
  // "Stream" comes from the profile's own rule 201 and stays.
  EXPECT_TRUE(rig.shows("1/2"));
  EXPECT_TRUE(rig.shows("Stream"));
  EXPECT_FALSE(rig.shows("Games"));
}

TEST(EditGlobalAddedRules, SwitchesWriteThePerProfileListAndTheScreenIsReachedThroughItsLink) {
  for (const Look& look : features::testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    RulesRig rig({900, 700}, look, &seed);
    rig.push(tk::mk<EditGlobalAddedRules>(kFile));
    EXPECT_TRUE(rig.shows("Edit global rules"));
    EXPECT_TRUE(rig.shows("Go to added rules configuration"));
    rig.picture("global_rules");
    auto switches = rig.t.elements(byType<tessel::Switch>());
    // One switch for each global rule, 301 and 302, in the order of their keys.
    ASSERT_EQ(switches.size(), 2u);
    tk::Element* first = switches.front();
    rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([first](tk::Element* e) { return e == first; })).center());
    rig.settle();
    // The stored list holds the rules that are off, so turning the first switch off adds 301, and
    // an empty list means that all are taken.
    EXPECT_EQ(rig.onDb([](db::Database& d) { return d.rulesDao().queryDisabledRuleIds(kFile); }), QList<int64_t>{301});
    rig.picture("global_rules_one_off");
    // Flipping a switch must stay on this page; only the link leads away from it.
    EXPECT_EQ(rig.linkedCalls, 0);
    rig.tapText("Go to added rules configuration");
    EXPECT_EQ(rig.linkedCalls, 1);
    EXPECT_TRUE(rig.shows("Global rules screen"));
  }
}

}  // namespace
}  // namespace ks::views
