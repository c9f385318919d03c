#pragma once
// Masks its child with a shader.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

// Masks its child with a shader made for its bounds.
class ShaderMask : public SingleChildRenderObjectView {
 public:
  ShaderMask(std::function<Shader(Rect)> s, ViewPtr child, BlendMode m = BlendMode::dstIn)
      : SingleChildRenderObjectView(std::move(child)), shaderCallback(std::move(s)), blendMode(m) {}
  std::function<Shader(Rect)> shaderCallback;
  BlendMode blendMode;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
