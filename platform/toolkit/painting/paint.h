#pragma once
// Paint: colour, stroke, shader, blend mode, colour filter and blurs.
#include "platform/toolkit/foundation/geometry.h"
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <Qt>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

// How a paint's colour combines with what is below it.
enum class BlendMode { srcOver, src, dst, dstOver, srcIn, dstIn, srcOut, dstOut, srcATop, dstATop, xor_, plus, clear,
                       multiply, screen, overlay, darken, lighten };
// The QPainter mode of a blend mode.
QPainter::CompositionMode toQt(BlendMode m);

// Fill or outline a shape.
enum class PaintingStyle { fill, stroke };

// Image sampling quality.
enum class FilterQuality { none, low, medium, high };

// What a gradient paints beyond its ends.
enum class TileMode { clamp, repeated, mirror, decal };

// How a clip is applied: not at all, hard-edged, anti-aliased, or anti-aliased into a layer.
enum class Clip { none, hardEdge, antiAlias, antiAliasWithSaveLayer };

// BT.709 luma weights for the colour matrix helpers.
constexpr double kLumaR = 0.2126, kLumaG = 0.7152, kLumaB = 0.0722;

// A 4x5 row-major colour matrix over unpremultiplied [0,1] components, or a colour with a blend mode.
struct ColorFilter {
  enum class Kind { matrix, mode } kind = Kind::matrix;
  std::array<double, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  Color color;
  BlendMode mode = BlendMode::srcIn;
  static ColorFilter fromMatrix(std::array<double, 20> m) { ColorFilter f; f.matrix = m; return f; }
  static ColorFilter fromMode(Color c, BlendMode m) { ColorFilter f; f.kind = Kind::mode; f.color = c; f.mode = m; return f; }
  static ColorFilter saturation(double s);
  bool operator==(const ColorFilter&) const = default;
  void apply(QImage& premultiplied) const;
};

// A linear, radial or sweep gradient in the canvas's coordinates.
struct Gradient {
  enum class Kind { linear, radial, sweep } kind = Kind::linear;
  Offset from, to;          // linear: end points; radial: centre and (radius, 0) in `to.dx`; sweep: centre
  double startAngle = 0, endAngle = 2 * M_PI;  // sweep, clockwise from +x
  std::vector<Color> colors;
  std::vector<double> stops;  // empty: evenly spread
  TileMode tile = TileMode::clamp;
  static std::shared_ptr<const Gradient> linear(Offset a, Offset b, std::vector<Color> c, std::vector<double> s = {});
  static std::shared_ptr<const Gradient> radial(Offset centre, double radius, std::vector<Color> c, std::vector<double> s = {});
  static std::shared_ptr<const Gradient> sweep(Offset centre, std::vector<Color> c, std::vector<double> s = {},
                                               double start = 0, double end = 2 * M_PI);
  // The brush, every stop's alpha multiplied by `alpha`.
  QBrush toBrush(double alpha = 1.0) const;
};

// Gradients are shared and immutable.
using Shader = std::shared_ptr<const Gradient>;

// How a shape or image is drawn.
struct Paint {
  Color color = colors::black;
  PaintingStyle style = PaintingStyle::fill;
  double strokeWidth = 0;  // 0 is a hairline
  Qt::PenCapStyle cap = Qt::FlatCap;
  Qt::PenJoinStyle join = Qt::MiterJoin;
  Shader shader;
  BlendMode blendMode = BlendMode::srcOver;
  std::optional<ColorFilter> colorFilter;
  double imageBlurSigma = 0;  // image filter: Gaussian blur of the layer
  double maskBlurSigma = 0;   // mask filter: blur of the shape's coverage
  FilterQuality filterQuality = FilterQuality::low;
  bool antiAlias = true;
  static Paint fill(Color c) { Paint p; p.color = c; return p; }
  static Paint stroke(Color c, double w) { Paint p; p.color = c; p.style = PaintingStyle::stroke; p.strokeWidth = w; return p; }
  // Flutter-style blur radius to sigma.
  static double radiusToSigma(double r) { return r > 0 ? 0.57735 * r + 0.5 : 0; }
};

}  // namespace tk
