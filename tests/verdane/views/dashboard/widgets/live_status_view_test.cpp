// The live-status indicator and its pop-up deck: when the pill shows and how it looks and
// reads, the deck's cards, cycling and the in-card confirmation, as trees, semantics and pictures.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/dashboard/widgets/live_status_button.h"
#include "verdane/views/dashboard/widgets/live_status_deck.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"

#include <gtest/gtest.h>
#include <set>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::Tester;
namespace X = tessel::ColorSchemeExtension;

MitmModule module(int64_t id, const QString& name) {
  MitmModule m;
  m.id = id;
  m.name = name;
  return m;
}

class Banners final : public AppDialogs {
 public:
  void showBanner(const QString& message, BannerLevel) override { shown << message; }
  void showAlert(const QString&, const QString& text) override { shown << text; }
  QStringList shown;
};

struct World {
  explicit World(QList<MitmModule> awaiting = {}, DashboardPagesPtr pages = {})
      : root({sc::overrideWithValue(mitmModulesToAgreeProvider, std::move(awaiting)),
              sc::overrideWithValue(globalStateProvider, &global),
              sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&banners)),
              sc::overrideWithValue(dashboardPagesProvider, pages ? pages : std::make_shared<const DashboardPages>())}) {
    global.setPackageInfo({"Kestrova", "kestrova", "1.4.0", {}});
  }
  void set(CoreStatus core, std::optional<panel::UpdateDownload> download = {}) {
    root.notifier(coreStatusProvider)->setState(core);
    root.notifier(updateDownloadStateProvider)->setState(std::move(download));
  }
  GlobalState global;
  Banners banners;
  sc::Container root;
};

// The deck announces its position as the value of its semantics node.
bool hasPosition(Tester& t, const QString& value) {
  return t.exists(tk::test::byPredicate(
      [value](tk::Element* e) {
        const auto* s = dynamic_cast<const tk::Semantics*>(&e->view());
        return s && s->config.value == value;
      },
      "deck position"));
}

// The indicator at the right end of a bar-like strip.
tk::ViewPtr bar() { return mk<tk::SizedBox>(360, 56, mk<tk::Align>(tk::Alignment(1, 0), mk<LiveStatusButton>())); }

// The deck, opened from the pill labelled `pill` at the top right of the window.
void openDeckFromPill(Tester& t, World& w, const QString& pill) {
  t.pumpView(testing::host(mk<tk::Align>(tk::Alignment::topRight(), bar()), &w.root, {.align = false}));
  t.pump(tk::ms(400));
  t.tap(tk::test::bySemanticsLabel(pill));
  t.pump();
  t.pump(tk::ms(500));
}

// The preview of every status, opened from a small host.
void openPreview(Tester& t, World& w, const testing::HostOptions& o = {}) {
  t.pumpView(testing::host(mk<tk::SizedBox>(10, 10), &w.root, o));
  t.pump();
  showLiveStatusPreview(*t.element(tk::test::byType<tk::SizedBox>()));
  t.pump();
  t.pump(tk::ms(500));
}

TEST(LiveStatusButton, ShowsOnlyWhileSomethingNeedsTheUser) {
  struct Case {
    const char* name;
    CoreStatus core;
    std::optional<panel::UpdateDownload> download;
    QList<MitmModule> awaiting;
    std::optional<QString> label;  // none: no pill
  };
  const Case cases[] = {
      {"running", CoreStatus::connected, std::nullopt, {}, std::nullopt},
      {"stopped-three", CoreStatus::disconnected, panel::UpdateDownload::readyAt("v2", "/tmp/s.exe"), {module(1, "Ads")},
       "Core stopped, 3"},
      {"downloading", CoreStatus::connected, panel::UpdateDownload::downloading("v2", 18874368, 45088768),
       {module(1, "Ads")}, "Downloading update, 41%"},
      {"ready", CoreStatus::connected, panel::UpdateDownload::readyAt("v2", "/tmp/s.exe"), {}, "Update ready, 100%"},
      {"consent", CoreStatus::connected, std::nullopt, {module(1, "Ads")}, "Modules turned off"},
  };
  for (const Case& c : cases) {
    World w(c.awaiting);
    w.set(c.core, c.download);
    Tester t({360, 56});
    t.pumpView(testing::host(bar(), &w.root));
    t.pump(tk::ms(400));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QStringLiteral("live-status-pill-") + c.name);
    EXPECT_EQ(t.exists(tk::test::byType<LiveStatusPill>()), c.label.has_value()) << c.name;
    if (!c.label) continue;
    ASSERT_TRUE(t.exists(tk::test::bySemanticsLabel(*c.label))) << c.name << "\n" << t.dumpSemanticsTree().toStdString();
    const tk::Rect pill = t.globalRect(tk::test::byType<LiveStatusPill>());
    EXPECT_GT(pill.left, 200) << c.name;  // at the end of the bar
    const auto scheme = testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
    if (c.core == CoreStatus::disconnected) {
      EXPECT_GT(tk::test::fractionMatching(img, pill, scheme->errorContainer, 0.05), 0.3) << c.name;
    }
    if (QString(c.name) == "ready") {
      EXPECT_GT(tk::test::fractionMatching(img, pill, X::successContainer(*scheme), 0.05), 0.3) << c.name;
    }
  }
}

TEST(LiveStatusButton, GoesAwayWhenTheCoreConnectsAfterTheHold) {
  World w;
  w.set(CoreStatus::connecting);
  Tester t({360, 56});
  t.pumpView(testing::host(bar(), &w.root));
  t.pump(tk::ms(100));
  EXPECT_TRUE(t.exists(tk::test::bySemanticsLabel("Connecting…")));
  w.set(CoreStatus::connected);
  t.pump();
  t.pump(tk::ms(500));
  EXPECT_TRUE(t.exists(tk::test::byType<LiveStatusPill>()));  // connecting is held for 1.5 s
  t.pump(tk::ms(1100));
  t.pump(tk::ms(400));
  EXPECT_FALSE(t.exists(tk::test::byType<LiveStatusPill>()));
}

TEST(LiveStatusDeck, OpensFromThePillWithOneCardPerStatus) {
  World w({module(1, "Ads"), module(2, "Scripts"), module(3, "Trackers")});
  w.set(CoreStatus::disconnected, panel::UpdateDownload::readyAt("v2.0.1", "/tmp/s.exe"));
  Tester t({1040, 720});
  openDeckFromPill(t, w, "Core stopped, 3");
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, "live-status-deck-three");
  EXPECT_EQ(t.elements(tk::test::byType<LiveStatusCard>()).size(), 3u);
  EXPECT_TRUE(t.exists(tk::test::byText("The app lost its connection to the core")));
  EXPECT_TRUE(hasPosition(t, "1 of 3"));
  // The front card hangs below the indicator, 40 from the right edge.
  const auto cards = t.elements(tk::test::byText("Restart core"));
  ASSERT_FALSE(cards.empty());
  const tk::Rect button = t.globalRect(tk::test::byText("Restart core"));
  EXPECT_GT(button.center().dx, 1040 - 40 - 320);
  EXPECT_LT(button.center().dx, 1040 - 40);
  const auto scheme = testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
  const tk::Rect front = tk::Rect::fromLTWH(1040 - 40 - 320, button.top - 300 + 60, 320, 120);
  EXPECT_GT(tk::test::fractionMatching(img, front, scheme->errorContainer, 0.06), 0.3);

  // The arrow key brings the next card forward; the consent card shows two names and "+1".
  t.sendKey(Qt::Key_Down);
  t.pump();
  t.pump(tk::ms(600));
  EXPECT_TRUE(hasPosition(t, "2 of 3"));
  EXPECT_TRUE(t.exists(tk::test::byText("+1")));
  testing::saveToGallery(t.renderToImage(), "live-status-deck-second");
}

// The deck hangs below the pill also when the app's navigator does not start at the window's
// corner (here 100 below it, as under a window header).
TEST(LiveStatusDeck, TheFrontCardHangsBelowThePillInAnOffsetNavigator) {
  for (double offset : {0.0, 100.0}) {
    World w;
    w.set(CoreStatus::disconnected);
    Tester t({1040, 820});
    t.pumpView(mk<tk::Padding>(tk::EdgeInsets::only(0, offset, 0, 0),
                               testing::host(mk<tk::Align>(tk::Alignment::topRight(), bar()), &w.root, {.align = false})));
    t.pump(tk::ms(400));
    const tk::Rect pill = t.globalRect(tk::test::byType<LiveStatusPill>());
    t.tap(tk::test::bySemanticsLabel("Core stopped"));
    t.pump();
    t.pump(tk::ms(500));
    ASSERT_TRUE(t.exists(tk::test::byType<LiveStatusCard>())) << offset;
    const tk::Rect card = t.globalRect(tk::test::byType<LiveStatusCard>());
    EXPECT_NEAR(card.top, pill.bottom + 8 + 48, 2) << offset;
    testing::saveToGallery(t.renderToImage(), QStringLiteral("live-status-deck-offset-%1").arg(int(offset)));
    t.takeErrors();
  }
}

TEST(LiveStatusDeck, ForceRestartAsksInsideTheCard) {
  World w;
  w.set(CoreStatus::connected);
  Tester t({1040, 720});
  t.pumpView(testing::host(mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
                             return mk<tk::SizedBox>(10, 10);
                           }),
                           &w.root));
  t.pump();
  // Open with the live statuses from a context under the navigator.
  tk::BuildContext* ctx = t.element(tk::test::byType<tk::SizedBox>());
  showLiveStatusPopup(*ctx, tk::Rect::fromLTWH(980, 8, 44, 44));
  t.pump();
  t.pump(tk::ms(500));
  ASSERT_TRUE(t.exists(tk::test::byText("Core running")));
  t.tap(tk::test::byText("Force restart"));
  t.pump();
  t.pump(tk::ms(250));
  EXPECT_TRUE(t.exists(tk::test::byText("Force restart the core?")));
  testing::saveToGallery(t.renderToImage(), "live-status-deck-confirm");
  t.tap(tk::test::byText("Cancel"));
  t.pump();
  t.pump(tk::ms(250));
  EXPECT_FALSE(t.exists(tk::test::byText("Force restart the core?")));
}

// "View" walks the awaiting modules' consent pages one by one: an answer goes on to the next, a
// page closed without one stops, and so does a card that left the screen meanwhile.
TEST(LiveStatusDeck, ReviewWalksTheModulesWhileTheCardStays) {
  enum class Then { answer, dismiss, cardLeaves };
  struct Case {
    const char* name;
    Then then;
    std::vector<int64_t> opened;
  } cases[] = {
      {"answered", Then::answer, {1, 2}},
      {"dismissed", Then::dismiss, {1}},
      {"card-left", Then::cardLeaves, {1}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> opened;
    auto pages = std::make_shared<DashboardPages>();
    pages->moduleConsent = [&opened](int64_t id) -> tk::ViewPtr {
      opened.push_back(id);
      return mk<tk::SizedBox>(200, 100);
    };
    World w({module(1, "Ads"), module(2, "Scripts")}, pages);
    w.set(CoreStatus::connected);
    Tester t({1040, 720});
    t.pumpView(testing::host(mk<tk::SizedBox>(10, 10), &w.root));
    t.pump();
    tk::BuildContext* ctx = t.element(tk::test::byType<tk::SizedBox>());
    tk::NavigatorState* nav = tk::Navigator::of(*ctx);
    ASSERT_TRUE(nav);
    showLiveStatusPopup(*ctx, tk::Rect::fromLTWH(980, 8, 44, 44));
    t.pump();
    t.pump(tk::ms(500));
    t.tap(tk::test::byText("View"));
    t.pump();
    t.pump(tk::ms(500));
    ASSERT_EQ(opened, std::vector<int64_t>{1}) << c.name;
    if (c.then == Then::cardLeaves) {
      const std::vector<tk::Route*> routes = nav->history();
      ASSERT_GE(routes.size(), 3u) << c.name;
      nav->removeRoute(routes[routes.size() - 2]);  // the deck, under the consent page
      t.pump();
      t.pump(tk::ms(500));
      ASSERT_FALSE(t.exists(tk::test::byType<LiveStatusCard>())) << c.name;
    }
    if (c.then == Then::dismiss) nav->pop();
    else nav->pop(std::any(true));
    t.pump();
    t.pump(tk::ms(500));
    EXPECT_EQ(opened, c.opened) << c.name;
    t.takeErrors();
  }
}

// A ready installer keeps another version from downloading; its card's cross discards it, so a
// newer version can be fetched from the window.
TEST(LiveStatusDeck, TheReadyCardsCrossDiscardsTheInstaller) {
  World w;
  w.set(CoreStatus::connected, panel::UpdateDownload::readyAt("v2.0.1", "/nonexistent/setup.exe"));
  Tester t({1040, 720});
  openDeckFromPill(t, w, "Update ready, 100%");
  ASSERT_TRUE(t.exists(tk::test::byText("Install update")));
  t.tap(tk::test::bySemanticsLabel("Cancel"));
  t.pump();
  t.pump(tk::ms(500));
  EXPECT_FALSE(w.root.read(updateDownloadStateProvider).has_value());
}

TEST(LiveStatusDeck, PreviewShowsSixSeparateCardsWithTheFrontThreePainted) {
  World w;
  w.set(CoreStatus::connected);
  Tester t({1040, 720});
  openPreview(t, w);
  if (qEnvironmentVariableIsSet("KS_DUMP")) qDebug().noquote() << t.dumpRenderTree();
  for (const auto& e : t.takeErrors()) ADD_FAILURE() << e.library.toStdString() << ": " << e.context.toStdString() << ": " << e.message.toStdString();
  testing::saveToGallery(t.renderToImage(), "live-status-preview");
  // Cards at depth 3 or more are not built into the stack.
  EXPECT_EQ(t.elements(tk::test::byType<LiveStatusCard>()).size(), 3u);
  EXPECT_TRUE(hasPosition(t, "1 of 6"));
  EXPECT_TRUE(t.exists(tk::test::byText("Core stopped")));
}

// A step of the deck moves the cards that its build made: the ticks of the motion place them
// again but never make a card anew.
TEST(LiveStatusDeck, AStepMovesTheCardsItsBuildMade) {
  World w;
  w.set(CoreStatus::connected);
  Tester t({1040, 720});
  openPreview(t, w);
  t.sendKey(Qt::Key_Down);
  t.pump();  // the step's own build
  std::vector<tk::ViewPtr> held;  // kept alive, so no later card can take an earlier one's address
  std::set<const tk::View*> cards;
  for (int i = 0; i < 12; ++i) {
    t.pump(tk::ms(16));
    for (tk::Element* e : t.elements(tk::test::byType<LiveStatusCard>())) {
      held.push_back(e->viewPtr());
      cards.insert(held.back().get());
    }
  }
  // Six statuses: at most six cards, whatever enters or leaves the painted depths meanwhile.
  EXPECT_LE(cards.size(), 6u);
  t.pump(tk::ms(600));
  EXPECT_TRUE(hasPosition(t, "2 of 6"));
}

TEST(LiveStatusDeck, WheelAndSlowDragsMoveOneCardAtATime) {
  World w;
  w.set(CoreStatus::connected);
  Tester t({1040, 720});
  openPreview(t, w);
  const tk::Offset at = t.center(tk::test::byText("Core stopped"));
  // Two notches within 350 ms count once.
  t.scroll(at, {0, 40});
  t.pump(tk::ms(100));
  t.scroll(at, {0, 40});
  t.pump();
  t.pump(tk::ms(600));
  EXPECT_TRUE(hasPosition(t, "2 of 6"));
  // A slow drag: 60 pixels return to the same card, 61 move one on.
  auto slowDrag = [&t, at](double dy) {
    auto g = t.startGesture(at, tk::PointerDeviceKind::touch);
    for (int i = 1; i <= 10; ++i) {
      t.pump(tk::ms(50));
      g.moveTo({at.dx, at.dy + dy * i / 10});
    }
    t.pump(tk::ms(200));
    g.up();
    t.pump();
    t.pump(tk::ms(600));
  };
  slowDrag(60);
  EXPECT_TRUE(hasPosition(t, "2 of 6"));
  slowDrag(70);
  EXPECT_TRUE(hasPosition(t, "3 of 6"));
}

// The deck follows the app's layout class: a 580-wide window is the mobile layout, where the
// front card stands in the middle of the page rather than below the indicator.
TEST(LiveStatusDeck, TheMobileLayoutCentresTheFrontCard) {
  World w;
  w.set(CoreStatus::connected);
  Tester t({580, 800});
  testing::HostOptions o;
  o.scopeOverRoutes = true;
  openPreview(t, w, o);
  testing::saveToGallery(t.renderToImage(), "live-status-deck-580");
  const tk::Rect front = t.globalRect(tk::test::ancestor(tk::test::byText("Core stopped"), tk::test::byType<LiveStatusCard>()));
  EXPECT_NEAR(front.center().dx, 290, 1);
  EXPECT_NEAR(front.center().dy, 400, 1);
}

TEST(LiveStatusDeck, DarkPreviewKeepsTheCardsApartFromTheScrim) {
  World w;
  w.set(CoreStatus::connected);
  Tester t({1040, 720});
  testing::HostOptions o;
  o.brightness = tessel::Brightness::dark;
  openPreview(t, w, o);
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, "live-status-preview-dark");
  const auto scheme = testing::pinnedTheme(tessel::Brightness::dark)->colorScheme();
  const tk::Rect button = t.globalRect(tk::test::byText("Restart core"));
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(button.left - 30, button.top, 20, button.height()), scheme->error, 0.08), 0.6);
}

// A live core card follows the core's stop reason while its status stays the same, and all
// inside it stands on the card's level.
TEST(LiveStatusDeck, ALiveCoreCardFollowsTheStopReason) {
  World w;
  w.set(CoreStatus::disconnected);
  Tester t({420, 360});
  LiveStatus stopped;
  stopped.value = CoreLiveStatus{CoreStatus::disconnected};
  t.pumpView(testing::host(mk<tk::SizedBox>(360, 300, mk<LiveStatusCard>(stopped)), &w.root));
  t.pump(tk::ms(16));
  EXPECT_TRUE(t.exists(tk::test::byText("The app lost its connection to the core")));
  w.root.notifier(coreStopReasonProvider)->setValue(QStringLiteral("The core exited with code 2"));
  t.pump(tk::ms(16));
  EXPECT_TRUE(t.exists(tk::test::byText("The core exited with code 2")));
  EXPECT_TRUE(t.exists(tk::test::byType<tessel::SurfaceScope>()));
}

TEST(LiveStatusGeometry, PosesSlotsAndTicks) {
  EXPECT_EQ(deckPoseAt(0), DeckPose{});
  EXPECT_DOUBLE_EQ(deckPoseAt(1.5).y, (-44 - 92) / 2.0);
  EXPECT_EQ(deckPoseAt(5), deckPoseAt(3));
  // One step takes the front card out through the front and back in behind.
  EXPECT_DOUBLE_EQ(deckSlotOf(-0.25, 3).depth, -0.5);
  EXPECT_DOUBLE_EQ(deckSlotOf(-0.75, 3).depth, 2.5);
  EXPECT_DOUBLE_EQ(deckSlotOf(1, 2).depth, 1);
  EXPECT_DOUBLE_EQ(deckSlotOf(0.6, 1).depth, 0.6);
  EXPECT_EQ(litTicksOf(18874368.0 / 45088768.0), 25);
  EXPECT_TRUE(deckTransformOf(DeckPose{}).isIdentity());
  const tk::Rect desktop = deckFrontOf(false, {1040, 720}, {}, tk::Rect::fromLTWH(980, 8, 44, 44));
  EXPECT_EQ(desktop, tk::Rect::fromLTWH(1040 - 360, 8 + 44 + 56, 320, 300));
  const tk::Rect mobile = deckFrontOf(true, {400, 800}, {}, {});
  EXPECT_EQ(mobile, tk::Rect::fromLTWH(40, 250, 320, 300));
}

}  // namespace
}  // namespace ks::views
