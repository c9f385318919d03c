#pragma once
// Paints its child into a layer of its own.
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QImage>
#include <memory>
#include <utility>

namespace tk {

class RenderRepaintBoundary : public RenderProxyBox {
 public:
  bool isRepaintBoundary() const override { return true; }
  // A synchronous image of the subtree at `pixelRatio`.
  QImage toImageSync(double pixelRatio = 1.0);
};

class RepaintBoundary : public SingleChildRenderObjectView {
 public:
  explicit RepaintBoundary(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

}  // namespace tk
