#pragma once
// Regular-expression patterns written for engines whose `\s` is any Unicode white space, read by
// QRegularExpression, whose `\s` is ASCII only.
#include <QString>

namespace ks {

// The pattern with every `\s` (and `\S` outside a class) standing for any white space: a
// no-break or ideographic space pasted from a web page counts as a blank. Letters, digits and
// word edges stay ASCII.
QString withUnicodeSpaces(const QString& pattern);

}  // namespace ks
