// The user agents page, the advanced configuration hub and the icon sets pages on the kit root.
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/ui/scaffold.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/config/general/advanced_config.h"
#include "verdane/views/config/general/icon_sets.h"
#include "verdane/views/config/general/user_agents.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/target_icon.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/svg_picture.h"

#include "general_rig.h"
#include "tests/support/icon_data.h"
#include "tests/support/piped_file.h"
#include "tests/verdane/views/profiles/profiles_rig.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace ks::views {
namespace {

using ks::testing::GeneralRig;
using ks::testing::kLooks;
using ks::testing::RecordingLinks;
using tk::test::byText;
using tk::test::byType;

// The bar's rightmost button (the add action).
tk::test::Finder barAdd(tk::test::Tester& t) {
  // The button is chosen by position, because several buttons in the bar may share this type. With
  // no button at all, best stays null and the returned finder matches no element.
  tk::Element* best = nullptr;
  double right = -1;
  for (tk::Element* e : t.elements(byType<tessel::AppBarActionButton>())) {
    // The rectangle is looked up through a finder, so the element at hand is wrapped in a
    // predicate that matches only itself. The same wrapping is used throughout this file.
    const tk::Rect r = t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
    if (r.right > right) {
      right = r.right;
      best = e;
    }
  }
  return tk::test::byPredicate([best](tk::Element* x) { return x == best; });
}
// The row buttons below the bar.
std::vector<tk::Element*> rowButtons(tk::test::Tester& t) {
  // Buttons whose top is at 70 or less belong to the bar and are left out. The order found is
  // kept, so the rename test can take the first as the first entry's button.
  std::vector<tk::Element*> out;
  for (tk::Element* e : t.elements(byType<tessel::IconButton>()))
    if (t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).top > 70) out.push_back(e);
  return out;
}
// The flag is read from the scaffold's view, not from a button on screen. The cast relies on the
// finder having matched exactly this type, and a page without a scaffold counts as not sortable.
bool sortOffered(tk::test::Tester& t) {
  const auto frames = t.elements(byType<ui::Scaffold>());
  return !frames.empty() && static_cast<const ui::Scaffold&>(frames.front()->view()).sortable;
}

// The saved list and the choice are stored in two different records, so the choice can name an
// agent that isn't in the list. No value means the default is chosen.
void chooseAgents(GeneralRig& rig, QStringList saved, std::optional<QString> chosen) {
  rig.editApp([&](AppSettingProps& p) { p.userAgents = saved; });
  rig.editPatch([&](PatchClashConfig& p) { p.globalUa = chosen; });
}

// The check mark's row: the rows whose leading box holds a glyph.
double checkedTop(GeneralRig& rig) {
  // The mark is recognised by its geometry: a glyph 24 wide, near the left edge and below the bar.
  // Moving or resizing it in the row means changing these numbers. -1 means no row is marked.
  auto marks = rig.t.elements(byType<tessel::GlyphIcon>());
  for (tk::Element* e : marks) {
    const tk::Rect r = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
    if (r.width() == 24 && r.left < 120 && r.top > 60) return r.top;
  }
  return -1;
}

TEST(UserAgentsView, ChosenAgentNotSavedIsShownLastAndChecked) {
  for (const auto& look : kLooks) {
    GeneralRig rig({700, 600});
    // The first agent is short and the second long, and the chosen one is in neither place. The
    // page has to add a row for it after the saved ones.
    chooseAgents(rig, {"curl/8.0", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36"},
                 QString("legacy/1.0"));
    rig.showLook(tk::mk<UserAgentsView>(), look);
    ASSERT_TRUE(rig.shows("legacy/1.0"));
    EXPECT_LT(rig.topOf("Default"), rig.topOf("curl/8.0"));
    EXPECT_LT(rig.topOf("curl/8.0"), rig.topOf("legacy/1.0"));
    // The mark and the text are in the same row but need not start at the same height, hence the
    // allowance of 24.
    EXPECT_NEAR(checkedTop(rig), rig.topOf("legacy/1.0"), 24);
    EXPECT_EQ(rig.t.elements(byType<tessel::SelectionCheck>()).size(), 1u) << "the chosen row has the kit's selection check";
    // The chosen row alone has the selected look.
    QStringList selected;
    // Each row is asked whether it is selected, and an unset flag counts as no. A selected row
    // whose title isn't a plain text adds an empty string, so it still makes the comparison below
    // fail instead of being passed over.
    for (tk::Element* e : rig.t.elements(byType<tessel::DecorationListItem>())) {
      const auto& row = static_cast<const tessel::DecorationListItem&>(e->view());
      const auto* text = dynamic_cast<const tk::Text*>(row.title.get());
      if (row.selected.value_or(false)) selected << (text ? text->data : QString());
    }
    EXPECT_EQ(selected, QStringList{"legacy/1.0"});
    rig.save("config-general", "user-agents" + look.suffix());
  }
}

// Each entry ends with the kit's detail button, the pencil in a 48 x 48 box; the default row has none.
TEST(UserAgentsView, EachEntryEndsWithADetailButton) {
  for (const auto& look : kLooks) {
    GeneralRig rig({700, 600});
    chooseAgents(rig, {"a/1", "b/2"}, QString("a/1"));
    rig.showLook(tk::mk<UserAgentsView>(), look);
    // Two entries and the default make three rows. Exactly two buttons means the default has none.
    auto details = rig.t.elements(byType<tessel::DetailButton>());
    ASSERT_EQ(details.size(), 2u);
    for (size_t i = 0; i < details.size(); ++i) {
      const tk::Rect r = rig.t.globalRect(tk::test::byPredicate([e = details[i]](tk::Element* x) { return x == e; }));
      EXPECT_EQ(r.width(), 48) << i;
      EXPECT_EQ(r.height(), 48) << i;
      // The button's middle must lie within one pixel of its own entry's text, which ties button 0
      // to "a/1" and button 1 to "b/2".
      EXPECT_NEAR(r.center().dy, rig.t.globalRect(byText(i == 0 ? "a/1" : "b/2")).center().dy, 1) << i;
      const auto& button = static_cast<const tessel::DetailButton&>(details[i]->view());
      EXPECT_EQ(button.tooltip, QString("Edit")) << i;
    }
    EXPECT_GT(rig.t.globalRect(tk::test::byPredicate([e = details[0]](tk::Element* x) { return x == e; })).top, rig.topOf("Default"));
    rig.save("config-general", "user-agents-details" + look.suffix());
  }
}

// Choosing writes the configuration's agent and must leave the saved list alone. Tapping the
// default removes the value altogether; it doesn't store an empty text.
TEST(UserAgentsView, TapsChooseAndTheDefaultClears) {
  GeneralRig rig({700, 600});
  chooseAgents(rig, {"a/1", "b/2"}, std::nullopt);
  rig.show(tk::mk<UserAgentsView>());
  rig.tapFirst(byText("b/2"));
  EXPECT_EQ(rig.patch().globalUa, QString("b/2"));
  EXPECT_EQ(rig.app().userAgents, (QStringList{"a/1", "b/2"})) << "choosing saves nothing";
  rig.tapFirst(byText("Default"));
  EXPECT_EQ(rig.patch().globalUa, std::nullopt);
}

// "  new/3  " is stored as "new/3" after the existing entry. The repeat and the blank show their
// message while typing, and Return then leaves the list as it was.
TEST(UserAgentsView, AddTrimsAndRefusesRepeatsAndBlanks) {
  struct Case {
    const char* typed;
    QStringList saved;
    const char* message;
  } cases[] = {{"  new/3  ", {"a/1", "new/3"}, nullptr}, {"a/1", {"a/1"}, "User-Agent already exists"}, {"   ", {"a/1"}, "User-Agent cannot be empty"}};
  for (const Case& c : cases) {
    GeneralRig rig({700, 600});
    chooseAgents(rig, {"a/1"}, std::nullopt);
    rig.show(tk::mk<UserAgentsView>());
    rig.tapFirst(barAdd(rig.t));
    rig.t.enterText(byType<tessel::TextField>(), c.typed);
    rig.settle();
    if (c.message) {
      EXPECT_TRUE(rig.shows(c.message)) << c.typed;
    }
    rig.t.sendKey(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.app().userAgents, c.saved) << c.typed;
    EXPECT_EQ(rig.patch().globalUa, std::nullopt) << "a new agent is not chosen";
  }
}

// The choice is stored as the agent's text, not as a position in the list. A rename therefore has
// to write both records, or the old "a/1" would stay chosen and come back as an extra row.
TEST(UserAgentsView, RenamingTheChosenKeepsItChosen) {
  GeneralRig rig({700, 600});
  chooseAgents(rig, {"a/1", "b/2"}, QString("a/1"));
  rig.show(tk::mk<UserAgentsView>());
  auto edits = rowButtons(rig.t);
  ASSERT_EQ(edits.size(), 2u);
  rig.tapFirst(tk::test::byPredicate([e = edits.front()](tk::Element* x) { return x == e; }));
  rig.t.enterText(byType<tessel::TextField>(), "z/9");
  rig.settle();
  rig.t.sendKey(Qt::Key_Return);
  rig.settle();
  EXPECT_EQ(rig.app().userAgents, (QStringList{"z/9", "b/2"}));
  EXPECT_EQ(rig.patch().globalUa, QString("z/9"));
}

TEST(UserAgentsView, DeletingTheChosenChoosesTheDefault) {
  GeneralRig rig({700, 600});
  chooseAgents(rig, {"a/1", "b/2"}, QString("b/2"));
  rig.show(tk::mk<UserAgentsView>());
  // The secondary button opens the row's menu; a normal tap would choose the agent instead.
  rig.t.tap(byText("b/2"), tk::kSecondaryButton);
  rig.settle();
  rig.tapFirst(byText("Delete"));
  ASSERT_TRUE(rig.shows("Are you sure you want to delete this User-Agent?"));
  // The dialog's button has the same label as the menu entry tapped before. The matches are
  // collected only now, with the dialog open, and the last one is the dialog's.
  auto confirm = rig.t.elements(byText("Delete"));
  rig.tapFirst(tk::test::byPredicate([e = confirm.back()](tk::Element* x) { return x == e; }));
  EXPECT_EQ(rig.app().userAgents, QStringList{"a/1"});
  EXPECT_EQ(rig.patch().globalUa, std::nullopt);
}

// A single entry has no other place to go, so sorting is offered only from two on. The default row
// doesn't count as an entry here.
TEST(UserAgentsView, SortIsOfferedFromTwoEntries) {
  for (const int n : {1, 2}) {
    GeneralRig rig({700, 600});
    chooseAgents(rig, n == 1 ? QStringList{"a/1"} : QStringList{"a/1", "b/2"}, std::nullopt);
    rig.show(tk::mk<UserAgentsView>());
    EXPECT_EQ(sortOffered(rig.t), n == 2) << n;
  }
}

TEST(AdvancedConfigView, EachEntryOpensItsPage) {
  // The links give each entry a simple page whose text names it, and they note the order in which
  // pages are asked for. They are created once, outside the loop, so the record builds up over all
  // the cases.
  RecordingLinks links([](ui::PageLinks& l, const auto& page) {
    // The DNS link takes a profile's id, which the others don't, so it needs this wrapper. It
    // checks that no id is passed and then hands over to the recorded page.
    l.dnsSettings = [asked = page("dns")](std::optional<int64_t> id) {
      EXPECT_EQ(id, std::nullopt) << "the app-wide DNS page, not a profile's";
      return asked();
    };
    l.globalAddedRules = page("added rules");
    l.scripts = page("scripts");
    l.customProxies = page("proxies");
    l.ruleProviders = page("rule providers");
    l.filters = page("filters");
    l.systemProxySection = page("system proxy");
  });
  struct Case {
    const char* entry;
    const char* shows;
  } cases[] = {{"DNS", "dns page"},         {"Added rules", "added rules page"}, {"Script", "scripts page"},
               {"Proxies", "proxies page"}, {"Rule providers", "rule providers page"}, {"Filters", "filters page"},
               {"Network", "system proxy page"},     {"Icon sets", "No Icon sets yet"}};
  for (const Case& c : cases) {
    // The icon sets page is opened for real, without a link. The empty list given here makes it
    // show its empty text, which the last case looks for.
    GeneralRig rig({800, 900}, {sc::overrideWithValue(iconSetsProvider, QList<IconSet>{})}, links.links);
    rig.show(tk::mk<AdvancedConfigView>());
    rig.tapFirst(byText(c.entry));
    EXPECT_TRUE(rig.shows(c.shows)) << c.entry;
  }
  // Seven names for eight entries: the icon sets page doesn't go through the links. The exact list
  // also shows that no page was asked for twice.
  EXPECT_EQ(*links.asked, (QStringList{"dns", "added rules", "scripts", "proxies", "rule providers", "filters", "system proxy"}));
}

TEST(AdvancedConfigView, SectionsAndTheLoadingMark) {
  for (const auto& look : kLooks) {
    GeneralRig rig({800, 900});
    rig.showLook(tk::mk<AdvancedConfigView>(), look);
    // The titles are compared in neighbouring pairs, so the whole order from top to bottom is
    // checked.
    const QStringList order{"Network", "DNS", "Added rules", "Script", "Custom", "Proxies", "Rule providers", "Filters", "Icon sets"};
    for (int i = 1; i < order.size(); ++i) EXPECT_LT(rig.topOf(order[i - 1]), rig.topOf(order[i])) << order[i].toStdString();
    rig.save("config-general", "advanced" + look.suffix());
  }
  GeneralRig rig({800, 900});
  rig.show(tk::mk<AdvancedConfigView>());
  // The scaffold is looked up again on each call, so the answer reflects the page as it is after
  // the latest frame.
  const auto loadingShown = [&rig] {
    const auto frames = rig.t.elements(byType<ui::Scaffold>());
    return !frames.empty() && static_cast<const ui::Scaffold&>(frames.front()->view()).isLoading;
  };
  EXPECT_FALSE(loadingShown());
  // start() and stop() form a pair. Only a single frame is pumped while the operation is marked as
  // running, and the rig is settled after stop().
  rig.container->notifier(loadingProvider(LoadingTag::mitm))->start();
  rig.t.pump();
  EXPECT_TRUE(loadingShown()) << "the modules' operation shows on the page";
  rig.container->notifier(loadingProvider(LoadingTag::mitm))->stop();
  rig.settle();
}

// ---- icon sets, over a real database ----

IconSet iconSet(int64_t id, QString name, QString url, int icons, int64_t order) {
  // The time is fixed, so the seeded sets are the same in every run. An empty address makes the
  // set a local one. The icons are numbered from 0: two icons give "icon_0.svg" and "icon_1.svg"
  // with matching addresses.
  IconSet s{id, std::move(name), std::move(url), {}, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), order};
  for (int i = 0; i < icons; ++i) s.icons << IconSetIcon{QStringLiteral("icon_%1.svg").arg(i), QStringLiteral("https://i.example/%1.svg").arg(i)};
  return s;
}

// Counts the heap releases asked for.
struct CountingHeapRelease final : HeapRelease {
  int calls = 0;
  void release() override { ++calls; }
};

// Made before the rig, which hands them to its container.
struct IconParts {
  views::testing::ChosenFile picker;
  CountingHeapRelease heap;
  // The list is held by a shared pointer because the grid link keeps its own reference to it and
  // may be called at any time while the page lives.
  std::shared_ptr<std::vector<std::vector<std::pair<QString, QString>>>> grids =
      std::make_shared<std::vector<std::vector<std::pair<QString, QString>>>>();
};

// The order of the bases matters. IconParts is built before DbRig and destroyed after it, while
// the rig's container holds plain pointers to the picker and the heap counter. Swapping the two
// would let the container outlive the objects it points to.
struct IconRig : IconParts, views::testing::DbRig {
  explicit IconRig(QList<IconSet> seed, tk::Size size = {800, 700})
      : views::testing::DbRig(size, [seed](db::Database& d) { d.iconSetsDao().putAll(seed); }, extra()) {}
  std::vector<sc::Override> extra() {
    auto links = std::make_shared<ui::PageLinks>();
    auto grids = this->grids;
    // The grid is replaced by one line of text that names the icons it was given. A test can then
    // read from the page which icons the preview passes on, without any picture being loaded.
    links->iconGrid = [grids](const std::vector<std::pair<QString, QString>>& icons) -> tk::ViewPtr {
      grids->push_back(icons);
      QStringList names;
      for (const auto& i : icons) names << i.first;
      return tk::mk<tk::Text>(QStringLiteral("grid: ") + names.join(QStringLiteral(", ")));
    };
    // The casts give each value the interface's pointer type, which is what the providers hold,
    // instead of the type of the test's own class.
    return {sc::overrideWithValue(ui::pageLinksProvider, ui::PageLinksPtr(links)),
            sc::overrideWithValue(profileFilePickerProvider, static_cast<ProfileFilePicker*>(&picker)),
            sc::overrideWithValue(heapReleaseProvider, static_cast<HeapRelease*>(&heap))};
  }
  QList<IconSet> stored() {
    // This reads the database itself, so a check on it proves what was stored and not only what
    // the page shows.
    return onDb([](db::Database& d) { return d.iconSetsDao().query(); });
  }
  bool shows(const QString& text) { return t.exists(byText(text)); }
  void tapOn(const tk::test::Finder& f) {
    // The last match is taken because a dialog or menu opened over the page may repeat a label
    // that is also beneath it. When nothing matches, the assertion records the failure and leaves
    // this helper only; the test goes on.
    auto found = t.elements(f);
    ASSERT_FALSE(found.empty());
    t.tapAt(t.globalRect(tk::test::byPredicate([e = found.back()](tk::Element* x) { return x == e; })).center());
    settle();
  }
  void saveAs(const QString& name) { t.renderToImage().save(kstest::galleryFolder("config-general") + "/" + name + ".png"); }
};

TEST(IconSetsView, RowsInEveryLook) {
  for (const bool glass : {false, true})
    for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      // The first set has an address and 1200 icons, giving "Remote" and "1.2K". The second has an
      // empty address and shows as "Local". Their order values 0 and 1 put Flags above Mine.
      IconRig rig({iconSet(1, "Flags", "https://icons.example/flags.json", 1200, 0), iconSet(2, "Mine", "", 3, 1)});
      views::testing::PageLook look;
      look.brightness = b;
      look.glass = glass;
      rig.show(tk::mk<IconSetsView>(), look);
      ASSERT_TRUE(rig.shows("Flags"));
      EXPECT_TRUE(rig.shows("1.2K")) << "the count in compact form";
      EXPECT_TRUE(rig.shows("Remote"));
      EXPECT_TRUE(rig.shows("Local"));
      EXPECT_LT(rig.t.globalRect(byText("Flags")).top, rig.t.globalRect(byText("Mine")).top);
      // A set's kind is the kit's caption text in the row's muted colour, as on the other resource pages.
      const tessel::ColorScheme& scheme = tessel::BuildContextExtension::colorScheme(*rig.t.elements(byType<ui::Scaffold>()).front());
      const tessel::AppTextStyleMetrics& caption = tessel::AppTextStyles::metricsOf(tessel::AppTextStyle::caption1);
      for (const char* kind : {"Remote", "Local"}) {
        // The style is read from the paragraph that is actually laid out, so the check covers the
        // size and colour that reach the screen. The cast gives null when the label isn't drawn as
        // a paragraph, and the assertion then names the label.
        const auto* paragraph = dynamic_cast<tk::RenderParagraph*>(rig.t.renderBox(byText(kind)));
        ASSERT_TRUE(paragraph) << kind;
        EXPECT_EQ(paragraph->text().style.fontSize, caption.size) << kind;
        EXPECT_EQ(paragraph->text().style.color, scheme.onSurfaceVariant) << kind;
      }
      rig.saveAs("icon-sets" + look.suffix());
    }
}

// A set's cover is drawn at 32 pixels, filling the row's 32 x 32 leading box, whatever it is
// (a vector picture, a raster one, or the placeholder of a set without icons).
TEST(IconSetsView, TheCoverIsDrawnAtThirtyTwoPixels) {
  // Each kind of cover ends in a different drawn widget, so a case carries the finder for its own
  // one along with the size expected of it.
  struct Case {
    const char* what;
    QString cover;  // empty: a set without icons
    std::function<tk::test::Finder()> drawn;
    double size;
  };
  const Case cases[] = {
      {"vector", ks::testing::vectorIconDataUri(), [] { return byType<tk::SvgPicture>(); }, 32},
      {"raster", ks::testing::rasterIconDataUri(), [] { return byType<tk::RawImage>(); }, 32},
      // The placeholder's glyph takes seven tenths of the icon size.
      {"placeholder", QString(), [] { return byType<tessel::GlyphIcon>(); }, 32 * 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IconSet set = iconSet(1, "Flags", "", 0, 0);
    // Without an icon the set has no cover, and the row falls back to the placeholder.
    if (!c.cover.isEmpty()) set.icons << IconSetIcon{"flag", c.cover};
    IconRig rig({set});
    rig.show(tk::mk<IconSetsView>());
    ASSERT_TRUE(rig.shows("Flags"));
    // The search is limited to what lies inside the row's icon. Glyphs elsewhere on the page, such
    // as those in the bar, would otherwise be counted too.
    const tk::test::Finder drawn = tk::test::descendant(byType<widgets::CommonTargetIcon>(), c.drawn());
    ASSERT_EQ(rig.t.elements(drawn).size(), 1u);
    const tk::Rect r = rig.t.globalRect(drawn);
    EXPECT_NEAR(r.width(), c.size, 0.01);
    EXPECT_NEAR(r.height(), c.size, 0.01);
    // The box is the frame of reference for the position. A full cover fills it, while the
    // placeholder's glyph is 32 * 0.7 = 22.4 wide and must leave the same 4.8 on either side.
    const tk::Rect box = rig.t.globalRect(byType<widgets::CommonTargetIcon>());
    EXPECT_NEAR(r.center().dx, box.center().dx, 0.5);
    EXPECT_NEAR(r.center().dy, box.center().dy, 0.5);
    if (!c.cover.isEmpty()) rig.saveAs(QStringLiteral("icon-sets-cover-") + c.what);
  }
}

// The empty list shows the icons picture; an import or sync running shows on the page's bar.
TEST(IconSetsView, EmptyList) {
  IconRig rig({});
  rig.show(tk::mk<IconSetsView>());
  EXPECT_TRUE(rig.shows("No Icon sets yet"));
  auto statuses = rig.t.elements(byType<tessel::NullStatus>());
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(static_cast<const tessel::NullStatus&>(statuses[0]->view()).illustration,
            widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::icons));
  rig.saveAs("icon-sets-empty-light");
  const auto busy = [&rig] {
    const auto frames = rig.t.elements(byType<ui::Scaffold>());
    return !frames.empty() && static_cast<const ui::Scaffold&>(frames.front()->view()).isLoading;
  };
  EXPECT_FALSE(busy());
  // The page watches its own tag, iconSets, not the modules' one used by the advanced page. The
  // mark must come on with start() and be gone after stop().
  rig.container->notifier(loadingProvider(LoadingTag::iconSets))->start();
  rig.t.pump();
  EXPECT_TRUE(busy()) << "a running import does not show on the page";
  rig.container->notifier(loadingProvider(LoadingTag::iconSets))->stop();
  rig.settle();
  EXPECT_FALSE(busy());
}

// " Ours " is stored trimmed. Three spaces bring up the message, and Return then keeps the old
// name "Mine".
TEST(IconSetsView, RenamingALocalSetRefusesBlanks) {
  struct Case {
    const char* typed;
    const char* stored;
    const char* message;
  } cases[] = {{"   ", "Mine", "Name cannot be empty"}, {" Ours ", "Ours", nullptr}};
  for (const Case& c : cases) {
    IconRig rig({iconSet(2, "Mine", "", 3, 0)});
    rig.show(tk::mk<IconSetsView>());
    rig.t.tap(byText("Mine"), tk::kSecondaryButton);
    rig.settle();
    ASSERT_FALSE(rig.shows("Sync")) << "a local set has nothing to sync";
    // The same dialog would offer the address of a remote set. For this local set the name is the
    // text that gets typed.
    rig.tapOn(byText("Options"));
    rig.t.enterText(byType<tessel::TextField>(), c.typed);
    rig.settle();
    if (c.message) {
      EXPECT_TRUE(rig.shows(c.message)) << c.typed;
    }
    rig.t.sendKey(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.stored().front().name, c.stored) << c.typed;
    // A rename writes the whole set back, so its three icons must come through unchanged.
    EXPECT_EQ(rig.stored().front().icons.size(), 3);
  }
}

TEST(IconSetsView, DeleteAsksFirst) {
  for (const bool confirm : {false, true}) {
    // Two sets are seeded so that the deletion can be seen to take only the one that was named,
    // leaving one of two.
    IconRig rig({iconSet(1, "Flags", "https://icons.example/flags.json", 2, 0), iconSet(2, "Mine", "", 3, 1)});
    rig.show(tk::mk<IconSetsView>());
    rig.t.tap(byText("Mine"), tk::kSecondaryButton);
    rig.settle();
    rig.tapOn(byText("Delete"));
    ASSERT_TRUE(rig.shows("Are you sure you want to delete this Mine?"));
    // Both the menu and the dialog use the label "Delete". tapOn picks the last match, which is
    // the dialog's.
    rig.tapOn(byText(confirm ? "Delete" : "Cancel"));
    EXPECT_EQ(rig.stored().size(), confirm ? 1 : 2) << confirm;
    EXPECT_EQ(rig.shows("Mine"), !confirm);
    // A deleted set's memory goes back to the system once its row is gone.
    for (int i = 0; i < 20 && confirm && rig.heap.calls == 0; ++i) rig.settle();
    // The release may come some time after the deletion, so the loop above waits up to 20 rounds,
    // and only when the deletion was confirmed. It must then have been asked for exactly once, and
    // not at all after Cancel.
    EXPECT_EQ(rig.heap.calls, confirm ? 1 : 0) << confirm;
  }
}

// The first document has no name, so the set is called after its file, "icons", and its ftp icon
// is dropped. In the second, the stray byte \xff is not valid UTF-8 and turns into the replacement
// character U+FFFD instead of spoiling the import. The third has only an ftp icon, so nothing
// usable is left and it is refused.
TEST(IconSetsView, FileImportNamesBadDocumentsAndBadBytes) {
  QTemporaryDir dir;
  struct Case {
    const char* file;
    QByteArray bytes;
    const char* name;     // the stored set's name, none: refused
  } cases[] = {
      {"icons.json", R"({"icons":[{"url":"https://i.example/a.svg"},{"url":"ftp://i.example/b.svg"}]})", "icons"},
      {"named.json", "{\"name\":\"Caf\xc3\xa9 \xff\",\"icons\":[{\"name\":\"x\",\"url\":\"https://i.example/x.svg\"}]}", "Café \xef\xbf\xbd"},
      {"bad.json", R"({"name":"n","icons":[{"url":"ftp://i.example/b.svg"}]})", nullptr},
  };
  for (const Case& c : cases) {
    IconRig rig({});
    const QString path = dir.filePath(c.file);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    // Closing writes out what is still buffered, so the page finds the complete document when it
    // opens the path.
    f.close();
    // The picker hands out this file the next time the page asks for one, in place of the system's
    // file dialog.
    rig.picker.next = ProfileFilePicker::Picked{c.file, path};
    rig.show(tk::mk<IconSetsView>());
    rig.tapOn(barAdd(rig.t));
    rig.tapOn(byText("Import from file"));
    const QList<IconSet> stored = rig.stored();
    if (!c.name) {
      // A refusal has two sides: no half-made set is left in the database, and the user is told
      // why.
      EXPECT_TRUE(stored.isEmpty()) << c.file;
      EXPECT_TRUE(rig.shows("Not a valid icon set")) << c.file;
      continue;
    }
    ASSERT_EQ(stored.size(), 1) << c.file;
    EXPECT_EQ(stored.front().name, QString::fromUtf8(c.name)) << c.file;
    EXPECT_TRUE(stored.front().url.isEmpty()) << "a file set is local";
    EXPECT_EQ(stored.front().icons.size(), 1) << "only http and https icons stay";
  }
}

// A large set's file is read while the window keeps answering, and the set arrives whole; a file
// that cannot be opened is told with the system's reason.
TEST(IconSetsView, ALargeFileIsReadWhileTheWindowAnswers) {
  QTemporaryDir dir;
  // The document is put together as text: an opening part, 50000 icons with a comma before each
  // one but the first, and the closing brackets added last.
  QByteArray doc = R"({"name":"Large","icons":[)";
  for (int i = 0; i < 50000; ++i)
    doc += (i ? "," : "") + QStringLiteral(R"({"name":"icon_%1.svg","url":"https://i.example/glyphs/%1.svg"})").arg(i).toUtf8();
  doc += "]}";
  IconRig rig({});
  const QString path = dir.filePath("large.json");
  // The file delivers the document through a pipe, so the test can tell whether the window was
  // still answering partway through the read.
  kstest::PipedFile file(path, doc);
  ASSERT_TRUE(file.ok());
  rig.picker.next = ProfileFilePicker::Picked{"large.json", path};
  rig.show(tk::mk<IconSetsView>());
  rig.tapOn(barAdd(rig.t));
  rig.tapOn(byText("Import from file"));
  // Reading happens beside the window's own work, so the set doesn't appear right after the tap.
  // The wait ends as soon as the name shows, or after 200 rounds, when the assertion below fails.
  for (int i = 0; i < 200 && !rig.shows("Large"); ++i) rig.settle();
  EXPECT_TRUE(file.answeredMidway()) << "the window stopped while the file was read";
  ASSERT_TRUE(rig.shows("Large"));
  EXPECT_TRUE(rig.shows("50K"));
  const QList<IconSet> stored = rig.stored();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.front().icons.size(), 50000);
  // The icons are numbered from 0, so the last of 50000 is 49999. Finding it at the end shows the
  // document wasn't cut short.
  EXPECT_EQ(stored.front().icons.last().url, "https://i.example/glyphs/49999.svg");

  // No file is ever created under this name, so opening it fails. The set imported before must
  // still be the only one stored.
  rig.picker.next = ProfileFilePicker::Picked{"gone.json", dir.filePath("gone.json")};
  rig.tapOn(barAdd(rig.t));
  rig.tapOn(byText("Import from file"));
  EXPECT_TRUE(rig.shows("No such file or directory"));
  EXPECT_EQ(rig.stored().size(), 1);
}

TEST(IconSetPreview, SearchesLabelsAndFollowsTheSet) {
  IconSet set = iconSet(1, "Arrows", "", 0, 0);
  // The names are chosen so that "arrow" and "left" each fit two icons but both together fit only
  // the first.
  set.icons = {{"arrow_left.svg", "https://i.example/l.svg"}, {"arrow_right.svg", "https://i.example/r.svg"}, {"left_hand", "https://i.example/h.svg"}};
  IconRig rig({set});
  rig.show(tk::mk<IconSetsView>());
  rig.tapOn(byText("Arrows"));
  ASSERT_TRUE(rig.shows("grid: arrow_left.svg, arrow_right.svg, left_hand"));
  // On this page the rightmost button of the bar opens the search, so the same helper serves here.
  rig.tapOn(barAdd(rig.t));
  // The search ignores case and takes the space for the underscore, so "Arrow LEFT" leaves only
  // "arrow_left.svg" in the grid.
  rig.t.enterText(byType<tessel::TextField>(), "Arrow LEFT");
  rig.settle();
  EXPECT_TRUE(rig.shows("grid: arrow_left.svg"));
  rig.t.enterText(byType<tessel::TextField>(), "nothing");
  rig.settle();
  // The finder looks for part of a text here, so a grid with any icons at all would be found. An
  // empty grid in place of the empty view would be noticed too, since its text also begins with
  // "grid:".
  EXPECT_FALSE(rig.t.exists(byText("grid:", true))) << "no result: the empty view";
  rig.saveAs("icon-preview-empty-light");
}

}  // namespace
}  // namespace ks::views
