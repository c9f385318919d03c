#pragma once
// Paints its child into a layer of its own.
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QImage>
#include <memory>
#include <utility>

namespace tk {

// Paints its subtree into a layer of its own, so that it repaints apart from its ancestors.
class RenderRepaintBoundary : public RenderProxyBox {
 public:
  bool isRepaintBoundary() const override { return true; }
  // A synchronous image of the subtree at `pixelRatio`.
  QImage toImageSync(double pixelRatio = 1.0);
};

// Gives its child a layer of its own (RenderRepaintBoundary).
class RepaintBoundary : public SingleChildRenderObjectView {
 public:
  explicit RepaintBoundary(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

}  // namespace tk
