#pragma once
// Reveal contexts: a running reveal lets the slivers it asks register for its result.
#include "platform/toolkit/foundation/geometry.h"
#include <functional>
#include <vector>

namespace tk {
class RenderObject;
class RenderViewport;
}  // namespace tk

namespace tessel {

// The scroll offset that reveals a target and the target's rectangle in the viewport.
struct RevealResult {
  double offset = 0;
  tk::Rect rect;
};

// One running reveal (centring, alignment 0.5). Contexts nest on one UI-thread stack; the slivers
// asked for a child offset during the reveal add callbacks for its result.
class OffsetToRevealContext {
 public:
  double alignment = 0.5;
  std::vector<std::function<void(const RevealResult&)>> callbacks;
  // The innermost running reveal, or null.
  static OffsetToRevealContext* current();

 private:
  friend RevealResult getOffsetToRevealExt(tk::RenderViewport& viewport, tk::RenderObject* target);
};

// How much of the viewport other content covers before and after a child (nothing does here).
struct ChildObstructionExtent {
  double leading = 0, trailing = 0;
  ChildObstructionExtent operator-(const ChildObstructionExtent& o) const { return {leading - o.leading, trailing - o.trailing}; }
};
inline ChildObstructionExtent getParentChildObstructionExtent(const tk::RenderObject*) { return {}; }

// Reveals `target` centred in `viewport` inside a new context, then hands the result to the
// context's callbacks in order.
RevealResult getOffsetToRevealExt(tk::RenderViewport& viewport, tk::RenderObject* target);

}  // namespace tessel
