// The custom-profile pages over a real database: the overview's values and links, leaving a new
// profile, the group list and editor with their members and issues, the provider options and the
// icon picker, each drawn in both themes with glass off and on.
#include "tests/verdane/views/profiles/custom/custom_rig.h"
#include "tests/support/icon_data.h"

#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/svg_picture.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/text_field.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/list_rules.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/widgets/small_shared.h"
#include "verdane/ui/scaffold.h"
#include "scrivane/controller/controller.h"
#include "tests/scrivane/code_area/field_harness.h"
#include "verdane/views/profiles/custom/custom_profile_view.h"
#include "verdane/views/profiles/custom/custom_providers_view.h"
#include "verdane/views/profiles/custom/icon_picker.h"
#include "verdane/views/profiles/custom/proxy_dialers_view.h"
#include "verdane/widgets/target_icon.h"

#include <QBuffer>
#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

using testing::CustomRig;
using testing::Look;

constexpr int64_t kCustom = 1, kFresh = 2;

ProxyGroup group(int64_t id, const QString& name, QStringList proxies, const QString& order) {
  ProxyGroup g;
  g.id = id;
  g.profileId = kCustom;
  g.name = name;
  g.proxies = std::move(proxies);
  g.order = order;
  return g;
}

void seed(db::Database& d) {
  d.profilesDao().put(Profile::custom(kCustom, "Custom"));
  d.profilesDao().put(Profile::custom(kFresh, "Unnamed"));
  d.proxyGroupsDao().put(group(11, "Auto", {"DIRECT", "HK"}, "a0"), kCustom);
  d.proxyGroupsDao().put(group(12, "Broken", {"Gone"}, "a1"), kCustom);
  CustomProxy hk = CustomProxy::fromDefinition(Json{{"name", "HK"}, {"type", "ss"}, {"server", "hk.example"}, {"port", 1}}, 21);
  d.customProxiesDao().put(hk);
  d.rulesDao().putRule(Rule::parse("DOMAIN,a.example,Auto", 101), kCustom);
  IconSet s;
  s.id = 31;
  s.name = "Set";
  s.icons = {IconSetIcon{"media.png", "data:image/svg+xml,<svg/>"}, IconSetIcon{"other_icon.png", "data:image/svg+xml,<svg></svg>"}};
  d.iconSetsDao().put(s);
}

tk::SemanticsNode* withHint(CustomRig& rig, const QString& part) {
  auto found = rig.nodes([&](const tk::SemanticsNode& n) { return n.config.hint.contains(part); });
  return found.empty() ? nullptr : found.front();
}

TEST(CustomPieces, CountsAndTones) {
  struct Case {
    std::optional<int64_t> count;
    int64_t issues;
    QString text;
  } cases[] = {{12, 3, "3 / 12"}, {12, 0, "12"}, {std::nullopt, 0, ""}, {std::nullopt, 2, "2 / "}};
  for (const Case& c : cases) EXPECT_EQ(countText(c.count, c.issues), c.text);
  EXPECT_EQ(statusTone(true, true), StatusTone::error);
  EXPECT_EQ(statusTone(true, false), StatusTone::active);
  EXPECT_EQ(statusTone(false, false), StatusTone::muted);
  // The import's note names the dropped sub-rules by their short count.
  const AppLocalizations& l = currentAppLocalizations();
  struct Note {
    int64_t dropped;
    const char* text;
  } notes[] = {{1, "1 SUB-RULE rule was dropped, since custom profiles do not support sub-rules"},
               {3, "3 SUB-RULE rules were dropped, since custom profiles do not support sub-rules"},
               {1500, "1.5K SUB-RULE rules were dropped, since custom profiles do not support sub-rules"}};
  for (const Note& n : notes) EXPECT_EQ(droppedSubRulesNote(l, n.dropped), QString(n.text)) << n.dropped;
}

TEST(CustomProfilePage, OverviewGroupsAndLinks) {
  for (const Look& look : features::testing::allLooks()) {
    CustomRig rig({900, 1100}, look, seed);
    rig.push(tk::mk<CustomProfileView>(kCustom, false));
    rig.settle();
    for (const char* text : {"Smart", "DNS", "More", "Proxy group", "Auto", "Broken"}) EXPECT_TRUE(rig.shows(text)) << text;
    // One group has an issue: the banner counts it and the row's button tells what it is.
    EXPECT_TRUE(rig.shows("1 items have problems, and applying this profile may fail"));
    EXPECT_NE(withHint(rig, "Gone"), nullptr) << "the issue button carries its message";
    const QImage img = rig.picture("custom_profile");
    // The banner is drawn in an error tone somewhere at the top of the page.
    bool errorTone = false;
    const QColor err = QColor::fromRgba(rig.scheme().error.toARGB32());
    for (int y = 40; y < 300 && !errorTone; y += 2)
      for (int x = 0; x < img.width() && !errorTone; x += 2) {
        const QColor c = img.pixelColor(x, y);
        errorTone = std::abs(c.red() - err.red()) < 40 && std::abs(c.green() - err.green()) < 40 &&
                    std::abs(c.blue() - err.blue()) < 40;
      }
    EXPECT_TRUE(errorTone) << look.suffix().toStdString();
    // The groups header's buttons are the bar's tonal pills: the Add button's edge (clear of its
    // glyph) stands out from the page behind the header.
    auto add = rig.nodes([](const tk::SemanticsNode& n) { return n.config.isButton && n.config.tooltip == "Add"; });
    ASSERT_FALSE(add.empty()) << look.suffix().toStdString();
    const tk::Rect r = add.front()->rect;
    const QColor pill = img.pixelColor(int(r.left + r.width() * 0.2), int(r.top + r.height() / 2));
    const QColor page = img.pixelColor(int(r.left) - 100, int(r.top + r.height() / 2));
    EXPECT_GT(std::abs(pill.lightness() - page.lightness()) + std::abs(pill.hue() - page.hue()) / 4, 5)
        << look.suffix().toStdString() << " pill " << pill.name().toStdString() << " page " << page.name().toStdString();
    if (look.glass || look.brightness == tessel::Brightness::dark) continue;
    rig.tapText("DNS");
    ASSERT_EQ(rig.linked.size(), 1);
    EXPECT_EQ(rig.linked[0], (std::pair<QString, std::optional<int64_t>>{"dns", kCustom}));
  }
}

// The groups header's sort toggle is the app's sort-mode action: its glyph and text, shown as
// selected while the section sorts.
TEST(CustomProfilePage, TheGroupsSortToggleIsTheAppsSortModeAction) {
  for (const Look& look : {Look{tessel::Brightness::light, false}, Look{tessel::Brightness::dark, false}}) {
    SCOPED_TRACE(look.suffix().toStdString());
    CustomRig rig({900, 1100}, look, seed);
    rig.push(tk::mk<CustomProfileView>(kCustom, false));
    rig.settle();
    auto header = [&]() -> const tessel::ListHeader* {
      for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::ListHeader>())) {
        const auto& h = static_cast<const tessel::ListHeader&>(e->view());
        if (h.title == "Proxy group") return &h;
      }
      return nullptr;
    };
    ASSERT_TRUE(header());
    ASSERT_EQ(header()->actions.size(), 2u);
    EXPECT_EQ(header()->actions[0].glyph, ui::sortGlyph());
    EXPECT_EQ(header()->actions[0].tooltip, "Sort");
    EXPECT_FALSE(header()->actions[0].isSelected);
    rig.picture("custom_profile_groups_header");
    header()->actions[0].onPressed();
    rig.settle();
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->actions[0].glyph, ui::sortGlyph());
    EXPECT_TRUE(header()->actions[0].isSelected);
    rig.picture("custom_profile_groups_sorting");
  }
}

// A rules read that fails is no reason to wait: the editor opens over what it has.
TEST(CustomProfilePage, ARulesReadThatFailsStillOpensTheEditor) {
  testing::EditorRig rig({900, 1100}, Look{}, seed);
  rig.extraOverrides.push_back(sc::overrideBuild(profileRulesProvider(kCustom), [](sc::Ref) -> QList<Rule> {
    throw StateError(QStringLiteral("rules unreadable"));
  }));
  rig.start({900, 1100}, std::make_shared<ui::PageLinks>());
  rig.push(tk::mk<CustomProfileView>(kCustom, false));
  rig.settle();
  EXPECT_FALSE(rig.t.exists(tk::test::byType<tessel::NullStatusSwitcher>()));
  for (const char* text : {"Proxy group", "Auto"}) EXPECT_TRUE(rig.shows(text)) << text;
}

TEST(CustomProfilePage, MorePageLinksEachOverride) {
  CustomRig rig({900, 1000}, Look{}, seed);
  rig.push(tk::mk<MoreSectionsView>(kCustom));
  rig.picture("more_sections");
  for (const char* row : {"NTP", "Sniffer", "TUN"}) {
    ASSERT_TRUE(rig.shows(row)) << row;
    rig.tapText(row);
    rig.back();
  }
  ASSERT_EQ(rig.linked.size(), 3);
  for (const auto& [what, id] : rig.linked) EXPECT_EQ(id, kCustom) << what.toStdString();
  EXPECT_EQ(rig.linked[0].first, "ntp");
  EXPECT_EQ(rig.linked[2].first, "tun");
}

TEST(CustomProfilePage, LeavingANewUntouchedProfileDeletesIt) {
  {
    CustomRig rig({900, 800}, Look{}, seed);
    rig.push(tk::mk<CustomProfileView>(kFresh, true));
    rig.settle();
    rig.back();
    rig.settle();
    EXPECT_FALSE(rig.onDb([](db::Database& d) { return d.profilesDao().get(kFresh).has_value(); }));
    // An existing profile is never deleted, even when empty.
    rig.onDb([](db::Database& d) { d.profilesDao().put(Profile::custom(kFresh + 1, "Empty")); });
    rig.push(tk::mk<CustomProfileView>(kFresh + 1, false));
    rig.back();
    rig.settle();
    EXPECT_TRUE(rig.onDb([](db::Database& d) { return d.profilesDao().get(kFresh + 1).has_value(); }));
  }
}

// On a new profile with groups selected, one back clears the selection and stays on the page;
// the page's own question before it leaves is not asked by the same back.
TEST(CustomProfilePage, OneBackWithGroupsSelectedOnlyClearsTheSelection) {
  CustomRig rig({900, 1100}, Look{}, seed);
  rig.push(tk::mk<CustomProfileView>(kCustom, true));
  rig.settle();
  const tk::test::Finder box =
      tk::test::descendant(tk::test::ancestor(tk::test::byText("Auto"), tk::test::byType<tessel::DecorationListItem>()),
                           tk::test::byType<tessel::Checkbox>());
  rig.t.tap(box);
  rig.settle();
  auto checked = [&] { return static_cast<const tessel::Checkbox&>(rig.t.element(box)->view()).value; };
  ASSERT_TRUE(checked());
  rig.back();
  EXPECT_FALSE(checked());
  EXPECT_TRUE(rig.t.exists(tk::test::byType<CustomProfileView>())) << "the back that cleared the selection left the page";
  EXPECT_FALSE(rig.shows("Rename")) << "the page asked for a name on the same back";
}

// A group row is made again only when what it shows changed: ticking a second group in selection
// mode remakes that row alone, the rows whose flags stayed keep their views.
TEST(CustomProfilePage, TickingAGroupRemakesOnlyItsOwnRow) {
  auto seedThree = [](db::Database& d) {
    seed(d);
    d.proxyGroupsDao().put(group(13, "Third", {"DIRECT"}, "a2"), kCustom);
  };
  CustomRig rig({900, 1100}, Look{}, seedThree);
  rig.push(tk::mk<CustomProfileView>(kCustom, false));
  rig.settle();
  auto row = [](const char* name) {
    return tk::test::ancestor(tk::test::byText(name), tk::test::byType<tessel::DecorationListItem>());
  };
  auto box = [&](const char* name) { return tk::test::descendant(row(name), tk::test::byType<tessel::Checkbox>()); };
  auto viewOf = [&](const char* name) -> const tk::View* { return &rig.t.element(row(name))->view(); };
  rig.t.tap(box("Auto"));
  rig.settle();
  const tk::View* broken = viewOf("Broken");
  const tk::View* third = viewOf("Third");
  rig.t.tap(box("Third"));
  rig.settle();
  EXPECT_TRUE(static_cast<const tessel::Checkbox&>(rig.t.element(box("Third"))->view()).value);
  EXPECT_NE(viewOf("Third"), third) << "the ticked row shows its new state";
  EXPECT_EQ(viewOf("Broken"), broken) << "a row whose flags stayed was made again";
}

// A kept group row still takes the page margins of a new width: the margins step from 20 to 16
// below 400 wide, and the rows stay in line with the section's header.
TEST(CustomProfilePage, GroupRowsFollowTheMarginsOfANewWidth) {
  for (const Look look : {Look{tessel::Brightness::light, false}, Look{tessel::Brightness::dark, false}}) {
    CustomRig rig({500, 1100}, look, seed);
    rig.push(tk::mk<CustomProfileView>(kCustom, false));
    rig.settle();
    auto rowLeft = [&](const char* name) {
      return rig.t.globalRect(tk::test::ancestor(tk::test::byText(name), tk::test::byType<tessel::DecorationListItem>())).left;
    };
    auto headerLeft = [&] { return rig.t.globalRect(tk::test::byType<tessel::ListHeader>()).left; };
    const double wide = rowLeft("Auto") - headerLeft();
    const double before = rowLeft("Auto");
    rig.resize({390, 1100});
    rig.picture("groups_after_narrowing");
    EXPECT_DOUBLE_EQ(rowLeft("Auto"), before - 4) << "the row kept the margins of the old width";
    EXPECT_DOUBLE_EQ(rowLeft("Auto") - headerLeft(), wide) << "the row left the header's line";
    EXPECT_DOUBLE_EQ(rowLeft("Broken") - headerLeft(), wide);
  }
}

TEST(GroupEditor, OpensWithMembersAndSavesARename) {
  for (const Look& look : features::testing::allLooks()) {
    CustomRig rig({900, 1200}, look, seed);
    rig.push(tk::mk<CustomProfileView>(kCustom, false));
    rig.tapText("Auto");
    rig.settle();
    EXPECT_TRUE(rig.shows("Edit proxy group"));
    EXPECT_TRUE(rig.shows("Nodes"));
    EXPECT_TRUE(rig.shows("Basic strategies")) << "DIRECT's chip";
    EXPECT_TRUE(rig.shows("ss")) << "the custom proxy's type as its chip";
    EXPECT_TRUE(rig.shows("Add nodes"));
    EXPECT_TRUE(rig.shows("Add setting"));
    // The entry buttons say only "Add" or "Remove", whatever their row says.
    const auto entryTips = [&](const QString& tip) {
      return rig.nodes([tip](const tk::SemanticsNode& n) { return n.config.isButton && n.config.tooltip == tip; }).size();
    };
    EXPECT_GE(entryTips("Add"), 2u);
    EXPECT_GE(entryTips("Remove"), 1u);
    rig.picture("group_editor");
    if (look.glass || look.brightness == tessel::Brightness::dark) continue;
    // A rename is stored with the rule that names the group in the same write.
    rig.t.enterText(tk::test::byType<tessel::TextField>(), "Fast");
    rig.settle();
    auto save = rig.nodes([](const tk::SemanticsNode& n) {
      return n.config.isButton && n.config.tooltip == "Save" && n.config.actions.count(tk::SemanticsAction::tap);
    });
    ASSERT_FALSE(save.empty());
    save.front()->config.actions.at(tk::SemanticsAction::tap)();
    rig.settle();
    for (int i = 0; i < 20; ++i) rig.settle(30);
    EXPECT_FALSE(rig.shows("Edit proxy group")) << "the sheet closes after a save";
    EXPECT_FALSE(rig.shows("Save the changes?")) << "the stored group is no unsaved change";
    const QList<ProxyGroup> stored = rig.onDb([](db::Database& d) { return d.proxyGroupsDao().query(kCustom); });
    QStringList names;
    for (const ProxyGroup& g : stored) names << g.name;
    EXPECT_EQ(names.join(",").toStdString(), "Fast,Broken");
    const QList<Rule> rules = rig.onDb([](db::Database& d) { return d.rulesDao().queryProfileRules(kCustom); });
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].ruleTarget, QString("Fast"));
  }
}

// A proxy member is valid when it is a rule target (a base target or a group) or a custom
// proxy; GLOBAL is neither, as the profile's own check says.
TEST(GroupEditor, OnlyRuleTargetsAndCustomProxiesAreValidMembers) {
  CustomRig rig({900, 1200}, Look{}, [](db::Database& d) {
    seed(d);
    d.proxyGroupsDao().put(group(13, "Mixed", {"DIRECT", "GLOBAL", "HK", "Auto", "Gone"}, "a2"), kCustom);
  });
  rig.push(tk::mk<CustomProfileView>(kCustom, false));
  rig.tapText("Mixed");
  rig.settle();
  ASSERT_TRUE(rig.shows("Edit proxy group"));
  QStringList messages;
  for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::InfoMessageButton>()))
    messages << static_cast<const tessel::InfoMessageButton&>(e->view()).message;
  for (const char* name : {"GLOBAL", "Gone"})
    EXPECT_TRUE(messages.contains(QStringLiteral("%1 is an invalid proxy").arg(name))) << name;
  for (const char* name : {"DIRECT", "HK", "Auto"})
    EXPECT_FALSE(messages.contains(QStringLiteral("%1 is an invalid proxy").arg(name))) << name;
}

TEST(GroupEditor, AQuickEditAsYamlReplacesTheGroupAndItsRows) {
  scrivane::test::loadNativeLibrary();  // the editor page's text lives there
  CustomRig rig({900, 1200}, Look{}, seed);
  rig.push(tk::mk<CustomProfileView>(kCustom, false));
  rig.tapText("Auto");
  rig.settle();
  auto tapTooltip = [&](const QString& tip) {
    auto found = rig.nodes([&](const tk::SemanticsNode& n) {
      return n.config.isButton && n.config.tooltip == tip && n.config.actions.count(tk::SemanticsAction::tap);
    });
    ASSERT_FALSE(found.empty()) << tip.toStdString();
    found.front()->config.actions.at(tk::SemanticsAction::tap)();
    rig.settle();
  };
  EXPECT_FALSE(rig.shows("Test when used"));
  tapTooltip("Quick edit");
  auto editor = [&]() -> scrivane::ScrivaneController* {
    if (!rig.t.exists(tk::test::byType<pages::EditorView>())) return nullptr;
    auto* e = rig.t.state<pages::EditorViewState>(tk::test::byType<pages::EditorView>());
    return e ? e->controller().get() : nullptr;
  };
  for (int i = 0; i < 100 && !(editor() && !editor()->text().isEmpty()); ++i) rig.settle(30);
  ASSERT_NE(editor(), nullptr) << "no editor page";
  rig.picture("group_quick_edit");
  EXPECT_TRUE(editor()->text().contains("Auto")) << editor()->text().toStdString();
  EXPECT_TRUE(editor()->text().contains("DIRECT"));
  // A relaxed text (a one-line list) renames the group, changes its type and sets an option.
  editor()->replaceText("name: Fast\ntype: url-test\nproxies: [DIRECT, HK]\nlazy: true\n");
  rig.settle();
  rig.back();
  for (int i = 0; i < 20; ++i) rig.settle(30);
  EXPECT_FALSE(rig.t.exists(tk::test::byType<pages::EditorView>()));
  EXPECT_TRUE(rig.shows("Edit proxy group"));
  EXPECT_TRUE(rig.shows("Test when used")) << "the option the text set has its row";
  rig.picture("group_editor_after_quick_edit");
  tapTooltip("Save");
  for (int i = 0; i < 20; ++i) rig.settle(30);
  EXPECT_FALSE(rig.shows("Save the changes?"));
  EXPECT_FALSE(rig.shows("Edit proxy group"));
  const QList<ProxyGroup> stored = rig.onDb([](db::Database& d) { return d.proxyGroupsDao().query(kCustom); });
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].id, 11) << "the group keeps its id";
  EXPECT_EQ(stored[0].name, "Fast");
  EXPECT_EQ(stored[0].order, QString("a0")) << "and its place";
  EXPECT_EQ(stored[0].lazy, std::optional<bool>(true));
  EXPECT_EQ(stored[0].proxies, (QStringList{"DIRECT", "HK"}));
}

// The profile's groups with one more whose option "Test when used" is set.
void seedWithOption(db::Database& d) {
  seed(d);
  ProxyGroup lazy = group(13, "Lazy", {"DIRECT"}, "a2");
  lazy.type = GroupType::URLTest;
  lazy.lazy = true;
  d.proxyGroupsDao().put(lazy, kCustom);
}

TEST(GroupEditor, ARemovedOptionSlidesOutBeforeItsRowGoes) {
  CustomRig rig({900, 1200}, Look{}, seedWithOption);
  rig.push(tk::mk<CustomProfileView>(kCustom, false));
  rig.tapText("Lazy");
  ASSERT_TRUE(rig.shows("Test when used"));
  const double y = rig.t.globalRect(tk::test::byText("Test when used")).center().dy;
  tk::Element* remove = nullptr;
  for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::EntryButton>())) {
    const auto* b = dynamic_cast<const tessel::EntryButton*>(&e->view());
    const tk::Rect r = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
    if (b && !b->add && std::abs(r.center().dy - y) < 20) remove = e;
  }
  ASSERT_NE(remove, nullptr) << "no remove button beside the option";
  rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([remove](tk::Element* x) { return x == remove; })).center());
  rig.t.pump(std::chrono::milliseconds(100));
  EXPECT_TRUE(rig.shows("Test when used")) << "the row is still leaving";
  rig.t.pump(std::chrono::milliseconds(400));
  rig.settle();
  EXPECT_FALSE(rig.shows("Test when used"));
  EXPECT_TRUE(rig.shows("Add setting"));
}

// Each row follows only the field it shows: a rename rebuilds neither the page nor the type, icon
// or option rows (their views stay the same objects); a changed option rebuilds its row alone, a
// changed type the type row and the options.
TEST(GroupEditor, RowsRebuildOnlyForTheFieldTheyShow) {
  using tk::test::byText;
  using tk::test::byType;
  CustomRig rig({900, 1200}, Look{}, seedWithOption);
  rig.push(tk::mk<CustomProfileView>(kCustom, false));
  rig.tapText("Lazy");
  for (int i = 0; i < 10; ++i) rig.settle(30);
  ASSERT_TRUE(rig.shows("Test when used"));
  auto viewOf = [&](const tk::test::Finder& f) -> const tk::View* {
    auto found = rig.t.elements(f);
    return found.empty() ? nullptr : &found.front()->view();
  };
  const tk::View* type = viewOf(byText("URLTest"));
  const tk::View* icon = viewOf(byText("Optional"));
  const tk::View* lazy = viewOf(byType<tessel::Switch>());
  const tk::View* general = viewOf(byText("General"));
  ASSERT_TRUE(type && icon && lazy && general);
  sc::Container* scope = tk::ProviderScope::containerOf(*rig.t.elements(byType<tessel::Switch>()).front());
  ASSERT_NE(scope, nullptr);
  auto edit = [&](const std::function<void(ProxyGroup&)>& change) {
    ProxyGroup g = scope->read(proxyGroupProvider);
    change(g);
    scope->notifier(proxyGroupProvider)->setValue(g);
    rig.settle();
  };
  edit([](ProxyGroup& g) { g.name = "Lazier"; });
  EXPECT_EQ(viewOf(byText("General")), general) << "the page was rebuilt";
  EXPECT_EQ(viewOf(byText("URLTest")), type);
  EXPECT_EQ(viewOf(byText("Optional")), icon);
  EXPECT_EQ(viewOf(byType<tessel::Switch>()), lazy);
  edit([](ProxyGroup& g) { g.lazy = false; });
  EXPECT_NE(viewOf(byType<tessel::Switch>()), lazy) << "the option's row shows its new value";
  EXPECT_FALSE(dynamic_cast<const tessel::Switch&>(*viewOf(byType<tessel::Switch>())).value);
  EXPECT_EQ(viewOf(byText("URLTest")), type);
  EXPECT_EQ(viewOf(byText("General")), general);
  edit([](ProxyGroup& g) { g.type = GroupType::Fallback; });
  EXPECT_TRUE(rig.shows("Fallback"));
  EXPECT_EQ(viewOf(byText("Optional")), icon);
  EXPECT_EQ(viewOf(byText("General")), general);
}

// The remove button on the row that shows `text`.
tk::Element* removeButtonBeside(CustomRig& rig, const QString& text) {
  const double y = rig.t.globalRect(tk::test::byText(text)).center().dy;
  for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::EntryButton>())) {
    const auto* b = dynamic_cast<const tessel::EntryButton*>(&e->view());
    const tk::Rect r = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
    if (b && !b->add && std::abs(r.center().dy - y) < 20) return e;
  }
  return nullptr;
}

double removeTop(CustomRig& rig, const QString& text) {
  tk::Element* e = removeButtonBeside(rig, text);
  return e ? rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).top : -1;
}

// A member row is made again only when what it shows changed: a member added at the end leaves
// the rows before it as they are.
TEST(GroupEditor, AnAddedMemberKeepsTheOtherRows) {
  CustomRig rig({900, 1200}, Look{}, seed);
  rig.push(tk::mk<CustomProfileView>(kCustom, false));
  rig.tapText("Auto");
  for (int i = 0; i < 10; ++i) rig.settle(30);  // the sheet has come to rest
  ASSERT_TRUE(rig.shows("HK"));
  auto viewOf = [&](const char* name) -> const tk::View* {
    auto found = rig.t.elements(tk::test::ancestor(tk::test::byText(name), tk::test::byType<tessel::DecorationListItem>()));
    return found.empty() ? nullptr : &found.front()->view();
  };
  const tk::View* direct = viewOf("DIRECT");
  const tk::View* hk = viewOf("HK");
  ASSERT_TRUE(direct && hk);
  tk::Element* remove = removeButtonBeside(rig, "HK");
  ASSERT_NE(remove, nullptr);
  sc::Container* scope = tk::ProviderScope::containerOf(*remove);
  ASSERT_NE(scope, nullptr);
  ProxyGroup g = scope->read(proxyGroupProvider);
  g.proxies = QStringList{"DIRECT", "HK", "REJECT"};
  scope->notifier(proxyGroupProvider)->setValue(g);
  rig.settle();
  ASSERT_TRUE(rig.shows("REJECT"));
  EXPECT_EQ(viewOf("DIRECT"), direct) << "a row whose member, place and look stayed was made again";
  EXPECT_EQ(viewOf("HK"), hk);
}

// Members slide: a removed one closes its gap over 300 ms, one added back opens it again, and a
// second removal while the first still slides out brings neither back.
TEST(GroupEditor, MembersSlideOutAndIn) {
  for (const Look& look : {Look{}, Look{tessel::Brightness::dark, true}}) {
    CustomRig rig({900, 1200}, look, seed);
    rig.push(tk::mk<CustomProfileView>(kCustom, false));
    rig.tapText("Auto");
    for (int i = 0; i < 10; ++i) rig.settle(30);  // the sheet has come to rest
    ASSERT_TRUE(rig.shows("HK"));
    // Frames of 16 ms, so that the slides start on the first and move on the next.
    auto frames = [&](int ms) {
      for (int t = 0; t < ms; t += 16) rig.t.pump(std::chrono::milliseconds(16));
    };
    // The add row's button (a hover tooltip may repeat the row's text).
    auto addY = [&] {
      for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::EntryButton>())) {
        const auto* b = dynamic_cast<const tessel::EntryButton*>(&e->view());
        const tk::Rect r = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
        if (b && b->add && r.center().dy < rig.t.globalRect(tk::test::byText("Options")).top) return r.top;
      }
      return -1.0;
    };
    const double full = addY();
    const double rowH = full - removeTop(rig, "HK");
    ASSERT_GT(rowH, 30);
    tk::Element* remove = removeButtonBeside(rig, "HK");
    ASSERT_NE(remove, nullptr);
    sc::Container* scope = tk::ProviderScope::containerOf(*remove);
    ASSERT_NE(scope, nullptr);
    const ProxyGroup before = scope->read(proxyGroupProvider);
    rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([remove](tk::Element* x) { return x == remove; })).center());
    frames(150);
    EXPECT_TRUE(rig.shows("HK")) << "the row is still sliding out";
    const double mid = addY();
    EXPECT_LT(mid, full - 4) << "the gap does not close";
    EXPECT_GT(mid, full - rowH + 4) << "the row left at once";
    rig.picture("group_members_sliding_out");
    frames(400);
    rig.settle();
    EXPECT_FALSE(rig.shows("HK"));
    EXPECT_NEAR(addY(), full - rowH, 2);
    EXPECT_EQ(scope->read(proxyGroupProvider).proxies, QStringList{"DIRECT"});

    // Back in: it slides in at its old place.
    scope->notifier(proxyGroupProvider)->setValue(before);
    frames(150);
    ASSERT_TRUE(rig.shows("HK"));
    const double entering = addY();
    EXPECT_GT(entering, full - rowH + 4);
    EXPECT_LT(entering, full - 4);
    rig.picture("group_members_sliding_in");
    frames(400);
    rig.settle();
    EXPECT_NEAR(addY(), full, 2);

    // Two removals in a row: the first one leaving does not come back with the second.
    tk::Element* first = removeButtonBeside(rig, "HK");
    ASSERT_NE(first, nullptr);
    rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([first](tk::Element* x) { return x == first; })).center());
    frames(100);
    tk::Element* second = removeButtonBeside(rig, "DIRECT");
    ASSERT_NE(second, nullptr);
    rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([second](tk::Element* x) { return x == second; })).center());
    frames(500);
    rig.settle();
    EXPECT_FALSE(rig.shows("HK"));
    EXPECT_FALSE(rig.shows("DIRECT"));
    EXPECT_TRUE(scope->read(proxyGroupProvider).proxies.value_or(QStringList{}).isEmpty());
    rig.picture("group_members_all_removed");
  }
}

TEST(ProviderOptions, AddedSkipCertificateCheckStartsOff) {
  for (const Look& look : features::testing::allLooks()) {
    CustomRig rig({900, 1000}, look, seed);
    std::optional<ProxyProviderOptions> saved;
    auto page = tk::mk<ProxyProviderOptionsView>("Sub", [&saved](sc::Container& c) { saved = c.read(proxyProviderOptionsProvider); });
    rig.push(tk::mk<tk::ProviderScope>(page, std::vector<sc::Override>{sc::overrideWithValue(proxyProviderOptionsProvider, ProxyProviderOptions{})}));
    EXPECT_TRUE(rig.shows("Add setting"));
    rig.picture("provider_options_empty");
    if (look.glass || look.brightness == tessel::Brightness::dark) continue;
    rig.tapText("Add setting");
    ASSERT_TRUE(rig.shows("Skip certificate verification"));
    rig.tapText("Skip certificate verification");
    rig.back();
    ASSERT_TRUE(rig.shows("Skip certificate verification"));
    const auto switches = rig.t.elements(tk::test::byType<tessel::Switch>());
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_FALSE(static_cast<const tessel::Switch&>(switches.front()->view()).value);
    rig.picture("provider_options_skip_cert");
    ASSERT_TRUE(rig.nodes([](const tk::SemanticsNode& n) { return n.config.tooltip == "Save" && n.config.isButton; }).size() > 0);
    auto save = rig.nodes([](const tk::SemanticsNode& n) {
      return n.config.isButton && n.config.tooltip == "Save" && n.config.actions.count(tk::SemanticsAction::tap);
    });
    ASSERT_FALSE(save.empty());
    save.front()->config.actions.at(tk::SemanticsAction::tap)();
    rig.settle();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->proxyOverride.skipCertVerify, false);
  }
}

// Holds every worker of the global pool until released: work handed to it waits meanwhile.
struct HeldPool {
  QSemaphore gate;
  int workers = QThreadPool::globalInstance()->maxThreadCount();
  HeldPool() {
    for (int i = 0; i < workers; ++i) QThreadPool::globalInstance()->start([this] { gate.acquire(); });
    while (QThreadPool::globalInstance()->activeThreadCount() < workers) QThread::msleep(1);
  }
  ~HeldPool() { release(); }
  void release() {
    gate.release(workers);
    workers = 0;
  }
};

// A rule set's row shows when its cached file was written once the lookup, made off the UI thread,
// gives the time: while no worker can look, the row is there without it. A set the store does not
// hold shows no time.
TEST(ProvidersPage, ARuleSetRowShowsItsFileTimeOnceLookedUp) {
  QTemporaryDir home;
  storage::appPath().setHomeDirOverride(home.path());
  ClashProvider ads;
  ads.id = 41;
  ads.label = "Ads";
  QFile cache(ClashProvidersAction::sourcePath(ads));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(cache).absolutePath()));
  ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
  cache.write("payload:\n  - ads.example\n");
  cache.flush();
  ASSERT_TRUE(cache.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
  cache.close();
  const auto seeded = [ads](db::Database& d) {
    seed(d);
    d.clashProvidersDao().put(ads);
    d.rulesDao().putRule(Rule::parse("RULE-SET,Ads,REJECT", 102), kCustom);
    d.rulesDao().putRule(Rule::parse("RULE-SET,Gone,REJECT", 103), kCustom);
  };
  const auto times = [](CustomRig& rig) { return rig.t.elements(tk::test::byType<widgets::LastUpdateTimeText>()).size(); };
  for (const Look& look : features::testing::allLooks()) {
    CustomRig rig({800, 500}, look, seeded);
    // What the page reads is loaded first, so that its first frame has the rows.
    rig.kept.push_back(rig.container->listen(clashProvidersProvider, [](const auto&, const auto&) {}));
    rig.kept.push_back(rig.container->listen(customReferencedProvidersProvider(kCustom), [](const auto&, const auto&) {}));
    rig.kept.push_back(rig.container->listen(customProfileDataProvider(kCustom), [](const auto&, const auto&) {}));
    rig.settle();
    {
      HeldPool held;
      tk::NavigatorState& n = *rig.nav->currentState();
      n.push(tessel::BaseNavigator::routeOf(n.context(), tk::mk<CustomProvidersView>(kCustom)));
      rig.t.pump();
      ASSERT_TRUE(rig.shows("Ads"));
      EXPECT_EQ(times(rig), 0u) << "the time came before any worker could look it up";
    }
    rig.settle();
    EXPECT_EQ(times(rig), 1u);
    EXPECT_TRUE(rig.shows("3 days ago"));
    EXPECT_TRUE(rig.shows("Gone"));
    rig.picture("rule_set_rows");
  }
  storage::appPath().setHomeDirOverride({});
}

TEST(IconPicker, SuggestsTheMatchingIconFirst) {
  for (const Look& look : features::testing::allLooks()) {
    CustomRig rig({900, 900}, look, seed);
    rig.push(tk::mk<IconPickerView>(std::nullopt, "Media"));
    rig.settle();
    EXPECT_TRUE(rig.shows("Suggested"));
    EXPECT_TRUE(rig.shows("Set"));
    EXPECT_TRUE(rig.shows("media"));
    rig.picture("icon_picker");
  }
}

// A tile is as high as the icon, its gap and one measured label line: with a larger text scale the
// rows move apart, so a label never runs into the tiles of the next row.
TEST(IconPicker, TileRowsMakeRoomForTheLabelAtEveryTextScale) {
  auto many = [](db::Database& d) {
    d.profilesDao().put(Profile::custom(kCustom, "Custom"));
    IconSet s;
    s.id = 31;
    s.name = "Set";
    for (int i = 0; i < 20; ++i)
      s.icons << IconSetIcon{QString("icon_%1.png").arg(i, 2, 10, QChar('0')), QString("data:image/svg+xml,<svg id='%1'/>").arg(i)};
    d.iconSetsDao().put(s);
  };
  for (double scale : {1.0, 1.6}) {
    SCOPED_TRACE(scale);
    CustomRig rig({600, 1000}, Look{}, many);
    rig.t.setTextScale(scale);
    rig.push(tk::mk<IconPickerView>(std::nullopt, "Zzz"));
    rig.settle();
    ASSERT_TRUE(rig.shows("icon 00"));
    const tk::Rect first = rig.t.globalRect(tk::test::byText("icon 00"));
    std::optional<double> nextRow;
    for (int i = 1; i < 20 && !nextRow; ++i) {
      const tk::Rect r = rig.t.globalRect(tk::test::byText(QString("icon %1").arg(i, 2, 10, QChar('0'))));
      if (r.top > first.top + 1) nextRow = r.top;
    }
    ASSERT_TRUE(nextRow) << "the icons fill one row only";
    // Tile 56, 6 to the label, the label, then the grid's gap of 8.
    EXPECT_GE(*nextRow - first.top, 56 + 6 + first.height() + 8 - 0.5);
    if (scale > 1) rig.picture("icon_picker_large_text");
  }
}

// Without icon sets or records the empty state fills the page below the top gap, its picture
// centred there rather than at the top.
TEST(IconPicker, TheEmptyStateFillsTheRest) {
  for (const Look& look : features::testing::allLooks()) {
    CustomRig rig({900, 900}, look, [](db::Database& d) { d.profilesDao().put(Profile::custom(kCustom, "Custom")); });
    rig.push(tk::mk<IconPickerView>(std::nullopt, "Media"));
    rig.settle();
    ASSERT_TRUE(rig.shows("No icon sets yet. Add them in Custom profile resources → Icon sets"));
    const tk::Rect scroll = rig.t.globalRect(tk::test::byType<IconGridScrollView>());
    const tk::Rect empty = rig.t.globalRect(tk::test::byType<tessel::NullStatus>());
    EXPECT_NEAR(empty.bottom, scroll.bottom, 0.5) << look.suffix().toStdString();
    EXPECT_GT(empty.height(), scroll.height() * 0.8);
    const tk::Rect label = rig.t.globalRect(tk::test::byText("No icon sets yet", true));
    EXPECT_GT(label.top, scroll.top + scroll.height() / 3);
    rig.picture("icon_picker_empty");
  }
}

// An icon fills the box it is given, whatever it is drawn from: the picker's tiles and its
// current-icon card at 40, a group's row at 32, each centred in its box.
TEST(TargetIcons, FillTheirBoxes) {
  const QString vector = ks::testing::vectorIconDataUri();
  const QString raster = ks::testing::rasterIconDataUri();
  using tk::test::byType;
  using tk::test::descendant;
  auto icons = [] { return byType<widgets::CommonTargetIcon>(); };
  auto inGrid = [](tk::test::Finder f) { return descendant(byType<SliverIconGrid>(), f); };
  auto outsideGrid = [inGrid](tk::test::Finder f) {
    const tk::test::Finder grid = inGrid(f);
    return tk::test::Finder{[f, grid](tk::Element* root) {
                              std::vector<tk::Element*> out = f.find(root);
                              for (tk::Element* e : grid.find(root)) std::erase(out, e);
                              return out;
                            },
                            "outside the grid"};
  };
  struct Case {
    const char* what;
    bool picker;  // else the custom profile's group rows
    QString icon;  // empty: a group without an icon, shown by its monogram
    std::function<tk::test::Finder()> drawn;
    std::function<tk::test::Finder(tk::test::Finder)> where;
    double size;
  };
  const Case cases[] = {
      {"tile-vector", true, vector, [] { return byType<tk::SvgPicture>(); }, inGrid, 40},
      {"tile-raster", true, raster, [] { return byType<tk::RawImage>(); }, inGrid, 40},
      {"current-vector", true, vector, [] { return byType<tk::SvgPicture>(); }, outsideGrid, 40},
      {"current-raster", true, raster, [] { return byType<tk::RawImage>(); }, outsideGrid, 40},
      {"group-vector", false, vector, [] { return byType<tk::SvgPicture>(); }, {}, 32},
      {"group-raster", false, raster, [] { return byType<tk::RawImage>(); }, {}, 32},
      {"group-monogram", false, QString(), [] { return byType<widgets::GroupMonogram>(); }, {}, 32},
  };
  for (const Look& look : {Look{tessel::Brightness::light, false}, Look{tessel::Brightness::dark, false}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + look.suffix().toStdString());
      const QString icon = c.icon;
      CustomRig rig({700, 700}, look, [icon](db::Database& d) {
        d.profilesDao().put(Profile::custom(kCustom, "Custom"));
        ProxyGroup g = group(11, "Auto", {"DIRECT"}, "a0");
        if (!icon.isEmpty()) g.icon = icon;
        d.proxyGroupsDao().put(g, kCustom);
        IconSet s;
        s.id = 31;
        s.name = "Set";
        if (!icon.isEmpty()) s.icons = {IconSetIcon{"flag.png", icon}};
        d.iconSetsDao().put(s);
      });
      if (c.picker) rig.push(tk::mk<IconPickerView>(icon, "Zzz"));
      else rig.push(tk::mk<CustomProfileView>(kCustom, false));
      rig.settle();
      ASSERT_TRUE(rig.shows(c.picker ? "Set" : "Auto"));
      tk::test::Finder drawn = descendant(icons(), c.drawn());
      tk::test::Finder box = icons();
      if (c.where) {
        drawn = c.where(drawn);
        box = c.where(box);
      }
      ASSERT_EQ(rig.t.elements(drawn).size(), 1u);
      const tk::Rect r = rig.t.globalRect(drawn);
      EXPECT_NEAR(r.width(), c.size, 0.01);
      EXPECT_NEAR(r.height(), c.size, 0.01);
      const tk::Rect around = rig.t.globalRect(box);
      EXPECT_NEAR(r.center().dx, around.center().dx, 0.5);
      EXPECT_NEAR(r.center().dy, around.center().dy, 0.5);
      rig.picture(QStringLiteral("target_icon_") + c.what);
    }
  }
}

TEST(DialersPage, ListsOnlyTheProxiesTheGroupsUse) {
  CustomRig rig({900, 800}, Look{}, seed);
  rig.push(tk::mk<CustomProxyDialersView>(kCustom));
  rig.settle();
  EXPECT_TRUE(rig.shows("Dialer proxy"));
  EXPECT_TRUE(rig.shows("HK"));
  rig.picture("dialers");
}

// The group rows are two text lines high at the context's text scale: a larger scale spaces them
// further apart.
TEST(CustomProfilePage, GroupRowsFollowTheTextScale) {
  double steps[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    CustomRig rig({800, 1200}, Look{}, seed);
    rig.t.setTextScale(i == 0 ? 1.0 : 1.6);
    rig.push(tk::mk<CustomProfileView>(kCustom, false));
    rig.settle();
    ASSERT_TRUE(rig.shows("Broken"));
    steps[i] = rig.t.globalRect(tk::test::byText("Broken")).top - rig.t.globalRect(tk::test::byText("Auto")).top;
  }
  EXPECT_GE(steps[0], 44);
  EXPECT_GT(steps[1], steps[0] + 4);
}

// A name cut at the row's end keeps its full text in the row's tooltip: on the groups section, on
// the dialers page, among a group's members, in the member picker and on the icon picker's
// current-icon card alike.
TEST(CustomProfilePage, CutRowNamesCarryTheirFullText) {
  const QString longName = QString("Group-") + QString(60, QChar('g'));
  const QString longProxy = QString("Proxy-") + QString(60, QChar('p'));
  const QString longIcon = QString("Icon-") + QString(60, QChar('i'));
  auto seedLong = [&](db::Database& d) {
    seed(d);
    d.proxyGroupsDao().put(group(13, longName, {longProxy}, "a2"), kCustom);
    d.customProxiesDao().put(
        CustomProxy::fromDefinition(Json{{"name", longProxy.toStdString()}, {"type", "ss"}, {"server", "p.example"}, {"port", 2}}, 22));
  };
  struct Case {
    const char* page;
    QString name;
  } cases[] = {{"groups", longName}, {"dialers", longProxy}, {"members", longProxy}, {"picker", longProxy}, {"icon", longIcon}};
  for (const Case& c : cases) {
    CustomRig rig({420, 900}, Look{}, seedLong);
    if (QString(c.page) == "dialers") {
      rig.push(tk::mk<CustomProxyDialersView>(kCustom));
    } else if (QString(c.page) == "icon") {
      rig.push(tk::mk<IconPickerView>("https://icons.example/" + longIcon + ".png", "Auto"));
    } else {
      rig.push(tk::mk<CustomProfileView>(kCustom, false));
      rig.settle();
      if (QString(c.page) == "members") {
        rig.tapText(longName);
        rig.settle();
        ASSERT_TRUE(rig.shows("Edit proxy group"));
      }
      if (QString(c.page) == "picker") {
        // Auto does not list the long proxy yet: the picker offers it under local proxies.
        rig.tapText("Auto");
        rig.settle();
        rig.tapText("Add nodes");
        rig.settle();
        auto header = rig.t.elements(tk::test::byText("Local proxies", true));
        ASSERT_FALSE(header.empty());
        tk::Element* e = header.back();
        rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
        rig.settle();
        ASSERT_TRUE(rig.shows(longProxy));
      }
    }
    rig.settle();
    rig.settle();
    EXPECT_FALSE(rig.nodes([&](const tk::SemanticsNode& n) { return n.config.tooltip == c.name; }).empty()) << c.page;
    // A name that fits gains no tooltip.
    EXPECT_TRUE(rig.nodes([](const tk::SemanticsNode& n) { return n.config.tooltip == "Auto" || n.config.tooltip == "HK"; }).empty())
        << c.page;
  }
}

// The picker names each proxy provider's source, found under the provider's own name: a label
// with blanks around it is served under the trimmed label.
TEST(MemberPicker, ProvidersShowTheSourceOfTheirProfile) {
  CustomRig rig({900, 1200}, Look{}, [](db::Database& d) {
    seed(d);
    d.profilesDao().put(Profile::normal(41, " Sub ", "https://sub.example/a"));
    d.profilesDao().put(Profile::normal(42, "Disk"));
  });
  rig.push(tk::mk<CustomProfileView>(kCustom, false));
  rig.settle();
  rig.tapText("Auto");
  rig.settle();
  rig.tapText("Add nodes");
  rig.settle();
  auto header = rig.t.elements(tk::test::byText("Proxy providers", true));
  ASSERT_FALSE(header.empty());
  tk::Element* e = header.back();
  rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
  rig.settle();
  ASSERT_TRUE(rig.shows("Sub"));
  EXPECT_TRUE(rig.shows("URL"));
  EXPECT_TRUE(rig.shows("File"));
}

// The dialer sheet follows the profile while it is open: a group added meanwhile is offered, a
// group that would loop back to the proxy never is.
TEST(DialersPage, TheSheetFollowsTheProfileWhileOpen) {
  CustomRig rig({900, 900}, Look{}, seed);
  rig.push(tk::mk<CustomProxyDialersView>(kCustom));
  rig.settle();
  rig.tapText("HK");
  rig.settle();
  EXPECT_TRUE(rig.shows("Broken"));
  EXPECT_FALSE(rig.shows("Auto")) << "Auto lists HK: dialing through it would loop";
  EXPECT_FALSE(rig.shows("Late"));
  rig.container->notifier(proxyGroupsProvider(kCustom))->put(group(14, "Late", {"DIRECT"}, "a3"));
  for (int i = 0; i < 10; ++i) rig.settle(30);
  EXPECT_TRUE(rig.shows("Late")) << "a group added while the sheet is open";
  rig.tapText("Late");
  for (int i = 0; i < 10; ++i) rig.settle(30);
  const auto dialers = rig.container->read(proxyDialersProvider(kCustom)).valueOrNone();
  ASSERT_TRUE(dialers.has_value());
  EXPECT_EQ(dialers->value(21), QString("Late"));
}

// A group whose test interval and empty fallback are set.
void seedWithFallback(db::Database& d) {
  seed(d);
  ProxyGroup g = group(13, "Picky", {"DIRECT"}, "a2");
  g.type = GroupType::URLTest;
  g.interval = 300;
  g.emptyFallback = QStringLiteral("DIRECT");
  d.proxyGroupsDao().put(g, kCustom);
}

// A number option's unit reads in the subheadline type after its input; the empty-fallback sheet
// offers the profile's proxies as they change while it is open.
TEST(GroupEditor, UnitsAreSubheadlinesAndTheFallbackSheetFollowsTheProfile) {
  for (const Look& look : features::testing::allLooks()) {
    CustomRig rig({900, 1200}, look, seedWithFallback);
    rig.push(tk::mk<CustomProfileView>(kCustom, false));
    rig.tapText("Picky");
    rig.settle();
    ASSERT_TRUE(rig.shows("Test interval"));
    auto units = rig.t.elements(tk::test::byText("s"));
    ASSERT_EQ(units.size(), 1u);
    const auto* unit = dynamic_cast<const tk::RichText*>(&units.front()->view());
    ASSERT_NE(unit, nullptr);
    EXPECT_DOUBLE_EQ(unit->text.style.fontSize.value_or(0), tessel::AppTextStyles::metricsOf(tessel::AppTextStyle::subheadline).size);
    const tk::Rect label = rig.t.globalRect(tk::test::byText("Test interval"));
    const tk::Rect shownUnit = rig.t.globalRect(tk::test::byText("s"));
    EXPECT_GT(shownUnit.left, label.right) << "at the row's end";
    EXPECT_LT(std::abs(shownUnit.center().dy - label.center().dy), 4) << "on the label's line";
    rig.picture("group_editor_units");
    if (look.glass || look.brightness == tessel::Brightness::dark) continue;

    rig.tapText("Empty fallback");
    rig.settle();
    ASSERT_TRUE(rig.shows("REJECT-DROP")) << "the sheet is open";
    EXPECT_TRUE(rig.shows("HK"));
    EXPECT_FALSE(rig.shows("JP"));
    rig.container->notifier(customProxiesProvider)
        ->put(CustomProxy::fromDefinition(Json{{"name", "JP"}, {"type", "ss"}, {"server", "jp.example"}, {"port", 1}}, 22));
    rig.container->notifier(proxyGroupsProvider(kCustom))->put(group(14, "Late", {"JP"}, "a3"));
    for (int i = 0; i < 10; ++i) rig.settle(30);
    ASSERT_TRUE(rig.shows("JP")) << "a proxy a group took up while the sheet is open";
    rig.tapText("JP");
    for (int i = 0; i < 10; ++i) rig.settle(30);
    EXPECT_FALSE(rig.shows("REJECT-DROP")) << "the pick closes the sheet";
    EXPECT_TRUE(rig.shows("JP")) << "the row shows the pick";
  }
}

}  // namespace
}  // namespace ks::views
