#include "platform/toolkit/services/text_editing.h"
#include <QString>
#include <algorithm>

namespace tk {

TextEditingValue TextEditingValue::replaced(int start, int end, const QString& with) const {
  start = std::clamp(start, 0, int(text.size()));
  end = std::clamp(end, start, int(text.size()));
  TextEditingValue v;
  v.text = text.left(start) + with + text.mid(end);
  v.selection = TextSelection::collapsed(start + int(with.size()));
  return v;
}

TextEditingDelta TextEditingDelta::between(const TextEditingValue& a, const TextEditingValue& b) {
  TextEditingDelta d;
  d.oldText = a.text;
  d.selection = b.selection;
  d.composing = b.composing;
  int pre = 0, na = int(a.text.size()), nb = int(b.text.size());
  while (pre < na && pre < nb && a.text[pre] == b.text[pre]) ++pre;
  int suf = 0;
  while (suf < na - pre && suf < nb - pre && a.text[na - 1 - suf] == b.text[nb - 1 - suf]) ++suf;
  d.replaced = {pre, na - suf};
  d.textInserted = b.text.mid(pre, nb - suf - pre);
  if (a.text == b.text) d.kind = Kind::nonText;
  else if (d.replaced.isCollapsed()) d.kind = Kind::insertion;
  else if (d.textInserted.isEmpty()) d.kind = Kind::deletion;
  else d.kind = Kind::replacement;
  return d;
}

TextEditingValue TextEditingDelta::apply(const TextEditingValue& v) const {
  TextEditingValue r;
  r.text = v.text;
  if (kind != Kind::nonText) r.text = v.text.left(replaced.start) + textInserted + v.text.mid(replaced.end);
  r.selection = selection;
  r.composing = composing;
  return r;
}

}  // namespace tk
