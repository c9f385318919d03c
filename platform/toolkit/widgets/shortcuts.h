#pragma once
// Key activators and the shortcuts that map them to intents.
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <utility>
#include <variant>
#include <vector>

namespace tk {

struct KeyEvent;

// Keys with modifiers; Num Lock is ignored.
struct SingleActivator {
  int key = 0;
  bool control = false, shift = false, alt = false, meta = false;
  bool includeRepeats = true;
  bool accepts(const KeyEvent& e) const;
};

// Matches a typed character with modifiers.
struct CharacterActivator {
  QString character;
  bool control = false, alt = false, meta = false;
  bool accepts(const KeyEvent& e) const;
};

// Either kind of activator.
struct ShortcutActivator {
  std::variant<SingleActivator, CharacterActivator> v;
  ShortcutActivator(SingleActivator s) : v(s) {}
  ShortcutActivator(CharacterActivator c) : v(std::move(c)) {}
  bool accepts(const KeyEvent& e) const {
    return std::visit([&](auto& a) { return a.accepts(e); }, v);
  }
};

// Turns the keys that reach it into intents and invokes the actions found above.
class Shortcuts : public StatelessView {
 public:
  Shortcuts(std::vector<std::pair<ShortcutActivator, IntentPtr>> map, ViewPtr child)
      : shortcuts(std::move(map)), child(std::move(child)) {}
  std::vector<std::pair<ShortcutActivator, IntentPtr>> shortcuts;
  ViewPtr child;
  ViewPtr build(BuildContext& ctx) const override;
};

}  // namespace tk
