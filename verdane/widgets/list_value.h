#pragma once
// The value a list or form row shows at its end, drawn the same way by every row that has one.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <optional>

namespace ks::widgets {

// One line in the list title style, cut with an ellipsis, aligned to the end; in `color`, else
// the muted colour.
tk::ViewPtr listValueText(tk::BuildContext& ctx, const QString& text, std::optional<tk::Color> color = std::nullopt);
// That text and a chevron in the same colour, as wide as they need: a picker row's value. With
// `tooltipWhenCut` a cut text keeps its full text in a tooltip.
tk::ViewPtr listValueWithChevron(tk::BuildContext& ctx, const QString& text, std::optional<tk::Color> color = std::nullopt,
                                 bool tooltipWhenCut = false);

}  // namespace ks::widgets
