// The proxies list on the kit root: the fold-out segment's extent, paint and hits mid-motion,
// rows built only once revealed, groups spread over lanes with their headers announced as
// expandable, opening and closing on the stored set (at once under reduced motion), and
// pictures of a half-open group and a floating header in light and dark, glass off and on.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/shader_mask.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/theme/theme.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/viewport.h"
#include "tests/support/gallery.h"
#include "tests/verdane/ui/cut_texts.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/proxies/cards/card.h"
#include "verdane/views/proxies/list/group_tabs.h"
#include "verdane/views/proxies/list/proxies_list_view.h"
#include "tessel_ui/shell/tab_view.h"
#include "verdane/views/proxies/list/unfold.h"
#include "verdane/widgets/dialogs.h"

#include "../../../ui/app_harness.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

using tk::mk;
using tk::ViewPtr;

// Hands out a motion on the tester's tickers.
class MotionHost : public tk::StatefulView {
 public:
  // The state writes its controller through `out` in initState(), so the caller's pointer is null
  // until the first pumpView() and is no longer usable once the tree is disposed. `out` itself has
  // to outlive the tree.
  MotionHost(std::function<ViewPtr(tk::AnimationController*)> b, tk::AnimationController** out) : builder(std::move(b)), out(out) {}
  std::function<ViewPtr(tk::AnimationController*)> builder;
  tk::AnimationController** out;
  std::unique_ptr<tk::StateBase> createState() const override;
};
// Owns the controller and is its ticker provider, so the motion advances only on the tester's
// frames. The builder gets the raw pointer, and dispose() stops the controller before the state
// frees it.
class MotionHostState : public tk::TickerProviderState<MotionHost> {
 public:
  void initState() override {
    motion_ = std::make_unique<tk::AnimationController>(this);
    *view().out = motion_.get();
  }
  void dispose() override { motion_->dispose(); }
  ViewPtr build(tk::BuildContext&) override { return view().builder(motion_.get()); }
  std::unique_ptr<tk::AnimationController> motion_;
};
std::unique_ptr<tk::StateBase> MotionHost::createState() const { return std::make_unique<MotionHostState>(); }

// 20 rows of 50 labelled "row i" that record taps, in an unfold segment over 400.
ViewPtr unfoldingRows(tk::AnimationController* m, QString* tapped) {
  // The rows add up to 20 * 50 = 1,000 while the segment is told to unfold over 400, so a test can
  // tell the moving extent (a share of 400) from the open one (1,000).
  tk::SliverChildBuilderDelegate d;
  d.childCount = 20;
  // The callbacks hold `tapped` as a plain pointer, so the caller's string has to live as long as
  // the tree. The index is captured by value, which lets each row report its own label.
  d.builder = [tapped](tk::BuildContext&, int i) -> ViewPtr {
    auto g = mk<tk::GestureDetector>(mk<tk::SizedBox>(-1, 50, mk<tk::Text>("row " + QString::number(i))));
    g->onTap = [tapped, i] { *tapped = "row " + QString::number(i); };
    return g;
  };
  tk::ShapeDecoration deco;
  deco.color = tk::colors::blue;
  // The "after" box marks where the next sliver starts: its text sits at the box's top, so the
  // text's position shows how much of the segment is revealed.
  return mk<tk::CustomScrollView>(tk::Views{mk<UnfoldSliver>(m, 400, 24, deco, mk<tk::SliverFixedExtentList>(d, 50)),
                                            mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, 900, mk<tk::Text>("after")))});
}

// Finds the segment by position, not by type: it has to stay the first sliver of the only
// viewport, or the second cast gives null.
RenderUnfoldSliver* unfoldOf(tk::test::Tester& t) {
  auto* vp = dynamic_cast<tk::RenderViewport*>(t.renderBox(tk::test::byType<tk::Viewport>()));
  return dynamic_cast<RenderUnfoldSliver*>(vp->slivers().front());
}

TEST(UnfoldSliver, MidMotionItScrollsTheRevealedPartAndDrawsAndHitsTheRowsShiftedUp) {
  tk::test::Tester t({300, 600});
  tk::AnimationController* m = nullptr;
  QString tapped;
  t.pumpView(mk<MotionHost>([&](tk::AnimationController* c) { return unfoldingRows(c, &tapped); }, &m));
  // The extent is value * 400 and the shift is what remains of 400: at 0.25 the extent is 100 and
  // the shift 300. The last case is clamped to 0 before it reaches the controller.
  struct Case {
    double value, extent, shift;
  } cases[] = {{0.5, 200, 200}, {0.25, 100, 300}, {-0.1, 0, 400}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    // Every case starts again from 0.5, so none depends on the value or status the case before it
    // left behind.
    m->setValue(0.5);
    m->forward();  // moving, not completed
    t.pump();
    m->stop();
    // The controller clamps; a spring undershoot is modelled by a value below 0 reaching 0.
    m->setValue(std::max(k.value, 0.0));
    // Running forward() and stop() with no frame between them leaves the controller under way at
    // exactly k.value, so the extents below can be compared as exact numbers. The zero case skips
    // this and rests at its lower end.
    if (k.value > 0) m->forward(), m->stop();
    t.pump();
    auto* r = unfoldOf(t);
    // With nothing revealed there is no row to measure or tap, so the zero case ends with its
    // extent.
    if (k.value <= 0) {
      EXPECT_DOUBLE_EQ(r->geometry.scrollExtent, 0);
      continue;
    }
    EXPECT_DOUBLE_EQ(r->geometry.scrollExtent, k.extent);
    EXPECT_DOUBLE_EQ(r->hidden(), k.shift);
    // Row 0 lies `shift` above the segment's top; the next sliver starts at the revealed end.
    EXPECT_NEAR(t.globalRect(tk::test::byText("row 0")).top, -k.shift, 1e-6);
    EXPECT_NEAR(t.globalRect(tk::test::byText("after")).top, k.extent, 1e-6);
    // Only rows inside U are laid out while moving.
    EXPECT_FALSE(t.exists(tk::test::byText("row 9")));
    // Cleared first, so a tap that hits nothing can't pass on the label of the previous case. The
    // tap is 10 below the segment's top: with a shift of 200 it lands at 210 / 50, row 4, and with
    // 300 at 310 / 50, row 6.
    tapped.clear();
    t.tapAt({150, 10});
    EXPECT_EQ(tapped, "row " + QString::number(int((10 + k.shift) / 50)));
  }
  // A tap below the revealed part reaches no row.
  m->setValue(0.5);
  m->forward();
  m->stop();
  t.pump();
  tapped.clear();
  // At 0.5 the revealed part ends at 200, so this point is 10 past it. Without the limit the
  // shifted list would place 210 + 200 = 410 there, which is row 8.
  t.tapAt({150, 210});
  EXPECT_TRUE(tapped.isEmpty());
  // Open: the segment is the list itself.
  m->setValue(1);
  t.pump();
  // Completion drops the 400 window: the extent jumps to the full 1,000 and the shift to 0. The
  // tap at 460 then reaches row 9, which was not even laid out during the motion.
  EXPECT_DOUBLE_EQ(unfoldOf(t)->geometry.scrollExtent, 20 * 50);
  EXPECT_NEAR(t.globalRect(tk::test::byText("row 0")).top, 0, 1e-6);
  // The clip is needed only while rows are shifted past the segment's edges, so the open segment
  // must not keep its layer.
  EXPECT_FALSE(unfoldOf(t)->clipLayer());
  t.tapAt({150, 460});
  EXPECT_EQ(tapped, "row 9");
}

TEST(UnfoldRow, ARowIsBuiltOncePastItsDueAndStaysBuiltWhileTheMotionRunsBack) {
  tk::test::Tester t({300, 200});
  tk::AnimationController* m = nullptr;
  // Counts calls of the row's builder, not frames. It has to end at 1, which shows that the row
  // keeps its built view instead of making it again on later ticks.
  int builds = 0;
  t.pumpView(mk<MotionHost>(
      [&](tk::AnimationController* c) -> ViewPtr {
        return mk<UnfoldRow>(c, 0.95, [&](tk::BuildContext&) -> ViewPtr {
          ++builds;
          return mk<tk::Text>("card");
        });
      },
      &m));
  // The last value equals the due of 0.95 and the card is still absent: a row is built strictly
  // past its due, so 0.96 is the first value here that shows it.
  for (double v : {0.3, 0.6, 0.95}) {
    m->setValue(v);
    t.pump();
    EXPECT_FALSE(t.exists(tk::test::byText("card"))) << v;
  }
  m->setValue(0.96);
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("card")));
  // Going back below the due must not take the card away, or the rows would vanish while a closing
  // group is still folding.
  m->setValue(0.1);
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("card")));
  EXPECT_EQ(builds, 1);
}

// ---- the view ----

class TestUnfold final : public sc::Notifier<OrderedSet<QString>> {
 public:
  // Nothing is open until a test calls set(), so a rig shown without open() starts with every
  // group shut.
  OrderedSet<QString> build(sc::Ref) override { return {}; }
  void set(OrderedSet<QString> s) { setState(std::move(s)); }
};
// The tests may call ListRig::open() before show(), when no view is watching yet, so the set has
// to last without a listener.
inline constexpr sc::NotifierProvider<TestUnfold> testUnfoldProvider{"testUnfoldProvider", sc::keepAlive};

// Members are named "Alpha-1", "Alpha-2" and so on, so a search for the exact text "Alpha" finds
// the group's header and not a card.
Group groupOf(const QString& name, int members, GroupType type = GroupType::Selector) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = name;
  g.type = type;
  for (int i = 0; i < members; ++i) {
    Proxy p;
    p.name = name + "-" + QString::number(i + 1);
    p.type = QStringLiteral("Shadowsocks");
    g.all.append(p);
  }
  // An empty group has no first member to take; first() must not be called on an empty list, so
  // `now` keeps its default.
  if (members > 0) g.now = g.all.first().name;
  return g;
}

// Builds the app root that both rigs and the bold text test share. The fonts and colours come from
// pinned themes and the language is fixed to English, so texts can be matched literally and
// pictures don't follow the machine's settings.
tk::ViewPtr rootOf(tk::ViewPtr page, testing::NavigatorKey nav, tessel::Brightness b, bool glass) {
  tessel::TesselAppSettings s;
  s.builder = [](tk::BuildContext&, tk::ViewPtr child) { return testing::viewScoped(std::move(child)); };
  s.navigatorKey = std::move(nav);
  s.home = std::move(page);
  s.title = "Kestrova";
  s.theme = testing::pinnedTheme(tessel::Brightness::light);
  s.darkTheme = testing::pinnedTheme(tessel::Brightness::dark);
  // Both themes are always supplied and the brightness only picks between them through the mode,
  // so the system's own setting has no say.
  s.themeMode = b == tessel::Brightness::dark ? tessel::ThemeMode::dark : tessel::ThemeMode::light;
  s.locale = QLocale(QLocale::English);
  s.localizationsDelegates = {std::make_shared<testing::AppMessagesDelegate>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                              tk::widgetsLocalizationsDelegate()};
  s.supportedLocales = kitSupportedLocales();
  // The quality is set only when glass is asked for; otherwise the app settings' default stays.
  if (glass) s.glassQuality = tessel::LiquidGlassQuality::standard;
  return tk::mk<tessel::TesselApp>(std::move(s));
}

// Holds the view, its providers and the set of open groups. The container keeps plain pointers to
// `dialogs` and `global`, so both are declared before it and outlive it. Usual order: construct,
// open() if a group should start open, show(), then open() again to set off a motion.
struct ListRig {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
  std::unique_ptr<tk::test::Tester> t;

  // A change made by open() travels from testUnfoldProvider through the overridden
  // unfoldSetProvider into currentUnfoldSet of the list state, which the view reads. The groups
  // are copied into the override and stay fixed for the rig's life.
  explicit ListRig(QList<Group> groups) {
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(globalStateProvider, &global),
        sc::overrideWithValue(profilesProvider, QList<Profile>{}),
        sc::overrideBuild(unfoldSetProvider, [](sc::Ref ref) { return ref.watch(testUnfoldProvider); }),
        sc::overrideBuild(proxiesListStateProvider, [groups](sc::Ref ref) {
          ProxiesListState s;
          s.groups = groups;
          s.currentUnfoldSet = ref.watch(unfoldSetProvider);
          return s;
        })});
    // The global state gets its container only once that exists. The same groups also go into
    // groupsProvider, so code that reads them there agrees with the list state.
    global.setContainer(container.get());
    container->notifier(groupsProvider)->setValue(groups);
  }
  // The tree goes first because its ProviderScope points at the container; subscriptions go next,
  // and the container last, when nothing uses it any more.
  ~ListRig() {
    t.reset();
    kept.clear();
    container.reset();
  }
  // Replaces the whole set instead of adding to it: open({"Beta"}) after open({"Alpha"}) also
  // shuts Alpha. The view follows only after a checkpoint and a frame, which the caller has to
  // run.
  void open(OrderedSet<QString> s) { container->notifier(testUnfoldProvider)->set(std::move(s)); }
  // The old tester is dropped before the new one is made, so two trees never share the container.
  // The view size is stored before the first frame, so the lanes are already worked out from the
  // right width when the list is first laid out.
  void show(tk::Size size, tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    t.reset();
    t = std::make_unique<tk::test::Tester>(size);
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t->pumpView(tk::mk<tk::ProviderScope>(rootOf(mk<ProxiesListView>(), nav, b, glass), container.get()));
    settle();
  }
  // The checkpoint comes before the frames, as in the tests that pump by hand after open(), so a
  // provider change is part of what gets settled.
  void settle() {
    t->loop().checkpoint();
    t->pumpAndSettle();
  }
  // Gives null when the binding has no semantics or no node has the label, so a test has to call
  // enableSemantics(true) and pump first.
  tk::SemanticsNode* node(const QString& label) {
    t->dumpSemanticsTree();
    return t->binding().semantics() ? t->binding().semantics()->findByLabel(label) : nullptr;
  }
  // Counts the cards that are built, whether or not they are on screen, so 0 means that a shut
  // group costs no cards. The cast relies on byType() having matched ProxyCard.
  int cards(const QString& group) {
    int n = 0;
    for (tk::Element* e : t->elements(tk::test::byType<ProxyCard>()))
      if (static_cast<const ProxyCard&>(e->view()).groupName == group) ++n;
    return n;
  }
};

TEST(ProxiesListView, GroupsGoRoundTheLanesAndOnlyOpenGroupsBuildCards) {
  // Four groups over three lanes: the fourth, at index 3, lands in lane 3 % 3 = 0, under Alpha. It
  // is also put in the open set below, to show that opening a group without members does no harm
  // to the layout.
  ListRig rig({groupOf("Alpha", 6), groupOf("Beta", 4, GroupType::URLTest), groupOf("Gamma", 3), groupOf("Empty", 0)});
  rig.open({"Alpha", "Empty"});
  rig.show({1280, 720});
  rig.t->binding().enableSemantics(true);
  rig.t->pump();
  const tk::Rect alpha = rig.t->globalRect(tk::test::byText("Alpha"));
  const tk::Rect beta = rig.t->globalRect(tk::test::byText("Beta"));
  const tk::Rect gamma = rig.t->globalRect(tk::test::byText("Gamma"));
  // 1,280 on the desktop: three lanes; the fourth group goes back to the first lane.
  EXPECT_LT(alpha.left, beta.left);
  EXPECT_LT(beta.left, gamma.left);
  EXPECT_NEAR(alpha.top, beta.top, 1);
  EXPECT_NEAR(rig.t->globalRect(tk::test::byText("Empty")).left, alpha.left, 1);
  EXPECT_EQ(rig.cards("Alpha"), 6);
  EXPECT_EQ(rig.cards("Beta"), 0);
  // A shut group shows its type; an open one its actions.
  EXPECT_TRUE(rig.t->exists(tk::test::byText("URLTest")));
  for (auto [label, expanded] : {std::pair{"Alpha", true}, {"Beta", false}}) {
    tk::SemanticsNode* n = rig.node(label);
    ASSERT_NE(n, nullptr) << label;
    EXPECT_EQ(n->config.isExpanded, std::optional<bool>(expanded)) << label;
    EXPECT_TRUE(n->config.isHeader) << label;
  }
  // Opening Beta on the stored set unfolds it on the spring; shutting Alpha drops its cards.
  rig.open({"Beta"});
  rig.t->loop().checkpoint();
  // These two short frames, 32 ms together, only begin the motion. A closing group has to keep its
  // cards while it folds and drop them at the end, which the counts after settle() check.
  rig.t->pump(tk::ms(16));
  rig.t->pump(tk::ms(16));
  EXPECT_GT(rig.cards("Alpha"), 0) << "Alpha is still closing";
  rig.settle();
  EXPECT_EQ(rig.cards("Alpha"), 0);
  EXPECT_EQ(rig.cards("Beta"), 4);
}

TEST(ProxiesListView, ReducedMotionOpensAtOnceAndAMobileViewHasOneLane) {
  ListRig rig({groupOf("Alpha", 6), groupOf("Beta", 4)});
  rig.show({400, 800});
  // Set after the first show() and before open(), so the only change that could still be animated
  // is the opening of Alpha.
  rig.t->setDisableAnimations(true);
  rig.t->pump();
  EXPECT_NEAR(rig.t->globalRect(tk::test::byText("Alpha")).left, rig.t->globalRect(tk::test::byText("Beta")).left, 1);
  rig.open({"Alpha"});
  rig.t->loop().checkpoint();
  // The pumps are given no duration: the six cards have to be there without any motion time
  // passing, so settle() here would hide an opening that still animates.
  rig.t->pump();
  rig.t->pump();
  EXPECT_EQ(rig.cards("Alpha"), 6);
}

TEST(ProxiesListView, AnEmptyListShowsTheEmptyState) {
  ListRig rig({});
  rig.show({800, 600});
  EXPECT_TRUE(rig.t->exists(tk::test::byText("No Proxies yet")));
}

// The mean colour of a rectangle of the picture.
QColor meanOf(const QImage& img, const tk::Rect& r) {
  // Sums the channels over the whole pixels of the rectangle, with the right and bottom edges left
  // out: {1270, 700, 1278, 718} covers 8 * 18 = 144 pixels. The rectangle has to lie inside the
  // picture; an empty one gives an invalid colour instead of dividing by zero.
  double red = 0, green = 0, blue = 0;
  int n = 0;
  for (int y = int(r.top); y < int(r.bottom); ++y)
    for (int x = int(r.left); x < int(r.right); ++x) {
      const QColor c = img.pixelColor(x, y);
      red += c.redF(), green += c.greenF(), blue += c.blueF();
      ++n;
    }
  return n ? QColor::fromRgbF(float(red / n), float(green / n), float(blue / n)) : QColor();
}

TEST(ProxiesListView, PicturesOfAHalfOpenGroupAndAFloatingHeader) {
  QList<Group> groups;
  // The first group gets 40 members so that it is taller than the window and can be scrolled under
  // its own header; the others get 6 to 10.
  for (int i = 0; i < 6; ++i) groups.append(groupOf(QStringLiteral("Group %1").arg(i + 1), i == 0 ? 40 : 5 + i));
  for (auto [b, glass, name] : {std::tuple{tessel::Brightness::light, false, "light"}, {tessel::Brightness::dark, false, "dark"},
                                {tessel::Brightness::light, true, "light-glass"}, {tessel::Brightness::dark, true, "dark-glass"}}) {
    SCOPED_TRACE(name);
    ListRig rig(groups);
    rig.open({"Group 1"});
    rig.show({1280, 720}, b, glass);
    // Half open: Group 2 starts unfolding.
    rig.open({"Group 1", "Group 2"});
    rig.t->loop().checkpoint();
    // Four frames of 16 ms stop 64 ms into the spring. settle() must not run before the picture is
    // taken, or Group 2 would be fully open.
    for (int i = 0; i < 4; ++i) rig.t->pump(tk::ms(16));
    QImage half = rig.t->renderToImage();
    half.save(kstest::galleryFolder("proxies_list") + QStringLiteral("/half_open_%1.png").arg(name));
    rig.settle();
    // Floating: scrolled so that Group 1's header rides over its cards.
    rig.t->scroll({200, 400}, {0, 300});
    rig.settle();
    QImage floating = rig.t->renderToImage();
    floating.save(kstest::galleryFolder("proxies_list") + QStringLiteral("/floating_%1.png").arg(name));
    const tk::Rect header = rig.t->globalRect(tk::test::byText("Group 1"));
    // The header stays in view, drawn over the cards that scroll under it.
    EXPECT_GE(header.top, 0);
    EXPECT_LT(header.top, 200);
    const bool dark = b == tessel::Brightness::dark;
    // A patch in the bottom right corner, 2 pixels off the window's right and bottom edges, stands
    // for the page's background.
    const QColor page = meanOf(floating, {1270, 700, 1278, 718});
    const QColor title = meanOf(floating, header);
    // The mean over the title mixes its glyphs with what lies behind them, so the difference is
    // much smaller than that of the text colour alone; hence the low bound of 0.05.
    EXPECT_GT(std::abs(title.lightnessF() - page.lightnessF()), 0.05) << "the title stands out";
    if (dark) EXPECT_LT(page.lightnessF(), 0.3);
    else EXPECT_GT(page.lightnessF(), 0.7);
  }
}

// The i-th pill of the strip.
tk::test::Finder nthCard(int i) {
  // Narrows the finder for all cards to one of them, counted in the order that finder returns. An
  // index past the end gives no element instead of reading out of range.
  tk::test::Finder all = tk::test::byType<tessel::Card>();
  return {[all, i](tk::Element* root) {
            auto v = all.find(root);
            return size_t(i) < v.size() ? std::vector<tk::Element*>{v[size_t(i)]} : std::vector<tk::Element*>{};
          },
          QStringLiteral("card %1").arg(i)};
}

// The strip over its own tab controller, `groups` tabs in a window `width` wide.
class TabsHost : public tk::StatefulView {
 public:
  explicit TabsHost(QList<Group> groups, tessel::TabController** out) : groups(std::move(groups)), out(out) {}
  QList<Group> groups;
  tessel::TabController** out;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class TabsHostState : public tk::TickerProviderState<TabsHost> {
 public:
  // The controller's length is taken from the groups once, here. A rebuild with another number of
  // groups would leave it at the old length, so a test keeps the count fixed for the life of one
  // host.
  void initState() override {
    controller_ = std::make_unique<tessel::TabController>(int(view().groups.size()), this);
    *view().out = controller_.get();
  }
  void dispose() override { controller_->dispose(); }
  ViewPtr build(tk::BuildContext&) override {
    // Align loosens the window's tight constraints, so the strip takes its own height instead of
    // being stretched to the window's 120.
    return mk<tk::Align>(tk::Alignment::topLeft(), mk<GroupTabs>(controller_.get(), view().groups));
  }
  std::unique_ptr<tessel::TabController> controller_;
};
std::unique_ptr<tk::StateBase> TabsHost::createState() const { return std::make_unique<TabsHostState>(); }

// The tree points at the container, so the tester is reset first. `controller` belongs to the tree
// and may be used only after show() and while `t` lives.
struct TabsRig {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  sc::Container container;
  std::unique_ptr<tk::test::Tester> t;
  tessel::TabController* controller = nullptr;
  ~TabsRig() { t.reset(); }
  void show(QList<Group> groups, double width, tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    t = std::make_unique<tk::test::Tester>(tk::Size{width, 120});
    container.notifier(viewSizeProvider)->setValue(ViewSize{width, 120});
    t->pumpView(tk::mk<tk::ProviderScope>(rootOf(mk<TabsHost>(std::move(groups), &controller), nav, b, glass), &container));
    t->pumpAndSettle();
  }
};

TEST(GroupTabs, FewTabsFitWithoutTheMoreButtonAndManyOverflowWithIt) {
  QList<Group> few{groupOf("GLOBAL", 1), groupOf("Auto", 1)};
  QList<Group> many;
  for (int i = 0; i < 14; ++i) many.append(groupOf(QStringLiteral("Region %1").arg(i + 1), 1));
  // Fifteen tabs in all: indices 0 to 13 are the regions, and index 14 has a label far wider than
  // the 240 cap.
  many.append(groupOf(QString(60, QLatin1Char('W')), 1));
  struct Case {
    const char* name;
    QList<Group> groups;
    bool more;
  } cases[] = {{"few", few, false}, {"many", many, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TabsRig rig;
    rig.show(k.groups, 600);
    EXPECT_EQ(rig.t->exists(tk::test::byType<tessel::PopupAnchor>()), k.more);
    if (!k.more) {
      // "GLOBAL" shows as the localized text; 16 of inset before the first tab.
      EXPECT_TRUE(rig.t->exists(tk::test::byText("Global")));
      const tk::Rect first = rig.t->globalRect(nthCard(0));
      EXPECT_NEAR(first.left, 16, 1e-6);
      EXPECT_NEAR(first.height(), 36, 1e-6);
      continue;
    }
    // Choosing the last tab centres it as far as the strip can scroll.
    rig.controller->animateTo(14);
    rig.t->pumpAndSettle();
    const tk::Rect wide = rig.t->globalRect(tk::test::ancestor(tk::test::byText(QString(60, QLatin1Char('W'))), tk::test::byType<tessel::Card>()));
    EXPECT_NEAR(wide.width(), 240 + 32, 1e-6) << "a label wider than 240 is cut";
    // The full string still finds the label, because the cut happens when the text is laid out and
    // the view keeps the whole text.
    auto label = rig.t->elements(tk::test::ancestor(tk::test::byText(QString(60, QLatin1Char('W'))), tk::test::byType<tessel::EmojiText>()));
    ASSERT_FALSE(label.empty());
    const auto* text = dynamic_cast<const tessel::EmojiText*>(&label[0]->view());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->overflow, tk::TextOverflow::ellipsis) << "cut with an ellipsis";
    // The label's colour moves to the selected one over 200 ms.
    rig.controller->animateTo(13);
    // Gives a default colour when the label isn't built or has no style. Two missing labels
    // therefore compare equal, and the loop below keeps waiting instead of stopping early.
    const auto colourOf = [&](int i) {
      auto e = rig.t->elements(tk::test::ancestor(tk::test::byText(QStringLiteral("Region %1").arg(i + 1)), tk::test::byType<tessel::EmojiText>()));
      const auto* t = e.empty() ? nullptr : dynamic_cast<const tessel::EmojiText*>(&e[0]->view());
      return t && t->style ? t->style->color.value_or(tk::Color()) : tk::Color();
    };
    // Tab 12 is never selected, so it serves as the unselected colour: the first difference marks
    // the start of tab 13's colour motion. The wait is bounded at 40 frames, or 640 ms. A further
    // 50 ms then falls well inside the 200 ms motion.
    for (int i = 0; i < 40 && rig.t->exists(tk::test::byType<tessel::Card>()); ++i) {
      rig.t->pump(tk::ms(16));
      if (!(colourOf(13) == colourOf(12))) break;
    }
    rig.t->pump(tk::ms(50));
    const tk::Color mid = colourOf(13);
    rig.t->pumpAndSettle();
    const tk::Color end = colourOf(13);
    EXPECT_FALSE(mid == end) << "the colour is still on its way 50 ms in";
    // `wide` was measured while the last tab was selected and the strip stood at its far end, not
    // after the move to tab 13. Its right edge may reach 577 at most.
    EXPECT_LE(wide.right, 600 - 16 - 8 + 1) << "the last tab ends before the more button";
    QImage img = rig.t->renderToImage();
    img.save(kstest::galleryFolder("proxies_list") + "/tabs_overflowing.png");
  }
}

// Turning bold text on with the same labels measures them again, so no label is cut. The
// labels are set in a family with a semibold face, which bold text makes wider.
TEST(GroupTabs, BoldTextMeasuresTheTabsAgain) {
  tessel::ThemeDataOptions o;
  o.brightness = tessel::Brightness::light;
  o.fontFamily = "Inter";
  o.fontFamilyFallback = QStringList{};
  // The first create() serves only to derive a colour scheme for these options; the scheme then
  // goes back in, and the second create() makes the theme in use.
  o.colorScheme = tessel::ThemeData::create(o)->colorScheme();
  const tessel::ThemeDataPtr inter = tessel::ThemeData::create(o);
  const QString label = QStringLiteral("Northern Region Relays");
  QList<Group> groups{groupOf(label, 1), groupOf("Region 2", 1)};
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  sc::Container container;
  container.notifier(viewSizeProvider)->setValue(ViewSize{600, 120});
  tk::test::Tester t({600, 120});
  tessel::TabController* controller = nullptr;
  tk::ValueNotifier<bool> bold{false};
  t.pumpView(tk::mk<tk::ProviderScope>(
      rootOf(tk::mk<tk::ListenableBuilder>(&bold,
                                           [&](tk::BuildContext& ctx, const ViewPtr&) -> ViewPtr {
                                             // Copies the surrounding data and changes only
                                             // boldText, so size and scale stay the same. The tree
                                             // keeps its shape, so the strip's state survives the
                                             // switch and has to notice the new weight by itself,
                                             // with labels and controller unchanged.
                                             tk::MediaQueryData m = tk::MediaQuery::of(ctx);
                                             m.boldText = bold.value();
                                             return mk<tk::MediaQuery>(m, mk<tessel::Theme>(inter, mk<TabsHost>(groups, &controller)));
                                           }),
             nav, tessel::Brightness::light, false),
      &container));
  // Returns the width of the tab's card, not of its text, because the card's width is what the
  // strip works out from its measurement.
  auto show = [&](bool on) {
    bold.setValue(on);
    t.pumpAndSettle();
    return t.globalRect(tk::test::ancestor(tk::test::byText(label), tk::test::byType<tessel::Card>())).width();
  };
  const double regularWidth = show(false);
  const double boldWidth = show(true);
  EXPECT_GT(boldWidth, regularWidth);
  // A wider card alone isn't enough: this also fails if the new width still falls short of the
  // bold label.
  EXPECT_TRUE(ks::testing::cutTexts(t).isEmpty()) << ks::testing::cutTexts(t).join(", ").toStdString();
}

TEST(GroupTabs, PicturesOfOverflowingTabsInEveryLook) {
  QList<Group> many;
  for (int i = 0; i < 12; ++i) many.append(groupOf(QStringLiteral("Region %1").arg(i + 1), 1));
  for (auto [b, glass, name] : {std::tuple{tessel::Brightness::light, false, "light"}, {tessel::Brightness::dark, false, "dark"},
                                {tessel::Brightness::light, true, "light-glass"}, {tessel::Brightness::dark, true, "dark-glass"}}) {
    SCOPED_TRACE(name);
    TabsRig rig;
    rig.show(many, 600, b, glass);
    // Tab 3 of 12 is near the start, so tabs remain beyond the trailing edge and the fade is still
    // there after the strip has centred the selection.
    rig.controller->animateTo(3);
    rig.t->pumpAndSettle();
    QImage img = rig.t->renderToImage();
    img.save(kstest::galleryFolder("proxies_list") + QStringLiteral("/tabs_%1.png").arg(name));
    // The selected tab is filled with the primary colour, the others are not.
    const tk::Rect sel = rig.t->globalRect(nthCard(3));
    const tk::Rect other = rig.t->globalRect(nthCard(4));
    // Samples 8 pixels in from the left edge at mid-height, in the padding before the label, so
    // the pixel shows the fill and not a glyph.
    const QColor selFill = img.pixelColor(int(sel.left + 8), int(sel.center().dy));
    const QColor otherFill = img.pixelColor(int(other.left + 8), int(other.center().dy));
    // Lightness and hue are added so that a difference in either is enough, whatever the look.
    // hueF() is -1 for a grey, so a coloured tab next to a grey one differs by at least 1.
    EXPECT_GT(std::abs(selFill.lightnessF() - otherFill.lightnessF()) + std::abs(selFill.hueF() - otherFill.hueF()), 0.1);
    // The trailing edge fades while tabs lie beyond it: the last 24 pixels before the button.
    EXPECT_TRUE(rig.t->exists(tk::test::byType<tk::ShaderMask>()));
  }
}

}  // namespace
}  // namespace ks::views
