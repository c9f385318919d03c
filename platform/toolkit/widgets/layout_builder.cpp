#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver_proxy.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {
namespace {
// Runs its element's build inside layout when the constraints changed or a build was asked for,
// then lays the built child out as its proxy base does (a box or a sliver).
template <class Base, class C>
class RenderBuildInLayout : public Base {
 public:
  void setCallback(std::function<void(const C&)> cb) { callback_ = std::move(cb); }
  // Builds again at the next layout, which it marks.
  void markNeedsBuild() {
    needsBuild_ = true;
    this->markNeedsLayout();
  }
  void performLayout() override {
    if (needsBuild_ || !last_ || !(*last_ == this->constraints())) {
      last_ = this->constraints();
      needsBuild_ = false;
      auto c = this->constraints();
      this->invokeLayoutCallback([this, c] { callback_(c); });
    }
    Base::performLayout();
  }

 private:
  std::function<void(const C&)> callback_;
  bool needsBuild_ = true;
  std::optional<C> last_;
};
using RenderLayoutBuilder = RenderBuildInLayout<RenderProxyBox, BoxConstraints>;
using RenderSliverLayoutBuilder = RenderBuildInLayout<RenderProxySliver, SliverConstraints>;

// Builds its view's child from the constraints its render object hands over during layout.
template <class V, class R, class C>
class BuilderElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* p, BuildOwner* o) override {
    RenderObjectElement::mount(p, o);
    auto* r = static_cast<R*>(renderObject());
    r->setCallback([this](const C& c) { rebuildWith(c); });
  }
  void update(ViewPtr v) override {
    // Not RenderObjectElement::update: that syncs children to childViews(), which would drop the
    // child built in layout.
    bool sameBuilder = static_cast<const V&>(*v).builder == static_cast<const V&>(view()).builder;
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
  void relayout() { static_cast<R*>(renderObject())->markNeedsBuild(); }
  void rebuildWith(const C& c) {
    ViewPtr built;
    try {
      auto& b = static_cast<const V&>(view()).builder;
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
using LayoutBuilderElement = BuilderElement<LayoutBuilder, RenderLayoutBuilder, BoxConstraints>;
using SliverLayoutBuilderElement = BuilderElement<SliverLayoutBuilder, RenderSliverLayoutBuilder, SliverConstraints>;
}  // namespace

std::unique_ptr<RenderObject> LayoutBuilder::createRenderObject(BuildContext&) const { return std::make_unique<RenderLayoutBuilder>(); }
std::unique_ptr<Element> LayoutBuilder::createElement() const { return std::make_unique<LayoutBuilderElement>(*this); }
std::unique_ptr<RenderObject> SliverLayoutBuilder::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderSliverLayoutBuilder>();
}
std::unique_ptr<Element> SliverLayoutBuilder::createElement() const {
  return std::make_unique<SliverLayoutBuilderElement>(*this);
}

}  // namespace tk
