#pragma once
// A canvas that draws through a QPainter.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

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
  void drawBackdropShaded(const BackdropShade& shade, double pad) override;
  void drawDeviceRaster(const Rect& bounds, const DeviceRaster& raster, const std::function<void(Canvas&)>& fallback) override;
  QPainter& painter() { return *cur_; }
  // Pictures skipped because they paint nowhere inside the clip (for tests and benchmarks).
  int skippedPictures() const { return skippedPictures_; }
  void finish();

 private:
  struct Level;
  // The layer covers `deviceBounds` within `within` (default: the painter's clip).
  void pushLayer(const QRectF& deviceBounds, std::optional<QPainterPath> mask, const Paint& paint, bool implicit,
                 std::optional<QRectF> within = {});
  // The clips set through this canvas at the current level (device pixels of the current painter).
  QRectF& ownClip();
  void popLevel();
  QRectF deviceClipBounds() const;
  // `p` cut to the current clip when it reaches beyond it.
  QPainterPath boundedToClip(const QPainterPath& p) const;
  // Hands `shade` the backdrop under the clip, grown by padFor(device scale) pixels, and draws its answer.
  void readBackdrop(const BackdropShade& shade, const std::function<int(double)>& padFor);
  void applyPaint(const Paint& paint);
  void drawMaskBlurred(const QPainterPath& p, const Paint& paint);
  QPainter* root_;
  QPainter* cur_;
  std::vector<std::unique_ptr<Level>> levels_;
  int skippedPictures_ = 0;
  QRectF rootClip_;
};

}  // namespace tk
