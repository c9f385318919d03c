// Pushing pages: card or fade pages by layout, a page moving beside the side bar and back with
// its state, the keyboard inset a covered page keeps, paged sheets and sheet covers.
#include "tests/tessel_ui/shell/route_harness.h"

namespace tessel {
namespace {
using namespace route_harness;

TEST(PagePush, CardPagesOnTheMobileLayoutFadePagesOnWiderOnes) {
  for (bool mobile : {true, false}) {
    Stack s;
    Tester t({400, 300});
    t.pumpView(appOf(s, pageNamed("A"), Brightness::light, mobile));
    auto result = BaseNavigator::push(*s.key->currentContext(), pageNamed("B"));
    t.pump();
    tk::Route* top = s.nav()->current();
    EXPECT_EQ(dynamic_cast<CardPageRoute*>(top) != nullptr, mobile);
    EXPECT_EQ(dynamic_cast<FadePageRoute*>(top) != nullptr, !mobile);
    t.pumpAndSettle();
    s.nav()->pop(std::any(QString("done")));
    t.pumpAndSettle();
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(std::any_cast<QString>(result.get()), "done");
    EXPECT_EQ(s.nav()->history().size(), 1u);  // popped normally: not reopened
  }
}

// Counts the states made for it.
class Counted : public tk::StatefulView {
 public:
  explicit Counted(int* made) : made(made) {}
  int* made;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class CountedState : public tk::State<Counted> {
 public:
  void initState() override { ++*view().made; }
  tk::ViewPtr build(tk::BuildContext&) override { return pageNamed("counted"); }
};
std::unique_ptr<tk::StateBase> Counted::createState() const { return std::make_unique<CountedState>(); }

TEST(KeyboardInsetHold, APageKeepsItsStateWhileCoveredAndUncovered) {
  Stack s;
  Tester t({400, 300});
  int made = 0;
  t.pumpView(appOf(s, tk::mk<Counted>(&made)));
  auto b = cardOf(pageNamed("B"));
  s.nav()->push(b);
  t.pumpAndSettle();
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_EQ(made, 1);
}

TEST(KeyboardInsetHold, ACoveredPageKeepsItsBottomInset) {
  Stack s;
  Tester t({400, 300});
  double insetA = -1, insetB = -1;
  auto reader = [](double* out, const char* name) {
    return tk::mk<tk::Builder>([out, name](tk::BuildContext& c) {
      *out = tk::MediaQuery::of(c).viewInsets.bottom;
      return pageNamed(name);
    });
  };
  tk::ViewPtr app = appOf(s, reader(&insetA, "A"));
  auto withKeyboard = [&](double bottom) {
    tk::MediaQueryData d;
    d.size = {400, 300};
    d.viewInsets.bottom = bottom;
    t.pumpView(tk::mk<tk::MediaQuery>(d, app));
  };
  withKeyboard(0);
  auto b = cardOf(reader(&insetB, "B"));
  s.nav()->push(b);
  t.pumpAndSettle();
  withKeyboard(280);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(insetB, 280);  // the current page follows the keyboard
  EXPECT_DOUBLE_EQ(insetA, 0);    // the page below does not rise
  s.nav()->pop();
  t.pump(tk::ms(16));
  withKeyboard(100);
  t.pump(tk::ms(16));
  EXPECT_DOUBLE_EQ(insetA, 0);
  t.pumpAndSettle();
  withKeyboard(0);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(insetA, 0);
}

// A held page follows the keyboard as soon as the focus lands on a field inside it, also when the
// focus only moves between two nodes inside it (from a scope of its own to the field).
TEST(KeyboardInsetHold, AHeldPageFollowsOnceFocusMovesToAFieldInsideIt) {
  Stack s;
  Tester t({400, 300});
  double insetA = -1;
  tk::FocusScopeNode scope("panel");
  tk::FocusNode field("field");
  auto reader = tk::mk<tk::Builder>([&insetA](tk::BuildContext& c) {
    insetA = tk::MediaQuery::of(c).viewInsets.bottom;
    return pageNamed("A");
  });
  tk::ViewPtr app = appOf(s, tk::mk<tk::FocusScope>(tk::mk<tk::Focus>(reader, &field), &scope));
  auto withKeyboard = [&](double bottom) {
    tk::MediaQueryData d;
    d.size = {400, 300};
    d.viewInsets.bottom = bottom;
    t.pumpView(tk::mk<tk::MediaQuery>(d, app));
  };
  withKeyboard(0);
  s.nav()->push(cardOf(pageNamed("B")));
  t.pumpAndSettle();
  withKeyboard(280);
  t.pumpAndSettle();
  // Back on top while the keyboard is still up: still held.
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(insetA, 0);
  scope.requestFocus();  // a scope holding the focus is not a field: the page stays held
  t.pumpAndSettle();
  ASSERT_EQ(tk::FocusManager::instance().primaryFocus(), &scope);
  EXPECT_DOUBLE_EQ(insetA, 0);
  field.requestFocus();
  t.pump(tk::ms(16));
  ASSERT_EQ(tk::FocusManager::instance().primaryFocus(), &field);
  EXPECT_DOUBLE_EQ(insetA, 280);
  field.unfocus();
  t.pumpView(pageNamed("gone"));
  field.dispose();
  scope.dispose();
}

// A wide-layout page whose navigator is discarded (the layout changes) opens again through its
// opener, in the layout of that moment, and its result reaches the first caller.
TEST(PagePush, ADroppedDesktopPageIsReopenedThroughItsOpener) {
  Stack s;
  Tester t({400, 300});
  auto nested = std::make_shared<tk::ValueNotifier<bool>>(true);
  auto openerKey = tk::globalKey<>("opener");
  tk::ViewPtr opener = tk::keyed(openerKey, tk::mk<tk::Builder>([](tk::BuildContext&) { return pageNamed("opener"); }));
  auto home = tk::mk<tk::ListenableBuilder>(nested.get(), [nested, opener](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    if (!nested->value()) return opener;
    auto inner = tk::mk<tk::Navigator>();
    inner->onGenerateRoute = [opener](const tk::RouteSettings& rs) -> tk::RoutePtr {
      return std::make_shared<CardPageRoute>([opener](tk::BuildContext&) { return opener; }, rs);
    };
    return inner;
  });
  t.pumpView(appOf(s, home, Brightness::light, false));
  ASSERT_TRUE(openerKey->currentContext());
  tk::NavigatorState* inner = tk::Navigator::of(*openerKey->currentContext());
  ASSERT_NE(inner, s.nav());
  auto result = BaseNavigator::push(*openerKey->currentContext(), pageNamed("P"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("P")))));
  nested->setValue(false);  // the inner navigator goes; the opener moves up
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("P")))));
  ASSERT_EQ(s.nav()->history().size(), 2u);
  EXPECT_TRUE(dynamic_cast<FadePageRoute*>(s.nav()->current()));
  EXPECT_FALSE(result.isDone());
  s.nav()->pop(std::any(QString("ok")));
  t.pumpAndSettle();
  ASSERT_TRUE(result.isDone());
  EXPECT_EQ(std::any_cast<QString>(result.get()), "ok");
}

// A form page that counts how often it was built anew: a field whose typing its state holds, and
// the context inside it that opens the next page.
class FormPage : public tk::StatefulView {
 public:
  FormPage(const char* name, std::shared_ptr<int> made, tk::BuildContext** inside)
      : name(name), made(std::move(made)), inside(inside) {}
  const char* name;
  std::shared_ptr<int> made;
  tk::BuildContext** inside;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class FormPageState : public tk::State<FormPage> {
 public:
  void initState() override { ++*view().made; }
  tk::ViewPtr build(tk::BuildContext&) override {
    auto field = tk::keyed(tk::valueKey(QString(view().name) + " field"), tk::mk<tk::EditableText>(&controller_, &focus_));
    tk::BuildContext** inside = view().inside;
    auto marker = tk::mk<tk::Builder>([inside, name = view().name](tk::BuildContext& c) {
      *inside = &c;
      return pageNamed(name);
    });
    return tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(200, 40, marker), tk::mk<tk::SizedBox>(200, 40, field)});
  }

 private:
  tk::TextEditingController controller_;
  tk::FocusNode focus_{"form page field"};
};
std::unique_ptr<tk::StateBase> FormPage::createState() const { return std::make_unique<FormPageState>(); }

QString fieldText(Tester& t, const char* page) {
  auto* field = dynamic_cast<const tk::EditableText*>(&t.element(byKey(tk::valueKey(QString(page) + " field")))->view());
  return field ? field->controller->text() : QString("(no field)");
}

// A card page opened on the narrow layout moves beside the side bar when the window widens (its
// page now under a navigator of its own), through its opener or, when the change rebuilt the
// opener, through the nearest of its ancestors still there; narrowed again it covers the window
// once more when that navigator goes. A page opened from inside it moves with it and stays above
// it. Both keep their state (the typing in a field) all the way, and their results reach their
// callers.
TEST(PagePush, ANarrowPageMovesBesideTheSideBarAndBackWithItsState) {
  for (bool openerRebuilt : {false, true}) {
    SCOPED_TRACE(openerRebuilt ? "opener rebuilt" : "opener kept");
    Stack s;
    Tester t({400, 300});
    auto wide = std::make_shared<tk::ValueNotifier<bool>>(false);
    auto pageKey = tk::globalKey<>("page");
    tk::BuildContext* openerCtx = nullptr;
    auto page = tk::keyed(pageKey, tk::mk<tk::ListenableBuilder>(wide.get(), [&, wide](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      auto opener = tk::mk<tk::Builder>([&](tk::BuildContext& c) {
        openerCtx = &c;
        return pageNamed("opener");
      });
      // A card laid out anew in the other layout is another element.
      opener->key = tk::valueKey(QString(openerRebuilt && wide->value() ? "wide" : "narrow"));
      return tk::ViewPtr(opener);
    }));
    auto home = tk::mk<tk::ListenableBuilder>(wide.get(), [wide, page](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      if (!wide->value()) return page;
      auto inner = tk::mk<tk::Navigator>();
      inner->onGenerateRoute = [page](const tk::RouteSettings& rs) -> tk::RoutePtr { return std::make_shared<RootPageRoute>(page, rs); };
      return inner;
    });
    auto nav = tk::mk<tk::Navigator>();
    nav->onGenerateRoute = [home](const tk::RouteSettings& rs) -> tk::RoutePtr {
      return std::make_shared<CardPageRoute>([home](tk::BuildContext&) { return home; }, rs);
    };
    static const auto widgets = tk::widgetsLocalizationsDelegate();
    auto keyedNav = tk::keyed(s.key, nav);
    auto scoped = tk::mk<tk::ListenableBuilder>(wide.get(), [wide, keyedNav](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      return tk::mk<ViewScope>(tk::Size{400, 300}, !wide->value(), tk::Size{}, keyedNav);
    });
    t.pumpView(tk::mk<tk::Localizations>(QLocale(QLocale::English), std::vector<tk::DelegatePtr>{widgets},
                                         tk::mk<Theme>(testing::pinnedTheme(Brightness::light), scoped)));
    ASSERT_TRUE(openerCtx);
    auto made = std::make_shared<int>(0), madeInner = std::make_shared<int>(0);
    tk::BuildContext* inP = nullptr;
    tk::BuildContext* inQ = nullptr;
    auto result = BaseNavigator::push(*openerCtx, tk::mk<FormPage>("P", made, &inP));
    t.pumpAndSettle();
    ASSERT_EQ(s.nav()->history().size(), 2u);
    EXPECT_TRUE(dynamic_cast<CardPageRoute*>(s.nav()->current()));
    // A second page opened from inside the first, with something typed in each.
    ASSERT_TRUE(inP);
    auto innerResult = BaseNavigator::push(*inP, tk::mk<FormPage>("Q", madeInner, &inQ));
    t.pumpAndSettle();
    ASSERT_EQ(s.nav()->history().size(), 3u);
    t.enterText(byKey(tk::valueKey(QString("Q field"))), "typed in Q");
    t.pump();
    ASSERT_EQ(fieldText(t, "Q"), "typed in Q");
    // Each page on the route it is shown in now, opener below the page it opened.
    auto routesInOrder = [&](tk::NavigatorState* nav) {
      ASSERT_TRUE(inP && inQ);
      ASSERT_EQ(nav->history().size(), 3u);
      EXPECT_EQ(static_cast<tk::Route*>(tk::ModalRoute::of(*inP)), static_cast<tk::Route*>(nav->history()[1])) << "the first page is not above the home";
      EXPECT_EQ(static_cast<tk::Route*>(tk::ModalRoute::of(*inQ)), static_cast<tk::Route*>(nav->history()[2])) << "the page opened from it is not above it";
    };
    wide->setValue(true);
    t.pumpAndSettle();
    EXPECT_EQ(s.nav()->history().size(), 1u) << "the card page still covers the window";
    EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("P")))));
    EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("Q"))))) << "the page opened from the narrow page was lost";
    tk::NavigatorState* inner = tk::Navigator::of(*pageKey->currentContext());
    ASSERT_NE(inner, s.nav());
    routesInOrder(inner);
    EXPECT_TRUE(dynamic_cast<FadePageRoute*>(inner->current()));
    EXPECT_EQ(*made, 1) << "the page was built anew beside the side bar";
    EXPECT_EQ(*madeInner, 1) << "the page opened from it was built anew beside the side bar";
    EXPECT_EQ(fieldText(t, "Q"), "typed in Q");
    EXPECT_FALSE(innerResult.isDone()) << "the page opened from the narrow page completed";
    // Narrow again: the side bar's navigator goes, and the pages cover the window in that frame.
    wide->setValue(false);
    t.pump();
    ASSERT_EQ(s.nav()->history().size(), 3u) << "the pages went with the side bar's navigator";
    EXPECT_TRUE(dynamic_cast<CardPageRoute*>(s.nav()->current()));
    t.pumpAndSettle();
    routesInOrder(s.nav());
    EXPECT_EQ(*made, 1) << "the page was built anew over the window";
    EXPECT_EQ(*madeInner, 1);
    EXPECT_EQ(fieldText(t, "Q"), "typed in Q");
    wide->setValue(true);
    t.pumpAndSettle();
    inner = tk::Navigator::of(*pageKey->currentContext());
    ASSERT_NE(inner, s.nav());
    routesInOrder(inner);
    EXPECT_EQ(*made, 1);
    EXPECT_EQ(*madeInner, 1);
    EXPECT_EQ(fieldText(t, "Q"), "typed in Q");
    EXPECT_FALSE(result.isDone());
    inner->pop(std::any(QString("q")));
    t.pumpAndSettle();
    ASSERT_TRUE(innerResult.isDone());
    EXPECT_EQ(std::any_cast<QString>(innerResult.get()), "q");
    ASSERT_EQ(inner->history().size(), 2u);
    inner->pop(std::any(QString("ok")));
    t.pumpAndSettle();
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(std::any_cast<QString>(result.get()), "ok");
    EXPECT_TRUE(t.takeErrors().empty());
  }
}

TEST(PagedSheetRoute, StillBarItemsSheetCornersAndTheFirstPageClosesTheSheet) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  std::any closedWith;
  int closes = 0;
  auto first = std::make_shared<PagedSheetRoute>([](tk::BuildContext&) { return pageNamed("S"); },
                                                 [&](std::any r) { ++closes; closedWith = r; });
  s.nav()->push(first);
  t.pump();
  t.pump(tk::ms(16));
  EXPECT_EQ(first->barItems().value(), (BarItems{false, false, true, std::nullopt}));  // even while it moves
  t.pumpAndSettle();
  EXPECT_EQ(first->scrollController(), nullptr);  // outside any snap sheet
  s.nav()->pop(std::any(QString("r")));
  t.pumpAndSettle();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(std::any_cast<QString>(closedWith), "r");
  EXPECT_TRUE(s.nav()->isPresent(first.get()));  // the page stays; the sheet closes around it
  // Corners by the sheet type: square in a page-type sheet, 34 px in a form sheet.
  struct Case {
    SheetType type;
    tk::BorderRadius radius;
  } cases[] = {{SheetType::page, {}}, {SheetType::formSheet, tk::BorderRadius::circular(34)}};
  for (const Case& c : cases) {
    tk::BorderRadius seen{tk::Radius{-1, -1}, {}, {}, {}};
    auto probe = tk::mk<SheetProvider>(c.type, tk::Fn<void(std::any)>(), tk::Fn<void()>(), tk::mk<tk::Builder>([&](tk::BuildContext& ctx) {
      seen = first->cardRadiusOf(ctx);
      return pageNamed("probe");
    }));
    Tester probeTester({200, 100});
    probeTester.pumpView(probe);
    EXPECT_EQ(seen, c.radius);
  }
}

// A sheet that makes the route below recede while it is shown.
class CoverSheet : public SheetCoverRouteMixin<tk::PopupRoute> {
 public:
  CoverSheet() { transitionDuration = tk::ms(300); }
  tk::ViewPtr buildPage(tk::BuildContext&, tk::Animation*, tk::Animation*) override { return tk::mk<tk::SizedBox>(100, 100); }
};

TEST(SheetCover, ASheetDrivesTheCoverBelowAndHandsItOver) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  CardPageRoute* home = s.home();
  tk::ProxyAnimation* cover = coverOf(home);
  EXPECT_TRUE(cover->isDismissed());
  auto first = std::make_shared<CoverSheet>();
  s.nav()->push(first);
  t.pump(tk::ms(16));
  EXPECT_EQ(cover->parent(), first->animation());
  EXPECT_TRUE(home->motionSnapshot().allowSnapshotting());  // a moving sheet: the page below from its image
  t.pumpAndSettle();
  EXPECT_FALSE(home->motionSnapshot().allowSnapshotting());
  EXPECT_TRUE(cover->isCompleted());
  auto second = std::make_shared<CoverSheet>();
  s.nav()->pushReplacement(second, {}, true);
  t.pumpAndSettle();
  EXPECT_EQ(cover->parent(), second->animation());  // the old sheet's disposal left it alone
  EXPECT_TRUE(cover->isCompleted());
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(cover->isDismissed());
}

}  // namespace
}  // namespace tessel
