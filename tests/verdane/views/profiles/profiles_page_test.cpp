// The profiles page: the empty view and its add menu, the grid's columns by width and text
// scale, choosing the current profile, a card while it updates, the count chip of a custom
// profile, the rows' semantics, and pictures of each state in light and dark, glass off and on.
#include "profiles_rig.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/widgets/chip_title.h"
#include "verdane/database/daos.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/overlays/paged_sheet_route.h"
#include "tessel_ui/shell/route_queries.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/views/profiles/profile_item.h"
#include "verdane/views/profiles/profiles_view.h"

#include <gtest/gtest.h>
#include <set>

namespace ks::views {
namespace {

using tk::test::byText;
using tk::test::byType;

// Four profiles the tests refer to by id: 1 is a link with usage figures, 2 a file, 3 a custom
// profile and 4 a link without a label. Several tests lean on these ids: withProfiles gives the
// group count to id 3, and the update keys "profile_1" and "profile_4" mean the first and the
// last. Change an id here and those must follow.
QList<Profile> sampleProfiles() {
  const int64_t GB = 1024LL * 1024 * 1024;
  Profile sub = Profile::normal(1, QStringLiteral("Subscription"), QStringLiteral("https://sub.example.com/x"));
  sub.type = ProfileType::url;
  // The card sums the first two figures and sets them against the third: half a GB and 1 GB make
  // the "1.5GB / 100GB" that the tap test looks for.
  sub.subscriptionInfo = SubscriptionInfo{GB / 2, GB, 100 * GB, 0};
  // Times are taken back from now, not fixed, so the card's age stays two hours whenever the test
  // runs.
  sub.lastUpdateDate = QDateTime::currentDateTime().addSecs(-2 * 3600);
  sub.order = 0;
  Profile file = Profile::normal(2, QStringLiteral("Office.yaml"));
  file.lastUpdateDate = QDateTime::currentDateTime().addDays(-3);
  file.order = 1;
  Profile custom = Profile::custom(3, QStringLiteral("Hand made"));
  custom.order = 2;
  // The empty label is deliberate: the card then has to take its title from the URL, here
  // "host.example.org".
  Profile unnamed = Profile::normal(4, QString(), QStringLiteral("https://host.example.org/feed"));
  unnamed.type = ProfileType::url;
  unnamed.order = 3;
  return {sub, file, custom, unnamed};
}

// Overrides that feed the page without a database: a fixed profile list and, unless `groups` is
// nullopt, a group count for profile 3. With nullopt the count provider is left as the app defines
// it.
std::vector<sc::Override> withProfiles(QList<Profile> profiles, std::optional<int64_t> groups = 12) {
  std::vector<sc::Override> o{sc::overrideWithValue(profilesProvider, std::move(profiles))};
  if (groups) {
    const int64_t n = *groups;
    // The count is added before the stream has a listener, so the chip shows it because the
    // controller holds it for the first one.
    o.push_back(sc::overrideBuild(profileGroupsCountProvider(3), [n](sc::Ref) {
      rt::StreamController<int64_t> counts;
      counts.add(n);
      return counts.stream();
    }));
  }
  return o;
}

// The distinct left edges of the cards: the grid's column count.
int columnsShown(views::testing::Rig& r) {
  // Edges are rounded to whole pixels so that cards of one column fall together in the set: four
  // cards in two columns give two entries. The result can't exceed the number of cards built, so a
  // test needs more profiles than the columns it expects if it is to notice one too many.
  std::set<int> lefts;
  for (tk::Element* e : r.t.elements(byType<ProfileItem>()))
    lefts.insert(int(std::lround(r.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).left)));
  return int(lefts.size());
}

// Walks the empty page in light, dark and light with glass. The picture of the plain page is taken
// before the tap, since the menu stays open for the second one.
TEST(ProfilesPage, EmptyViewOffersFileLinkAndCustomProfile) {
  for (views::testing::PageLook look : {views::testing::PageLook{}, views::testing::PageLook{tessel::Brightness::dark, false},
                                        views::testing::PageLook{tessel::Brightness::light, true}}) {
    views::testing::Rig r({800, 600}, withProfiles({}));
    r.show(tk::mk<ProfilesView>(), look);
    EXPECT_TRUE(r.t.exists(byText("No Profiles yet")));
    EXPECT_TRUE(r.t.exists(byText("Add a profile to get started")));
    ASSERT_TRUE(r.t.exists(byText("Add profile")));
    EXPECT_FALSE(r.t.exists(byType<ProfileItem>()));
    r.save("empty" + look.suffix());
    r.t.tap(byText("Add profile"));
    r.settle();
    for (const char* entry : {"File", "Link", "Custom"}) EXPECT_TRUE(r.t.exists(byText(entry))) << entry;
    r.save("empty-menu" + look.suffix());
  }
}

// The bar's add button is there with profiles and without, a button labelled "Add profile" that
// opens the same menu.
TEST(ProfilesPage, TheBarOffersTheAddMenuWithOrWithoutProfiles) {
  for (const bool some : {false, true}) {
    SCOPED_TRACE(some ? "with profiles" : "empty");
    views::testing::Rig r({800, 600}, withProfiles(some ? sampleProfiles() : QList<Profile>{}));
    r.show(tk::mk<ProfilesView>());
    r.t.dumpSemanticsTree();
    tk::SemanticsNode* add = nullptr;
    // Searches the whole semantics tree for a button by its tooltip, because the empty view also
    // shows the words "Add profile" and a search by text would find that one. It is a
    // std::function so that it can call itself. Without a semantics root `add` stays null and the
    // assertion below ends the test before it is used.
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (n->config.isButton && n->config.tooltip == QStringLiteral("Add profile") && n->config.actions.count(tk::SemanticsAction::tap))
        add = n;
      for (auto& c : n->children) walk(c.get());
    };
    if (tk::SemanticsNode* root = r.t.binding().semantics()->root()) walk(root);
    ASSERT_NE(add, nullptr) << "no add button in the bar";
    // "File" is the entry that proves the menu is still closed. "Custom" could not, as the card of
    // a custom profile shows that word too.
    EXPECT_FALSE(r.t.exists(byText("File")));
    // The tap runs through the semantics action, not a pointer, so this also proves that the
    // button works for assistive technology.
    add->config.actions.at(tk::SemanticsAction::tap)();
    r.settle();
    for (const char* entry : {"File", "Link", "Custom"}) EXPECT_TRUE(r.t.exists(byText(entry))) << entry;
    r.save(QStringLiteral("bar-add-menu-%1").arg(some ? "grid" : "empty"));
  }
}

// The add menu's custom profile opens its page as new: left untouched, the profile goes again.
TEST(ProfilesPage, ANewCustomProfileLeftUntouchedIsDeletedAgain) {
  // A real database with an empty seed: the test is about a row being written and removed, which a
  // fixed profile list could not show.
  views::testing::DbRig r({800, 600}, [](db::Database&) {});
  r.show(tk::mk<ProfilesView>());
  r.t.tap(byText("Add profile"));
  r.settle();
  r.t.tap(byText("Custom"));
  r.settle();
  // Reads the table anew at each call, past the providers, so the checks see what is stored and
  // not what the page believes.
  const auto stored = [&] { return r.onDb([](db::Database& d) { return d.profilesDao().query(); }); };
  // The row exists as soon as the page opens, before anything is edited. That is why leaving the
  // page has to remove it, and the last check would mean little without this one.
  ASSERT_EQ(stored().size(), 1);
  EXPECT_EQ(stored().front().type, ProfileType::custom);
  EXPECT_TRUE(r.t.exists(byText("Proxy group"))) << "the custom profile page did not open";
  r.save("custom-new-page");
  // Goes back through the root navigator, which holds the page here. The settle after it also
  // waits for the database, so the deletion has happened before the table is read.
  r.nav->currentState()->maybePop();
  r.settle();
  EXPECT_TRUE(stored().isEmpty()) << "the untouched new profile stayed";
}

// Opened from the profiles page, the custom profile page is a page of its own, also when the
// profiles page stands in a sheet: neither the card's Edit nor the add menu makes it one of the
// sheet's paged steps.
TEST(ProfilesPage, TheCustomProfilePageOpensAsAPageInASheetToo) {
  struct Road {
    const char* name;
    bool viaCard;
  };
  for (const Road road : {Road{"add menu", false}, Road{"card edit", true}}) {
    SCOPED_TRACE(road.name);
    // Only the card's road seeds a profile. The other starts empty, so "Add profile" is the empty
    // view's button and "Custom" can only be the menu's entry, not the text on a card.
    views::testing::DbRig r({800, 600}, [&](db::Database& d) {
      if (road.viaCard) {
        d.profilesDao().put(Profile::custom(7, QStringLiteral("Mine")));
      }
    });
    // The sheet has a navigator of its own beside the rig's root one. Its key lets the test ask
    // which of the two received the page and as what kind of route.
    auto sheetNav = tk::globalKey<tk::NavigatorState>("sheet pages");
    auto pages = tk::mk<tessel::SheetPagesNavigator>();
    // Any route this navigator generates by name becomes a step of the sheet. The custom profile
    // page must therefore be pushed as a ready-made route of another type.
    pages->onGenerateRoute = [](const tk::RouteSettings&) -> tk::RoutePtr {
      return std::make_shared<tessel::PagedSheetRoute>([](tk::BuildContext&) { return tk::mk<ProfilesView>(); });
    };
    r.show(tk::keyed(sheetNav, pages));
    if (road.viaCard) {
      // A long press opens the card's menu here; other tests open the same menu with the secondary
      // button.
      r.t.longPress(byText("Mine"));
      r.settle();
      r.t.tap(byText("Edit"));
    } else {
      r.t.tap(byText("Add profile"));
      r.settle();
      r.t.tap(byText("Custom"));
    }
    r.settle();
    EXPECT_TRUE(r.t.exists(byText("Proxy group"))) << "the custom profile page did not open";
    // Two entries mean the profiles page and the custom page above it, both on the sheet's
    // navigator. Had the page gone to the root navigator, the history would still hold one.
    ASSERT_EQ(sheetNav->currentState()->history().size(), 2u);
    EXPECT_FALSE(dynamic_cast<tessel::PagedSheetRoute*>(sheetNav->currentState()->current()))
        << "the custom profile page opened as a step of the sheet";
    r.save(QStringLiteral("custom-page-in-sheet-%1").arg(road.viaCard ? "edit" : "add"));
  }
}

// The cases pin both influences on the column count. At 1280 wide, doubling the text takes three
// columns down to two. At 2400 the count stays three, and since there are four sample cards a
// fourth column would show up in columnsShown, so this is a true upper limit.
TEST(ProfilesPage, ColumnsFollowTheWidthAndTheTextScale) {
  struct Case {
    double width, textScale;
    int columns;
  } cases[] = {{500, 1, 1}, {800, 1, 2}, {1280, 1, 3}, {1280, 2, 2}, {2400, 1, 3}};
  for (const Case& c : cases) {
    views::testing::Rig r({c.width, 900}, withProfiles(sampleProfiles()));
    // The scale is set before the page is first built, so the first layout already uses it.
    r.t.setTextScale(c.textScale);
    r.show(tk::mk<ProfilesView>());
    EXPECT_EQ(columnsShown(r), c.columns) << c.width << " at " << c.textScale;
  }
}

// The grid stands in by the lists' start inset on both sides: 16 up to 402 wide (also at 400..402,
// where the page inset is already 20), 20 beyond.
TEST(ProfilesGrid, CardsStandInByTheListsStartInset) {
  // 401 and 403 lie on either side of the 402 limit, so moving that limit by more than a pixel
  // fails one of them.
  struct Case {
    double width, inset;
  } cases[] = {{380, 16}, {401, 16}, {403, 20}, {500, 20}};
  for (const Case& c : cases) {
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      views::testing::Rig r({c.width, 600}, withProfiles(sampleProfiles(), std::nullopt));
      r.show(tk::mk<ProfilesGrid>(sampleProfiles(), std::nullopt, 8), views::testing::PageLook{b, false});
      // One card can stand for both insets because these widths give a single column: its left
      // edge is the grid's and its right edge is too. A width with two columns would break the
      // right-hand check.
      const tk::Rect card = r.t.globalRect(tk::test::ancestor(byText("Subscription"), byType<ProfileItem>()));
      EXPECT_NEAR(card.left, c.inset, 0.5) << c.width;
      EXPECT_NEAR(c.width - card.right, c.inset, 0.5) << c.width;
      if (c.width == 401) r.save("grid-401" + views::testing::PageLook{b, false}.suffix());
    }
  }
}

// Index 10 in two columns is row 5, which spans 20 + 5 * 70 = 370 to 430. With the padding kept
// clear, 370 - 20 = 350 puts it at the top of the view and 430 + 20 - 300 = 150 at the bottom, and
// the wanted offset is halfway, 250. An extent of 100 holds that to 100. Index 11 is the same row,
// and at offset 200 the view covers 200 to 500, so nothing needs to move and the result is
// nullopt.
TEST(ProfilesGrid, TheRevealOffsetCentresBetweenTheRowsEdges) {
  // Rows 60 high and 10 apart, 2 columns, 20 of padding above and below, a 300 viewport.
  struct Case {
    const char* name;
    std::optional<int> index;
    double maxExtent, offset;
    std::optional<double> want;
  } cases[] = {
      {"not in the list", std::nullopt, 1000, 0, std::nullopt},
      {"first row in view", 0, 1000, 0, std::nullopt},
      {"row 5 below the view", 10, 1000, 0, (350.0 + 150.0) / 2},
      {"row 5 already in view", 11, 1000, 200, std::nullopt},
      {"row 5 above the view", 10, 1000, 600, (350.0 + 150.0) / 2},
      {"held to the extent", 10, 100, 0, 100.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profilesRevealOffset(c.index, 2, 60, 10, 20, 20, c.maxExtent, c.offset, 300), c.want) << c.name;
  }
}

// With the reveal flag, a grid first shown on an active page starts at the current profile.
TEST(ProfilesGrid, ARevealingGridShowsTheCurrentProfile) {
  // Thirty rows are far more than a 600 high view holds in one column, so the current profile
  // starts well out of sight.
  QList<Profile> many;
  for (int i = 0; i < 30; ++i) {
    Profile p = Profile::normal(100 + i, QStringLiteral("Profile %1").arg(i));
    p.order = i;
    many << p;
  }
  for (bool reveal : {false, true}) {
    SCOPED_TRACE(reveal);
    views::testing::Rig r({500, 600}, withProfiles(many, std::nullopt));
    // Ids start at 100, so 125 is "Profile 25". The current id is handed to the grid directly; the
    // provider isn't set.
    r.show(tk::mk<ProfilesGrid>(many, int64_t(125), 8, reveal));
    r.settle();
    // This works because the grid builds cards near the view only: a card far off has no element
    // to find. The two checks are opposites, so a grid that built everything would fail in both
    // runs.
    EXPECT_EQ(r.t.exists(byText("Profile 25")), reveal);
    EXPECT_EQ(r.t.exists(byText("Profile 0")), !reveal);
  }
}

// Follows the choice through three places: the provider's value, the checked state of the chosen
// row and that of the row that lost it. Profile 2 is set before the page is shown, so the first
// build already has a current card.
TEST(ProfilesPage, ATapMakesTheCardCurrentAndRowsAreCheckedButtons) {
  views::testing::Rig r({800, 600}, withProfiles(sampleProfiles()));
  r.container->notifier(currentProfileIdProvider)->setValue(int64_t(2));
  r.show(tk::mk<ProfilesView>());
  for (const char* title : {"Subscription", "Office.yaml", "Hand made", "host.example.org"})
    EXPECT_TRUE(r.t.exists(byText(title))) << title;  // a card without a label is titled by its URL's host
  EXPECT_TRUE(r.t.exists(byText("1.5GB / 100GB")));
  EXPECT_TRUE(r.t.exists(byText("Local")));
  EXPECT_TRUE(r.t.exists(byText("Custom")));
  EXPECT_TRUE(r.t.exists(byText("12")));  // the custom profile's group count

  // nullopt stands for a missing node. Comparing with an optional false then fails for a row
  // without semantics, where a plain bool would pass it off as unchecked.
  auto checked = [&r](const char* label) -> std::optional<bool> {
    tk::SemanticsNode* n = r.node(QString::fromUtf8(label));
    if (!n) return std::nullopt;
    EXPECT_TRUE(n->config.isButton) << label;
    return n->config.isChecked;
  };
  EXPECT_EQ(checked("Office.yaml"), std::optional<bool>(true));
  EXPECT_EQ(checked("Subscription"), std::optional<bool>(false));

  r.t.tap(byText("Subscription"));
  r.settle();
  EXPECT_EQ(r.container->read(currentProfileIdProvider), std::optional<int64_t>(1));
  EXPECT_EQ(checked("Subscription"), std::optional<bool>(true));
  EXPECT_EQ(checked("Office.yaml"), std::optional<bool>(false));
}

// The menu is first opened on the idle card to show that "Sync" is there at all. Without that
// half, its absence during the update would prove nothing.
TEST(ProfilesPage, AnUpdatingCardShowsTheSpinnerAndHasNoMenu) {
  views::testing::Rig r({800, 600}, withProfiles(sampleProfiles()));
  r.show(tk::mk<ProfilesView>());
  EXPECT_FALSE(r.t.exists(byType<tessel::ActivityIndicator>()));
  r.t.tap(byText("Subscription"), tk::kSecondaryButton);
  r.settle();
  EXPECT_TRUE(r.t.exists(byText("Sync")));
  // A tap in the far corner, away from the menu, closes it, so the second attempt starts from the
  // same state as the first.
  r.t.tapAt({790, 590});
  r.settle();
  EXPECT_FALSE(r.t.exists(byText("Sync")));

  // The key is "profile_" and the id, so this marks the Subscription card. start returns a token
  // that stop must be given to end this same update.
  const int64_t token = r.container->notifier(updatingKeysProvider)->start(QStringLiteral("profile_1"));
  // While the spinner turns, frames never stop being scheduled, so this settle runs to its limit
  // of two virtual seconds.
  r.settle();
  EXPECT_TRUE(r.t.exists(byType<tessel::ActivityIndicator>()));
  r.t.tap(byText("Subscription"), tk::kSecondaryButton);
  r.settle();
  EXPECT_FALSE(r.t.exists(byText("Sync")));
  r.container->notifier(updatingKeysProvider)->stop(QStringLiteral("profile_1"), token);
  r.settle();
  EXPECT_FALSE(r.t.exists(byType<tessel::ActivityIndicator>()));
}

// Cards follow their profile: after a reorder no card shows another profile's status, not even
// for a frame of its cross-fade.
TEST(ProfilesGrid, NoCardShowsAnotherProfilesStatusAfterAReorder) {
  QList<Profile> profiles = sampleProfiles();
  views::testing::Rig r({800, 600}, withProfiles(profiles));
  const int64_t token = r.container->notifier(updatingKeysProvider)->start(QStringLiteral("profile_1"));
  tk::ValueNotifier<QList<Profile>> shown{profiles};
  r.show(tk::mk<tk::ListenableBuilder>(&shown, [&shown](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<ProfilesGrid>(shown.value(), std::nullopt, 8);
  }));
  // At 800 wide the first two cards share a row, so their left edges tell the order. This fixes
  // the starting point that the check after the swap reverses.
  ASSERT_LT(r.t.globalRect(byText("Subscription")).left, r.t.globalRect(byText("Office.yaml")).left);
  QList<Profile> reordered = profiles;
  // Only the places in the list are swapped; the `order` fields keep their values. The grid
  // therefore has to follow the list it is given.
  std::swap(reordered[0], reordered[1]);
  shown.setValue(reordered);
  // Two single frames and no settle: a status that fades from one card to another would be visible
  // only now and gone once the page has come to rest.
  r.t.pump();
  r.t.pump(tk::ms(16));
  EXPECT_LT(r.t.globalRect(byText("Office.yaml")).left, r.t.globalRect(byText("Subscription")).left) << "the new order is shown";
  // Exactly one spinner is wanted, as a fading leftover on the other card would count as a second.
  // The check below then places the one inside the Subscription card.
  ASSERT_EQ(r.t.elements(byType<tessel::ActivityIndicator>()).size(), 1u);
  const tk::Rect card = r.t.globalRect(tk::test::ancestor(byText("Subscription"), byType<ProfileItem>()));
  EXPECT_TRUE(card.contains(r.t.globalRect(byType<tessel::ActivityIndicator>()).center()));
  r.settle();
  r.container->notifier(updatingKeysProvider)->stop(QStringLiteral("profile_1"), token);
  r.settle();
}

// Zero is a count like any other and must appear as "0", not hide the chip as if no count had
// come. 1234 checks the short form, thousands with one decimal: "1.2K".
TEST(ProfilesPage, TheGroupChipWaitsForItsCountAndShowsZero) {
  for (std::optional<int64_t> count : {std::optional<int64_t>(0), std::optional<int64_t>(1234)}) {
    views::testing::Rig r({800, 600}, withProfiles(sampleProfiles(), count));
    r.show(tk::mk<ProfilesView>());
    EXPECT_TRUE(r.t.exists(byText(*count == 0 ? "0" : "1.2K"))) << *count;
  }
}

// The cards' names in light and dark, beside the expiry chip, the update time, the current badge
// and the group count: whole where the card holds them (the default window), and where the chip
// leaves a name part of the row (the window's width beside the collapsed rail), cut inside the
// word that no longer fits and keeping at least half the row, not at the end of the first word.
TEST(ProfilesPage, NamesUseTheRoomOfTheirCard) {
  const int64_t GB = 1024LL * 1024 * 1024;
  const QString name = QStringLiteral("Stand-in panel");
  Profile sub = Profile::normal(1, name, QStringLiteral("https://panel.example.com/sub"));
  sub.type = ProfileType::url;
  // The last field is a time in seconds since the epoch. Set 200 days ahead, it brings out the
  // expiry chip that takes room from the name.
  sub.subscriptionInfo = SubscriptionInfo{GB, 2 * GB, 100 * GB, QDateTime::currentDateTime().addDays(200).toSecsSinceEpoch()};
  sub.lastUpdateDate = QDateTime::currentDateTime().addSecs(-3 * 3600);
  Profile file = Profile::normal(2, name);
  file.lastUpdateDate = QDateTime::currentDateTime().addDays(-3);
  file.order = 1;
  Profile custom = Profile::custom(3, name);
  custom.order = 2;
  for (views::testing::PageLook look : {views::testing::PageLook{}, views::testing::PageLook{tessel::Brightness::dark, false}}) {
    for (double width : {800.0, 752.0}) {
      SCOPED_TRACE(look.suffix().toStdString() + " " + std::to_string(int(width)));
      views::testing::Rig r({width, 600}, withProfiles({sub, file, custom}, 1234));
      r.container->notifier(currentProfileIdProvider)->setValue(int64_t(1));
      r.show(tk::mk<ProfilesView>(), look);
      EXPECT_TRUE(r.t.exists(byType<tessel::ExpireChip>()));
      const auto names = r.t.elements(byText(name));
      // The three profiles share one name, so a single finder returns the title of each kind of
      // card: link, file and custom.
      ASSERT_EQ(names.size(), 3u);
      for (tk::Element* e : names) {
        auto* text = dynamic_cast<tk::RenderParagraph*>(e->findRenderObject());
        ASSERT_NE(text, nullptr);
        if (width == 800.0) {
          EXPECT_FALSE(text->didOverflow()) << "a name that fits was cut";
          continue;
        }
        // At the narrow width a name may still fit beside a short chip, so only names that were
        // cut are held to the rules below.
        if (!text->didOverflow()) continue;
        const QString shown = text->painter().displayedText();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Stand-in p"))) << shown.toStdString();
        const auto titles = r.t.elements(tk::test::ancestor(tk::test::byPredicate([e](tk::Element* x) { return x == e; }),
                                                            byType<widgets::ChipTitle>()));
        ASSERT_FALSE(titles.empty());
        // The title row is the width that name and chip share, so half of it is the least the name
        // may be given, however wide the chip.
        const double row = dynamic_cast<tk::RenderBox*>(titles.front()->findRenderObject())->size.width;
        EXPECT_GE(text->size.width, row / 2) << shown.toStdString();
      }
      r.save("names-" + QString::number(int(width)) + look.suffix());
    }
  }
}

// Takes the grid and its opened menu in all four looks. Profile 2 is current and profile 4 is
// updating, so one picture holds both states; show returns at its time limit because of the
// spinner.
TEST(ProfilesPage, Pictures) {
  for (views::testing::PageLook look :
       {views::testing::PageLook{}, views::testing::PageLook{tessel::Brightness::dark, false},
        views::testing::PageLook{tessel::Brightness::light, true}, views::testing::PageLook{tessel::Brightness::dark, true}}) {
    views::testing::Rig r({1000, 560}, withProfiles(sampleProfiles()));
    r.container->notifier(currentProfileIdProvider)->setValue(int64_t(2));
    (void)r.container->notifier(updatingKeysProvider)->start(QStringLiteral("profile_4"));
    r.show(tk::mk<ProfilesView>(), look);
    const QImage img = r.save("grid" + look.suffix());
    // The current card is filled apart from its neighbours: its centre differs from theirs.
    const tk::Rect current = r.t.globalRect(byText("Office.yaml"));
    const tk::Rect other = r.t.globalRect(byText("Subscription"));
    // Samples 20 pixels right of each title, at the height of its middle, where the card's fill
    // shows and no letter is in the way.
    const QColor a = img.pixelColor(int(current.right) + 20, int(current.center().dy));
    const QColor b = img.pixelColor(int(other.right) + 20, int(other.center().dy));
    // Lightness and hue are added up because a theme may set the current card apart by either one.
    // QColor gives a colourless grey the hue -1, so a tint against grey counts as well.
    EXPECT_GT(std::abs(a.lightness() - b.lightness()) + std::abs(a.hue() - b.hue()), 6) << look.suffix().toStdString();
    // The menu is opened on the current card, not on the updating one, which has none. "Export
    // file" sits a level deeper, behind "More".
    r.t.tap(byText("Office.yaml"), tk::kSecondaryButton);
    r.settle();
    ASSERT_TRUE(r.t.exists(byText("More")));
    r.t.tap(byText("More"));
    r.settle();
    EXPECT_TRUE(r.t.exists(byText("Export file")));
    r.save("grid-menu" + look.suffix());
  }
}

}  // namespace
}  // namespace ks::views
