#pragma once
// The word characters of completion, word deletion and word navigation: 13 ranges of UTF-16
// code units (digits, ASCII letters, underscore, Hebrew, Arabic, kana, CJK, Hangul...).
// Characters outside the Basic Multilingual Plane are never word characters.
#include <QString>

namespace scrivane {

// Whether the code unit lies in one of the word ranges.
bool isWordChar(char16_t codeUnit);
// A word character that is not a digit 0-9.
bool isWordStartChar(char16_t codeUnit);
// The ranges as a regular-expression class body ("\u0030-\u0039\u0041-..."), made once; callers
// put it between square brackets.
const QString& wordCharClass();

}  // namespace scrivane
