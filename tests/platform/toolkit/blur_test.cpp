// The box-pass Gaussian blur against a direct double-precision Gaussian of the same sigma, and the
// cache that keeps blurred shadows from one paint to the next.
#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/mask_blur_cache.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRgb>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Separable Gaussian over the whole line, clamp-to-edge, no rounding between passes.
QImage exactGaussian(const QImage& in, double sx, double sy) {
  const int w = in.width(), h = in.height();
  // Four doubles per pixel in the order alpha, red, green, blue. The values are the stored
  // premultiplied ones, so colour and alpha can be averaged with the same weights.
  std::vector<double> px(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = in.pixel(x, y);
      const int v[4] = {qAlpha(c), qRed(c), qGreen(c), qBlue(c)};
      for (int k = 0; k < 4; ++k) px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)] = v[k];
    }
  // Convolves along one axis, reading all of `px` and replacing it with the result, so the second
  // call works on the unrounded output of the first.
  auto pass = [&](double sigma, bool horizontal) {
    // Keeps a zero sigma from dividing by zero below, and makes the reference an exact copy of the
    // input for the 0 and 0.005 cases.
    if (sigma <= 0.01) return;
    // Beyond five sigmas the tails weigh less than a millionth of the whole. Sigma 3 gives radius
    // 15, hence 31 weights.
    const int r = int(std::ceil(5 * sigma));
    std::vector<double> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-(i * i) / (2 * sigma * sigma));
    // The sampled weights don't add up to one by themselves; without this step flat areas would
    // change brightness.
    for (auto& v : k) v /= sum;
    // A separate buffer, because writing into `px` would feed already blurred neighbours to the
    // next pixels.
    std::vector<double> out(px.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          double acc = 0;
          for (int j = -r; j <= r; ++j) {
            // Positions past an edge repeat the edge pixel: at x = 0, j = -2 reads column 0.
            const int xx = horizontal ? std::clamp(x + j, 0, w - 1) : x, yy = horizontal ? y : std::clamp(y + j, 0, h - 1);
            acc += k[size_t(j + r)] * px[(size_t(yy) * size_t(w) + size_t(xx)) * 4 + size_t(c)];
          }
          out[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = acc;
        }
    px.swap(out);
  };
  pass(sx, true);
  pass(sy, false);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      auto q = [](double v) { return int(std::lround(v)); };
      // `p` starts with alpha while qRgba takes it last, hence the shifted indices. Weighted means
      // of 0..255 stay in that range, so nothing is clamped.
      out.setPixel(x, y, qRgba(q(p[1]), q(p[2]), q(p[3]), q(p[0])));
    }
  return out;
}

// Walks the size of `a`, so `b` must be at least as large; callers check sizes first where a blur
// might have changed them.
int worstChannelError(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size has uninitialised pixels, so the fill is needed before single pixels
  // are set.
  img.fill(Qt::transparent);
  return img;
}

// Hard edges, a lone dot, a translucent coloured square and noise: the shapes blur errors show on.
std::vector<std::pair<const char*, QImage>> images() {
  // The order matters: other tests take the checker as the first entry and the noise as index 3.
  std::vector<std::pair<const char*, QImage>> out;
  QImage checker = blank(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x / 8 + y / 8) % 2 == 0) checker.setPixel(x, y, qRgba(255, 255, 255, 255));
  out.emplace_back("checker", checker);
  QImage dot = blank(41, 41);
  dot.setPixel(20, 20, qRgba(255, 255, 255, 255));
  out.emplace_back("dot", dot);
  QImage square = blank(50, 40);
  for (int y = 12; y < 28; ++y)
    for (int x = 10; x < 40; ++x) square.setPixel(x, y, qRgba(0, 60, 120, 128));
  out.emplace_back("square", square);
  QImage noise = blank(33, 29);
  // A fixed seed gives the same generator sequence on every run.
  std::mt19937 rng(7);
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 33; ++x) {
      // Alpha is drawn first and bounds the colours: with a = 9 each is taken modulo 10 and can't
      // exceed 9, which keeps the pixel validly premultiplied. An alpha of 0 forces all three to
      // 0.
      const int a = int(rng() % 256);
      noise.setPixel(x, y, qRgba(int(rng() % unsigned(a + 1)), int(rng() % unsigned(a + 1)), int(rng() % unsigned(a + 1)), a));
    }
  out.emplace_back("noise", noise);
  // Smaller than any kernel but the tiniest.
  QImage tiny = blank(3, 2);
  tiny.setPixel(0, 0, qRgba(200, 0, 0, 255));
  tiny.setPixel(2, 1, qRgba(0, 0, 90, 90));
  out.emplace_back("tiny", tiny);
  QImage single = blank(1, 1);
  single.setPixel(0, 0, qRgba(10, 20, 30, 40));
  out.emplace_back("single", single);
  return out;
}

TEST(GaussianBlur, StaysCloseToTheExactGaussianForEverySigma) {
  // Worst per-channel difference allowed, out of 255. The passes reproduce the sampled Gaussian's
  // variance; what is left is the shape of the tails, worst on a lone dot under a sigma near one.
  const struct {
    double sx, sy;
    // Zero demands an untouched image. The two cases with one sigma at 0 blur a single axis, so
    // swapped axes would show.
    int tolerance;
  } cases[] = {{0, 0, 0}, {0.005, 0.005, 0}, {0.3, 0.3, 3}, {0.8, 0.8, 12}, {1.5, 1.5, 4},
               {3, 3, 4}, {7.5, 7.5, 4},     {20, 20, 3},   {4, 0, 4},      {0, 2.5, 4}};
  for (const auto& [name, src] : images())
    for (const auto& c : cases) {
      QImage ours = src;
      tk::gaussianBlur(ours, c.sx, c.sy);
      ASSERT_EQ(ours.size(), src.size());
      EXPECT_LE(worstChannelError(ours, exactGaussian(src, c.sx, c.sy)), c.tolerance)
          << name << " sigma " << c.sx << "x" << c.sy;
    }
}

TEST(GaussianBlur, KeepsPixelsPremultipliedMasksOneChannelAndFlatAreasFlat) {
  for (const auto& [name, src] : images()) {
    QImage ours = src;
    tk::gaussianBlur(ours, 6, 6);
    for (int y = 0; y < ours.height(); ++y)
      for (int x = 0; x < ours.width(); ++x) {
        const QRgb p = ours.pixel(x, y);
        // Channels are rounded to whole numbers, so a colour could end up one above its alpha if
        // they were not rounded consistently.
        ASSERT_TRUE(qRed(p) <= qAlpha(p) && qGreen(p) <= qAlpha(p) && qBlue(p) <= qAlpha(p)) << name << " " << x << "," << y;
      }
  }
  // A one-channel mask blurs as the alpha of the same image in four channels.
  const QImage checker = images().front().second;
  QImage four = checker, one = checker.convertToFormat(QImage::Format_Alpha8);
  tk::gaussianBlur(four, 5, 2);
  tk::gaussianBlur(one, 5, 2);
  ASSERT_EQ(one.format(), QImage::Format_Alpha8);
  for (int y = 0; y < one.height(); ++y)
    for (int x = 0; x < one.width(); ++x) ASSERT_EQ(one.constScanLine(y)[x], qAlpha(four.pixel(x, y))) << x << "," << y;
  // A flat image comes out as it went in, even under a kernel far wider than itself or an absurd one.
  QImage flat(20, 12, QImage::Format_ARGB32_Premultiplied);
  flat.fill(qRgba(40, 80, 120, 200));
  // Compared with the input and not with exactGaussian, whose int radius could not hold five times
  // 1e12.
  for (double sigma : {50.0, 1e12}) {
    QImage ours = flat;
    tk::gaussianBlur(ours, sigma, sigma);
    EXPECT_EQ(worstChannelError(ours, flat), 0) << sigma;
  }
}

TEST(GaussianBlur, ARegionBlursAsItsOwnImageAndLeavesTheRestAlone) {
  const QImage noise = images()[3].second;
  // Covers columns 5 to 24 and rows 4 to 20 of the 33 x 29 noise, leaving untouched pixels on all
  // four sides to check.
  const QRect region(5, 4, 20, 17);
  for (const auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied, QImage::Format_Alpha8}) {
    const QImage src = noise.convertToFormat(format);
    // `part` has no pixels beyond the region, so its blur clamps at the region's border. Equality
    // therefore shows that the blur of `whole` reads nothing outside the region either.
    QImage whole = src, part = src.copy(region);
    tk::gaussianBlur(whole, region, 3, 2);
    tk::gaussianBlur(part, 3, 2);
    ASSERT_EQ(whole.format(), format);
    for (int y = 0; y < src.height(); ++y)
      for (int x = 0; x < src.width(); ++x) {
        const QRgb want = region.contains(x, y) ? part.pixel(x - region.left(), y - region.top()) : src.pixel(x, y);
        ASSERT_EQ(whole.pixel(x, y), want) << format << " at " << x << "," << y;
      }
  }
}

// Paints a rounded card's shadow at `dpr` and returns the frame.
QImage paintShadow(double dpr, tk::Color color, const tk::Shader& shader = nullptr, double dx = 0) {
  // The frame is sized in device pixels while the card is given in logical ones: a dpr of 2 makes
  // 240 x 160 for the same 120 x 80 scene.
  QImage frame(int(120 * dpr), int(80 * dpr), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::white);
  QPainter p(&frame);
  tk::PainterCanvas c(p, dpr);
  QPainterPath card;
  // Leaves at least 20 px around the card, more than the 18 px that three sigmas of 6 reach. A
  // `dx` of 0.5 moves it by a fraction of a pixel.
  card.addRoundedRect(QRectF(30 + dx, 20, 60, 40), 8, 8);
  tk::Paint paint = tk::Paint::fill(color);
  paint.shader = shader;
  paint.maskBlurSigma = 6;
  c.drawPath(card, paint);
  c.finish();
  p.end();
  return frame;
}

TEST(MaskBlurCache, AnUnchangedShadowIsNotBlurredAgain) {
  // One cache serves the whole process, so it is emptied first, and hits are compared with an
  // earlier reading instead of with zero.
  auto& cache = tk::MaskBlurCache::instance();
  cache.clear();
  const tk::Color grey(0.4, 0, 0, 0);
  const QImage first = paintShadow(1, grey);
  ASSERT_EQ(cache.count(), 1);
  const qint64 hits = cache.hits();
  EXPECT_EQ(paintShadow(1, grey), first);
  EXPECT_EQ(cache.hits(), hits + 1);
  EXPECT_EQ(cache.count(), 1);
  // The shadow really is blurred: grey just outside the card, fading further out.
  EXPECT_LT(qRed(first.pixel(28, 40)), 250);
  // The card starts at x = 30, so these samples lie 18 px and 2 px outside it at mid-height. On a
  // white frame, more red means less shadow.
  EXPECT_GT(qRed(first.pixel(12, 40)), qRed(first.pixel(28, 40)));

  // Another colour, place or device scale is another mask; a gradient is never kept.
  const struct {
    const char* what;
    double dpr;
    tk::Color color;
    double dx;
    int added;
  } cases[] = {{"colour", 1, tk::Color(0.5, 0, 0, 0), 0, 1}, {"place", 1, grey, 0.5, 1}, {"scale", 2, grey, 0, 1}};
  for (const auto& c : cases) {
    // Read anew for each case, since masks added by the earlier cases are still in the cache.
    const int before = cache.count();
    const qint64 h = cache.hits();
    paintShadow(c.dpr, c.color, nullptr, c.dx);
    EXPECT_EQ(cache.count(), before + c.added) << c.what;
    EXPECT_EQ(cache.hits(), h) << c.what;
  }
  const int before = cache.count();
  const auto ramp = tk::Gradient::linear({0, 0}, {120, 0}, {tk::colors::black, tk::colors::transparent});
  paintShadow(1, grey, ramp);
  // The second paint would be a hit if the first had stored a mask; the count must stay put after
  // both.
  paintShadow(1, grey, ramp);
  EXPECT_EQ(cache.count(), before);
}

TEST(MaskBlurCache, StaysWithinItsLimits) {
  auto& cache = tk::MaskBlurCache::instance();
  cache.clear();
  // A gibibyte is far more than these masks need, so only the limit of two entries can evict.
  cache.setLimits(2, 1ll << 30);
  for (int i = 0; i < 4; ++i) paintShadow(1, tk::Color(0.1 * (i + 1), 0, 0, 0));
  EXPECT_EQ(cache.count(), 2);
  // The two most recent stay.
  const qint64 hits = cache.hits();
  // Repeats the alpha of the last loop step, 0.1 * 4, which equals 0.4 exactly in binary because
  // multiplying by four doesn't round.
  paintShadow(1, tk::Color(0.4, 0, 0, 0));
  EXPECT_EQ(cache.hits(), hits + 1);
  // Both masks come from the same card at the same scale, so half the total is the size of one.
  const qint64 one = cache.bytes() / 2;
  // Now 64 entries are allowed and the bytes decide: the new mask fits only once the older ones
  // are gone.
  cache.setLimits(64, one);
  paintShadow(1, tk::Color(0.9, 0, 0, 0));
  EXPECT_EQ(cache.count(), 1);
  EXPECT_LE(cache.bytes(), one);
  // The limits outlive this test along with the shared cache, so the tiny byte limit must not stay
  // in force.
  cache.setLimits(64, 32ll * 1024 * 1024);
  cache.clear();
}

}  // namespace
