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
  // `readsBelow`: some op's pixels depend on what lies under the picture (see readsBelow()).
  // `reaches`: where each op paints (empty: nowhere; Rect::largest() for saves, clips and
  // transforms); without them the picture is not cuttable.
  Picture(std::vector<Op> ops, Rect bounds, Rect drawn, bool readsBelow = false, std::vector<Rect> reaches = {})
      : ops_(std::move(ops)), reaches_(std::move(reaches)), bounds_(bounds), drawn_(drawn), readsBelow_(readsBelow) {
    if (reaches_.size() != ops_.size()) reaches_.clear();
  }
  Picture(std::vector<Op> ops, Rect bounds) : Picture(std::move(ops), bounds, bounds) {}
  void playback(Canvas& c) const;
  const Rect& bounds() const { return bounds_; }
  // A rectangle holding everything the ops paint (not tight for rotations, blurs and text).
  const Rect& drawnBounds() const { return drawn_; }
  size_t opCount() const { return ops_.size(); }
  // Whether drawing it depends on what lies below: a backdrop read, or a blend other than
  // source-over outside its own save layers. One that does not can be drawn into a transparent
  // image and composited later with the same result.
  bool readsBelow() const { return readsBelow_; }
  // Whether cuts of it draw what it draws: it knows where each op paints, and nothing in it blurs
  // what it holds or reads below (a canvas blurs and reads only within its own clips).
  bool cuttable() const { return !reaches_.empty() && !readsBelow_; }
  // The part of the picture inside `area`: the ops that paint within a unit of it (so a clip
  // rounded to device pixels misses none), every save, clip and transform, all clipped to `area`.
  // The cuts of rectangles that tile a region draw there what a cuttable picture draws; one that
  // is not keeps every op in each cut.
  PicturePtr cut(const Rect& area) const;
  QImage toImageSync(int width, int height, double dpr = 1.0) const;
  void dispose();
  bool disposed() const { return disposed_; }

 private:
  std::vector<Op> ops_;
  std::vector<Rect> reaches_;
  Rect bounds_;
  Rect drawn_;
  bool readsBelow_ = false;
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
  void drawDeviceRaster(const Rect& bounds, const DeviceRaster& raster, const std::function<void(Canvas&)>& fallback) override;

 private:
  // Marks `r` (in the current coordinates) as painted, within the current clip; returns where
  // that is in the recording's coordinates (empty: nowhere).
  Rect painted(const QRectF& r);
  Rect paintedEverywhere();
  // Appends an op that paints within `reach` (a save, clip or transform: everywhere).
  void add(Picture::Op op, Rect reach = Rect::largest());
  // Notes a draw with `mode`: outside a save layer, any blend but source-over reads what is below.
  void blends(BlendMode mode);
  std::vector<Picture::Op> ops_;
  std::vector<Rect> reaches_;
  Rect bounds_;
  int depth_ = 1;
  // The transform and device clip of each save level, for the painted area.
  struct Level {
    QTransform tf;
    std::optional<QRectF> clip;
    double blur = 0;          // a blurred layer's reach in the recording's coordinates
    Rect drawnBefore{0, 0, 0, 0};  // what was drawn before that layer
    bool inLayer = false;          // inside a save layer of this recording
  };
  std::vector<Level> levels_{Level{}};
  Rect drawn_{0, 0, 0, 0};
  bool readsBelow_ = false;
  bool blurs_ = false;  // a blurred layer, or a picture that is not cuttable: no reaches kept
};

}  // namespace tk
