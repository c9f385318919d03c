#pragma once
// Lays out children named by ids through a delegate.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <QString>
#include <memory>
#include <unordered_map>
#include <utility>
#include <variant>

namespace tk {

class HitTestResult;
class PaintingContext;
class RenderBox;

// Names a child of a multi-child layout; ids are compared by value.
using LayoutChildId = std::variant<int64_t, QString>;

// The id a LayoutId hands to its render parent.
struct LayoutIdConfig : ParentDataConfig {
  explicit LayoutIdConfig(LayoutChildId id) : id(std::move(id)) {}
  LayoutChildId id;
};

// Sizes a multi-child layout and lays out and places its children by id. During performLayout
// each child present must be laid out exactly once (layoutChild) and may be placed (positionChild);
// the render box owns the delegate's access to its children for that call only.
class MultiChildLayoutDelegate {
 public:
  virtual ~MultiChildLayoutDelegate() = default;
  virtual Size getSize(const BoxConstraints& c) { return c.biggest(); }
  virtual void performLayout(Size size) = 0;
  virtual bool shouldRelayout(const MultiChildLayoutDelegate& old) const { return true; }

 protected:
  bool hasChild(const LayoutChildId& id) const;
  // Lays out the child `id` and returns its size; throws ks::StateError for an unknown id or a second layout.
  Size layoutChild(const LayoutChildId& id, const BoxConstraints& c);
  // Places the child `id`; throws ks::StateError for an unknown id.
  void positionChild(const LayoutChildId& id, Offset o);

 private:
  friend class RenderCustomMultiChildLayout;
  struct Slot {
    RenderBox* box;
    bool laidOut = false;
  };
  std::unordered_map<QString, Slot>* children_ = nullptr;
};

// Sizes itself and lays out its children through the delegate, which it shares with its view.
// Children without an id are an error reported at layout. Paints and hit-tests in child order.
class RenderCustomMultiChildLayout : public RenderContainerBox {
 public:
  const std::shared_ptr<MultiChildLayoutDelegate>& delegate() const { return delegate_; }
  // Marks layout when there was no delegate, its type changed, or the new one says shouldRelayout.
  void setDelegate(std::shared_ptr<MultiChildLayoutDelegate> d);
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override { return c.constrain(delegate_->getSize(c)); }
  void paint(PaintingContext& ctx, Offset offset) override { defaultPaint(ctx, offset); }
  bool hitTestChildren(HitTestResult& r, Offset p) override { return defaultHitTestChildren(r, p); }

 private:
  std::shared_ptr<MultiChildLayoutDelegate> delegate_;
};

// Lays out children, each wrapped in a LayoutId, through a delegate (RenderCustomMultiChildLayout).
class CustomMultiChildLayout : public MultiChildRenderObjectView {
 public:
  CustomMultiChildLayout(std::shared_ptr<MultiChildLayoutDelegate> d, Views children)
      : MultiChildRenderObjectView(std::move(children)), delegate(std::move(d)) {}
  std::shared_ptr<MultiChildLayoutDelegate> delegate;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Gives a child of a CustomMultiChildLayout its id.
std::shared_ptr<ParentDataView> LayoutId(LayoutChildId id, ViewPtr child);

}  // namespace tk
