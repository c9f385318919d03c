#pragma once
// Calls back with its child's size after each frame in which it changed.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

// Calls back with the child's size after each frame in which it changed.
class SizeReporter : public SingleChildRenderObjectView {
 public:
  SizeReporter(std::function<void(Size)> f, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), onSize(std::move(f)) {}
  std::function<void(Size)> onSize;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
