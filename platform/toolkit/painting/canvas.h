#pragma once
// The canvas interface that pictures record and painters replay.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

// Whether the renderer runs runtime fragment programs: the CPU runs them (fragment_program.h).
inline bool runtimeShadersSupported() { return true; }

// Laid-out text that a canvas can draw at a point.
class Paragraph {
 public:
  virtual ~Paragraph() = default;
  virtual void paint(QPainter& p, Offset at) const = 0;
  // The laid-out box the text paints in; unknown counts as everywhere.
  virtual Size paintedSize() const { return {1e9, 1e9}; }
};

class Picture;

// An image (premultiplied) of a drawing made for one device transform, and the device pixel its
// top-left corner goes to.
struct DeviceImage {
  QImage image;
  QPoint topLeft;
};

// Pictures are shared and immutable.
using PicturePtr = std::shared_ptr<Picture>;

// Drawing commands in logical pixels with a save stack of transforms, clips and layers.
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
  // Replaces what is already drawn inside the current clip with what `shade` makes of it. `shade`
  // gets the backdrop (premultiplied) under the clip's bounds grown by `pad` (canvas units), read
  // like drawBackdrop, and the map from canvas coordinates to its pixels; it returns an image of
  // the same size, or a null image to leave the backdrop alone.
  using BackdropShade = std::function<QImage(const QImage& backdrop, const QTransform& toBackdrop)>;
  virtual void drawBackdropShaded(const BackdropShade& shade, double pad) = 0;
  // Draws the image that `raster` makes for the map from the current coordinates to device
  // pixels, unscaled at its device position (source-over); where it makes none (say, under a
  // rotation), `fallback` draws on this canvas instead. `bounds`: where either paints, in the
  // current coordinates; the fallback blends other than source-over only inside its own save
  // layers. For drawings kept as pixels by their owner (glyph masks).
  using DeviceRaster = std::function<std::optional<DeviceImage>(const QTransform& toDevice)>;
  virtual void drawDeviceRaster(const Rect& bounds, const DeviceRaster& raster, const std::function<void(Canvas&)>& fallback) {
    fallback(*this);
  }
  // A blurred shadow of `path`, drawn outside the shape only.
  virtual void drawShadow(const QPainterPath& path, Color color, double elevation);
  void drawBoxShadow(const QPainterPath& path, Color color, Offset offset, double blurRadius, double spread);
};

}  // namespace tk
