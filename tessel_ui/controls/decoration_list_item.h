#pragma once
// DecorationListItem: a ListRow on the kit's pressable card, rounded by its place in the group,
// with a device-pixel hairline under it while the next row belongs to the same group. The line
// hides next to a pressed, focused or error row. Also two small boxes the list pieces use.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "tessel_ui/controls/list_row.h"
#include <optional>

namespace tessel {

class DecorationListItem : public tk::StatefulView {
 public:
  explicit DecorationListItem(tk::ViewPtr title) : title(std::move(title)) {}
  tk::ViewPtr title, subtitle, leading, trailing;
  std::optional<bool> selected;
  std::optional<double> gap, minVerticalPadding, minHeight;
  std::optional<tk::EdgeInsets> padding;
  tk::Fn<void()> onTap;
  bool error = false;
  bool separated = true;
  std::unique_ptr<tk::StateBase> createState() const override;
};

namespace list_item {
// The separator's thickness: a whole number of device pixels (0.75 logical, rounded), at least one.
double separatorThickness(double devicePixelRatio);
// How far, in device pixels, a bottom edge at device row `deviceY` passes a pixel boundary
// (within 0.001 below one counts as on it); none off the grid (infinite or NaN).
std::optional<double> pixelOverhang(double deviceY);
// Keeps a painted separator on the pixel grid once it comes to rest: a row moved by a fraction of
// a pixel without repainting (a scroll of its layer) is watched for one more check, then
// repainted once where it stays.
struct PixelAlignment {
  enum class Step { none, checkAgain, repaint };
  std::optional<double> painted;   // the overhang the line was last painted with; none: no line
  std::optional<double> observed;  // the differing overhang the last check saw
  bool repainted = false;          // already repainted for the observed place; a paint clears it
  Step check(std::optional<double> current);
};
// The vertical padding of a single-line row held below the standard height by `minHeight`.
std::optional<double> verticalPadding(std::optional<double> minVerticalPadding, bool hasMinHeight, bool hasSubtitle,
                                      double rowHeight, double standardHeight);
}  // namespace list_item

// Gives its child a tight height equal to a finite incoming maximum height.
class FillsBoundedHeight : public tk::SingleChildRenderObjectView {
 public:
  explicit FillsBoundedHeight(tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
};

// Lets its child overhang the box's bottom by `hang` (section footers over what follows).
class HangingBottom : public tk::SingleChildRenderObjectView {
 public:
  HangingBottom(double hang, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), hang(hang) {}
  double hang;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

}  // namespace tessel
