#pragma once
// The corner shapes of sheets that pages inside them take: the corners a sheet hands down, the
// bottom sheet's radius and the form sheet's.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <optional>

namespace tessel {

// The corner radii of the sheet below as it draws them now; dependents rebuild when they change.
class SheetCornersScope : public tk::InheritedNotifier {
 public:
  SheetCornersScope(const tk::ValueNotifier<tk::BorderRadius>* corners, tk::ViewPtr child)
      : InheritedNotifier(const_cast<tk::ValueNotifier<tk::BorderRadius>*>(corners), std::move(child)), corners(corners) {}
  // None without a scope; registers a dependency.
  static std::optional<tk::BorderRadius> maybeOf(tk::BuildContext& ctx) {
    auto* s = ctx.dependOn<SheetCornersScope>();
    return s && s->corners ? std::optional<tk::BorderRadius>(s->corners->value()) : std::nullopt;
  }
  const tk::ValueNotifier<tk::BorderRadius>* corners;
};

// A docked bottom sheet's radii on the context's display (floatingSheetRadius at 0).
tk::BorderRadius bottomSheetRadiusOf(tk::BuildContext& ctx);
// Form sheets are rounded superellipses with 34 px corners.
inline tk::BorderRadius formSheetRadius() { return tk::BorderRadius::circular(34); }

}  // namespace tessel
