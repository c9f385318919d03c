// Path combination, leader and follower layers, snapshot views and the platform-view slot.
#include "tests/support/gallery.h"
#include "platform/base/errors.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/path_ops.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/layer_link.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/composited_transform.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/offstage.h"
#include "platform/toolkit/widgets/platform_view_slot.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/snapshot.h"
#include "platform/toolkit/widgets/stack.h"
#include <QDir>
#include <QPainterPath>
#include <QPointF>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace tk;
using tk::test::Tester;

namespace {

// The corner radius is half the height, so the ends are half circles. For `pill(0, 0, 100, 40)`
// the radius is 20 and the straight edges run from x = 20 to x = 80. The corners of the bounding
// box lie outside the shape, which is why the tests below probe at mid-height.
QPainterPath pill(double l, double t, double w, double h) {
  return rrectPath(RRect::fromRectRadius(Rect::fromLTWH(l, t, w, h), h / 2));
}

// Depth-first search that tests `l` itself before its children, so a root of the wanted kind
// counts as found. A layer that is not a `ContainerLayer` has nothing to descend into and ends its
// branch with false.
bool anyLayer(const Layer& l, LayerKind k) {
  if (l.kind() == k) return true;
  if (auto* c = dynamic_cast<const ContainerLayer*>(&l))
    for (auto& ch : c->children())
      if (anyLayer(*ch, k)) return true;
  return false;
}

}  // namespace

TEST(PathOps, CombineByAreaForEveryOperation) {
  // Two overlapping pills: a point in a only, in both, in b only, and outside both.
  QPainterPath a = pill(0, 0, 100, 40), b = pill(60, 0, 100, 40);
  // `a` covers x 0 to 100 and `b` covers x 60 to 160, both over y 0 to 40, so they share x 60 to
  // 100. The first three points sit at y = 20, away from the curved ends; `none` is below both at
  // y = 60.
  QPointF onlyA(20, 20), both(80, 20), onlyB(140, 20), none(80, 60);
  // Each row gives the expected membership of the three inside points. The two difference rows
  // mirror each other, so swapped operands would fail both of them, while union, intersection and
  // xor are symmetric and would not notice.
  struct Case { PathOperation op; bool a, both, b; } cases[] = {
      {PathOperation::union_, true, true, true},
      {PathOperation::intersect, false, true, false},
      {PathOperation::difference, true, false, false},
      {PathOperation::reverseDifference, false, false, true},
      {PathOperation::xor_, true, false, true},
  };
  for (auto& c : cases) {
    QPainterPath r = combinePaths(c.op, a, b);
    EXPECT_EQ(r.contains(onlyA), c.a) << int(c.op);
    EXPECT_EQ(r.contains(both), c.both) << int(c.op);
    EXPECT_EQ(r.contains(onlyB), c.b) << int(c.op);
    // This has no column in the table because no operation may add area that lies outside both
    // operands.
    EXPECT_FALSE(r.contains(none)) << int(c.op);
  }
  // A union of pills apart keeps both and nothing between them.
  QPainterPath apart = combinePaths(PathOperation::union_, pill(0, 0, 40, 20), pill(100, 0, 40, 20));
  EXPECT_TRUE(apart.contains(QPointF(20, 10)));
  EXPECT_TRUE(apart.contains(QPointF(120, 10)));
  // x = 70 is the middle of the gap from 40 to 100. A result built from the joint bounding box
  // would wrongly contain it.
  EXPECT_FALSE(apart.contains(QPointF(70, 10)));
}

TEST(PathOps, ANonFiniteCoordinateIsAnError) {
  // Qt drops non-finite points when a path is built, but not when an element is moved.
  QPainterPath bad = pill(0, 0, 40, 20);
  // One bad ordinate is enough: x becomes NaN while y stays finite.
  bad.setElementPositionAt(1, std::numeric_limits<double>::quiet_NaN(), 10);
  // The bad path is tried in either operand position, so a check of just one argument would not
  // pass.
  EXPECT_THROW(combinePaths(PathOperation::union_, pill(0, 0, 40, 20), bad), ks::ArgumentError);
  EXPECT_THROW(combinePaths(PathOperation::union_, bad, pill(0, 0, 40, 20)), ks::ArgumentError);
}

namespace {

// A leader box at `leaderAt` and, later in the stack, a follower (in a repaint boundary of its own)
// that paints a red square and counts taps.
ViewPtr followScene(LayerLink* link, Offset leaderAt, int* taps, bool showWhenUnlinked = true,
                    Alignment targetAnchor = Alignment::topLeft(), bool withLeader = true) {
  // The follower fills the stack, so that hits anywhere reach it; its child puts the square at its top left.
  auto follower = mk<CompositedTransformFollower>(link, [&] {
    auto g = mk<GestureDetector>(mk<ColoredBox>(colors::red, mk<SizedBox>(20, 20)));
    // The closure holds a raw pointer, as the scene does for `link`. Both must outlive the view
    // tree, so the tests declare them before the `Tester`, which is then destroyed first.
    g->onTap = [taps] { ++*taps; };
    return mk<Align>(Alignment::topLeft(), g);
  }());
  follower->showWhenUnlinked = showWhenUnlinked;
  follower->targetAnchor = targetAnchor;
  Views children;
  if (withLeader)
    children.push_back(Positioned({.left = leaderAt.dx, .top = leaderAt.dy},
                                  mk<CompositedTransformTarget>(link, mk<SizedBox>(60, 40))));
  children.push_back(PositionedFill(mk<RepaintBoundary>(follower)));
  auto s = mk<Stack>(children);
  s->fit = StackFit::expand;
  return s;
}

}  // namespace

TEST(LeaderFollower, TheFollowerPaintsAndIsHitWhereTheLeaderIs) {
  LayerLink link;
  int taps = 0;
  Tester t({300, 200});
  t.pumpView(followScene(&link, {100, 50}, &taps));
  auto img = t.renderToImage();
  // The square covers 100 to 120 by 50 to 70. The sampled area is inset by 2 on every side, so
  // blending at the edges cannot affect the result.
  EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(102, 52, 16, 16), colors::red), 0.95);
  // The stack's top left is where the square would be if the link's offset were not applied.
  EXPECT_LT(test::fractionMatching(img, Rect::fromLTWH(2, 2, 16, 16), colors::red), 0.05);
  // Relative to the leader at (100, 50) this is (10, 10), the middle of the 20 x 20 square. Hit
  // testing has to apply the same offset as painting.
  t.tapAt({110, 60});
  EXPECT_EQ(taps, 1);
  // A tap at the follower's own unshifted place must miss, so the count stays at 1.
  t.tapAt({10, 10});
  EXPECT_EQ(taps, 1);
  // An assert, because the next two lines dereference the root layer.
  ASSERT_TRUE(t.binding().rootLayer());
  EXPECT_TRUE(anyLayer(*t.binding().rootLayer(), LayerKind::leader));
  EXPECT_TRUE(anyLayer(*t.binding().rootLayer(), LayerKind::follower));

  // The leader moves; the follower's own boundary does not repaint, yet the square moves with it.
  t.pumpView(followScene(&link, {200, 120}, &taps));
  img = t.renderToImage();
  img.save(QDir(kstest::galleryRoot()).filePath("tk_follower_moved.png"));
  EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(202, 122, 16, 16), colors::red), 0.95);
  EXPECT_LT(test::fractionMatching(img, Rect::fromLTWH(102, 52, 16, 16), colors::red), 0.05);
  // Again the middle of the square, now from (200, 120). The count reaches 2 only if hits follow
  // the leader's new position as well.
  t.tapAt({210, 130});
  EXPECT_EQ(taps, 2);
}

TEST(LeaderFollower, AnchorsAndUnlinkedFollowers) {
  LayerLink link;
  int taps = 0;
  Tester t({300, 200});
  // The follower's top left on the leader's bottom right.
  t.pumpView(followScene(&link, {100, 50}, &taps, true, Alignment::bottomRight()));
  // The leader is 60 x 40 at (100, 50), so its bottom right is (160, 90). The square starts there
  // and the sample is inset by 2.
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(162, 92, 16, 16), colors::red), 0.95);

  // Without a leader: shown at its own place, or not at all.
  t.pumpView(followScene(&link, {}, &taps, true, Alignment::topLeft(), false));
  // The same link had a leader in the previous frame, so this also shows that removing the target
  // from the tree unregisters it.
  EXPECT_EQ(link.leader(), nullptr);
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(2, 2, 16, 16), colors::red), 0.95);
  t.pumpView(followScene(&link, {}, &taps, false, Alignment::topLeft(), false));
  EXPECT_LT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(0, 0, 300, 200), colors::red), 0.01);
  // A hidden follower must not take hits either. This is where the square stood in the previous
  // frame, and `taps` has not changed since the start of the test.
  t.tapAt({10, 10});
  EXPECT_EQ(taps, 0);
}

namespace {

// Looks the render object up afresh on every call, so no test keeps a pointer across a pump that
// might replace it. The result is null if the object found is not a `RenderSnapshot`.
RenderSnapshot* snapshotBox(Tester& t) { return dynamic_cast<RenderSnapshot*>(t.renderBox(test::byType<SnapshotView>())); }

ViewPtr snapshotScene(SnapshotController* c, Color color, SnapshotMode mode = SnapshotMode::normal, bool withSlot = false) {
  Views kids{mk<ColoredBox>(color)};
  if (withSlot) kids.push_back(Positioned({.left = 0, .top = 0, .width = 10, .height = 10}, mk<PlatformViewSlot>(nullptr)));
  auto stack = mk<Stack>(kids);
  // The coloured box is not positioned, so it gets its size from the stack: `expand` makes it fill
  // the 100 x 100 box.
  stack->fit = StackFit::expand;
  auto s = mk<SnapshotView>(c, mk<SizedBox>(100, 100, stack));
  s->mode = mode;
  // The align lets the view keep its 100 x 100 size at the origin instead of being stretched to
  // the window, which the pixel checks and the snapshot width rely on.
  return mk<Align>(Alignment::topLeft(), s);
}

}  // namespace

TEST(Snapshot, PaintsFromTheImageUntilClearedOrSwitchedOff) {
  SnapshotController c(true);
  Tester t({200, 200}, 2.0);
  t.pumpView(snapshotScene(&c, colors::red));
  ASSERT_TRUE(snapshotBox(t));
  EXPECT_EQ(snapshotBox(t)->captureCount(), 1);
  // 100 logical pixels times the tester's ratio of 2.0.
  EXPECT_EQ(snapshotBox(t)->snapshot().width(), 200);  // at the device pixel ratio
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(0, 0, 100, 100), colors::red), 0.95);

  // The child changes without a clear: the image stays.
  t.pumpView(snapshotScene(&c, colors::blue));
  EXPECT_EQ(snapshotBox(t)->captureCount(), 1);
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(0, 0, 100, 100), colors::red), 0.95);

  c.clear();
  // A plain pump with the same views: the blue child is already in place, so the second capture is
  // due to `clear()` alone, and it happens in the frame rather than in the call.
  t.pump();
  EXPECT_EQ(snapshotBox(t)->captureCount(), 2);
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(0, 0, 100, 100), colors::blue), 0.95);

  // Live again: the image is dropped and changes show at once.
  c.setAllowSnapshotting(false);
  t.pumpView(snapshotScene(&c, colors::green));
  EXPECT_TRUE(snapshotBox(t)->snapshot().isNull());
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(0, 0, 100, 100), colors::green), 0.95);
  // Painting live takes no capture, and dropping the image does not reset the count.
  EXPECT_EQ(snapshotBox(t)->captureCount(), 2);
}

TEST(Snapshot, ASubtreeWithAPlatformViewByMode) {
  // Normal mode refuses to capture and reports one error, permissive falls back to live painting
  // silently, and forced captures regardless.
  struct Case { SnapshotMode mode; bool captured; size_t errors; } cases[] = {
      {SnapshotMode::normal, false, 1}, {SnapshotMode::permissive, false, 0}, {SnapshotMode::forced, true, 0}};
  for (auto& k : cases) {
    // A new controller and tester for each mode, so neither an image nor an error carries over to
    // the next case.
    SnapshotController c(true);
    Tester t({200, 200});
    t.pumpView(snapshotScene(&c, colors::red, k.mode, true));
    EXPECT_EQ(!snapshotBox(t)->snapshot().isNull(), k.captured) << int(k.mode);
    EXPECT_EQ(t.takeErrors().size(), k.errors) << int(k.mode);
    // The red must show in every mode, captured or not. The sample starts at (20, 20), clear of
    // the 10 x 10 slot in the corner.
    EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(20, 20, 60, 60), colors::red), 0.95);
  }
}

namespace {

using Placements = std::vector<std::optional<PlatformViewPlacement>>;

// Every report is appended to `log`, with `nullopt` standing for no placement. `offstage` keeps
// the slot in the tree but hidden, whereas `present = false` leaves it out altogether.
ViewPtr slotScene(Placements* log, Offset at, bool offstage = false, bool present = true) {
  Views kids;
  if (present)
    kids.push_back(Positioned({.left = at.dx, .top = at.dy, .width = 80, .height = 50},
                              mk<Offstage>(offstage, mk<PlatformViewSlot>([log](std::optional<PlatformViewPlacement> p) { log->push_back(p); }))));
  auto s = mk<Stack>(kids);
  s->fit = StackFit::expand;
  return s;
}

}  // namespace

TEST(PlatformViewSlot, ReportsItsWindowRectWhenItChangesAndNothingWhenGone) {
  Placements log;
  Tester t({300, 200});
  t.pumpView(slotScene(&log, {10, 20}));
  ASSERT_EQ(log.size(), 1u);
  // Guards the dereferences below, since an entry may be `nullopt`.
  ASSERT_TRUE(log.back());
  EXPECT_EQ(log.back()->rect, Rect::fromLTWH(10, 20, 80, 50));
  EXPECT_EQ(log.back()->visible, Rect::fromLTWH(10, 20, 80, 50));
  EXPECT_FALSE(log.back()->covered);
  t.pump();
  EXPECT_EQ(log.size(), 1u);  // unchanged: not reported again
  t.pumpView(slotScene(&log, {30, 40}));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.back()->rect, Rect::fromLTWH(30, 40, 80, 50));
  t.pumpView(slotScene(&log, {30, 40}, true));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.back(), std::nullopt);  // offstage: not composited
  t.pumpView(slotScene(&log, {30, 40}));
  ASSERT_EQ(log.size(), 4u);
  // The same rect as the second report, yet it is sent again, because the last thing reported was
  // `nullopt`.
  EXPECT_EQ(log.back()->rect, Rect::fromLTWH(30, 40, 80, 50));
  // Here the slot leaves the tree instead of being hidden, and that too must end with a `nullopt`,
  // or the receiver would keep a stale placement.
  t.pumpView(slotScene(&log, {30, 40}, false, false));
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log.back(), std::nullopt);
}

namespace {

// A 100 x 100 slot at (50, 50) under a clip of `clip`, with `cover` painted (or only laid out)
// after it.
ViewPtr coveredScene(Placements* log, Rect clip, std::optional<Rect> cover, bool coverPaints = true) {
  auto slot = mk<PlatformViewSlot>([log](std::optional<PlatformViewPlacement> p) { log->push_back(p); });
  // The inner stack starts at the clip's corner, so the clip's origin is subtracted to keep the
  // slot at (50, 50) in the window. With a clip top of 80 the slot's top is -30, and 80 - 30 = 50.
  auto clipped = mk<ClipView>(ClipShape::rect, mk<Stack>(Views{Positioned({.left = 50 - clip.left, .top = 50 - clip.top, .width = 100, .height = 100}, slot)}));
  Views kids{Positioned({.left = clip.left, .top = clip.top, .width = clip.width(), .height = clip.height()}, clipped)};
  if (cover) {
    // The two arms have different pointer types, so both are converted to `ViewPtr` to give the
    // conditional a common type.
    ViewPtr box = coverPaints ? ViewPtr(mk<ColoredBox>(colors::red)) : ViewPtr(mk<SizedBox>(-1, -1));
    kids.push_back(Positioned({.left = cover->left, .top = cover->top, .width = cover->width(), .height = cover->height()}, box));
  }
  auto s = mk<Stack>(kids);
  s->fit = StackFit::expand;
  return s;
}

}  // namespace

TEST(PlatformViewSlot, ReportsThePartItsClipsLeaveAndWhetherLaterPaintOverlapsIt) {
  // `visible` is the slot cut by the clip: y 50 to 150 against a clip from 80 leaves 80 to 150, a
  // height of 70. `covered` is judged against that part, not the full rect, so a cover at y 50 to
  // 70 does not count. It also needs actual paint: the last case surrounds the whole slot but
  // draws nothing.
  struct Case {
    const char* name;
    Rect clip;
    std::optional<Rect> cover;
    bool coverPaints;
    Rect visible;
    bool covered;
  } cases[] = {
      {"unclipped", Rect::fromLTWH(0, 0, 300, 200), std::nullopt, true, Rect::fromLTWH(50, 50, 100, 100), false},
      {"clipped at the top", Rect::fromLTWH(0, 80, 300, 120), std::nullopt, true, Rect::fromLTWH(50, 80, 100, 70), false},
      {"painted over", Rect::fromLTWH(0, 0, 300, 200), Rect::fromLTWH(120, 120, 40, 40), true, Rect::fromLTWH(50, 50, 100, 100), true},
      {"painted beside", Rect::fromLTWH(0, 0, 300, 200), Rect::fromLTWH(200, 50, 40, 40), true, Rect::fromLTWH(50, 50, 100, 100), false},
      {"over the clipped-off part", Rect::fromLTWH(0, 80, 300, 120), Rect::fromLTWH(60, 50, 20, 20), true, Rect::fromLTWH(50, 80, 100, 70), false},
      {"laid out over, painting nothing", Rect::fromLTWH(0, 0, 300, 200), Rect::fromLTWH(40, 40, 120, 120), false, Rect::fromLTWH(50, 50, 100, 100), false},
  };
  for (const auto& k : cases) {
    Placements log;
    Tester t({300, 200});
    t.pumpView(coveredScene(&log, k.clip, k.cover, k.coverPaints));
    ASSERT_FALSE(log.empty()) << k.name;
    ASSERT_TRUE(log.back()) << k.name;
    // The full rect is the same in every case, since clipping may change `visible` only.
    EXPECT_EQ(log.back()->rect, Rect::fromLTWH(50, 50, 100, 100)) << k.name;
    EXPECT_EQ(log.back()->visible, k.visible) << k.name;
    EXPECT_EQ(log.back()->covered, k.covered) << k.name;
  }
}

TEST(PlatformViewSlot, PaintsItsSnapshotUnderTheSurface) {
  // 160 x 100 device pixels at a ratio of 2 make 80 x 50 logical ones, exactly the size of the
  // slot below.
  QImage shot(160, 100, QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::blue);
  shot.setDevicePixelRatio(2);
  Tester t({300, 200});
  auto slot = mk<PlatformViewSlot>(nullptr, shot);
  t.pumpView(mk<Stack>(Views{Positioned({.left = 10, .top = 20, .width = 80, .height = 50}, slot)}));
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(10, 20, 80, 50), colors::blue), 0.95);
  // The slot ends at x = 90, so this area just to its right shows that the image does not spill
  // out.
  EXPECT_LT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(100, 20, 80, 50), colors::blue), 0.01);
  // The same slot rebuilt without an image: the earlier blue must disappear, not linger from the
  // previous frame.
  t.pumpView(mk<Stack>(Views{Positioned({.left = 10, .top = 20, .width = 80, .height = 50}, mk<PlatformViewSlot>(nullptr))}));
  EXPECT_LT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(10, 20, 80, 50), colors::blue), 0.01);
}
