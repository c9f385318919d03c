/*
 * Marks the row whose id matches the page's selected id and scrolls it into view when it becomes
 * the match. The row state finds the notifier through the inherited scope, listens to it directly
 * and caches one flag, so a selection change rebuilds just the rows whose flag flips. The scroll
 * waits until the frame is over, when positions and sizes are current.
 */
#include "verdane/features/connection/tracker_scopes.h"

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollable.h"

namespace ks::features {

SelectedTrackerId& noTrackerSelection() {
  // Never set, so its listeners are never called.
  static SelectedTrackerId none{std::nullopt};
  return none;
}

// Compares the notifier's address, not its value: a newly selected id reaches the rows through
// their own listeners.
bool TrackerSelection::updateShouldNotify(const tk::InheritedView& old) const {
  const auto& o = static_cast<const TrackerSelection&>(old);
  return o.selected != selected || !(o.onSelect == onSelect);
}

namespace {

class TrackerSelectedState : public tk::State<TrackerSelected> {
 public:
  void didChangeDependencies() override {
    const auto* scope = context().dependOn<TrackerSelection>();
    SelectedTrackerId* want = scope ? scope->selected : nullptr;
    // A change of onSelect alone also lands here, and the subscription is then kept.
    if (want == observed_) return;
    unsubscribe();
    observed_ = want;
    if (observed_) token_ = observed_->addListener([this] { changed(); });
    // Set without going through changed(), so a row that starts out selected does not scroll.
    selected_ = isSelected();
  }
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const TrackerSelected&>(old).id != view().id) selected_ = isSelected();
  }
  void dispose() override {
    unsubscribe();
    *alive_ = false;
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override { return view().builder(ctx, selected_); }

 private:
  bool isSelected() const { return observed_ && observed_->value() == std::optional<QString>(view().id); }
  void changed() {
    const bool now = isSelected();
    if (now == selected_) return;
    setState([&] { selected_ = now; });
    if (!now) return;
    // The callback may run after this state is gone, so the shared flag is tested before mounted()
    // touches the object.
    tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_](tk::Duration) {
      if (*alive && mounted()) reveal();
    });
  }
  // Scrolls the row to the middle of the nearest scroll view unless it is wholly visible.
  void reveal() {
    auto* row = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
    tk::ScrollPosition* position = tk::Scrollable::of(context());
    auto* viewport = position ? dynamic_cast<tk::RenderBox*>(position->viewport) : nullptr;
    if (!row || !viewport || !row->hasSize() || !viewport->hasSize()) return;
    const double top = row->localToGlobal({0, 0}).dy - viewport->localToGlobal({0, 0}).dy;
    // A row 56 high at top 544 in a viewport 600 high ends at 600 and stays put; at top 545 it
    // scrolls.
    if (top >= 0 && top + row->size.height <= viewport->size.height) return;
    position->ensureVisible(row, 0.5, std::chrono::milliseconds(TrackerSelected::kRevealMs));
  }
  void unsubscribe() {
    if (observed_) observed_->removeListener(token_);
    observed_ = nullptr;
  }
  SelectedTrackerId* observed_ = nullptr;
  int token_ = 0;
  bool selected_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> TrackerSelected::createState() const { return std::make_unique<TrackerSelectedState>(); }

}  // namespace ks::features
