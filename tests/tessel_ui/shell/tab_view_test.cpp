// Tabs: the controller's index and offset, the paged view following it (far jumps slide one page
// from a copy placed beside the target), swipes driving the controller, and tab-panel semantics.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/shell/tab_view.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::byText;
using tk::test::Tester;

struct Tickers : tk::TickerProvider {
  std::unique_ptr<tk::Ticker> createTicker(std::function<void(tk::Duration)> f) override {
    return std::make_unique<tk::Ticker>(std::move(f));
  }
};

tk::Views tabs(int n) {
  tk::Views out;
  for (int i = 0; i < n; ++i) out.push_back(tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Center>(tk::mk<tk::Text>(QString("Tab %1").arg(i)))));
  return out;
}

TEST(TabControllerIndex, AnimatesChangesAndIgnoresNoOps) {
  Tester t;
  t.pumpView(tk::mk<tk::SizedBox>(1, 1));
  Tickers tickers;
  TabController one(1, &tickers);
  int oneCalls = 0;
  one.addListener([&] { ++oneCalls; });
  one.animateTo(0);
  one.setIndex(0);
  EXPECT_EQ(oneCalls, 0);

  TabController c(5, &tickers, 1);
  int calls = 0;
  c.addListener([&] { ++calls; });
  c.animateTo(1);
  EXPECT_EQ(calls, 0);
  c.animateTo(3);
  EXPECT_EQ(c.index(), 3);
  EXPECT_EQ(c.previousIndex(), 1);
  EXPECT_TRUE(c.indexIsChanging());
  EXPECT_EQ(calls, 1);
  t.pumpAndSettle();
  EXPECT_FALSE(c.indexIsChanging());
  EXPECT_EQ(calls, 2);
  EXPECT_DOUBLE_EQ(c.animation()->value(), 3);
  c.setOffset(0.25);
  EXPECT_DOUBLE_EQ(c.offset(), 0.25);
  c.setIndex(0);
  EXPECT_DOUBLE_EQ(c.animation()->value(), 0);
  c.dispose();
  one.dispose();
}

struct TabHarness {
  Tester t{{400, 300}};
  Tickers tickers;
  TabController controller{5, &tickers};
  TabHarness() { t.pumpView(tk::mk<TabBarView>(&controller, tabs(5))); }
  // The view lets go of the controller before it is disposed and destroyed.
  ~TabHarness() {
    t.pumpView(tk::mk<tk::SizedBox>(0, 0));
    controller.dispose();
  }
  double leftOf(int i) { return t.globalRect(byText(QString("Tab %1").arg(i))).center().dx - 200; }
};

TEST(TabBarViewFollowing, FarJumpsSlideOnePageWidth) {
  struct Case {
    int from, to;
  };
  for (Case c : {Case{0, 4}, Case{4, 0}, Case{1, 3}, Case{2, 3}}) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    TabHarness h;
    h.controller.setIndex(c.from);
    h.t.pumpAndSettle();
    ASSERT_TRUE(h.t.exists(byText(QString("Tab %1").arg(c.from))));
    h.controller.animateTo(c.to);
    h.t.pump();
    h.t.pump(tk::ms(150));
    // Half way both the old page and the target are on screen, side by side.
    ASSERT_TRUE(h.t.exists(byText(QString("Tab %1").arg(c.from))));
    ASSERT_TRUE(h.t.exists(byText(QString("Tab %1").arg(c.to))));
    const double gap = h.leftOf(c.to) - h.leftOf(c.from);
    EXPECT_NEAR(std::abs(gap), 400, 1e-6);
    EXPECT_EQ(gap > 0, c.to > c.from);
    h.t.pumpAndSettle();
    EXPECT_NEAR(h.leftOf(c.to), 0, 1e-6);
    EXPECT_EQ(h.controller.index(), c.to);
    // The pages are back in order: the neighbour of the target is its true neighbour.
    if (c.to > 0) {
      h.controller.animateTo(c.to - 1);
      h.t.pumpAndSettle();
      EXPECT_TRUE(h.t.exists(byText(QString("Tab %1").arg(c.to - 1))));
    }
  }
}

TEST(TabBarViewFollowing, SwipesDriveTheController) {
  TabHarness h;
  auto g = h.t.startGesture({300, 150}, tk::PointerDeviceKind::touch);
  for (int i = 0; i < 10; ++i) {
    h.t.pump(tk::ms(16));
    g.moveBy({-20, 0});
  }
  h.t.pump(tk::ms(16));
  EXPECT_EQ(h.controller.index(), 0);
  EXPECT_NEAR(h.controller.offset(), 0.5, 0.06);
  g.up();
  h.t.pumpAndSettle();
  EXPECT_EQ(h.controller.index(), 1);
  EXPECT_NEAR(h.controller.offset(), 0, 1e-9);
}

TEST(TabBarViewFollowing, PagesAreTabPanels) {
  TabHarness h;
  const QString sem = h.t.dumpSemanticsTree();
  EXPECT_TRUE(sem.contains("tabPanel")) << sem.toStdString();
}

}  // namespace
}  // namespace tessel
