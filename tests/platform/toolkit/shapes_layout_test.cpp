// Multi-child layout delegates, shape borders and raised shapes, the tween animation builder,
// interaction states and device-pixel snapping.
#include "tests/support/gallery.h"
#include "platform/base/errors.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/pixel_snap.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_multi_child_layout.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "platform/toolkit/widgets/widget_states.h"
#include <QDir>
#include <QPointF>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace tk;
using tk::test::Tester;

namespace {

// A leading box at the start, a title after it filling the rest, centred vertically in a row of
// the larger of the two heights.
class RowDelegate : public MultiChildLayoutDelegate {
 public:
  explicit RowDelegate(double gap) : gap(gap) {}
  // Space between the lead and the title. It is kept even without a lead, so a gap of 8 then
  // starts the title at x = 8.
  double gap;
  // Takes all the width offered, so the incoming maximum must be finite; the height is fixed at 60
  // whatever the children need.
  Size getSize(const BoxConstraints& c) override { return {c.maxWidth, 60}; }
  void performLayout(Size size) override {
    // The lead is laid out first because its measured width decides what is left for the title.
    // Without a lead the empty size counts as width 0.
    Size lead = hasChild(QString("lead")) ? layoutChild(QString("lead"), BoxConstraints::loose(size)) : Size();
    // Tight constraints override the child's own wish: in a 200 px row with a 24 px lead and a gap
    // of 16, a 10 x 10 child comes out as 160 x 20.
    Size title = layoutChild(int64_t(1), BoxConstraints::tightFor(size.width - lead.width - gap, 20));
    // With the row's height of 60, a lead of 24 lands at y = 18 and the title of 20 at y = 20.
    if (hasChild(QString("lead"))) positionChild(QString("lead"), {0, (size.height - lead.height) / 2});
    positionChild(int64_t(1), {lead.width + gap, (size.height - title.height) / 2});
  }
  bool shouldRelayout(const MultiChildLayoutDelegate& old) const override {
    // The cast is unchecked and relies on the old delegate being a RowDelegate too. The gap is the
    // only state that affects layout, so it is all that is compared.
    return static_cast<const RowDelegate&>(old).gap != gap;
  }
};

// Lays out an unknown id.
class BadDelegate : public MultiChildLayoutDelegate {
 public:
  void performLayout(Size) override { layoutChild(QString("missing"), BoxConstraints()); }
};

}  // namespace

TEST(MultiChildLayout, TheDelegateSizesAndPlacesChildrenById) {
  Tester t({300, 200});
  auto scene = [](double gap, bool withLead) {
    Views kids;
    if (withLead) kids.push_back(LayoutId(QString("lead"), keyed(valueKey(QString("L")), mk<SizedBox>(24, 24))));
    kids.push_back(LayoutId(int64_t(1), keyed(valueKey(QString("T")), mk<SizedBox>(10, 10))));
    // The inner box fixes the row at 200 px although the surface is 300 wide, and every expected
    // title width below is counted from that 200.
    return mk<Align>(Alignment::topLeft(), mk<SizedBox>(200, -1, mk<CustomMultiChildLayout>(std::make_shared<RowDelegate>(gap), kids)));
  };
  t.pumpView(scene(16, true));
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(QString("L")))), Rect::fromLTWH(0, 18, 24, 24));
  // x is 24 + 16 = 40, and the width is the remaining 200 - 40 = 160.
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(QString("T")))), Rect::fromLTWH(40, 20, 160, 20));
  // An equal delegate asks for no layout; a different gap does.
  auto* box = dynamic_cast<RenderCustomMultiChildLayout*>(t.renderBox(test::byType<CustomMultiChildLayout>()));
  // The delegate is set on the render object directly, with no pump in between, so that the layout
  // request can be read before a frame carries it out.
  box->setDelegate(std::make_shared<RowDelegate>(16));
  EXPECT_FALSE(box->needsLayout());
  box->setDelegate(std::make_shared<RowDelegate>(4));
  EXPECT_TRUE(box->needsLayout());
  t.pumpView(scene(8, true));
  // The smaller gap moves the title to 24 + 8 = 32 and widens it to 168.
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(QString("T")))), Rect::fromLTWH(32, 20, 168, 20));
  // A child that goes away is simply absent.
  t.pumpView(scene(8, false));
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(QString("T")))), Rect::fromLTWH(8, 20, 192, 20));
}

TEST(MultiChildLayout, AnUnknownIdOrAChildWithoutIdIsReported) {
  Tester t({300, 200});
  // The only child is registered as "x", so the delegate's request for "missing" finds nothing,
  // and the message must name the id that was asked for.
  t.pumpView(mk<CustomMultiChildLayout>(std::make_shared<BadDelegate>(), Views{LayoutId(QString("x"), mk<SizedBox>(10, 10))}));
  auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.contains("\"missing\"")) << errors[0].message.toStdString();
  t.pumpView(mk<CustomMultiChildLayout>(std::make_shared<RowDelegate>(0), Views{mk<SizedBox>(10, 10)}));
  errors = t.takeErrors();
  // More than one error is allowed here: besides the child without an id, RowDelegate asks for id
  // 1, which no child carries. Only the first message has to mention LayoutId.
  ASSERT_GE(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.contains("LayoutId"));
}

TEST(ShapeBorders, PathsFollowTheSideAndItsStrokeAlignment) {
  Rect r = Rect::fromLTWH(0, 0, 100, 60);
  // A ring standing off the edge takes no room inside, and its inner path lies outside the edge.
  struct Case { double align; double inset; double room; } cases[] = {{-1, 4, 4}, {0, 2, 2}, {1, 0, 0}, {2, -2, 0}};
  // The inset is width * (1 - align) / 2: for a 4 px side, -1 gives 4, 0 gives 2, 1 gives 0 and 2
  // gives -2. The room reserved inside is the same value, but never below 0.
  for (auto& k : cases) {
    BorderSide side{colors::black, 4, k.align};
    RoundedSuperellipseBorder b(side, BorderRadius::circular(12));
    EXPECT_DOUBLE_EQ(b.dimensions().left, k.room) << k.align;
    QRectF inner = b.innerPath(r).boundingRect();
    EXPECT_NEAR(inner.left(), k.inset, 1e-6) << k.align;
    // A negative inset makes the inner path larger than the rectangle: with align 2 it is 104 px
    // wide.
    EXPECT_NEAR(inner.width(), 100 - 2 * k.inset, 1e-6) << k.align;
    // The outer path keeps to the rectangle itself, whatever the alignment.
    EXPECT_NEAR(b.outerPath(r).boundingRect().width(), 100, 1e-6);
  }
  // No side: inner and outer paths coincide.
  RoundedRectangleBorder plain(BorderSide::none(), BorderRadius::circular(8));
  EXPECT_EQ(plain.dimensions(), EdgeInsets());
  EXPECT_EQ(plain.innerPath(r).boundingRect(), plain.outerPath(r).boundingRect());
}

TEST(ShapeBorders, LerpScaleAndEquality) {
  auto a = std::make_shared<RoundedSuperellipseBorder>(BorderSide{colors::black, 2, -1}, BorderRadius::circular(10));
  auto b = std::make_shared<RoundedSuperellipseBorder>(BorderSide{colors::white, 4, -1}, BorderRadius::circular(20));
  auto mid = std::dynamic_pointer_cast<const RoundedSuperellipseBorder>(ShapeBorder::lerp(a, b, 0.5));
  ASSERT_TRUE(mid);
  // Width, radius and colour are each blended on their own: (2 + 4) / 2 = 3, (10 + 20) / 2 = 15,
  // and black to white gives 0.5.
  EXPECT_DOUBLE_EQ(mid->side.width, 3);
  EXPECT_DOUBLE_EQ(mid->radius.topLeft.x, 15);
  EXPECT_NEAR(mid->side.color.r, 0.5, 1e-9);
  // From nothing: the border scaled by t; from a side of style none, the colour fades in.
  auto grown = std::dynamic_pointer_cast<const RoundedSuperellipseBorder>(ShapeBorder::lerp(nullptr, b, 0.25));
  // A quarter of `b`: radius 20 * 0.25 = 5 and width 4 * 0.25 = 1.
  EXPECT_DOUBLE_EQ(grown->radius.topLeft.x, 5);
  EXPECT_DOUBLE_EQ(grown->side.width, 1);
  auto fading = std::dynamic_pointer_cast<const RoundedSuperellipseBorder>(
      ShapeBorder::lerp(a->withSide(BorderSide::none()), a, 0.5));
  EXPECT_NEAR(fading->side.color.a, 0.5, 1e-9);
  // The blended side must already be solid, or the line would stay invisible until the end of the
  // fade.
  EXPECT_EQ(fading->side.style, BorderStyle::solid);
  // Kinds that do not blend switch halfway.
  auto circle = std::make_shared<CircleBorder>();
  // These compare pointers, so lerp must hand back the operand itself, not an equal copy.
  EXPECT_EQ(ShapeBorder::lerp(a, circle, 0.4), a);
  EXPECT_EQ(ShapeBorder::lerp(a, circle, 0.6), circle);
  // Unlike the pointer comparisons above, sameShape goes by value: a separately built border with
  // the same side and radius is equal.
  EXPECT_TRUE(sameShape(a, std::make_shared<RoundedSuperellipseBorder>(BorderSide{colors::black, 2, -1}, BorderRadius::circular(10))));
  EXPECT_FALSE(sameShape(a, b));
  // A scale of 0 leaves no line.
  EXPECT_EQ(std::dynamic_pointer_cast<const OutlinedBorder>(a->scale(0))->side.style, BorderStyle::none);
}

TEST(ShapeBorders, PaintedLinesStandWhereTheAlignmentPutsThem) {
  // A 6 px ring on a 100 x 100 square at (50, 50): inside, centred, outside and standing off by 6.
  struct Case { double align; double fromEdge; } cases[] = {{-1, 3}, {0, 0}, {1, -3}, {2, -6}};
  // The line's centre lies 6 * align / 2 px outside the edge, so align 2 puts it at x = 44,
  // covering 41 to 47 and leaving a 3 px space before the box at 50.
  for (auto& k : cases) {
    Tester t({200, 200});
    ShapeDecoration d;
    d.shape = std::make_shared<RoundedRectangleBorder>(BorderSide{colors::red, 6, k.align});
    t.pumpView(mk<Align>(Alignment::topLeft(), mk<Padding>(EdgeInsets::all(50), mk<ShapeDecoratedBox>(d, mk<SizedBox>(100, 100)))));
    auto img = t.renderToImage();
    if (k.align == 2) img.save(QDir(kstest::galleryRoot()).filePath("tk_shape_border_standoff.png"));
    // The middle of the left line, at x = 50 + fromEdge.
    EXPECT_TRUE(test::colorsClose(test::pixelAt(img, {50 + k.fromEdge, 100}), colors::red, 0.1)) << k.align;
    // The line reaches 3 px either side of its centre, so a point 5 px further in must be clear of
    // it. This catches a line that is too thick or a filled shape.
    EXPECT_FALSE(test::colorsClose(test::pixelAt(img, {50 + k.fromEdge + 5, 100}), colors::red, 0.3)) << k.align;
  }
}

TEST(PhysicalShape, FillsTheShapeOverItsShadowAndIsHitOnlyInside) {
  int taps = 0;
  auto g = mk<GestureDetector>(mk<SizedBox>(100, 100));
  // The child paints nothing, so opaque behaviour makes the detector's whole square respond. A
  // missed tap at the corner is then due to the circle alone.
  g->behavior = HitTestBehavior::opaque;
  g->onTap = [&] { ++taps; };
  auto s = mk<PhysicalShape>(std::make_shared<CircleBorder>(), colors::blue, g);
  s->elevation = 8;
  s->clip = Clip::antiAlias;
  Tester t({200, 200});
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<Padding>(EdgeInsets::all(50), s)));
  auto img = t.renderToImage();
  img.save(QDir(kstest::galleryRoot()).filePath("tk_physical_circle.png"));
  EXPECT_TRUE(test::colorsClose(test::pixelAt(img, {100, 100}), colors::blue));
  // The corner of the box is outside the circle: shadow or background, not fill, and not hit.
  EXPECT_FALSE(test::colorsClose(test::pixelAt(img, {54, 54}), colors::blue, 0.2));
  // The shadow falls below the circle.
  Color below = test::pixelAt(img, {100, 153});
  // The circle ends at y = 150, so the sample is 3 px under it, where a white background would
  // read 1.
  EXPECT_LT(below.r, 0.98);
  // (54, 54) is inside the 100 px square but about 65 px from the centre at (100, 100), beyond the
  // radius of 50.
  t.tapAt({54, 54});
  EXPECT_EQ(taps, 0);
  t.tapAt({100, 100});
  EXPECT_EQ(taps, 1);
}

TEST(TweenAnimationBuilder, FirstShowsTheTargetThenAnimatesFromWhereItIs) {
  std::vector<double> seen;
  auto scene = [&](double target, std::optional<double> begin = {}) {
    auto b = mk<TweenAnimationBuilder<double>>(target, ms(100), [&](BuildContext&, const double& v, const ViewPtr&) -> ViewPtr {
      // Records the value of every build, so the last entry is what the latest frame shows.
      seen.push_back(v);
      return mk<SizedBox>(v, 10);
    });
    b->begin = begin;
    return mk<Align>(Alignment::topLeft(), b);
  };
  Tester t({300, 100});
  t.pumpView(scene(100));
  EXPECT_DOUBLE_EQ(seen.back(), 100);  // no run on the first build
  EXPECT_EQ(t.pumpAndSettle(), 1);  // the one pump it always does: nothing was scheduled
  t.pumpView(scene(200));
  t.pump(ms(50));
  // Half of the 100 ms run has passed, so 100 to 200 stands at 150.
  EXPECT_NEAR(seen.back(), 150, 1);
  // Retargeted halfway: the run starts from the value on screen.
  t.pumpView(scene(0));
  EXPECT_NEAR(seen.back(), 150, 1);
  t.pump(ms(50));
  // The new run goes from 150 to 0 over a full 100 ms, so after 50 ms it is at 75.
  EXPECT_NEAR(seen.back(), 75, 1);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(seen.back(), 0);
  EXPECT_DOUBLE_EQ(t.globalRect(test::byType<SizedBox>()).width(), 0);
}

TEST(TweenAnimationBuilder, ABeginValueAnimatesTheFirstBuildAndColoursLerp) {
  Color last;
  auto b = mk<TweenAnimationBuilder<Color>>(colors::white, ms(100), [&](BuildContext&, const Color& c, const ViewPtr& child) -> ViewPtr {
    last = c;
    return mk<ColoredBox>(c, child);
  });
  // With a begin value the first build does not show the target at once: it starts black and runs
  // to white.
  b->begin = colors::black;
  b->child = mk<SizedBox>(10, 10);
  Tester t({100, 100});
  t.pumpView(b);
  EXPECT_TRUE(test::colorsClose(last, colors::black));
  t.pump(ms(50));
  EXPECT_NEAR(last.r, 0.5, 0.02);
  t.pumpAndSettle();
  EXPECT_TRUE(test::colorsClose(last, colors::white));
}

TEST(WidgetStates, TheControllerNotifiesOnlyOnChangeAndTablesResolveInOrder) {
  WidgetStatesController c;
  int n = 0;
  c.addListener([&] { ++n; });
  c.update(WidgetState::pressed, true);
  // Repeating a state that is already set must not notify, which is why three updates count as
  // two.
  c.update(WidgetState::pressed, true);
  c.update(WidgetState::hovered, true);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(c.value(), (WidgetStates{WidgetState::pressed, WidgetState::hovered}));
  c.update(WidgetState::pressed, false);
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(c.value().contains(WidgetState::pressed));

  using P = WidgetStateProperty<int>;
  // The first matching row wins, so order is priority: pressed together with disabled matches all
  // three rows and yields 1. The catch-all has to come last, or it would hide the rows after it.
  P table = P::table({{P::when(WidgetState::disabled), 1}, {P::when(WidgetState::pressed), 2}, {P::any(), 3}});
  EXPECT_EQ(table.resolve({WidgetState::pressed, WidgetState::disabled}), 1);
  EXPECT_EQ(table.resolve({WidgetState::pressed}), 2);
  EXPECT_EQ(table.resolve({}), 3);
  P partial = P::table({{P::when(WidgetState::focused), 7}});
  // A table without a catch-all may match nothing, and the result is then empty, not a default
  // int.
  EXPECT_EQ(partial.resolve({WidgetState::hovered}), std::nullopt);
}

TEST(PixelSnap, LengthsAndPositionsOnTheDeviceGrid) {
  struct Case { double v, dpr, snapped, thickness; } cases[] = {
      {10.3, 1, 10, 10}, {10.3, 2, 10.5, 10.5}, {0.75, 1, 1, 1}, {0.75, 1.5, 2.0 / 3, 1.0 / 1.5}, {0.2, 2, 0, 0.5}, {0.75, 2, 1, 1}};
  // Snapping rounds v * dpr and divides back: 10.3 at 2 is 20.6, rounds to 21 and gives 10.5.
  // Thickness does the same but keeps at least one device pixel, so 0.2 at 2 snaps to 0 as a
  // position yet stays 0.5 thick.
  for (auto& k : cases) {
    EXPECT_NEAR(snapToDevicePixels(k.v, k.dpr), k.snapped, 1e-9) << k.v << " @" << k.dpr;
    EXPECT_NEAR(devicePixelThickness(k.v, k.dpr), k.thickness, 1e-9) << k.v << " @" << k.dpr;
  }
  // The overhang is counted in device pixels: 10.25 at 2 is 20.5, half a pixel past 20.
  EXPECT_NEAR(*devicePixelOverhang(10.25, 2), 0.5, 1e-9);
  EXPECT_NEAR(*devicePixelOverhang(10.4999, 2), 0, 1e-3);  // just under a boundary counts as on it
  // An infinite length has no place on the grid, so the result is empty; the lines above can
  // dereference theirs because their inputs are finite.
  EXPECT_EQ(devicePixelOverhang(std::numeric_limits<double>::infinity(), 1), std::nullopt);
}
