#pragma once
// The scrim behind a floating header, and the drag handle and tool bar at the top of a compact sheet.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

namespace tessel {

// Lays a fading scrim behind `child`: `color` at 0.9 over the solid fraction of the header, then
// easing out to nothing `overhang` below the header. The scrim takes no pointers.
class FloatingHeader : public tk::StatelessView {
 public:
  FloatingHeader(tk::Color color, double solidFraction, double overhang, tk::ViewPtr child)
      : color(color), solidFraction(solidFraction), overhang(overhang), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Color color;
  double solidFraction;
  double overhang;
  tk::ViewPtr child;
};

// The stops of the scrim over the header's height plus the overhang (`total`): (offset, alpha).
std::vector<std::pair<double, double>> floatingHeaderStops(double total, double overhang, double solidFraction);

// A bar 28 x 4 in the scheme's onSurfaceVariant, rounded, centred with 6 above it.
class SheetDragHandle : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The tool bar of a compact sheet: a drag handle (bottom sheets) or 10 of space, the bar, 10 of
// space; 68 high with a 48 bar.
class SheetToolBar : public tk::StatelessView {
 public:
  SheetToolBar(tk::ViewPtr bar, bool bottomSheet) : bar(std::move(bar)), bottomSheet(bottomSheet) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr bar;
  bool bottomSheet;
};

}  // namespace tessel
