/*
 * Composes small button views out of the kit's buttons, themes and press effects. Two wrappers
 * restyle the buttons inside their child by merging a ButtonTheme around it; the other views build
 * one button and hand it the caller's texts and callbacks. The entry button combines both ways.
 */
#include "tessel_ui/overlays/common_button.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

namespace tessel {

tk::ViewPtr ElasticButton::build(tk::BuildContext&) const {
  ButtonStyle noTint;
  noTint.pressLook = PressLook::none;
  // The same tint-free style fills all four slots of the theme data, so the kinds of button behind
  // them lose the tint alike.
  ButtonThemeData data{noTint, noTint, noTint, noTint};
  auto press = tk::mk<ElasticPress>(ButtonTheme::merge(child, data));
  press->enabled = true;
  press->growth = 16;
  return press;
}

tk::ViewPtr MinFilledButtonTheme::build(tk::BuildContext&) const {
  ButtonStyle compact;
  compact.padding = tk::EdgeInsets::symmetric(8, 0);
  compact.visualDensity = VisualDensity::compact();
  compact.tapTargetSize = TapTargetSize::shrinkWrap;
  ButtonThemeData data;
  // Just the filled slot is set; the other slots keep their empty defaults.
  data.filled = compact;
  return ButtonTheme::merge(child, data);
}

tk::ViewPtr EntryButton::build(tk::BuildContext&) const {
  auto icon = tk::mk<GlyphIcon>(add ? ButtonGlyphs::add() : ButtonGlyphs::remove());
  icon->size = 24;
  auto b = tk::mk<IconButton>(icon, onPressed);
  b->iconSize = 24;
  b->padding = tk::EdgeInsets{};
  b->tooltip = tooltip;
  return tk::mk<MinIconButtonTheme>(tk::mk<ElasticButton>(b));
}

tk::ViewPtr InfoMessageButton::build(tk::BuildContext& ctx) const {
  auto icon = tk::mk<GlyphIcon>(ButtonGlyphs::info());
  icon->fill = 1;
  icon->size = glyphSize * ContextMetrics::adaptiveScaleOf(ctx);
  icon->color = Theme::of(ctx)->colorScheme()->error;
  // The handler holds copies instead of pointing at this view, which a rebuild may replace while
  // the button lives on.
  auto show = showMessage;
  QString message = this->message, title = tooltip;
  // This element's context: it lives as long as the button can be pressed.
  tk::BuildContext* context = &ctx;
  auto b = tk::mk<IconButton>(icon, [show, message, title, context] {
    tk::BuildContext& c = *context;
    if (show) {
      show(c, message);
      return;
    }
    // The returned future goes unused: the handler does not wait for the alert to close.
    auto shown = showFloatingDialog(tk::mk<AlertDialog>(title, tk::mk<tk::Text>(message)), c);
  });
  b->tooltip = tooltip;
  return tk::mk<MinIconButtonTheme>(b);
}

tk::ViewPtr DetailButton::build(tk::BuildContext&) const {
  auto b = tk::mk<IconButton>(tk::mk<GlyphIcon>(glyph), onPressed);
  b->tooltip = tooltip;
  // The tight 48 x 48 box would stretch the button; the centring view between them lets it keep
  // its own size.
  return tk::mk<tk::SizedBox>(48, 48, tk::mk<tk::Center>(b));
}

tk::ViewPtr DetailMenuButton::build(tk::BuildContext& ctx) const {
  // A bar action with a menu is the menu's anchor: a press opens it at once for press-and-slide.
  IconButtonData d;
  d.glyph = ButtonGlyphs::more();
  d.tooltip = uiLocalizationsOf(ctx).more();
  d.menuItems = itemsBuilder;
  return tk::mk<AppBarActionButton>(d);
}

}  // namespace tessel
