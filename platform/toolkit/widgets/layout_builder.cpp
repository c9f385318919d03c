#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {
namespace {
// Runs its element's build inside layout when the constraints changed or a build was asked for,
// then lays the built child out as a proxy box.
class RenderLayoutBuilder : public RenderProxyBox {
 public:
  void setCallback(std::function<void(const BoxConstraints&)> cb) { callback_ = std::move(cb); }
  // Builds again at the next layout, which it marks.
  void markNeedsBuild() {
    needsBuild_ = true;
    markNeedsLayout();
  }
  void performLayout() override {
    if (needsBuild_ || !last_ || !(*last_ == constraints())) {
      last_ = constraints();
      needsBuild_ = false;
      auto c = constraints();
      invokeLayoutCallback([this, c] { callback_(c); });
    }
    RenderProxyBox::performLayout();
  }

 private:
  std::function<void(const BoxConstraints&)> callback_;
  bool needsBuild_ = true;
  std::optional<BoxConstraints> last_;
};

class LayoutBuilderElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* p, BuildOwner* o) override {
    RenderObjectElement::mount(p, o);
    auto* r = static_cast<RenderLayoutBuilder*>(renderObject());
    r->setCallback([this](const BoxConstraints& c) { rebuildWith(c); });
  }
  void update(ViewPtr v) override {
    // Not RenderObjectElement::update: that syncs children to childViews(), which would drop the
    // child built in layout.
    bool sameBuilder = static_cast<const LayoutBuilder&>(*v).builder == static_cast<const LayoutBuilder&>(view()).builder;
    Element::update(std::move(v));
    auto& rv = static_cast<const RenderObjectView&>(view());
    guarded("widgets", "while updating a render object", [&] { rv.updateRenderObject(*this, *renderObject()); });
    dirty_ = false;
    if (!sameBuilder) relayout();
  }
  void performRebuild() override {
    dirty_ = false;
    relayout();
  }
  void relayout() {
    static_cast<RenderLayoutBuilder*>(renderObject())->markNeedsBuild();
  }
  void rebuildWith(const BoxConstraints& c) {
    ViewPtr built;
    try {
      auto& b = static_cast<const LayoutBuilder&>(view()).builder;
      if (b) built = b(*this, c);
    } catch (...) {
      ErrorReporter::reportCurrent("widgets", "in a layout builder");
    }
    std::vector<std::unique_ptr<Element>>& kids = children_;
    if (kids.empty()) kids.emplace_back();
    updateChild(kids[0], built);
    if (!kids[0]) kids.clear();
    syncRenderChildren();
  }
};
}  // namespace

std::unique_ptr<RenderObject> LayoutBuilder::createRenderObject(BuildContext&) const { return std::make_unique<RenderLayoutBuilder>(); }
std::unique_ptr<Element> LayoutBuilder::createElement() const { return std::make_unique<LayoutBuilderElement>(*this); }

}  // namespace tk
