#pragma once
// The code field view and the viewport that holds it: the field paints its own scrolled content,
// so the viewport only sizes it and reports both extents.
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "scrivane/code_area/renderer.h"
#include <utility>

namespace tk {
class ScrollPosition;
}

namespace scrivane {

// Lays its one child (the code field) out at least as large as itself, as wide as itself while
// lines wrap and unbounded otherwise, always at (0, 0), and gives the two positions the extents
// beyond itself. The positions are the scrollable's and must outlive it.
class RenderCodeViewport : public tk::RenderProxyBox {
 public:
  void setVertical(tk::ScrollPosition* p);
  void setHorizontal(tk::ScrollPosition* p);
  void setLineWrap(bool wrap);
  bool isRepaintBoundary() const override { return true; }
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override;

 private:
  tk::ScrollPosition* vertical_ = nullptr;
  tk::ScrollPosition* horizontal_ = nullptr;
  bool lineWrap_ = false;
};

// The viewport of the code field (RenderCodeViewport).
class CodeViewport : public tk::SingleChildRenderObjectView {
 public:
  CodeViewport(tk::ScrollPosition* vertical, tk::ScrollPosition* horizontal, bool lineWrap, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), vertical(vertical), horizontal(horizontal), lineWrap(lineWrap) {}
  tk::ScrollPosition* vertical;
  tk::ScrollPosition* horizontal;
  bool lineWrap;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

// The code field (CodeFieldRenderer). The controller, scroll controllers, focus node, animations
// and notifiers are fixed for one render object: the view keys the field anew for a new
// controller.
class CodeField : public tk::LeafRenderObjectView {
 public:
  explicit CodeField(CodeFieldConfig c) : config(std::move(c)) {}
  CodeFieldConfig config;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

}  // namespace scrivane
