#pragma once
// Key events.
#include "platform/toolkit/foundation/geometry.h"
#include <QString>
#include <Qt>
#include <QtGlobal>

namespace tk {

// One key event as the focus tree sees it.
struct KeyEvent {
  enum class Type { down, repeat, up } type = Type::down;
  int key = 0;                  // logical key (Qt::Key)
  quint32 physicalKey = 0;      // native scan code
  QString character;
  Qt::KeyboardModifiers modifiers;
  bool keypad = false;          // numpad Enter is Enter with this flag
  Duration timeStamp{0};
  bool isDownOrRepeat() const { return type != Type::up; }
  bool ctrl() const { return modifiers & Qt::ControlModifier; }
  bool shift() const { return modifiers & Qt::ShiftModifier; }
  bool alt() const { return modifiers & Qt::AltModifier; }
  bool meta() const { return modifiers & Qt::MetaModifier; }
};

}  // namespace tk
