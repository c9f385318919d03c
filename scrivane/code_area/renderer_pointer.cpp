// The code field's pointer handlers: caret placement, drag selection, Shift-click, word
// selection by double press, line selection in the gutter and the context-menu press.
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "scrivane/code_area/renderer.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include "scrivane/word_chars.h"
#include <algorithm>

namespace scrivane {
namespace {

constexpr int kPrimary = tk::kPrimaryButton, kSecondary = tk::kSecondaryButton;

}  // namespace

// A fold toggle is tried first and ends the press there, so it moves no caret and starts no drag;
// foldTogglePress_ tells onPointerUp() to skip the normal ending too. A press past a cut shows the
// whole lines before the press is handled further.
void CodeFieldRenderer::onPointerDown(const tk::PointerEvent& e) {
  tk::Offset local = e.localPosition;
  tk::Offset content = toContent(local);
  if (e.buttons == kPrimary && toggleFoldAt(local, content)) {
    foldTogglePress_ = true;
    controller_.hideSuggestions();
    return;
  }
  if (pastCut(content)) showWholeLines();
  if (e.buttons == kSecondary)
    openContextMenu(local);
  else if (e.buttons == kPrimary)
    onPrimaryDown(e, content);
}

void CodeFieldRenderer::onPrimaryDown(const tk::PointerEvent& e, tk::Offset content) {
  takeFocus();
  tap_->addPointer(e);
  tk::Offset local = e.localPosition;
  if (local.dx >= gutterWidth_) {
    // The callback may run after the renderer is gone, so it tests alive_ through a weak pointer
    // before it touches this.
    std::weak_ptr<bool> alive = alive_;
    doubleTap_->onDoubleTap = [this, alive, local] {
      if (!alive.expired()) selectWordAtOffset(committedOffsetAt(local));
    };
    doubleTap_->addPointer(e);
    onDesktopDown(e, local, committedOffsetAt(local));
  } else {
    gutterDrag_ = true;
    selectLinesFromGutter(lineAtY(content.dy), e.modifiers & Qt::ShiftModifier);
  }
}

void CodeFieldRenderer::takeFocus() {
  tk::TextInputConnection* c = controller_.inputConnection();
  if (config_.focusNode && (!c || !c->attached() || !config_.focusNode->hasFocus())) config_.focusNode->requestFocus();
  controller_.hideSuggestions();
}

// Composition is committed before the hit test, because committing can change the text and an
// offset taken earlier could then point elsewhere.
int64_t CodeFieldRenderer::committedOffsetAt(tk::Offset local) {
  controller_.commitComposition();
  return textOffsetAt(local);
}

void CodeFieldRenderer::onDesktopDown(const tk::PointerEvent& e, tk::Offset local, int64_t offset) {
  // With Shift the old base stays and only the extent moves: base 5 and a press at 12 give 5 to
  // 12. Without Shift both ends are 12.
  int64_t base = (e.modifiers & Qt::ShiftModifier) ? controller_.selection().baseOffset : offset;
  dragAnchor_ = {base, local};
  controller_.setSelection(tk::TextSelection::range(int(base), int(offset)));
}

void CodeFieldRenderer::onPointerMove(const tk::PointerEvent& e) {
  tk::Offset content = toContent(e.localPosition);
  if (gutterDrag_) {
    extendGutterSelection(lineAtY(content.dy));
  } else if (dragAnchor_) {
    controller_.setSelection(tk::TextSelection::range(int(dragAnchor_->first), int(textOffsetAtContent(content))));
  }
}

void CodeFieldRenderer::onPointerUp(const tk::PointerEvent&) {
  gutterDrag_ = false;
  gutterAnchor_.reset();
  // The press that toggled a fold began no selection, so its release only clears the flag and
  // notifies nobody.
  if (foldTogglePress_) {
    foldTogglePress_ = false;
    return;
  }
  endGesture();
  markNeedsPaint();
  if (!readOnly_) controller_.notifyListeners();
}

void CodeFieldRenderer::endGesture() {
  dragAnchor_.reset();
  if (config_.selectionActive) config_.selectionActive->setValue(false);
}

// Ending the gesture first clears dragAnchor_, so later moves don't go on extending a selection
// while the menu is up.
void CodeFieldRenderer::openContextMenu(tk::Offset local) {
  endGesture();
  if (config_.onContextMenu) config_.onContextMenu(local);
  markNeedsPaint();
}

// Controller offsets count Unicode characters while QString counts UTF-16 units, so the scan
// converts both ways. If a line starting at 100 holds an emoji, a space and "ab", offset 103 is
// character 3 and unit 4; the scan finds units 3 to 5, and the selection becomes 102 to 104. With
// no word character on either side, the result is a collapsed selection.
void CodeFieldRenderer::selectWordAtOffset(int64_t offset) {
  int line = controller_.getLineAtOffset(int(offset));
  int start = controller_.getLineStartOffset(line);
  QString text = lineText(line);
  TextOffsets o(text);
  int i = std::clamp(o.toUtf16Offset(int(offset - start)), 0, int(text.size()));
  int left = i, right = i;
  while (left > 0 && isWordChar(text[left - 1].unicode())) --left;
  while (right < text.size() && isWordChar(text[right].unicode())) ++right;
  controller_.setSelection(tk::TextSelection::range(start + o.toScalarOffset(left), start + o.toScalarOffset(right)));
  markNeedsPaint();
}

}  // namespace scrivane
