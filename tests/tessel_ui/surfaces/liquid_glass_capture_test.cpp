// The glass host's capture pass: placement and downsampling, levels, bands, reuse on layer trees,
// and the pictures it gives panes over a backdrop.
#include "platform/toolkit/painting/fragment_program.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/stack.h"
#include "tessel_ui/shell/navigation_dock.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/liquid_glass_layer.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>
#include <cmath>

namespace tessel {
namespace {

// Checks how the glass host captures what lies behind its panes, from placement arithmetic,
// through capture passes on hand-built layer trees, to pictures of whole widget trees. Placement
// turns a pane's rect, blur and scale into a captured area, a downsampling factor and a remaining
// blur. A pass then sorts the panes into levels, so that upper glass can see lower glass, packs
// captures of like blur into bands of one atlas a level, and gives each pane a picture. The layer
// tests append the backdrop before the panes, call capture(), and then read the counters, atlases
// and pane inputs. Passes are told apart by one capture epoch shared by all hosts.
LiquidGlassStyle blurred(double blur, Color tint = Color(0.2, 1, 1, 1)) {
  LiquidGlassStyleValues v;
  v.tint = tint;
  v.blur = blur;
  v.refraction = 60;
  v.bevel = 20;
  v.edgeWidth = 1;
  return LiquidGlassStyle(v);
}

TEST(GlassCapturePlacement, DownsamplesByBlurAndSizeAndGrowsByTheReach) {
  const tk::Rect bounds{0, 0, 4000, 1000};
  // Texels are per host unit, so the factor is the pixel ratio over texels: 2 / 0.25 = 8 in the
  // first case. The texel sigma is blur times scale times texels: 20 * 0.25 = 5. Once downsampled,
  // the shrinking counts as a blur of half a texel, and since variances add, sqrt(25 - 0.25) is
  // left to do. At factor 1 nothing is taken off, and in the wide case the half texel is all there
  // is, leaving 0.
  const struct {
    const char* name;
    tk::Rect device;
    double scale, blur, dpr;
    int factor;
    double texels, texelSigma, sigma;
  } cases[] = {
      {"blur 20 at ratio 2", {100, 100, 300, 200}, 1, 20, 2, 8, 0.25, 5, std::sqrt(24.75)},
      {"blur 2.5 at ratio 1", {100, 100, 300, 200}, 1, 2.5, 1, 1, 1, 2.5, 2.5},
      {"blur 2.5 at ratio 2", {100, 100, 300, 200}, 1, 2.5, 2, 2, 1, 2.5, std::sqrt(2.5 * 2.5 - 0.25)},
      {"blur 0", {100, 100, 300, 200}, 1, 0, 1, 1, 1, 0, 0},
      {"a wide area needs a coarser atlas", {0, 100, 3000, 200}, 1, 0, 2, 3, 2.0 / 3, 0.5, 0},
      {"scaled by 2", {100, 100, 300, 200}, 2, 4, 1, 4, 0.25, 2, std::sqrt(4 - 0.25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = glass::place(c.device, c.scale, blurred(c.blur), bounds, c.dpr);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->factor, c.factor);
    EXPECT_NEAR(p->texels, c.texels, 1e-12);
    EXPECT_NEAR(p->texelSigma, c.texelSigma, 1e-12);
    EXPECT_NEAR(p->sigma, c.sigma, 1e-12);
    // The capture holds the pane grown by 3 blurs and 2 units (scaled), on whole texels, in bounds.
    const double g = (3 * c.blur + 2) * c.scale;
    const tk::Rect want = c.device.inflate(g).intersect(bounds);
    EXPECT_LE(p->captureRect.left, want.left);
    EXPECT_GE(p->captureRect.right, want.right);
    // The left edge moves out by less than one texel, so rounding does not waste atlas space.
    EXPECT_GT(p->captureRect.left, want.left - 1 / p->texels);
    EXPECT_NEAR(p->captureRect.width() * p->texels, p->slotSize.width(), 1e-9);
    // A left edge on a whole texel keeps the sampling grid fixed to the host and not to the pane.
    EXPECT_NEAR(std::round(p->captureRect.left * p->texels), p->captureRect.left * p->texels, 1e-9);
    // The reach is narrower than the capture, 2.5 blurs against 3 blurs and 2 units, and it is not
    // clipped to the bounds.
    EXPECT_EQ(p->reach, c.device.inflate(2.5 * c.blur * c.scale));
  }
  // No capture for a pane outside the bounds, of no size or of no scale.
  EXPECT_FALSE(glass::place({5000, 0, 5100, 100}, 1, blurred(2), bounds, 1));
  EXPECT_FALSE(glass::place({10, 10, 10, 100}, 1, blurred(2), bounds, 1));
  EXPECT_FALSE(glass::place({10, 10, 100, 100}, 0, blurred(2), bounds, 1));
}

TEST(GlassCapturePlacement, AHoldingPaneCapturesItsHoldAndKeepsTheCaptureWhileItServes) {
  const tk::Rect bounds{0, 0, 2000, 1000}, device{100, 100, 300, 200}, hold{100, 100, 500, 400};
  // The capture and the reach cover the hold as well; `holdFrost` caps the blur.
  glass::PlaceOptions o;
  o.hold = hold;
  o.holdFrost = 4;
  // The cap of 4 sets the sampling: half a texel per unit gives a sigma of 4 * 0.5 = 2 and a
  // factor of 2 / 0.5 = 4, where the uncapped blur of 20 gave 8. The reach and the captured area
  // still count the full 20.
  const auto held = glass::place(device, 1, blurred(20), bounds, 2, o);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->factor, 4);
  EXPECT_NEAR(held->texelSigma, 2, 1e-12);
  EXPECT_EQ(held->reach, hold.inflate(2.5 * 20));
  EXPECT_GE(held->captureRect.right, hold.right + 3 * 20 + 2);
  EXPECT_GE(held->captureRect.bottom, hold.bottom + 3 * 20 + 2);
  // The haze pass keeps its own blur.
  o.haze = true;
  LiquidGlassStyleValues hv = blurred(20).values();
  hv.haze = 0.5;
  hv.hazeBlur = 12;
  // With the cap of 4 applied the factor would be 4 again, so 8 shows that the haze blur of 12 was
  // used as it is.
  EXPECT_EQ(glass::place(device, 1, LiquidGlassStyle(hv), bounds, 2, o)->factor, 8);
  o.haze = false;
  // A kept capture serves while it covers the pane's need at the same scale and 90..100 % of its blur.
  const struct {
    const char* name;
    tk::Rect device;
    double blur;
    bool kept;
  } cases[] = {
      {"the same pane", device, 5.5, true},
      {"grown within the hold", {100, 100, 400, 300}, 5.5, true},
      {"a little less blur", device, 5.2, true},
      {"more blur", device, 5.8, false},
      {"far less blur", device, 4.4, false},
      {"another downsampling", device, 3, false},
      {"beyond the capture", {100, 100, 700, 300}, 5.5, false},
  };
  glass::PlaceOptions first;
  first.hold = hold;
  const auto kept = glass::place(device, 1, blurred(5.5), bounds, 1, first);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glass::PlaceOptions k;
    k.hold = hold;
    // Only a pointer is handed over, so the kept placement must outlive the call. Each case is
    // offered the first capture, not the result of the case before.
    k.kept = &*kept;
    const auto p = glass::place(c.device, 1, blurred(c.blur), bounds, 1, k);
    // A kept capture that no longer serves is replaced by a fresh placement, so a result is
    // expected in all cases.
    ASSERT_TRUE(p);
    // Rect and sigma must both match: a capture with the right area but another blur is not the
    // kept one.
    EXPECT_EQ(p->captureRect == kept->captureRect && p->sigma == kept->sigma, c.kept);
  }
}

// Each call records a new picture, even for the same rect and colour, which is what the reuse test
// needs to stand for changed content.
std::shared_ptr<tk::PictureLayer> filled(const tk::Rect& r, Color c) {
  auto l = std::make_shared<tk::PictureLayer>(r);
  tk::PictureRecorder rec(r);
  rec.drawRect(r, tk::Paint::fill(c));
  l->picture = rec.endRecording();
  return l;
}

// The program is set by hand, so these panes do not wait for the loop to load it. The group is
// compared by its address alone, and null means that the pane has no group.
std::shared_ptr<LiquidGlassLayer> paneAt(const tk::Rect& r, const LiquidGlassStyle& style, const void* group = nullptr) {
  auto p = std::make_shared<LiquidGlassLayer>();
  p->program = testing::kitGlassProgram();
  p->rect = r;
  p->borderRadius = tk::BorderRadius::circular(10);
  p->style = style;
  p->group = group;
  return p;
}

// The pixel ratio is left as the host has it by default. Tests that work out a placement again
// pass a ratio of 1 to match.
std::shared_ptr<LiquidGlassHostLayer> hostOver(tk::Rect bounds) {
  auto h = std::make_shared<LiquidGlassHostLayer>();
  h->bounds = bounds;
  return h;
}

TEST(GlassCapturePass, LevelsGroupsAndBands) {
  // The values are the same on purpose: two variables have two addresses, and the address is what
  // makes a group.
  const int gA = 0, gB = 0;
  // A pane goes up a level when its reach touches earlier glass outside its own group. With blur 3
  // the reach is 7.5, so a pane starting at x 115 reaches back to 107.5 and meets one ending at
  // 110. The third pane over both needs just one more level, as the first two share the lowest.
  // Bands are counted over all levels.
  const struct {
    const char* name;
    std::vector<tk::Rect> rects;
    std::vector<double> blurs;
    std::vector<const void*> groups;
    int levels;
    int bands;
  } cases[] = {
      {"apart, one blur: one level, one band", {{10, 10, 110, 60}, {200, 10, 300, 60}}, {3, 3}, {nullptr, nullptr}, 1, 1},
      {"apart, two blurs: two bands", {{10, 10, 110, 60}, {200, 10, 300, 60}}, {3, 6}, {nullptr, nullptr}, 1, 2},
      {"the second over the first goes up", {{10, 10, 110, 60}, {60, 30, 160, 90}}, {3, 3}, {nullptr, nullptr}, 2, 2},
      {"near enough to reach", {{10, 10, 110, 60}, {115, 10, 215, 60}}, {3, 3}, {nullptr, nullptr}, 2, 2},
      {"one group never stacks", {{10, 10, 110, 60}, {60, 30, 160, 90}}, {3, 3}, {&gA, &gA}, 1, 1},
      {"two groups stack", {{10, 10, 110, 60}, {60, 30, 160, 90}}, {3, 3}, {&gA, &gB}, 2, 2},
      {"a third over both", {{10, 10, 110, 60}, {200, 10, 300, 60}, {50, 20, 250, 50}}, {3, 3, 3}, {nullptr, nullptr, nullptr}, 2, 2},
      {"no blur: a band each", {{10, 10, 110, 60}, {200, 10, 300, 60}}, {0, 0}, {nullptr, nullptr}, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = hostOver({0, 0, 400, 200});
    // Child order is paint order: a pane's backdrop is what was appended before it, so the fill
    // goes in first.
    host->append(filled({0, 0, 400, 200}, Color(1, 0.2, 0.4, 0.8)));
    std::vector<std::shared_ptr<LiquidGlassLayer>> panes;
    for (size_t i = 0; i < c.rects.size(); ++i) {
      panes.push_back(paneAt(c.rects[i], blurred(c.blurs[i]), c.groups[i]));
      host->append(panes.back());
    }
    host->capture();
    EXPECT_EQ(host->lastPass().levels, c.levels);
    EXPECT_EQ(host->lastPass().bands, c.bands);
    // The sizes must agree before the levels are walked, and a wrong count ends the test here.
    ASSERT_EQ(int(host->levels().size()), c.levels);
    for (size_t i = 0; i < panes.size(); ++i) {
      // A serial equal to the current epoch shows that this very pass visited the pane, and not an
      // earlier one.
      EXPECT_EQ(panes[i]->serial(), glass::captureEpoch());
      EXPECT_NE(panes[i]->picture(), nullptr);
    }
    // Bands are 32-texel multiples, stacked in one atlas per level.
    for (const auto& l : host->levels()) {
      int top = 0;
      for (const auto& b : l.bands) {
        EXPECT_EQ(b.rect.top(), top);
        EXPECT_EQ(b.rect.width() % 32, 0);
        EXPECT_EQ(b.rect.height() % 32, 0);
        top += b.rect.height();
      }
      // The height is the sum of the bands, with no spare rows between or below them.
      EXPECT_EQ(l.image->height(), top);
    }
  }
}

TEST(GlassCapturePass, ReusesAnUnchangedBackdropAndRedrawsAChangedOne) {
  auto host = hostOver({0, 0, 400, 200});
  auto back = filled({0, 0, 400, 200}, Color(1, 0.2, 0.4, 0.8));
  host->append(back);
  auto pane = paneAt({20, 20, 220, 120}, blurred(3));
  host->append(pane);
  host->append(filled({300, 0, 400, 50}, Color(1, 1, 0, 0)));  // after the pane: never its backdrop
  host->capture();
  ASSERT_EQ(host->lastPass().renderedLevels, 1);
  // The atlas and the picture are compared by identity below: equal pixels in a new image would
  // not count as reuse.
  const auto atlas = host->levels()[0].image;
  const tk::PicturePtr first = pane->picture();
  // Unchanged: the same atlas image, and the pane keeps its picture.
  host->capture();
  EXPECT_EQ(host->lastPass().renderedLevels, 0);
  EXPECT_EQ(host->levels()[0].image, atlas);
  EXPECT_EQ(pane->picture(), first);
  // The count runs over the pane's whole life: still 1 after two passes, and 2 once the backdrop
  // has changed.
  EXPECT_EQ(pane->recordings(), 1);
  // Content after the pane changing changes nothing.
  host->children().back()->remove();
  host->append(filled({300, 0, 400, 50}, Color(1, 0, 1, 0)));
  host->capture();
  EXPECT_EQ(host->lastPass().renderedLevels, 0);
  // A new backdrop picture is captured again.
  back->picture = filled({0, 0, 400, 200}, Color(1, 0.9, 0.4, 0.1))->picture;
  host->capture();
  EXPECT_EQ(host->lastPass().renderedLevels, 1);
  EXPECT_NE(pane->picture(), first);
  EXPECT_EQ(pane->recordings(), 2);
  // Inside withoutPanes a scene runs no pass and holds no glass: the backdrop shows as it is.
  const int64_t before = glass::captureEpoch();
  QImage bare;
  // The scene is built and turned into an image inside the callback, so the panes are out for the
  // whole of it. The epoch is read before and after because a pass would move it on.
  LiquidGlass::withoutPanes([&] {
    tk::SceneBuilder b(1, nullptr);
    host->addToScene(b);
    bare = b.build().picture->toImageSync(400, 200);
  });
  EXPECT_EQ(glass::captureEpoch(), before);
  // (120, 70) is the centre of the pane, where glass would change the colour if it were drawn.
  EXPECT_TRUE(tk::test::colorsClose(Color::fromQt(bare.pixelColor(120, 70)), Color(1, 0.9, 0.4, 0.1), 0.01));
  // A pane taken out of the host drops its capture and shows the frost.
  pane->remove();
  // The test still holds the removed pane, and it is this next pass that makes it let go of its
  // picture.
  host->capture();
  EXPECT_EQ(pane->picture(), nullptr);
  EXPECT_EQ(host->lastPass().panes, 0);
}

TEST(GlassCapturePass, PanesThatCannotBeCapturedShowNothing) {
  auto host = hostOver({0, 0, 400, 200});
  host->append(filled({0, 0, 400, 200}, Color(1, 0.2, 0.4, 0.8)));
  auto outside = paneAt({500, 20, 600, 120}, blurred(3));
  auto empty = paneAt({20, 20, 20, 120}, blurred(3));
  // A horizontal scale of 0 leaves the pane inside with no width on screen, although its own rect
  // is sound.
  auto flat = std::make_shared<tk::TransformLayer>(QTransform::fromScale(0, 1));
  auto squashed = paneAt({20, 20, 120, 120}, blurred(3));
  flat->append(squashed);
  // The pointers are converted to one type because a braced list in a range loop cannot mix them.
  for (tk::LayerPtr l : {tk::LayerPtr(outside), tk::LayerPtr(empty), tk::LayerPtr(flat)}) host->append(l);
  host->capture();
  for (auto* p : {outside.get(), empty.get(), squashed.get()}) {
    // The panes carry the epoch even without a picture: the pass did visit them and found nothing
    // to capture, which differs from not having been reached.
    EXPECT_EQ(p->serial(), glass::captureEpoch());
    EXPECT_EQ(p->picture(), nullptr);
  }
  EXPECT_EQ(host->lastPass().levels, 0);
}

TEST(GlassCapturePass, HazeQualityAndSteadyFrostSetTheBlurs) {
  LiquidGlassStyleValues hazy = blurred(3).values();
  hazy.haze = 0.72;
  hazy.hazeBlur = 15.6;
  const struct {
    const char* name;
    LiquidGlassStyle style;
    LiquidGlassQuality quality;
    double scale;
    bool steady;
    int bands;
    // At standard quality the haze has no band of its own: the single capture takes the wider blur
    // of 15.6 and the haze input drops to 0. A style blur of 3 under a scale of 2 shows as 6,
    // unless steady frost holds it at 3.
    double haze, onScreenBlur;  // the haze input, and the main capture's blur in host units
  } cases[] = {
      {"a haze companion of its own blur", LiquidGlassStyle(hazy), LiquidGlassQuality::ultra, 1, false, 2, 0.72, 3},
      {"standard quality: one capture at the haze's blur", LiquidGlassStyle(hazy), LiquidGlassQuality::standard, 1, false, 1, 0, 15.6},
      {"scaled by 2", blurred(3), LiquidGlassQuality::ultra, 2, false, 1, 0, 6},
      {"scaled by 2, steady frost", blurred(3), LiquidGlassQuality::ultra, 2, true, 1, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = hostOver({0, 0, 800, 400});
    host->quality = c.quality;
    host->append(filled({0, 0, 800, 400}, Color(1, 0.2, 0.4, 0.8)));
    auto scaled = std::make_shared<tk::TransformLayer>(QTransform::fromScale(c.scale, c.scale));
    auto pane = paneAt({20, 20, 120, 80}, c.style);
    pane->steadyFrost = c.steady;
    scaled->append(pane);
    host->append(scaled);
    host->capture();
    EXPECT_EQ(host->lastPass().bands, c.bands);
    const std::vector<float>& in = pane->inputs();
    // The fixed indices below are valid only at the full input count, so a shorter list stops the
    // test.
    ASSERT_EQ(int(in.size()), glass::kInputCount);
    EXPECT_NEAR(in[24], c.haze, 1e-6);
    // Texel sigma times the step (pane units per texel) times the scale.
    EXPECT_NEAR(in[15] * in[8] * c.scale, c.onScreenBlur, 0.2);
    if (c.haze > 0) {
      EXPECT_GT(in[18], in[8]);  // the haze slot is coarser, with a step of its own
      EXPECT_GE(in[21], host->levels()[0].bands[0].rect.height());  // and lies in the second band
    } else {
      // Without haze its slot is left neutral: the two steps at 18 and 19 are 1 and the other
      // inputs are 0.
      for (int i = 16; i < 24; ++i) EXPECT_EQ(in[size_t(i)], (i == 18 || i == 19) ? 1.f : 0.f) << i;
    }
  }
}

TEST(GlassCapturePass, AHoldingPaneKeepsOneCaptureAsItGrowsIntoItsHold) {
  auto host = hostOver({0, 0, 800, 400});
  host->append(filled({0, 0, 800, 400}, Color(1, 0.2, 0.4, 0.8)));
  auto pane = paneAt({20, 20, 120, 80}, blurred(3));
  pane->hold = tk::Rect{20, 20, 320, 280};
  host->append(pane);
  host->capture();
  ASSERT_TRUE(pane->mainSampling);
  // A copy is taken because each pass may write the pane's sampling again.
  const glass::Placement first = *pane->mainSampling;
  // The capture covers the hold from the first pass on, while the pane itself still ends at x 120:
  // 320 + 11 = 331.
  EXPECT_GE(first.captureRect.right, 320 + 3 * 3 + 2);
  // The last size, 320 by 280, fills the hold exactly, so the limit is covered too.
  for (double grown : {150.0, 250.0, 320.0}) {
    pane->rect = {20, 20, grown, grown - 40};
    host->capture();
    ASSERT_TRUE(pane->mainSampling);
    EXPECT_EQ(pane->mainSampling->captureRect, first.captureRect) << grown;
    EXPECT_NE(pane->picture(), nullptr);
  }
  // Without a hold the pane forgets it and captures just around itself.
  pane->hold.reset();
  pane->rect = {20, 20, 120, 80};
  host->capture();
  EXPECT_FALSE(pane->mainSampling);
  // The pane now needs about 100 + 2 * 11 = 122 units across where the hold needed 322, so the
  // band is narrower even after rounding up to 32 texels.
  EXPECT_LT(host->levels()[0].bands[0].rect.width(), first.slotSize.width());
}

// The colour of one texel of a level's atlas.
Color atlasAt(const LiquidGlassHostLayer& host, int level, const QPoint& texel) {
  return Color::fromQt(host.levels()[size_t(level)].image->pixelColor(texel));
}

// Panes of one blur share a band and one blur over it: the slots stacked in the band blur into
// each other at their shared edge, while their middles keep their own backdrop.
TEST(GlassCapturePass, OneBlurRunsOverTheWholeBand) {
  auto host = hostOver({0, 0, 400, 200});
  host->append(filled({0, 0, 200, 200}, Color(1, 1, 0, 0)));
  host->append(filled({200, 0, 400, 200}, Color(1, 0, 0, 1)));
  host->append(paneAt({10, 10, 110, 60}, blurred(3)));
  host->append(paneAt({250, 10, 350, 60}, blurred(3)));
  host->capture();
  ASSERT_EQ(host->lastPass().bands, 1);
  // The placement is worked out again to find where the first slot ends. That slot starts at the
  // atlas origin, since it belongs to the first pane of the only band.
  const QSize slot = glass::place({10, 10, 110, 60}, 1, blurred(3), host->bounds, 1)->slotSize;
  // The upper slot is over red, the lower one over blue.
  const Color middle = atlasAt(*host, 0, QPoint(slot.width() / 2, slot.height() / 2));
  EXPECT_GT(middle.r, 0.95);
  EXPECT_LT(middle.b, 0.05);
  // The last row of the slot lies about 3 blurs and 2 units outside the pane, so the mixing
  // expected here stays clear of the slot's middle.
  const Color edge = atlasAt(*host, 0, QPoint(slot.width() / 2, slot.height() - 1));
  EXPECT_GT(edge.b, 0.1) << "the lower slot does not reach the upper one's edge";
  EXPECT_LT(edge.r, 0.9);
}

TEST(GlassCapturePass, AnUpperPaneSeesTheLowerGlassAndAVeilFoldsIntoAColour) {
  auto host = hostOver({0, 0, 400, 200});
  host->append(filled({0, 0, 400, 200}, Color(1, 0, 0, 1)));
  // The lower pane tints opaque green: only the upper pane's backdrop can show it.
  LiquidGlassStyleValues v = blurred(0).values();
  v.tint = Color(1, 0, 1, 0);
  auto lower = paneAt({20, 20, 220, 120}, LiquidGlassStyle(v));
  auto upper = paneAt({150, 60, 350, 160}, blurred(0));
  host->append(lower);
  host->append(upper);
  host->capture();
  ASSERT_EQ(host->lastPass().levels, 2);
  // The upper level's atlas: green where the lower pane lies, blue beside it.
  const auto& l1 = host->levels()[1];
  ASSERT_EQ(l1.bands.size(), 1u);
  // Blur 0 grows the pane by 2 units, so the capture starts at (148, 58).
  const tk::Rect cap = glass::place({150, 60, 350, 160}, 1, blurred(0), host->bounds, 1)->captureRect;
  // At ratio 1 without blur a texel is one unit, so taking off the origin is enough. With
  // downsampling the offset would also have to be multiplied by the texels per unit.
  auto texel = [&](double x, double y) { return QPoint(int(x - cap.left), int(y - cap.top)); };
  // (180, 90) lies in both panes, while (300, 140) on the next line lies in the upper one alone.
  EXPECT_GT(atlasAt(*host, 1, texel(180, 90)).g, 0.8);
  EXPECT_GT(atlasAt(*host, 1, texel(300, 140)).b, 0.9);
  // The lower level never sees the upper pane.
  EXPECT_LT(atlasAt(*host, 0, QPoint(150, 80)).g, 0.1);

  // A veil over the whole captured area folds into the pane's veil colour, drawing no pixels.
  auto host2 = hostOver({0, 0, 400, 200});
  host2->append(filled({0, 0, 400, 200}, Color(1, 0, 0, 1)));
  auto veil = std::make_shared<LiquidGlassVeilLayer>();
  veil->color = Color(0.5, 0, 0, 0);
  veil->rect = {0, 0, 400, 200};
  // The veil has its colour and rect as plain values and also a child that draws them, so the host
  // can either fold the veil or paint it.
  veil->append(filled({0, 0, 400, 200}, veil->color));
  host2->append(veil);
  auto pane = paneAt({100, 50, 300, 150}, blurred(0));
  host2->append(pane);
  host2->capture();
  // Half black painted over the blue would leave about 0.5 here.
  EXPECT_GT(atlasAt(*host2, 0, QPoint(100, 50)).b, 0.95);  // the veil is not in the pixels
  EXPECT_NE(pane->picture(), nullptr);
}

// Red left of x 100 and blue right of it under a pane from 20 to 180.
tk::ViewPtr splitUnder(tk::ViewPtr panes) {
  // The two boxes are 100 wide and 200 high, filling the 200 by 200 testers below with the colour
  // change at x 100.
  auto box = [](Color c, double w) { return tk::mk<tk::ColoredBox>(c, tk::mk<tk::SizedBox>(w, 200)); };
  auto row = tk::mk<tk::Row>(tk::Views{box(Color(1, 1, 0, 0), 100), box(Color(1, 0, 0, 1), 100)});
  // The row comes first in the stack, so it is painted before the panes and becomes their
  // backdrop.
  return tk::mk<tk::Stack>(tk::Views{row, panes});
}

// The switch goes to the scope and to the host alike, so the panes and the pass agree on whether
// there is glass.
tk::ViewPtr hosted(bool on, tk::ViewPtr child) {
  return tk::mk<Theme>(testing::pinnedTheme(Brightness::light),
                       tk::mk<LiquidGlassScope>(on, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(on, child)));
}

// The part of a unit Gaussian that lies above z: 0.5 at 0, about 0.16 at 1. With z as the distance
// right of the boundary in blurs, it is the share of red left there.
double gaussianTail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

TEST(GlassCapturePictures, TheBoundaryBlursByTheStyleAndTheOutsideStays) {
  const struct {
    const char* name;
    double blur, dpr;
  } cases[] = {{"glass_capture_blur3", 3, 1}, {"glass_capture_blur6", 6, 1}, {"glass_capture_blur3_dpr2", 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tk::test::Tester t({200, 200}, c.dpr);
    LiquidGlassStyleValues v = blurred(c.blur, Color(0.2, 1, 1, 1)).values();
    v.saturation = 0.8;
    v.brightness = 0.9;
    const LiquidGlassStyle style(v);
    auto pane = tk::mk<LiquidGlass>(style, tk::mk<tk::SizedBox>(160, 120));
    pane->borderRadius = tk::BorderRadius::circular(20);
    t.pumpView(hosted(true, splitUnder(tk::Positioned(tk::PositionedArgs{20, 40, std::nullopt, std::nullopt, 160, 120}, pane))));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, c.name);
    // Both corners are outside the pane, which covers 20 to 180 by 40 to 160, so the raw colours
    // must come through almost exactly.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {10, 10}), Color(1, 1, 0, 0), 0.01));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {190, 190}), Color(1, 0, 0, 1), 0.01));
    // Across the boundary the red share falls as a Gaussian of the style's sigma (the treatment
    // is linear, so the share is the blurred backdrop's).
    const double redAt = tk::test::pixelAt(img, {60, 100}).r, blueAt = tk::test::pixelAt(img, {140, 100}).r;
    // The difference is the divisor below, so too small a value has to stop the test.
    ASSERT_GT(redAt - blueAt, 0.3);
    for (double d : {-c.blur, -c.blur / 2, 0.0, c.blur / 2, c.blur}) {
      // A pixel shows the colour at its own centre, not at the asked position. For d = 1.5 that is
      // x 101.5 at ratio 1 but 203.5 / 2 = 101.75 at ratio 2, and the expected share is taken at
      // the same place.
      const double centre = (std::floor((100 + d) * c.dpr) + 0.5) / c.dpr;
      // Scaling between the two pure colours removes tint, saturation and brightness, leaving the
      // blurred share alone.
      const double share = (tk::test::pixelAt(img, {centre, 100}).r - blueAt) / (redAt - blueAt);
      EXPECT_NEAR(share, gaussianTail((centre - 100) / c.blur), 0.08) << "at " << centre;
    }
  }
}

TEST(GlassCapturePictures, UpperPaneShowsTheLowerAndGlassOffFrosts) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    tk::test::Tester t({200, 200});
    LiquidGlassStyleValues v = blurred(2).values();
    v.tint = Color(0.9, 0, 0.8, 0);
    auto lower = tk::mk<LiquidGlass>(LiquidGlassStyle(v), tk::mk<tk::SizedBox>(100, 80));
    lower->borderRadius = tk::BorderRadius::circular(16);
    // The tint has an alpha of 0.1, but the frost drawn with glass off is denser: white at 0.3
    // over blue gives the (0.3, 0.3, 1) expected below.
    auto upper = tk::mk<LiquidGlass>(blurred(2, Color(0.1, 1, 1, 1)), tk::mk<tk::SizedBox>(100, 80));
    upper->borderRadius = tk::BorderRadius::circular(16);
    auto panes = tk::mk<tk::Stack>(tk::Views{tk::Positioned(tk::PositionedArgs{20, 30, std::nullopt, std::nullopt, 100, 80}, lower),
                                             tk::Positioned(tk::PositionedArgs{80, 90, std::nullopt, std::nullopt, 100, 80}, upper)});
    t.pumpView(hosted(on, splitUnder(panes)));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, on ? "glass_capture_upper_over_lower" : "glass_capture_off_frost");
    // The panes overlap from x 80 to 120 and y 90 to 110, which holds the first probe. The second
    // is in the upper pane alone, over the blue half.
    const Color overlap = tk::test::pixelAt(img, {105, 100}), upperOnly = tk::test::pixelAt(img, {150, 150});
    if (on) {
      // Through the upper pane the lower green glass shows; beside it, the blue backdrop.
      EXPECT_GT(overlap.g, 0.5);
      EXPECT_GT(upperOnly.b, 0.6);
    } else {
      // Off: standalone frost, no backdrop work. The upper tint (0.3 opaque white) covers the lower.
      EXPECT_TRUE(tk::test::colorsClose(upperOnly, Color(1, 0.3, 0.3, 1), 0.05));
    }
  }
}

TEST(GlassCapturePictures, AFrameThatLeavesTheBackdropAloneReusesTheCapture) {
  tk::test::Tester t({200, 200});
  auto pane = tk::mk<LiquidGlass>(blurred(3), tk::mk<tk::SizedBox>(120, 80));
  pane->borderRadius = tk::BorderRadius::circular(16);
  // The boundary gives the box a layer of its own, so painting it again leaves the backdrop's
  // pictures as they are. It also follows the pane in the stack, so it is not part of its
  // backdrop.
  auto corner = tk::mk<tk::RepaintBoundary>(tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::SizedBox>(20, 20)));
  t.pumpView(hosted(true, splitUnder(tk::mk<tk::Stack>(tk::Views{
                              tk::Positioned(tk::PositionedArgs{40, 40, std::nullopt, std::nullopt, 120, 80}, pane),
                              tk::Positioned(tk::PositionedArgs{175, 175, std::nullopt, std::nullopt, 20, 20}, corner)}))));
  auto* host = dynamic_cast<RenderLiquidGlassHost*>(t.renderBox(tk::test::byType<LiquidGlassHost>()));
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->hostLayer(), nullptr);
  EXPECT_EQ(host->hostLayer()->lastPass().panes, 1);
  // A deep copy, so that the later rendering cannot share pixels with it.
  const QImage first = t.renderToImage().copy();
  // Only the corner box draws again: the pass renders nothing and the pane keeps its pixels.
  t.renderBox(tk::test::descendant(tk::test::byType<tk::RepaintBoundary>(), tk::test::byType<tk::ColoredBox>()))->markNeedsPaint();
  t.pump();
  EXPECT_EQ(host->hostLayer()->lastPass().renderedLevels, 0);
  EXPECT_EQ(t.renderToImage(), first);
}

TEST(GlassCapturePictures, TheDockIsGlassOverTheHostsBackdrop) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    tk::test::Tester t({420, 300});
    std::vector<NavigationDockDestination> items;
    for (const char* name : {"Home", "Proxies", "Logs", "Settings"})
      items.push_back({std::make_shared<Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(12, 12, 8, GlyphRole::body, true)}),
                       name});
    auto dock = tk::mk<NavigationDock>(items, 1, tk::Fn<void(int)>([](int) {}));
    tk::Views stripes;
    // 35 stripes of 12 fill the width of 420 exactly.
    for (int i = 0; i < 35; ++i)
      stripes.push_back(tk::mk<tk::ColoredBox>(i % 2 ? Color(1, 0.9, 0.3, 0.2) : Color(1, 0.2, 0.4, 0.9), tk::mk<tk::SizedBox>(12, 300)));
    // The dock comes after the stripes in the stack, so they are its backdrop.
    auto page = tk::mk<tk::Stack>(tk::Views{tk::mk<tk::Row>(stripes), tk::mk<tk::Align>(tk::Alignment::bottomCenter(), dock)});
    t.pumpView(tk::mk<Theme>(testing::pinnedTheme(b),
                             tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(true, page))));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, b == Brightness::dark ? "glass_capture_dock_dark" : "glass_capture_dock_light");
    auto* host = dynamic_cast<RenderLiquidGlassHost*>(t.renderBox(tk::test::byType<LiquidGlassHost>()));
    ASSERT_NE(host, nullptr);
    // The number of panes in the dock is its own affair, so at least one is enough.
    EXPECT_GE(host->hostLayer()->lastPass().panes, 1);
    // Above the dock the stripes stay sharp.
    EXPECT_GT(std::abs(tk::test::pixelAt(img, {6, 20}).r - tk::test::pixelAt(img, {18, 20}).r), 0.5);
  }
}

}  // namespace
}  // namespace tessel
