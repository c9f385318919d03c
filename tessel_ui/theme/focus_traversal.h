#pragma once
// Keyboard focus across the regions of a window (dock or sidebar, page, sheets): arrow keys that
// find nothing in their direction inside the current scope move on to the nearest focusable node
// outside it; pages are focus scopes that hand traversal at their edges to the parent; and one
// app-wide flag tells whether focus was last moved by the keyboard, so that focus rings show only
// for keyboard users.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"

#include <set>
#include <vector>

namespace tessel {

// Whether focus was last moved by the keyboard. One per process; tracking runs while attached.
class FocusMovedByKey : public tk::ChangeNotifier {
 public:
  static FocusMovedByKey& instance();
  bool moved() const { return moved_; }
  // Counted: the first attach starts tracking keys and pointers, the last detach stops it and
  // clears the flag without notifying.
  void attach();
  void detach();

 private:
  void onKey(const tk::KeyEvent& e);
  void set(bool v);
  bool moved_ = false;
  int attached_ = 0;
  bool keyHandlerInstalled_ = false;
  int pointerRoute_ = 0;
};

// The keys that activate a focused control.
const std::set<int>& remoteSelectKeys();

// Directional traversal that crosses scope edges.
namespace PageTraversalPolicy {
// Moves focus from `current` in `direction`: inside its scope first, else to the nearest node
// outside it. False when focus stays.
bool inDirection(tk::FocusNode& current, tk::TraversalDirection direction);
// The nearest of `candidates` ahead of `rect`, preferring those in its band; none for up and down
// without one in band.
tk::FocusNode* nearestInDirection(const tk::Rect& rect, const std::vector<tk::FocusNode*>& candidates,
                                  tk::TraversalDirection direction);
}  // namespace PageTraversalPolicy

// The arrow keys in the subtree (the home shell: rail, page and sheets) move the focus by
// PageTraversalPolicy; a key that moves nothing is left unhandled. Keys a focused control takes
// itself (a text field's caret) never get here.
class PageTraversal : public tk::StatelessView {
 public:
  explicit PageTraversal(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
};

// A focus scope per page whose edges hand traversal to the parent scope; its state owns the node.
class PageFocusScope : public tk::StatefulView {
 public:
  explicit PageFocusScope(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr child;
};

}  // namespace tessel
