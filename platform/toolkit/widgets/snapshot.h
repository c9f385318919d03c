#pragma once
// Paints a subtree from a raster image of it while its controller allows, for cheap frames while
// the subtree only moves.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QImage>
#include <functional>
#include <memory>
#include <utility>

namespace tk {

class PaintingContext;

// Whether snapshot views listening to it may paint from a raster image; `clear` drops the images
// so they are captured again. Owned by the state that builds the views.
class SnapshotController : public ChangeNotifier {
 public:
  explicit SnapshotController(bool allowSnapshotting = false) : allow_(allowSnapshotting) {}
  bool allowSnapshotting() const { return allow_; }
  // Notifies only on a change.
  void setAllowSnapshotting(bool v) {
    if (v == allow_) return;
    allow_ = v;
    notifyListeners();
  }
  // The subtree changed: the next paint captures a fresh image.
  void clear() { notifyListeners(); }

 private:
  bool allow_;
};

// What a snapshot view does with a subtree it cannot capture (one that hosts a platform view):
// normal reports an error and paints live, permissive paints live quietly, forced captures it
// anyway (the platform view is left out of the image).
enum class SnapshotMode { normal, permissive, forced };

// Paints the captured image, or the live subtree when none was taken. Shared by the views that use it.
class SnapshotPainter {
 public:
  virtual ~SnapshotPainter() = default;
  // `image` holds the subtree at `pixelRatio`; draw it over `size` at `offset`.
  virtual void paintSnapshot(PaintingContext& ctx, Offset offset, Size size, const QImage& image, double pixelRatio);
  // Paints the subtree live through `paintChild`.
  virtual void paint(PaintingContext& ctx, Offset offset, Size size, const std::function<void(PaintingContext&, Offset)>& paintChild) {
    paintChild(ctx, offset);
  }
};

// The painter used when a view names none: the image as it was captured, filtered bilinearly.
std::shared_ptr<SnapshotPainter> defaultSnapshotPainter();

// Paints its child from an image captured at the device pixel ratio while the controller allows
// snapshotting; live otherwise. The image is dropped when the controller notifies, the ratio
// changes or (with auto-resize) the size changes. The controller is the owner's.
class RenderSnapshot : public RenderProxyBox {
 public:
  ~RenderSnapshot() override;
  SnapshotController* controller() const { return controller_; }
  SnapshotMode mode() const { return mode_; }
  bool autoresize() const { return autoresize_; }
  double devicePixelRatio() const { return dpr_; }
  const std::shared_ptr<SnapshotPainter>& painter() const { return painter_; }
  // Each marks paint on a change; a new controller, ratio or mode also drops the image.
  void setController(SnapshotController* c);
  void setMode(SnapshotMode m);
  void setAutoresize(bool v) { if (v == autoresize_) return; autoresize_ = v; markNeedsPaint(); }
  void setDevicePixelRatio(double d);
  void setPainter(std::shared_ptr<SnapshotPainter> p);
  void attach(PipelineOwner* owner) override;
  void detach() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  // The image painted last; null while painting live.
  const QImage& snapshot() const { return image_; }
  int captureCount() const { return captures_; }

 private:
  void listen();
  void unlisten();
  void dropImage();
  bool capture();
  SnapshotController* controller_ = nullptr;
  int token_ = 0;
  SnapshotMode mode_ = SnapshotMode::normal;
  bool autoresize_ = false;
  double dpr_ = 1;
  std::shared_ptr<SnapshotPainter> painter_ = defaultSnapshotPainter();
  QImage image_;
  Size imageSize_;
  int captures_ = 0;
};

// Paints its child from a raster image while `controller` allows it (RenderSnapshot).
class SnapshotView : public SingleChildRenderObjectView {
 public:
  SnapshotView(SnapshotController* controller, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), controller(controller) {}
  SnapshotController* controller;
  SnapshotMode mode = SnapshotMode::normal;
  bool autoresize = false;
  std::shared_ptr<SnapshotPainter> painter;  // null: the default painter
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
  void updateRenderObject(BuildContext& ctx, RenderObject& r) const override;
};

}  // namespace tk
