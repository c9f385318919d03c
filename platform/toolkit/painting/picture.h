#pragma once
// Pictures (immutable display lists) and the recorder that makes them.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// An immutable display list with identity and bounds. It replays into any canvas.
class Picture : public std::enable_shared_from_this<Picture> {
 public:
  using Op = std::function<void(Canvas&)>;
  // `drawn`: where the ops paint, in the picture's coordinates (empty: nothing).
  Picture(std::vector<Op> ops, Rect bounds, Rect drawn) : ops_(std::move(ops)), bounds_(bounds), drawn_(drawn) {}
  Picture(std::vector<Op> ops, Rect bounds) : Picture(std::move(ops), bounds, bounds) {}
  void playback(Canvas& c) const;
  const Rect& bounds() const { return bounds_; }
  // A rectangle holding everything the ops paint (not tight for rotations, blurs and text).
  const Rect& drawnBounds() const { return drawn_; }
  size_t opCount() const { return ops_.size(); }
  QImage toImageSync(int width, int height, double dpr = 1.0) const;
  void dispose();
  bool disposed() const { return disposed_; }

 private:
  std::vector<Op> ops_;
  Rect bounds_;
  Rect drawn_;
  bool disposed_ = false;
};

// Records canvas calls into a Picture, with the area they paint.
class PictureRecorder : public Canvas {
 public:
  explicit PictureRecorder(Rect bounds = Rect::largest()) : bounds_(bounds) {}
  PicturePtr endRecording();
  bool isEmpty() const { return ops_.empty(); }
  // `r` in the current coordinates mapped to the recording's, within the current clip.
  Rect visiblePart(const Rect& r) const;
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
  void drawBackdropShaded(const BackdropShade& shade, double pad) override;
  void drawShadow(const QPainterPath& path, Color color, double elevation) override;

 private:
  // Marks `r` (in the current coordinates) as painted, within the current clip.
  void painted(const QRectF& r);
  void paintedEverywhere();
  std::vector<Picture::Op> ops_;
  Rect bounds_;
  int depth_ = 1;
  // The transform and device clip of each save level, for the painted area.
  struct Level {
    QTransform tf;
    std::optional<QRectF> clip;
    double blur = 0;          // a blurred layer's reach in the recording's coordinates
    Rect drawnBefore{0, 0, 0, 0};  // what was drawn before that layer
  };
  std::vector<Level> levels_{Level{}};
  Rect drawn_{0, 0, 0, 0};
};

}  // namespace tk
