/*
 * Wraps a child, from the inside out, in hover tracking, a focus node, key shortcuts and actions.
 * Each build captures the view's callbacks in new closures, which turn pointer and focus events
 * into highlight calls.
 */
#include "platform/toolkit/widgets/focusable_action_detector.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include <Qt>
#include <memory>
#include <utility>
#include <vector>

namespace tk {
namespace {
class FocusableActionDetectorState : public State<FocusableActionDetector> {
 public:
  void initState() override {
    hlToken_ = int(FocusManager::instance().highlightListeners.size());
  }
  ViewPtr build(BuildContext&) override {
    auto& v = view();
    auto mr = mk<MouseRegion>(v.child);
    auto onHover = v.onShowHoverHighlight;
    bool enabled = v.enabled;
    // Entering is reported only while enabled, but leaving is reported either way, so a highlight
    // shown before the control was disabled can still go off.
    mr->onEnter = [this, onHover, enabled](const PointerEvent&) { hovering_ = true; if (onHover && enabled) onHover(true); };
    mr->onExit = [this, onHover](const PointerEvent&) { hovering_ = false; if (onHover) onHover(false); };
    mr->opaque = false;
    auto f = mk<Focus>(mr, v.focusNode);
    f->canRequestFocus = v.enabled;
    f->autofocus = v.autofocus;
    auto onFocusChange = v.onFocusChange;
    auto onFocusHl = v.onShowFocusHighlight;
    f->onFocusChange = [onFocusChange, onFocusHl](bool has) {
      if (onFocusChange) onFocusChange(has);
      // Focus gained in touch mode reaches onFocusChange as true but the highlight callback as
      // false.
      if (onFocusHl) onFocusHl(has && FocusManager::instance().highlightMode() == FocusHighlightMode::traditional);
    };
    std::vector<std::pair<ShortcutActivator, IntentPtr>> sc = v.shortcuts;
    // Shortcuts given by the view replace these defaults rather than adding to them. The four keys
    // share one intent object.
    if (sc.empty()) {
      auto act = std::make_shared<ActivateIntent>();
      sc = {{SingleActivator{Qt::Key_Enter}, act}, {SingleActivator{Qt::Key_Return}, act},
            {SingleActivator{Qt::Key_Space}, act}, {SingleActivator{Qt::Key_Select}, act}};
    }
    return mk<Actions>(v.actions, mk<Shortcuts>(sc, f));
  }

 private:
  bool hovering_ = false;
  int hlToken_ = 0;
};
}  // namespace

std::unique_ptr<StateBase> FocusableActionDetector::createState() const {
  return std::make_unique<FocusableActionDetectorState>();
}

}  // namespace tk
