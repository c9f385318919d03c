#pragma once
// Paints with a custom painter behind or in front of its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class Canvas;
class HitTestResult;
class Listenable;
class PaintingContext;
class PipelineOwner;

// Paints a custom box. Painters are shared; a new painter of the same type repaints only when it
// says shouldRepaint, and one with a `repaint` listenable repaints whenever it notifies.
class CustomPainter {
 public:
  virtual ~CustomPainter() = default;
  virtual void paint(Canvas& c, Size size) = 0;
  virtual bool shouldRepaint(const CustomPainter& old) const { return true; }
  virtual std::optional<bool> hitTest(Offset position) const { return {}; }
  Listenable* repaint = nullptr;
};

// Painters are shared by the view and its render object.
using CustomPainterPtr = std::shared_ptr<CustomPainter>;

// Paints the painter, then the child, then the foreground painter; repaints when a painter's
// `repaint` listenable notifies while attached. Without a child it takes the preferred size.
// Shares the painters with its view.
class RenderCustomPaint : public RenderProxyBox {
 public:
  ~RenderCustomPaint() override;
  // Repaint when the new painter is of another type or says shouldRepaint.
  void setPainter(CustomPainterPtr p);
  void setForegroundPainter(CustomPainterPtr p);
  Size preferredSize() const { return preferredSize_; }
  // Marks layout when the size changes.
  void setPreferredSize(Size v) { if (v == preferredSize_) return; preferredSize_ = v; markNeedsLayout(); }
  // Caching hints; nothing reads them yet.
  bool isComplex() const { return isComplex_; }
  bool willChange() const { return willChange_; }
  void setIsComplex(bool v) { isComplex_ = v; }
  void setWillChange(bool v) { willChange_ = v; }
  void attach(PipelineOwner* o) override;
  void detach() override;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestSelf(Offset p) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override;
  const CustomPainterPtr& painter() const { return painter_; }

 private:
  void listen(bool on);
  Size preferredSize_;
  bool isComplex_ = false, willChange_ = false;
  CustomPainterPtr painter_, foreground_;
  int token_ = 0, fgToken_ = 0;
  bool listening_ = false;
};

// Paints with custom painters behind and in front of its child (RenderCustomPaint).
class CustomPaint : public SingleChildRenderObjectView {
 public:
  CustomPaint(CustomPainterPtr painter, ViewPtr child = {}, Size size = {})
      : SingleChildRenderObjectView(std::move(child)), painter(std::move(painter)), size(size) {}
  CustomPainterPtr painter, foregroundPainter;
  Size size;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
