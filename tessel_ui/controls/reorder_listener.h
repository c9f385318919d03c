#pragma once
// ReorderDragStartListener: starts a reorder drag of its row in the nearest reorderable list: at
// the first vertical movement for a mouse or trackpad, after a 500 ms hold for touch and pens (so
// that a finger can still scroll the list).
#include "platform/toolkit/widgets/reorderable_list.h"
#include <memory>

namespace tessel {

class ReorderDragStartListener : public tk::ReorderableDragStartListener {
 public:
  using ReorderableDragStartListener::ReorderableDragStartListener;
  std::unique_ptr<tk::MultiDragGestureRecognizer> createRecognizer(const tk::PointerEvent& down) const override;
};

}  // namespace tessel
