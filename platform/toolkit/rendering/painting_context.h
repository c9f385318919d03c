#pragma once
// Paints render objects into layers: pictures, clips, opacity and transforms.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/rendering/layer.h"
#include <QPainterPath>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

class Canvas;
class RenderObject;

// Records the paint of render objects into a container layer: pictures between pushed layers;
// repaint boundaries are painted into layers of their own. Lives for one paint pass.
class PaintingContext {
 public:
  PaintingContext(ContainerLayer* container, Rect estimatedBounds);
  ~PaintingContext() { stopRecordingIfNeeded(); }
  // The canvas of the current picture; starts a new picture after a pushed layer.
  Canvas& canvas();
  // Paints a child here, or (a repaint boundary) its layer, repainting it first when dirty.
  void paintChild(RenderObject* child, Offset offset);
  // Ends the current picture and adds it to the container.
  void stopRecordingIfNeeded();
  // Appends a layer after the current picture.
  void addLayer(LayerPtr layer);
  using Painter = std::function<void(PaintingContext&, Offset)>;
  // Paints `fn` into `layer`, appended here.
  void pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& fn, Offset offset, std::optional<Rect> bounds = {});
  // Paints `fn` clipped, faded, transformed or filtered: into a layer when compositing is needed,
  // else on the canvas.
  // A clip given `oldLayer` reuses the layer it holds when compositing (fresh children, the new
  // shape) and keeps the one it pushes there; without compositing the handle is emptied.
  void pushClipRect(bool needsCompositing, Offset offset, const Rect& r, const Painter& fn, Clip clip = Clip::hardEdge,
                    LayerHandle<ClipPathLayer>* oldLayer = nullptr);
  void pushClipRRect(bool needsCompositing, Offset offset, const RRect& r, const Painter& fn, Clip clip = Clip::antiAlias,
                     LayerHandle<ClipPathLayer>* oldLayer = nullptr);
  void pushClipPath(bool needsCompositing, Offset offset, const QPainterPath& p, const Painter& fn,
                    Clip clip = Clip::antiAlias, LayerHandle<ClipPathLayer>* oldLayer = nullptr);
  // A fade or a filter given `oldLayer` reuses the layer it holds (fresh children, the new value)
  // and keeps the one it pushes there.
  void pushOpacity(Offset offset, double alpha, const Painter& fn, LayerHandle<OpacityLayer>* oldLayer = nullptr);
  void pushTransform(bool needsCompositing, Offset offset, const QTransform& t, const Painter& fn);
  void pushColorFilter(Offset offset, const ColorFilter& f, const Painter& fn, LayerHandle<ColorFilterLayer>* oldLayer = nullptr);
  // Repaints a repaint boundary into its own layer.
  static void repaintCompositedChild(RenderObject* child);
  ContainerLayer* containerLayer() const { return container_; }

 private:
  ContainerLayer* container_;
  Rect bounds_;
  std::shared_ptr<PictureLayer> current_;
  std::unique_ptr<PictureRecorder> recorder_;
};

}  // namespace tk
