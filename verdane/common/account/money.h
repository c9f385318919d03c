#pragma once
// Panel money as the user sees and types it: amounts are integers in the currency's smallest
// unit (cents), written the same way in every language.
#include <QString>
#include <cstdint>
#include <optional>

namespace ks::account {

// The panel's symbol immediately followed by minorUnits / 100 with exactly two decimals and no
// grouping: ("¥", 1990) gives "¥19.90", ("$", 5) "$0.05"; a negative amount keeps its sign
// after the symbol: -150 gives "¥-1.50". Callers that show a magnitude pass the absolute value.
QString formatMoney(const QString& symbol, int64_t minorUnits);

// A typed decimal amount in minor units: the trimmed text is an optional sign, digits and at
// most one decimal point ("12", "12.5", ".5", "5."); the result is the nearest integer to
// value x 100, a half going away from zero ("12.345" gives 1235, "0.1" gives 10, "-0.005" gives -1).
// Anything else (empty, letters, exponents, grouping, a second point, beyond int64) gives none.
std::optional<int64_t> parseMoneyText(const QString& text);

}  // namespace ks::account
