// Repaint boundaries that stay unchanged while they move or turn are drawn from the raster cache's
// image of them: the frame looks like the one drawn without it, a change inside shows at once,
// content that changes every frame is never kept, and the images stay within the cache's bound.
#include "tests/support/gallery.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/rendering/raster_cache.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/transform.h"
#include <QDir>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tk;
using tk::test::fractionMatching;
using tk::test::Tester;

namespace {

const Color kRed = colors::red, kBlue = Color::fromARGB32(0xFF0000DC), kGreen = colors::green;

// A 120 x 60 card with rounded corners: red on the left, `right` on the right.
ViewPtr card(Color right) {
  auto half = [](Color c) { return mk<SizedBox>(60, 60, mk<ColoredBox>(c)); };
  return mk<SizedBox>(120, 60, ClipRRect(BorderRadius::circular(12), mk<Row>(Views{half(kRed), half(right)})));
}

// How a card lands in frame `i`.
using Motion = std::function<ViewPtr(int i, ViewPtr card)>;

// Cards in boundaries of their own, placed by `motion` from the frame notifier; the card's right
// half shows `tint` (0 blue, else green).
struct Stage {
  ValueNotifier<int> frame{0};
  ValueNotifier<int> tint{0};
  // `blinking`: a strip under the card, in a boundary of its own inside the card's, changes colour
  // every frame.
  ViewPtr build(const Motion& motion, int cards = 1, bool blinking = false) {
    Views column;
    for (int k = 0; k < cards; ++k) {
      ViewPtr body = ValueListenableBuilder<int>(
          &tint, [](BuildContext&, const int& t, const ViewPtr&) -> ViewPtr { return card(t ? kGreen : kBlue); });
      if (blinking) {
        auto strip = mk<RepaintBoundary>(ValueListenableBuilder<int>(&frame, [](BuildContext&, const int& i, const ViewPtr&) -> ViewPtr {
          return mk<SizedBox>(120, 8, mk<ColoredBox>(i % 2 ? kGreen : kRed));
        }));
        body = mk<Column>(Views{body, strip});
      }
      ViewPtr kept = mk<RepaintBoundary>(body);
      column.push_back(ValueListenableBuilder<int>(&frame, [motion, kept](BuildContext&, const int& i, const ViewPtr&) {
        return mk<SizedBox>(300, 110, mk<Align>(Alignment::center(), motion(i, kept)));
      }));
    }
    return mk<Align>(Alignment::topLeft(), mk<Column>(column));
  }
};

// Saves a frame for a look, in the gallery's "raster-cache" folder.
void keep(const QImage& img, const QString& name) {
  img.save(kstest::galleryFolder(QStringLiteral("raster-cache")) + '/' + QString(name).replace(' ', '-') + ".png");
}

// Share of pixels where some channel differs by more than `by`.
double shareDiffering(const QImage& a, const QImage& b, int by) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > by) ++n;
    }
  return double(n) / (double(a.width()) * a.height());
}

// Frames of the scene in a tester of its own, with or without the cache. One at a time: testers
// share the frame scheduler.
struct Frames {
  Stage scene;
  Tester t{{300, 340}};
  Frames(const Motion& motion, bool cached, int cards = 1, size_t maxBytes = 0, bool blinking = false) {
    t.binding().rasterCache().enabled = cached;
    if (maxBytes) t.binding().rasterCache().setMaxBytes(maxBytes);
    t.pumpView(scene.build(motion, cards, blinking));
  }
  // Runs frames [from, to) (`each` first, with the frame's number) and gives the last one.
  QImage run(int from, int to, const std::function<void(Stage&, int)>& each = {}) {
    for (int i = from; i < to; ++i) {
      if (each) each(scene, i);
      scene.frame.setValue(i);
      t.pump();
    }
    return t.renderToImage();
  }
  const RasterCache& cache() { return t.binding().rasterCache(); }
};

// The last of frames [1, to) drawn without the cache.
QImage uncached(const Motion& motion, int to, int cards = 1, const std::function<void(Stage&, int)>& each = {}, bool blinking = false) {
  Frames f(motion, false, cards, 0, blinking);
  QImage img = f.run(1, to, each);
  EXPECT_EQ(f.cache().images(), 0u);
  return img;
}

struct MotionCase {
  const char* name;
  Motion motion;
  double share;  // of pixels allowed to differ from the uncached frame (resampled edges)
};

const MotionCase kMotions[] = {
    {"turning and bobbing like a card in the editor",
     [](int i, ViewPtr c) { return Transform::translate({0, (i % 3) * 1.25}, Transform::rotate(0.012 * ((i % 5) - 2.5), c)); }, 0.003},
    {"moving by whole pixels", [](int i, ViewPtr c) { return Transform::translate({double(i % 4) * 4, 0}, c); }, 0.0},
    {"lifted (grown) and moving by whole pixels",
     [](int i, ViewPtr c) { return Transform::translate({0, double(i % 4) * 4}, Transform::scale(1.03, c)); }, 0.0},
};

}  // namespace

TEST(RasterCache, AnUnchangedBoundaryThatMovesIsDrawnFromItsImageAndLooksTheSame) {
  for (const MotionCase& c : kMotions) {
    SCOPED_TRACE(c.name);
    QImage got;
    {
      Frames cached(c.motion, true);
      got = cached.run(1, 8);
      EXPECT_EQ(cached.cache().images(), 1u);
      EXPECT_EQ(cached.cache().slotsUsed(), 1);
    }
    const QImage want = uncached(c.motion, 8);
    keep(got, QString("cached ") + c.name);
    keep(want, QString("drawn ") + c.name);
    EXPECT_LE(shareDiffering(got, want, 48), c.share);
    // The halves keep their colours where the card is now.
    EXPECT_GT(fractionMatching(got, Rect::fromLTWH(105, 35, 30, 30), kRed), 0.9);
    EXPECT_GT(fractionMatching(got, Rect::fromLTWH(170, 35, 30, 30), kBlue), 0.9);
    EXPECT_GT(fractionMatching(got, Rect::fromLTWH(0, 0, 60, 110), colors::white), 0.99);
  }
}

TEST(RasterCache, AChangeInsideACachedBoundaryShowsInTheNextFrame) {
  const Motion& sway = kMotions[0].motion;
  const auto greenAt8 = [](Stage& s, int i) {
    if (i == 8) s.tint.setValue(1);
  };
  QImage got;
  {
    Frames cached(sway, true);
    cached.run(1, 8);
    ASSERT_EQ(cached.cache().images(), 1u);
    got = cached.run(8, 9, greenAt8);
    // The old image is gone; the new content is kept only once it is reused.
    EXPECT_EQ(cached.cache().images(), 0u);
  }
  keep(got, "changed inside");
  EXPECT_GT(fractionMatching(got, Rect::fromLTWH(170, 35, 30, 30), kGreen), 0.9);
  EXPECT_LE(shareDiffering(got, uncached(sway, 9, 1, greenAt8), 48), 0.003);
}

// The card's boundary changes every frame (the strip inside it), but its own picture does not:
// turned, that picture is still drawn from its image, and the strip live.
TEST(RasterCache, AnUnchangedPictureBesideAChangingOneIsDrawnFromItsImageWhileTurned) {
  const Motion& sway = kMotions[0].motion;
  QImage got;
  {
    Frames cached(sway, true, 1, 0, true);
    got = cached.run(1, 8);
    EXPECT_EQ(cached.cache().slotsUsed(), 1);
  }
  keep(got, "turned beside a blinking strip");
  EXPECT_LE(shareDiffering(got, uncached(sway, 8, 1, {}, true), 48), 0.003);
  // Frame 7 shows the strip green, under the card.
  EXPECT_GT(fractionMatching(got, Rect::fromLTWH(120, 63, 60, 4), kGreen), 0.9);
}

TEST(RasterCache, ContentThatChangesEveryFrameIsNeverKept) {
  Frames f(kMotions[0].motion, true);
  f.run(1, 10, [](Stage& s, int i) { s.tint.setValue(i % 2); });
  EXPECT_EQ(f.cache().images(), 0u);
  EXPECT_EQ(f.cache().bytes(), 0u);
}

TEST(RasterCache, ImagesStayWithinTheBoundAndWhatDoesNotFitIsDrawnAsBefore) {
  const Motion& sway = kMotions[0].motion;
  QImage got;
  {
    // One turned card's image (about 125 x 66 pixels) fits, a second does not.
    Frames cached(sway, true, 3, 45000);
    got = cached.run(1, 8);
    EXPECT_EQ(cached.cache().images(), 1u);
    EXPECT_LE(cached.cache().bytes(), cached.cache().maxBytes());
  }
  keep(got, "three cards, room for one");
  EXPECT_LE(shareDiffering(got, uncached(sway, 8, 3), 48), 0.003);
  for (int k = 0; k < 3; ++k) EXPECT_GT(fractionMatching(got, Rect::fromLTWH(170, 35 + 110 * k, 30, 30), kBlue), 0.9) << k;
}

// A picture drawn into a transparent image and composited later must not depend on what lies below.
TEST(RasterCache, PicturesThatReadWhatLiesBelowAreKnown) {
  struct Case {
    const char* name;
    std::function<void(PictureRecorder&)> draw;
    bool readsBelow;
  };
  Paint clear = Paint::fill(kRed);
  clear.blendMode = BlendMode::clear;
  const Case cases[] = {
      {"plain fills", [](PictureRecorder& r) { r.drawRect(Rect::fromLTWH(0, 0, 10, 10), Paint::fill(kRed)); }, false},
      {"a clearing fill", [&](PictureRecorder& r) { r.drawRect(Rect::fromLTWH(0, 0, 10, 10), clear); }, true},
      {"a clearing fill inside its own layer",
       [&](PictureRecorder& r) {
         r.saveLayer(std::nullopt, Paint());
         r.drawRect(Rect::fromLTWH(0, 0, 10, 10), clear);
         r.restore();
       },
       false},
      {"a backdrop", [](PictureRecorder& r) { r.drawBackdrop(Paint()); }, true},
      {"a picture that reads below",
       [&](PictureRecorder& r) {
         PictureRecorder inner;
         inner.drawRect(Rect::fromLTWH(0, 0, 10, 10), clear);
         r.drawPicture(inner.endRecording());
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureRecorder r;
    c.draw(r);
    EXPECT_EQ(r.endRecording()->readsBelow(), c.readsBelow);
  }
}
