/*
 * Answers word-character questions from one table of inclusive code-unit ranges. The membership
 * test and the regular-expression class text both read it, so a range added there reaches both.
 */
#include "scrivane/word_chars.h"
#include <array>
#include <utility>

namespace scrivane {

namespace {
// Keep the pairs ascending: isWordChar gives up at the first range that starts above the unit, so
// ':' (0x3A) fails at 0x41.
constexpr std::array<std::pair<char16_t, char16_t>, 13> kRanges{{
    {0x0030, 0x0039}, {0x0041, 0x005A}, {0x005F, 0x005F}, {0x0061, 0x007A}, {0x0590, 0x05FF},
    {0x0600, 0x06FF}, {0x08A0, 0x08FF}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF},
}};
}  // namespace

bool isWordChar(char16_t u) {
  for (const auto& [lo, hi] : kRanges) {
    if (u < lo) return false;  // ascending ranges: nothing later can hold it
    if (u <= hi) return true;
  }
  return false;
}

bool isWordStartChar(char16_t u) { return isWordChar(u) && !(u >= 0x30 && u <= 0x39); }

const QString& wordCharClass() {
  static const QString cls = [] {
    QString s;
    auto hex = [](char16_t v) { return QStringLiteral("%1").arg(int(v), 4, 16, QLatin1Char('0')); };
    for (const auto& [lo, hi] : kRanges) s += QStringLiteral("\\u") + hex(lo) + QStringLiteral("-\\u") + hex(hi);
    return s;
  }();
  return cls;
}

}  // namespace scrivane
