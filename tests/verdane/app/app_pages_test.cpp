// The root route table and the start-up gate on the kit root: a stored session opens the home
// shell, none the sign-in stand-in; pages not built yet show the page frame with their label.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/app/app_pages.h"
#include "verdane/ui/home_shell.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/runtime_state.h"
#include "tessel_ui/shell/navigation_sidebar.h"
#include "tessel_ui/surfaces/icons/glyph_painter.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/flex.h"
#include "tests/tessel_ui/support/surface_harness.h"
#include "verdane/providers/view_navigation.h"

#include "../ui/app_harness.h"
#include "../ui/fake_panel.h"

#include <gtest/gtest.h>

namespace ks {
namespace {
using tk::test::byText;
using tk::test::Tester;

using testing::FakePanel;

// Every destination as a page frame with its label; the real pages read services this test has not.
class FrameTable final : public NavigationTable {
 public:
  NavigationItem item(PageLabel label, const QList<NavigationItemMode>& modes) const override {
    auto it = made_.find(label);
    if (it == made_.end())
      it = made_.emplace(label, ui::makeNavigationItem(label, {}, destinationGlyph(label), [label](tk::BuildContext&) {
                          return placeholderPage(pageLabelTitle(label));
                        })).first;
    NavigationItem out = it->second;
    out.modes = modes;
    return out;
  }

 private:
  mutable std::map<PageLabel, NavigationItem> made_;
};

struct Root {
  FrameTable table;
  FakePanel panel;
  std::unique_ptr<sc::Container> container;
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  std::unique_ptr<Tester> t;
  Root(bool signedIn, tk::Size size = {1280, 720}, tessel::Brightness b = tessel::Brightness::light) {
    panel.signedInNow = signedIn;
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(navigationTableProvider, static_cast<const NavigationTable*>(&table)),
        sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(&panel))});
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t = std::make_unique<Tester>(size);
    t->binding().enableSemantics(true);
    RootRoutes routes;
    // The root navigator as the app makes it: every page in a home route.
    tessel::TesselAppSettings s = testing::kitSettings(nav, b);
    s.builder = [](tk::BuildContext&, tk::ViewPtr c) { return testing::viewScoped(std::move(c)); };
    s.home = rootRoutePage("/", routes);
    s.onGenerateRoute = [routes](const QString& name) -> tk::ViewPtr { return rootRoutePage(name, routes); };
    s.pageRoute = &ui::homeRouteFor;
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    t->pumpAndSettle();
  }
  ~Root() {
    t.reset();
    container.reset();
  }
};

TEST(StartupGate, AStoredSessionOpensTheHomeShell) {
  Root r(true);
  EXPECT_TRUE(r.t->exists(tk::test::byType<ui::HomePage>()));
  EXPECT_TRUE(r.t->exists(tk::test::byType<tessel::NavigationSidebar>()));
  EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
  testing::saveToGallery(r.t->renderToImage(), "app_home_desktop_light");
  // A destination's page frame carries its label.
  r.container->notifier(currentPageLabelProvider)->setValue(PageLabel::plans);
  r.t->pump();
  r.t->pump(tk::ms(500));
  EXPECT_GE(r.t->elements(byText("Plans")).size(), 2u);
}

// The semantics nodes named `name` (label or tooltip) that can be tapped, in tree order.
std::vector<tk::SemanticsNode*> tappable(Tester& t, const QString& name) {
  std::vector<tk::SemanticsNode*> out;
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if ((n->config.label == name || n->config.tooltip == name) && n->config.actions.count(tk::SemanticsAction::tap)) out.push_back(n);
    for (auto& c : n->children) walk(c.get());
  };
  if (tk::SemanticsNode* root = t.binding().semantics()->root()) walk(root);
  return out;
}

// The way to the profiles page: the entry right after the dashboard, on the wide rail and in the
// narrow dock, a button named "Profiles" that shows the page.
TEST(StartupGate, TheProfilesPageIsTheEntryAfterTheDashboard) {
  struct Case {
    const char* name;
    tk::Size size;
    bool rail;
  } cases[] = {{"rail", {1280, 720}, true}, {"dock", {420, 800}, false}};
  for (const Case& c : cases) {
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      const QString look = QString("%1_%2").arg(c.name, b == tessel::Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(look.toStdString());
      Root r(true, c.size, b);
      EXPECT_EQ(r.t->exists(tk::test::byType<tessel::NavigationSidebar>()), c.rail);
      const auto dashboard = tappable(*r.t, "Home");
      const auto profiles = tappable(*r.t, "Profiles");
      ASSERT_EQ(dashboard.size(), 1u);
      ASSERT_EQ(profiles.size(), 1u);
      // A destination of the navigation, read as a button.
      EXPECT_TRUE(profiles[0]->config.isButton);
      // Next in the line of entries: below the dashboard on the rail, beside it in the dock.
      if (c.rail) EXPECT_GT(profiles[0]->rect.top, dashboard[0]->rect.top);
      else EXPECT_GT(profiles[0]->rect.left, dashboard[0]->rect.left);
      testing::saveToGallery(r.t->renderToImage(), "app_home_profiles_entry_" + look);
      profiles[0]->config.actions.at(tk::SemanticsAction::tap)();
      r.t->pump();
      r.t->pump(tk::ms(500));
      EXPECT_EQ(r.container->read(shownPageLabelProvider), PageLabel::profiles);
      EXPECT_FALSE(r.t->elements(byText("Profiles")).empty()) << "the page's title";
      testing::saveToGallery(r.t->renderToImage(), "app_home_profiles_page_" + look);
    }
  }
}

TEST(StartupGate, WithoutASessionTheSignInPageShows) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Root r(false, {1280, 720}, b);
    EXPECT_FALSE(r.t->exists(tk::test::byType<ui::HomePage>()));
    EXPECT_TRUE(r.t->exists(byText("Please input your email")));
    EXPECT_FALSE(r.t->elements(byText("Login")).empty());
    EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
    testing::saveToGallery(r.t->renderToImage(),
                           QString("app_login_%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
  }
}

TEST(RootRoutes, AccountPagesShowTheirFramesAndUnknownNamesTheGate) {
  struct Case {
    const char* name;
    const char* title;
  } cases[] = {{"/register", "Register"},
               {"/reset_password", "Reset password"},
               {"/change_password", "Change password"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root r(false);
    r.nav->currentState()->pushNamed(c.name);
    r.t->pumpAndSettle();
    EXPECT_TRUE(r.t->exists(byText(c.title)));
  }
  // Names of pages that other pages open themselves are no routes either.
  for (const char* name : {"/somewhere", "/tickets", "/knowledge", "/customer_service"}) {
    SCOPED_TRACE(name);
    Root r(true);
    r.nav->currentState()->pushNamed(name);
    r.t->pumpAndSettle();
    // The gate replaces itself with a second home shell.
    EXPECT_EQ(r.t->elements(tk::test::byType<ui::HomePage>()).size(), 2u);
    EXPECT_EQ(r.nav->currentState()->history().size(), 2u);
    EXPECT_FALSE(r.t->exists(byText("My tickets")));
    EXPECT_FALSE(r.t->exists(byText("Usage documentation")));
  }
}

// A page over the sign-in page goes back with the back key only: a mouse drag from the window's
// left edge, which takes a card page back, leaves it where it is.
TEST(RootRoutes, ALeftEdgeDragLeavesAPageOverTheSignInPage) {
  struct Case {
    const char* name;
    const char* title;
  } cases[] = {{"/register", "Register"}, {"/reset_password", "Reset password"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root r(false);
    r.nav->currentState()->pushNamed(c.name);
    r.t->pumpAndSettle();
    ASSERT_TRUE(dynamic_cast<ui::HomeRoute*>(r.nav->currentState()->current()));
    r.t->dragFrom({3, 360}, {700, 0}, tk::PointerDeviceKind::mouse, 20);
    r.t->pumpAndSettle();
    EXPECT_EQ(r.nav->currentState()->history().size(), 2u);
    EXPECT_TRUE(r.t->exists(byText(c.title)));
    r.nav->currentState()->maybePop();
    r.t->pumpAndSettle();
    EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
    EXPECT_TRUE(r.t->exists(byText("Please input your email")));
  }
}

// An ended session leaves whatever is open for the sign-in page alone on the stack.
TEST(RootRoutes, AnEndedSessionReplacesTheStackWithTheSignInPage) {
  Root r(true);
  r.nav->currentState()->pushNamed("/change_password");
  r.t->pumpAndSettle();
  ASSERT_EQ(r.nav->currentState()->history().size(), 2u);
  showLoginAfterSessionEnd(r.nav->currentState());
  r.t->pumpAndSettle();
  EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
  EXPECT_FALSE(r.t->exists(tk::test::byType<ui::HomePage>()));
  EXPECT_TRUE(r.t->exists(byText("Please input your email")));
  showLoginAfterSessionEnd(nullptr);  // before the window exists: nothing
}

TEST(NavigationTable, EveryDestinationHasAGlyphAndAPage) {
  AppNavigationTable table;
  for (PageLabel p : {PageLabel::dashboard, PageLabel::proxies, PageLabel::profiles, PageLabel::tools, PageLabel::logs,
                      PageLabel::requests, PageLabel::resources, PageLabel::dns, PageLabel::plans, PageLabel::profile,
                      PageLabel::more}) {
    const NavigationItem item = table.item(p, {NavigationItemMode::mobile});
    EXPECT_TRUE(ui::glyphOf(item)) << enumText(p).toStdString();
    ASSERT_TRUE(ui::pageBuilderOf(item)) << enumText(p).toStdString();
    // Made once: rebuilt tables compare equal.
    EXPECT_EQ(item, table.item(p, {NavigationItemMode::mobile}));
  }
}

// The rail draws the selected destination solid: the marks inside a body (the lines of the
// profile sheet, the stripe of the card) are cut out of it, not drawn in the body's own ink.
TEST(NavigationTable, ASolidGlyphKeepsTheMarksInsideItsBody) {
  const tk::Color ink = tk::Color::fromARGB32(0xFF1030A0);
  struct Case {
    PageLabel page;
    QPointF mark;  // on the 24-unit grid
  } cases[] = {{PageLabel::profiles, {12, 12}}, {PageLabel::plans, {12, 14}}, {PageLabel::requests, {9, 12}},
               {PageLabel::resources, {12, 14}}, {PageLabel::logs, {14, 15}}};
  for (const Case& c : cases) {
    Tester t({96, 96});
    auto painter = std::make_shared<tessel::GlyphPainter>(destinationGlyph(c.page), 1.0, ink);
    t.pumpView(tessel::testing::onPage(tk::mk<tk::CustomPaint>(painter, nullptr, tk::Size(96, 96)),
                                       tessel::testing::pinnedTheme(tessel::Brightness::light)));
    const QImage img = t.renderToImage();
    const QColor at = img.pixelColor((c.mark * 4).toPoint());
    EXPECT_GT(at.lightness(), 200) << enumText(c.page).toStdString() << ": the mark is not cut out";
    EXPECT_LT(img.pixelColor(QPoint(12 * 4, 18 * 4 - 4)).lightness(), 120) << enumText(c.page).toStdString()
                                                                          << ": the body is not solid";
  }
}

// The table's destinations side by side, outlined and solid, in both brightnesses: each draws
// ink inside its own cell and leaves the cell's edge clear.
TEST(NavigationTable, TheTablesGlyphsDrawInsideTheirCells) {
  const PageLabel pages[] = {PageLabel::dashboard, PageLabel::requests, PageLabel::resources, PageLabel::logs,
                             PageLabel::plans,     PageLabel::more,     PageLabel::profile};
  constexpr int kCell = 72;
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const bool dark = b == tessel::Brightness::dark;
    const tk::Color page = dark ? tk::Color::fromARGB32(0xFF121212) : tk::colors::white;
    const tk::Color ink = dark ? tk::Color::fromARGB32(0xFFE0E0FF) : tk::Color::fromARGB32(0xFF1030A0);
    for (const double fill : {0.0, 1.0}) {
      tk::Views row;
      for (PageLabel p : pages)
        row.push_back(tk::mk<tk::CustomPaint>(std::make_shared<tessel::GlyphPainter>(destinationGlyph(p), fill, ink),
                                              nullptr, tk::Size(kCell, kCell)));
      Tester t({kCell * int(std::size(pages)), kCell});
      t.pumpView(tessel::testing::onPage(tk::mk<tk::Row>(std::move(row)), tessel::testing::pinnedTheme(b), page));
      const QImage img = t.renderToImage();
      tessel::testing::saveToGallery(img, QStringLiteral("navigation-glyphs-%1-%2")
                                              .arg(dark ? "dark" : "light", fill > 0 ? "solid" : "outlined"));
      const QColor background = img.pixelColor(0, 0);
      for (size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(enumText(pages[i]).toStdString());
        int inked = 0;
        for (int y = 0; y < kCell; ++y)
          for (int x = 0; x < kCell; ++x) {
            const QColor c = img.pixelColor(int(i) * kCell + x, y);
            const bool differs = std::abs(c.lightness() - background.lightness()) > 60;
            if (differs) ++inked;
            if (x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1) {
              EXPECT_FALSE(differs) << "at " << x << "," << y;
            }
          }
        EXPECT_GT(inked, kCell * kCell / 20);
      }
    }
  }
}

}  // namespace
}  // namespace ks
