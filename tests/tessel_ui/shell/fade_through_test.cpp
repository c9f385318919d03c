// The fade-through switcher: its curves, the first child shown at once, in-place updates, the
// overlapping entries of quick swaps and swaps without animation.
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/shell/fade_through.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::Tester;

tk::ViewPtr box(const char* name) {
  return tk::keyed(tk::valueKey(QString(name)), tk::mk<tk::SizedBox>(100, 40, tk::mk<tk::Text>(name)));
}
size_t entries(Tester& t) { return t.elements(tk::test::byType<FadeThroughTransition>()).size(); }
// The opacity the entering layer of the entry showing `name` applies (the outer one).
double outerOpacity(Tester& t, const char* name) {
  tk::Element* e = t.element(tk::test::byKey(tk::valueKey(QString(name))));
  double outer = -1;
  for (tk::Element* p = e->parent(); p; p = p->parent())
    if (auto* o = dynamic_cast<const tk::Opacity*>(&p->view())) outer = o->opacity;  // the last found is outermost
  return outer;
}

TEST(FadeThrough, Curves) {
  struct Case {
    double t, in, scale, out;
  } cases[] = {{0, 0, 0.92, 1}, {0.3, 0, 0.92, 0}, {1, 1, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(fadeThroughInOpacity(c.t), c.in, 1e-9) << c.t;
    EXPECT_NEAR(fadeThroughInScale(c.t), c.scale, 1e-9) << c.t;
    EXPECT_NEAR(fadeThroughOutOpacity(c.t), c.out, 1e-9) << c.t;
  }
  EXPECT_GT(fadeThroughInOpacity(0.65), 0.5);  // the in curve is fast early
  EXPECT_GT(fadeThroughOutOpacity(0.15), 0.5);  // the out curve starts slowly
}

// Each kept entry reads "PageTransitionSwitcherEntry#", five hex digits of its own hash and its
// child in brackets, oldest first; a swap adds the entering child after the leaving one.
TEST(FadeThrough, EntriesReadAsTheirHashAndChild) {
  Tester t({300, 200});
  const tk::ViewPtr a = box("A"), b = box("B");
  t.pumpView(tk::mk<FadeThroughBox>(a));
  auto texts = [&t] {
    return describePageTransitionSwitcherEntries(*t.element(tk::test::byType<PageTransitionSwitcher>()));
  };
  const QRegularExpression form("^PageTransitionSwitcherEntry#[0-9a-f]{5}\\((.*)\\)$");
  QStringList one = texts();
  ASSERT_EQ(one.size(), 1);
  QRegularExpressionMatch m = form.match(one[0]);
  ASSERT_TRUE(m.hasMatch()) << one[0].toStdString();
  EXPECT_EQ(m.captured(1), a->describe());
  t.pumpView(tk::mk<FadeThroughBox>(b));
  t.pump(tk::ms(16));
  QStringList two = texts();
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0], one[0]) << "the leaving entry keeps its text";
  m = form.match(two[1]);
  ASSERT_TRUE(m.hasMatch()) << two[1].toStdString();
  EXPECT_EQ(m.captured(1), b->describe());
  t.pumpAndSettle();
  EXPECT_EQ(texts().size(), 1);
}

TEST(FadeThrough, SwapsUpdatesInPlaceAndOverlaps) {
  Tester t({300, 200});
  t.pumpView(tk::mk<FadeThroughBox>(box("A")));
  EXPECT_EQ(entries(t), 1u);
  EXPECT_DOUBLE_EQ(outerOpacity(t, "A"), 1);  // the first child shows at once
  t.pumpView(tk::mk<FadeThroughBox>(box("A")));
  EXPECT_EQ(entries(t), 1u);  // same type and key: in place
  t.pumpView(tk::mk<FadeThroughBox>(box("B")));
  t.pump(tk::ms(45));
  EXPECT_EQ(entries(t), 2u);
  EXPECT_DOUBLE_EQ(outerOpacity(t, "B"), 0);  // invisible for the first 90 ms
  t.pump(tk::ms(100));
  t.pumpView(tk::mk<FadeThroughBox>(box("C")));
  t.pump(tk::ms(16));
  EXPECT_EQ(entries(t), 3u);  // A still leaving, B leaving from where it stood, C entering
  t.pumpAndSettle();
  EXPECT_EQ(entries(t), 1u);
  EXPECT_TRUE(t.exists(tk::test::byKey(tk::valueKey(QString("C")))));
  EXPECT_FALSE(t.exists(tk::test::byKey(tk::valueKey(QString("A")))));
}

TEST(FadeThrough, WithoutAnimationsTheSwapIsImmediate) {
  Tester t({300, 200});
  t.setDisableAnimations(true);
  t.pumpView(tk::mk<FadeThroughBox>(box("A")));
  t.pumpView(tk::mk<FadeThroughBox>(box("B")));
  t.pump();
  t.pump();
  EXPECT_EQ(entries(t), 1u);
  EXPECT_TRUE(t.exists(tk::test::byKey(tk::valueKey(QString("B")))));
}

}  // namespace
}  // namespace tessel
