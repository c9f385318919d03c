/*
 * Turns pointer and key input into calls on the registrar, which spreads the selection over the
 * paragraphs below. A press clears the old selection, takes focus so that the shortcuts arrive
 * here, and feeds the pointer to the pan recognizer, whose start and update callbacks select
 * between the drag's origin and its current point.
 */
#include "platform/toolkit/widgets/selection_area.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/listener.h"

namespace tk {

std::unique_ptr<StateBase> SelectionArea::createState() const { return std::make_unique<SelectionAreaState>(); }

SelectionAreaState::SelectionAreaState() = default;
SelectionAreaState::~SelectionAreaState() = default;

void SelectionAreaState::initState() {
  drag_ = std::make_unique<PanGestureRecognizer>();
  drag_->onStart = [this](const DragStartDetails& d) {
    start_ = d.globalPosition;
    // Both edges are the same point, so every range starts out empty, yet hasSelection() is
    // already true.
    registrar_.select(start_, start_);
  };
  drag_->onUpdate = [this](const DragUpdateDetails& d) {
    registrar_.select(start_, d.globalPosition);
    changed();
  };
}

void SelectionAreaState::dispose() { drag_->dispose(); }

FocusNode* SelectionAreaState::node() {
  if (view().focusNode) return view().focusNode;
  if (!ownNode_) ownNode_ = std::make_unique<FocusNode>();
  return ownNode_.get();
}

void SelectionAreaState::changed() {
  if (view().onSelectionChanged) view().onSelectionChanged(registrar_.selectedText());
}

void SelectionAreaState::selectAll() {
  registrar_.selectAll();
  changed();
}

void SelectionAreaState::clear() {
  // A press with nothing selected stops here and does not call onSelectionChanged.
  if (!registrar_.hasSelection()) return;
  registrar_.clear();
  changed();
}

bool SelectionAreaState::copy() {
  QString t = registrar_.selectedText();
  if (t.isEmpty()) return false;
  Clipboard::instance().setText(t);
  return true;
}

ViewPtr SelectionAreaState::build(BuildContext&) {
  auto l = mk<Listener>(view().child);
  l->behavior = HitTestBehavior::translucent;
  l->onPointerDown = [this](const PointerEvent& e) {
    // A mouse press without the primary button leaves selection and focus as they are; other
    // pointer kinds pass whatever their buttons.
    if (e.kind == PointerDeviceKind::mouse && !(e.buttons & kPrimaryButton)) return;
    clear();
    node()->requestFocus();
    drag_->addPointer(e);
  };
  auto f = mk<Focus>(l, node());
  f->onKeyEvent = [this](FocusNode&, const KeyEvent& k) {
    if (!k.isDownOrRepeat() || !k.ctrl()) return KeyEventResult::ignored;
    // With no selected text the key is reported as ignored, and the clipboard keeps its content.
    if (k.key == Qt::Key_C) return copy() ? KeyEventResult::handled : KeyEventResult::ignored;
    if (k.key == Qt::Key_A) {
      selectAll();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  };
  return mk<SelectionRegistrarScope>(&registrar_, f);
}

}  // namespace tk
