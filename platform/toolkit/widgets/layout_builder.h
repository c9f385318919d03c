#pragma once
// Builds its child from the constraints, inside layout.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <memory>
#include <utility>

namespace tk {

struct BoxConstraints;

// Builds from the constraints inside layout.
class LayoutBuilder : public RenderObjectView {
 public:
  // A parent that rebuilds with the same `Fn` does not make the child rebuild; a new one does
  // (the child is updated in place, so state below survives either way).
  using BuilderFn = Fn<ViewPtr(BuildContext&, const BoxConstraints&)>;
  explicit LayoutBuilder(BuilderFn b) : builder(std::move(b)) {}
  BuilderFn builder;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  std::unique_ptr<Element> createElement() const override;
};

// Builds a sliver from the sliver constraints inside layout, again whenever they change (a
// header that follows the scroll offset). The built sliver's geometry is this one's.
class SliverLayoutBuilder : public RenderObjectView {
 public:
  // As LayoutBuilder: the same `Fn` does not rebuild, a new one does.
  using BuilderFn = Fn<ViewPtr(BuildContext&, const SliverConstraints&)>;
  explicit SliverLayoutBuilder(BuilderFn b) : builder(std::move(b)) {}
  BuilderFn builder;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  std::unique_ptr<Element> createElement() const override;
};

}  // namespace tk
