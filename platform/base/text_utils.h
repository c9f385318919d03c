#pragma once
// Small text helpers shared across the app.
#include <QString>
#include <QStringList>
#include <variant>

namespace ks {

// `length` characters drawn uniformly, with the system's secure generator, from a-z, A-Z, 0-9.
QString generateRandomSecret(int length);

// Splits at every run of ",", " " and ";" and drops empty parts. More than one part gives the
// list; otherwise the text itself, unchanged.
std::variant<QString, QStringList> splitByMultipleSeparators(const QString& text);
// The non-empty parts of the same split (always a list).
QStringList splitSeparatorParts(const QString& text);

}  // namespace ks
