#include "platform/base/unicode_spaces.h"

namespace ks {

QString withUnicodeSpaces(const QString& pattern) {
  // The ASCII blanks and controls, then every space separator, the line and paragraph
  // separators and the byte-order mark.
  static const QString items =
      QStringLiteral(R"(\s\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff})");
  QString out;
  bool inClass = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
      const QChar next = pattern[++i];
      if (next == QLatin1Char('s')) {
        out += inClass ? items : QStringLiteral("[") + items + QStringLiteral("]");
      } else if (next == QLatin1Char('S') && !inClass) {
        out += QStringLiteral("[^") + items + QStringLiteral("]");
      } else {
        out += c;
        out += next;
      }
      continue;
    }
    if (c == QLatin1Char('[')) inClass = true;
    else if (c == QLatin1Char(']')) inClass = false;
    out += c;
  }
  return out;
}

}  // namespace ks
