#pragma once
// The corner shapes of sheets that pages inside them take: the corners a sheet hands down, the
// bottom sheet's radius and the form sheet's.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <optional>

namespace tessel {

// The corner radii of the sheet below, as it draws them now.
class SheetCornersScope : public tk::InheritedView {
 public:
  SheetCornersScope(tk::BorderRadius radius, tk::ViewPtr child) : InheritedView(std::move(child)), radius(radius) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const SheetCornersScope&>(old).radius == radius);
  }
  // None without a scope; registers a dependency.
  static std::optional<tk::BorderRadius> maybeOf(tk::BuildContext& ctx) {
    auto* s = ctx.dependOn<SheetCornersScope>();
    return s ? std::optional<tk::BorderRadius>(s->radius) : std::nullopt;
  }
  tk::BorderRadius radius;
};

// A floating bottom sheet follows the display's corners (no inset).
tk::BorderRadius bottomSheetRadiusOf(tk::BuildContext& ctx);
// Form sheets are rounded superellipses with 34 px corners.
inline tk::BorderRadius formSheetRadius() { return tk::BorderRadius::circular(34); }

}  // namespace tessel
