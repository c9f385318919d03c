// What one frame marks as damaged when a parent repaints around repaint boundaries it keeps: the
// boundaries' pictures stay undamaged unless what lies around them (clip, opacity, order) changed,
// and the incremental frame always matches a full render of the same view; a picture cut into rows
// (kept apart as layers) draws what it draws whole.
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/backdrop_filter.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/image_filtered.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/stack.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::fractionMatching;
using tk::test::Tester;

namespace {

const Color kRed = colors::red, kGreen = colors::green, kBlue = Color::fromARGB32(0xFF0000DC),
            kYellow = Color::fromARGB32(0xFFDCDC00);

ViewPtr box(double w, double h, Color c) { return mk<SizedBox>(w, h, mk<ColoredBox>(c)); }

// A 200 x 150 view: a 50 px strip on top, which never is a boundary, and a kept boundary below.
struct Case {
  const char* name;
  std::function<ViewPtr(bool changed)> build;
  bool boundaryDamaged;  // whether the change must redraw the boundary's area (0, 50, 200, 100)
};

ViewPtr strip(bool changed) { return box(200, 50, changed ? kGreen : kRed); }
ViewPtr kept() { return mk<RepaintBoundary>(box(200, 100, kBlue)); }

ViewPtr stacked(bool swapped) {
  // Two boundaries over the same area; the later one shows.
  auto blue = keyed(std::make_shared<ValueKey<int>>(1), mk<RepaintBoundary>(box(200, 100, kBlue)));
  auto yellow = keyed(std::make_shared<ValueKey<int>>(2), mk<RepaintBoundary>(box(200, 100, kYellow)));
  return mk<SizedBox>(200, 100, mk<Stack>(swapped ? Views{yellow, blue} : Views{blue, yellow}));
}

// The largest channel difference between two frames of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                        std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

// Four 50 px rows of their own boundaries; row `changed` (if any) turns green. The first has a black
// line 10 px above its bottom, so a blur that misses what lies past the redrawn area shows.
ViewPtr rows(int changed) {
  const Color colours[] = {kRed, kBlue, kYellow, kBlue};
  Views v;
  for (int i = 0; i < 4; ++i) {
    const Color c = i == changed ? kGreen : colours[i];
    v.push_back(mk<RepaintBoundary>(i == 0 ? mk<Column>(Views{box(200, 36, c), box(200, 4, colors::black), box(200, 10, c)})
                                           : box(200, 50, c)));
  }
  return mk<Column>(std::move(v));
}

// The rows under a frosted pane at (40, 100, 120 x 50), blurring by sigma 4 (reading 12 px around it).
ViewPtr frosted(int changed) {
  auto pane = mk<Padding>(EdgeInsets::only(40, 100, 0, 0), mk<SizedBox>(120, 50, ClipRect(mk<BackdropFilter>(4, mk<SizedBox>(120, 50)))));
  return mk<Align>(Alignment::topLeft(), mk<Stack>(Views{rows(changed), pane}));
}

// The frame drawn over the last one after `build(-1)` became `build(changed)`, and its damage.
struct Redrawn {
  QImage frame;
  QRegion damage;
};
Redrawn redraw(const std::function<ViewPtr(int)>& build, int changed) {
  Tester t({200, 200});
  t.pumpView(build(-1));
  t.pump();
  t.pumpView(build(changed));
  return {t.renderToImage(), t.binding().lastDamage()};
}
QImage fullRender(const std::function<ViewPtr(int)>& build, int changed) {
  Tester t({200, 200});
  t.pumpView(build(changed));
  return t.renderToImage();
}

}  // namespace

// A backdrop blurs what lies under it and around it: a change there redraws the whole pane and what
// it reads, a change elsewhere leaves the pane alone; either way the frame is a full render's.
TEST(Damage, AChangeUnderOrNearAFrostedPaneRedrawsThePane) {
  struct Row {
    const char* name;
    int row;
    bool paneRedrawn;
  };
  const Row cases[] = {{"far above it", 0, false}, {"above it, within its blur", 1, true}, {"under it", 2, true},
                       {"below it, within its blur", 3, true}};
  const QRect pane(40, 100, 120, 50), reads(28, 88, 144, 74);
  for (const Row& c : cases) {
    SCOPED_TRACE(c.name);
    const Redrawn r = redraw(frosted, c.row);
    EXPECT_TRUE(r.damage.intersects(QRect(0, c.row * 50, 200, 50)));
    EXPECT_EQ(r.damage.contains(pane), c.paneRedrawn);
    if (c.paneRedrawn) EXPECT_EQ(QRegion(reads).subtracted(r.damage), QRegion());
    else EXPECT_FALSE(r.damage.intersects(reads));
    EXPECT_LE(largestDifference(r.frame, fullRender(frosted, c.row)), 1);
  }
}

// A blur spreads a change of what it holds by three sigmas: so far the frame is redrawn.
TEST(Damage, AChangeInsideABlurRedrawsAsFarAsTheBlurCarriesIt) {
  auto blurred = [](int changed) { return mk<Align>(Alignment::topLeft(), mk<ImageFiltered>(3, rows(changed))); };
  const Redrawn r = redraw(blurred, 1);
  EXPECT_EQ(QRegion(QRect(0, 41, 200, 68)).subtracted(r.damage), QRegion());
  EXPECT_FALSE(r.damage.intersects(QRect(0, 0, 200, 30)));
  EXPECT_LE(largestDifference(r.frame, fullRender(blurred, 1)), 1);
}

TEST(Damage, ARepaintedParentRedrawsOnlyWhatChangedAroundTheBoundariesItKeeps) {
  const Case cases[] = {
      {"the strip beside it recolours", [](bool c) { return mk<Column>(Views{strip(c), kept()}); }, false},
      {"the strip recolours inside a clip kept around both",
       [](bool c) { return ClipRRect(BorderRadius::circular(8), mk<Column>(Views{strip(c), kept()})); }, false},
      {"the clip around it rounds",
       [](bool c) { return mk<Column>(Views{strip(c), ClipRRect(BorderRadius::circular(c ? 40 : 0), kept())}); }, true},
      {"the opacity around it changes",
       [](bool c) { return mk<Column>(Views{strip(c), mk<Opacity>(c ? 0.4 : 0.8, kept())}); }, true},
      {"two boundaries over each other swap", [](bool c) { return mk<Column>(Views{strip(c), stacked(c)}); }, true},
  };
  const QRect boundary(0, 50, 200, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto top = [&](bool changed) { return mk<Align>(Alignment::topLeft(), c.build(changed)); };
    Tester t({200, 200});
    t.pumpView(top(false));
    t.pump();
    t.pumpView(top(true));
    const QRegion damage = t.binding().lastDamage();
    EXPECT_TRUE(damage.intersects(QRect(0, 0, 200, 50)));
    EXPECT_EQ(damage.intersects(boundary), c.boundaryDamaged);
    // The frame drawn over the last one is what a full render of the changed view gives.
    Tester fresh({200, 200});
    fresh.pumpView(top(true));
    const QImage want = fresh.renderToImage(), got = t.renderToImage();
    for (const Rect& r : {Rect::fromLTWH(0, 0, 200, 50), Rect::fromLTWH(50, 60, 100, 80),
                          Rect::fromLTWH(0, 140, 10, 10), Rect::fromLTWH(190, 50, 10, 10)}) {
      const Color expected = test::pixelAt(want, {r.left + r.width() / 2, r.top + r.height() / 2});
      EXPECT_GT(fractionMatching(got, r, expected), 0.95) << r.left << "," << r.top;
    }
  }
}

// What a boundary paints beyond its own box (a raised card's shadow, a card slid out of its slot
// without a clip) is damaged like the rest: when it goes, no trace of it stays on the frame.
TEST(Damage, WhatABoundaryPaintsBeyondItsBoxGoesWithIt) {
  struct Beyond {
    const char* name;
    std::function<ViewPtr()> card;
  };
  const Beyond cases[] = {
      {"a raised card's shadow",
       [] {
         auto card = mk<PhysicalModel>(kBlue, mk<SizedBox>(100, 40));
         card->elevation = 12;
         return card;
       }},
      {"a card slid up out of its box", [] { return Transform::translate({0, -30}, box(100, 40, kBlue)); }},
      {"a card slid up inside a clip around the page",
       [] { return ClipRect(Transform::translate({0, -30}, box(100, 40, kBlue))); }},
  };
  for (const Beyond& c : cases) {
    SCOPED_TRACE(c.name);
    auto build = [&](int changed) -> ViewPtr {
      ViewPtr slot = changed < 0 ? ViewPtr(mk<RepaintBoundary>(c.card())) : ViewPtr(mk<SizedBox>(100, 40));
      return mk<Align>(Alignment::topLeft(),
                       mk<Padding>(EdgeInsets::only(50, 80, 0, 0), mk<SizedBox>(100, 40, slot)));
    };
    const Redrawn r = redraw(build, 0);
    EXPECT_LE(largestDifference(r.frame, fullRender(build, 0)), 1);
  }
}

namespace {

// A frame of `scene` drawn at `dpr`, whole or as its cuts at the rows `edges` (top to bottom).
QImage drawCuts(const PicturePtr& scene, double dpr, const std::vector<double>& edges) {
  QImage img(int(100 * dpr), int(100 * dpr), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  PainterCanvas canvas(p, dpr);
  if (edges.empty()) canvas.drawPicture(scene);
  for (size_t i = 0; i + 1 < edges.size(); ++i) canvas.drawPicture(scene->cut(Rect(0, edges[i], 100, edges[i + 1])));
  canvas.finish();
  p.end();
  return img;
}

}  // namespace

// A picture cut into rows draws, row after row, what it draws whole: anti-aliased shapes across a
// row's edge, a row's edge inside a device pixel. A row gets only the draws that reach it, and every
// save, clip and transform. A blur or a backdrop, which a canvas keeps within its clips, is not cut.
TEST(PictureCut, RowsDrawnInTurnAreThePictureAndHoldOnlyWhatReachesThem) {
  PictureRecorder rec;
  rec.drawRect(Rect(0, 0, 100, 100), Paint::fill(colors::white));
  rec.save();
  rec.translate(0, 10);
  QPainterPath disc;
  disc.addEllipse(QRectF(20, 15.3, 40, 30.5));  // crosses the rows at 33.3 and 50.5
  rec.drawPath(disc, Paint::fill(colors::blue));
  rec.restore();
  rec.drawLine({5, 50.5}, {95, 50.5}, Paint::stroke(colors::red, 1.5));
  rec.drawRect(Rect(70, 80.2, 90, 95.7), Paint::fill(colors::green));  // only in the last row
  const PicturePtr scene = rec.endRecording();
  ASSERT_TRUE(scene->cuttable());

  struct Case {
    const char* name;
    double dpr;
    std::vector<double> edges;
  };
  const Case cases[] = {{"whole rows", 1, {0, 20, 50, 67, 100}},
                        {"rows inside pixels", 1, {0, 33.3, 50.5, 66.7, 100}},
                        {"rows inside pixels at 1.5", 1.5, {0, 33.3, 50.5, 66.7, 100}},
                        {"rows of device pixels at 2", 2, {0, 16.5, 33, 67.5, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(largestDifference(drawCuts(scene, c.dpr, c.edges), drawCuts(scene, c.dpr, {})), 1);
  }
  // The top row holds the fill, the save, the transform and the restore, not the disc, the line or
  // the square; the bottom row the square too. Each opens and closes its clip.
  const PicturePtr top = scene->cut(Rect(0, 0, 100, 20)), bottom = scene->cut(Rect(0, 80, 100, 100));
  EXPECT_EQ(top->opCount(), 4u + 2);
  EXPECT_EQ(bottom->opCount(), 5u + 2);
  EXPECT_EQ(top->drawnBounds(), Rect(0, 0, 100, 20));

  auto withBlur = [](bool backdrop) {
    PictureRecorder r;
    Paint blur;
    blur.imageBlurSigma = 2;
    if (backdrop) {
      r.drawBackdrop(blur);
    } else {
      r.saveLayer(std::nullopt, blur);
      r.drawRect(Rect(10, 66, 30, 70), Paint::fill(colors::black));
      r.restore();
    }
    return r.endRecording();
  };
  for (bool backdrop : {false, true}) {
    SCOPED_TRACE(backdrop ? "a backdrop" : "a blurred layer");
    const PicturePtr blurred = withBlur(backdrop);
    EXPECT_FALSE(blurred->cuttable());
    PictureRecorder outer;
    outer.drawPicture(blurred);
    EXPECT_FALSE(outer.endRecording()->cuttable());
    EXPECT_EQ(blurred->cut(Rect(0, 0, 100, 20))->opCount(), blurred->opCount() + 2);
  }
}
