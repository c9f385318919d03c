#pragma once
// Render-object views whose children fill named slots rather than a list.
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

// The slot a child of a slotted render box fills; handed down by the slotted view.
struct SlotConfig : ParentDataConfig {
  explicit SlotConfig(int slot) : slot(slot) {}
  int slot;
};

// A box whose children fill numbered slots; an empty slot has no child. Subclasses lay out and
// paint through childForSlot. Children are adopted in slot order.
class RenderSlottedBox : public RenderContainerBox {
 public:
  // The child in `slot`, or null.
  RenderBox* childForSlot(int slot) const;
};

// A render-object view with a fixed number of slots; each slot's child keeps its element (and
// state) across rebuilds while it stays in the same slot, even when other slots empty or fill.
class SlottedRenderObjectView : public RenderObjectView {
 public:
  virtual int slotCount() const = 0;
  // The view for `slot`, or null for an empty slot.
  virtual ViewPtr childForSlot(int slot) const = 0;
  Views childViews() const final;
};

}  // namespace tk
