// A drag recognizer that only accepts on its threshold still starts its drag when it won the
// arena alone before the pointer passed the threshold.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listener.h"
#include <gtest/gtest.h>

namespace tk {
namespace {

TEST(DragThreshold, ALoneRecognizerStartsOncePastTheThreshold) {
  struct Case {
    double travel;
    bool starts;
  } cases[] = {{120, true}, {10, false}};  // the touch slop is 18
  for (const Case& c : cases) {
    test::Tester t({300, 300});
    HorizontalDragGestureRecognizer r;
    r.onlyAcceptDragOnThreshold = true;
    int starts = 0;
    double total = 0;
    r.onStart = [&](const DragStartDetails&) { ++starts; };
    r.onUpdate = [&](const DragUpdateDetails& d) { total += d.delta.dx; };
    auto l = mk<Listener>(mk<SizedBox>(300, 300));
    l->behavior = HitTestBehavior::opaque;
    l->onPointerDown = [&](const PointerEvent& e) { r.addPointer(e); };
    t.pumpView(l);
    t.dragFrom({50, 150}, {c.travel, 0}, PointerDeviceKind::touch, 10);
    EXPECT_EQ(starts, c.starts ? 1 : 0) << c.travel;
    if (c.starts) { EXPECT_NEAR(total, c.travel, 1e-6); }
    r.dispose();
  }
}

}  // namespace
}  // namespace tk
