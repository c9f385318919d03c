#pragma once
// The colour picker's rules: the fixed grid of tones and hues, picks on the grid and the
// hue-lightness spectrum, and the six hexadecimal digits of the hex field.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/services/text_formatter.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace ks::widgets::palette {

inline constexpr int kColumns = 12;
inline constexpr int kRows = 10;
using Grid = std::array<std::array<tk::Color, kColumns>, kRows>;

// Built once: a grey ramp from white, then nine rows of tones 25 to 89 over twelve hues.
const Grid& gridRows();
// The cell under (x, y) in a grid of `size`, clamped into the grid.
std::pair<int, int> gridCellAt(tk::Offset at, tk::Size size);
// The last cell (row-major) whose colour equals `c`; none when no cell does.
std::optional<std::pair<int, int>> markedCell(const tk::Color& c);

// A pick on the spectrum at (x, y) in `size`: full saturation, hue by x (0 to 359.99), lightness
// by y (white at the top, black at the bottom).
tk::Color spectrumColorAt(tk::Offset at, tk::Size size);
// The spectrum's hues left to right: 0, 60, ..., 360 degrees at full saturation and half lightness,
// so both ends are pure red.
const std::vector<tk::Color>& spectrumHues();

// "RRGGBB" in upper case, alpha dropped.
QString hexDigitsOf(const tk::Color& c);
// Exactly six hexadecimal digits, either case, as an opaque colour; none otherwise.
std::optional<tk::Color> parseHex(const QString& text);

}  // namespace ks::widgets::palette
