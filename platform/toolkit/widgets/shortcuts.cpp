/*
 * Turns key events into actions. The built Focus node tries the activators in list order, and the
 * first that accepts the event decides the outcome. The action is then looked up from the focused
 * node's context, so the same key can run different actions as focus moves.
 */
#include "platform/toolkit/widgets/shortcuts.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include <Qt>

namespace tk {

bool SingleActivator::accepts(const KeyEvent& e) const {
  if (e.type == KeyEvent::Type::up) return false;
  if (e.type == KeyEvent::Type::repeat && !includeRepeats) return false;
  Qt::KeyboardModifiers m = e.modifiers & ~Qt::KeypadModifier;
  // Each modifier must equal its flag, so an activator with just control set rejects Ctrl+Shift
  // with the same key.
  auto need = [&](bool want, Qt::KeyboardModifier mod) { return bool(m & mod) == want; };
  return e.key == key && need(control, Qt::ControlModifier) && need(shift, Qt::ShiftModifier) &&
         need(alt, Qt::AltModifier) && need(meta, Qt::MetaModifier);
}

bool CharacterActivator::accepts(const KeyEvent& e) const {
  // Shift is not compared, since it may be needed to type the character itself.
  if (e.type == KeyEvent::Type::up || e.character != character) return false;
  Qt::KeyboardModifiers m = e.modifiers;
  return bool(m & Qt::ControlModifier) == control && bool(m & Qt::AltModifier) == alt && bool(m & Qt::MetaModifier) == meta;
}

ViewPtr Shortcuts::build(BuildContext&) const {
  auto map = shortcuts;
  auto f = mk<Focus>(child);
  f->canRequestFocus = false;
  f->skipTraversal = true;
  f->debugLabel = "Shortcuts";
  f->onKeyEvent = [map](FocusNode& node, const KeyEvent& e) {
    for (auto& [act, intent] : map) {
      if (!act.accepts(e)) continue;
      BuildContext* ctx = FocusManager::instance().primaryFocus() ? FocusManager::instance().primaryFocus()->context : node.context;
      if (!ctx) ctx = node.context;
      if (!ctx) return KeyEventResult::ignored;
      Action* a = Actions::find(*ctx, *intent);
      // A match without an action ends the search too; later entries for the same key are not
      // tried.
      if (!a) return KeyEventResult::ignored;
      a->invoke(*intent);
      return a->consumesKey(*intent) ? KeyEventResult::handled : KeyEventResult::skipRemainingHandlers;
    }
    return KeyEventResult::ignored;
  };
  return f;
}

}  // namespace tk
