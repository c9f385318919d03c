/*
 * Settles a glyph's colour, size and fill, then lays out a painter for them in a square box. Each
 * value is looked for on the icon first and in the ambient icon theme next; a missing colour is an
 * error, while size and fill have defaults.
 */
#include "tessel_ui/surfaces/icons/glyph_icon.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/surfaces/icons/glyph_painter.h"
#include "tessel_ui/theme/theme.h"

#include "platform/base/errors.h"

namespace tessel {

tk::ViewPtr GlyphIcon::build(tk::BuildContext& ctx) const {
  const IconThemeData ambient = IconThemeScope::of(ctx);
  const std::optional<tk::Color> chosen = color ? color : ambient.color ? ambient.color : Theme::of(ctx)->iconTheme().color;
  if (!chosen) throw ks::StateError(QStringLiteral("A glyph icon needs a colour: its own or the icon theme's"));
  // The ambient opacity applies to the icon's own colour as well.
  const tk::Color c = chosen->withAlphaScaled(ambient.opacity.value_or(1.0));
  const double side = size ? *size : ambient.size.value_or(24);
  const double f = fill ? *fill : ambient.fill.value_or(0);
  auto paint = tk::mk<tk::CustomPaint>(std::make_shared<GlyphPainter>(glyph, f, c), nullptr, tk::Size{side, side});
  tk::ViewPtr box = tk::mk<tk::SizedBox>(side, side, tk::mk<tk::Center>(paint));
  // A null glyph is let through: the painter draws nothing for it, and the box still takes its
  // space.
  if (glyph && glyph->mirrored && tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl)
    box = tk::mk<tk::Transform>(tk::Matrix4::scale(-1, 1), box);
  return box;
}

}  // namespace tessel
