#pragma once
// The controller of an editable text's value.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/services/text_editing.h"
#include <QString>

namespace tk {

// Holds an editable's value; setting text puts the caret at its end. Owned by the caller.
class TextEditingController : public ValueNotifier<TextEditingValue> {
 public:
  explicit TextEditingController(QString text = {})
      : ValueNotifier<TextEditingValue>({text, TextSelection::collapsed(int(text.size()))}) {}
  QString text() const { return value().text; }
  void setText(const QString& t) { setValue({t, TextSelection::collapsed(int(t.size()))}); }
  TextSelection selection() const { return value().selection; }
  void setSelection(TextSelection s) {
    auto v = value();
    v.selection = s;
    setValue(v);
  }
  void clear() { setValue({}); }
};

}  // namespace tk
