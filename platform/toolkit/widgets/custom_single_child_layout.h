#pragma once
// Lays its child out through a delegate.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// Custom single-child layout.
class SingleChildLayoutDelegate {
 public:
  virtual ~SingleChildLayoutDelegate() = default;
  virtual Size getSize(const BoxConstraints& c) { return c.biggest(); }
  virtual BoxConstraints getConstraintsForChild(const BoxConstraints& c) { return c; }
  virtual Offset getPositionForChild(Size size, Size childSize) { return {}; }
  virtual bool shouldRelayout(const SingleChildLayoutDelegate& old) const { return true; }
};

// Sizes itself, constrains and places its child through the delegate, which it shares with its view.
class RenderCustomSingleChildLayout : public RenderProxyBox {
 public:
  const std::shared_ptr<SingleChildLayoutDelegate>& delegate() const { return delegate_; }
  // Marks layout when the new delegate says shouldRelayout against the old one (or there was none).
  void setDelegate(std::shared_ptr<SingleChildLayoutDelegate> d);
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override { return c.constrain(delegate_->getSize(c)); }

 private:
  std::shared_ptr<SingleChildLayoutDelegate> delegate_;
};

// Lays its child out through a delegate (RenderCustomSingleChildLayout).
class CustomSingleChildLayout : public SingleChildRenderObjectView {
 public:
  CustomSingleChildLayout(std::shared_ptr<SingleChildLayoutDelegate> d, ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), delegate(std::move(d)) {}
  std::shared_ptr<SingleChildLayoutDelegate> delegate;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
