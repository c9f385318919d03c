/*
 * Computes the picker's colours and turns points and text into colours, keeping no state beyond
 * two tables built on first call. gridCellAt and markedCell go opposite ways between the grid and
 * a colour, and both speak in (row, column) order; hexDigitsOf and parseHex undo each other for
 * opaque colours.
 */
#include "verdane/widgets/palette.h"

#include "tessel_ui/theme/hct/hct.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace ks::widgets::palette {

namespace {

tk::Color opaque(uint32_t argb) { return tk::Color::fromARGB32(0xFF000000u | (argb & 0xFFFFFFu)); }

}  // namespace

const Grid& gridRows() {
  static const Grid grid = [] {
    Grid g;
    // The steps are 100/11, so column 0 has tone 100 and column 11 has tone 0, both ends included.
    for (int i = 0; i < kColumns; ++i) g[0][size_t(i)] = opaque(tessel::HctSolver::solveToInt(0, 0, 100 - i * 100.0 / 11));
    constexpr std::array<double, 9> tones{25, 33, 41, 49, 57, 65, 73, 81, 89};
    constexpr std::array<double, kColumns> hues{230, 262, 285, 310, 340, 20, 40, 60, 80, 100, 120, 145};
    // Chroma 200 is more than sRGB can show, so the solver gives the strongest colour it can at
    // that hue and tone.
    for (size_t r = 0; r < tones.size(); ++r)
      for (size_t c = 0; c < hues.size(); ++c) g[r + 1][c] = opaque(tessel::HctSolver::solveToInt(hues[c], 200, tones[r]));
    return g;
  }();
  return grid;
}

std::pair<int, int> gridCellAt(tk::Offset at, tk::Size size) {
  // On a 240 by 200 grid, (50, 30) gives 2.5 and 1.5, so row 1, column 2; the far corner gives 12
  // and 10, clamped to 11 and 9.
  int col = int(std::floor(at.dx / size.width * kColumns));
  int row = int(std::floor(at.dy / size.height * kRows));
  return {std::clamp(row, 0, kRows - 1), std::clamp(col, 0, kColumns - 1)};
}

std::optional<std::pair<int, int>> markedCell(const tk::Color& c) {
  std::optional<std::pair<int, int>> found;
  // The comparison includes alpha and the cells are opaque, so a translucent colour finds no cell.
  const uint32_t want = c.qt().rgba();
  for (int r = 0; r < kRows; ++r)
    for (int col = 0; col < kColumns; ++col)
      if (gridRows()[size_t(r)][size_t(col)].qt().rgba() == want) found = std::make_pair(r, col);
  return found;
}

tk::Color spectrumColorAt(tk::Offset at, tk::Size size) {
  double hue = at.dx / size.width * 360;
  // Zero over a zero width is NaN, which clamp would let through.
  if (std::isnan(hue)) hue = 359.99;
  hue = std::clamp(hue, 0.0, 359.99);
  const double lightness = std::clamp(1 - at.dy / size.height, 0.0, 1.0);
  return tk::Color::fromQt(QColor::fromHslF(float(hue / 360), 1.0f, float(lightness)));
}

const std::vector<tk::Color>& spectrumHues() {
  static const std::vector<tk::Color> hues = [] {
    std::vector<tk::Color> out;
    // 360 degrees is 0 again; Qt takes hues below one turn only.
    for (int i = 0; i <= 6; ++i) out.push_back(tk::Color::fromQt(QColor::fromHslF(float((i * 60) % 360) / 360.0f, 1.0f, 0.5f)));
    return out;
  }();
  return hues;
}

QString hexDigitsOf(const tk::Color& c) {
  const QColor q = c.qt();
  return QString::asprintf("%02X%02X%02X", q.red(), q.green(), q.blue());
}

std::optional<tk::Color> parseHex(const QString& text) {
  if (text.size() != 6) return std::nullopt;
  bool ok = false;
  const uint v = text.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // Only ASCII digits: QChar::isDigit takes any script's, which the field never keeps.
  for (QChar ch : text)
    if (!(ch >= u'0' && ch <= u'9') && !QStringLiteral("abcdefABCDEF").contains(ch)) return std::nullopt;
  // "4A90E2" parses to 0x4A90E2 and leaves as 0xFF4A90E2.
  return opaque(v);
}

}  // namespace ks::widgets::palette
