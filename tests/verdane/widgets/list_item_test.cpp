// Settings rows: paddings by action, what each tap does, grouped looks and their pictures.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_row.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/popup_value_text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/side_sheet.h"
#include "tessel_ui/shell/fade_page_route.h"
#include "tessel_ui/shell/open_container.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/theme/scopes.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/list_item.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

namespace {

// Builds settings rows, taps them in the toolkit's tester and checks what follows: the values
// handed to callbacks, the menus and routes opened, and the paddings and pixels drawn. Callbacks
// append to vectors, so a report that is missing, doubled or out of order shows up in one
// comparison. Taps are followed by pumpAndSettle so that menus, dialogs and pages have finished
// moving, and a result handed back by a popped route is read only after a loop checkpoint. The
// container behind the last test is shared between the test and the row, so each sees the other's
// writes.
tk::ViewPtr text(const QString& s) { return tk::mk<tk::Text>(s); }

// Looks at the first row in the tree, and at(0) throws if there is none. The reference points into
// the mounted view, so read it before pumping another one.
const tessel::ListRow& rowOf(Tester& t) {
  return static_cast<const tessel::ListRow&>(t.elements(byType<tessel::ListRow>()).at(0)->view());
}

// A minimal boolean setting that starts as false. set() is there so that a row's callback can
// change it from outside the class.
class Flag : public sc::Notifier<bool> {
 public:
  bool build(sc::Ref) override { return false; }
  void set(bool v) { setState(v); }
};
inline constexpr sc::NotifierProvider<Flag> flagProvider{"flagProvider", sc::keepAlive};

// The row keeps the raw pointer, so chosen has to outlive every tree that shows it. The set names
// values, not positions: 3 is the last entry, and that one starts a section in the menu.
std::shared_ptr<ListItem> optionsRow(std::vector<int>* chosen, int current) {
  std::vector<int> values{1, 2, 3};
  return ListItem::options<int>(text("Mode"), values, current, [](const int& v) { return "Value " + QString::number(v); },
                                [chosen](const int& v) { chosen->push_back(v); }, std::set<int>{3});
}

}  // namespace

TEST(ListItem, EndPaddingFollowsTheActionsTrailingInset) {
  std::vector<int> chosen;
  struct Case {
    const char* name;
    std::shared_ptr<ListItem> item;
    double end;
  };
  // The trailing view is set after construction, as the row is a shared object with open fields.
  // This must happen before it is pumped.
  auto withTrailing = std::make_shared<ListItem>(text("Plain"));
  withTrailing->trailing = text("tail");
  // Only the action changes the end padding: a plain row keeps 20 with or without a trailing view,
  // while open gives 14, toggle 16 and options 20 - 13.7 = 6.3. The start padding is 20
  // throughout.
  const Case cases[] = {
      {"plain without trailing", std::make_shared<ListItem>(text("Plain")), 20},
      {"plain with trailing", withTrailing, 20},
      {"open", ListItem::open(text("Open"), [](tk::BuildContext&) { return text("page"); }), 14},
      {"options", optionsRow(&chosen, 1), 20 - 13.7},
      {"toggle", ListItem::toggle(text("Switch"), false, [](bool) {}), 16},
  };
  for (const Case& c : cases) {
    Tester t({600, 200});
    t.pumpView(wt::appAround(c.item));
    t.pump();
    EXPECT_DOUBLE_EQ(rowOf(t).padding.left, 20) << c.name;
    // Compared with a tolerance because 20 - 13.7 has no exact binary value.
    EXPECT_NEAR(rowOf(t).padding.right, c.end, 1e-9) << c.name;
  }
}

TEST(ListItem, PlainRowWithoutTapDoesNotReactAndTapsRunTheCallback) {
  Tester t({400, 200});
  t.pumpView(wt::appAround(std::make_shared<ListItem>(text("Bare"))));
  // Without a callback the row builds no press surface at all, so there is nothing that could
  // react to a pointer.
  EXPECT_FALSE(t.exists(byType<tessel::PressSurface>()));
  int taps = 0;
  auto item = std::make_shared<ListItem>(text("Tap me"));
  item->onTap = [&] { ++taps; };
  // A second tester keeps the bare row's tree out of this one.
  Tester t2({400, 200});
  t2.pumpView(wt::appAround(item));
  t2.tap(byText("Tap me"));
  t2.pumpAndSettle();
  EXPECT_EQ(taps, 1);
}

TEST(ListItem, TogglingTheRowReportsTheNegatedValue) {
  std::vector<bool> seen;
  Tester t({400, 200});
  t.pumpView(wt::appAround(ListItem::toggle(text("Wi-Fi"), true, [&](bool v) { seen.push_back(v); })));
  t.tap(byText("Wi-Fi"));
  t.pumpAndSettle();
  t.tap(byType<tessel::Switch>());
  t.pumpAndSettle();
  // The row is never rebuilt with a new value, so both taps negate the same true and report false.
  // Two entries also show that a tap on the switch is not reported a second time by the row around
  // it.
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

TEST(ListItem, OptionsShowTheCurrentTextAndChooseFromTheMenu) {
  std::vector<int> chosen;
  Tester t({500, 400});
  t.binding().enableSemantics(true);
  // 7 is not among the values 1, 2 and 3, yet the row must still be able to show it and open its
  // menu.
  t.pumpView(wt::appAround(optionsRow(&chosen, 7)));
  t.pump();
  // A current value outside the list still shows its text and marks no row.
  EXPECT_TRUE(t.exists(byText("Value 7")));
  // The value sits in a text button as the popup value text, which blurs a new value in.
  EXPECT_TRUE(t.exists(tk::test::descendant(byType<tessel::TextButton>(), byType<tessel::PopupValueText>())));
  // The tap lands on the title, not on the value's button, so the whole row opens the menu.
  t.tap(byText("Mode"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byType<tessel::PopupMenu>()));
  const auto& menu = static_cast<const tessel::PopupMenu&>(t.elements(byType<tessel::PopupMenu>())[0]->view());
  ASSERT_EQ(menu.items.size(), 3u);
  // Each entry carries a set false and not an empty optional: it can be marked but is not.
  for (const auto& i : menu.items) EXPECT_EQ(i->checked, std::optional<bool>(false));
  EXPECT_FALSE(menu.items[1]->section.has_value());
  EXPECT_TRUE(menu.items[2]->section.has_value());
  wt::saveToGallery(t.renderToImage(), "list_item_options_menu");
  t.tap(byText("Value 2"));
  t.pumpAndSettle();
  // The callback gets the value itself: 2, although the entry sits at index 1. It runs once, and
  // choosing also closes the menu.
  EXPECT_EQ(chosen, std::vector<int>{2});
  EXPECT_FALSE(t.exists(byType<tessel::PopupMenu>()));
}

TEST(ListItem, OptionsMarkEveryEntryEqualToTheCurrentValue) {
  // Marks come from comparing each entry with the current value, not from looking up one position.
  // With 5, 1, 5 and a current value of 5, a search for the first match would leave the last entry
  // unmarked.
  struct Case {
    const char* name;
    std::vector<int> values;
    int current;
    std::vector<bool> marked;
  };
  const Case cases[] = {
      {"one match", {1, 2, 3}, 2, {false, true, false}},
      {"a value listed twice", {1, 2, 2, 3}, 2, {false, true, true, false}},
      {"the first and the last", {5, 1, 5}, 5, {true, false, true}},
      {"not listed", {1, 2, 3}, 7, {false, false, false}},
  };
  for (const Case& c : cases) {
    Tester t({500, 400});
    t.pumpView(wt::appAround(ListItem::options<int>(text("Mode"), c.values, c.current,
                                                    [](const int& v) { return "Value " + QString::number(v); },
                                                    [](const int&) {})));
    t.pump();
    t.tap(byText("Mode"));
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(byType<tessel::PopupMenu>())) << c.name;
    const auto& menu = static_cast<const tessel::PopupMenu&>(t.elements(byType<tessel::PopupMenu>())[0]->view());
    std::vector<bool> marked;
    // An entry with no mark state counts as unmarked here, so only the pattern of marks is
    // compared.
    for (const auto& i : menu.items) marked.push_back(i->checked.value_or(false));
    EXPECT_EQ(marked, c.marked) << c.name;
  }
}

TEST(ListItem, InputRowReportsNoneWhenTheDialogIsDismissed) {
  // Holds optionals so that a dismissal, which adds an empty entry, can be told from a callback
  // that never ran.
  std::vector<std::optional<QString>> seen;
  // Gives the test a handle on the app's navigator, so that it can close the dialog from outside.
  auto key = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
  InputAction a;
  a.title = "Port";
  a.value = "7890";
  a.onChanged = [&](std::optional<QString> v) { seen.push_back(v); };
  auto item = ListItem::input(text("Mixed port"), a);
  item->trailing = text("7890");
  Tester t({500, 400});
  t.pumpView(wt::appAround(item, tessel::Brightness::light, key));
  t.tap(byText("Mixed port"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byType<tessel::InputDialog>()));
  // Popping without a result stands in for the user dismissing the dialog.
  key->currentState()->pop();
  t.pumpAndSettle();
  // The row hears of the result only once the loop has run the work queued by the pop, so this has
  // to come before the comparison.
  t.loop().checkpoint();
  EXPECT_EQ(seen, (std::vector<std::optional<QString>>{std::nullopt}));
}

TEST(ListItem, OpenRowOpensByTheLayoutAndHandsOnItsResult) {
  // Desktop: a full page unless told otherwise, then a side sheet; narrow: pushed from the row.
  struct Case {
    // The first two fields are the input: the layout and whether a full page is forced. The other
    // two say whether the page opens as a side sheet and whether the row is wrapped in a container
    // that it grows out of.
    bool mobile, forceFull;
    bool sideSheet, fromRow;
  } cases[] = {{false, true, false, false}, {false, false, true, false}, {true, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("mobile %1 full %2").arg(c.mobile).arg(c.forceFull).toStdString());
    std::vector<QString> seen;
    auto key = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
    Tester t({500, 400});
    auto row = ListItem::open(
        text("DNS"), [](tk::BuildContext&) { return tk::mk<tk::Text>("DNS page"); },
        [&](const std::any& v) {
          // The pointer form of any_cast gives null for another type, so a result that is not a
          // QString leaves seen empty instead of throwing.
          if (const auto* s = std::any_cast<QString>(&v)) seen.push_back(*s);
        },
        c.forceFull);
    auto grouped = tk::mk<tessel::ItemPositionProvider>(tessel::ItemPosition::startAndEnd, row);
    // The size is 500 by 400 in every case and only the mobile flag differs, so the flag decides
    // how the row opens.
    t.pumpView(tk::mk<tessel::ViewScope>(tk::Size{500, 400}, c.mobile, tk::Size{},
                                         wt::appAround(grouped, tessel::Brightness::light, key)));
    EXPECT_EQ(t.exists(byType<tessel::OpenContainer>()), c.fromRow);
    t.tap(byText("DNS"));
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(byText("DNS page")));
    // Read after settling, when the route just pushed is the navigator's current one.
    tk::Route* top = key->currentState()->current();
    EXPECT_EQ(dynamic_cast<tessel::ModalSideSheetRoute*>(top) != nullptr, c.sideSheet);
    // The result must be a QString and not a plain literal, because the callback above matches on
    // exactly that type.
    key->currentState()->pop(QString("saved"));
    t.pumpAndSettle();
    t.loop().checkpoint();
    EXPECT_EQ(seen, std::vector<QString>{"saved"});
    EXPECT_FALSE(t.exists(byText("DNS page")));
  }
}

// The row follows the window: built narrow and then widened it opens the wide way, and a page it
// opened narrow opens again the wide way when the window widens, handing on one result.
TEST(ListItem, AnOpenRowFollowsTheWindowAcrossWidths) {
  // Covers both orders: the window widens before the page is opened, or while it is already
  // showing.
  for (bool openFirst : {false, true}) {
    SCOPED_TRACE(openFirst ? "page open while widened" : "widened, then opened");
    std::vector<QString> seen;
    auto key = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
    // Declared before the tester, since the tree listens to it through a raw pointer.
    tk::ValueNotifier<bool> mobile{true};
    Tester t({500, 400});
    auto row = ListItem::open(
        text("DNS"), [](tk::BuildContext&) { return tk::mk<tk::Text>("DNS page"); },
        [&](const std::any& v) {
          if (const auto* s = std::any_cast<QString>(&v)) seen.push_back(*s);
        });
    auto grouped = tk::mk<tessel::ItemPositionProvider>(tessel::ItemPosition::startAndEnd, row);
    auto app = wt::appAround(grouped, tessel::Brightness::light, key);
    // The builder hands back the same app object each time and changes only the scope above it.
    // The row can therefore learn of the new width only by depending on that scope.
    t.pumpView(tk::mk<tk::ListenableBuilder>(&mobile, [&mobile, app](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{500, 400}, mobile.value(), tk::Size{}, app);
    }));
    ASSERT_TRUE(t.exists(byType<tessel::OpenContainer>()));
    if (openFirst) {
      t.tap(byText("DNS"));
      t.pumpAndSettle();
      ASSERT_TRUE(t.exists(byText("DNS page")));
      // Makes sure the page began in its narrow form; otherwise the check for a FadePageRoute
      // after widening would prove nothing.
      ASSERT_FALSE(dynamic_cast<tessel::FadePageRoute*>(key->currentState()->current())) << "opened the wide way while narrow";
    }
    // Widens the window with the tree still mounted; no view is pumped anew.
    mobile.setValue(false);
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byType<tessel::OpenContainer>())) << "the row keeps its narrow form";
    if (!openFirst) {
      t.tap(byText("DNS"));
      t.pumpAndSettle();
    }
    ASSERT_TRUE(t.exists(byText("DNS page")));
    EXPECT_TRUE(dynamic_cast<tessel::FadePageRoute*>(key->currentState()->current()));
    // The home page and a single page above it: the narrow route must have been replaced, not left
    // underneath the wide one.
    EXPECT_EQ(key->currentState()->history().size(), 2u);
    key->currentState()->pop(QString("saved"));
    t.pumpAndSettle();
    t.loop().checkpoint();
    // One entry only, so taking down the narrow route while widening must not itself be reported
    // as a result.
    EXPECT_EQ(seen, std::vector<QString>{"saved"});
    EXPECT_TRUE(t.takeErrors().empty());
    mobile.dispose();
  }
}

TEST(ListItem, GroupedRowsTakeTheirCornersAndPicturesInBothThemes) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    std::vector<int> chosen;
    // Tells each row its place among three, so that first, middle and last get their own corners.
    // The row added outside the group gets no such wrapper.
    auto group = [&](int i, tk::ViewPtr row) {
      return tk::mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(i, 3), row);
    };
    auto sub = ListItem::toggle(text("Allow LAN"), true, [](bool) {});
    sub->subtitle = text("Other devices may connect");
    auto column = tk::mk<tk::Column>(tk::Views{
        tk::mk<tk::Padding>(tk::EdgeInsets::all(20), tk::mk<tk::Column>(tk::Views{
            group(0, ListItem::open(text("Overrides"), [](tk::BuildContext&) { return text("page"); })),
            group(1, optionsRow(&chosen, 2)),
            group(2, sub)})),
        std::make_shared<ListItem>(text("Outside a group"))});
    Tester t({420, 360});
    t.pumpView(wt::appAround(column, b));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    wt::saveToGallery(img, QString("list_items_%1").arg(b == tessel::Brightness::light ? "light" : "dark"));
    auto theme = wt::pinnedTheme(b);
    // Taken from the same pinned theme the app is built with, so the expected colour follows the
    // brightness.
    const tk::Color page = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, *theme->colorScheme());
    // The first row's top-left corner is rounded: the page shows at the very corner, the card inside.
    tk::Rect first = t.globalRect(byText("Overrides"));
    // The padding puts the card's corner at (20, 20), so (21, 21) lies just inside its bounds and
    // shows the page only if the corner is rounded. The point at x = 40 lies well inside the card.
    // The first check has the wider tolerance, the second a narrow one, as it only has to tell
    // card from page.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {21, 21}), page, 0.06));
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {40, first.center().dy}), page, 0.02));
    EXPECT_TRUE(t.exists(byText("Value 2")));
  }
}

// A selectable row hands its emphasis to the kit's row: an emphasised row takes the error look.
TEST(SelectedDecorationListItem, TheEmphasisIsTheKitRowsErrorLook) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool emphasized : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (emphasized ? "emphasised" : "plain") << (b == tessel::Brightness::dark ? " dark" : " light"));
      auto row = tk::mk<SelectedDecorationListItem>("example.com", false);
      row->emphasized = emphasized;
      Tester t({400, 200});
      t.pumpView(wt::appAround(tk::mk<tk::Padding>(tk::EdgeInsets::all(20),
          tk::mk<tessel::ItemPositionProvider>(tessel::ItemPosition::startAndEnd, row)), b));
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      const tk::Rect title = t.globalRect(byText("example.com"));
      const tk::Color errorContainer = wt::pinnedTheme(b)->colorScheme()->errorContainer;
      // Samples 40 to the right of the title's end, where the row's background shows without any
      // glyphs. Comparing with the flag checks both ways: the error colour must be there when
      // emphasised and absent when not.
      EXPECT_EQ(tk::test::colorsClose(tk::test::pixelAt(img, {title.right + 40, title.center().dy}), errorContainer, 0.08),
                emphasized);
    }
  }
}

TEST(ConfigToggleItem, FollowsItsSettingAndWritesFlipsBack) {
  // The scope below takes this container by pointer, so it is declared before the tester. Sharing
  // it lets the test read the setting the row has written.
  sc::Container root;
  auto item = tk::mk<ConfigToggleItem>();
  // Reading through watch makes the row rebuild when the setting changes; a plain read would leave
  // the switch at its old position.
  item->select = [](tk::WatchRef& ref) { return ref.watch(flagProvider); };
  // The title comes from the localisations and reads "Value" in the test app, which is the text
  // the tap below looks for.
  item->title = [](const ks::AppLocalizations& l) { return l.value(); };
  item->onChanged = [](sc::Container& c, bool v) { c.notifier(flagProvider)->set(v); };
  Tester t({400, 200});
  t.pumpView(tk::mk<tk::ProviderScope>(wt::appAround(item), &root));
  t.tap(byText("Value"));
  t.pumpAndSettle();
  EXPECT_TRUE(root.read(flagProvider));
  // Fetched only after the tap has settled, so it is the rebuilt switch. It shows true only if the
  // write, false negated to true, came back to the row through the setting.
  const auto& sw = static_cast<const tessel::Switch&>(t.elements(byType<tessel::Switch>())[0]->view());
  EXPECT_TRUE(sw.value);
}
