#pragma once
// Annotates a subtree for accessibility.
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// Annotates its subtree.
class Semantics : public SingleChildRenderObjectView {
 public:
  Semantics(SemanticsConfiguration c, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), config(std::move(c)) {}
  SemanticsConfiguration config;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Merges the subtree into one node, or hides it from assistive technology.
std::shared_ptr<Semantics> MergeSemantics(ViewPtr child);
std::shared_ptr<Semantics> ExcludeSemantics(ViewPtr child);

}  // namespace tk
