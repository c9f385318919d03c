// Card page routes, kept list children, page scroll controllers and the kit root's
// localizations on the toolkit's headless binding.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/dialog.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/theme/keep_scope.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::byKey;
using tk::test::byText;
using tk::test::Tester;

tk::ViewPtr pageNamed(const char* name) {
  return tk::keyed(tk::valueKey(QString(name)), tk::mk<tk::Center>(tk::mk<tk::Text>(name)));
}
double leftOf(Tester& t, const char* name) { return t.globalRect(byKey(tk::valueKey(QString(name)))).left; }

TesselAppSettings appWith(tk::ViewPtr home, std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key) {
  TesselAppSettings s;
  s.home = std::move(home);
  s.navigatorKey = std::move(key);
  s.title = "Kestrova";
  s.theme = ThemeData::create();
  s.minTextScaleFactor = 0.8;
  s.maxTextScaleFactor = 1.4;
  return s;
}

TEST(CardPageRoute, SlidesInOverThePageBelowWhichShiftsByParallax) {
  auto key = tk::globalKey<tk::NavigatorState>("root");
  Tester t({400, 300});
  t.pumpView(tk::mk<TesselApp>(appWith(pageNamed("A"), key)));
  tk::NavigatorState* nav = key->currentState();
  ASSERT_TRUE(nav);
  EXPECT_DOUBLE_EQ(leftOf(t, "A"), 0);

  auto route = std::make_shared<CardPageRoute>([](tk::BuildContext&) { return pageNamed("B"); });
  nav->push(route);
  t.pump();
  EXPECT_NEAR(leftOf(t, "B"), 400, 1);  // enters at the trailing edge
  tk::Duration start = t.now();
  for (int i = 0; i < 6; ++i) t.pump(tk::ms(16));
  double b = leftOf(t, "B"), a = leftOf(t, "A");
  EXPECT_GT(b, 0);
  EXPECT_LT(b, 400);
  EXPECT_NEAR(a, -0.3 * (400 - b), 1.01);  // the page below moves 30 % the other way
  // ... on the page colour, dimmed under the card coming in; the card itself is not.
  const Color fill = pageSurfaceColorOf(*ThemeData::create()->colorScheme());
  const double covered = route->animation()->value();
  QImage img = t.renderToImage();
  tk::Color below = tk::test::pixelAt(img, {b / 2, 20}), card = tk::test::pixelAt(img, {b + (400 - b) / 2, 20});
  EXPECT_TRUE(tk::test::colorsClose(below, Color::lerp(fill, Color(1, 0, 0, 0), 0.1 * covered), 0.02));
  EXPECT_LT(below.r, fill.r - 0.02);
  EXPECT_TRUE(tk::test::colorsClose(card, fill, 0.01));
  // The spring settles in about the card transition's duration.
  while (route->animation()->status() != tk::AnimationStatus::completed && t.now() - start < tk::ms(2000)) t.pump(tk::ms(16));
  EXPECT_EQ(route->animation()->status(), tk::AnimationStatus::completed);
  EXPECT_NEAR(double((t.now() - start).count()) / 1000.0, 449, 60);
  EXPECT_DOUBLE_EQ(leftOf(t, "B"), 0);

  // A pop during a push goes back from where the page is, not from the end.
  nav->pop();
  t.pump(tk::ms(16));
  EXPECT_EQ(route->animation()->status(), tk::AnimationStatus::reverse);
  auto again = std::make_shared<CardPageRoute>([](tk::BuildContext&) { return pageNamed("C"); });
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(tk::valueKey(QString("B")))));
  nav->push(again);
  t.pump();
  t.pump(tk::ms(60));
  double mid = again->animation()->value();
  ASSERT_GT(mid, 0.05);
  ASSERT_LT(mid, 0.95);
  nav->pop();
  t.pump();
  EXPECT_EQ(again->animation()->status(), tk::AnimationStatus::reverse);
  // Still carried a little further by the push's speed (the run's first frame shows one frame
  // of motion), then back.
  double carried = again->animation()->value();
  EXPECT_GT(carried, mid);
  EXPECT_LT(carried, mid + 0.15);
  for (int i = 0; i < 4; ++i) t.pump(tk::ms(16));
  EXPECT_LT(again->animation()->value(), carried);
  t.pumpAndSettle();
  EXPECT_EQ(again->animation()->status(), tk::AnimationStatus::dismissed);
  EXPECT_DOUBLE_EQ(leftOf(t, "A"), 0);
}

TEST(CardPageRoute, OnlyACardRouteAboveMovesThePage) {
  auto key = tk::globalKey<tk::NavigatorState>("root");
  Tester t({400, 300});
  t.pumpView(tk::mk<TesselApp>(appWith(pageNamed("A"), key)));
  tk::NavigatorState* nav = key->currentState();
  auto* home = dynamic_cast<CardPageRoute*>(nav->current());
  ASSERT_TRUE(home);
  tk::showDialog(*key->currentContext(), [](tk::BuildContext&) { return tk::mk<tk::SizedBox>(50, 50); });
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(home->secondaryAnimation()->value(), 0);
  EXPECT_DOUBLE_EQ(leftOf(t, "A"), 0);
}

TEST(ArrivingSimulation, AFlingPastTheTargetEndsAtTheTarget) {
  auto spring = std::make_shared<tk::SpringSimulation>(tk::SpringDescription::withDurationAndBounce(0.3, 0), 0.2, 1.0, 40,
                                                       tk::Tolerance{0.001, 0.001, 0.01}, true);
  ArrivingSimulation sim(spring, 0.2, 1.0);
  double t = 0;
  while (!sim.isDone(t) && t < 2) t += 0.001;
  EXPECT_LT(t, 0.2);  // far sooner than the spring would rest
  EXPECT_DOUBLE_EQ(sim.x(t), 1.0);
  EXPECT_GT(spring->x(t), 1.0);  // the bare spring overshoots here
}

TEST(CardOffset, SnapsToPhysicalPixelsAndMirrorsForRightToLeft) {
  EXPECT_DOUBLE_EQ(cardOffsetOf(0, 0, 400, 1, false), 400);
  EXPECT_DOUBLE_EQ(cardOffsetOf(1, 1, 400, 1, false), -120);
  EXPECT_DOUBLE_EQ(cardOffsetOf(0.5, 0, 333, 1, false), 167);    // whole pixels
  EXPECT_DOUBLE_EQ(cardOffsetOf(0.5, 0, 333, 2, false), 166.5);  // half pixels
  EXPECT_DOUBLE_EQ(cardOffsetOf(0.5, 0, 333, 1.5, true), -std::round(166.5 * 1.5) / 1.5);
}

// A list child that counts; with KeepScope it keeps its count when scrolled or paged away.
struct Counter : tk::StatefulView {
  std::unique_ptr<tk::StateBase> createState() const override;
};
struct CounterState : tk::State<Counter> {
  int n = 0;
  tk::ViewPtr build(tk::BuildContext&) override { return tk::mk<tk::SizedBox>(-1, 50); }
};
std::unique_ptr<tk::StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

TEST(KeepScope, KeepsListRowsAndPagesAlive) {
  {
    tk::ScrollController c;
    Tester t({300, 400});
    auto row = [](tk::BuildContext&, int i) -> tk::ViewPtr {
      tk::ViewPtr counter = tk::keyed(tk::valueKey(i), tk::mk<Counter>());
      return tk::mk<tk::Padding>(tk::EdgeInsets{}, i == 0 ? tk::ViewPtr(tk::mk<KeepScope>(counter)) : counter);
    };
    t.pumpView(tk::ListView::builder(300, row, 50.0, &c));
    t.state<CounterState>(byKey(tk::valueKey(0)))->n = 3;
    t.state<CounterState>(byKey(tk::valueKey(1)))->n = 4;
    c.jumpTo(4000);
    t.pump();
    c.jumpTo(0);
    t.pump();
    EXPECT_EQ(t.state<CounterState>(byKey(tk::valueKey(0)))->n, 3);
    EXPECT_EQ(t.state<CounterState>(byKey(tk::valueKey(1)))->n, 0);
  }
  {
    tk::PageController pc;
    Tester t({300, 200});
    auto page = [](tk::BuildContext&, int i) -> tk::ViewPtr {
      tk::ViewPtr counter = tk::keyed(tk::valueKey(i), tk::mk<Counter>());
      return i == 0 ? tk::ViewPtr(tk::mk<KeepScope>(counter)) : counter;
    };
    t.pumpView(tk::mk<tk::PageView>(5, page, &pc));
    t.state<CounterState>(byKey(tk::valueKey(0)))->n = 8;
    pc.jumpToPage(3);
    t.pump();
    pc.jumpToPage(0);
    t.pump();
    EXPECT_EQ(t.state<CounterState>(byKey(tk::valueKey(0)))->n, 8);
  }
  // Outside a lazy list it only shows its child.
  Tester t({100, 100});
  t.pumpView(tk::mk<KeepScope>(tk::mk<tk::Text>("alone")));
  EXPECT_TRUE(t.exists(byText("alone")));
}

tk::ViewPtr rows(int count, tk::ScrollController* c, bool reverse, bool fixed = true) {
  auto v = tk::ListView::builder(count, [](tk::BuildContext&, int i) -> tk::ViewPtr {
    return tk::mk<tk::SizedBox>(-1, 50, tk::mk<tk::Text>("Row " + QString::number(i)));
  }, fixed ? std::optional<double>(50.0) : std::nullopt, c);
  v->reverse = reverse;
  return v;
}

TEST(PageScrollController, FirstOffsetStaysInTheContentAndReversedListsOpenAtTheirFarEnd) {
  struct Case {
    bool reverse;
    double initial;
    double expected;
  };
  // 40 rows of 50 in 400: the maximum is 1600.
  for (const Case& c : {Case{true, 0, 1600}, Case{false, 5000, 1600}, Case{false, -30, 0}, Case{false, 120, 120},
                        Case{false, std::nan(""), 1600}}) {
    PageScrollController controller(c.initial);
    Tester t({300, 400});
    t.pumpView(rows(40, &controller, c.reverse));
    EXPECT_DOUBLE_EQ(controller.position().pixels(), c.expected) << c.reverse << " " << c.initial;
  }
  // The far end of a reversed list is the visual top: its last row shows at the top, for
  // fixed and measured rows alike.
  for (bool fixed : {true, false}) {
    PageScrollController controller;
    Tester t({300, 400});
    t.pumpView(rows(40, &controller, true, fixed));
    EXPECT_DOUBLE_EQ(controller.position().pixels(), 1600) << fixed;
    EXPECT_TRUE(t.exists(byText("Row 39"))) << fixed;
    EXPECT_NEAR(t.globalRect(byText("Row 39")).top, 0, 50) << fixed;
  }
}

// What the application hands the kit root: its message tables (loading one also makes it the
// current catalogue), the kit's labels over them and the toolkit's element texts.
class AppMessagesDelegate : public tk::LocalizationsDelegate<ks::AppLocalizations> {
 public:
  bool isSupported(const QLocale& l) const override {
    return ks::appLocalizationsDelegate().isSupported(ks::AppLocale::fromQLocale(l));
  }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    const ks::AppLocalizations& t = ks::appLocalizationsDelegate().load(ks::AppLocale::fromQLocale(l));
    return std::shared_ptr<const void>(std::shared_ptr<const void>(), &t);
  }
};

TEST(KitRootLocalizations, LoadsTheAppsMessagesTheKitsLabelsAndTheToolkitsTexts) {
  struct Case {
    const char* wanted;
    const char* loaded;
    QString search;
  };
  const std::vector<Case> cases{{"fr_FR", "fr", ks::lookupAppLocalizations(ks::AppLocale("fr")).search()},
                                {"zh_Hant_HK", "zh_TW", ks::lookupAppLocalizations(ks::AppLocale("zh", "TW")).search()},
                                {"de_DE", "en", "Search"}};
  for (const Case& c : cases) {
    QString search, message, title;
    Color titleColor;
    QLocale locale;
    tk::TextDirection direction = tk::TextDirection::rtl;
    auto probe = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      search = uiLocalizationsOf(ctx).search();
      message = tk::Localizations::of<ks::AppLocalizations>(ctx)->search();
      direction = tk::WidgetsLocalizations::of(ctx).textDirection;
      locale = tk::Localizations::localeOf(ctx);
      title = AppTitle::of(ctx)->title;
      titleColor = AppTitle::of(ctx)->color;
      return tk::mk<tk::SizedBox>(1, 1);
    });
    TesselAppSettings s = appWith(probe, nullptr);
    s.locale = QLocale(c.wanted);
    s.localizationsDelegates = {std::make_shared<AppMessagesDelegate>(), uiLocalizationsDelegate(ks::kitLabelsFor),
                                tk::widgetsLocalizationsDelegate()};
    s.supportedLocales = ks::kitSupportedLocales();
    Tester t({200, 200});
    t.pumpView(tk::mk<TesselApp>(s));
    EXPECT_EQ(locale, QLocale(c.loaded)) << c.wanted;
    EXPECT_EQ(search, c.search) << c.wanted;
    EXPECT_EQ(message, search) << c.wanted;
    EXPECT_EQ(direction, tk::TextDirection::ltr);
    EXPECT_EQ(title, "Kestrova");
    EXPECT_EQ(titleColor, s.theme->colorScheme()->primary);  // the light theme's primary
  }
  std::vector<QString> names;
  for (const QLocale& l : ks::kitSupportedLocales()) names.push_back(l.name());
  EXPECT_EQ(names, (std::vector<QString>{"en_US", "es_ES", "fr_FR", "ja_JP", "ko_KR", "ru_RU", "vi_VN", "zh_CN", "zh_TW"}));
}

}  // namespace
}  // namespace tessel
