// The scroll behaviour's wrappers and the raw scrollbar's replaceable hooks and hover test.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/scrollbar.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <memory>

using namespace tk;
using tk::test::Tester;

namespace {
ViewPtr rows(ScrollController* c, Axis axis = Axis::vertical) {
  auto l = ListView::builder(100, [](BuildContext&, int i) { return mk<SizedBox>(50, 50, mk<Text>(QString::number(i))); },
                             50.0, c);
  l->scrollDirection = axis;
  return l;
}

struct Glow : StatelessView {
  ViewPtr child;
  explicit Glow(ViewPtr c) : child(std::move(c)) {}
  ViewPtr build(BuildContext&) const override { return child; }
};

// Moves the content at half the thumb's speed and never flings: fine scrubbing.
class HalfSpeedScrollbar : public RawScrollbar {
 public:
  using RawScrollbar::RawScrollbar;
  std::unique_ptr<StateBase> createState() const override;
};
class HalfSpeedState : public RawScrollbarState {
 protected:
  void handleThumbPressStart(Offset local) override {
    start_ = local;
    RawScrollbarState::handleThumbPressStart(local);
  }
  void handleThumbPressUpdate(Offset local) override {
    RawScrollbarState::handleThumbPressUpdate(start_ + (local - start_) * 0.5);
  }
  void handleThumbPressEnd(Offset local, Offset) override { RawScrollbarState::handleThumbPressEnd(local, {}); }
  Offset start_;
};
std::unique_ptr<StateBase> HalfSpeedScrollbar::createState() const { return std::make_unique<HalfSpeedState>(); }
}  // namespace

TEST(ScrollBehaviorBuilders, WrapEachScrollableScrollbarOutsideTheIndicator) {
  ScrollController c, h;  // outlive the tester
  Tester t({300, 400});
  std::vector<ScrollableDetails> seen;
  ScrollBehavior b;
  b.buildOverscrollIndicator = [](BuildContext&, ViewPtr child, const ScrollableDetails&) -> ViewPtr { return mk<Glow>(child); };
  b.buildScrollbar = [&seen](BuildContext&, ViewPtr child, const ScrollableDetails& d) -> ViewPtr {
    seen.push_back(d);
    // Like a desktop kit: bars on vertical lists only.
    if (axisOf(d.direction) != Axis::vertical) return child;
    auto bar = mk<RawScrollbar>(d.controller, child);
    bar->thumbVisibility = true;
    return bar;
  };
  t.pumpView(mk<ScrollConfiguration>(b, rows(&c)));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().controller, &c);
  EXPECT_EQ(seen.back().position, &c.position());
  EXPECT_TRUE(t.exists(test::byType<RawScrollbar>()));
  EXPECT_TRUE(t.exists(test::descendant(test::byType<RawScrollbar>(), test::byType<Glow>())));
  t.pumpView(mk<ScrollConfiguration>(b, rows(&h, Axis::horizontal)));
  EXPECT_FALSE(t.exists(test::byType<RawScrollbar>()));
  EXPECT_EQ(seen.back().direction, AxisDirection::right);
}

TEST(RawScrollbarHooks, ASubclassReplacesTheThumbDragAndHoverTestsGoByDeviceKind) {
  struct Case {
    bool halfSpeed;
    double expected;  // content pixels after dragging the thumb 40 px down
  };
  // 100 rows of 50 in 400 px: range 4600, the track 396 and the thumb 34.48: 4600 / 361.52 per thumb pixel.
  const double perPixel = 4600 / (396 - 396 * 400.0 / 5000);
  for (const Case& k : {Case{false, 40 * perPixel}, Case{true, 20 * perPixel}}) {
    SCOPED_TRACE(k.halfSpeed);
    ScrollController c;
    Tester t({300, 400});
    std::shared_ptr<RawScrollbar> bar = k.halfSpeed ? mk<HalfSpeedScrollbar>(&c, rows(&c)) : mk<RawScrollbar>(&c, rows(&c));
    bar->thumbVisibility = true;
    t.pumpView(bar);
    auto* st = t.state<RawScrollbarState>(k.halfSpeed ? test::byType<HalfSpeedScrollbar>() : test::byType<RawScrollbar>());
    ASSERT_NE(st, nullptr);
    // The visible strip is 10 px; fingers get 48.
    EXPECT_TRUE(st->isPointerOverScrollbar({295, 200}, PointerDeviceKind::mouse, true));
    EXPECT_FALSE(st->isPointerOverScrollbar({270, 200}, PointerDeviceKind::mouse));
    EXPECT_TRUE(st->isPointerOverScrollbar({270, 200}, PointerDeviceKind::touch));
    EXPECT_TRUE(st->isPointerOverThumb({295, 10}, PointerDeviceKind::mouse));
    EXPECT_FALSE(st->isPointerOverThumb({295, 200}, PointerDeviceKind::mouse));
    auto g = t.startGesture({295, 10}, PointerDeviceKind::mouse);
    for (int i = 0; i < 4; ++i) {
      g.moveBy({0, 10});
      t.pump(ms(16));
    }
    EXPECT_TRUE(st->dragging());
    EXPECT_NEAR(c.offset(), k.expected, 1);
    g.up();
    t.pumpAndSettle();
    // The rows pressed at the start scrolled away and were dropped; the release reached nobody stale.
    // The plain bar flings on; the scrubbing one stops where it was.
    if (k.halfSpeed) EXPECT_NEAR(c.offset(), k.expected, 1);
    else EXPECT_GT(c.offset(), k.expected + 1);
  }
}
