// Effects the kit's surfaces build on: composited clips that keep their child's place, fragment
// programs run by the CPU in bands, the Gaussian blur against ImageMagick, and the switcher's layout.
#include "platform/base/errors.h"
#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/fragment_program.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/backdrop_filter.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/stack.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

TEST(CompositedClips, PaintTheirChildWhereItIs) {
  // A backdrop filter below forces the clips into layers.
  struct Case {
    const char* name;
    std::function<ViewPtr(ViewPtr)> clip;
  };
  const Case cases[] = {
      {"rect", [](ViewPtr c) { return ClipRect(c); }},
      {"rounded rect", [](ViewPtr c) { return ClipRRect(BorderRadius::circular(4), c); }},
      {"path", [](ViewPtr c) { return ClipPath([](Size s) { QPainterPath p; p.addRect(0, 0, s.width, s.height); return p; }, c); }},
  };
  for (const auto& c : cases) {
    Tester t({100, 100});
    auto red = mk<BackdropFilter>(0, mk<ColoredBox>(colors::red, mk<SizedBox>(40, 40)));
    t.pumpView(mk<ColoredBox>(colors::white, mk<Align>(Alignment::topLeft(), mk<Padding>(EdgeInsets::all(30), c.clip(red)))));
    const QImage img = t.renderToImage();
    EXPECT_TRUE(test::colorsClose(test::pixelAt(img, {50, 50}), colors::red)) << c.name;
    EXPECT_TRUE(test::colorsClose(test::pixelAt(img, {10, 10}), colors::white)) << c.name;
  }
}

namespace {
// Red along x, green along y, from the float inputs' scale; alpha from sampler 0 when bound.
class GradientProgram : public FragmentProgram {
 public:
  int floatCount() const override { return 2; }
  void shadeRow(const FragmentInputs& in, float y, float x0, float dx, int n, float* rgba) const override {
    for (int i = 0; i < n; ++i) {
      const float x = x0 + i * dx;
      rgba[4 * i + 0] = std::min(1.f, x / in.f(0));
      rgba[4 * i + 1] = std::min(1.f, y / in.f(1));
      rgba[4 * i + 2] = 0;
      rgba[4 * i + 3] = 1;
    }
  }
};
}  // namespace

TEST(FragmentPrograms, RunPerPixelInBandsAndFailCleanly) {
  FragmentPrograms::define("test/gradient.frag", [] { return std::make_shared<GradientProgram>(); });
  FragmentPrograms::define("test/broken.frag", []() -> FragmentProgramPtr { throw ks::FormatError("bad program"); });
  const auto program = FragmentPrograms::load("test/gradient.frag");
  EXPECT_EQ(program, FragmentPrograms::load("test/gradient.frag"));  // made once
  FragmentInputs in;
  in.floats = {100, 300};
  const QImage img = shadeImage(*program, in, {200, 600}, 2.0);  // DPR 2: 100 x 300 units
  for (auto [x, y] : {std::pair{10, 10}, {150, 290}, {199, 599}, {60, 333}}) {
    const QColor c = img.pixelColor(x, y);
    EXPECT_NEAR(c.redF(), std::min(1.0, (x + 0.5) / 2 / 100), 0.01) << x << "," << y;
    EXPECT_NEAR(c.greenF(), std::min(1.0, (y + 0.5) / 2 / 300), 0.01) << x << "," << y;
  }
  EXPECT_THROW(FragmentPrograms::load("test/broken.frag"), ks::FormatError);
  EXPECT_THROW(FragmentPrograms::load("test/broken.frag"), ks::FormatError);  // never retried
  EXPECT_THROW(FragmentPrograms::load("test/missing.frag"), ks::ArgumentError);

  QImage src(4, 2, QImage::Format_RGBA8888_Premultiplied);
  src.fill(Qt::black);
  src.setPixelColor(1, 0, Qt::white);
  ImageSampler s(&src);
  float px[4];
  s.sample(1.5f, 0.5f, px);
  EXPECT_NEAR(px[0], 1, 1e-6);
  s.sample(1.0f, 0.5f, px);  // halfway between a black and a white pixel
  EXPECT_NEAR(px[0], 0.5, 1e-6);
}

TEST(FragmentPrograms, ARowOfSamplesMatchesItsSamplesOneByOne) {
  // A picture with detail in every channel, so any slip in weights or texels shows.
  QImage src(300, 5, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const int a = 40 + (x * 7 + y * 13) % 216;
      src.setPixelColor(x, y, QColor::fromRgb(((x * 37) % 256) * a / 255, ((x * 11 + y * 50) % 256) * a / 255, ((x / 3) % 256) * a / 255, a));
    }
  for (const QImage::Format format : {QImage::Format_RGBA8888_Premultiplied, QImage::Format_ARGB32_Premultiplied}) {
  SCOPED_TRACE(::testing::Message() << "format " << int(format));
  const QImage image = src.convertToFormat(format);
  const ImageSampler sampler(&image);
  // At a texel's centre a sample is that texel, in either layout.
  for (const QPoint at : {QPoint(0, 0), QPoint(17, 3), QPoint(299, 4)}) {
    float px[4];
    sampler.sample(float(at.x()) + 0.5f, float(at.y()) + 0.5f, px);
    const QRgb truth = image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(at);
    EXPECT_NEAR(px[0], qRed(truth) / 255.f, 1e-6);
    EXPECT_NEAR(px[1], qGreen(truth) / 255.f, 1e-6);
    EXPECT_NEAR(px[2], qBlue(truth) / 255.f, 1e-6);
    EXPECT_NEAR(px[3], qAlpha(truth) / 255.f, 1e-6);
  }
  const struct {
    float tx0, dtx, lo, hi, ty;
    int n;
  } cases[] = {
      {0.5f, 1, 0, 300, 2.5f, 128},       // texel centres
      {3.25f, 1, 0, 300, 1.7f, 100},      // between texels and lines
      {-4, 0.37f, 0.5f, 299.5f, -3, 128}, // magnified, clamped at the left and the top
      {250, 0.9f, 0.5f, 280, 9, 90},      // clamped at the right and past the bottom
      {10, 2.5f, 0, 300, 3.2f, 100},      // reduced: several texels per sample
      {7.1f, 4.9f, 0, 300, 0.2f, 64},     // wider than the line buffer reaches
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tx0 << " step " << c.dtx);
    std::vector<float> r(size_t(c.n)), g(r), b(r), a(r);
    sampler.sampleRow(c.tx0, c.dtx, c.lo, c.hi, c.ty, c.n, r.data(), g.data(), b.data(), a.data());
    for (int i = 0; i < c.n; ++i) {
      float px[4];
      sampler.sample(std::clamp(c.tx0 + float(i) * c.dtx, c.lo, c.hi), c.ty, px);
      ASSERT_NEAR(r[size_t(i)], px[0], 1e-5) << i;
      ASSERT_NEAR(g[size_t(i)], px[1], 1e-5) << i;
      ASSERT_NEAR(b[size_t(i)], px[2], 1e-5) << i;
      ASSERT_NEAR(a[size_t(i)], px[3], 1e-5) << i;
    }
  }
  }
}

// ImageMagick's convert, skipped where it is missing (a stand-in of the same name does not count).
QString imageMagick() {
  for (const char* name : {"convert-im6.q16", "magick"}) {
    const QString p = QStandardPaths::findExecutable(name);
    if (!p.isEmpty()) return p;
  }
  return {};
}

TEST(BackdropShading, HandsTheBackdropUnderTheClipAndDrawsTheAnswerThere) {
  // Red left of x 50, blue right of it; a recorded picture inverts what lies under a clipped square.
  for (const double dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    QSize seen;
    QPointF clipCorner;
    PictureRecorder rec;
    rec.drawRect({0, 0, 50, 60}, Paint::fill(colors::red));
    rec.drawRect({50, 0, 100, 60}, Paint::fill(colors::blue));
    rec.save();
    rec.translate(30, 10);
    rec.clipRect({0, 0, 40, 40}, false);
    rec.drawBackdropShaded(
        [&](const QImage& backdrop, const QTransform& toBackdrop) {
          seen = backdrop.size();
          clipCorner = toBackdrop.map(QPointF(0, 0));
          QImage out = backdrop;
          out.invertPixels(QImage::InvertRgb);
          return out;
        },
        5);
    rec.restore();
    const QImage img = rec.endRecording()->toImageSync(100, 60, dpr);
    // The clip grown by the pad, in device pixels, and the clip's corner at the pad.
    EXPECT_EQ(seen, QSize(int(50 * dpr), int(50 * dpr)));
    EXPECT_NEAR(clipCorner.x(), 5 * dpr, 1e-9);
    EXPECT_NEAR(clipCorner.y(), 5 * dpr, 1e-9);
    const struct {
      Offset at;
      Color expected;
    } probes[] = {{{40, 30}, Color(1, 0, 1, 1)}, {{60, 30}, Color(1, 1, 1, 0)}, {{20, 30}, colors::red}, {{80, 30}, colors::blue},
                  {{40, 55}, colors::red}};
    for (const auto& p : probes) EXPECT_TRUE(test::colorsClose(test::pixelAt(img, p.at), p.expected, 0.01)) << p.at.dx << "," << p.at.dy;
  }
}

TEST(GaussianBlur, MatchesImageMagickOfTheSameSigma) {
  const QString convert = imageMagick();
  if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
  QImage src(64, 48, QImage::Format_ARGB32_Premultiplied);
  src.fill(Qt::black);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x / 8 + y / 8) % 2 == 0) src.setPixelColor(x, y, Qt::white);
  QTemporaryDir dir;
  const QString in = dir.filePath("in.png");
  ASSERT_TRUE(src.save(in));
  for (double sigma : {1.5, 3.0, 6.0}) {
    QImage ours = src;
    gaussianBlur(ours, sigma, sigma);
    const QString out = dir.filePath(QString("out%1.png").arg(sigma));
    ASSERT_EQ(QProcess::execute(convert, {in, "-virtual-pixel", "edge", "-blur", QString("0x%1").arg(sigma), out}), 0);
    const QImage ref(out);
    ASSERT_FALSE(ref.isNull());
    double worst = 0, total = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const double d = std::abs(QColor(ours.pixel(x, y)).redF() - ref.pixelColor(x, y).redF());
        worst = std::max(worst, d);
        total += d;
      }
    EXPECT_LT(worst, 0.06) << sigma;
    EXPECT_LT(total / (64 * 48), 0.01) << sigma;
  }
}

TEST(AnimatedSwitchers, HandTheCurrentChildAndTheOutgoingOnesToTheLayout) {
  Tester t({100, 100});
  int currents = 0;
  size_t outgoing = 0;
  auto make = [&](int key) {
    auto s = mk<AnimatedSwitcher>(keyed(valueKey(key), mk<SizedBox>(10, 10)), ms(100));
    s->layoutBuilder = [&](ViewPtr current, Views old) -> ViewPtr {
      currents += current ? 1 : 0;
      outgoing = old.size();
      if (current) old.push_back(current);
      return mk<Stack>(old);
    };
    return s;
  };
  t.pumpView(make(1));
  EXPECT_EQ(outgoing, 0u);
  t.pumpView(make(2));
  t.pump(ms(50));
  EXPECT_EQ(outgoing, 1u);
  t.pumpAndSettle();
  EXPECT_EQ(outgoing, 0u);
  EXPECT_GT(currents, 0);
}

TEST(SuperellipsePath, FullyRoundedShapesAreCirclesAndPillsWhileSmallerCornersStaySuperellipses) {
  // A radius past half the side: a circle, not the rounded square four quarters would make.
  const QPainterPath circle = superellipsePath(RSuperellipse::fromRectRadius(Rect::fromLTWH(0, 0, 40, 40), 1000));
  EXPECT_TRUE(circle.contains(QPointF(20 + 13.5, 20 + 13.5)));
  EXPECT_FALSE(circle.contains(QPointF(20 + 15, 20 + 15)));
  // A pill: the radii shrink together to half the height, so the ends are half circles.
  const QPainterPath pill = superellipsePath(RSuperellipse::fromRectRadius(Rect::fromLTWH(0, 0, 60, 30), 1000));
  EXPECT_TRUE(pill.contains(QPointF(30, 0.5)));
  EXPECT_TRUE(pill.contains(QPointF(45, 29.5)));
  EXPECT_FALSE(pill.contains(QPointF(3.75, 3.75)));
  // A card's corners keep the superellipse, fuller than a circular arc.
  const QPainterPath card = superellipsePath(RSuperellipse::fromRectRadius(Rect::fromLTWH(0, 0, 100, 100), 20));
  EXPECT_TRUE(card.contains(QPointF(5.5, 5.5)));
  EXPECT_FALSE(card.contains(QPointF(1, 1)));
}

// A capsule's radius far above its height draws and hits as a pill with straight edges and round
// ends, never as an ellipse: the radii shrink together.
TEST(RoundedRects, OversizedRadiiShrinkTogether) {
  const tk::RRect pill = tk::RRect::fromRectRadius(tk::Rect::fromLTWH(0, 0, 90, 24), 1000);
  EXPECT_EQ(pill.fittedRadius(), tk::BorderRadius::circular(12));
  const QPainterPath path = tk::rrectPath(pill);
  struct Case {
    tk::Offset at;
    bool inside;
  };
  // (15, 1) lies on the pill's straight top edge but outside a 90 x 24 ellipse.
  for (const Case& c : {Case{{15, 1}, true}, Case{{45, 12}, true}, Case{{75, 23}, true}, Case{{1, 1}, false},
                        Case{{89, 23}, false}}) {
    EXPECT_EQ(pill.contains(c.at), c.inside) << c.at.dx << "," << c.at.dy;
    EXPECT_EQ(path.contains(QPointF(c.at.dx, c.at.dy)), c.inside) << c.at.dx << "," << c.at.dy;
  }
  // Radii that fit are kept as given, elliptical ones too.
  const tk::RRect card{tk::Rect::fromLTWH(0, 0, 100, 60), tk::BorderRadius::all(tk::Radius(20, 10))};
  EXPECT_EQ(card.fittedRadius(), card.radius);
}
