// Navigator, routes, overlay, modal barriers, dialogs and pop guards.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/dialog.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "platform/toolkit/widgets/text.h"
#include <algorithm>
#include <map>
#include <optional>
#include <typeindex>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {
RoutePtr page(QString name, Color c) {
  auto r = std::make_shared<PageRouteBuilder>([name, c](BuildContext&, Animation*, Animation*) -> ViewPtr {
    return mk<ColoredBox>(c, mk<Center>(mk<Text>(name)));
  }, RouteSettings{name, {}});
  return r;
}
auto routes = [](const RouteSettings& s) -> RoutePtr {
  if (s.name == "/") return page("home", colors::white);
  if (s.name == "/b") return page("b", colors::blue);
  if (s.name == "/login") return page("login", colors::green);
  return nullptr;
};
std::shared_ptr<Navigator> makeNavigator(std::shared_ptr<GlobalKey<NavigatorState>> key) {
  auto n = keyed(key, mk<Navigator>());
  n->onGenerateRoute = routes;
  n->onUnknownRoute = [](const RouteSettings&) { return page("gate", colors::red); };
  return n;
}
}  // namespace

TEST(NavigatorTest, PushAnimatesPopReturnsAResult) {
  Tester t({200, 200});
  auto key = globalKey<NavigatorState>();
  t.pumpView(makeNavigator(key));
  EXPECT_TRUE(t.exists(test::byText("home")));
  auto result = key->currentState()->pushNamed("/b");
  t.pump();
  t.pump(ms(150));
  // Mid-transition both routes are built; the new one fades in over the old.
  EXPECT_TRUE(t.exists(test::byText("home")));
  EXPECT_TRUE(t.exists(test::byText("b")));
  Color mid = test::pixelAt(t.renderToImage(), {5, 5});
  EXPECT_GT(mid.r, 0.2);
  EXPECT_LT(mid.r, 0.8);
  t.pumpAndSettle();
  // The opaque page hides the one below, which is kept offstage.
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {5, 5}), colors::blue));
  EXPECT_TRUE(key->currentState()->canPop());
  key->currentState()->pop(std::any(42));
  EXPECT_TRUE(result.isDone());
  EXPECT_EQ(std::any_cast<int>(result.get()), 42);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(test::byText("b")));
  EXPECT_FALSE(key->currentState()->canPop());
}

TEST(NavigatorTest, UnknownNamesGoToTheFallbackAndResetsClearHistory) {
  Tester t({200, 200});
  auto key = globalKey<NavigatorState>();
  t.pumpView(makeNavigator(key));
  auto* nav = key->currentState();
  nav->pushNamed("/nowhere");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(test::byText("gate")));
  nav->pushNamedAndRemoveUntil("/login", [](Route&) { return false; });
  t.pumpAndSettle();
  EXPECT_EQ(nav->history().size(), 1u);
  EXPECT_EQ(nav->current()->settings.name, "login");
  EXPECT_FALSE(t.exists(test::byText("home")));
  // A replacement with a zero-length transition shows at once.
  nav->pushReplacement(page("c", colors::red), {}, true);
  t.pump();
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {5, 5}), colors::red));
  t.pumpAndSettle();
  EXPECT_EQ(nav->history().size(), 1u);
}

TEST(NavigatorTest, PopGuardsAndLocalHistory) {
  Tester t({200, 200});
  auto key = globalKey<NavigatorState>();
  bool allow = false;
  std::vector<bool> invoked;
  auto nav = keyed(key, mk<Navigator>());
  nav->onGenerateRoute = [&](const RouteSettings& s) -> RoutePtr {
    if (s.name == "/") return page("home", colors::white);
    return std::make_shared<PageRouteBuilder>([&](BuildContext&, Animation*, Animation*) -> ViewPtr {
      return mk<PopScope>(mk<Text>("guarded"), [&] { return allow; }, [&](bool did) { invoked.push_back(did); });
    });
  };
  t.pumpView(nav);
  auto* n = key->currentState();
  n->pushNamed("/g");
  t.pumpAndSettle();
  auto f = n->maybePop();
  EXPECT_FALSE(f.get());
  EXPECT_EQ(invoked, std::vector<bool>{false});
  allow = true;
  EXPECT_TRUE(n->maybePop().get());
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(test::byText("guarded")));
  // The first route bubbles: nothing to pop.
  EXPECT_FALSE(n->maybePop().get());
  // Local history entries pop first.
  int removed = 0;
  n->current()->addLocalHistoryEntry([&] { ++removed; });
  EXPECT_TRUE(n->canPop());
  n->pop();
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(n->history().size(), 1u);
}

TEST(Dialogs, BarrierBlocksInputAndDismisses) {
  Tester t({300, 300});
  auto key = globalKey<NavigatorState>();
  int homeTaps = 0;
  auto nav = keyed(key, mk<Navigator>());
  nav->onGenerateRoute = [&](const RouteSettings&) -> RoutePtr {
    return std::make_shared<PageRouteBuilder>([&](BuildContext&, Animation*, Animation*) -> ViewPtr {
      auto g = mk<GestureDetector>(mk<ColoredBox>(colors::white));
      g->onTap = [&] { ++homeTaps; };
      return g;
    });
  };
  t.pumpView(nav);
  auto result = showDialog(key->currentState()->context(), [](BuildContext& c) -> ViewPtr {
    auto btn = mk<GestureDetector>(mk<SizedBox>(100, 60, mk<ColoredBox>(colors::blue)));
    btn->onTap = [&c] { Navigator::of(c)->pop(std::any(QString("ok"))); };
    return mk<Center>(btn);
  });
  t.pumpAndSettle();
  auto img = t.renderToImage();
  // The barrier darkens what is below (black at 54 %).
  EXPECT_NEAR(test::pixelAt(img, {10, 10}).r, 0.46, 0.03);
  t.tapAt({10, 10});  // on the barrier: dismisses, the page below does not see the tap
  t.pumpAndSettle();
  EXPECT_EQ(homeTaps, 0);
  EXPECT_TRUE(result.isDone());
  EXPECT_FALSE(result.get().has_value());
  // Again, and close through the dialog's own button with a result.
  auto r2 = showDialog(key->currentState()->context(), [](BuildContext& c) -> ViewPtr {
    auto btn = mk<GestureDetector>(mk<SizedBox>(100, 60, mk<ColoredBox>(colors::blue)));
    btn->onTap = [&c] { Navigator::of(c)->pop(std::any(QString("ok"))); };
    return mk<Center>(btn);
  });
  t.pumpAndSettle();
  t.tapAt({150, 150});
  t.pumpAndSettle();
  ASSERT_TRUE(r2.isDone());
  EXPECT_EQ(std::any_cast<QString>(r2.get()), "ok");
  // Escape dismisses a dismissible dialog.
  auto r3 = showDialog(key->currentState()->context(), [](BuildContext&) -> ViewPtr { return mk<Center>(mk<SizedBox>(10, 10)); });
  t.pumpAndSettle();
  t.sendKey(Qt::Key_Escape);
  t.pumpAndSettle();
  EXPECT_TRUE(r3.isDone());
  t.tapAt({10, 10});
  EXPECT_EQ(homeTaps, 1);
}

TEST(OverlayTest, OpaqueEntriesHideThoseBelowAndMaintainState) {
  Tester t({100, 100});
  auto key = globalKey<OverlayState>();
  int lowerBuilds = 0;
  auto lower = std::make_shared<OverlayEntry>([&](BuildContext&) -> ViewPtr { ++lowerBuilds; return mk<ColoredBox>(colors::red); });
  t.pumpView(keyed(key, mk<Overlay>(std::vector<OverlayEntryPtr>{lower})));
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {50, 50}), colors::red));
  auto upper = std::make_shared<OverlayEntry>([](BuildContext&) -> ViewPtr { return mk<ColoredBox>(colors::blue); }, true);
  key->currentState()->insert(upper);
  t.pump();
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {50, 50}), colors::blue));
  EXPECT_FALSE(t.exists(test::byType<ColoredBox>()) && t.elements(test::byType<ColoredBox>()).size() > 1);
  lower->setMaintainState(true);
  t.pump();
  EXPECT_EQ(t.elements(test::byType<ColoredBox>()).size(), 2u);  // kept, offstage
  upper->remove();
  t.pump();
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {50, 50}), colors::red));
}

TEST(NavigatorTest, ARouteGoneInTheFrameOfItsPushMovesNoFocus) {
  FocusNode outside("outside");  // outlives the tester
  Tester t({200, 200});
  auto key = globalKey<NavigatorState>();
  auto field = mk<Focus>(mk<SizedBox>(10, 10), &outside);
  t.pumpView(mk<Column>(Views{field, Expanded(makeNavigator(key))}));
  outside.requestFocus();
  key->currentState()->pushNamed("/b");
  // The navigator, and with it the route just pushed, leaves the tree in the same frame.
  t.pumpView(mk<Column>(Views{field, mk<SizedBox>(10, 10)}));
  t.pumpAndSettle();
  EXPECT_TRUE(outside.hasPrimaryFocus());
  EXPECT_FALSE(t.exists(test::byText("b")));
}

TEST(NavigatorTest, RoutesBelowAnOpaquePageCannotTakeFocus) {
  FocusNode below("below");  // outlives the tester
  Tester t({200, 200});
  auto key = globalKey<NavigatorState>();
  auto nav = keyed(key, mk<Navigator>());
  nav->onGenerateRoute = [&](const RouteSettings& s) -> RoutePtr {
    if (s.name == "/") {
      auto r = std::make_shared<PageRouteBuilder>([&](BuildContext&, Animation*, Animation*) -> ViewPtr {
        return mk<Focus>(mk<SizedBox>(10, 10), &below);
      });
      return r;
    }
    return page("top", colors::blue);
  };
  t.pumpView(nav);
  below.requestFocus();
  EXPECT_TRUE(below.hasPrimaryFocus());
  key->currentState()->pushNamed("/top");
  t.pumpAndSettle();
  EXPECT_FALSE(below.hasFocus());
  below.requestFocus();
  EXPECT_FALSE(below.hasFocus());
  key->currentState()->pop();
  t.pumpAndSettle();
  below.requestFocus();
  EXPECT_TRUE(below.hasPrimaryFocus());
}

TEST(NavigatorTest, APagePoppedRightAfterTheDialogOverItStopsFollowingTheDialog) {
  // The page keeps the dialog's animation as its secondary one while both leave; once the
  // dialog is gone that animation is freed, so the page must not read it any more.
  Tester t({300, 300});
  auto key = globalKey<NavigatorState>();
  t.pumpView(makeNavigator(key));
  auto b = std::static_pointer_cast<TransitionRoute>(page("b", colors::blue));
  b->reverseTransitionDuration = ms(2000);  // the page leaves long after its dialog
  key->currentState()->push(b);
  t.pumpAndSettle();
  showDialog(key->currentState()->context(), [](BuildContext&) -> ViewPtr { return mk<SizedBox>(100, 60); });
  t.pumpAndSettle();
  auto* dialog = dynamic_cast<TransitionRoute*>(key->currentState()->current());
  ASSERT_TRUE(dialog && dialog != b.get());
  Animation* dialogAnimation = dialog->animation();
  auto* following = static_cast<ProxyAnimation*>(b->secondaryAnimation());
  ASSERT_EQ(following->parent(), dialogAnimation);
  key->currentState()->pop();  // the dialog's answer
  key->currentState()->pop();  // and the page it was asked over, in the same frame
  t.pump(ms(100));
  EXPECT_EQ(following->parent(), dialogAnimation);  // both still leaving
  for (int i = 0; i < 10; ++i) t.pump(ms(100));  // the dialog is gone, the page still leaving
  EXPECT_TRUE(t.exists(test::byText("b")));
  EXPECT_EQ(following->parent(), nullptr);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(test::byText("home")));
}

// A page popped while the keyboard is in it hands the keyboard back to the route below, to what
// had it there, so that keys (Escape, Tab) go on reaching the pages; a page popped without the
// keyboard takes none.
TEST(NavigatorTest, APagePoppedWithTheKeyboardHandsItBackToTheRouteBelow) {
  FocusNode below("below"), top("top"), elsewhere("elsewhere");  // outlive the tester
  Tester t({200, 200});
  auto key = globalKey<NavigatorState>();
  auto nav = keyed(key, mk<Navigator>());
  nav->onGenerateRoute = [&](const RouteSettings& s) -> RoutePtr {
    FocusNode* node = s.name == "/" ? &below : &top;
    return std::make_shared<PageRouteBuilder>(
        [node](BuildContext&, Animation*, Animation*) -> ViewPtr { return mk<Focus>(mk<SizedBox>(10, 10), node); }, s);
  };
  t.pumpView(mk<Column>(Views{mk<Focus>(mk<SizedBox>(10, 10), &elsewhere), Expanded(nav)}));
  t.pumpAndSettle();
  below.requestFocus();
  key->currentState()->pushNamed("/top");
  t.pumpAndSettle();
  top.requestFocus();
  ASSERT_TRUE(top.hasPrimaryFocus());
  key->currentState()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(below.hasPrimaryFocus());
  // The keyboard outside the navigator stays where it is.
  key->currentState()->pushNamed("/top");
  t.pumpAndSettle();
  elsewhere.requestFocus();
  key->currentState()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(elsewhere.hasPrimaryFocus());
}

// Tab in a page of a navigator inside another (a tab's page beside a rail) goes on to the rail at
// the page's end and comes back round through the outer page.
TEST(NavigatorTest, TabLeavesANestedNavigatorsPageForWhatIsBesideIt) {
  FocusNode c("c"), d("d"), e("e");  // outlive the tester
  FocusScopeNode group("group");
  group.traversalEdgeLoops = false;  // the shell's pages hand Tab on at their edges
  Tester t({300, 200});
  auto outer = globalKey<NavigatorState>("outer");
  auto inner = globalKey<NavigatorState>("inner");
  auto box = [](FocusNode* n) { return mk<Focus>(mk<SizedBox>(20, 20), n); };
  auto nav = keyed(outer, mk<Navigator>());
  nav->onGenerateRoute = [&](const RouteSettings& s) -> RoutePtr {
    return std::make_shared<PageRouteBuilder>([&](BuildContext&, Animation*, Animation*) -> ViewPtr {
      auto pages = keyed(inner, mk<Navigator>());
      pages->onGenerateRoute = [&](const RouteSettings& s) -> RoutePtr {
        return std::make_shared<PageRouteBuilder>(
            [&](BuildContext&, Animation*, Animation*) -> ViewPtr { return mk<Column>(Views{box(&c), box(&d)}); }, s);
      };
      return mk<Row>(Views{Expanded(mk<FocusScope>(pages, &group)), box(&e)});
    }, s);
  };
  t.pumpView(nav);
  t.pumpAndSettle();
  c.requestFocus();
  std::vector<QString> order;
  for (int i = 0; i < 4; ++i) {
    t.sendKey(Qt::Key_Tab);
    order.push_back(FocusManager::instance().primaryFocus() ? FocusManager::instance().primaryFocus()->debugLabel : "none");
  }
  EXPECT_EQ(order, (std::vector<QString>{"d", "e", "c", "d"}));
  t.sendKey(Qt::Key_Tab, Qt::ShiftModifier);
  t.sendKey(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(e.hasPrimaryFocus());
}

// One back on a page with guards at two depths (a list's selection inside a page that asks before
// it leaves) is answered by one guard: the deepest that refuses. A pop that happens tells all.
TEST(NavigatorTest, ARefusedBackGoesToTheDeepestRefusingGuardAlone) {
  struct Case {
    const char* name;
    bool outerAllows, innerAllows;
    std::vector<QString> told;  // who heard of the refused back
  };
  const Case cases[] = {
      {"both refuse: the inner one answers", false, false, {"inner"}},
      {"only the outer refuses: it answers", false, true, {"outer"}},
      {"only the inner refuses: it answers", true, false, {"inner"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({200, 200});
    auto key = globalKey<NavigatorState>();
    std::vector<QString> told;
    bool outerAllows = c.outerAllows, innerAllows = c.innerAllows;
    auto nav = keyed(key, mk<Navigator>());
    nav->onGenerateRoute = [&](const RouteSettings& s) -> RoutePtr {
      if (s.name == "/") return page("home", colors::white);
      return std::make_shared<PageRouteBuilder>([&](BuildContext&, Animation*, Animation*) -> ViewPtr {
        auto inner = mk<PopScope>(mk<Text>("list"), [&] { return innerAllows; }, [&](bool did) { told.push_back(did ? "inner popped" : "inner"); });
        return mk<PopScope>(mk<Center>(inner), [&] { return outerAllows; }, [&](bool did) { told.push_back(did ? "outer popped" : "outer"); });
      });
    };
    t.pumpView(nav);
    key->currentState()->pushNamed("/g");
    t.pumpAndSettle();
    EXPECT_FALSE(key->currentState()->maybePop().get());
    t.pumpAndSettle();
    EXPECT_EQ(told, c.told);
    EXPECT_TRUE(t.exists(test::byText("list")));
    told.clear();
    outerAllows = innerAllows = true;
    EXPECT_TRUE(key->currentState()->maybePop().get());
    t.pumpAndSettle();
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<QString>{"inner popped", "outer popped"}));
  }
}

// A dialog's answer closes the page it was asked over (Discard): the keyboard goes back to the
// route below, whether the page goes in the dialog's frame or a frame later, so that Escape keeps
// reaching the pages.
TEST(NavigatorTest, APageClosedByTheDialogOverItHandsTheKeyboardToTheRouteBelow) {
  for (bool sameFrame : {true, false}) {
    SCOPED_TRACE(sameFrame ? "in the dialog's frame" : "a frame later");
    FocusNode below("below"), field("field");  // outlive the tester
    Tester t({300, 300});
    auto key = globalKey<NavigatorState>();
    auto nav = keyed(key, mk<Navigator>());
    nav->onGenerateRoute = [&](const RouteSettings& s) -> RoutePtr {
      FocusNode* node = s.name == "/" ? &below : &field;
      return std::make_shared<PageRouteBuilder>(
          [node](BuildContext&, Animation*, Animation*) -> ViewPtr { return mk<Focus>(mk<SizedBox>(10, 10), node); }, s);
    };
    int escapes = 0;
    auto escape = std::make_shared<DismissIntent>();
    auto app = mk<Actions>(std::map<std::type_index, ActionPtr>{action<DismissIntent>([&](const DismissIntent&) { ++escapes; })},
                           mk<Shortcuts>(std::vector<std::pair<ShortcutActivator, IntentPtr>>{{SingleActivator{Qt::Key_Escape}, escape}}, nav));
    t.pumpView(app);
    t.pumpAndSettle();
    below.requestFocus();
    key->currentState()->pushNamed("/form");
    t.pumpAndSettle();
    field.requestFocus();
    showDialog(key->currentState()->context(), [](BuildContext&) -> ViewPtr { return mk<SizedBox>(100, 60); });
    t.pumpAndSettle();
    ASSERT_FALSE(field.hasFocus());
    key->currentState()->pop();  // Discard
    if (!sameFrame) t.pump();
    key->currentState()->pop();  // and the form goes with it
    t.pumpAndSettle();
    EXPECT_TRUE(below.hasPrimaryFocus());
    t.sendKey(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
  }
}

namespace {
// A scope that popups carry from where they open, and one they do not.
struct CarriedTint : InheritedView {
  CarriedTint(Color c, ViewPtr child) : InheritedView(std::move(child)), color(c) {}
  bool updateShouldNotify(const InheritedView& old) const override { return static_cast<const CarriedTint&>(old).color != color; }
  Color color;
};
struct PlainShade : InheritedView {
  PlainShade(Color c, ViewPtr child) : InheritedView(std::move(child)), color(c) {}
  bool updateShouldNotify(const InheritedView& old) const override { return static_cast<const PlainShade&>(old).color != color; }
  Color color;
};
}  // namespace

// A dialog opened inside a nested scope that says it is carried sees that scope (the nearest of
// its kind); other scopes, and one the navigator sees itself, stay as the navigator has them.
TEST(NavigatorTest, ADialogCarriesTheNestedScopesOfWhereItOpened) {
  carryScopesOfType(typeid(CarriedTint), [](const InheritedView& v, ViewPtr child) -> ViewPtr {
    return mk<CarriedTint>(static_cast<const CarriedTint&>(v).color, std::move(child));
  });
  Tester t({300, 300});
  auto key = globalKey<NavigatorState>();
  BuildContext* opener = nullptr;
  auto nav = keyed(key, mk<Navigator>());
  nav->onGenerateRoute = [&](const RouteSettings& s) -> RoutePtr {
    return std::make_shared<PageRouteBuilder>([&](BuildContext&, Animation*, Animation*) -> ViewPtr {
      auto probe = mk<Builder>([&](BuildContext& c) -> ViewPtr {
        opener = &c;
        return mk<SizedBox>(10, 10);
      });
      return mk<CarriedTint>(colors::green, mk<CarriedTint>(colors::red, mk<PlainShade>(colors::red, probe)));
    }, s);
  };
  t.pumpView(mk<CarriedTint>(colors::white, mk<PlainShade>(colors::blue, nav)));
  t.pumpAndSettle();
  ASSERT_TRUE(opener);
  std::optional<Color> tint, shade;
  showDialog(*opener, [&](BuildContext& c) -> ViewPtr {
    tint = c.dependOn<CarriedTint>() ? std::optional(c.dependOn<CarriedTint>()->color) : std::nullopt;
    shade = c.dependOn<PlainShade>() ? std::optional(c.dependOn<PlainShade>()->color) : std::nullopt;
    return mk<SizedBox>(50, 50);
  });
  t.pumpAndSettle();
  EXPECT_EQ(tint, std::optional(colors::red));
  EXPECT_EQ(shade, std::optional(colors::blue));
  // Opened where the navigator's own scopes are the nearest, nothing is carried.
  EXPECT_TRUE(CapturedScopes::capture(key->currentState()->context(), key->currentState()->context()).empty());
  EXPECT_FALSE(CapturedScopes::capture(*opener, key->currentState()->context()).empty());
}
