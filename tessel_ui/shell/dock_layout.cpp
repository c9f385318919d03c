/*
 * Works out where the cells of the bar lie and converts between pixels, cell indices and
 * fractional positions. dockLayout picks between equal cells and label-sized ones, and both
 * builders end in the constructor, which derives the centres from the start and the pitches. A
 * pitch is the room a cell takes up in the row, while its lens may be wider and reach into the
 * neighbours. With nonzero pitches positionOf undoes centerAt. cellStart does not check its index.
 */
#include "tessel_ui/shell/dock_layout.h"

#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/widgets/media_query.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessel {

DockLayout::DockLayout(double start, std::vector<double> pitches, std::vector<double> lensWidths)
    : start_(start), pitches_(std::move(pitches)), lensWidths_(std::move(lensWidths)) {
  double at = start_;
  centers_.reserve(pitches_.size());
  for (double p : pitches_) {
    centers_.push_back(at + p / 2);
    at += p;
  }
}

DockLayout DockLayout::even(int count, double width, double cell) {
  if (count <= 0) return DockLayout(4, {}, {});
  if (count == 1) return DockLayout(4, {std::max(width - 8, 0.0)}, {width});
  // This overlap makes the lenses span the width exactly: three cells of 100 in 280 overlap by 10,
  // so the start is 5, the pitch 90, the centres 50, 140 and 230, and the lenses run from 0 to
  // 280.
  const double overlap = (count * cell - width) / (count - 1);
  return DockLayout(overlap / 2, std::vector<double>(count, std::max(cell - overlap, 0.0)), std::vector<double>(count, cell));
}

DockLayout DockLayout::titled(const std::vector<double>& cells, double width, double gap) {
  const double room = std::max(width - gap, 0.0);
  const double total = std::accumulate(cells.begin(), cells.end(), 0.0);
  std::vector<double> pitches;
  if (total > room) {
    pitches = squeeze(cells, room);
  } else {
    for (double c : cells) pitches.push_back(total > 0 ? c * room / total : 0);
  }
  std::vector<double> lens;
  for (double p : pitches) lens.push_back(p + gap);
  return DockLayout(gap / 2, pitches, lens);
}

std::vector<double> DockLayout::squeeze(const std::vector<double>& cells, double room) {
  const int n = int(cells.size());
  if (n == 0) return {};
  const double floor = std::min(room / n, 32.0);
  std::vector<double> sorted = cells;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  double sum = 0, b = 0;
  for (int i = 1; i <= n; ++i) {
    sum += sorted[i - 1];
    // b is the cut that fits the room if the i widest cells pay it and the others sit at the
    // floor. For 100, 60 and 40 in 150 the floor is 32: i = 1 gives 14, which leaves 60 above the
    // floor, i = 2 gives 21, which puts 40 below it, and the result is 79, 39 and 32.
    b = (sum - (room - (n - i) * floor)) / i;
    if (i == n || sorted[i] - b <= floor) break;
  }
  std::vector<double> out;
  for (double c : cells) out.push_back(std::max(c - b, floor));
  return out;
}

double DockLayout::cellStart(int i) const { return centers_[i] - pitches_[i] / 2; }

double DockLayout::pitchAt(double x) const {
  const int len = count();
  if (len < 2) return len == 0 ? 1 : pitches_[0];
  const int i = std::clamp(int(std::floor(x)), 0, len - 2);
  return centers_[i + 1] - centers_[i];
}

double DockLayout::centerAt(double x) const {
  const int len = count();
  if (len == 0) return 0;
  if (len == 1) return centers_[0] + x * pitches_[0];
  // Only the index is clamped, so a position past either end continues along the nearest segment:
  // with centres 50, 140 and 230, -0.5 gives 5.
  const int i = std::clamp(int(std::floor(x)), 0, len - 2);
  return centers_[i] + (x - i) * pitchAt(x);
}

double DockLayout::lensAt(double x) const {
  const int len = count();
  if (len == 0) return 0;
  const double v = std::clamp(x, 0.0, double(len - 1));
  const int i = int(std::floor(v));
  if (i < len - 1) return lensWidths_[i] + (lensWidths_[i + 1] - lensWidths_[i]) * (v - i);
  return lensWidths_[len - 1];
}

int DockLayout::indexAt(double px) const {
  const int len = count();
  double a = start_;
  for (int i = 0; i < len - 1; ++i) {
    a += pitches_[i];
    if (px < a) return i;
  }
  return std::max(len - 1, 0);
}

double DockLayout::positionOf(double px) const {
  const int len = count();
  if (len == 0) return 0;
  if (len == 1) return (px - centers_[0]) / pitchAt(0);
  int i = 0;
  while (i < len - 2 && px > centers_[i + 1]) ++i;
  return i + (px - centers_[i]) / pitchAt(i);
}

tk::Rect DockLayout::lensRect(double height, double lift, double position, double jelly) const {
  const double w = (lensAt(position) + 16 * lift) * (1 + jelly);
  // A jelly of 0.1 makes the lens 10 % wider and 14 % lower; a full lift alone makes it stick out
  // 8 px above and below the bar.
  const double h = (height + 16 * lift) * (1 - 1.4 * jelly);
  const double cx = centerAt(position), cy = height / 2;
  return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

namespace {
struct Shape {
  double loose, most, reach, rest, slack;
};
}  // namespace

DockLayout dockLayout(const std::vector<double>& labelWidths, double width) {
  const int n = int(labelWidths.size());
  // This cell width yields an overlap of 8 in even(); the max keeps an empty list from dividing by
  // zero.
  if (n < 4) return DockLayout::even(n, width, ((n - 1) * 8 + width) / std::max(n, 1));
  const double maxLabel = *std::max_element(labelWidths.begin(), labelWidths.end());
  std::vector<double> cells;
  for (double w : labelWidths) cells.push_back(std::max(w + 12, 54.0));
  const bool compact = maxLabel + 12 <= 54;
  const Shape s = n == 4 ? Shape{28, 22, 40, compact ? 40.0 / 3 : 28.0 / 3, 82} : Shape{22, 20, 34, 8.25, 78};
  if (width < std::accumulate(cells.begin(), cells.end(), 0.0) + s.slack) return DockLayout::titled(cells, width, 8.25);
  double cell = std::max((s.rest * (n - 1) + width) / n, maxLabel + s.reach);
  const double overlap = (n * cell - width) / (n - 1);
  if (overlap > s.most) return DockLayout::titled(cells, width, s.loose);
  // This runs after the overlap check and may pass its limit: four 40 px labels in 300 get a cell
  // of 85 with an overlap of 13.3, then 94 with 25.3, above the 22 allowed there.
  if (n == 4 && compact) cell = std::max(cell, 94.0);
  return DockLayout::even(n, width, cell);
}

std::pair<double, double> measureDockLabel(tk::BuildContext& ctx, const QString& label, const tk::TextStyle& style) {
  tk::TextPainter p;
  p.setText(tk::TextSpan(label, style));
  p.setTextScaler(tk::MediaQuery::textScalerOf(ctx));
  p.setMaxLines(1);
  p.layout();
  return {p.height(), p.width()};
}

}  // namespace tessel
