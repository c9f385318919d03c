#pragma once
// The binding of the toolkit to one window: the trees' roots, the frame pipeline and input dispatch.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/media_query.h"
#include <QImage>
#include <QRegion>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace tk {

struct KeyEvent;
class RenderView;
class RasterCache;

class SemanticsOwner;

// The toolkit bound to one window: owns the element and render trees, runs the frame (build,
// layout, paint, composite, raster, semantics) and dispatches pointer and key events. One per
// process; the host window or the tester owns it.
class Binding {
 public:
  Binding();
  ~Binding();
  static Binding* instance();

  // The window showing the frames, set by its host (none headless); platform views put their
  // native surfaces in it.
  QWindow* window = nullptr;

  // The app's root view; the binding wraps it in a MediaQuery of the window's metrics.
  void attachRootView(ViewPtr root);
  void setMedia(const MediaQueryData& m);
  const MediaQueryData& media() const { return media_; }
  void setWindowSize(Size logical, double dpr);
  // The platform's settings and the application's life-cycle, owned here: the host and the window
  // bridge report into it; its brightness and text scale flow into the media data, and a font
  // change lays all text out again.
  PlatformDispatcher& platform() { return platform_; }

  // Runs one frame at `timeStamp` (default: now on the runtime clock).
  void drawFrame(std::optional<Duration> timeStamp = {});
  // The pipeline without the scheduler's callbacks (used by the frame itself).
  void runPipeline();
  // Whether a frame was rasterised yet; onFirstFrame runs once, after it.
  bool firstFrameRendered() const { return firstFrame_; }
  std::function<void()> onFirstFrame;
  // Called after each raster with the device region that changed.
  std::function<void(const QImage&, const QRegion&)> onFrameRasterised;

  // The last rasterised frame, at device pixels (its devicePixelRatio set).
  const QImage& frameImage() const { return frame_; }
  // What the frame is cleared to before the scene is rasterised.
  Color backgroundColor = colors::white;
  // The work of the last frame and the device region it rasterised.
  const FrameStats& lastFrameStats() const { return lastStats_; }
  QRegion lastDamage() const { return lastDamage_; }
  // Layer tree of the last frame.
  ContainerLayer* rootLayer() const;
  // Images of repaint boundaries that stay unchanged while they move or turn, owned here.
  RasterCache& rasterCache() { return *rasterCache_; }

  // Hit-tests a down (or hover) and routes the event along the path, then to the gesture arena;
  // keys go to the focus manager, which returns whether some node handled them.
  void handlePointerEvent(const PointerEvent& e);
  bool handleKeyEvent(const KeyEvent& e);
  // The cursor the mouse tracker chose; the host applies it to the window.
  std::function<void(MouseCursor)> onCursorChanged;
  MouseCursor currentCursor() const { return cursor_; }

  // The trees and owners, owned by the binding.
  BuildOwner& buildOwner() { return buildOwner_; }
  PipelineOwner& pipelineOwner() { return pipeline_; }
  RenderView* renderView() const { return renderView_; }
  Element* rootElement() const { return root_.get(); }
  FocusManager& focusManager() { return FocusManager::instance(); }
  SemanticsOwner* semantics() const { return semantics_.get(); }
  // Builds the semantics tree after each paint while on; semantics() is null while off.
  void enableSemantics(bool on);

 private:
  class PlatformListener;
  void applyPlatformSettings();
  void reloadFonts();
  void updateMouse(std::optional<PointerEvent> e);
  void composite();
  ViewPtr wrapRoot() const;
  BuildOwner buildOwner_;
  PipelineOwner pipeline_;
  std::unique_ptr<Element> root_;
  RenderView* renderView_ = nullptr;
  ViewPtr app_;
  MediaQueryData media_;
  QImage frame_;
  QRegion lastDamage_;
  SceneBuilder::FrameRecord previousFrame_;
  std::unique_ptr<RasterCache> rasterCache_;
  FrameStats lastStats_;
  bool firstFrame_ = false;
  bool fullRepaint_ = true;
  std::map<int, HitTestResult> hitTests_;
  std::optional<PointerEvent> lastMouse_;
  std::vector<MouseTrackerAnnotation*> hovered_;
  MouseCursor cursor_ = MouseCursor::basic;
  std::unique_ptr<SemanticsOwner> semantics_;
  PlatformDispatcher platform_;
  std::unique_ptr<PlatformListener> platformListener_;
};

}  // namespace tk
