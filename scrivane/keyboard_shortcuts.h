#pragma once
// The editor's shortcut table: key combinations, what they run and whether they edit.
#include <QString>
#include <functional>
#include <vector>

namespace tk {
struct KeyEvent;
}

namespace scrivane {

class FindController;
class ScrivaneController;
class UndoRedoController;

// One trigger key with the exact state of Control, Shift, Alt and Meta (Num Lock is ignored;
// held-down repeats match too).
struct KeyCombination {
  int key = 0;
  bool control = false, shift = false, alt = false, meta = false;
  bool matches(const tk::KeyEvent& e) const;
};

// Any of several combinations.
struct AnyShortcutActivator {
  std::vector<KeyCombination> members;
  bool matches(const tk::KeyEvent& e) const;
};

// One entry of the table: whether it changes the text (a read-only view swallows it), its keys
// and its action.
struct ShortcutEntry {
  bool edits = false;
  AnyShortcutActivator keys;
  std::function<void()> run;
};

// The table in matching order (the first match wins), built from the current controller, undo
// history and find controller; the undo history and find controller may be missing.
std::vector<ShortcutEntry> shortcutTable(ScrivaneController& controller, UndoRedoController* undo,
                                         FindController* find, bool readOnly);

}  // namespace scrivane
