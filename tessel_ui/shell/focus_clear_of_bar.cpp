/*
 * Listens to focus changes and, after the frame, scrolls the nearest vertical list just far enough
 * to bring the focused box's top down to the bar's bottom edge. focusChanged decides whether the
 * change concerns this view and queues reveal, which checks everything again because a frame may
 * have altered the focus or the tree. Distances are compared in global coordinates, so the bar,
 * the list and the focused box need no common parent.
 */
#include "tessel_ui/shell/focus_clear_of_bar.h"

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollable.h"

#include <algorithm>

namespace tessel {

namespace {

bool vertical(tk::AxisDirection d) { return d == tk::AxisDirection::down || d == tk::AxisDirection::up; }

// Null when the element has no render object below it or that object isn't a box; reveal gives up
// in either case.
tk::RenderBox* boxOf(tk::Element& e) { return dynamic_cast<tk::RenderBox*>(e.renderObjectBelow()); }

class FocusClearOfBarState : public tk::State<FocusClearOfBar> {
 public:
  void initState() override {
    token_ = tk::FocusManager::instance().changes.addListener([this] { focusChanged(); });
  }
  // Removing the listener stops new requests, while a frame callback already queued is stopped by
  // the flag cleared next.
  void dispose() override {
    tk::FocusManager::instance().changes.removeListener(token_);
    *alive_ = false;
  }
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  void focusChanged() {
    auto& fm = tk::FocusManager::instance();
    if (fm.highlightMode() != tk::FocusHighlightMode::traditional) return;
    tk::FocusNode* focused = fm.primaryFocus();
    if (!focused || !focused->context || !focused->context->mounted()) return;
    // Only the nearest enclosing state reacts, so nested instances don't both scroll for one focus
    // change.
    if (focused->context->findAncestorState<FocusClearOfBarState>() != this) return;
    tk::BuildContext* target = focused->context;
    // The callback holds its own share of the flag, so it can read it after this state is gone and
    // before touching any member.
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive, target](tk::Duration) {
      if (*alive) reveal(target);
    });
  }

  void reveal(tk::BuildContext* target) {
    if (!mounted()) return;
    auto& fm = tk::FocusManager::instance();
    // The target may have been destroyed since the request, so its address is compared with the
    // current focus before anything is read through it.
    tk::FocusNode* focused = fm.primaryFocus();
    // The focus may have moved on, taking its element with it.
    if (!focused || focused->context != target || !target->mounted()) return;
    tk::Element* from = &target->element();
    tk::ScrollPosition* position = tk::Scrollable::of(*from);
    tk::Element* scrollableElement = nullptr;
    // Climbs out of horizontal scrollables, such as a row of chips inside a page, until it finds a
    // vertical one; it stops without scrolling if there is none.
    while (position) {
      scrollableElement = nullptr;
      for (tk::Element* e = from->parent(); e; e = e->parent())
        if (dynamic_cast<const tk::Scrollable*>(&e->view())) {
          scrollableElement = e;
          break;
        }
      if (!scrollableElement) return;
      if (vertical(position->axisDirection)) break;
      from = scrollableElement;
      position = tk::Scrollable::of(*scrollableElement);
    }
    if (!position || !scrollableElement) return;
    tk::RenderBox* self = boxOf(context().element());
    tk::RenderBox* focusedBox = boxOf(target->element());
    tk::RenderBox* scrollBox = boxOf(*scrollableElement);
    if (!self || !focusedBox || !scrollBox) return;
    const double barBottom = self->localToGlobal({}).dy + view().inset;
    // With the bar's bottom at 80 and the focused top at 50, 30 is hidden. A list running down
    // then scrolls back by 30, and one running up scrolls forward by 30.
    const double hidden = barBottom - focusedBox->localToGlobal({}).dy;
    // A list that starts at or below the bar's bottom edge has nothing under the bar to uncover.
    if (hidden <= 0 || scrollBox->localToGlobal({}).dy >= barBottom) return;
    const double delta = position->axisDirection == tk::AxisDirection::down ? -hidden : hidden;
    // Near the end of the scroll range there may be less room than needed; the clamp then moves
    // the list as far as it goes.
    position->jumpTo(std::clamp(position->pixels() + delta, position->minScrollExtent(), position->maxScrollExtent()));
  }

  int token_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> FocusClearOfBar::createState() const { return std::make_unique<FocusClearOfBarState>(); }

}  // namespace tessel
