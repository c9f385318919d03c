// Tap regions with groups, and tablet pens and erasers as stylus pointers.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/tablet_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/tap_region.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <QPointingDevice>
#include <QTabletEvent>
#include <map>
#include <memory>
#include <vector>

using namespace tk;
using tk::test::Tester;

namespace {
// Field and menu share a group; the chip is on its own; the last region is disabled.
struct Log {
  // Keeps the last report of each region. A region that reported nothing has no entry, so
  // comparing the whole map also proves silence.
  std::map<QString, QString> seen;  // region -> "in" / "out"
};

// The callbacks keep a reference to the log, so it must outlive the tree; the tests declare it
// before their Tester for that reason.
ViewPtr regions(Log& log) {
  auto region = [&log](const QString& name, QString group, double left, bool enabled = true) {
    auto r = mk<TapRegion>(mk<SizedBox>(80, 40));
    r->groupId = std::move(group);
    // The SizedBox has no child that could take a hit, so the region itself has to claim its whole
    // area.
    r->behavior = HitTestBehavior::opaque;
    r->enabled = enabled;
    // The name is copied into the callback because the parameter is gone once this lambda returns.
    r->onTapInside = [&log, name](const PointerEvent&) { log.seen[name] = "in"; };
    r->onTapOutside = [&log, name](const PointerEvent&) { log.seen[name] = "out"; };
    // Every region spans 80 px from its left edge and 10 to 50 down, leaving gaps of 20: field 0
    // to 80, menu 100 to 180, chip 200 to 280, off 300 to 380.
    return Positioned({left, 10, {}, {}, 80, 40}, r);
  };
  return mk<TapRegionSurface>(mk<Stack>(Views{region("field", "search", 0), region("menu", "search", 100),
                                               region("chip", "", 200), region("off", "", 300, false)}));
}
}  // namespace

TEST(TapRegions, APressIsInsideItsRegionAndItsGroupAndOutsideTheRest) {
  struct Case {
    const char* name;
    Offset at;
    std::map<QString, QString> seen;
  };
  // The presses at y = 30 hit the row of regions, and y = 200 lies below it. "off" appears in no
  // expected map: being disabled it reports neither way, and a press on it counts as outside for
  // the others.
  const Case cases[] = {
      {"in the field: the menu of its group is inside too", {40, 30}, {{"field", "in"}, {"menu", "in"}, {"chip", "out"}}},
      {"in the menu", {140, 30}, {{"field", "in"}, {"menu", "in"}, {"chip", "out"}}},
      {"on the chip", {240, 30}, {{"field", "out"}, {"menu", "out"}, {"chip", "in"}}},
      {"on nothing", {240, 200}, {{"field", "out"}, {"menu", "out"}, {"chip", "out"}}},
      {"on the disabled region", {340, 30}, {{"field", "out"}, {"menu", "out"}, {"chip", "out"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh log and tester for each case, so that no report carries over from the one before.
    Log log;
    Tester t({400, 300});
    t.pumpView(regions(log));
    t.tapAt(k.at);
    EXPECT_EQ(log.seen, k.seen);
  }
  // Without a surface a region hears nothing.
  Log log;
  Tester t({400, 300});
  auto r = mk<TapRegion>(mk<SizedBox>(80, 40));
  r->onTapOutside = [&log](const PointerEvent&) { log.seen["alone"] = "out"; };
  t.pumpView(mk<Stack>(Views{r}));
  // Well outside the 80 x 40 region, so onTapOutside would fire if a surface were there to pass
  // the press on.
  t.tapAt({200, 200});
  EXPECT_TRUE(log.seen.empty());
}

TEST(Tablet, PenAndEraserArriveAsStylusPointersAndThePenScrolls) {
  // The events point to these devices without owning them, so both must live until the last event
  // has been sent.
  QPointingDevice pen("pen", 9001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
  QPointingDevice eraser("eraser", 9002, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
  // b is the button that changed and bs the buttons held afterwards: a press has both, a drag move
  // only bs, a release only b. Pressure follows bs, 0.5 while held and 0 otherwise.
  auto tablet = [](QEvent::Type type, const QPointingDevice* d, Offset at, Qt::MouseButton b, Qt::MouseButtons bs) {
    return QTabletEvent(type, d, at.qt(), at.qt(), bs ? 0.5 : 0.0, 0, 0, 0, 0, 0, Qt::NoModifier, b, bs);
  };
  std::vector<PointerEvent> got;
  ScrollController c;
  Tester t({300, 300});
  // 100 rows of 50 px in a 300 px window leave 4700 px to scroll, so the 150 px drag cannot run
  // into the end.
  auto list = ListView::builder(100, [](BuildContext&, int i) { return mk<SizedBox>(-1, 50, mk<Text>(QString::number(i))); },
                                50.0, &c);
  auto l = mk<Listener>(list);
  auto record = [&got](const PointerEvent& e) { got.push_back(e); };
  // One recorder for all four kinds keeps the events in a single list in order of arrival, which
  // the index checks below need.
  l->onPointerDown = l->onPointerMove = l->onPointerUp = l->onPointerHover = record;
  t.pumpView(l);

  // A move with no button held, sent before the press, has to arrive as a hover.
  t.sendTablet(tablet(QEvent::TabletMove, &pen, {150, 250}, Qt::NoButton, Qt::NoButton));
  t.sendTablet(tablet(QEvent::TabletPress, &pen, {150, 250}, Qt::LeftButton, Qt::LeftButton));
  // Ten steps of 15 px take the pen from y = 250 to 100. The clock moves 16 ms after each, so the
  // drag has a speed as well as a distance.
  for (int i = 1; i <= 10; ++i) {
    t.sendTablet(tablet(QEvent::TabletMove, &pen, {150, 250.0 - 15 * i}, Qt::NoButton, Qt::LeftButton));
    t.pump(ms(16));
  }
  t.sendTablet(tablet(QEvent::TabletRelease, &pen, {150, 100}, Qt::LeftButton, Qt::NoButton));
  t.sendTablet(tablet(QEvent::TabletPress, &eraser, {50, 50}, Qt::LeftButton, Qt::LeftButton));
  t.sendTablet(tablet(QEvent::TabletRelease, &eraser, {50, 50}, Qt::LeftButton, Qt::NoButton));
  // Lets any scrolling that goes on after the release come to rest before the offset is read.
  t.pumpAndSettle();

  // One hover, one down, ten moves and one up from the pen are indices 0 to 12; the eraser's down
  // and up are 13 and 14. The ASSERT protects the indexing below.
  ASSERT_EQ(got.size(), 15u);
  EXPECT_EQ(got[0].type, PointerEventType::hover);
  EXPECT_EQ(got[1].type, PointerEventType::down);
  EXPECT_EQ(got[1].buttons, kPrimaryButton);
  EXPECT_EQ(got[12].type, PointerEventType::up);
  for (int i = 0; i <= 12; ++i) {
    EXPECT_EQ(got[size_t(i)].kind, PointerDeviceKind::stylus);
    EXPECT_EQ(got[size_t(i)].pointer, kStylusPointer);
  }
  // The eraser differs from the pen in both kind and pointer id, though both devices are of the
  // Stylus type.
  EXPECT_EQ(got[13].kind, PointerDeviceKind::invertedStylus);
  EXPECT_EQ(got[14].type, PointerEventType::up);
  EXPECT_EQ(got[14].pointer, kInvertedStylusPointer);
  // A stylus drags lists like a finger: up by 150 px.
  EXPECT_GE(c.offset(), 140);
  // Proximity events carry no pointer event.
  QTabletEvent near(QEvent::TabletEnterProximity, &pen, QPointF(1, 1), QPointF(1, 1), 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                    Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(pointerEventFromTablet(near).has_value());
}
