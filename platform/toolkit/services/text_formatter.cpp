#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/services/text_editing.h"
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

TextEditingValue LengthLimitingTextInputFormatter::formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const {
  if (maxLength < 0 || TextPainter::graphemeCount(n.text) <= maxLength) return n;
  // Composing text may run over until it is committed.
  if (n.composing.isValid() && !n.composing.isCollapsed()) return n;
  if (TextPainter::graphemeCount(o.text) >= maxLength && o.text.size() <= n.text.size() && !o.composing.isValid()) return o;
  int cut = 0;
  for (int i = 0; i < maxLength; ++i) cut = TextPainter::nextGrapheme(n.text, cut);
  TextEditingValue v;
  v.text = n.text.left(cut);
  v.selection = TextSelection::collapsed(std::min(n.selection.extentOffset, cut));
  return v;
}

TextEditingValue FilteringTextInputFormatter::formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const {
  QString out;
  int caret = n.selection.extentOffset, base = n.selection.baseOffset;
  int newCaret = caret, newBase = base;
  int pos = 0;
  auto keep = [&](int from, int to) { out += n.text.mid(from, to - from); };
  auto it = pattern.globalMatch(n.text);
  std::vector<std::pair<int, int>> matches;
  while (it.hasNext()) {
    auto m = it.next();
    if (m.capturedLength() == 0) continue;
    matches.push_back({int(m.capturedStart()), int(m.capturedEnd())});
  }
  auto adjust = [&](int removedFrom, int removedTo, int added) {
    auto fix = [&](int& p, int orig) {
      if (orig >= removedTo) p += added - (removedTo - removedFrom);
      else if (orig > removedFrom) p += (removedFrom - orig) + std::min(added, orig - removedFrom);
    };
    fix(newCaret, caret);
    fix(newBase, base);
  };
  if (allow) {
    for (auto [s, e] : matches) {
      if (s > pos) {
        out += replacement;
        adjust(pos, s, int(replacement.size()));
      }
      keep(s, e);
      pos = e;
    }
    if (pos < n.text.size()) {
      out += replacement;
      adjust(pos, int(n.text.size()), int(replacement.size()));
    }
  } else {
    for (auto [s, e] : matches) {
      keep(pos, s);
      out += replacement;
      adjust(s, e, int(replacement.size()));
      pos = e;
    }
    keep(pos, int(n.text.size()));
  }
  (void)o;
  TextEditingValue v;
  v.text = out;
  v.selection = {std::clamp(newBase, 0, int(out.size())), std::clamp(newCaret, 0, int(out.size()))};
  return v;
}

FormatterPtr FilteringTextInputFormatter::digitsOnly() {
  return std::make_shared<FilteringTextInputFormatter>(QRegularExpression("[0-9]"), true);
}

FormatterPtr FilteringTextInputFormatter::singleLine() {
  return std::make_shared<FilteringTextInputFormatter>(QRegularExpression("\n"), false);
}

FormatterPtr FilteringTextInputFormatter::wholeMatch(QRegularExpression p) {
  return std::make_shared<FunctionFormatter>([p](const TextEditingValue& o, const TextEditingValue& n) {
    return p.match(n.text).hasMatch() ? n : o;
  });
}

TextEditingValue applyFormatters(const std::vector<FormatterPtr>& fs, const TextEditingValue& o, const TextEditingValue& n) {
  TextEditingValue v = n;
  for (auto& f : fs) {
    TextEditingValue next = f->formatEditUpdate(o, v);
    // A formatter that left the text alone keeps the composing range.
    if (next.text == v.text && !next.composing.isValid()) next.composing = v.composing;
    v = next;
  }
  return v;
}

}  // namespace tk
