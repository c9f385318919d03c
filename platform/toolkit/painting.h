#pragma once
// Canvas, paint, shapes, gradients and pictures (our own display lists replayed through QPainter).
#include "platform/toolkit/geometry.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

enum class BlendMode { srcOver, src, dst, dstOver, srcIn, dstIn, srcOut, dstOut, srcATop, dstATop, xor_, plus, clear,
                       multiply, screen, overlay, darken, lighten };
QPainter::CompositionMode toQt(BlendMode m);

enum class PaintingStyle { fill, stroke };
enum class FilterQuality { none, low, medium, high };
enum class TileMode { clamp, repeated, mirror, decal };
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
  QBrush toBrush() const;
};
using Shader = std::shared_ptr<const Gradient>;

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

// Shapes as Qt paths.
QPainterPath rectPath(const Rect& r);
QPainterPath rrectPath(const RRect& r);
QPainterPath superellipsePath(const RSuperellipse& r);
QPainterPath parseSvgPath(const QString& d);  // SVG path data; throws ks::FormatError on bad input
// Splits a path into its contours (subpaths), each with its length.
struct ContourMetric {
  QPainterPath path;
  double length = 0;
  bool closed = false;
};
std::vector<ContourMetric> contourMetrics(const QPainterPath& p);

// Separable Gaussian blur of a premultiplied image, clamp-to-edge, radius ceil(3 sigma).
void gaussianBlur(QImage& img, double sigmaX, double sigmaY);

// Whether the renderer runs runtime fragment shaders. QPainter runs none, so callers take their
// canvas-only path.
inline bool runtimeShadersSupported() { return false; }

class Paragraph {
 public:
  virtual ~Paragraph() = default;
  virtual void paint(QPainter& p, Offset at) const = 0;
};

class Picture;
using PicturePtr = std::shared_ptr<Picture>;

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void save() = 0;
  virtual void saveLayer(std::optional<Rect> bounds, const Paint& paint) = 0;
  virtual void restore() = 0;
  virtual int saveCount() const = 0;
  virtual void restoreToCount(int n) { while (saveCount() > n) restore(); }
  virtual void translate(double dx, double dy) = 0;
  virtual void scale(double sx, double sy) = 0;
  virtual void rotate(double radians) = 0;
  virtual void transform(const QTransform& t) = 0;
  void transform(const Matrix4& m) { transform(m.toQTransform()); }
  virtual void clipRect(const Rect& r, bool antiAlias = false) = 0;
  virtual void clipPath(const QPainterPath& p, bool antiAlias = true) = 0;
  void clipRRect(const RRect& r, bool antiAlias = true) { clipPath(rrectPath(r), antiAlias); }
  void clipRSuperellipse(const RSuperellipse& r, bool antiAlias = true) { clipPath(superellipsePath(r), antiAlias); }
  virtual void drawPath(const QPainterPath& p, const Paint& paint) = 0;
  virtual void drawRect(const Rect& r, const Paint& paint) = 0;
  void drawRRect(const RRect& r, const Paint& paint) { drawPath(rrectPath(r), paint); }
  void drawRSuperellipse(const RSuperellipse& r, const Paint& paint) { drawPath(superellipsePath(r), paint); }
  void drawCircle(Offset c, double radius, const Paint& paint);
  void drawOval(const Rect& r, const Paint& paint);
  void drawArc(const Rect& r, double startAngle, double sweepAngle, bool useCenter, const Paint& paint);
  virtual void drawLine(Offset a, Offset b, const Paint& paint) = 0;
  virtual void drawColor(Color c, BlendMode mode = BlendMode::srcOver) = 0;
  virtual void drawImageRect(const QImage& img, const Rect& src, const Rect& dst, const Paint& paint) = 0;
  virtual void drawParagraph(std::shared_ptr<const Paragraph> p, Offset at) = 0;
  virtual void drawPicture(const PicturePtr& pic) = 0;
  // Replaces what is already drawn inside the current clip with a filtered copy of it: blurred by
  // `filter.imageBlurSigma` (edges clamped), then `filter.colorFilter`. The backdrop is read from
  // the nearest save layer, or the target.
  virtual void drawBackdrop(const Paint& filter) = 0;
  // A blurred shadow of `path`, drawn outside the shape only.
  virtual void drawShadow(const QPainterPath& path, Color color, double elevation);
  void drawBoxShadow(const QPainterPath& path, Color color, Offset offset, double blurRadius, double spread);
};

// An immutable display list with identity and bounds. It replays into any canvas.
class Picture : public std::enable_shared_from_this<Picture> {
 public:
  using Op = std::function<void(Canvas&)>;
  Picture(std::vector<Op> ops, Rect bounds) : ops_(std::move(ops)), bounds_(bounds) {}
  void playback(Canvas& c) const;
  const Rect& bounds() const { return bounds_; }
  size_t opCount() const { return ops_.size(); }
  QImage toImageSync(int width, int height, double dpr = 1.0) const;
  void dispose();
  bool disposed() const { return disposed_; }

 private:
  std::vector<Op> ops_;
  Rect bounds_;
  bool disposed_ = false;
};

// Records canvas calls into a Picture.
class PictureRecorder : public Canvas {
 public:
  explicit PictureRecorder(Rect bounds = Rect::largest()) : bounds_(bounds) {}
  PicturePtr endRecording();
  bool isEmpty() const { return ops_.empty(); }
  void save() override;
  void saveLayer(std::optional<Rect> bounds, const Paint& paint) override;
  void restore() override;
  int saveCount() const override { return depth_; }
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void transform(const QTransform& t) override;
  void clipRect(const Rect& r, bool antiAlias) override;
  void clipPath(const QPainterPath& p, bool antiAlias) override;
  void drawPath(const QPainterPath& p, const Paint& paint) override;
  void drawRect(const Rect& r, const Paint& paint) override;
  void drawLine(Offset a, Offset b, const Paint& paint) override;
  void drawColor(Color c, BlendMode mode) override;
  void drawImageRect(const QImage& img, const Rect& src, const Rect& dst, const Paint& paint) override;
  void drawParagraph(std::shared_ptr<const Paragraph> p, Offset at) override;
  void drawPicture(const PicturePtr& pic) override;
  void drawBackdrop(const Paint& filter) override;
  void drawShadow(const QPainterPath& path, Color color, double elevation) override;

 private:
  std::vector<Picture::Op> ops_;
  Rect bounds_;
  int depth_ = 1;
};

// Draws through a QPainter. Anti-aliased clips and save layers are offscreen images composited at
// restore; the raster engine does not anti-alias clips itself.
class PainterCanvas : public Canvas {
 public:
  // `painter` draws on a device whose pixels are `dpr` times the logical size; the canvas applies
  // the scale itself.
  PainterCanvas(QPainter& painter, double dpr = 1.0);
  ~PainterCanvas() override;
  void save() override;
  void saveLayer(std::optional<Rect> bounds, const Paint& paint) override;
  void restore() override;
  int saveCount() const override { return int(levels_.size()) + 1; }
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void transform(const QTransform& t) override;
  void clipRect(const Rect& r, bool antiAlias) override;
  void clipPath(const QPainterPath& p, bool antiAlias) override;
  void drawPath(const QPainterPath& p, const Paint& paint) override;
  void drawRect(const Rect& r, const Paint& paint) override;
  void drawLine(Offset a, Offset b, const Paint& paint) override;
  void drawColor(Color c, BlendMode mode) override;
  void drawImageRect(const QImage& img, const Rect& src, const Rect& dst, const Paint& paint) override;
  void drawParagraph(std::shared_ptr<const Paragraph> p, Offset at) override;
  void drawPicture(const PicturePtr& pic) override;
  void drawBackdrop(const Paint& filter) override;
  QPainter& painter() { return *cur_; }
  void finish();

 private:
  struct Level;
  void pushLayer(const QRectF& deviceBounds, std::optional<QPainterPath> mask, const Paint& paint, bool implicit);
  void popLevel();
  QRectF deviceClipBounds() const;
  void applyPaint(const Paint& paint);
  void drawMaskBlurred(const QPainterPath& p, const Paint& paint);
  QPainter* root_;
  QPainter* cur_;
  std::vector<std::unique_ptr<Level>> levels_;
};

}  // namespace tk
