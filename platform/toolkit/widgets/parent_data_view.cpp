#include "platform/toolkit/widgets/parent_data_view.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {
namespace {
class ParentDataElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  ViewPtr build() override { return static_cast<const ProxyView&>(view()).child; }
  void mount(Element* p, BuildOwner* o) override {
    ComponentElement::mount(p, o);
    apply();
  }
  void update(ViewPtr v) override {
    Element::update(std::move(v));
    dirty_ = true;
    rebuild();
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
    if (r->parentConfig != cfg) {
      r->parentConfig = cfg;
      if (r->parent()) r->parent()->markNeedsLayout();
    }
  }
};
}  // namespace

std::unique_ptr<Element> ParentDataView::createElement() const { return std::make_unique<ParentDataElement>(*this); }

}  // namespace tk
