#include "platform/toolkit/widgets/slotted.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <memory>
#include <vector>

namespace tk {

namespace {
// Tells a slot wrapper apart from any key a child may carry.
struct SlotKey {
  int slot;
  bool operator==(const SlotKey&) const = default;
};
}  // namespace

}  // namespace tk

template <>
struct std::hash<tk::SlotKey> {
  size_t operator()(const tk::SlotKey& k) const noexcept { return std::hash<int>{}(k.slot); }
};

namespace tk {

RenderBox* RenderSlottedBox::childForSlot(int slot) const {
  for (auto* c : children_)
    if (auto* cfg = c->configAs<SlotConfig>(); cfg && cfg->slot == slot) return c;
  return nullptr;
}

namespace {
// One immutable configuration per slot number, shared, so that rebuilding a slotted view hands
// its children the same configuration and asks for no layout.
const std::shared_ptr<const SlotConfig>& configFor(int slot) {
  static std::vector<std::shared_ptr<const SlotConfig>> configs;
  while (int(configs.size()) <= slot) configs.push_back(std::make_shared<SlotConfig>(int(configs.size())));
  return configs[size_t(slot)];
}
}  // namespace

Views SlottedRenderObjectView::childViews() const {
  Views out;
  for (int i = 0, n = slotCount(); i < n; ++i) {
    ViewPtr v = childForSlot(i);
    if (!v) continue;
    // Keyed by slot, so a child keeps its element while the slots around it change.
    out.push_back(keyed(valueKey(SlotKey{i}), mk<ParentDataView>(configFor(i), std::move(v))));
  }
  return out;
}

}  // namespace tk
