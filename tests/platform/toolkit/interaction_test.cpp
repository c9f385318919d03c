// Gestures and the arena, mouse tracking, focus and shortcuts, animation and the scheduler.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_size.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include <gtest/gtest.h>
#include <algorithm>

using namespace tk;
using tk::test::Tester;

TEST(Gestures, TapLongPressAndDoubleTapByDevice) {
  Tester t({200, 200});
  std::vector<QString> log;
  auto g = mk<GestureDetector>(mk<SizedBox>(100, 100, mk<ColoredBox>(colors::red)));
  g->onTap = [&] { log.push_back("tap"); };
  g->onLongPress = [&] { log.push_back("long"); };
  g->onSecondaryTap = [&] { log.push_back("secondary"); };
  t.pumpView(mk<Align>(Alignment::topLeft(), g));
  t.tapAt({50, 50});
  t.tapAt({50, 50}, kSecondaryButton);
  t.tapAt({150, 150});  // outside
  auto press = t.startGesture({50, 50}, PointerDeviceKind::touch);
  t.pump(ms(600));
  press.up();
  EXPECT_EQ(log, (std::vector<QString>{"tap", "secondary", "long"}));
  log.clear();
  // Moving past the slop cancels the tap.
  auto drag = t.startGesture({50, 50}, PointerDeviceKind::touch);
  drag.moveBy({30, 0});
  drag.up();
  EXPECT_TRUE(log.empty());
}

TEST(Gestures, AReleaseHandledLateDecidesByItsOwnTime) {
  // The press and release reach the app late, so the time a release is handled says nothing;
  // its own time says whether the pointer was held past the long-press deadline. At 500 the
  // release waits behind the recogniser's deadline timer, which fires first.
  struct Case { rt::Millis handledAt; Duration heldFor; QString result; };
  for (auto c : std::vector<Case>{{500, ms(300), "tap"}, {500, ms(499), "tap"}, {500, ms(500), "long"},
                                  {500, ms(600), "long"}, {200, ms(600), "long"}, {700, ms(300), "long"}}) {
    Tester t({200, 200});
    QString log;
    auto g = mk<GestureDetector>(mk<SizedBox>(100, 100, mk<ColoredBox>(colors::red)));
    g->onTap = [&] { log += "tap"; };
    g->onLongPress = [&] { log += "long"; };
    t.pumpView(mk<Align>(Alignment::topLeft(), g));
    PointerEvent e;
    e.type = PointerEventType::down;
    e.kind = PointerDeviceKind::touch;
    e.buttons = kPrimaryButton;
    e.position = {50, 50};
    e.timeStamp = ms(20000);
    t.binding().handlePointerEvent(e);
    e.type = PointerEventType::up;
    e.timeStamp += c.heldFor;
    auto release = rt::Timer::once(c.handledAt, [&] { t.binding().handlePointerEvent(e); });
    t.pump(ms(1000));
    EXPECT_EQ(log, c.result) << c.handledAt << " " << c.heldFor.count();
  }
}

TEST(Gestures, ArenaGivesTheDragToOneRecognizer) {
  // A vertical drag inside a horizontal one: the axis of the movement decides.
  struct Case { Offset move; QString winner; };
  for (auto c : std::vector<Case>{{{40, 2}, "h"}, {{2, 40}, "v"}}) {
    Tester t({200, 200});
    QString won;
    auto inner = mk<GestureDetector>(mk<SizedBox>(200, 200));
    inner->behavior = HitTestBehavior::opaque;
    inner->onVerticalDragStart = [&](const DragStartDetails&) { won += "v"; };
    auto outer = mk<GestureDetector>(inner);
    outer->onHorizontalDragStart = [&](const DragStartDetails&) { won += "h"; };
    t.pumpView(outer);
    t.dragFrom({100, 100}, c.move, PointerDeviceKind::touch, 8);
    EXPECT_EQ(won, c.winner);
  }
}

TEST(Gestures, DragReportsDeltasAndVelocity) {
  Tester t({300, 300});
  double total = 0, velocity = 0;
  auto g = mk<GestureDetector>(mk<SizedBox>(300, 300));
  g->behavior = HitTestBehavior::opaque;
  g->onHorizontalDragUpdate = [&](const DragUpdateDetails& d) { total += d.delta.dx; };
  g->onHorizontalDragEnd = [&](const DragEndDetails& d) { velocity = d.velocity.dx; };
  t.pumpView(g);
  t.dragFrom({50, 150}, {160, 0}, PointerDeviceKind::touch, 10);  // 160 px in 160 ms
  EXPECT_NEAR(total, 160, 1e-6);
  EXPECT_NEAR(velocity, 1000, 150);
}

TEST(MouseTracking, EnterExitAndCursor) {
  Tester t({200, 100});
  std::vector<QString> log;
  auto region = mk<MouseRegion>(mk<SizedBox>(100, 100));
  region->cursor = MouseCursor::click;
  region->onEnter = [&](const PointerEvent&) { log.push_back("enter"); };
  region->onExit = [&](const PointerEvent&) { log.push_back("exit"); };
  t.pumpView(mk<Align>(Alignment::topLeft(), region));
  t.hover({50, 50});
  EXPECT_EQ(t.binding().currentCursor(), MouseCursor::click);
  t.hover({150, 50});
  EXPECT_EQ(t.binding().currentCursor(), MouseCursor::basic);
  EXPECT_EQ(log, (std::vector<QString>{"enter", "exit"}));
  // A region that shrinks away from a still mouse is left after the frame.
  t.hover({50, 50});
  log.clear();
  auto small = mk<MouseRegion>(mk<SizedBox>(40, 40));
  small->onExit = [&](const PointerEvent&) { log.push_back("exit"); };
  t.pumpView(mk<Align>(Alignment::topLeft(), small));
  t.pump();
  EXPECT_EQ(log, (std::vector<QString>{"exit"}));
}

TEST(Focus, TabTraversalLoopsWithinAScopeAndKeysBubble) {
  FocusNode a("a"), b("b"), c("c");  // outlives the tester
  Tester t({300, 300});
  std::vector<QString> keys;
  auto field = [&](FocusNode* n) {
    auto f = mk<Focus>(mk<SizedBox>(50, 20), n);
    f->onKeyEvent = [&keys, n](FocusNode&, const KeyEvent& e) {
      if (e.key == Qt::Key_A && e.type == KeyEvent::Type::down) {
        keys.push_back(n->debugLabel);
        return n->debugLabel == "b" ? KeyEventResult::handled : KeyEventResult::ignored;
      }
      return KeyEventResult::ignored;
    };
    return f;
  };
  auto outer = mk<Focus>(mk<Column>(Views{field(&a), field(&b), field(&c)}));
  outer->skipTraversal = true;
  outer->onKeyEvent = [&](FocusNode&, const KeyEvent& e) {
    if (e.key == Qt::Key_A && e.type == KeyEvent::Type::down) keys.push_back("outer");
    return KeyEventResult::ignored;
  };
  t.pumpView(mk<FocusScope>(outer));
  a.requestFocus();
  EXPECT_TRUE(a.hasPrimaryFocus());
  t.sendKey(Qt::Key_Tab);
  EXPECT_TRUE(b.hasPrimaryFocus());
  t.sendKey(Qt::Key_Tab);
  t.sendKey(Qt::Key_Tab);
  EXPECT_TRUE(a.hasPrimaryFocus());  // looped
  t.sendKey(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(c.hasPrimaryFocus());
  t.sendKey(Qt::Key_A);
  b.requestFocus();
  t.sendKey(Qt::Key_A);
  EXPECT_EQ(keys, (std::vector<QString>{"c", "outer", "b"}));
}

// Tab and Shift+Tab onto a field below or above the fold scroll it just into view, at the end it
// came through, also in a list that runs bottom-up; a field already in view leaves the list be.
TEST(Focus, TraversalBringsTheNewlyFocusedFieldIntoView) {
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "bottom-up list" : "top-down list");
    std::vector<std::unique_ptr<FocusNode>> nodes;
    for (int i = 0; i < 12; ++i) nodes.push_back(std::make_unique<FocusNode>(QString::number(i)));
    ScrollController controller;
    Tester t({300, 300});
    // Fields of 50 with gaps of 30 in a 300-high list: four and a bit show at once.
    auto list = ListView::builder(12, [&](BuildContext&, int i) -> ViewPtr {
      return mk<SizedBox>(-1, 80, mk<Align>(Alignment::topLeft(), mk<Focus>(mk<SizedBox>(200, 50), nodes[size_t(i)].get())));
    }, 80.0, &controller);
    list->reverse = reverse;
    list->cacheExtent = 1000;  // every field is built and attached
    t.pumpView(mk<FocusScope>(list));
    auto inView = [&](int i) {
      const Rect r = nodes[size_t(i)]->rect();
      return r.top >= -1e-6 && r.bottom <= 300 + 1e-6;
    };
    nodes[0]->requestFocus();
    t.pump();
    for (int i = 1; i < 12; ++i) {
      t.sendKey(Qt::Key_Tab);
      t.pump();
      ASSERT_TRUE(nodes[size_t(i)]->hasPrimaryFocus());
      EXPECT_TRUE(inView(i)) << i;
    }
    // At the far end of the list the last field lies at the viewport's edge it came through.
    const Rect last = nodes[11]->rect();
    EXPECT_NEAR(reverse ? last.top : last.bottom, reverse ? 0 : 300, 1e-6);
    const double pixels = controller.position().pixels();
    t.sendKey(Qt::Key_Tab, Qt::ShiftModifier);  // the field before is in view already
    t.pump();
    EXPECT_DOUBLE_EQ(controller.position().pixels(), pixels);
    t.sendKey(Qt::Key_Tab);
    t.sendKey(Qt::Key_Tab);  // wraps to the first field, out of view at the other end
    t.pump();
    ASSERT_TRUE(nodes[0]->hasPrimaryFocus());
    EXPECT_TRUE(inView(0));
    t.pumpView(mk<SizedBox>(1, 1));
  }
}

TEST(Focus, ExcludedAndSkippedNodesAreNotTraversed) {
  FocusNode a("a"), b("b"), c("c");  // outlives the tester
  Tester t({300, 300});
  c.skipTraversal = true;
  auto box = [](FocusNode* n) { return mk<Focus>(mk<SizedBox>(10, 10), n); };
  t.pumpView(mk<Column>(Views{box(&a), mk<ExcludeFocus>(box(&b)), box(&c)}));
  a.requestFocus();
  t.sendKey(Qt::Key_Tab);
  EXPECT_TRUE(a.hasPrimaryFocus());
  b.requestFocus();
  EXPECT_FALSE(b.hasFocus());
  c.requestFocus();  // may still be focused directly
  EXPECT_TRUE(c.hasPrimaryFocus());
}

// Removal cleans only what focus touched: a node once focused (or left by a direction) leaves
// every scope's history when it goes; nodes never focused go without touching the others.
TEST(Focus, ARemovedNodeLeavesEveryScopesHistory) {
  FocusScopeNode scope("scope");
  scope.reparent(&FocusManager::instance().rootScope());
  FocusNode a("a"), b("b"), c("c"), never("never");
  for (auto* n : {&a, &b, &c, &never}) n->reparent(&scope);
  a.rectGetter = [] { return Rect::fromLTWH(0, 0, 10, 10); };
  c.rectGetter = [] { return Rect::fromLTWH(0, 40, 10, 10); };
  a.requestFocus();
  b.requestFocus();
  EXPECT_EQ(scope.history, (std::vector<FocusNode*>{&a, &b}));
  never.dispose();
  EXPECT_EQ(scope.history, (std::vector<FocusNode*>{&a, &b}));
  EXPECT_TRUE(b.hasPrimaryFocus());
  b.dispose();  // the primary goes: the focus is lost and the scope falls back to a
  EXPECT_EQ(FocusManager::instance().primaryFocus(), nullptr);
  EXPECT_EQ(scope.history, (std::vector<FocusNode*>{&a}));
  scope.requestFocus();
  EXPECT_TRUE(a.hasPrimaryFocus());
  ASSERT_TRUE(FocusManager::instance().focusInDirection(TraversalDirection::down));
  EXPECT_TRUE(c.hasPrimaryFocus());
  ASSERT_EQ(scope.directionalHistory.size(), 1u);
  a.dispose();  // left by a direction and remembered: gone from both histories
  EXPECT_TRUE(scope.directionalHistory.empty());
  EXPECT_EQ(scope.history, (std::vector<FocusNode*>{&c}));
  c.unfocus();
  EXPECT_EQ(FocusManager::instance().primaryFocus(), &scope);
  scope.unfocus();
}

// A focused node moved under another parent keeps the focus; the ancestors it left and those it
// reached are told, so that what they draw for it (a focus ring) follows.
TEST(Focus, AFocusedNodeMovedElsewhereTellsBothItsOldAndItsNewAncestors) {
  FocusScopeNode scope("scope");
  scope.reparent(&FocusManager::instance().rootScope());
  FocusNode left("left"), right("right"), entry("entry");
  left.reparent(&scope);
  right.reparent(&scope);
  entry.reparent(&left);
  entry.requestFocus();
  ASSERT_TRUE(left.hasFocus());
  std::vector<bool> leftHeard, rightHeard;
  left.addListener([&] { leftHeard.push_back(left.hasFocus()); });
  right.addListener([&] { rightHeard.push_back(right.hasFocus()); });
  entry.reparent(&right);
  EXPECT_TRUE(entry.hasPrimaryFocus());
  EXPECT_EQ(leftHeard, std::vector<bool>{false});
  EXPECT_EQ(rightHeard, std::vector<bool>{true});
  entry.unfocus();
  for (auto* n : {&entry, &left, &right}) n->dispose();
  scope.unfocus();
}

// A part of the tree that leaves with the focus inside it takes the focus along; every node that
// held it, below the part and above it, is told, so no ring stays drawn for a focus gone.
TEST(Focus, APartLeavingWithTheFocusTellsEveryNodeThatHeldIt) {
  for (const bool disposed : {false, true}) {
    FocusScopeNode scope("scope");
    scope.reparent(&FocusManager::instance().rootScope());
    FocusNode part("part"), ring("ring"), entry("entry");
    part.reparent(&scope);
    ring.reparent(&part);
    entry.reparent(&ring);
    entry.requestFocus();
    std::vector<bool> ringHeard, scopeHeard;
    const int r = ring.addListener([&] { ringHeard.push_back(ring.hasFocus()); });
    const int s = scope.addListener([&] { scopeHeard.push_back(scope.hasFocus()); });
    if (disposed) part.dispose();
    else part.reparent(nullptr);
    EXPECT_EQ(FocusManager::instance().primaryFocus(), nullptr) << disposed;
    EXPECT_EQ(ringHeard, std::vector<bool>{false}) << disposed;
    EXPECT_EQ(scopeHeard, std::vector<bool>{false}) << disposed;
    ring.removeListener(r);
    scope.removeListener(s);
    for (auto* n : {&entry, &ring, &part}) n->dispose();
    scope.dispose();
  }
}

// Two views that trade the nodes they are given in one frame (the part that goes first in the Tab
// order takes the first slot) keep the focus where it was, both slots in the tree, and the new
// order for Tab.
TEST(Focus, ViewsTradingTheirNodesKeepTheFocusAndTakeTheNewOrder) {
  FocusNode first("first"), second("second"), left("left"), right("right"), last("last");  // outlive the tester
  for (FocusNode* slot : {&first, &second}) {  // slots that only order what is below them
    slot->canRequestFocus = false;
    slot->skipTraversal = true;
  }
  Tester t({300, 300});
  auto tree = [&](bool traded) {
    auto entry = [](FocusNode* n) { return mk<Focus>(mk<SizedBox>(50, 20), n); };
    return mk<FocusScope>(mk<Row>(Views{mk<Focus>(entry(&left), traded ? &second : &first),
                                        mk<Focus>(entry(&right), traded ? &first : &second), entry(&last)}));
  };
  t.pumpView(tree(false));
  left.requestFocus();
  t.sendKey(Qt::Key_Tab);
  ASSERT_TRUE(right.hasPrimaryFocus());
  t.sendKey(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_TRUE(left.hasPrimaryFocus());
  t.pumpView(tree(true));
  t.pump();
  EXPECT_TRUE(left.hasPrimaryFocus());
  const auto nodes = FocusManager::instance().rootScope().descendants();
  for (FocusNode* n : {&first, &second, &left, &right})
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), n), nodes.end()) << n->debugLabel.toStdString();
  EXPECT_EQ(left.parent(), &second);
  EXPECT_EQ(right.parent(), &first);
  // The right part's slot comes first now: right, left, last.
  t.sendKey(Qt::Key_Tab);
  EXPECT_TRUE(last.hasPrimaryFocus());
  t.sendKey(Qt::Key_Tab);
  EXPECT_TRUE(right.hasPrimaryFocus());
  t.sendKey(Qt::Key_Tab);
  EXPECT_TRUE(left.hasPrimaryFocus());
}

TEST(Focus, ShortcutsInvokeActionsFoundUpTheTree) {
  struct SaveIntent : Intent {};
  FocusNode n;  // outlives the tester
  Tester t({100, 100});
  int saves = 0;
  auto save = std::make_shared<SaveIntent>();
  auto tree = mk<Actions>(std::map<std::type_index, ActionPtr>{action<SaveIntent>([&](const SaveIntent&) { ++saves; })},
                          mk<Shortcuts>(std::vector<std::pair<ShortcutActivator, IntentPtr>>{
                                            {SingleActivator{Qt::Key_S, true}, save},
                                            {CharacterActivator{"?"}, save}},
                                        mk<Focus>(mk<SizedBox>(10, 10), &n)));
  t.pumpView(tree);
  n.requestFocus();
  EXPECT_TRUE(t.sendKey(Qt::Key_S, Qt::ControlModifier));
  EXPECT_FALSE(t.sendKey(Qt::Key_S));  // without Ctrl: no match
  EXPECT_TRUE(t.sendKey(Qt::Key_S, Qt::ControlModifier | Qt::KeypadModifier));  // the keypad flag is ignored
  t.sendKey(Qt::Key_Question, Qt::ShiftModifier, "?");
  EXPECT_EQ(saves, 3);
}

namespace {
QCoro::Task<> awaitRun(AnimationController& c, bool& resumed) {
  auto run = c.forward();
  co_await run;
  resumed = true;
}
}  // namespace

// Awaiting a controller's run resumes at the checkpoint after the frame that finished it, on the
// virtual clock, not in the middle of that frame.
TEST(Animation, AwaitersOfARunResumeAfterItsFrame) {
  Tester t({10, 10});
  AnimationController c(nullptr, ms(50));
  bool resumed = false;
  std::optional<bool> resumedWhenCompleted;
  c.addStatusListener([&](AnimationStatus s) {
    if (s == AnimationStatus::completed) resumedWhenCompleted = resumed;
  });
  rt::spawn(awaitRun(c, resumed));
  t.pump();
  t.pump(ms(30));
  EXPECT_FALSE(resumed);
  t.pump(ms(30));
  EXPECT_EQ(resumedWhenCompleted, std::optional<bool>(false));
  EXPECT_TRUE(resumed);
}

TEST(Animation, ControllerRunsOnTheFrameClock) {
  Tester t({10, 10});
  AnimationController c(nullptr, ms(100));
  std::vector<AnimationStatus> statuses;
  c.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  auto done = c.forward();
  t.pump();
  EXPECT_EQ(c.value(), 0);
  t.pump(ms(50));
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
  t.pump(ms(60));
  EXPECT_EQ(c.value(), 1);
  EXPECT_TRUE(done.isDone());
  EXPECT_TRUE(done.get());
  c.reverse();
  t.pump();
  t.pump(ms(25));
  EXPECT_NEAR(c.value(), 0.75, 1e-9);
  c.stop();
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed, AnimationStatus::reverse}));
  // With animations disabled a run takes a twentieth of the time.
  Scheduler::instance().animationsDisabled = true;
  c.forward(0);
  t.pump();
  t.pump(ms(6));
  EXPECT_EQ(c.value(), 1);
  Scheduler::instance().animationsDisabled = false;
}

TEST(Animation, SimulationsRunForwardOrBack) {
  Tester t({10, 10});
  AnimationController c(nullptr, ms(100));
  std::vector<AnimationStatus> statuses;
  c.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  auto spring = [](double from, double to) {
    return std::make_shared<SpringSimulation>(SpringDescription::withDurationAndBounce(0.2, 0), from, to, 0, Tolerance{}, true);
  };
  c.animateWith(spring(0, 1));
  t.pumpAndSettle();
  EXPECT_EQ(c.value(), 1);
  c.animateBackWith(spring(1, 0));
  t.pump();
  t.pump(ms(30));
  EXPECT_GT(c.value(), 0);
  EXPECT_LT(c.value(), 1);
  t.pumpAndSettle();
  EXPECT_EQ(c.value(), 0);
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed,
                                                    AnimationStatus::reverse, AnimationStatus::dismissed}));
}

TEST(Animation, TickerModeMutesAndCurvesAreMonotonic) {
  struct Spinner : StatefulView {
    bool* ticked;
    explicit Spinner(bool* t) : ticked(t) {}
    std::unique_ptr<StateBase> createState() const override;
  };
  struct SpinnerState : TickerProviderState<Spinner> {
    std::unique_ptr<AnimationController> c;
    void initState() override {
      c = std::make_unique<AnimationController>(this, ms(1000));
      c->addListener([this] { *view().ticked = true; });
      c->repeat();
    }
    void dispose() override { c->dispose(); }
    ViewPtr build(BuildContext&) override { return SizedBox::shrink(); }
  };
  (void)sizeof(SpinnerState);
  for (auto curve : {curves::ease, curves::easeInOut, curves::fastOutSlowIn, curves::cubic(0.2, 0, 0, 1)}) {
    double last = 0;
    for (int i = 0; i <= 100; ++i) {
      double v = curve->transform(i / 100.0);
      EXPECT_GE(v + 1e-9, last);
      last = v;
    }
    EXPECT_DOUBLE_EQ(curve->transform(1), 1);
  }
  // Springs settle at the target in all three damping cases.
  for (double ratio : {0.3, 1.0, 2.0}) {
    SpringSimulation s(SpringDescription::withDampingRatio(1, 200, ratio), 0, 100, 0);
    EXPECT_NEAR(s.x(5), 100, 0.01) << ratio;
    EXPECT_TRUE(s.isDone(10)) << ratio;
  }
}

// A state that makes and drops controllers (a switcher's children do) must not reach the dropped
// tickers when the ticker mode above it changes; the live one is still muted (a dropped ticker
// was touched after it was freed: valgrind saw it, the product crashed on a route push).
struct TickHolder : StatefulView {
  int* ticks;
  explicit TickHolder(int* t) : ticks(t) {}
  std::unique_ptr<StateBase> createState() const override;
};
struct TickHolderState : TickerProviderState<TickHolder> {
  std::unique_ptr<AnimationController> live;
  void initState() override {
    for (int i = 0; i < 64; ++i) {
      auto dropped = std::make_unique<AnimationController>(this, ms(100));
      dropped->forward(0);
      dropped->dispose();
    }
    live = std::make_unique<AnimationController>(this, ms(1000));
    live->addListener([this] { ++*view().ticks; });
    live->repeat();
  }
  void dispose() override { live->dispose(); }
  ViewPtr build(BuildContext&) override { return SizedBox::shrink(); }
};
std::unique_ptr<StateBase> TickHolder::createState() const { return std::make_unique<TickHolderState>(); }

TEST(Animation, TickerModeChangesReachOnlyTheLiveTickers) {
  int ticks = 0;
  Tester t({10, 10});
  auto holder = std::make_shared<TickHolder>(&ticks);
  t.pumpView(mk<TickerMode>(true, holder));
  t.pump(ms(16));
  t.pump(ms(16));
  EXPECT_GT(ticks, 0);
  t.pumpView(mk<TickerMode>(false, holder));
  const int muted = ticks;
  t.pump(ms(16));
  t.pump(ms(16));
  EXPECT_EQ(ticks, muted) << "the live ticker is muted";
  t.pumpView(SizedBox::shrink());
}

TEST(Scheduler, PostFrameCallbacksAndEndOfFrame) {
  Tester t({10, 10});
  t.pumpView(SizedBox::shrink());
  std::vector<QString> log;
  Scheduler::instance().addPostFrameCallback([&](Duration) { log.push_back("post"); });
  auto f = Scheduler::instance().endOfFrame();
  EXPECT_TRUE(Scheduler::instance().hasScheduledFrame());
  t.pump();
  EXPECT_EQ(log, std::vector<QString>{"post"});
  EXPECT_TRUE(f.isDone());
}

TEST(Animation, SwitcherCrossFadesOnANewKey) {
  Tester t({100, 100});
  auto sw = [](Color c, int k) { return mk<AnimatedSwitcher>(keyed(valueKey(k), mk<SizedBox>(100, 100, mk<ColoredBox>(c))), ms(100)); };
  t.pumpView(sw(colors::red, 1));
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {50, 50}), colors::red));
  t.pumpView(sw(colors::blue, 2));
  t.pump(ms(50));
  EXPECT_EQ(t.elements(test::byType<ColoredBox>()).size(), 2u);  // both while switching
  Color mid = test::pixelAt(t.renderToImage(), {50, 50});
  EXPECT_GT(mid.b, 0.2);
  EXPECT_GT(mid.r, 0.1);
  t.pumpAndSettle();
  EXPECT_EQ(t.elements(test::byType<ColoredBox>()).size(), 1u);
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {50, 50}), colors::blue));
  // Same key: updated in place, no transition.
  t.pumpView(sw(colors::green, 2));
  EXPECT_EQ(t.elements(test::byType<ColoredBox>()).size(), 1u);
}

TEST(Animation, AnimatedSizeMovesTowardsTheChildSize) {
  Tester t({300, 300});
  auto view = [](double h) { return mk<Align>(Alignment::topLeft(), mk<AnimatedSize>(mk<SizedBox>(100, h), ms(100))); };
  t.pumpView(view(50));
  auto* box = t.renderBox(test::byType<AnimatedSize>());
  EXPECT_EQ(box->size, Size(100, 50));
  t.pumpView(view(150));
  t.pump(ms(50));
  EXPECT_NEAR(box->size.height, 100, 1);
  t.pumpAndSettle();
  EXPECT_EQ(box->size, Size(100, 150));
}
