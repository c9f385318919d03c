// The home shell on the kit root: its navigation by width (dock, bottom bar, side rail), page
// switches and the far switch, sub-pages in a tab's own navigator and back, the loading overlay
// and the start-up check with its fallback, a window without area; pictures of each state.
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/host/accessibility.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/form_sheet.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/overlays/sheet.h"
#include "verdane/manager/window_manager.h"
#include "tessel_ui/overlays/snap_sheet.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/shell/route_queries.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/view_navigation.h"
#include "tessel_ui/shell/navigation_dock.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/shell/navigation_sidebar.h"
#include "verdane/ui/home_shell.h"
#include "tessel_ui/app.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "platform/toolkit/widgets/snapshot.h"

#include "app_harness.h"
#include "fake_panel.h"

#include <gtest/gtest.h>

namespace ks::ui {
namespace {
using tk::test::byText;
using tk::test::fractionMatching;
using tk::test::Tester;

// One colour per page, so that pictures tell which page is where.
tk::Color pageTint(PageLabel label) {
  switch (label) {
    case PageLabel::dashboard: return tk::Color::fromARGB32(0xFF2E7D32u);
    case PageLabel::plans: return tk::Color::fromARGB32(0xFF1565C0u);
    case PageLabel::more: return tk::Color::fromARGB32(0xFFF9A825u);
    case PageLabel::profile: return tk::Color::fromARGB32(0xFFC62828u);
    default: return tk::Color::fromARGB32(0xFF6A1B9Au);
  }
}

tessel::GlyphPtr dotGlyph() {
  static const auto g = std::make_shared<tessel::Glyph>(
      std::vector<tessel::GlyphShapePtr>{std::make_shared<tessel::GlyphCircle>(12, 12, 7)});
  return g;
}

// Pages that fill with their tint under a text naming them; each notes the keyboard inset it
// was last built with.
class TestTable final : public NavigationTable {
 public:
  NavigationItem item(PageLabel label, const QList<NavigationItemMode>& modes) const override {
    auto it = made_.find(label);
    if (it == made_.end()) {
      auto insets = insets_;
      PageBuilder b = [label, insets](tk::BuildContext&) -> tk::ViewPtr {
        tk::TextStyle style;
        style.fontSize = 14;
        style.color = tk::Color::fromARGB32(0xFFFFFFFFu);
        auto text = tk::mk<tk::Text>(QStringLiteral("page ") + enumName(label), style);
        auto noted = tk::mk<tk::Builder>([label, insets, text](tk::BuildContext& c) -> tk::ViewPtr {
          (*insets)[label] = tk::MediaQuery::of(c).viewInsets.bottom;
          return tk::mk<tk::Align>(tk::Alignment::center(), text);
        });
        return tk::mk<tk::ColoredBox>(pageTint(label), noted);
      };
      it = made_.emplace(label, makeNavigationItem(label, {}, dotGlyph(), b)).first;
    }
    NavigationItem out = it->second;
    out.modes = modes;
    return out;
  }
  // The bottom view inset each page was last built with.
  double insetOf(PageLabel label) const { return insets_->count(label) ? insets_->at(label) : -1; }

 private:
  mutable std::map<PageLabel, NavigationItem> made_;
  std::shared_ptr<std::map<PageLabel, double>> insets_ = std::make_shared<std::map<PageLabel, double>>();
};

using testing::FakePanel;

// Records what the home view asks of its loader; shows the overlay on every signal.
struct LoaderLog {
  QStringList calls;
  SubscriptionLoadingHooks hooks;
};
class RecordingLoader final : public SubscriptionLoading {
 public:
  RecordingLoader(std::shared_ptr<LoaderLog> log) : log_(std::move(log)) {}
  void handlePanelRefresh(const PanelRefresh& s) override {
    log_->calls << QStringLiteral("signal %1").arg(s.tick);
    log_->hooks.onLoadingChanged(true);
  }
  void checkAndLoad(bool force) override { log_->calls << QStringLiteral("load %1").arg(force); }
  void tryDismissLoading() override { log_->calls << QStringLiteral("dismiss"); }

 private:
  std::shared_ptr<LoaderLog> log_;
};

struct Shell {
  TestTable table;
  FakePanel panel;
  std::shared_ptr<LoaderLog> log = std::make_shared<LoaderLog>();
  std::optional<RemoteConfig> remote;
  std::unique_ptr<sc::Container> container;
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  // How far an on-screen keyboard reaches up from the window's bottom.
  tk::ValueNotifier<double> keyboard{0};
  std::unique_ptr<Tester> t;

  struct Options {
    bool fourPages = false;  // a remote configuration with a "More" text adds a fourth destination
    bool floating = true;
    tessel::Brightness brightness = tessel::Brightness::light;
    bool signedIn = false;
    bool signalFirst = false;  // a start-up signal before the first frame
    bool glass = false;
    TabAnimation tabs = TabAnimation::slide;
    bool window = false;  // the window's own keys around the pages (Escape, Control+W)
    bool rtl = false;     // the pages read right to left
  };
  Shell(tk::Size size, bool fourPages = false, bool floating = true,
        tessel::Brightness brightness = tessel::Brightness::light, bool signedIn = false)
      : Shell(size, Options{fourPages, floating, brightness, signedIn}) {}
  Shell(tk::Size size, Options o) {
    const bool fourPages = o.fourPages, floating = o.floating, signedIn = o.signedIn;
    const tessel::Brightness brightness = o.brightness;
    panel.signedInNow = signedIn;
    if (fourPages) {
      RemoteConfig r;
      r.more = QStringLiteral("More");
      remote = r;
    }
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(navigationTableProvider, static_cast<const NavigationTable*>(&table)),
        sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(&panel)),
        sc::overrideWithValue(remoteConfigProvider, remote)});
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    AppSettingProps app;
    app.floatingNavigationBar = floating;
    app.tabAnimation = o.tabs;
    container->notifier(appSettingProvider)->setValue(app);
    t = std::make_unique<Tester>(size);
    auto log = this->log;
    SubscriptionLoadingFactory loader = [log](sc::Container&, SubscriptionLoadingHooks hooks) {
      log->hooks = std::move(hooks);
      return std::make_unique<RecordingLoader>(log);
    };
    if (o.signalFirst) container->notifier(panelRefreshSignalProvider)->notifyStartupSessionReady();
    auto home = tk::mk<HomePage>(loader);
    tessel::TesselAppSettings kit = testing::kitSettings(nav, brightness, o.glass);
    kit.locale = QLocale(QLocale::English);
    if (o.window) {
      WindowEvents events;
      events.rootNavigator = nav;
      kit.builder = [events](tk::BuildContext&, tk::ViewPtr child) {
        return testing::viewScoped(tk::mk<WindowManager>(std::move(child), events));
      };
    } else {
      kit.builder = [](tk::BuildContext&, tk::ViewPtr child) { return testing::viewScoped(std::move(child)); };
    }
    kit.home = home;
    if (o.rtl)
      kit.home = tk::mk<tk::Localizations>(
          QLocale(QLocale::Arabic),
          std::vector<tk::DelegatePtr>{std::make_shared<testing::AppMessagesDelegate>(),
                                       tessel::uiLocalizationsDelegate([](const QLocale&) { return kitLabelsFor(QLocale(QLocale::English)); }),
                                       tk::widgetsLocalizationsDelegate()},
          home);
    auto root = tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(kit)), container.get());
    t->pumpView(tk::mk<tk::ListenableBuilder>(&keyboard, [this](tk::BuildContext& c, const tk::ViewPtr& child) -> tk::ViewPtr {
      tk::MediaQueryData d = tk::MediaQuery::of(c);
      d.viewInsets.bottom = keyboard.value();
      return tk::mk<tk::MediaQuery>(d, child);
    }, root));
    // Not settled: the loading overlay's spinner never stops.
    for (int i = 0; i < 30; ++i) t->pump(tk::ms(16));
  }
  ~Shell() {
    t.reset();
    container.reset();
  }
  void resize(tk::Size size) {
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t->setSize(size);
    t->pumpAndSettle();
  }
  void show(PageLabel label) {
    container->notifier(currentPageLabelProvider)->setValue(label);
    t->pump();
  }
  tk::SemanticsNode* node(const QString& label) {
    t->dumpSemanticsTree();
    return t->binding().semantics() ? t->binding().semantics()->findByLabel(label) : nullptr;
  }
  QImage picture(const QString& name) {
    QImage img = t->renderToImage();
    testing::saveToGallery(img, "home_" + name);
    return img;
  }
};

TEST(HomeFarSwitch, OnlyTheCurrentAndTheTargetNeighbourSwap) {
  EXPECT_TRUE(farSwitchOrder(4, 0, 1).empty());
  EXPECT_TRUE(farSwitchOrder(4, 2, 2).empty());
  EXPECT_EQ(farSwitchOrder(4, 0, 3), (std::vector<int>{2, 1, 0, 3}));
  EXPECT_EQ(farSwitchOrder(5, 4, 0), (std::vector<int>{0, 4, 2, 3, 1}));
  EXPECT_EQ(pageIndexAt({2, 1, 0, 3}, 2), 0);
  EXPECT_EQ(pageIndexAt({}, 2), 2);
}

TEST(HomeLayouts, MobileWithTheDockAndWithTheBottomBar) {
  for (bool floating : {true, false}) {
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      const bool dark = b == tessel::Brightness::dark;
      SCOPED_TRACE(QString("floating %1 dark %2").arg(floating).arg(dark).toStdString());
      Shell s({400, 720}, false, floating, b);
      ASSERT_TRUE(s.t->exists(byText("page dashboard")));
      ASSERT_TRUE(s.t->exists(byText("Home")));
      ASSERT_TRUE(s.t->exists(byText("Plans")));
      ASSERT_TRUE(s.t->exists(byText("My Profile")));
      EXPECT_EQ(s.t->exists(tk::test::byType<tessel::NavigationDock>()), floating);
      EXPECT_EQ(s.t->exists(tk::test::byType<tessel::NavigationBar>()), !floating);
      const QImage img = s.picture(QString("mobile_%1_%2").arg(floating ? "dock" : "bar", dark ? "dark" : "light"));
      // The page fills the top of the window; with the bar it ends above the bar's 64.
      EXPECT_GT(fractionMatching(img, tk::Rect::fromLTWH(0, 0, 400, 300), pageTint(PageLabel::dashboard)), 0.95);
      const tk::Rect labels = s.t->globalRect(byText("Home"));
      EXPECT_GT(labels.top, 720 - 90);
      if (!floating) {
        EXPECT_LT(fractionMatching(img, tk::Rect::fromLTWH(0, 720 - 60, 400, 56), pageTint(PageLabel::dashboard)), 0.05);
      }
      tk::SemanticsNode* home = s.node("Home");
      ASSERT_TRUE(home);
      // One set, the shown page's selected: the dock's and the bar's destinations are selectable
      // buttons.
      const QAccessible::Role role = QAccessible::Button;
      EXPECT_EQ(tk::AccessibilityBridge::roleOf(home->config), role);
      EXPECT_EQ(tk::AccessibilityBridge::roleOf(s.node("Plans")->config), role);
      EXPECT_TRUE(home->config.inMutuallyExclusiveGroup);
      EXPECT_TRUE(home->config.isSelected);
      EXPECT_FALSE(s.node("Plans")->config.isSelected);
      // No side bar: the pages take the whole width.
      EXPECT_EQ(s.container->read(sideWidthProvider), 0.0);
    }
  }
}

TEST(HomeLayouts, LaptopAndDesktopShowTheSideRailBesideThePages) {
  // The rail is 48 wide; on desktop it is extended (the setting's default) to 220.
  struct Case {
    double width;
    const char* name;
    double rail;
  } cases[] = {{700, "laptop", 48}, {1280, "desktop", 220}};
  for (const Case& c : cases) {
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      const bool dark = b == tessel::Brightness::dark;
      SCOPED_TRACE(QString("%1 %2").arg(c.name).arg(dark).toStdString());
      Shell s({c.width, 720}, false, true, b);
      ASSERT_TRUE(s.t->exists(tk::test::byType<tessel::NavigationSidebar>()));
      EXPECT_FALSE(s.t->exists(tk::test::byType<tessel::NavigationDock>()));
      const tk::Rect rail = s.t->globalRect(tk::test::byType<tessel::NavigationSidebar>());
      EXPECT_EQ(rail.left, 0);
      EXPECT_DOUBLE_EQ(rail.width(), c.rail);
      EXPECT_DOUBLE_EQ(s.container->read(sideWidthProvider), c.rail);
      const tk::Rect page = s.t->globalRect(byText("page dashboard"));
      EXPECT_GT(page.left, rail.right);
      const QImage img = s.picture(QString("%1_rail_%2").arg(c.name, dark ? "dark" : "light"));
      EXPECT_LT(fractionMatching(img, tk::Rect::fromLTWH(0, 0, rail.width(), 720), pageTint(PageLabel::dashboard)), 0.01);
      EXPECT_GT(fractionMatching(img, tk::Rect::fromLTWH(rail.right + 4, 100, c.width - rail.right - 8, 500),
                                 pageTint(PageLabel::dashboard)),
                0.9);
      EXPECT_TRUE(s.node("Home")->config.isSelected);
      EXPECT_EQ(tk::AccessibilityBridge::roleOf(s.node("Home")->config), QAccessible::Button);
      EXPECT_EQ(tk::AccessibilityBridge::roleOf(s.node("Plans")->config), QAccessible::Button);
      EXPECT_FALSE(s.node("Plans")->config.isSelected);
    }
  }
}

TEST(HomeLayouts, TheRailStandsAtTheReadingDirectionsStart) {
  struct Case {
    double width;
    const char* name;
    double rail;
    bool rtl;
  } cases[] = {{700, "laptop", 48, false}, {700, "laptop", 48, true}, {1280, "desktop", 220, true}};
  for (const Case& c : cases) {
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      const bool dark = b == tessel::Brightness::dark;
      SCOPED_TRACE(QString("%1 %2 %3").arg(c.name).arg(c.rtl ? "rtl" : "ltr").arg(dark).toStdString());
      Shell::Options o;
      o.floating = true;
      o.brightness = b;
      o.rtl = c.rtl;
      Shell s({c.width, 720}, o);
      const tk::Rect rail = s.t->globalRect(tk::test::byType<tessel::NavigationSidebar>());
      const tk::Rect page = s.t->globalRect(byText("page dashboard"));
      EXPECT_DOUBLE_EQ(rail.width(), c.rail);
      EXPECT_DOUBLE_EQ(c.rtl ? rail.right : rail.left, c.rtl ? c.width : 0.0);
      if (c.rtl) EXPECT_LT(page.right, rail.left);
      else EXPECT_GT(page.left, rail.right);
      EXPECT_DOUBLE_EQ(s.container->read(sideWidthProvider), c.rail);
      const QImage img =
          s.picture(QString("%1_rail_%2_%3").arg(c.name, c.rtl ? "rtl" : "ltr", dark ? "dark" : "light"));
      const double pageLeft = c.rtl ? 4 : rail.right + 4;
      EXPECT_GT(fractionMatching(img, tk::Rect::fromLTWH(pageLeft, 100, c.width - c.rail - 8, 500),
                                 pageTint(PageLabel::dashboard)),
                0.9);
    }
  }
}

TEST(HomeLayouts, OnlyTheDesktopSideBarFollowsAndTogglesTheExpandedSetting) {
  struct Case {
    double width;
    bool expanded;
    double rail;
  } cases[] = {{700, true, 48}, {1280, false, 48}, {1280, true, 220}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 %2").arg(c.width).arg(c.expanded).toStdString());
    Shell s({c.width, 720});
    s.container->notifier(appSettingProvider)->update([&](AppSettingProps p) {
      p.sidebarExpanded = c.expanded;
      return p;
    });
    s.t->pumpAndSettle();
    EXPECT_DOUBLE_EQ(s.t->globalRect(tk::test::byType<tessel::NavigationSidebar>()).width(), c.rail);
    const bool desktop = c.width > 840;
    // The toggle sits first in the rail; it flips the setting on desktop only.
    s.t->tapAt({24, 6 + 3 + 20});
    s.t->pumpAndSettle();
    EXPECT_EQ(s.container->read(appSettingProvider).sidebarExpanded, desktop ? !c.expanded : c.expanded);
    if (desktop) EXPECT_DOUBLE_EQ(s.t->globalRect(tk::test::byType<tessel::NavigationSidebar>()).width(), c.expanded ? 48 : 220);
    else s.t->tapAt({600, 400});  // closes the overlay copy the toggle opened
  }
}

TEST(HomeLayouts, TheRailAndThePageKeepTheirStateAcrossLayoutChanges) {
  Shell s({700, 720});
  std::weak_ptr<const bool> page = s.t->element(byText("page dashboard"))->lifeToken();
  s.resize({400, 720});  // mobile: the rail hides and leaves
  EXPECT_FALSE(s.t->exists(tk::test::byType<tessel::NavigationSidebar>()));
  s.container->notifier(viewSizeProvider)->setValue(ViewSize{700, 720});
  s.t->setSize({700, 720});
  s.t->pump(tk::ms(16));
  s.t->pump(tk::ms(100));  // the rail is sliding in
  std::weak_ptr<const bool> rail = s.t->element(tk::test::byType<tessel::NavigationSidebar>())->lifeToken();
  s.t->pumpAndSettle();
  EXPECT_FALSE(rail.expired());
  EXPECT_FALSE(page.expired());
  EXPECT_DOUBLE_EQ(s.t->globalRect(tk::test::byType<tessel::NavigationSidebar>()).width(), 48);
}

TEST(HomeSwitching, TappingADestinationShowsItsPageAndSelectsIt) {
  Shell s({1280, 720});
  s.t->tap(byText("Plans"));
  s.t->pumpAndSettle();
  EXPECT_EQ(s.container->read(currentPageLabelProvider), PageLabel::plans);
  const QImage img = s.t->renderToImage();
  EXPECT_GT(fractionMatching(img, tk::Rect::fromLTWH(400, 200, 400, 300), pageTint(PageLabel::plans)), 0.95);
  EXPECT_TRUE(s.node("Plans")->config.isSelected);
  EXPECT_FALSE(s.node("Home")->config.isSelected);
}

// On the flat bottom bar the newly selected destination's glyph fills in over its animation (and
// the one left empties), as on the side rail, instead of switching at once.
TEST(HomeSwitching, TheFlatBarsGlyphsFillAndEmptyOverTheirAnimation) {
  Shell s({400, 720}, false, false);
  ASSERT_TRUE(s.t->exists(tk::test::byType<tessel::NavigationBar>()));
  // The fill of the bar's glyph above the label `label`.
  auto fillOver = [&s](const char* label) {
    const double x = s.t->globalRect(byText(label)).center().dx;
    double fill = -1, nearest = 1e9;
    for (tk::Element* e : s.t->elements(tk::test::descendant(tk::test::byType<tessel::NavigationBar>(), tk::test::byType<tessel::GlyphIcon>()))) {
      const tk::Rect r = s.t->globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
      if (std::abs(r.center().dx - x) < nearest) {
        nearest = std::abs(r.center().dx - x);
        fill = static_cast<const tessel::GlyphIcon&>(e->view()).fill.value_or(0);
      }
    }
    return fill;
  };
  EXPECT_EQ(fillOver("Home"), 1);
  EXPECT_EQ(fillOver("Plans"), 0);
  s.t->tap(byText("Plans"));
  s.t->pump();
  s.t->pump(tk::ms(120));
  for (const char* label : {"Home", "Plans"}) {
    SCOPED_TRACE(label);
    EXPECT_GT(fillOver(label), 0.02);
    EXPECT_LT(fillOver(label), 0.98);
  }
  s.t->pumpAndSettle();
  EXPECT_EQ(fillOver("Home"), 0);
  EXPECT_EQ(fillOver("Plans"), 1);
}

TEST(HomeSwitching, AFarSwitchOnMobileCrossesOnePageAndEndsInPlace) {
  Shell s({400, 720}, true);
  ASSERT_TRUE(s.t->exists(byText("More")));
  s.show(PageLabel::profile);
  // Midway only the first and the fourth page are on screen, side by side.
  s.t->pump(tk::ms(100));
  const QImage mid = s.t->renderToImage();
  const double first = fractionMatching(mid, tk::Rect::fromLTWH(0, 0, 400, 500), pageTint(PageLabel::dashboard));
  const double last = fractionMatching(mid, tk::Rect::fromLTWH(0, 0, 400, 500), pageTint(PageLabel::profile));
  EXPECT_GT(first, 0.05);
  EXPECT_GT(last, 0.05);
  EXPECT_GT(first + last, 0.97);
  s.t->pumpAndSettle();
  EXPECT_GT(fractionMatching(s.t->renderToImage(), tk::Rect::fromLTWH(0, 0, 400, 500), pageTint(PageLabel::profile)),
            0.97);
  // Every page is back at its own position: the neighbour switches without a swap.
  s.show(PageLabel::more);
  s.t->pumpAndSettle();
  EXPECT_GT(fractionMatching(s.t->renderToImage(), tk::Rect::fromLTWH(0, 0, 400, 500), pageTint(PageLabel::more)),
            0.97);
}

// The fade: the page stays in place while the pager moves (it moves back by its own width) and
// crosses over in opacity; each page paints through its own glass host inside the snapshot, so
// glass on it refracts the page.
TEST(HomeSwitching, TheFadeCrossesInPlaceAndEachPageHasItsOwnGlassHost) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark})
  for (bool glass : {false, true}) {
    const bool dark = b == tessel::Brightness::dark;
    SCOPED_TRACE(QString("dark %1 glass %2").arg(dark).arg(glass).toStdString());
    Shell::Options o;
    o.brightness = b;
    o.glass = glass;
    o.tabs = TabAnimation::fade;
    Shell s({400, 720}, o);
    s.show(PageLabel::plans);
    s.t->pump(tk::ms(110));  // half of the 220 ms fade
    const QImage mid = s.picture(QString("fade_mid_%1%2").arg(dark ? "dark" : "light", glass ? "_glass" : ""));
    // Across the whole width one blend of the two: neither page has slid aside.
    const tk::Color blend = tk::test::pixelAt(mid, {20, 250});
    EXPECT_GT(fractionMatching(mid, tk::Rect::fromLTWH(0, 0, 400, 500), blend, 0.03), 0.95);
    EXPECT_LT(fractionMatching(mid, tk::Rect::fromLTWH(0, 0, 400, 500), pageTint(PageLabel::dashboard), 0.04), 0.05);
    EXPECT_LT(fractionMatching(mid, tk::Rect::fromLTWH(0, 0, 400, 500), pageTint(PageLabel::plans), 0.04), 0.05);
    s.t->pumpAndSettle();
    EXPECT_GT(fractionMatching(s.t->renderToImage(), tk::Rect::fromLTWH(0, 0, 400, 500), pageTint(PageLabel::plans)), 0.97);
    // Above the page, its glass host comes before the snapshot that may stand in for it.
    int host = -1, snapshot = -1, depth = 0;
    for (tk::Element* e = s.t->element(byText("page plans")); e; e = e->parent(), ++depth) {
      if (host < 0 && dynamic_cast<const tessel::LiquidGlassHost*>(&e->view())) host = depth;
      if (snapshot < 0 && dynamic_cast<const tk::SnapshotView*>(&e->view())) snapshot = depth;
    }
    ASSERT_GE(host, 0);
    ASSERT_GE(snapshot, 0);
    EXPECT_LT(host, snapshot);
  }
}

TEST(HomeSwitching, ALabelNotAmongTheItemsShowsTheFirstPage) {
  Shell s({400, 720});
  s.show(PageLabel::requests);
  s.t->pumpAndSettle();
  EXPECT_GT(fractionMatching(s.t->renderToImage(), tk::Rect::fromLTWH(0, 0, 400, 400), pageTint(PageLabel::dashboard)),
            0.97);
  EXPECT_TRUE(s.node("Home")->config.isSelected);
}

tk::TextStyle subPageStyle() {
  tk::TextStyle style;
  style.fontSize = 14;
  style.color = tk::Color::fromARGB32(0xFFFFFFFFu);
  return style;
}

// A sub-page pushed from a destination's page.
void pushSubPage(Shell& s, const QString& page) {
  tk::BuildContext* ctx = s.t->element(byText(page));
  auto route = std::make_shared<tessel::CardPageRoute>([](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<tk::ColoredBox>(pageTint(PageLabel::resources), tk::mk<tk::Center>(tk::mk<tk::Text>("sub-page", subPageStyle())));
  });
  tk::Navigator::of(*ctx)->push(route);
  s.t->pumpAndSettle();
}

TEST(HomeSubPages, OnWideLayoutsASubPageStaysBesideTheRailAndBackPopsIt) {
  Shell s({1280, 720});
  pushSubPage(s, "page dashboard");
  ASSERT_TRUE(s.t->exists(byText("sub-page")));
  EXPECT_TRUE(s.t->exists(tk::test::byType<tessel::NavigationSidebar>()));
  const tk::Rect rail = s.t->globalRect(tk::test::byType<tessel::NavigationSidebar>());
  EXPECT_GT(s.t->globalRect(byText("sub-page")).left, rail.right);
  s.picture("desktop_subpage_light");
  EXPECT_EQ(s.nav->currentState()->history().size(), 1u);
  s.nav->currentState()->maybePop();
  s.t->pumpAndSettle();
  EXPECT_FALSE(s.t->exists(byText("sub-page")));
  EXPECT_EQ(s.nav->currentState()->history().size(), 1u);
  // With nothing open, back never pops the home route.
  s.nav->currentState()->maybePop();
  s.t->pumpAndSettle();
  EXPECT_EQ(s.nav->currentState()->history().size(), 1u);
  EXPECT_TRUE(s.t->exists(byText("page dashboard")));
}

// A tab's own navigator starts at a root page route, over which a sub-page moves in; the arrow
// keys cross from a rail entry into the page where nothing lies further inside the rail, and back.
TEST(HomeSubPages, TabRootsAreRootPagesAndTheArrowsCrossBetweenRailAndPage) {
  tk::FocusNode box("sub-page box");  // outlives the shell
  Shell s({1280, 720});
  tk::Element* page = s.t->element(byText("page dashboard"));
  EXPECT_TRUE(dynamic_cast<tessel::RootPageRoute*>(tk::ModalRoute::of(*page))) << "the tab's root is not a root page";
  auto route = std::make_shared<tessel::CardPageRoute>([&box](tk::BuildContext&) -> tk::ViewPtr {
    auto focus = tk::mk<tk::Focus>(tk::mk<tk::SizedBox>(120, 60), &box);
    return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(8, 30, 0, 0), focus));
  });
  tk::Navigator::of(*page)->push(route);
  s.t->pumpAndSettle();
  // The keyboard on the rail's "Home" entry, beside the page's box.
  bool onHome = false;
  for (int i = 0; i < 12 && !onHome; ++i) {
    s.t->sendKey(Qt::Key_Tab);
    s.t->pump();
    onHome = s.node("Home") && s.node("Home")->config.isFocused;
  }
  ASSERT_TRUE(onHome) << s.t->dumpSemanticsTree().toStdString();
  EXPECT_TRUE(s.t->sendKey(Qt::Key_Right));
  s.t->pump();
  EXPECT_TRUE(box.hasPrimaryFocus()) << "the arrow did not cross into the page";
  const tk::Rect rail = s.t->globalRect(tk::test::byType<tessel::NavigationSidebar>());
  auto onRail = [&] {
    tk::FocusNode* f = tk::FocusManager::instance().primaryFocus();
    return f && f != &box && f->rect().right <= rail.right + 0.5;
  };
  EXPECT_TRUE(s.t->sendKey(Qt::Key_Left));
  s.t->pump();
  EXPECT_TRUE(onRail()) << "the arrow did not come back to the rail";
  // Nothing further left: the key is not taken and the keyboard stays.
  tk::FocusNode* before = tk::FocusManager::instance().primaryFocus();
  EXPECT_FALSE(s.t->sendKey(Qt::Key_Left));
  s.t->pump();
  EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), before);
  s.nav->currentState()->maybePop();
  s.t->pumpAndSettle();
}

// Choosing a page with the keyboard on the rail leaves the keyboard on the chosen entry, so that
// moving on through the rail goes on from there.
TEST(HomeSubPages, AKeyboardChoiceOnTheRailKeepsTheFocusOnTheRail) {
  Shell s({1280, 720});
  bool onPlans = false;
  for (int i = 0; i < 12 && !onPlans; ++i) {
    s.t->sendKey(Qt::Key_Tab);
    s.t->pump();
    onPlans = s.node("Plans") && s.node("Plans")->config.isFocused;
  }
  ASSERT_TRUE(onPlans) << s.t->dumpSemanticsTree().toStdString();
  s.t->sendKey(Qt::Key_Space);
  s.t->pumpAndSettle();
  EXPECT_EQ(s.container->read(currentPageLabelProvider), PageLabel::plans);
  EXPECT_TRUE(s.node("Plans")->config.isFocused) << s.t->dumpSemanticsTree().toStdString();
}

// A field that holds what is typed into it, as a form's field does.
class OwnField : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};
class OwnFieldState : public tk::State<OwnField> {
 public:
  tk::ViewPtr build(tk::BuildContext&) override {
    auto field = tk::mk<tessel::TextField>(&text_);
    field->autofocus = true;
    return field;
  }

 private:
  tk::TextEditingController text_;
};
std::unique_ptr<tk::StateBase> OwnField::createState() const { return std::make_unique<OwnFieldState>(); }

// Opens a sub-page over the tab page showing `pageText` and a form sheet on it (on the tab page
// itself without `subPage`), and types "ab". Answers the sub-page's push, or the form's; `typed`
// tells whether the form still holds the text.
rt::Future<std::any> openTypedForm(Shell& s, const char* pageText, bool subPage = true) {
  tk::BuildContext* page = s.t->element(byText(pageText));
  rt::Future<std::any> pushed;
  if (subPage) {
    auto sub = tk::mk<tk::ColoredBox>(pageTint(PageLabel::resources), tk::mk<tk::Center>(tk::mk<tk::Text>("sub-page", subPageStyle())));
    pushed = tessel::BaseNavigator::push(*page, sub);
    s.t->pumpAndSettle();
    page = s.t->element(byText("sub-page"));
  }
  auto form = tessel::showFormSheet([](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<tk::SizedBox>(300, 200, tk::mk<tk::Center>(tk::mk<OwnField>()));
  }, *page);
  if (!subPage) pushed = form;
  s.t->pumpAndSettle();
  s.t->sendKey(Qt::Key_A, {}, "a");
  s.t->sendKey(Qt::Key_B, {}, "b");
  s.t->pumpAndSettle();
  return pushed;
}
bool typed(Shell& s) {
  auto fields = s.t->elements(tk::test::byType<tk::EditableText>());
  return fields.size() == 1 && static_cast<const tk::EditableText&>(fields[0]->view()).controller->text() == "ab";
}

// A form open on a sub-page of a tab, with text typed, is still there, text and all, when the
// user comes back to the tab after another one, whether the pages slide or fade. (A form in a
// sheet holds the whole window: its scrim covers the rail, see below.)
TEST(HomeSubPages, AFormOpenInATabOutlastsAVisitToAnother) {
  for (TabAnimation motion : {TabAnimation::slide, TabAnimation::fade}) {
    const QString name = motion == TabAnimation::fade ? "fade" : "slide";
    SCOPED_TRACE(name.toStdString());
    Shell s({1280, 720});
    s.container->notifier(appSettingProvider)->update([motion](AppSettingProps p) {
      p.tabAnimation = motion;
      return p;
    });
    s.t->tap(byText("Plans"));
    s.t->pumpAndSettle();
    tk::BuildContext* page = s.t->element(byText("page plans"));
    auto form = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Text>("sub-page", subPageStyle()), tk::mk<tk::SizedBox>(300, 60, tk::mk<OwnField>())});
    form->mainAxisSize = tk::MainAxisSize::min;
    auto sub = tk::mk<tk::ColoredBox>(pageTint(PageLabel::resources), tk::mk<tk::Center>(form));
    tessel::BaseNavigator::push(*page, sub);
    s.t->pumpAndSettle();
    s.t->sendKey(Qt::Key_A, {}, "a");
    s.t->sendKey(Qt::Key_B, {}, "b");
    s.t->pumpAndSettle();
    ASSERT_TRUE(typed(s));
    std::weak_ptr<const bool> subPage = s.t->element(byText("sub-page"))->lifeToken();
    std::weak_ptr<const bool> field = s.t->element(tk::test::byType<tk::EditableText>())->lifeToken();
    s.picture("desktop_form_open_" + name);
    s.t->tap(byText("Home"));
    s.t->pumpAndSettle();
    ASSERT_EQ(s.container->read(shownPageLabelProvider), PageLabel::dashboard);
    s.t->tap(byText("Plans"));
    s.t->pumpAndSettle();
    s.picture("desktop_form_back_" + name);
    EXPECT_FALSE(subPage.expired()) << "the sub-page was built anew";
    EXPECT_FALSE(field.expired()) << "the form was built anew";
    EXPECT_TRUE(typed(s)) << "the form's text is gone";
  }
}

// A form sheet open on a tab's sub-page or on the tab's page itself, text typed, stays where the
// user is when the window crosses to the narrow layout and back, opened wide or narrow: a bottom
// sheet narrow and a form sheet wide, over the whole window either way, above the sub-page (over
// the whole window narrow, beside the rail wide), the same page and field with the text typed.
TEST(HomeSubPages, AFormOpenInATabOutlastsAWidthChange) {
  const tk::Size wide{1280, 720}, narrow{400, 720};
  for (bool subPage : {true, false}) {
    for (bool startWide : {true, false}) {
      SCOPED_TRACE(subPage ? "on a sub-page" : "on the tab's page");
      SCOPED_TRACE(startWide ? "opened wide" : "opened narrow");
      Shell s(startWide ? wide : narrow);
      s.show(PageLabel::profile);
      s.t->pumpAndSettle();
      auto result = openTypedForm(s, "page profile", subPage);
      ASSERT_TRUE(typed(s));
      std::weak_ptr<const bool> page = s.t->element(byText(subPage ? "sub-page" : "page profile"))->lifeToken();
      std::weak_ptr<const bool> field = s.t->element(tk::test::byType<tk::EditableText>())->lifeToken();
      for (tk::Size size : {startWide ? narrow : wide, startWide ? wide : narrow}) {
        const bool isWide = size.width > 600;
        s.resize(size);
        const QString name = QStringLiteral("form%1_%2_to_%3").arg(subPage ? "" : "_on_tab", startWide ? "wide" : "narrow", isWide ? "wide" : "narrow");
        s.picture(name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(page.expired()) << "the page was built anew";
        EXPECT_FALSE(field.expired()) << "the form was built anew";
        EXPECT_TRUE(typed(s)) << "the form's text is gone";
        // Laid out in its new place: inside the window, in the lower half on the narrow sheet.
        const tk::Rect field = s.t->globalRect(tk::test::byType<tk::EditableText>());
        EXPECT_GE(field.left, 0);
        EXPECT_LE(field.right, size.width);
        if (!isWide) {
          EXPECT_GT(field.top, size.height / 2);
        }
        // The sub-page over the home route narrow, in the tab's navigator wide; its form above it
        // over the whole window either way, in the sheet of the layout.
        EXPECT_EQ(s.nav->currentState()->history().size(), isWide || !subPage ? 2u : 3u);
        tk::ModalRoute* form = tessel::routeOf(*s.t->element(tk::test::byType<tk::EditableText>()));
        EXPECT_EQ(form, s.nav->currentState()->history().back()) << "the form lies under its page";
        if (isWide) {
          EXPECT_TRUE(dynamic_cast<tessel::FormSheetRoute*>(form)) << "not a form sheet wide";
          EXPECT_TRUE(s.t->exists(tk::test::byType<tessel::NavigationSidebar>()));
        } else {
          EXPECT_TRUE(dynamic_cast<tessel::SnapSheetRoute*>(form)) << "not a bottom sheet narrow";
        }
      }
      EXPECT_FALSE(result.isDone());
      EXPECT_TRUE(s.t->takeErrors().empty());
    }
  }
}

// A side sheet or a form sheet opened from a tab's sub-page beside the rail dims the rail with
// the page (light and dark, glass off and on), and a tap on the rail meets the scrim: the tab
// stays and the sheet closes.
TEST(HomeSubPages, ASheetsScrimCoversTheRailToo) {
  enum class Kind { side, form };
  for (Kind kind : {Kind::side, Kind::form}) {
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      for (bool glass : {false, true}) {
        const QString name = QStringLiteral("desktop_%1_sheet_scrim_%2_glass_%3")
                                 .arg(kind == Kind::side ? "side" : "form", b == tessel::Brightness::dark ? "dark" : "light",
                                      glass ? "on" : "off");
        SCOPED_TRACE(name.toStdString());
        Shell::Options o;
        o.brightness = b;
        o.glass = glass;
        Shell s({1280, 720}, o);
        s.t->tap(byText("Plans"));
        s.t->pumpAndSettle();
        const tk::Rect rail = s.t->globalRect(tk::test::byType<tessel::NavigationSidebar>());
        const tk::Rect strip = tk::Rect::fromLTWH(0, 690, rail.width(), 20);  // below the rail's entries
        const QImage before = s.t->renderToImage();
        const tk::Color railColor = tk::test::pixelAt(before, strip.center());
        ASSERT_GT(fractionMatching(before, strip, railColor), 0.95);
        tk::BuildContext* page = s.t->element(byText("page plans"));
        auto sub = tk::mk<tk::ColoredBox>(pageTint(PageLabel::resources), tk::mk<tk::Center>(tk::mk<tk::Text>("sub-page", subPageStyle())));
        tessel::BaseNavigator::push(*page, sub);
        s.t->pumpAndSettle();
        auto content = [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(300, 200, tk::mk<tk::Center>(tk::mk<tk::Text>("in the sheet"))); };
        tk::BuildContext* at = s.t->element(byText("sub-page"));
        if (kind == Kind::side) (void)tessel::showSheet(content, *at);
        else (void)tessel::showFormSheet(content, *at);
        s.t->pumpAndSettle();
        ASSERT_TRUE(s.t->exists(byText("in the sheet")));
        const QImage shown = s.picture(name);
        EXPECT_LT(fractionMatching(shown, strip, railColor, 0.01), 0.05) << "the rail is left bright";
        const auto luminance = [](tk::Color c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
        EXPECT_LT(luminance(tk::test::pixelAt(shown, strip.center())), luminance(railColor));
        s.t->tap(byText("Home"));
        s.t->pumpAndSettle();
        EXPECT_EQ(s.container->read(shownPageLabelProvider), PageLabel::plans);
        EXPECT_FALSE(s.t->exists(byText("in the sheet")));
        EXPECT_TRUE(s.t->exists(byText("sub-page")));
      }
    }
  }
}

TEST(HomeSubPages, OnMobileASubPageCoversTheWholeWindow) {
  Shell s({400, 720});
  pushSubPage(s, "page dashboard");
  EXPECT_EQ(s.nav->currentState()->history().size(), 2u);
  EXPECT_GT(fractionMatching(s.t->renderToImage(), tk::Rect::fromLTWH(0, 600, 400, 120), pageTint(PageLabel::resources)),
            0.95);
  s.picture("mobile_subpage_light");
}

// A page titled `text` in its tint, pushed the way the app opens pages from the page showing
// `from`; with `picked`, a "Language" button on it opens a menu whose "Korean" notes its pick.
rt::Future<std::any> pushTitled(Shell& s, const QString& from, const QString& text, std::vector<QString>* picked = nullptr) {
  tk::Views column{tk::mk<tk::Text>(text, subPageStyle())};
  if (picked) {
    column.push_back(tk::mk<tessel::PopupAnchor>(
        [](std::function<void()> open) -> tk::ViewPtr {
          auto r = tk::mk<tessel::PressRegion>(tk::mk<tk::SizedBox>(120, 40, tk::mk<tk::Text>("Language", subPageStyle())));
          r->onTap = open;
          return r;
        },
        [picked](tk::BuildContext&) {
          auto korean = std::make_shared<tessel::PopupMenuItem>();
          korean->label = "Korean";
          korean->onTap = [picked] { picked->push_back("Korean"); };
          return tk::mk<tessel::PopupMenu>(std::vector<tessel::PopupMenuItemPtr>{korean});
        }));
  }
  auto col = tk::mk<tk::Column>(std::move(column));
  col->mainAxisSize = tk::MainAxisSize::min;
  auto page = tk::mk<tk::ColoredBox>(pageTint(PageLabel::resources), tk::mk<tk::Center>(col));
  auto pushed = tessel::BaseNavigator::push(*s.t->element(byText(from)), page);
  s.t->pumpAndSettle();
  return pushed;
}

// The route the page showing `text` is in, and whether that is the root navigator's top route.
bool onTopOfTheWindow(Shell& s, const QString& text) {
  tk::BuildContext* at = s.t->element(byText(text));
  return at && tessel::routeOf(*at) == s.nav->currentState()->history().back();
}

// Proxies opened from Home narrow, the window widened, Tools and Theme opened on My Profile, back
// on Home, narrowed again: Home's page shows over the window, My Profile keeps its own pages and
// shows them (Theme over Tools) when its tab is shown; widened, each tab has its pages again.
TEST(HomeSubPages, AfterAWidthChangeTheShownTabShowsItsOwnPagesAndTheOthersKeepTheirs) {
  const tk::Size wide{1280, 720}, narrow{400, 720};
  Shell s(narrow);
  auto proxies = pushTitled(s, "page dashboard", "proxies");
  s.resize(wide);
  s.show(PageLabel::profile);
  s.t->pumpAndSettle();
  pushTitled(s, "page profile", "tools");
  pushTitled(s, "tools", "theme");
  s.show(PageLabel::dashboard);
  s.t->pumpAndSettle();
  ASSERT_TRUE(s.t->exists(byText("proxies")));
  s.resize(narrow);
  s.picture("narrowed_shown_tab_pages");
  ASSERT_TRUE(s.t->exists(byText("proxies")));
  EXPECT_TRUE(onTopOfTheWindow(s, "proxies")) << "another tab's page lies over the shown one's";
  EXPECT_EQ(s.nav->currentState()->history().size(), 2u) << "another tab's pages went over the window";
  // Back from Proxies: Home; then My Profile shows its own pages, Theme on top.
  s.nav->currentState()->maybePop();
  s.t->pumpAndSettle();
  EXPECT_TRUE(proxies.isDone());
  EXPECT_EQ(s.nav->currentState()->history().size(), 1u);
  s.show(PageLabel::profile);
  s.t->pumpAndSettle();
  EXPECT_TRUE(onTopOfTheWindow(s, "theme"));
  EXPECT_EQ(s.nav->currentState()->history().size(), 3u);
  s.nav->currentState()->maybePop();
  s.t->pumpAndSettle();
  EXPECT_TRUE(onTopOfTheWindow(s, "tools"));
  s.resize(wide);
  EXPECT_TRUE(s.t->exists(byText("tools")));
  EXPECT_EQ(s.nav->currentState()->history().size(), 1u) << "a page stayed over the rail";
  EXPECT_TRUE(s.t->takeErrors().empty());
}

// A menu opened on a page over the narrow window stays with it widened (the page beside the
// rail); narrowed again, the page comes over the window above it and the menu goes with its old
// place: nothing of it lies under the page to come back over another one, and the page's button
// opens it anew.
TEST(HomeSubPages, AMenuGoesWithThePresentationOfThePageItWasOpenedOn) {
  const tk::Size wide{1280, 720}, narrow{400, 720};
  std::vector<QString> picked;
  Shell s(narrow);
  s.show(PageLabel::profile);
  s.t->pumpAndSettle();
  pushTitled(s, "page profile", "tools", &picked);
  s.t->tap(byText("Language"));
  s.t->pumpAndSettle();
  ASSERT_TRUE(s.t->exists(byText("Korean")));
  s.resize(wide);
  EXPECT_TRUE(s.t->exists(byText("Korean"))) << "widened, the menu is gone";
  s.resize(narrow);
  s.picture("menu_after_crossing_back");
  EXPECT_FALSE(s.t->exists(byText("Korean"))) << "the menu lies under its page";
  EXPECT_TRUE(onTopOfTheWindow(s, "tools"));
  for (tk::Route* r : s.nav->currentState()->history())
    EXPECT_FALSE(dynamic_cast<tessel::AnchoredPopupRoute*>(r)) << "the menu's route is left on the window";
  // A page over it, widened: no menu floats over that page.
  pushTitled(s, "tools", "requests");
  s.resize(wide);
  EXPECT_FALSE(s.t->exists(byText("Korean")));
  s.nav->currentState()->maybePop();  // nothing over the rail: the tab's page goes
  s.t->pumpAndSettle();
  ASSERT_TRUE(s.t->exists(byText("Language")));
  s.t->tap(byText("Language"));
  s.t->pumpAndSettle();
  ASSERT_TRUE(s.t->exists(byText("Korean"))) << "the button does not open the menu anew";
  s.t->tap(byText("Korean"));
  s.t->pumpAndSettle();
  EXPECT_EQ(picked, std::vector<QString>{"Korean"});
  EXPECT_TRUE(s.t->takeErrors().empty());
}

// The window's Escape on a sub-page beside the rail goes back as the page's back arrow does, with
// the keyboard on the page or on the rail, at the laptop and the desktop width; on the tab's own
// page it changes nothing (the window stays); a page over the whole shell goes first, and the
// sub-page under it stays; on a narrow window the pages are the root navigator's and Escape still goes back.
TEST(HomeKeyboard, EscapeGoesBackOnASubPageBesideTheRail) {
  struct Case {
    const char* name;
    tk::Size size;
    bool fromRail;
    bool overShell;
  };
  const Case cases[] = {{"desktop, the page", {1280, 720}, false, false},
                        {"laptop, the page", {800, 600}, false, false},
                        {"desktop, the rail", {1280, 720}, true, false},
                        {"desktop, a page over the shell", {1280, 720}, false, true},
                        {"narrow, the page", {400, 720}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell::Options o;
    o.window = true;
    Shell s(c.size, o);
    auto proxies = pushTitled(s, "page dashboard", "proxies");
    pushTitled(s, "proxies", "detail");
    if (c.fromRail) {
      s.t->tap(byText("Home"));
      s.t->pumpAndSettle();
      ASSERT_TRUE(s.t->exists(byText("detail")));
    }
    if (c.overShell) {
      // A page of the window's own (no key handling of its own) over the whole shell.
      s.nav->currentState()->push(std::make_shared<tk::PageRouteBuilder>(
          [](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr {
            return tk::mk<tk::Focus>(tk::mk<tk::ColoredBox>(pageTint(PageLabel::resources),
                                                            tk::mk<tk::Center>(tk::mk<tk::Text>("over the shell", subPageStyle()))));
          },
          tk::RouteSettings{}));
      s.t->pumpAndSettle();
      ASSERT_TRUE(s.t->exists(byText("over the shell")));
      EXPECT_TRUE(s.t->sendKey(Qt::Key_Escape));
      s.t->pumpAndSettle();
      EXPECT_FALSE(s.t->exists(byText("over the shell"))) << "Escape did not take the window's page away";
      EXPECT_TRUE(s.t->exists(byText("detail"))) << "Escape took the tab's page under it away too";
    }
    EXPECT_TRUE(s.t->sendKey(Qt::Key_Escape));
    s.t->pumpAndSettle();
    EXPECT_FALSE(s.t->exists(byText("detail")));
    EXPECT_TRUE(s.t->exists(byText("proxies")));
    s.t->sendKey(Qt::Key_Escape);
    s.t->pumpAndSettle();
    EXPECT_TRUE(proxies.isDone()) << "the second Escape did not go back";
    EXPECT_TRUE(s.t->exists(byText("page dashboard")));
    s.t->sendKey(Qt::Key_Escape);
    s.t->pumpAndSettle();
    EXPECT_EQ(s.nav->currentState()->history().size(), 1u);
    EXPECT_TRUE(s.t->exists(byText("page dashboard")));
    EXPECT_TRUE(s.t->takeErrors().empty());
  }
}

// A hidden tab keeps its layout while the shown one has the on-screen keyboard; once shown, it
// follows the keyboard down.
TEST(HomeKeyboard, AHiddenPageKeepsItsBottomInsetWhileTheShownOneHasTheKeyboard) {
  for (tk::Size size : {tk::Size{400, 720}, tk::Size{1280, 720}}) {
    SCOPED_TRACE(size.width);
    Shell s(size);
    s.show(PageLabel::plans);
    s.t->pumpAndSettle();
    s.show(PageLabel::dashboard);
    s.t->pumpAndSettle();
    s.keyboard.setValue(280);
    s.t->pumpAndSettle();
    EXPECT_DOUBLE_EQ(s.table.insetOf(PageLabel::dashboard), 280);
    EXPECT_DOUBLE_EQ(s.table.insetOf(PageLabel::plans), 0);
    s.show(PageLabel::plans);
    s.t->pumpAndSettle();
    EXPECT_DOUBLE_EQ(s.table.insetOf(PageLabel::plans), 0) << "a page rose under a keyboard opened for another";
    s.keyboard.setValue(120);
    s.t->pumpAndSettle();
    EXPECT_DOUBLE_EQ(s.table.insetOf(PageLabel::plans), 0);
    s.keyboard.setValue(0);
    s.t->pumpAndSettle();
    EXPECT_DOUBLE_EQ(s.table.insetOf(PageLabel::plans), 0);
    EXPECT_DOUBLE_EQ(s.table.insetOf(PageLabel::dashboard), 0);
  }
}

TEST(HomeLoading, ASignalShowsTheOverlayAndATapOnTheScrimHidesIt) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark})
  for (bool glass : {false, true}) {
    const bool dark = b == tessel::Brightness::dark;
    SCOPED_TRACE(QString("dark %1 glass %2").arg(dark).arg(glass).toStdString());
    Shell::Options o;
    o.brightness = b;
    o.signedIn = true;
    o.glass = glass;
    Shell s({1280, 720}, o);
    s.container->notifier(panelRefreshSignalProvider)->notifyLoginSuccess();
    s.t->pump();
    s.t->pump(tk::ms(50));
    ASSERT_TRUE(s.t->exists(byText("Getting line...")));
    EXPECT_TRUE(s.log->calls.contains("signal 1"));
    const QImage img = s.picture(QString("loading_%1%2").arg(dark ? "dark" : "light", glass ? "_glass" : ""));
    // The card: a rounded superellipse of radius 20.
    const tk::BoxDecoration* card = nullptr;
    for (tk::Element* e : s.t->elements(tk::test::ancestor(byText("Getting line..."), tk::test::byType<tk::DecoratedBox>())))
      if (!card) card = &static_cast<const tk::DecoratedBox&>(e->view()).decoration;
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->shape, tk::BoxShape::superellipse);
    EXPECT_EQ(card->borderRadius, tk::BorderRadius::circular(20));
    // The scrim darkens the pages beside the rail; the card in the middle is the surface colour.
    EXPECT_LT(fractionMatching(img, tk::Rect::fromLTWH(300, 10, 60, 60), pageTint(PageLabel::dashboard)), 0.05);
    EXPECT_GT(fractionMatching(img, tk::Rect::fromLTWH(300, 10, 60, 60),
                               tk::Color::lerp(pageTint(PageLabel::dashboard), tk::Color::fromARGB32(0xFF000000u), 0.3),
                               0.05),
              0.9);
    const tk::Rect text = s.t->globalRect(byText("Getting line..."));
    EXPECT_GT(fractionMatching(img, tk::Rect::fromLTWH(text.left - 14, text.top, 8, text.height()),
                               testing::pinnedTheme(b)->colorScheme()->surface, 0.05),
              0.8);
    bool live = false;
    for (tk::SemanticsNode* n = s.node("Getting line..."); n; n = n->parent) live = live || n->config.isLiveRegion;
    EXPECT_TRUE(live);
    tk::SemanticsNode* scrim = s.node("Close");
    ASSERT_TRUE(scrim);
    EXPECT_TRUE(scrim->config.isButton);
    s.t->tapAt({400, 40});
    s.t->pumpAndSettle();
    EXPECT_FALSE(s.t->exists(byText("Getting line...")));
  }
}

TEST(HomeStartup, SignedOutTheCheckOnlyHidesTheOverlayAndNoFallbackRuns) {
  Shell s({1280, 720});
  s.t->pump(tk::ms(9000));
  EXPECT_FALSE(s.log->calls.contains("load 1"));
  EXPECT_FALSE(s.log->calls.contains("load 0"));
  EXPECT_FALSE(s.t->exists(byText("Getting line...")));
}

TEST(HomeStartup, SignedInWithoutASignalTheFallbackLoadsAfterEightSeconds) {
  Shell s({1280, 720}, false, true, tessel::Brightness::light, true);
  const QStringList before = s.log->calls;
  EXPECT_FALSE(before.contains("load 1"));
  // The shell's first frames took 480 ms of the eight seconds.
  s.t->pump(tk::ms(7400));
  EXPECT_EQ(s.log->calls.count("load 1"), 0);
  s.t->pump(tk::ms(200));
  EXPECT_EQ(s.log->calls.count("load 1"), 1);
}

TEST(HomeStartup, ASignalBeforeTheFirstFrameStartsOneLoadAndStopsTheFallback) {
  Shell::Options o;
  o.signedIn = true;
  o.signalFirst = true;
  Shell s({1280, 720}, o);
  s.t->pump(tk::ms(9000));
  EXPECT_EQ(s.log->calls.count("signal 1"), 1);
  EXPECT_EQ(s.log->calls.count("load 1"), 0);
}

TEST(HomeWindow, AWindowWithoutAreaShowsOnlyThePageColour) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Shell s({400, 300}, false, true, b);
    s.container->notifier(viewSizeProvider)->setValue(ViewSize{0, 0});
    s.t->pumpAndSettle();
    EXPECT_FALSE(s.t->exists(byText("page dashboard")));
    EXPECT_FALSE(s.t->exists(tk::test::byType<tessel::NavigationDock>()));
    const tk::Color page = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, *testing::pinnedTheme(b)->colorScheme());
    const QString name = QString("zero_size_%1").arg(b == tessel::Brightness::dark ? "dark" : "light");
    EXPECT_GT(fractionMatching(s.picture(name), tk::Rect::fromLTWH(0, 0, 400, 300), page), 0.99);
  }
}

}  // namespace
}  // namespace ks::ui
