#pragma once
// A view over a render-object factory, for leaf boxes written elsewhere.
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

// A view over a render-object factory, for leaf boxes written elsewhere.
template <class R>
class LeafBox : public LeafRenderObjectView {
 public:
  using Configure = std::function<void(R&)>;
  explicit LeafBox(Configure c = {}) : configure(std::move(c)) {}
  Configure configure;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    auto r = std::make_unique<R>();
    if (configure) configure(*r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& r) const override {
    if (configure) configure(static_cast<R&>(r));
  }
};

}  // namespace tk
