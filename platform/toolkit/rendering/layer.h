#pragma once
// The retained layer tree and the scene it composites into.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/rendering/raster_cache.h"
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tk {

class SceneBuilder;
class ContainerLayer;

// What a layer is, for inspection without casts.
enum class LayerKind { picture, container, offset, transform, opacity, clipRect, clipRRect, clipPath, colorFilter,
                       imageFilter, shaderMask, backdropFilter, leader, follower, platformView, custom };
// A node of the retained layer tree, shared between repaint boundaries and the scene; a layer
// adds itself to the scene builder on each composite.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  virtual ~Layer() = default;
  virtual LayerKind kind() const = 0;
  virtual void addToScene(SceneBuilder& b) = 0;
  virtual QString describe() const;  // one line: kind and fields
  ContainerLayer* parent() const { return parent_; }
  void remove();
  // Set when the layer's content was recorded again; the raster pass redraws its area.
  bool fresh = true;
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  friend class ContainerLayer;
  ContainerLayer* parent_ = nullptr;
  bool disposed_ = false;
};

// Layers are shared; their parents hold them.
using LayerPtr = std::shared_ptr<Layer>;

// Keeps a layer across frames.
template <class L>
class LayerHandle {
 public:
  L* get() const { return layer_.get(); }
  std::shared_ptr<L> shared() const { return layer_; }
  void set(std::shared_ptr<L> l) { layer_ = std::move(l); }
  explicit operator bool() const { return bool(layer_); }
  L* operator->() const { return layer_.get(); }

 private:
  std::shared_ptr<L> layer_;
};

// A layer with children, composited in order.
class ContainerLayer : public Layer {
 public:
  ~ContainerLayer() override { removeAllChildren(); }
  LayerKind kind() const override { return LayerKind::container; }
  void append(LayerPtr child);
  void removeAllChildren();
  const std::vector<LayerPtr>& children() const { return children_; }
  void addToScene(SceneBuilder& b) override { addChildrenToScene(b); }
  void addChildrenToScene(SceneBuilder& b);
  // The tree below this layer, one line per layer, indented.
  QString dumpTree(int indent = 0) const;

 private:
  friend class Layer;
  std::vector<LayerPtr> children_;
};

// Shifts its children; repaint boundaries own one each.
class OffsetLayer : public ContainerLayer {
 public:
  explicit OffsetLayer(Offset o = {}) : offset(o) {}
  LayerKind kind() const override { return LayerKind::offset; }
  void addToScene(SceneBuilder& b) override;
  QString describe() const override;
  Offset offset;
  // A repaint boundary's layer: the scene may draw its children from the raster cache.
  bool repaintBoundary = false;
};

// Transforms its children.
class TransformLayer : public ContainerLayer {
 public:
  explicit TransformLayer(QTransform t = {}) : transform(t) {}
  LayerKind kind() const override { return LayerKind::transform; }
  void addToScene(SceneBuilder& b) override;
  QString describe() const override;
  QTransform transform;
};

// Composites its children at an opacity.
class OpacityLayer : public ContainerLayer {
 public:
  OpacityLayer(double a, Offset o) : alpha(a), offset(o) {}
  LayerKind kind() const override { return LayerKind::opacity; }
  void addToScene(SceneBuilder& b) override;
  QString describe() const override;
  double alpha;
  Offset offset;
};

// Clips its children to a path (a rectangle, rounded rectangle or any path, by kind).
class ClipPathLayer : public ContainerLayer {
 public:
  ClipPathLayer(LayerKind k, QPainterPath p, Rect bounds, Clip c) : kind_(k), path(std::move(p)), clipBounds(bounds), clip(c) {}
  LayerKind kind() const override { return kind_; }
  void addToScene(SceneBuilder& b) override;
  QString describe() const override;
  LayerKind kind_;
  QPainterPath path;
  Rect clipBounds;
  Clip clip;
};

// Filters the colours of its children.
class ColorFilterLayer : public ContainerLayer {
 public:
  explicit ColorFilterLayer(ColorFilter f) : filter(f) {}
  LayerKind kind() const override { return LayerKind::colorFilter; }
  void addToScene(SceneBuilder& b) override;
  ColorFilter filter;
};

// Blurs its children.
class ImageFilterLayer : public ContainerLayer {
 public:
  explicit ImageFilterLayer(double sigma) : sigma(sigma) {}
  LayerKind kind() const override { return LayerKind::imageFilter; }
  void addToScene(SceneBuilder& b) override;
  QString describe() const override;
  double sigma;
};

// Masks its children with a gradient over `maskRect`.
class ShaderMaskLayer : public ContainerLayer {
 public:
  ShaderMaskLayer(Shader s, Rect r, BlendMode m) : shader(std::move(s)), maskRect(r), blendMode(m) {}
  LayerKind kind() const override { return LayerKind::shaderMask; }
  void addToScene(SceneBuilder& b) override;
  Shader shader;
  Rect maskRect;
  BlendMode blendMode;
};

// Filters what was painted below it inside the current clip, then paints its children on top.
// Wrap it in a clip layer to bound the area.
class BackdropFilterLayer : public ContainerLayer {
 public:
  explicit BackdropFilterLayer(double sigma, std::optional<ColorFilter> f = {}) : sigma(sigma), colorFilter(f) {}
  LayerKind kind() const override { return LayerKind::backdropFilter; }
  void addToScene(SceneBuilder& b) override;
  QString describe() const override;
  double sigma;
  std::optional<ColorFilter> colorFilter;
};

// A recorded picture with its bounds.
class PictureLayer : public Layer {
 public:
  explicit PictureLayer(Rect canvasBounds) : canvasBounds(canvasBounds) {}
  LayerKind kind() const override { return LayerKind::picture; }
  void addToScene(SceneBuilder& b) override;
  QString describe() const override;
  Rect canvasBounds;
  PicturePtr picture;
};

// A rectangle owned by a native child window; the scene only reports where it is.
class PlatformViewLayer : public Layer {
 public:
  explicit PlatformViewLayer(Rect r) : rect(r) {}
  LayerKind kind() const override { return LayerKind::platformView; }
  void addToScene(SceneBuilder& b) override;
  Rect rect;
  // Written by the last frame's scene (logical window pixels): the whole rectangle, the part its
  // clips leave, and whether something painted later in the frame overlaps that part.
  struct Placement {
    Rect rect;
    Rect visible;
    bool covered = false;
    bool operator==(const Placement&) const = default;
  };
  Placement placement;
};

// A platform view as the scene placed it.
struct PlacedPlatformView {
  const PlatformViewLayer* layer = nullptr;
  PlatformViewLayer::Placement placement;
};

// The composited frame: a display list plus the device area that changed since the last frame.
struct Scene {
  PicturePtr picture;
  QRegion damage;
  std::vector<PlacedPlatformView> platformViews;
};

// Builds the scene for one composite: a stack of operations pushed by the layers, the pictures
// added in between, and which rectangles changed since the last frame.
class SceneBuilder {
 public:
  // What the last frame drew, for damage tracking: each picture's device rectangle and the key of
  // the clips, opacity, filters and transforms around it, and the pictures' paint order.
  struct Placed {
    QRectF rect;
    size_t effects = 0;
  };
  struct FrameRecord {
    std::unordered_map<const Layer*, Placed> pictures;
    std::vector<const Layer*> order;
  };
  // `cache` (optional, borrowed for this frame) keeps images of unchanged repaint boundaries.
  SceneBuilder(double dpr, FrameRecord* previous, RasterCache* cache = nullptr);
  void pushOffset(Offset o);
  void pushTransform(const QTransform& t);
  void pushOpacity(double alpha, Offset o = {});
  void pushClip(const QPainterPath& path, Clip clip);
  void pushColorFilter(const ColorFilter& f);
  void pushImageFilter(double sigma);
  void pushShaderMask(const Shader& s, const Rect& r, BlendMode m);
  // `layer` (optional) keys the backdrop for damage: a new, moved or changed one redraws its area.
  void pushBackdropFilter(double sigma, const std::optional<ColorFilter>& f, const Layer* layer = nullptr);
  void pop();
  void addPicture(const PictureLayer& layer);
  // Adds `layer`'s children drawn from the raster cache's image of them where it may; false when
  // they were not added (the caller adds them).
  bool addChildrenCached(ContainerLayer& layer);
  // Records where the view is; a frame built with a previous map (the window's frame) also
  // writes the placement into the layer when the scene is built.
  void addPlatformView(const PlatformViewLayer& layer);
  // Called by container layers around their children: marks what a fresh container draws as damaged.
  void enterLayer(const Layer& l);
  void leaveLayer(const Layer& l);
  Canvas& canvas() { return *out_; }
  // Replay mode: from the moment `target` is entered nothing more is recorded (layers already
  // open still close). Custom layers that draw through canvas() check stopped().
  void stopBefore(const Layer* target) { stopAt_ = target; }
  bool stopped() const { return stopped_; }
  QTransform currentTransform() const { return tf_.back(); }
  Scene build();

 private:
  PictureRecorder rec_;
  // Where ops go: the scene, or the picture of a subtree that may be drawn from the cache.
  PictureRecorder* out_ = &rec_;
  RasterCache* cache_ = nullptr;
  bool caching_ = false;
  // Whether this frame may draw from the cache; a picture drawing `drawn` from a slot's image at `at`.
  bool usesCache() const;
  PicturePtr fromImage(std::shared_ptr<RasterCache::Slot> slot, const RasterCache::Placement& at, const Picture& drawn) const;
  // Marks the platform views that something painted over `drawn` (current coordinates) covers.
  void coverPlatformViews(const Rect& drawn);
  std::vector<QTransform> tf_;
  struct Push {
    int restores = 1;
    Shader mask;
    Rect maskRect;
    BlendMode maskMode = BlendMode::dstIn;
  };
  std::vector<Push> pushes_;
  const Layer* stopAt_ = nullptr;
  bool stopped_ = false;
  // Damage is tracked (and layers' fresh flags consumed) only for a frame with a previous map.
  bool tracking() const { return previous_ != nullptr; }
  bool skipPush();
  // Opens a level of the transform and effect stacks; `effect` keys what it does to the pixels.
  void enter(const QTransform& tf, size_t effect);
  // Damages the kept pictures whose paint order changed since the last frame.
  void damageReordered();
  double dpr_;
  FrameRecord* previous_;
  FrameRecord current_;
  std::vector<size_t> effects_;
  // Device pixels that blur layers around the current level spread what they hold.
  std::vector<double> reach_;
  // The device rectangle the clips around the current level leave (kNoClip: none).
  static constexpr QRectF kNoClip{-1e9, -1e9, 2e9, 2e9};
  static constexpr double kUnboundedSide = 1e7;
  std::vector<QRectF> clips_;
  // Backdrops of this frame: the device area each rewrites and how far around it it reads.
  struct Backdrop {
    QRectF area;
    double reach;
  };
  std::vector<Backdrop> backdrops_;
  // Grows the damage by every backdrop it touches (area and reach), until none adds more.
  void widenForBackdrops();
  QRegion damage_;
  std::vector<PlacedPlatformView> platformViews_;
};

// What a backdrop replay drew, in order: the numbers of its transforms, effects, clips and saves,
// and its pictures by identity (held, so no address is reused). Equal keys draw equal pixels.
struct ReplayKey {
  std::vector<double> numbers;
  std::vector<PicturePtr> pictures;
  bool operator==(const ReplayKey&) const = default;
};

// Re-draws into a canvas what a layer tree paints before one target layer, as far as it can reach
// a capture rectangle: transforms, effects and clips are applied only around what is drawn, pictures
// far from the rectangle and subtrees that cannot show are skipped, an even wash of one colour is
// kept as a colour instead of pixels, and translations snap to whole texels. Reads no pixels and
// leaves damage tracking alone. One replay walks once; the canvas and key belong to the caller.
class BackdropReplay {
 public:
  // How layers the toolkit does not know take part; both may be empty.
  struct Hooks {
    // A leaf drawn as a picture, with its rectangle in its parent's coordinates (glass drawn earlier).
    std::function<std::optional<std::pair<PicturePtr, Rect>>(const Layer&)> picture;
    // A container that washes a rectangle (its parent's coordinates) with one colour.
    std::function<std::optional<std::pair<Color, Rect>>(const Layer&)> wash;
  };
  // `start` maps the root's parent coordinates to those of `captureRect`; `texelScale` is texels
  // per unit of those (0: no snapping).
  BackdropReplay(Canvas& canvas, const Layer& target, Rect captureRect, QTransform start, double texelScale, ReplayKey* drawn,
                 Hooks hooks = {});
  // Walks `root`; true when the target was reached (then nothing from it on was drawn).
  bool walk(const Layer& root);
  // The even wash still pending after the walk (nothing drawn above it).
  std::optional<Color> veil() const { return veil_; }
  // The layer's own transform of its children, if any.
  static std::optional<QTransform> geometryOf(const Layer& l);

 private:
  struct Entered {
    const Layer* layer;
    std::optional<QTransform> own;
    bool root;
  };
  bool walkLayer(const Layer& l, bool isRoot);
  bool mayShow(const Layer& l) const;
  bool overlaps(const Rect& r) const;
  bool liesEvenly(const Rect& r) const;
  int apply(const Entered& e);
  void draw(const PicturePtr& p);
  void leave();
  Canvas& canvas_;
  const Layer* target_;
  std::vector<const Layer*> ancestors_;
  Rect capture_;
  double texelScale_;
  ReplayKey* drawn_;
  ReplayKey ownKey_;
  Hooks hooks_;
  std::vector<QTransform> matrices_;
  std::vector<Entered> entered_;
  std::vector<int> applied_;
  std::optional<Color> veil_;
};

// Replays into `canvas` what `root` paints before `target` in paint order, with the transforms,
// clips, opacity and filters of the layers around it re-applied; neither the target nor anything
// after it. Reads no pixels and leaves damage tracking alone. False when `target` is not below `root`
// (then everything was replayed).
bool replayBefore(ContainerLayer& root, const Layer& target, Canvas& canvas);

}  // namespace tk
