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
}  // namespace tk

namespace tk {

// Records the paint of render objects into a container layer: pictures between pushed layers;
// repaint boundaries are painted into layers of their own. Lives for one paint pass.
class PaintingContext {
 public:
  PaintingContext(ContainerLayer* container, Rect estimatedBounds);
  ~PaintingContext() { stopRecordingIfNeeded(); }
  Canvas& canvas();
  void paintChild(RenderObject* child, Offset offset);
  void stopRecordingIfNeeded();
  void addLayer(LayerPtr layer);
  using Painter = std::function<void(PaintingContext&, Offset)>;
  // Paints `fn` into `layer`, appended here.
  void pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& fn, Offset offset, std::optional<Rect> bounds = {});
  void pushClipRect(bool needsCompositing, Offset offset, const Rect& r, const Painter& fn, Clip clip = Clip::hardEdge);
  void pushClipRRect(bool needsCompositing, Offset offset, const RRect& r, const Painter& fn, Clip clip = Clip::antiAlias);
  void pushClipPath(bool needsCompositing, Offset offset, const QPainterPath& p, const Painter& fn,
                    Clip clip = Clip::antiAlias);
  void pushOpacity(Offset offset, double alpha, const Painter& fn);
  void pushTransform(bool needsCompositing, Offset offset, const QTransform& t, const Painter& fn);
  void pushColorFilter(Offset offset, const ColorFilter& f, const Painter& fn);
  static void repaintCompositedChild(RenderObject* child);
  ContainerLayer* containerLayer() const { return container_; }

 private:
  ContainerLayer* container_;
  Rect bounds_;
  std::shared_ptr<PictureLayer> current_;
  std::unique_ptr<PictureRecorder> recorder_;
};

}  // namespace tk
