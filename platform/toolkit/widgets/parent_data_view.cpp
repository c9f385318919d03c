/*
 * Copies the view's config onto the render object below whenever the element mounts, updates or
 * rebuilds, then asks that object's parent for layout, since it is the parent that reads the
 * config.
 */
#include "platform/toolkit/widgets/parent_data_view.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {
namespace {
class ParentDataElement : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  void mount(Element* p, BuildOwner* o) override {
    ProxyElement::mount(p, o);
    apply();
  }
  void update(ViewPtr v) override {
    ProxyElement::update(std::move(v));
    apply();
  }
  void performRebuild() override {
    ComponentElement::performRebuild();
    apply();
  }
  void apply() {
    auto* r = renderObjectBelow();
    if (!r) return;
    auto& cfg = static_cast<const ParentDataView&>(view()).config;
    // Pointers are compared, not contents, so a fresh config object with equal values still costs
    // a layout.
    if (r->parentConfig != cfg) {
      r->parentConfig = cfg;
      if (r->parent()) r->parent()->markNeedsLayout();
    }
  }
};
}  // namespace

std::unique_ptr<Element> ParentDataView::createElement() const { return std::make_unique<ParentDataElement>(*this); }

}  // namespace tk
