// The editor view's keyboard: the shortcut table, editing and navigation keys, the completion
// list's keys, the caret blink and the text-input connection on focus changes. Printable
// characters and Enter come back through the input connection, not here.
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/services/text_input_connection.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "scrivane/code_area/editor_view.h"
#include "scrivane/find.h"
#include "scrivane/keyboard_shortcuts.h"

namespace scrivane {

// Offers a key to the shortcuts first, then to the completion list, then to the editing keys; the
// first taker ends the search. An ignored event stays available to handlers outside the editor.
tk::KeyEventResult ScrivaneState::handleKeyEvent(const tk::KeyEvent& event) {
  // While composing, every key belongs to the input method.
  if (controller_->composition()) return tk::KeyEventResult::ignored;
  if (!event.isDownOrRepeat()) return tk::KeyEventResult::ignored;
  bool readOnly = view().readOnly;
  for (const ShortcutEntry& entry : shortcutTable(*controller_, undoController_, findController_, readOnly)) {
    if (!entry.keys.matches(event)) continue;
    // In a read-only view an editing shortcut is swallowed without running, so it cannot fall
    // through to the editing keys below.
    if (!(entry.edits && readOnly)) {
      entry.run();
      resetCursorBlink();
    }
    return tk::KeyEventResult::handled;
  }
  if (handleSuggestionKey(event.key)) return tk::KeyEventResult::handled;
  if (handleEditingKey(event.key, event.alt(), event.ctrl() || event.meta(), event.shift())) {
    resetCursorBlink();
    return tk::KeyEventResult::handled;
  }
  return tk::KeyEventResult::ignored;
}

// Takes keys only while a non-empty list is shown. Other keys return false and go on to
// handleEditingKey, so Backspace still edits with the list open.
bool ScrivaneState::handleSuggestionKey(int key) {
  const auto& list = controller_->suggestions();
  if (!list || list->isEmpty()) return false;
  switch (key) {
    case Qt::Key_Down:
      controller_->moveSuggestionSelection(+1);
      return true;
    case Qt::Key_Up:
      controller_->moveSuggestionSelection(-1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:  // Shift+Tab arrives as Backtab
      controller_->acceptSuggestion();
      return true;
    case Qt::Key_Escape:
      controller_->hideSuggestions();
      return true;
    default:
      return false;
  }
}

// Returns true when the key is used up. In a read-only view the editing keys are still used up but
// change nothing, while navigation works as usual.
bool ScrivaneState::handleEditingKey(int key, bool alt, bool ctrlOrMeta, bool shift) {
  bool readOnly = view().readOnly;
  ScrivaneController& c = *controller_;
  if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && shift && !ctrlOrMeta) {
    // Inside a snippet this steps back one stop; unindenting is the fallback when there is no stop
    // to return to.
    if (!readOnly && !c.previousSnippetStop()) c.unindent();
    return true;
  }
  switch (key) {
    case Qt::Key_Backspace:
      if (!readOnly) {
        c.backspace();
        c.hideSuggestions();
      }
      return true;
    case Qt::Key_Delete:
      if (!readOnly) {
        c.deleteForward();
        c.hideSuggestions();
      }
      return true;
    case Qt::Key_Down:
      // Alt with an up or down arrow is left unhandled here.
      if (alt) return false;
      c.pressDownArrowKey(shift);
      return true;
    case Qt::Key_Up:
      if (alt) return false;
      c.pressUpArrowKey(shift);
      return true;
    case Qt::Key_Right:
      c.pressRightArrowKey(shift);
      return true;
    case Qt::Key_Left:
      c.pressLeftArrowKey(shift);
      return true;
    case Qt::Key_Home:
      c.pressHomeKey(shift);
      return true;
    case Qt::Key_End:
      c.pressEndKey(shift);
      return true;
    case Qt::Key_Escape: {
      bool findActive = findController_ && findController_->isActive();
      // A non-empty completion list has already taken Escape in handleSuggestionKey, so with list
      // and find panel both open the first press closes the list and the second reaches this point
      // and closes the panel.
      if (!findActive && !c.suggestions() && !c.inSnippetMode()) return false;  // the page may close
      c.endSnippet();
      if (findController_) findController_->hide();
      c.hideSuggestions();
      return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Tries in order: an open list blocks the key, a snippet moves to its next stop, and
      // otherwise the text is indented.
      if (!readOnly && !c.suggestions() && !c.nextSnippetStop()) c.indent();
      return true;
    case Qt::Key_PageUp:
      scrollPage(-1);
      return true;
    case Qt::Key_PageDown:
      scrollPage(+1);
      return true;
    default:
      return false;
  }
}

void ScrivaneState::scrollPage(int direction) {
  if (!vscroll_->hasClients()) return;
  // The step is a fixed 650, whatever the viewport's height, and starts from the current offset: a
  // second press that arrives at 300 during the animation aims for 950. The caret does not move.
  vscroll_->animateTo(vscroll_->offset() + direction * 650.0, tk::ms(300), tk::curves::ease);
}

// Restarts the blink from fully visible, so the caret does not vanish while the user types or
// moves. Unfocused or read-only, the value rests at 0.
void ScrivaneState::resetCursorBlink() {
  if (!mounted()) return;
  caretBlink_->stop();
  if (focusNode_->hasFocus() && !view().readOnly) {
    caretBlink_->setValue(1);
    caretBlink_->repeat(std::nullopt, std::nullopt, true);
  } else {
    caretBlink_->setValue(0);
  }
}

void ScrivaneState::handleFocusChange() {
  bool focused = focusNode_->hasFocus();
  // Focus notifications can arrive without a change of state; acting on them would reopen the
  // connection or commit twice.
  if (focused == hadFocus_) return;
  hadFocus_ = focused;
  if (focused) {
    openImeConnection();
    return;
  }
  controller_->hideSuggestions();
  if (controller_->composition()) {
    controller_->commitComposition();
    // The input method still holds the composing state, so it is given the committed text. The
    // connection stays attached after a loss of focus and is reused by openImeConnection.
    if (inputConnection_ && inputConnection_->attached())
      inputConnection_->setEditingState(controller_->buildCurrentImeEditingValue());
  }
}

// Does nothing unless the editor is focused and editable, so callers need not test that. A live
// connection is kept and just shown and refreshed.
void ScrivaneState::openImeConnection() {
  if (!focusNode_->hasFocus() || view().readOnly) return;
  if (!inputConnection_ || !inputConnection_->attached()) attachImeConnection();
  inputConnection_->show();
  inputConnection_->setEditingState(controller_->buildCurrentImeEditingValue());
}

// Makes no check of focus or read-only state; both callers do that first.
void ScrivaneState::attachImeConnection() {
  tk::TextInputConfiguration config;
  config.keyboardType = tk::TextInputType::multiline;
  config.readOnly = view().readOnly;
  config.obscureText = false;
  config.autocorrect = false;
  // Configurations hold passwords and keys: no prediction, learning, smart punctuation or capitals.
  config.enableSuggestions = false;
  config.smartPunctuation = false;
  config.capitalization = tk::TextCapitalization::none;
  config.inputAction = tk::TextInputAction::newline;
  config.deltaModel = true;
  inputConnection_ = tk::TextInputConnection::attach(&controller_->textInputClient(), config);
  // The controller gets a plain pointer while this state keeps ownership, which is why
  // closeImeConnection has to clear it before the connection is destroyed.
  controller_->setInputConnection(inputConnection_.get());
}

// Unlike openImeConnection, this replaces even a live connection; closing it first also ends a
// running composition.
void ScrivaneState::resetImeConnection() {
  if (view().readOnly || !focusNode_->hasFocus()) return;
  closeImeConnection();
  attachImeConnection();
  inputConnection_->show();
  inputConnection_->setEditingState(controller_->buildCurrentImeEditingValue());
}

void ScrivaneState::closeImeConnection() {
  if (!inputConnection_) return;
  // Taken out of the member first, so that a call back into this method during close() finds
  // nothing and returns.
  std::unique_ptr<tk::TextInputConnection> connection = std::move(inputConnection_);
  connection->close();
  // The controller may already hold a different connection, which must stay untouched. When it is
  // this one, the pointer is cleared before the composition is committed, so the commit finds no
  // closed connection.
  if (controller_->inputConnection() == connection.get()) {
    controller_->setInputConnection(nullptr);
    controller_->commitCompositionOnClose(true);
  }
}

}  // namespace scrivane
