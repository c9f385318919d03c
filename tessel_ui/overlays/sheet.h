#pragma once
// How the app opens a sheet: one call that picks, from the view kind, a bottom snap sheet (the
// narrow mobile view), a modal side sheet, a centred form sheet or a full page (the desktop), and
// for showSnapSheet presents the same content the other way when the window crosses the mobile
// width. Each future completes with the value the sheet is closed with (empty when dismissed).
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace tk {
class ScrollController;
}

namespace tessel {

// What a caller passes when it opens a sheet: bottom sheets use only the detents, side and form
// sheets only the colour.
struct SheetProps {
  std::optional<Color> backgroundColor;
  std::vector<double> detents{0.5625, 0.9};
  bool operator==(const SheetProps&) const = default;
};

// Options of an extended page: `forcePage` opens a full page on the desktop too.
struct ExtendProps {
  bool forcePage = false;
};

using SheetContentBuilder = std::function<tk::ViewPtr(tk::BuildContext&)>;

// A bottom sheet fitting its content in the mobile view, else a side sheet in the props' colour.
rt::Future<std::any> showSheet(SheetContentBuilder builder, tk::BuildContext& ctx, SheetProps props = {});
// A bottom sheet fitting its content in the mobile view, else a form sheet.
rt::Future<std::any> showFormSheet(SheetContentBuilder builder, tk::BuildContext& ctx, SheetProps props = {});
// A full page in the mobile view (and on the desktop when forced), else a side sheet.
rt::Future<std::any> showExtend(tk::BuildContext& ctx, SheetContentBuilder builder, ExtendProps props = {});
// A snap sheet at the default detents (its content gets the sheet's scroll controller) in the
// mobile view, else a side sheet (no controller); re-presented when the view kind changes under it.
rt::Future<std::any> showSnapSheet(tk::BuildContext& ctx,
                                   std::function<tk::ViewPtr(tk::BuildContext&, tk::ScrollController*)> builder);

}  // namespace tessel
