/*
 * Keeps a bottom-to-top list of entries and turns it into a stack of views. Each entry points back
 * to its overlay while it is listed, and to its view's state while it is built. Inserting or
 * removing entries, or changing a flag, rebuilds the overlay, while markNeedsBuild reaches just
 * the one entry's state. Both back pointers are raw, so disposing the overlay or the view's state
 * clears them.
 */
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/offstage.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

// The flag decides whether the entries below get built, so the overlay must rebuild and not just
// this entry.
void OverlayEntry::setOpaque(bool o) {
  if (o == opaque_) return;
  opaque_ = o;
  if (overlay_ && overlay_->mounted()) overlay_->setState();
}

void OverlayEntry::setMaintainState(bool m) {
  if (m == maintainState_) return;
  maintainState_ = m;
  if (overlay_ && overlay_->mounted()) overlay_->setState();
}

void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(this);
}

// Does nothing while the entry has no view, as when it lies under an opaque one without
// maintaining state.
void OverlayEntry::markNeedsBuild() {
  if (state_ && state_->mounted()) state_->setState();
}

namespace {
class EntryView : public StatefulView {
 public:
  EntryView(OverlayEntryPtr e, bool offstage) : entry(std::move(e)), offstage(offstage) {}
  OverlayEntryPtr entry;
  bool offstage;
  std::unique_ptr<StateBase> createState() const override;
};

class EntryState : public State<EntryView> {
 public:
  void initState() override { view().entry->state_ = this; }
  void didUpdateView(const View&) override { view().entry->state_ = this; }
  void dispose() override {
    // Another state may have registered with the same entry by now, and its pointer must survive
    // this disposal.
    if (view().entry->state_ == this) view().entry->state_ = nullptr;
  }
  ViewPtr build(BuildContext& ctx) override {
    ViewPtr child;
    guarded("widgets", "while building an overlay entry", [&] { child = view().entry->builder(ctx); });
    // An empty box stands in when the builder gave no view.
    if (!child) child = SizedBox::shrink();
    bool off = view().offstage;
    // Offstage entries are laid out but not painted, hit, focused or ticking.
    return mk<Offstage>(off, mk<TickerMode>(!off, mk<ExcludeFocus>(child, off)));
  }
};

std::unique_ptr<StateBase> EntryView::createState() const { return std::make_unique<EntryState>(); }
}  // namespace

std::unique_ptr<StateBase> Overlay::createState() const { return std::make_unique<OverlayState>(); }
OverlayState* Overlay::of(BuildContext& ctx, bool root) {
  if (root) return ctx.findRootAncestorState<OverlayState>();
  // A call made with the overlay's own context finds that overlay before any further out.
  if (auto* se = dynamic_cast<StatefulElement*>(&ctx.element()))
    if (auto* s = dynamic_cast<OverlayState*>(se->state())) return s;
  return ctx.findAncestorState<OverlayState>();
}

void OverlayState::initState() { insertAll(view().initialEntries); }
void OverlayState::dispose() {
  // Entries are shared and can outlive the overlay, so none may keep pointing at it.
  for (auto& e : entries_) e->overlay_ = nullptr;
}

void OverlayState::insert(OverlayEntryPtr e, OverlayEntry* below, OverlayEntry* above) { insertAll({std::move(e)}, below, above); }
// New entries go directly under `below` or directly over `above`; `below` wins when both are
// given. With neither, or when the named entry is not listed, they land on top. Inserting X and Y
// below C in {A, C} gives {A, X, Y, C}.
void OverlayState::insertAll(const std::vector<OverlayEntryPtr>& es, OverlayEntry* below, OverlayEntry* above) {
  auto pos = entries_.end();
  if (below) {
    pos = std::find_if(entries_.begin(), entries_.end(), [below](auto& x) { return x.get() == below; });
  } else if (above) {
    pos = std::find_if(entries_.begin(), entries_.end(), [above](auto& x) { return x.get() == above; });
    if (pos != entries_.end()) ++pos;
  }
  for (auto& e : es) e->overlay_ = this;
  entries_.insert(pos, es.begin(), es.end());
  if (mounted()) setState();
}

void OverlayState::remove(OverlayEntry* e) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [e](auto& x) { return x.get() == e; });
  if (it == entries_.end()) return;
  (*it)->overlay_ = nullptr;
  // The back pointer is cleared first, because erasing may drop the last reference and destroy the
  // entry.
  entries_.erase(it);
  if (mounted()) setState();
}

ViewPtr OverlayState::build(BuildContext&) {
  // From the top down: once an opaque entry is on stage, those below are offstage (kept when they
  // maintain state, not built otherwise).
  Views children;
  bool onstage = true;
  // Pairs of entry and offstage flag, topmost first. With A (maintains state), B, C (opaque) and D
  // from the bottom up, this collects D, C and then A offstage; B is dropped.
  std::vector<std::pair<OverlayEntryPtr, bool>> shown;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (onstage) {
      shown.push_back({*it, false});
      if ((*it)->opaque()) onstage = false;
    } else if ((*it)->maintainState()) {
      shown.push_back({*it, true});
    }
  }
  // Reversed again, since later stack children lie on top. Keying by the entry's identity lets its
  // state follow it when entries around it come and go.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    children.push_back(keyed(std::make_shared<ObjectKey>(it->first.get()), mk<EntryView>(it->first, it->second)));
  auto s = mk<Stack>(children);
  s->fit = StackFit::expand;
  s->clip = view().clip;
  return s;
}

}  // namespace tk
