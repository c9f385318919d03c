#pragma once
// Keeping lazy-list children alive when they scroll out.
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <memory>
#include <utility>

namespace tk {

// Whether a lazy list keeps a child that scrolled out of view.
struct KeepAliveConfig : ParentDataConfig {
  bool keepAlive = true;
};

// Keeps a lazy-list child alive when it scrolls out.
std::shared_ptr<ParentDataView> KeepAlive(bool keepAlive, ViewPtr child);

// Lets something inside a lazy-list item keep that item alive. Lists whose delegate adds
// automatic keep-alives wrap each item in one; requestKeepAlive reaches the nearest.
class AutomaticKeepAlive : public StatefulView {
 public:
  explicit AutomaticKeepAlive(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};

// Held while the item must stay; releasing it (or dropping the last reference) lets the list
// discard the item again once it is out of view.
class KeepAliveHandle {
 public:
  virtual ~KeepAliveHandle() = default;
  virtual void release() = 0;
};

// Keeps the nearest enclosing automatic keep-alive item alive; none outside one.
std::shared_ptr<KeepAliveHandle> requestKeepAlive(BuildContext& ctx);

}  // namespace tk
