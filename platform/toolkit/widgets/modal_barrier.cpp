/*
 * Builds a full-size layer that absorbs taps and mouse hover, optionally painted and optionally
 * dismissing. Gestures and semantics are set up separately, so a clip can shrink the accessible
 * node while the tap area stays whole. The animated variant rebuilds such a barrier whenever its
 * animation notifies.
 */
#include "platform/toolkit/widgets/modal_barrier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/semantics.h"
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

ViewPtr ModalBarrier::build(BuildContext&) const {
  // A missing or transparent colour skips the painting box, but the expanded box still fills the
  // space.
  ViewPtr fill = color && !color->isTransparent() ? ViewPtr(mk<ColoredBox>(*color, SizedBox::expand())) : ViewPtr(SizedBox::expand());
  auto g = mk<GestureDetector>(fill);
  g->behavior = HitTestBehavior::opaque;
  // Copied to a local so that the callbacks below hold the function itself and not a pointer to
  // this view.
  auto dismiss = onDismiss;
  bool canDismiss = dismissible;
  // The empty handlers keep the detector listening for taps, so a barrier that cannot dismiss
  // swallows them.
  g->onTapDown = [](const TapDownDetails&) {};
  // The press that closes holds the rest of its gesture (a double click's second press): it
  // ends here too, not on what the closing overlay uncovers.
  if (canDismiss && dismiss) g->onTap = [dismiss] {
    GestureBinding::instance().hold.holdCurrent();
    dismiss();
  };
  else g->onTap = [] {};
  SemanticsConfiguration c;
  // A node is offered when there is both something to do and a name to read out. Otherwise the
  // barrier adds no label or action and excludes its children.
  if (canDismiss && !semanticsLabel.isEmpty()) {
    c.label = semanticsLabel;
    c.onTapHint = semanticsOnTapHint.isEmpty() ? semanticsLabel : semanticsOnTapHint;
    if (dismiss) c.actions[SemanticsAction::tap] = dismiss;
    // Without a callback the dismiss action is still present but does nothing, while the tap
    // action is left out.
    c.actions[SemanticsAction::dismiss] = dismiss ? dismiss : std::function<void()>([] {});
  } else {
    c.excludeChildren = true;
  }
  ViewPtr body;
  if (!semanticsClip) {
    body = mk<Semantics>(c, g);
  } else {
    // The gestures cover everything; the node only the part the clip leaves.
    auto* clip = semanticsClip;
    // A change of the clip rebuilds just this node, not the gesture layer. The clip is captured as
    // a raw pointer and must outlive the builder.
    auto node = mk<ListenableBuilder>(clip, [clip, c](BuildContext&, const ViewPtr&) -> ViewPtr {
      return mk<Padding>(clip->value(), mk<Semantics>(c, SizedBox::expand()));
    });
    // The gesture layer's own semantics are excluded, or its full-size area would be read out
    // beside the clipped node.
    auto stack = mk<Stack>(Views{ExcludeSemantics(g), node});
    stack->fit = StackFit::expand;
    body = stack;
  }
  auto m = mk<MouseRegion>(body);
  m->cursor = MouseCursor::basic;
  // Together with the basic cursor this keeps regions behind the barrier from showing their own
  // cursor or hover effects.
  m->opaque = true;
  return m;
}

std::shared_ptr<View> AnimatedModalBarrier(Animation* a, std::optional<Color> color, bool dismissible, QString label,
                                           std::function<void()> onDismiss) {
  return mk<ListenableBuilder>(a, [a, color, dismissible, label, onDismiss](BuildContext&, const ViewPtr&) -> ViewPtr {
    auto b = mk<ModalBarrier>();
    // An animation may overshoot, so 1.2 counts as 1.0 and -0.1 as 0. Without a colour the barrier
    // stays unpainted but still blocks.
    if (color) b->color = color->withAlphaScaled(std::clamp(a->value(), 0.0, 1.0));
    b->dismissible = dismissible;
    b->semanticsLabel = label;
    b->onDismiss = onDismiss;
    return b;
  });
}

}  // namespace tk
