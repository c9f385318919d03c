/*
 * Builds the editor's shortcut list and decides whether a key event triggers one of its entries.
 * The table pairs key combinations with callbacks on the controller, undo history and find
 * controller, and an entry's activator asks its combinations in turn. Nothing here runs an action
 * or applies the edits flag; both are left to the table's holder. The callbacks keep raw pointers,
 * so the table must not outlive those objects.
 */
#include "scrivane/keyboard_shortcuts.h"
#include "platform/toolkit/services/key_event.h"
#include "scrivane/controller/controller.h"
#include "scrivane/find.h"
#include "scrivane/undo.h"

namespace scrivane {

// Qt reports Shift+Tab as Key_Backtab, so that is folded into Key_Tab first and the combination is
// written as Key_Tab with shift set. All four modifiers must be equal: plain Home does not match
// Ctrl+Home.
bool KeyCombination::matches(const tk::KeyEvent& e) const {
  int key = e.key == Qt::Key_Backtab ? Qt::Key_Tab : e.key;
  return key == this->key && e.ctrl() == control && e.shift() == shift && e.alt() == alt && e.meta() == meta;
}

bool AnyShortcutActivator::matches(const tk::KeyEvent& e) const {
  for (const KeyCombination& k : members)
    if (k.matches(e)) return true;
  return false;
}

std::vector<ShortcutEntry> shortcutTable(ScrivaneController& c, UndoRedoController* undo, FindController* find,
                                         bool readOnly) {
  // The braces fill KeyCombination by position (key, control, shift), so reordering its fields
  // would change these shortcuts.
  auto ctrl = [](int key, bool shift = false) { return AnyShortcutActivator{{KeyCombination{key, true, shift}}}; };
  auto shifted = [](int key) { return AnyShortcutActivator{{KeyCombination{key, false, true}}}; };
  auto plain = [](int key) { return AnyShortcutActivator{{KeyCombination{key}}}; };
  ScrivaneController* p = &c;
  // No two entries share a combination: Ctrl+Z leaves Ctrl+Shift+Z to redo. An entry still matches
  // when undo or find is null; its action then does nothing. Copy, cut and paste call command()
  // while the table is built, not at the key press.
  std::vector<ShortcutEntry> t = {
      {true, ctrl(Qt::Key_D), [p] { p->duplicateLine(); }},
      {true, ctrl(Qt::Key_Backspace), [p] { p->deleteWordBackward(); }},
      {true, ctrl(Qt::Key_Delete), [p] { p->deleteWordForward(); }},
      {false, ctrl(Qt::Key_Left), [p] { p->moveWordLeft(); }},
      {false, ctrl(Qt::Key_Right), [p] { p->moveWordRight(); }},
      {false, ctrl(Qt::Key_Home), [p] { p->pressDocumentHomeKey(); }},
      {false, ctrl(Qt::Key_Home, true), [p] { p->pressDocumentHomeKey(true); }},
      {false, ctrl(Qt::Key_End), [p] { p->pressDocumentEndKey(); }},
      {false, ctrl(Qt::Key_End, true), [p] { p->pressDocumentEndKey(true); }},
      {false, ctrl(Qt::Key_F), [find] { if (find) find->show(false); }},
      {false, ctrl(Qt::Key_H), [find, readOnly] { if (find) find->show(!readOnly); }},
      {true, ctrl(Qt::Key_Up, true), [p] { p->moveLineUp(); }},
      {true, ctrl(Qt::Key_Down, true), [p] { p->moveLineDown(); }},
      {false, ctrl(Qt::Key_Left, true), [p] { p->moveWordLeft(true); }},
      {false, ctrl(Qt::Key_Right, true), [p] { p->moveWordRight(true); }},
      {false, shifted(Qt::Key_Right), [p] { p->pressRightArrowKey(true); }},
      {false, shifted(Qt::Key_Left), [p] { p->pressLeftArrowKey(true); }},
      {false, shifted(Qt::Key_Up), [p] { p->pressUpArrowKey(true); }},
      {false, shifted(Qt::Key_Down), [p] { p->pressDownArrowKey(true); }},
      {false, shifted(Qt::Key_Home), [p] { p->pressHomeKey(true); }},
      {false, shifted(Qt::Key_End), [p] { p->pressEndKey(true); }},
      {false, plain(Qt::Key_Home), [p] { p->pressHomeKey(); }},
      {false, plain(Qt::Key_End), [p] { p->pressEndKey(); }},
      {false, ctrl(Qt::Key_C), p->command(EditingCommand::copy)},
      {true, ctrl(Qt::Key_X), p->command(EditingCommand::cut)},
      {true, ctrl(Qt::Key_V), p->command(EditingCommand::paste)},
      {false, ctrl(Qt::Key_A), [p] { p->selectAll(); }},
      {true, ctrl(Qt::Key_Z), [undo] { if (undo && undo->canUndo()) undo->undo(); }},
      {true, AnyShortcutActivator{{KeyCombination{Qt::Key_Y, true}, KeyCombination{Qt::Key_Z, true, true}}},
       [undo] { if (undo && undo->canRedo()) undo->redo(); }},
  };
  return t;
}

}  // namespace scrivane
