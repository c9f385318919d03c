// Layout, painting and compositing: constraints, flex, stack, intrinsics and baselines, clips,
// relayout and repaint boundaries, damage, and pictures checked by regions.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/image_cache.h"
#include "platform/toolkit/painting/image_codec.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/aspect_ratio.h"
#include "platform/toolkit/widgets/backdrop_filter.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/file_image.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/limited_box.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/overflow_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/wrap.h"
#include <gtest/gtest.h>
#include <QPainter>

using namespace tk;
using tk::test::Tester;
using tk::test::fractionMatching;
using tk::test::pixelAt;

namespace {
const Color kRed = colors::red, kBlue = colors::blue, kGreen = colors::green, kWhite = colors::white;
// A size of -1 leaves that axis to the constraints from the parent. The flex test relies on this:
// a box of width -1 inside Expanded takes the share the row hands it.
ViewPtr box(double w, double h, Color c) { return mk<SizedBox>(w, h, mk<ColoredBox>(c)); }
}  // namespace

TEST(BoxConstraintsTest, Operations) {
  // The four numbers are minimum and maximum width, then minimum and maximum height. So
  // constrain({5, 500}) raises the width 5 to 10 and lowers the height 500 to 200.
  BoxConstraints c{10, 100, 20, 200};
  EXPECT_EQ(c.constrain({5, 500}), Size(10, 200));
  // An inset of 10 on every side takes 20 off each bound, and a minimum stops at 0: width 10..100
  // becomes 0..80, not -10..80.
  EXPECT_EQ(c.deflate(EdgeInsets::all(10)), (BoxConstraints{0, 80, 0, 180}));
  EXPECT_EQ(c.loosen(), (BoxConstraints{0, 100, 0, 200}));
  EXPECT_EQ(BoxConstraints::tight({50, 60}).enforce(c), (BoxConstraints{50, 50, 60, 60}));
  // Each axis is clamped on its own: the tight width 500 falls to the maximum 100, while the tight
  // height 1 rises to the minimum 20. In the case above, 50 by 60 already fits and stays tight.
  EXPECT_EQ(BoxConstraints::tight({500, 1}).enforce(c), (BoxConstraints{100, 100, 20, 20}));
  // One argument fixes the width only; the height range stays 20..200.
  EXPECT_EQ(c.tighten(50), (BoxConstraints{50, 50, 20, 200}));
  // The input has minimum width 5 above maximum 1. The check asks only for ordered bounds, so it
  // does not settle which of the two numbers wins.
  EXPECT_TRUE((BoxConstraints{5, 1, 0, 0}).normalize().isNormalized());
}

// The fixed child takes 50 of the 300, and the remaining 250 is shared 1:2, giving 83.33 and
// 166.67.
TEST(Layout, FlexDistributesFreeSpaceByFlex) {
  Tester t({300, 100});
  auto a = keyed(valueKey(1), mk<SizedBox>(50, 10));
  auto row = mk<Row>(Views{a, Expanded(keyed(valueKey(2), mk<SizedBox>(-1, 10)), 1),
                           Expanded(keyed(valueKey(3), mk<SizedBox>(-1, 10)), 2)});
  // Align lets the SizedBox keep its height of 50 inside the 100-high surface. The row then
  // centres its 10-high children, which is where the top of 20 below comes from: (50 - 10) / 2.
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(300, 50, row)));
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(1))), Rect::fromLTWH(0, 20, 50, 10));
  EXPECT_NEAR(t.globalRect(test::byKey(valueKey(2))).width(), 250.0 / 3, 1e-9);
  EXPECT_NEAR(t.globalRect(test::byKey(valueKey(3))).width(), 500.0 / 3, 1e-9);
}

TEST(Layout, MainAxisAlignmentTable) {
  // `lefts` holds the expected left edges of two 20-wide boxes in a 100-wide row, so 60 is free.
  // For example, spaceEvenly splits that into three gaps of 20, which puts the boxes at 20 and 20
  // + 20 + 20 = 60; with start and a spacing of 10 the second box begins at 20 + 10 = 30.
  struct Case { MainAxisAlignment a; double spacing; std::vector<double> lefts; };
  std::vector<Case> cases = {
      {MainAxisAlignment::start, 0, {0, 20}},
      {MainAxisAlignment::end, 0, {60, 80}},
      {MainAxisAlignment::center, 0, {30, 50}},
      {MainAxisAlignment::spaceBetween, 0, {0, 80}},
      {MainAxisAlignment::spaceEvenly, 0, {20, 60}},
      {MainAxisAlignment::start, 10, {0, 30}},
  };
  for (auto& c : cases) {
    // A new Tester for each case keeps one row's state out of the next.
    Tester t({100, 100});
    auto row = mk<Row>(Views{keyed(valueKey(0), mk<SizedBox>(20, 20)), keyed(valueKey(1), mk<SizedBox>(20, 20))});
    row->mainAxisAlignment = c.a;
    row->spacing = c.spacing;
    t.pumpView(row);
    // The child keys are 0 and 1, so the key doubles as the index into `lefts`.
    for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(t.globalRect(test::byKey(valueKey(i))).left, c.lefts[size_t(i)]) << int(c.a);
  }
}

TEST(Layout, StackPositionsWithNegativeOffsets) {
  Tester t({200, 200});
  // The one child that is not positioned gives the stack its size of 100 by 100, and the others
  // are placed against that, not against the 200 by 200 surface. The right and bottom offsets of 0
  // therefore put the 10 by 10 box at 100 - 10 = 90. The -1 box takes its 30 by 40 from
  // Positioned.
  auto s = mk<Stack>(Views{mk<SizedBox>(100, 100), Positioned({.left = -10, .top = 20, .width = 30, .height = 40}, keyed(valueKey(1), mk<SizedBox>(-1, -1))),
                           Positioned({.right = 0, .bottom = 0}, keyed(valueKey(2), mk<SizedBox>(10, 10)))});
  t.pumpView(mk<Align>(Alignment::topLeft(), s));
  // The left edge of -10 must survive: a positioned child may hang outside the stack and is not
  // pushed back in.
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(1))), Rect::fromLTWH(-10, 20, 30, 40));
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(2))), Rect::fromLTWH(90, 90, 10, 10));
}

TEST(Layout, IntrinsicsAndBaselines) {
  Tester t({400, 200});
  TextStyle big;
  big.fontSize = 30;
  big.families = QStringList{"DejaVu Sans"};
  TextStyle small = big;
  small.fontSize = 12;
  auto row = mk<Row>(Views{keyed(valueKey(1), mk<Text>("Big", big)), keyed(valueKey(2), mk<Text>("small", small))});
  // With sizes 30 and 12 the two texts have different heights above the baseline, so aligning by
  // top, centre or bottom would not in general make the sums below agree.
  row->crossAxisAlignment = CrossAxisAlignment::baseline;
  t.pumpView(mk<Align>(Alignment::topLeft(), row));
  auto* a = t.renderBox(test::byKey(valueKey(1)));
  auto* b = t.renderBox(test::byKey(valueKey(2)));
  // The distance is measured from the box's own top, so adding the global top gives a baseline
  // that can be compared across boxes. The result is dereferenced, so each text must report an
  // alphabetic baseline.
  double baseA = t.globalRect(test::byKey(valueKey(1))).top + *a->getDistanceToBaseline(TextBaseline::alphabetic);
  double baseB = t.globalRect(test::byKey(valueKey(2))).top + *b->getDistanceToBaseline(TextBaseline::alphabetic);
  EXPECT_NEAR(baseA, baseB, 0.01);
  // IntrinsicWidth sizes to the widest word's max intrinsic width.
  auto* rowBox = t.renderBox(test::byType<Row>());
  // No child is flexible, so the row's widest useful width is the sum of its children's. Comparing
  // with their laid-out sizes works because both short texts fit on one line in the 400-wide
  // surface.
  EXPECT_NEAR(rowBox->getMaxIntrinsicWidth(kInfinity), a->size.width + b->size.width, 0.5);
}

namespace {
struct Toggle : StatefulView {
  // Only declared here. ToggleState derives from State<Toggle>, so the body, which needs the
  // complete state type, has to follow both structs.
  std::unique_ptr<StateBase> createState() const override;
};
struct ToggleState : State<Toggle> {
  double w = 10;
  // The Align takes its size from the tight 100 by 100 box around it in the test, so a new `w`
  // changes the inner box but not the Align's own size. That is what lets the relayout stop there.
  ViewPtr build(BuildContext&) override { return mk<Align>(Alignment::center(), mk<SizedBox>(w, 10)); }
};
std::unique_ptr<StateBase> Toggle::createState() const { return std::make_unique<ToggleState>(); }
}  // namespace

TEST(Layout, RelayoutStopsAtBoundaries) {
  // The Align under a tight SizedBox is a relayout boundary: a new width inside it relays out
  // the Align and its child only, not the padding and boxes above.
  Tester t({300, 300});
  t.pumpView(mk<Padding>(EdgeInsets::all(10), mk<Align>(Alignment::topLeft(), mk<SizedBox>(100, 100, mk<Toggle>()))));
  auto* st = t.state<ToggleState>(test::byType<Toggle>());
  // Changing the field inside setState marks the state for rebuilding; the layout itself happens
  // in the pump that follows.
  st->setState([&] { st->w = 20; });
  t.pump();
  // The two layouts are the Align built by ToggleState and the SizedBox inside it. A higher count
  // would mean that the change had travelled past the tight 100 by 100 box.
  EXPECT_EQ(t.binding().lastFrameStats().layouts, 2);
  st->setState([] {});  // same configuration: nothing to lay out
  t.pump();
  EXPECT_EQ(t.binding().lastFrameStats().layouts, 0);
}

TEST(Painting, ColoredBoxesAndRegions) {
  Tester t({100, 100});
  // With only left and top given, the red box keeps its own 50 by 50 and covers 25..75 on both
  // axes.
  t.pumpView(mk<Stack>(Views{box(100, 100, kBlue), Positioned({.left = 25, .top = 25}, box(50, 50, kRed))}));
  auto img = t.renderToImage();
  // The sampled area is inset 5 from each red edge, so pixels on the edges cannot lower the
  // fraction. The blue sample likewise ends at x = 20, short of the red at 25.
  EXPECT_GT(fractionMatching(img, Rect::fromLTWH(30, 30, 40, 40), kRed), 0.99);
  EXPECT_GT(fractionMatching(img, Rect::fromLTWH(0, 0, 20, 100), kBlue), 0.99);
}

TEST(Painting, DevicePixelRatioScalesTheFrame) {
  for (double dpr : {1.0, 2.0, 1.5}) {
    Tester t({100, 80}, dpr);
    t.pumpView(mk<Align>(Alignment::topLeft(), box(50, 40, kRed)));
    auto img = t.renderToImage();
    // The image is measured in device pixels: 100 logical units at 1.5 give 150. The regions below
    // stay in logical units, so the same rectangles serve every ratio.
    EXPECT_EQ(img.width(), int(std::ceil(100 * dpr)));
    EXPECT_DOUBLE_EQ(img.devicePixelRatio(), dpr);
    EXPECT_GT(fractionMatching(img, Rect::fromLTWH(2, 2, 46, 36), kRed), 0.99);
    // This area lies beyond both the right and the bottom edge of the red box, so it shows the
    // white that the frame has where no view paints. A scale applied twice would spread red into
    // it.
    EXPECT_GT(fractionMatching(img, Rect::fromLTWH(52, 42, 46, 36), kWhite), 0.99);
  }
}

TEST(Painting, RoundedClipsAreAntiAliased) {
  Tester t({100, 100});
  t.pumpView(mk<Align>(Alignment::topLeft(), ClipRRect(BorderRadius::circular(40), box(100, 100, kRed))));
  auto img = t.renderToImage();
  // The corner is cut; along the arc there are pixels between red and white.
  EXPECT_TRUE(test::colorsClose(pixelAt(img, {1, 1}), kWhite));
  // The centre is far from every arc, so it must be untouched by the clip.
  EXPECT_TRUE(test::colorsClose(pixelAt(img, {50, 50}), kRed));
  int partial = 0;
  for (int i = 0; i < 40; ++i) {
    // Walks the diagonal through the corner. The arc has its centre at (40, 40) and radius 40, so
    // it crosses the diagonal near 40 - 40 / 1.414 = 11.7. Green is about 0 in red and 1 in white,
    // so a value between them marks a pixel that is partly covered.
    Color c = pixelAt(img, {double(i), double(i)});
    if (c.g > 0.1 && c.g < 0.9) ++partial;
  }
  EXPECT_GE(partial, 1);
}

TEST(Painting, SuperellipseClipSitsBetweenSquareAndRoundedRect) {
  Tester t({100, 100});
  t.pumpView(mk<Align>(Alignment::topLeft(), ClipRSuperellipse(BorderRadius::circular(30), box(100, 100, kRed))));
  auto img = t.renderToImage();
  EXPECT_TRUE(test::colorsClose(pixelAt(img, {0.5, 0.5}), kWhite));
  // The middle of the top edge must still be filled, one unit below the border; a shape that
  // bulged inwards there would show white. The looser tolerance of 0.1 allows for a little edge
  // blending.
  EXPECT_TRUE(test::colorsClose(pixelAt(img, {50, 1}), kRed, 0.1));
  EXPECT_TRUE(test::colorsClose(pixelAt(img, {50, 50}), kRed));
}

TEST(Painting, OpacityAndDecorationBorders) {
  Tester t({100, 100});
  BoxDecoration d;
  d.color = kWhite;
  // The third value of -1 puts the 10-wide stroke inside the edge. For the box at 50..100 the left
  // border is then 50..60: x = 52 is blue, 75 is the white fill and 48 is still the black
  // background.
  d.border = BorderSide{kBlue, 10, -1};
  t.pumpView(mk<Stack>(Views{box(100, 100, colors::black),
                             Positioned({.left = 0, .top = 0}, mk<Opacity>(0.5, box(50, 50, kWhite))),
                             Positioned({.left = 50, .top = 50}, mk<SizedBox>(50, 50, mk<DecoratedBox>(d)))}));
  auto img = t.renderToImage();
  Color half = pixelAt(img, {25, 25});
  // White at opacity 0.5 over black gives 0.5. The black box beneath matters: over a white
  // background the opacity could not be seen.
  EXPECT_NEAR(half.r, 0.5, 0.02);
  // Inside stroke: the border lies within the box.
  EXPECT_TRUE(test::colorsClose(pixelAt(img, {52, 75}), kBlue));
  EXPECT_TRUE(test::colorsClose(pixelAt(img, {75, 75}), kWhite));
  EXPECT_TRUE(test::colorsClose(pixelAt(img, {48, 75}), colors::black));
}

namespace {
struct Tint : StatefulView {
  std::unique_ptr<StateBase> createState() const override;
};
// Flipping `red` changes a colour and no size, so tests can change pixels through setState without
// causing a layout.
struct TintState : State<Tint> {
  bool red = true;
  ViewPtr build(BuildContext&) override { return mk<ColoredBox>(red ? colors::red : colors::green); }
};
std::unique_ptr<StateBase> Tint::createState() const { return std::make_unique<TintState>(); }
}  // namespace

// Views update their render objects through setters that mark layout or paint only on a change:
// the same configuration built again costs no layout and no paint, and a paint-only property
// costs no layout.
TEST(Layout, RenderObjectsRedoOnlyWhatAChangeNeeds) {
  // The image tint case captures this image by reference, so it has to outlive `cases`. Using one
  // image for every build leaves the tint as the only difference between them.
  QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::red);
  // The fixed 100 by 100 frame and the Align give each view loose constraints and a known place,
  // so the cases differ only in the view under test.
  auto inBox = [](ViewPtr v) { return mk<SizedBox>(100, 100, mk<Align>(Alignment::topLeft(), std::move(v))); };
  struct Case {
    const char* name;
    std::function<ViewPtr(bool changed)> build;  // `changed` alters one paint-only property, if any
    bool paintOnly;
  };
  const std::vector<Case> cases{
      {"aspect ratio", [&](bool) { return inBox(mk<AspectRatio>(2.0, box(40, 40, kRed))); }, false},
      {"limited box", [&](bool) { return inBox(mk<LimitedBox>(50, 50, box(-1, -1, kRed))); }, false},
      {"overflow box", [&](bool) { return inBox(mk<OverflowBox>(box(120, 20, kRed))); }, false},
      {"wrap", [&](bool) { return inBox(mk<Wrap>(Views{box(30, 10, kRed), box(30, 10, kBlue)})); }, false},
      {"text", [&](bool) { return inBox(mk<Text>("Ab")); }, false},
      {"fitted box clip",
       [&](bool changed) {
         auto f = mk<FittedBox>(BoxFit::cover, box(40, 20, kRed));
         // The clip decides which pixels of the child show, not how large the child or the box is,
         // so it must cost a paint but no layout.
         f->clip = changed ? Clip::hardEdge : Clip::none;
         return inBox(f);
       },
       true},
      {"flex clip",
       [&](bool changed) {
         auto r = mk<Row>(Views{box(30, 10, kRed)});
         r->clip = changed ? Clip::hardEdge : Clip::none;
         return inBox(r);
       },
       true},
      {"transform origin",
       [&](bool changed) {
         auto t = Transform::scale(0.5, box(40, 40, kRed));
         // The origin moves where the child is drawn, not the size the transform reports, so the
         // constraints and sizes around it stay valid.
         t->origin = changed ? Offset(5, 5) : Offset();
         return inBox(t);
       },
       true},
      {"image tint",
       [&](bool changed) {
         auto i = mk<RawImage>(image);
         if (changed) i->color = kBlue;
         return inBox(i);
       },
       true},
      {"rounded clip", [&](bool) { return inBox(ClipRRect(BorderRadius::circular(4), box(40, 40, kRed))); }, false},
  };
  for (const Case& c : cases) {
    Tester t({200, 200});
    t.pumpView(c.build(false));
    // The second pump passes newly made views with equal settings. The tree from the first pump is
    // updated in place, and the zero counts below hold only if the setters notice that nothing
    // differs.
    t.pumpView(c.build(false));
    EXPECT_EQ(t.binding().lastFrameStats().layouts, 0) << c.name;
    EXPECT_EQ(t.binding().lastFrameStats().repaints, 0) << c.name;
    // Cases marked false ignore `changed`, so a third build would be equal again and could not
    // show a repaint.
    if (!c.paintOnly) continue;
    // The type and the layout inputs are the same as before; only the one paint property differs.
    // Zero layouts with at least one repaint shows that its setter marks paint alone.
    t.pumpView(c.build(true));
    EXPECT_EQ(t.binding().lastFrameStats().layouts, 0) << c.name;
    EXPECT_GT(t.binding().lastFrameStats().repaints, 0) << c.name;
  }
}

TEST(Painting, RepaintBoundaryLimitsRepaintAndDamage) {
  Tester t({200, 200});
  // The blue box fills the top 100 and the boundary the 50 below it, so the two areas touch but do
  // not overlap, and the damage can be as small as the boundary's own 200 by 50.
  t.pumpView(mk<Column>(Views{box(200, 100, kBlue), mk<SizedBox>(200, 50, mk<RepaintBoundary>(mk<Tint>()))}));
  auto* st = t.state<TintState>(test::byType<Tint>());
  st->setState([&] { st->red = false; });
  t.pump();
  // This is a copy, so the checks below keep describing this frame whatever later calls do to the
  // binding's figures.
  auto stats = t.binding().lastFrameStats();
  // setState rebuilds only the Tint; the views above it are not built again.
  EXPECT_EQ(stats.rebuilds, 1);
  EXPECT_EQ(stats.repaints, 1);  // only the boundary
  EXPECT_LE(stats.rasterArea, 200.0 * 50 + 1);  // only its area is rasterised again
  auto img = t.renderToImage();
  EXPECT_GT(fractionMatching(img, Rect::fromLTWH(0, 0, 200, 100), kBlue), 0.99);
  EXPECT_GT(fractionMatching(img, Rect::fromLTWH(0, 100, 200, 50), kGreen), 0.99);
  // Nothing changed: nothing is painted or rasterised.
  t.pump();
  EXPECT_EQ(t.binding().lastFrameStats().repaints, 0);
  EXPECT_EQ(t.binding().lastFrameStats().rasterArea, 0);
}

TEST(Painting, LayerTreeReportsOpacityAndClips) {
  Tester t({100, 100});
  t.pumpView(mk<Opacity>(0.5, mk<RepaintBoundary>(box(10, 10, kRed))));
  // The dump is compared as text, so changing the layer names or the way alpha is printed breaks
  // this test. It is also added to the failure message to show the actual tree.
  QString dump = t.dumpLayerTree();
  EXPECT_TRUE(dump.contains("OpacityLayer alpha=0.5")) << dump.toStdString();
  EXPECT_TRUE(dump.contains("PictureLayer")) << dump.toStdString();
}

TEST(Painting, PicturesReplayAndRasterise) {
  PictureRecorder r(Rect::fromLTWH(0, 0, 20, 20));
  r.drawRect(Rect::fromLTWH(0, 0, 10, 10), Paint::fill(kRed));
  r.save();
  // The blue rectangle has the same local coordinates as the red one; the recorded translation
  // alone moves it to 10..20. Losing it in the replay would put blue over red and fail the (5, 5)
  // check.
  r.translate(10, 10);
  r.drawRect(Rect::fromLTWH(0, 0, 10, 10), Paint::fill(kBlue));
  r.restore();
  auto pic = r.endRecording();
  for (double dpr : {1.0, 3.0}) {
    // One recording is rasterised at both densities. The sample points stay the same because they
    // are in logical units.
    QImage img = pic->toImageSync(20, 20, dpr);
    EXPECT_EQ(img.width(), int(20 * dpr));
    EXPECT_TRUE(test::colorsClose(pixelAt(img, {5, 5}), kRed));
    EXPECT_TRUE(test::colorsClose(pixelAt(img, {15, 15}), kBlue));
    // No operation covers (15, 5), so it must be fully transparent: the picture brings no
    // background of its own.
    EXPECT_EQ(pixelAt(img, {15, 5}).a, 0);
  }
  // Disposing drops the recorded operations, which is why the count falls to 0.
  pic->dispose();
  EXPECT_EQ(pic->opCount(), 0u);
}

TEST(Painting, ImageOpacityComposesLikeAPremultipliedSource) {
  // A cross-fade: the opaque destination keeps (1 - k) through dstOut, then an opaque image is
  // added at alpha k. Plus must end opaque; source-over follows the usual formula.
  struct Case { BlendMode mode; double k; };
  std::vector<Case> cases = {{BlendMode::plus, 0.25}, {BlendMode::plus, 0.5}, {BlendMode::plus, 0.75},
                             {BlendMode::plus, 1.0}, {BlendMode::srcOver, 0.5}, {BlendMode::srcOver, 0.25}};
  QImage source(8, 8, QImage::Format_ARGB32_Premultiplied);
  source.fill(QColor(0, 0, 255));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.k);
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    target.fill(QColor(255, 0, 0));
    {
      QPainter painter(&target);
      PainterCanvas canvas(painter);
      Paint out;
      // Only the alpha of this colour matters: dstOut scales what is there by 1 - k, so k = 0.25
      // leaves the opaque red at 0.75.
      out.color = Color(c.k, 0, 0, 0);
      out.blendMode = BlendMode::dstOut;
      canvas.drawRect(Rect(0, 0, 8, 8), out);
      Paint in;
      // The alpha is the image's opacity. The black in the other channels must not tint the image,
      // which is why the blue expected below is exactly k.
      in.color = Color(c.k, 0, 0, 0);
      in.blendMode = c.mode;
      canvas.drawImageRect(source, Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), in);
      // Finishing the canvas and then leaving the block ends the painter before the target's
      // pixels are read.
      canvas.finish();
    }
    double d = 1 - c.k;  // what dstOut kept of the destination
    // For plus at k = 0.25, d is 0.75: alpha is 0.75 + 0.25 = 1, red 0.75 and blue 0.25. For
    // source-over at k = 0.5, d is 0.5: alpha is 0.5 + 0.5 * 0.5 = 0.75, red 0.25 and blue 0.5.
    double a = c.mode == BlendMode::plus ? std::min(1.0, d + c.k) : c.k + d * (1 - c.k);
    double r = c.mode == BlendMode::plus ? d : d * (1 - c.k);
    QColor px = target.pixelColor(4, 4);  // unpremultiplied
    EXPECT_NEAR(px.alphaF(), a, 2.5 / 255);
    // Multiplying by alpha returns the colour to its premultiplied form, the one `r` and `c.k` are
    // given in. The tolerance is 2.5 steps of an 8-bit channel, since each blend rounds.
    EXPECT_NEAR(px.redF() * px.alphaF(), r, 2.5 / 255);
    EXPECT_NEAR(px.blueF() * px.alphaF(), c.k, 2.5 / 255);
  }
}

namespace {
// Left half red (a Tint, which can turn green), right half blue, a backdrop filter clipped to the
// middle half on top.
ViewPtr backdropScene(double sigma, std::optional<ColorFilter> filter, bool rounded) {
  // The seam between the halves is at x = 50, and the filter spans 25..75, so it sees both
  // colours. The boundary around the Tint lets a colour change repaint the left half by itself.
  auto halves = mk<Row>(Views{mk<SizedBox>(50, 100, mk<RepaintBoundary>(mk<Tint>())), box(50, 100, kBlue)});
  ViewPtr backdrop = mk<BackdropFilter>(sigma, SizedBox::expand(), filter);
  // Both arms are turned into ViewPtr so that the conditional has one type.
  backdrop = rounded ? ViewPtr(ClipRRect(BorderRadius::circular(4), backdrop)) : ViewPtr(ClipRect(backdrop));
  return mk<Stack>(Views{halves, Positioned({.left = 25, .top = 0, .width = 50, .height = 100}, backdrop)});
}
}  // namespace

TEST(Painting, BackdropFilterFiltersOnlyWhatIsBehindItsClip) {
  struct Case { double sigma; bool greyscale; bool rounded; double dpr; };
  // Blur and greyscale are tried separately: sigma 8 without a colour filter, and sigma 0 with
  // one. Between them the cases cover both clip shapes and both densities.
  std::vector<Case> cases = {{8, false, false, 1}, {8, false, true, 1}, {8, false, false, 2}, {0, true, false, 1}, {0, true, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sigma << " " << c.greyscale << " " << c.rounded << " " << c.dpr);
    Tester t({100, 100}, c.dpr);
    std::optional<ColorFilter> filter;
    if (c.greyscale) filter = ColorFilter::saturation(0);
    t.pumpView(backdropScene(c.sigma, filter, c.rounded));
    EXPECT_TRUE(t.dumpLayerTree().contains("BackdropFilterLayer")) << t.dumpLayerTree().toStdString();
    QImage img = t.renderToImage();
    // Outside the clip nothing changes.
    EXPECT_TRUE(test::colorsClose(pixelAt(img, {10, 50}), kRed));
    EXPECT_TRUE(test::colorsClose(pixelAt(img, {90, 50}), kBlue));
    // `mid` is on the seam. `inLeft` is 5 inside the clip's left edge and 20 from the seam, which
    // is 2.5 times the sigma of 8, so hardly any blue reaches it.
    Color mid = pixelAt(img, {50, 50}), inLeft = pixelAt(img, {30, 50});
    EXPECT_NEAR(mid.a, 1, 0.02);
    EXPECT_NEAR(inLeft.a, 1, 0.02);
    if (c.greyscale) {
      // Zero saturation leaves equal channels, so the test compares them with each other and does
      // not depend on the exact grey.
      EXPECT_NEAR(inLeft.r, inLeft.g, 0.02);
      EXPECT_NEAR(inLeft.g, inLeft.b, 0.02);
    } else {
      // Blurred across the seam: an even mix in the middle, mostly red 20 px into the left half
      // (the blur reads beyond the clip, so the clip edge itself is not a seam).
      EXPECT_NEAR(mid.r, 0.5, 0.08);
      EXPECT_NEAR(mid.b, 0.5, 0.08);
      EXPECT_GT(inLeft.r, 0.9);
      EXPECT_TRUE(test::colorsClose(pixelAt(img, {26, 50}), kRed, 0.03));
    }
    // A change below redraws the filtered area from fresh content, not from last frame's output.
    auto* st = t.state<TintState>(test::byType<Tint>());
    st->setState([&] { st->red = false; });
    t.pump();
    // Samples the same point as `inLeft`. Filtering the previous output again would leave some of
    // the old red here.
    Color after = pixelAt(t.renderToImage(), {30, 50});
    if (c.greyscale) {
      EXPECT_NEAR(after.r, after.g, 0.02);
    } else {
      EXPECT_LT(after.r, 0.05);
      EXPECT_GT(after.g, 0.4);
      // Right of the seam, outside the changed half: the red that blurred across must be gone too.
      EXPECT_LT(pixelAt(t.renderToImage(), {55, 50}).r, 0.05);
    }
  }
}

TEST(Painting, ReplayBeforeALayerDrawsOnlyWhatIsPaintedEarlier) {
  // Makes a layer whose bounds and recorded rectangle are both `r`, so each colour in the tree can
  // be found by its place.
  auto picture = [](Rect r, Color c) {
    PictureRecorder rec;
    rec.drawRect(r, Paint::fill(c));
    auto l = std::make_shared<PictureLayer>(r);
    l->picture = rec.endRecording();
    return l;
  };
  // root: red | opacity 0.5 [ offset (10, 0) [ blue ], target, green ] | white
  auto root = std::make_shared<OffsetLayer>();
  root->append(picture(Rect::fromLTWH(0, 0, 10, 10), kRed));
  auto fade = std::make_shared<OpacityLayer>(0.5, Offset());
  // The blue is recorded at 0..10 and lands at 10..20 only if the replay applies this offset. The
  // 0.5 from `fade` must reach it as well, although the replay stops inside that group.
  auto moved = std::make_shared<OffsetLayer>(Offset(10, 0));
  moved->append(picture(Rect::fromLTWH(0, 0, 10, 10), kBlue));
  fade->append(moved);
  auto target = std::make_shared<OffsetLayer>();  // a glass pane would sit here
  target->append(picture(Rect::fromLTWH(0, 0, 40, 10), kWhite));
  fade->append(target);
  fade->append(picture(Rect::fromLTWH(20, 0, 10, 10), kGreen));
  root->append(fade);
  root->append(picture(Rect::fromLTWH(30, 0, 10, 10), kWhite));
  // Sets the flag on all four containers so that the last check can tell whether a replay cleared
  // it. Both replays run on this one tree.
  for (Layer* l : std::initializer_list<Layer*>{root.get(), fade.get(), moved.get(), target.get()}) l->fresh = true;

  struct Case { bool found; Offset at; double alpha; Color colour; };
  for (bool found : {true, false}) {
    SCOPED_TRACE(found);
    auto stranger = std::make_shared<OffsetLayer>();
    PictureRecorder rec(Rect::fromLTWH(0, 0, 40, 10));
    // Returns whether the target was met. A layer outside the tree is never met, so the walk draws
    // everything and returns false. The cast gives both arms of the conditional the type const
    // Layer&.
    EXPECT_EQ(replayBefore(*root, found ? static_cast<const Layer&>(*target) : *stranger, rec), found);
    QImage img = rec.endRecording()->toImageSync(40, 10, 2);
    // Found: what follows the target (its own white, the green, the last white) is absent.
    std::vector<Case> cases = {{found, {5, 5}, 1, kRed}, {found, {15, 5}, 0.5, kBlue}, {found, {25, 5}, 0, kGreen},
                               {found, {35, 5}, 0, kWhite}};
    // Without a target the whole tree is drawn. At x = 5 the target's white covers the red at 0.5,
    // giving (1, 0.5, 0.5). At 25 the green hides that white within the group and then fades to
    // 0.5. At 35 the last white lies outside the group and stays opaque.
    if (!found) cases = {{found, {5, 5}, 1, Color(1, 1, 0.5, 0.5)}, {found, {25, 5}, 0.5, kGreen}, {found, {35, 5}, 1, kWhite}};
    for (const Case& c : cases) {
      Color px = pixelAt(img, c.at);
      EXPECT_NEAR(px.a, c.alpha, 0.02) << c.at.dx;
      // A transparent pixel has no colour to compare, and dividing by its alpha would be a
      // division by zero.
      if (c.alpha > 0) {
        auto un = [&](double v) { return std::min(1.0, v / px.a); };  // pixelAt is premultiplied
        Color opaque(1, un(px.r), un(px.g), un(px.b));
        EXPECT_TRUE(test::colorsClose(opaque, c.colour, 0.06)) << c.at.dx << " " << px.r << " " << px.g << " " << px.b;
      }
    }
  }
  // The replay leaves damage tracking alone.
  EXPECT_TRUE(root->fresh && fade->fresh && moved->fresh && target->fresh);
}

// The backdrop replay near a capture rectangle: what it draws, skips and folds, and its key.
TEST(Painting, BackdropReplayDrawsOnlyWhatCanReachTheCapture) {
  auto picture = [](Rect r, Color c) {
    PictureRecorder rec;
    rec.drawRect(r, Paint::fill(c));
    auto l = std::make_shared<PictureLayer>(r);
    l->picture = rec.endRecording();
    return l;
  };
  // These hide the file-level colours of the same names and spell out the exact channels.
  const Color kRed(1, 1, 0, 0), kBlue(1, 0, 0, 1);
  // The four numbers are left, top, right and bottom. The near picture starts at 210, 10 past the
  // right edge; the far one starts at 270, 70 past it and beyond the 64 named in the cases.
  const Rect capture{100, 100, 200, 200};
  enum class Extra { nearPicture, farPicture, hiddenFade, clipOutside, clipInside, afterTarget, wash, washThenPicture };
  const struct {
    const char* name;
    Extra extra;
    size_t pictures;  // drawn, the blue base included
    bool veil;
  } cases[] = {
      {"a picture within 64 is drawn", Extra::nearPicture, 2, false},
      {"a picture farther away is skipped", Extra::farPicture, 1, false},
      {"a faded-out subtree is skipped", Extra::hiddenFade, 1, false},
      {"a clip away from the capture hides its subtree", Extra::clipOutside, 1, false},
      {"a clip over the capture lets it through", Extra::clipInside, 2, false},
      {"what follows the target is never drawn", Extra::afterTarget, 1, false},
      {"an even wash is a colour, not pixels", Extra::wash, 1, true},
      {"a picture over a wash paints the colour first", Extra::washThenPicture, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<ContainerLayer>();
    root->append(picture({0, 0, 300, 300}, kBlue));
    auto target = std::make_shared<OffsetLayer>();
    // Stays null unless a case calls washOver. The hook then matches no layer, and everything is
    // treated as ordinary pixels.
    std::shared_ptr<ContainerLayer> wash;
    auto washOver = [&] {
      wash = std::make_shared<ContainerLayer>();
      wash->append(picture({0, 0, 300, 300}, Color(0.5, 0, 0, 0)));
      root->append(wash);
    };
    switch (c.extra) {
      case Extra::nearPicture: root->append(picture({210, 100, 250, 120}, kRed)); break;
      case Extra::farPicture: root->append(picture({270, 100, 290, 120}, kRed)); break;
      case Extra::hiddenFade: {
        // The picture inside lies well within the capture, so only the alpha of 0 can be the
        // reason for leaving it out.
        auto fade = std::make_shared<OpacityLayer>(0, Offset());
        fade->append(picture({120, 120, 140, 140}, kRed));
        root->append(fade);
        break;
      }
      case Extra::clipOutside:
      case Extra::clipInside: {
        // The picture under the clip covers the whole capture in both cases, so the clip alone
        // decides. One clip overlaps the capture at 100..150; the other ends at 50 and leaves
        // nothing to show.
        const Rect r = c.extra == Extra::clipInside ? Rect{90, 90, 150, 150} : Rect{0, 0, 50, 50};
        QPainterPath p;
        p.addRect(r.qt());
        auto clip = std::make_shared<ClipPathLayer>(LayerKind::clipRect, p, r, Clip::hardEdge);
        clip->append(picture({0, 0, 300, 300}, kRed));
        root->append(clip);
        break;
      }
      // Nothing is added here: the red picture appended after the target in every case is the one
      // being tested.
      case Extra::afterTarget: break;
      case Extra::wash: washOver(); break;
      case Extra::washThenPicture:
        washOver();
        root->append(picture({150, 150, 160, 160}, kRed));
        break;
    }
    root->append(target);
    // This covers the whole capture. A walk that went past the target would turn the sampled blue
    // red and raise the picture count.
    root->append(picture({100, 100, 200, 200}, kRed));
    PictureRecorder rec;
    ReplayKey key;
    BackdropReplay::Hooks hooks;
    hooks.wash = [&](const Layer& l) -> std::optional<std::pair<Color, Rect>> {
      // Recognises the wash by its address and reports an even colour with the area it fills. For
      // every other layer it returns nothing, and the replay goes on into the children.
      if (&l != wash.get()) return std::nullopt;
      return std::make_pair(Color(0.5, 0, 0, 0), Rect{0, 0, 300, 300});
    };
    BackdropReplay replay(rec, *target, capture, QTransform(), 1, &key, hooks);
    EXPECT_TRUE(replay.walk(*root));
    EXPECT_EQ(key.pictures.size(), c.pictures);
    // A wash that nothing is painted over is handed back as the veil and is not in the recording.
    // Once a picture follows, the colour has to be painted under it, so no veil is left.
    EXPECT_EQ(replay.veil().has_value(), c.veil);
    const QImage img = rec.endRecording()->toImageSync(300, 300);
    if (c.extra == Extra::washThenPicture) {
      // The wash darkens the blue below the later picture.
      EXPECT_TRUE(test::colorsClose(pixelAt(img, {120, 120}), Color(1, 0, 0, 0.5), 0.03));
    } else {
      // The point lies outside every extra picture that is drawn. In the wash case it must still
      // be pure blue, because the darkening is in the veil and not in these pixels.
      EXPECT_TRUE(test::colorsClose(pixelAt(img, {170, 180}), kBlue, 0.01));
    }
  }
}

// A wash is even only where every clip around it, the backdrop's own included, covers the capture.
TEST(Painting, BackdropReplayFoldsAWashOnlyWhenTheBackdropsClipCoversTheCapture) {
  const Rect capture{100, 100, 200, 200};
  const struct {
    const char* name;
    Rect clip;
    bool veil;
    size_t pictures;
  } cases[] = {
      {"a clip around the whole capture keeps the wash a colour", {0, 0, 300, 300}, true, 1},
      {"a clip short of the capture draws the wash, clipped", {0, 0, 150, 300}, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPainterPath p;
    p.addRect(c.clip.qt());
    // The clip is the root itself, so it surrounds the target as well as the wash. This is the
    // clip that the backdrop sits in.
    auto root = std::make_shared<ClipPathLayer>(LayerKind::clipRect, p, c.clip, Clip::antiAliasWithSaveLayer);
    auto paint = [](Rect r, Color col) {
      PictureRecorder rec;
      rec.drawRect(r, Paint::fill(col));
      auto l = std::make_shared<PictureLayer>(r);
      l->picture = rec.endRecording();
      return l;
    };
    root->append(paint({0, 0, 300, 300}, Color(1, 0, 0, 1)));
    auto wash = std::make_shared<ContainerLayer>();
    wash->append(paint({0, 0, 300, 300}, Color(0.5, 0, 0, 0)));
    root->append(wash);
    auto target = std::make_shared<OffsetLayer>();
    root->append(target);
    PictureRecorder rec;
    ReplayKey key;
    BackdropReplay::Hooks hooks;
    hooks.wash = [&](const Layer& l) -> std::optional<std::pair<Color, Rect>> {
      if (&l != wash.get()) return std::nullopt;
      return std::make_pair(Color(0.5, 0, 0, 0), Rect{0, 0, 300, 300});
    };
    BackdropReplay replay(rec, *target, capture, QTransform(), 1, &key, hooks);
    EXPECT_TRUE(replay.walk(*root));
    EXPECT_EQ(replay.veil().has_value(), c.veil);
    // The blue base is always counted. The wash adds a second picture only when the clip ends at
    // 150, inside the capture, and it can no longer stand for one even colour.
    EXPECT_EQ(key.pictures.size(), c.pictures);
    if (!c.veil) {
      const QImage img = rec.endRecording()->toImageSync(300, 300);
      // Inside the clip, black at 0.5 over blue leaves blue at 0.5. The point at x = 170 is past
      // the clip's edge, so neither the base nor the wash may show there.
      EXPECT_TRUE(test::colorsClose(pixelAt(img, {120, 120}), Color(1, 0, 0, 0.5), 0.03));
      EXPECT_LT(pixelAt(img, {170, 180}).a, 0.01);  // outside the clip
    }
  }
}

TEST(Painting, BackdropReplaySnapsTranslationsToWholeTexelsAndKeysWhatItDrew) {
  // The same picture serves every case, so only the position and the texel scale can change the
  // key.
  auto picture = std::make_shared<PictureLayer>(Rect{0, 0, 10, 10});
  PictureRecorder pr;
  pr.drawRect({0, 0, 10, 10}, Paint::fill(Color(1, 1, 0, 0)));
  picture->picture = pr.endRecording();
  const struct {
    double x, texels;
    double firstRed;  // the first red pixel's left edge, in texels
  } cases[] = {{10.3, 1, 10}, {10.7, 1, 11}, {10.3, 2, 21}, {10.3, 0, 10.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    auto root = std::make_shared<ContainerLayer>();
    auto moved = std::make_shared<OffsetLayer>(Offset(c.x, 0));
    moved->append(picture);
    root->append(moved);
    auto target = std::make_shared<OffsetLayer>();
    root->append(target);
    PictureRecorder rec;
    ReplayKey key;
    // With snapping off the scale is still needed as 1, or the recording and the image would
    // shrink to nothing.
    const double k = c.texels > 0 ? c.texels : 1;
    rec.scale(k, k);
    BackdropReplay(rec, *target, {0, 0, 40, 10}, QTransform(), c.texels, &key).walk(*root);
    const QImage img = rec.endRecording()->toImageSync(int(40 * k), int(10 * k));
    // Coverage of the texel that holds the left edge shows where it fell.
    const int edge = int(std::floor(c.firstRed));
    const double cover = Color::fromQt(img.pixelColor(edge, 2)).a;
    // A snapped edge fills its texel, so the coverage is 1. Unsnapped at 10.3, texel 10 is covered
    // from 10.3 to 11, which is 0.7.
    EXPECT_NEAR(cover, 1 - (c.firstRed - edge), 0.05);
    // Equal walks give equal keys; the key changes with the position.
    ReplayKey again;
    PictureRecorder rec2;
    rec2.scale(k, k);
    BackdropReplay(rec2, *target, {0, 0, 40, 10}, QTransform(), c.texels, &again).walk(*root);
    EXPECT_EQ(again, key);
    // The layer and its picture stay the same objects; only the offset moves. A key made of
    // identities without positions would not change here.
    moved->offset = Offset(c.x + 5, 0);
    ReplayKey moved5;
    PictureRecorder rec3;
    BackdropReplay(rec3, *target, {0, 0, 40, 10}, QTransform(), c.texels, &moved5).walk(*root);
    EXPECT_NE(moved5, key);
  }
}

// A shader mask is made anew at every paint; the replay's key follows the shader it draws with.
TEST(Painting, BackdropReplayKeysAShaderMaskByItsShader) {
  auto picture = std::make_shared<PictureLayer>(Rect{0, 0, 10, 10});
  PictureRecorder pr;
  pr.drawRect({0, 0, 10, 10}, Paint::fill(Color(1, 1, 0, 0)));
  picture->picture = pr.endRecording();
  const Shader fade = Gradient::linear({0, 0}, {10, 0}, {Color(1, 0, 0, 0), Color(0, 0, 0, 0)});
  // Built separately from the same values as `fade`, so the keys can match only if the shader is
  // compared by content. `other` differs only in its final alpha.
  const Shader same = Gradient::linear({0, 0}, {10, 0}, {Color(1, 0, 0, 0), Color(0, 0, 0, 0)});
  const Shader other = Gradient::linear({0, 0}, {10, 0}, {Color(1, 0, 0, 0), Color(0.5, 0, 0, 0)});
  // Builds a new tree for each call, so the mask's address cannot be what makes two keys equal.
  // The picture inside is shared, so it cannot be what makes them differ.
  auto keyWith = [&](const Shader& s) {
    auto root = std::make_shared<ContainerLayer>();
    auto mask = std::make_shared<ShaderMaskLayer>(s, Rect{0, 0, 10, 10}, BlendMode::dstIn);
    mask->append(picture);
    root->append(mask);
    auto target = std::make_shared<OffsetLayer>();
    root->append(target);
    PictureRecorder rec;
    ReplayKey key;
    BackdropReplay(rec, *target, {0, 0, 40, 10}, QTransform(), 1, &key).walk(*root);
    return key;
  };
  EXPECT_EQ(keyWith(fade), keyWith(fade)) << "the same shader in a new layer";
  EXPECT_EQ(keyWith(fade), keyWith(same)) << "an equal shader";
  EXPECT_NE(keyWith(fade), keyWith(other)) << "another shader";
  // A wide strip's fade: the far end point and the later colours must not round the last
  // alpha away.
  const Shader wide = Gradient::linear({0, 0}, {300, 0}, {Color(1, 0, 0, 0), Color(0.30, 0, 0, 0)});
  const Shader wideOther = Gradient::linear({0, 0}, {300, 0}, {Color(1, 0, 0, 0), Color(0.31, 0, 0, 0)});
  EXPECT_NE(keyWith(wide), keyWith(wideOther)) << "a later alpha rounded away";
}

TEST(Painting, GaussianBlurSpreadsAndKeepsMass) {
  QImage img(41, 1, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // One opaque pixel in the middle has 20 transparent ones on each side, more than six times the
  // sigma of 3, so practically nothing is lost at the ends.
  img.setPixel(20, 0, qRgba(255, 255, 255, 255));
  // The vertical sigma of 0 leaves that axis alone, which suits an image one pixel high.
  gaussianBlur(img, 3, 0);
  double sum = 0;
  for (int x = 0; x < 41; ++x) sum += qAlpha(img.pixel(x, 0));
  // A blur moves alpha about but keeps the total of 255. The margin of 12 allows for rounding in
  // each of the spread pixels.
  EXPECT_NEAR(sum, 255, 12);
  EXPECT_GT(qAlpha(img.pixel(20, 0)), qAlpha(img.pixel(23, 0)));
  EXPECT_GT(qAlpha(img.pixel(23, 0)), 0);
}

TEST(Painting, SvgPathDataParsesAndRejectsGarbage) {
  // After Z the current point is back at the start (0, 0), so the relative m20 0 begins the second
  // contour at (20, 0). The lower-case commands then draw a 5 by 5 square.
  auto p = parseSvgPath("M0 0 L10 0 L10 10 Z m20 0 h5 v5 h-5 z");
  EXPECT_EQ(contourMetrics(p).size(), 2u);
  // The closing side counts towards the length: two sides of 10 and the diagonal, the root of 200,
  // make about 34.14.
  EXPECT_NEAR(contourMetrics(p)[0].length, 10 + 10 + std::sqrt(200.0), 0.01);
  // The first string has a letter where L needs a number; the second gives coordinates before any
  // command. Both must throw instead of returning a partial path.
  EXPECT_THROW(parseSvgPath("M0 0 L x"), ks::FormatError);
  EXPECT_THROW(parseSvgPath("10 10"), ks::FormatError);
}

#include <QTemporaryDir>

TEST(Images, DecodeAtATargetSizeCacheAndShow) {
  // The image functions run here before any Tester exists, so the application is set up
  // explicitly.
  test::ensureApplication();
  QImage src(400, 200, QImage::Format_ARGB32_Premultiplied);
  src.fill(Qt::red);
  QByteArray png = encodePng(src);
  // Only the width is asked for; the height follows from the 400 by 200 source, giving 100 by 50.
  QImage small = decodeImage(png, 100);
  EXPECT_EQ(small.size(), QSize(100, 50));
  EXPECT_EQ(decodeImage(png, 1000).size(), QSize(400, 200));  // never scaled up
  EXPECT_THROW(decodeImage("not an image"), ks::FormatError);
  // A width above the source's is not an error in itself, as 1000 above shows, but 5000 is refused
  // and not reduced.
  EXPECT_THROW(decodeImage(png, 5000), ks::ArgumentError);
  ImageCache cache;
  cache.maximumSize = 2;
  cache.put("a", small);
  cache.put("b", small);
  // Reading `a` makes it the most recently used entry. Without this line `a` would be the oldest,
  // and the next put would evict it instead of `b`.
  cache.get("a");
  cache.put("c", small);  // evicts the least recently used: b
  EXPECT_TRUE(cache.get("a"));
  EXPECT_FALSE(cache.get("b"));
  // The byte limit now has room for exactly one of these equal images, so after the next put a
  // single entry is left even though the count limit is still 2.
  cache.maximumSizeBytes = small.sizeInBytes();
  cache.put("d", small);
  EXPECT_EQ(cache.count(), 1);
  // The folder is deleted when this object goes out of scope. It is declared before the Tester, so
  // it outlives the views that read from it.
  QTemporaryDir dir;
  QString path = dir.filePath("red.png");
  // Stops the test here if the file cannot be written, since the checks on the shown image would
  // then mean nothing.
  ASSERT_TRUE(src.save(path));
  Tester t({200, 100});
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<FileImage>(path, 100.0, 50.0)));
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {50, 25}), colors::red));
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {150, 25}), colors::white));
  // A missing file must not throw out of the pump; what is shown in its place is not checked.
  t.pumpView(mk<FileImage>(dir.filePath("missing.png"), 10.0, 10.0));  // no error escapes
}
