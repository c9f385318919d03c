/*
 * Carries a semantics configuration from the view to a proxy box, which hands it over when the
 * semantics tree asks. Creating and updating both go through setConfig, so each rebuild replaces
 * the stored configuration and marks semantics for an update. The two helper functions are the
 * same view with certain flags preset.
 */
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {
namespace {
// Contributes its configuration to the semantics tree.
class RenderSemanticsAnnotations : public RenderProxyBox {
 public:
  // Marks semantics (configurations hold callbacks and cannot be compared).
  void setConfig(SemanticsConfiguration c) { config_ = std::move(c); markNeedsSemanticsUpdate(); }
  bool hasSemantics() const override { return true; }
  // Replaces the whole configuration passed in, so nothing set in it beforehand remains.
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override { c = config_; }

 private:
  SemanticsConfiguration config_;
};
}  // namespace

std::unique_ptr<RenderObject> Semantics::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderSemanticsAnnotations>();
  r->setConfig(config);
  return r;
}

void Semantics::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderSemanticsAnnotations&>(r).setConfig(config);
}

std::shared_ptr<Semantics> MergeSemantics(ViewPtr child) {
  SemanticsConfiguration c;
  c.isMergingSemanticsOfDescendants = true;
  // The subtree is merged into this node, which is made a boundary of its own.
  c.isSemanticBoundary = true;
  return mk<Semantics>(c, std::move(child));
}

std::shared_ptr<Semantics> ExcludeSemantics(ViewPtr child) {
  SemanticsConfiguration c;
  c.excludeChildren = true;
  return mk<Semantics>(c, std::move(child));
}

}  // namespace tk
