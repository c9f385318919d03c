// The slider: value arithmetic, one end report per interaction, keys, accessibility and pictures.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "tessel_ui/controls/slider.h"
#include <gtest/gtest.h>
#include <vector>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
struct Probe {
  double value = 0.5;
  std::vector<double> changes, ends;
};

tk::ViewPtr sliderOf(Probe& p, std::optional<int> divisions = {}, bool enabled = true, std::optional<QString> label = {}) {
  auto s = tk::mk<Slider>(p.value);
  if (enabled)
    s->onChanged = [&p](double v) {
      p.changes.push_back(v);
      p.value = v;
    };
  s->onChangeEnd = [&p](double v) { p.ends.push_back(v); };
  s->divisions = divisions;
  s->label = label;
  return tk::mk<tk::Padding>(tk::EdgeInsets{20, 60, 20, 0}, tk::mk<tk::SizedBox>(204, -1, s));
}
// The slider's box: 204 wide at (20, 60), 44 high; the thumb's centre runs from x 22 to 222.
tk::Offset at(double fraction) { return {22 + 200 * fraction, 82}; }
}  // namespace

TEST(SliderValues, SnappingAndPositionsByTable) {
  struct Case {
    double n, min, max;
    std::optional<int> divisions;
    double expected;
  };
  const Case cases[] = {
      {0.6, 0, 1, 4, 0.5},     {0.625, 0, 1, 4, 0.75},  {0.3, 10, 20, {}, 13}, {1.4, 0, 1, {}, 1},
      {-0.2, 0, 1, 4, 0},      {0.7, 5, 5, 4, 5},       {0.125, 0, 8, 4, 2},   // halves round up
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(slider::snapped(c.n, c.min, c.max, c.divisions), c.expected) << c.n;
  EXPECT_DOUBLE_EQ(slider::normalizedAt(102, 204, 2, false), 0.5);
  EXPECT_DOUBLE_EQ(slider::normalizedAt(52, 204, 2, true), 0.75);
  EXPECT_DOUBLE_EQ(slider::normalizedAt(10, 4, 2, false), 0);  // no room
  EXPECT_EQ(slider::percentText(0.5), "50%");
  EXPECT_EQ(slider::percentText(0.125), "13%");
}

// Each end of a tap or a drag reports the last value set: a tap that turns into a drag ends at
// the tap's cancel and again at the drag's end, and a press that a page scroll takes over ends
// at once, bubble gone, while the pointer is still down.
TEST(Slider, EachEndReportsTheLastValueSet) {
  struct Case {
    const char* name;
    double from;
    std::vector<tk::Offset> moves;  // where the pointer moves before it goes up
    bool inScroll;                  // the slider sits in a vertical scroll view
    std::vector<double> changes, endsBeforeUp, ends;
  };
  const Case cases[] = {
      {"a tap", 0.75, {}, false, {0.75}, {}, {0.75}},
      {"a tap on the value", 0.5, {}, false, {}, {}, {0.5}},
      {"a tap that turns into a drag", 0.25, {at(0.5), at(0.75), at(1.0)}, false, {0.25, 0.5, 0.75, 1.0}, {0.25}, {0.25, 1.0}},
      {"a press lost to a page scroll", 0.75, {at(0.75) + tk::Offset(0, -30), at(0.75) + tk::Offset(0, -60)}, true, {0.75}, {0.75}, {0.75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Probe p;
    Tester t({300, 200});
    auto view = [&]() -> tk::ViewPtr {
      if (!c.inScroll) return kitPage(sliderOf(p));
      return kitPage(tk::mk<tk::CustomScrollView>(
          tk::Views{tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::SizedBox>(-1, 600, tk::mk<tk::Align>(tk::Alignment::topLeft(), sliderOf(p))))}));
    };
    t.pumpView(view());
    auto g = t.startGesture(at(c.from), tk::PointerDeviceKind::touch);
    t.pump(tk::ms(150));  // the tap reports its down before the drag takes over
    t.pumpView(view());
    for (tk::Offset m : c.moves) {
      g.moveTo(m);
      t.pumpView(view());
    }
    EXPECT_EQ(p.ends, c.endsBeforeUp);
    g.up();
    t.pumpView(view());
    t.pumpAndSettle();
    // The move that wins the drag may be taken as its start: the first and last values count.
    ASSERT_FALSE(p.changes.empty() && !c.changes.empty());
    if (!c.changes.empty()) {
      EXPECT_EQ(p.changes.front(), c.changes.front());
      EXPECT_EQ(p.changes.back(), c.changes.back());
    } else {
      EXPECT_TRUE(p.changes.empty());
    }
    EXPECT_EQ(p.ends, c.ends);
  }
}

// The label bubble grows out of the thumb over 100 ms, also when the platform asks for reduced
// motion: half way through it covers the point above the thumb but not yet its full height.
TEST(Slider, TheBubbleScalesInOver100MsAlsoUnderReducedMotion) {
  for (bool still : {false, true}) {
    SCOPED_TRACE(still ? "reduced motion" : "motion");
    Probe p;
    Tester t({260, 130});
    t.setDisableAnimations(still);
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    auto view = [&] { return kitPage(sliderOf(p, 4, true, QString("50"))); };
    t.pumpView(view());
    auto g = t.startGesture(at(0.5), tk::PointerDeviceKind::mouse);
    g.moveTo(at(0.5) + tk::Offset(20, 0));  // a drag starts the press at once
    t.pumpView(view());
    t.pump(tk::ms(50));
    QImage img = t.renderToImage();
    // The full bubble spans y 18 to 50 over the thumb at x 122; half grown it starts at 34.
    const tk::Rect low{119, 42, 125, 48}, top{118, 21, 126, 27};
    EXPECT_GT(tk::test::fractionMatching(img, low, s.inverseSurface, 0.06), 0.5);
    EXPECT_LT(tk::test::fractionMatching(img, top, s.inverseSurface, 0.06), 0.5);
    t.pumpAndSettle();
    img = t.renderToImage();
    EXPECT_GT(tk::test::fractionMatching(img, top, s.inverseSurface, 0.06), 0.5);
    g.up();
    t.pumpAndSettle();
  }
}

// The painter sits in a layer of its own, so the activation repaints only the slider.
TEST(Slider, PaintsInALayerOfItsOwn) {
  Probe p;
  Tester t({300, 200});
  t.pumpView(kitPage(sliderOf(p, 4, true, QString("50"))));
  tk::Element* e = t.element(tk::test::byType<tk::CustomPaint>());
  ASSERT_TRUE(e && e->parent());
  EXPECT_NE(dynamic_cast<const tk::RepaintBoundary*>(&e->parent()->view()), nullptr);
}

TEST(Slider, ArrowKeysMoveOneStepAndReportBothUnlessAtTheEnd) {
  struct Case {
    bool rtl;
    int key;
    double from;
    std::optional<int> divisions;
    std::optional<double> to;
  };
  const Case cases[] = {
      {false, Qt::Key_Right, 0.5, 4, 0.75}, {false, Qt::Key_Left, 0.5, {}, 0.4}, {true, Qt::Key_Right, 0.5, 4, 0.25},
      {false, Qt::Key_Right, 1.0, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    Probe p;
    p.value = c.from;
    Tester t({300, 200});
    t.pumpView(kitPage(sliderOf(p, c.divisions), Brightness::light, c.rtl));
    t.sendKey(Qt::Key_Tab);  // focuses the slider
    t.pump();
    t.sendKey(c.key);
    t.pump();
    if (c.to) {
      EXPECT_EQ(p.changes, std::vector<double>{*c.to}) << c.key << c.rtl;
      EXPECT_EQ(p.ends, std::vector<double>{*c.to});
    } else {
      EXPECT_TRUE(p.changes.empty());
      EXPECT_TRUE(p.ends.empty());
    }
  }
}

TEST(Slider, AnnouncesPercentagesWithIncreaseAndDecrease) {
  Probe p;
  Tester t({300, 200});
  t.binding().enableSemantics(true);
  t.pumpView(kitPage(sliderOf(p, 4)));
  auto* owner = t.binding().semantics();
  auto* node = findNode(owner->root(), [](const tk::SemanticsConfiguration& c) { return c.isSlider; });
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->config.value, "50%");
  EXPECT_EQ(node->config.increasedValue, "75%");
  EXPECT_EQ(node->config.decreasedValue, "25%");
  EXPECT_EQ(node->config.isEnabled, true);
  EXPECT_TRUE(owner->performAction(node->id, tk::SemanticsAction::increase));
  EXPECT_EQ(p.changes, std::vector<double>{0.75});
  EXPECT_EQ(p.ends, std::vector<double>{0.75});
  // Disabled: still announced, no actions.
  t.pumpView(kitPage(sliderOf(p, 4, false)));
  node = findNode(owner->root(), [](const tk::SemanticsConfiguration& c) { return c.isSlider; });
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->config.isEnabled, false);
  EXPECT_FALSE(owner->performAction(node->id, tk::SemanticsAction::increase));
}

TEST(Slider, PicturesOfItsStates) {
  struct Case {
    const char* name;
    Brightness brightness;
    bool rtl, enabled, active;
  };
  const Case cases[] = {
      {"slider_light", Brightness::light, false, true, false}, {"slider_dark", Brightness::dark, false, true, false},
      {"slider_disabled", Brightness::light, false, false, false}, {"slider_rtl", Brightness::light, true, true, false},
      {"slider_pressed_label", Brightness::light, false, true, true},
  };
  for (const auto& c : cases) {
    Probe p;
    p.value = 0.5;
    Tester t({260, 130});
    auto theme = pinnedTheme(c.brightness);
    const ColorScheme& s = *theme->colorScheme();
    auto view = [&] { return kitPage(sliderOf(p, 4, c.enabled, QString("50")), c.brightness, c.rtl); };
    t.pumpView(view());
    std::optional<tk::test::TestGesture> g;
    if (c.active) {
      g.emplace(t.startGesture(at(0.5), tk::PointerDeviceKind::touch));
      t.pump(tk::ms(200));  // past the tap's down delay
      t.pumpView(view());
      t.pumpAndSettle();
    }
    QImage img = t.renderToImage();
    saveToGallery(img, c.name);
    for (auto& e : t.takeErrors()) ADD_FAILURE() << c.name << ": " << e.message.toStdString();
    Color active = c.enabled ? s.primary : ColorExtension::opacity38(s.onSurface);
    Color inactive = c.enabled ? s.secondaryContainer : ColorExtension::opacity12(s.onSurface);
    Color page = pageSurfaceColorOf(s);
    auto blend = [&](Color fg) { return Color::lerp(page.withOpacity(1), fg.withOpacity(1), fg.a); };
    // The bar before the thumb in reading order is the active one.
    tk::Rect left{30, 78, 100, 86}, right{144, 78, 214, 86};
    EXPECT_GT(tk::test::fractionMatching(img, c.rtl ? right : left, blend(active), 0.06), 0.9) << c.name;
    EXPECT_GT(tk::test::fractionMatching(img, c.rtl ? left : right, blend(inactive), 0.06), 0.9) << c.name;
    // The bubble over the thumb only while pressed.
    tk::Rect bubble{114, 30, 130, 44};
    EXPECT_EQ(tk::test::fractionMatching(img, bubble, s.inverseSurface, 0.06) > 0.5, c.active) << c.name;
    if (g) g->up();
  }
}
