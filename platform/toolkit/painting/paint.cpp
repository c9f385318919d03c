/*
 * Turns paint descriptions into Qt's terms: blend modes become composition modes, gradients become
 * brushes, and colour filters become a pass over an image's pixels. Gradients come from factories
 * as shared const objects, so making a brush works on copies of their colours. Linear and radial
 * gradients pass their stops straight on, while a sweep is first rebuilt in reverse to suit Qt's
 * direction.
 */
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/foundation/geometry.h"
#include <QBrush>
#include <QConicalGradient>
#include <QGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRgb>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

QPainter::CompositionMode toQt(BlendMode m) {
  using C = QPainter::CompositionMode;
  switch (m) {
    case BlendMode::srcOver: return C::CompositionMode_SourceOver;
    case BlendMode::src: return C::CompositionMode_Source;
    case BlendMode::dst: return C::CompositionMode_Destination;
    case BlendMode::dstOver: return C::CompositionMode_DestinationOver;
    case BlendMode::srcIn: return C::CompositionMode_SourceIn;
    case BlendMode::dstIn: return C::CompositionMode_DestinationIn;
    case BlendMode::srcOut: return C::CompositionMode_SourceOut;
    case BlendMode::dstOut: return C::CompositionMode_DestinationOut;
    case BlendMode::srcATop: return C::CompositionMode_SourceAtop;
    case BlendMode::dstATop: return C::CompositionMode_DestinationAtop;
    case BlendMode::xor_: return C::CompositionMode_Xor;
    case BlendMode::plus: return C::CompositionMode_Plus;
    case BlendMode::clear: return C::CompositionMode_Clear;
    case BlendMode::multiply: return C::CompositionMode_Multiply;
    case BlendMode::screen: return C::CompositionMode_Screen;
    case BlendMode::overlay: return C::CompositionMode_Overlay;
    case BlendMode::darken: return C::CompositionMode_Darken;
    case BlendMode::lighten: return C::CompositionMode_Lighten;
  }
  // Reached only by a value outside the enum.
  return C::CompositionMode_SourceOver;
}

// Each output channel is `s` of itself plus (1 - s) of the pixel's luma. The three weights add up
// to 1, so each colour row does too and greys stay as they are; s = 1 gives the identity and s = 0
// a grey image. At s = 0.5 the red row is 0.6063, 0.3576, 0.0361.
ColorFilter ColorFilter::saturation(double s) {
  double ir = (1 - s) * kLumaR, ig = (1 - s) * kLumaG, ib = (1 - s) * kLumaB;
  return fromMatrix({ir + s, ig, ib, 0, 0, ir, ig + s, ib, 0, 0, ir, ig, ib + s, 0, 0, 0, 0, 0, 1, 0});
}

void ColorFilter::apply(QImage& img) const {
  // The caller's image may be replaced here, so it comes back as premultiplied ARGB32 whatever its
  // format was.
  if (img.format() != QImage::Format_ARGB32_Premultiplied) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (kind == Kind::mode) {
    QPainter p(&img);
    p.setCompositionMode(toQt(mode));
    // Transparent pixels are filled as well; the mode decides what stays. With srcIn the colour
    // shows only where the image has coverage.
    p.fillRect(img.rect(), color.qt());
    return;
  }
  // Single precision is ample for 8-bit channels and lets the loop run several times faster.
  float mf[20];
  for (int i = 0; i < 20; ++i) mf[i] = float(matrix[size_t(i)]);
  // The fifth entry of each row is an offset on the 0..255 scale, while the loop works in 0..1: an
  // offset of 51 adds 0.2.
  for (int i = 4; i < 20; i += 5) mf[i] /= 255.f;
  float inverse[256];
  // A pixel with zero alpha is read as transparent black, with no division by zero.
  inverse[0] = 0;
  for (int i = 1; i < 256; ++i) inverse[i] = 1.f / float(i);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb px = line[x];
      // Unpremultiplied: channel / 255 / alpha, as one product per channel.
      const float k = inverse[qAlpha(px)];
      // With alpha 128 and red 64, `r` is 64 / 128 = 0.5.
      const float a = float(qAlpha(px)) * (1.f / 255.f), r = float(qRed(px)) * k, g = float(qGreen(px)) * k, b = float(qBlue(px)) * k;
      auto ch = [&](int row) {
        const float* m = mf + row * 5;
        return std::clamp(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4], 0.f, 1.f);
      };
      // Colours are clamped before being multiplied by the new alpha, so none can exceed it, as
      // the premultiplied format requires.
      const float na = ch(3), nr = ch(0) * na, ng = ch(1) * na, nb = ch(2) * na;
      // Every value is in 0..255 here, so adding a half and truncating rounds.
      auto q = [](float v) { return int(v * 255.f + 0.5f); };
      line[x] = qRgba(q(nr), q(ng), q(nb), q(na));
    }
  }
}

static void setStops(QGradient& g, const Gradient& s, double alpha) {
  size_t n = s.colors.size();
  for (size_t i = 0; i < n; ++i) {
    // Stops count only when there is one for each colour; otherwise the colours are spread evenly,
    // three of them at 0, 0.5 and 1. A single colour sits at 0.
    double t = s.stops.size() == n ? s.stops[i] : (n > 1 ? double(i) / double(n - 1) : 0);
    Color c = s.colors[i];
    c.a *= alpha;
    // QGradient refuses positions outside 0..1, so they are clamped to keep the colour.
    g.setColorAt(std::clamp(t, 0.0, 1.0), c.qt());
  }
  g.setSpread(s.tile == TileMode::repeated ? QGradient::RepeatSpread
              : s.tile == TileMode::mirror ? QGradient::ReflectSpread
                                           : QGradient::PadSpread);
}

std::shared_ptr<const Gradient> Gradient::linear(Offset a, Offset b, std::vector<Color> c, std::vector<double> s) {
  auto g = std::make_shared<Gradient>();
  g->kind = Kind::linear; g->from = a; g->to = b; g->colors = std::move(c); g->stops = std::move(s);
  return g;
}

std::shared_ptr<const Gradient> Gradient::radial(Offset centre, double radius, std::vector<Color> c, std::vector<double> s) {
  auto g = std::make_shared<Gradient>();
  g->kind = Kind::radial; g->from = centre; g->to = {radius, 0}; g->colors = std::move(c); g->stops = std::move(s);
  return g;
}

std::shared_ptr<const Gradient> Gradient::sweep(Offset centre, std::vector<Color> c, std::vector<double> s, double start,
                                                double end) {
  auto g = std::make_shared<Gradient>();
  g->kind = Kind::sweep; g->from = centre; g->colors = std::move(c); g->stops = std::move(s);
  g->startAngle = start; g->endAngle = end;
  return g;
}

QBrush Gradient::toBrush(double alpha) const {
  alpha = std::clamp(alpha, 0.0, 1.0);
  switch (kind) {
    case Kind::linear: {
      QLinearGradient g(from.qt(), to.qt());
      setStops(g, *this, alpha);
      return QBrush(g);
    }
    case Kind::radial: {
      QRadialGradient g(from.qt(), to.dx);
      setStops(g, *this, alpha);
      return QBrush(g);
    }
    case Kind::sweep: {
      // Qt's conical gradient runs counter-clockwise from its angle; ours runs clockwise.
      Gradient mirrored = *this;
      size_t n = colors.size();
      // Reversing the colours keeps the mirrored positions ascending. For red to blue over 0 to
      // pi, blue comes first at 1 - 0.5 = 0.5 and red follows at 1.
      mirrored.colors.assign(colors.rbegin(), colors.rend());
      mirrored.stops.clear();
      double span = endAngle - startAngle;
      for (size_t i = 0; i < n; ++i) {
        size_t j = n - 1 - i;
        double t = stops.size() == n ? stops[j] : (n > 1 ? double(j) / double(n - 1) : 0);
        double angle = startAngle + t * span;
        // One position is pushed for each colour, so setStops() uses these and not its even
        // spread.
        mirrored.stops.push_back(1.0 - angle / (2 * M_PI));
      }
      // The start angle is already part of the stops, so the brush itself begins at 0, along +x.
      QConicalGradient g(from.qt(), 0);
      setStops(g, mirrored, alpha);
      return QBrush(g);
    }
  }
  return {};
}

}  // namespace tk
