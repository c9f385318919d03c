#include "platform/toolkit/widgets/shader_mask.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>

namespace tk {
namespace {
// Paints its child through a shader-mask layer whose shader the callback makes for its bounds.
class RenderShaderMask : public RenderProxyBox {
 public:
  // Marks paint: always for the callback (it cannot be compared), on a change for the mode.
  void setShaderCallback(std::function<Shader(Rect)> cb) { cb_ = std::move(cb); markNeedsPaint(); }
  void setBlendMode(BlendMode m) { if (m == mode_) return; mode_ = m; markNeedsPaint(); }
  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(PaintingContext& ctx, Offset offset) override {
    if (!child_) return;
    Rect r = Rect::fromOffsetSize(offset, size);
    Shader s = cb_ ? cb_(r) : nullptr;
    ctx.pushLayer(std::make_shared<ShaderMaskLayer>(s, r, mode_), [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); }, offset);
  }

 private:
  std::function<Shader(Rect)> cb_;
  BlendMode mode_ = BlendMode::dstIn;
};
}  // namespace

std::unique_ptr<RenderObject> ShaderMask::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderShaderMask>();
  updateRenderObject(c, *r);
  return r;
}

void ShaderMask::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderShaderMask&>(ro);
  r.setShaderCallback(shaderCallback);
  r.setBlendMode(blendMode);
}

}  // namespace tk
