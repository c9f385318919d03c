#pragma once
// The geometry of the floating navigation bar: how wide each destination's cell is and where the
// lens lies. Positions are fractional destination indices (0 the centre of the first cell, 1.5
// half-way between the second and third); lengths are logical pixels from the start edge of the
// bar's inner area in reading order.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"

#include <QString>
#include <vector>

namespace tk {
class BuildContext;
}

namespace tessel {

// An immutable layout, compared by value.
class DockLayout {
 public:
  DockLayout() = default;
  DockLayout(double start, std::vector<double> pitches, std::vector<double> lensWidths);

  // Cells that share the width equally, their lenses `cell` wide and overlapping.
  static DockLayout even(int count, double width, double cell);
  // Cells sized by their labels, filling `width` less `gap`, squeezed when they do not fit.
  static DockLayout titled(const std::vector<double>& cells, double width, double gap);
  // Takes one common amount off every cell, never below min(room / n, 32).
  static std::vector<double> squeeze(const std::vector<double>& cells, double room);

  double start() const { return start_; }
  const std::vector<double>& pitches() const { return pitches_; }
  const std::vector<double>& lensWidths() const { return lensWidths_; }
  const std::vector<double>& centers() const { return centers_; }
  int count() const { return int(pitches_.size()); }

  double cellStart(int i) const;
  double centerAt(double position) const;
  double pitchAt(double position) const;
  double lensAt(double position) const;
  int indexAt(double px) const;
  double positionOf(double px) const;
  // The lens for a bar `height` high: grown by 16 at a full lift, widened and flattened by jelly.
  tk::Rect lensRect(double height, double lift, double position, double jelly) const;

  bool operator==(const DockLayout& o) const {
    return start_ == o.start_ && pitches_ == o.pitches_ && lensWidths_ == o.lensWidths_;
  }

 private:
  double start_ = 4;
  std::vector<double> pitches_, lensWidths_, centers_;
};

// The layout for labels of these widths in an inner width.
DockLayout dockLayout(const std::vector<double>& labelWidths, double width);

// A label laid out on one line in `style` with the context's text scale: (height, width).
std::pair<double, double> measureDockLabel(tk::BuildContext& ctx, const QString& label, const tk::TextStyle& style);

}  // namespace tessel
