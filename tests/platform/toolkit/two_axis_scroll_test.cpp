// The two-axis scrollable: wheel, trackpad and drags move one axis at a time.
#include "tests/support/gallery.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/two_axis_scrollable.h"
#include "platform/toolkit/widgets/two_axis_viewport.h"
#include <gtest/gtest.h>
#include <QDir>
#include <vector>

using namespace tk;
using tk::test::Tester;

namespace {
// Looks through a 400 x 300 window at a much larger sheet and checks where one scroll controller
// per axis ends up. Wheel steps, trackpad gestures and drags go in through the Tester, the view
// settles, and then the offsets are read. The four colours show in a rendered picture which part
// of the sheet is visible. The scrollable holds pointers to the controllers, so each test declares
// them before its Tester.
const Color kTopLeft = colors::red, kTopRight = colors::green, kBottomLeft = colors::blue,
            kBottomRight = Color(1, 1, 1, 0);

// A 2000 x 3000 sheet in four quarters.
ViewPtr sheet() {
  // Gives left, top, width and height and leaves right and bottom unset, so each quarter has a
  // fixed size of 1000 x 1500.
  auto quarter = [](double l, double t, Color c) {
    return Positioned({l, t, {}, {}, 1000, 1500}, mk<ColoredBox>(c));
  };
  return mk<SizedBox>(2000, 3000, mk<Stack>(Views{quarter(0, 0, kTopLeft), quarter(1000, 0, kTopRight),
                                                   quarter(0, 1500, kBottomLeft), quarter(1000, 1500, kBottomRight)}));
}

// Keeps the addresses of both controllers, so the caller's objects must outlive the pumped view.
// The scrollable hands its two positions to the viewport, which ties the offsets to what is drawn.
ViewPtr scroller(ScrollController& v, ScrollController& h) {
  auto s = mk<TwoAxisScrollable>([](BuildContext&, ScrollPosition* vp, ScrollPosition* hp) {
    return mk<TwoAxisViewport>(vp, hp, sheet());
  });
  s->verticalController = &v;
  s->horizontalController = &h;
  return s;
}

void trackpad(Tester& t, PointerEventType type, Offset delta = {}) {
  PointerEvent e;
  e.type = type;
  e.kind = PointerDeviceKind::trackpad;
  e.position = {200, 150};
  // Fingers travel against the scroll direction: a scroll delta of {0, 20} is a pan of {0, -20}.
  e.panOffset = -delta;
  t.dispatchPointer(e);
  // Each update is followed by a scroll event with the same step. The expected totals count every
  // step once, although two events carry it.
  if (type == PointerEventType::panZoomUpdate) {
    e.type = PointerEventType::scroll;
    e.scrollDelta = delta;
    t.dispatchPointer(e);
  }
}
}  // namespace

TEST(TwoAxisScroll, WheelAndTrackpadMoveOneAxisAtATime) {
  struct Step {
    bool trackpad;
    Offset delta;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    double vertical, horizontal;
  };
  // The larger part of a wheel step decides anew each time: {30, 80} adds 80 down, then {90, 10}
  // adds 90 sideways. A trackpad gesture decides once: {5, 20} picks vertical, so the later steps
  // add 5 and 0 for a total of 25, and their 30 and 40 sideways are dropped.
  const Case cases[] = {
      {"wheel down", {{false, {0, 100}}}, 100, 0},
      {"wheel sideways", {{false, {120, 0}}}, 0, 120},
      {"a diagonal wheel step takes its larger part", {{false, {30, 80}}, {false, {90, 10}}}, 80, 90},
      {"a trackpad gesture keeps its first axis", {{true, {5, 20}}, {true, {30, 5}}, {true, {40, 0}}}, 25, 0},
      {"a sideways trackpad gesture", {{true, {30, -4}}, {true, {10, 30}}}, 0, 40},
      {"nothing beyond the ends", {{false, {0, -50}}, {false, {-50, 0}}}, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ScrollController v, h;
    Tester t({400, 300});
    t.pumpView(scroller(v, h));
    bool inGesture = false;
    for (const auto& s : k.steps) {
      // The start goes out once, before the first trackpad step, so that the following steps
      // belong to one gesture and share its axis. No case mixes wheel and trackpad steps.
      if (s.trackpad && !inGesture) trackpad(t, PointerEventType::panZoomStart);
      inGesture = s.trackpad;
      if (s.trackpad) trackpad(t, PointerEventType::panZoomUpdate, s.delta);
      else t.scroll({200, 150}, s.delta);
      t.pump();
    }
    if (inGesture) trackpad(t, PointerEventType::panZoomEnd);
    t.pumpAndSettle();
    EXPECT_DOUBLE_EQ(v.offset(), k.vertical);
    EXPECT_DOUBLE_EQ(h.offset(), k.horizontal);
  }
}

TEST(TwoAxisScroll, DragsFollowTheirFirstAxisAndTheWindowShowsThatPart) {
  struct Case {
    const char* name;
    PointerDeviceKind kind;
    Offset drag;
    bool vertical;  // which axis moves; the other stays at 0
  };
  const Case cases[] = {
      {"touch, mostly up", PointerDeviceKind::touch, {-60, -200}, true},
      {"touch, mostly left", PointerDeviceKind::touch, {-300, 90}, false},
      {"trackpad drag", PointerDeviceKind::trackpad, {-30, -150}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ScrollController v, h;
    Tester t({400, 300});
    t.pumpView(scroller(v, h));
    t.dragFrom({200, 150}, k.drag, k.kind);
    t.pumpAndSettle();
    if (k.vertical) {
      // Dragging up by 200 scrolls down, so the offset must reach at least 199. It is only a lower
      // bound because the content may glide on after the release; the other axis must stay at
      // exactly 0.
      EXPECT_GE(v.offset(), -k.drag.dy - 1);
      EXPECT_EQ(h.offset(), 0);
    } else {
      EXPECT_GE(h.offset(), -k.drag.dx - 1);
      EXPECT_EQ(v.offset(), 0);
    }
  }
  // Mouse drags do not scroll unless the configuration lets them.
  ScrollController v, h;
  Tester t({400, 300});
  t.pumpView(scroller(v, h));
  t.dragFrom({200, 150}, {0, -200}, PointerDeviceKind::mouse);
  t.pumpAndSettle();
  EXPECT_EQ(v.offset(), 0);
  // Scrolled to the bottom-right corner the window shows that quarter only.
  v.jumpTo(1400);
  h.jumpTo(900);
  t.pump();
  QImage img = t.renderToImage();
  img.save(QDir(kstest::galleryRoot()).filePath("two_axis_corner.png"));
  EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(0, 0, 90, 90), kTopLeft), 0.95);
  EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(110, 0, 280, 90), kTopRight), 0.95);
  EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(0, 110, 90, 180), kBottomLeft), 0.95);
  EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(110, 110, 280, 180), kBottomRight), 0.95);
  // At the far ends the positions stop at content minus viewport.
  v.jumpTo(1e6);
  h.jumpTo(1e6);
  t.pump();
  // 3000 minus the window's 300 leaves 2700, and 2000 minus 400 leaves 1600.
  EXPECT_EQ(v.position().maxScrollExtent(), 2700);
  EXPECT_EQ(h.position().maxScrollExtent(), 1600);
}
