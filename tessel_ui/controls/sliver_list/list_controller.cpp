/*
 * Turns an item index into a scroll offset through the attached extent manager and jumps there,
 * unless the jump could not move the position.
 */
#include "tessel_ui/controls/sliver_list/list_controller.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "tessel_ui/controls/sliver_list/extent_list.h"
#include <cassert>
#include <cmath>

namespace tessel {

void ListController::jumpToItem(int index, tk::ScrollController& controller) {
  assert(manager_ && controller.positions().size() == 1);
  // Asking for the offset also records the pending reveal in the list, so it comes before the
  // decision whether to jump.
  double offset = manager_->getOffsetToReveal(index);
  auto& p = controller.position();
  bool stays = !std::isfinite(offset) || (offset <= p.minScrollExtent() && p.pixels() == p.minScrollExtent()) ||
               (offset >= p.maxScrollExtent() && p.pixels() == p.maxScrollExtent());
  // Nothing happens then: the reveal stays pending until its item is laid out.
  if (stays) return;
  controller.jumpTo(offset);
}

}  // namespace tessel
