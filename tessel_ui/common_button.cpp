/*
 * Builds small ready-made buttons from the kit's icon buttons, glyphs and theme scopes. The glyph
 * functions build their shape on the first call and return the same shared object afterwards. The
 * theme views hand their style down through ButtonTheme::merge instead of setting it on the child,
 * so it reaches buttons deeper in the tree and combines with the styles of outer scopes.
 */
#include "tessel_ui/common_button.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app_bar.h"
#include "tessel_ui/button.h"
#include "tessel_ui/button_theme.h"
#include "tessel_ui/dialog.h"
#include "tessel_ui/elastic_press.h"
#include "tessel_ui/icons/glyph_icon.h"
#include "tessel_ui/measure.h"
#include "tessel_ui/scopes.h"
#include "tessel_ui/theme.h"
#include "tessel_ui/ui_localizations.h"

namespace tessel {

namespace ButtonGlyphs {

namespace {
GlyphShapePtr stroke(double x1, double y1, double x2, double y2) {
  return std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{x1, y1, 0}, {x2, y2, 0}}, false);
}
GlyphShapePtr body() { return std::make_shared<GlyphCircle>(12, 12, 8.8, GlyphRole::body); }
GlyphPtr make(std::vector<GlyphShapePtr> s) { return std::make_shared<const Glyph>(std::move(s)); }
}  // namespace

const GlyphPtr& add() {
  // The strokes run from 7.8 to 16.2, 4.2 to each side of the centre at 12, which keeps them
  // inside the ring of radius 8.8.
  static const GlyphPtr g = make({body(), std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{12, 7.8, 0}, {12, 16.2, 0}},
                                                                           false, GlyphRole::detail),
                                  std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{7.8, 12, 0}, {16.2, 12, 0}}, false,
                                                                  GlyphRole::detail)});
  return g;
}
const GlyphPtr& remove() {
  static const GlyphPtr g = make({body(), std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{7.8, 12, 0}, {16.2, 12, 0}},
                                                                           false, GlyphRole::detail)});
  return g;
}
const GlyphPtr& info() {
  static const GlyphPtr g =
      make({body(), std::make_shared<GlyphCircle>(12, 7.5, 1.4, GlyphRole::detail, true),
            std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{12, 11.8, 0}, {12, 16.7, 0}}, false, GlyphRole::detail)});
  return g;
}
const GlyphPtr& more() {
  // The dots sit 7.8 apart around the centre at 12.
  static const GlyphPtr g = make({std::make_shared<GlyphCircle>(12, 4.2, 1.65, GlyphRole::line, true),
                                  std::make_shared<GlyphCircle>(12, 12, 1.65, GlyphRole::line, true),
                                  std::make_shared<GlyphCircle>(12, 19.8, 1.65, GlyphRole::line, true)});
  return g;
}
const GlyphPtr& close() {
  static const GlyphPtr g = make({stroke(6, 6, 18, 18), stroke(18, 6, 6, 18)});
  return g;
}

}  // namespace ButtonGlyphs

tk::ViewPtr ElasticButton::build(tk::BuildContext&) const {
  ButtonStyle noTint;
  noTint.pressLook = PressLook::none;
  // Covers all four families, since the child may hold any of them. Fields left unset keep what
  // outer scopes gave them.
  ButtonThemeData data{noTint, noTint, noTint, noTint};
  auto press = tk::mk<ElasticPress>(ButtonTheme::merge(child, data));
  press->enabled = true;
  press->swell = 16;
  return press;
}

tk::ViewPtr MinFilledButtonTheme::build(tk::BuildContext&) const {
  ButtonStyle compact;
  compact.padding = tk::EdgeInsets::symmetric(8, 0);
  compact.visualDensity = VisualDensity::compact();
  compact.tapTargetSize = TapTargetSize::shrinkWrap;
  ButtonThemeData data;
  // Only the filled family is set, so the other buttons below keep their inherited style.
  data.filled = compact;
  return ButtonTheme::merge(child, data);
}

tk::ViewPtr EntryButton::build(tk::BuildContext&) const {
  // Here `add` is the view's own flag; the qualified name reaches the glyph function.
  auto icon = tk::mk<GlyphIcon>(add ? ButtonGlyphs::add() : ButtonGlyphs::remove());
  icon->size = 24;
  auto b = tk::mk<IconButton>(icon, onPressed);
  // Matches the glyph's size above; change the two together.
  b->iconSize = 24;
  b->padding = tk::EdgeInsets{};
  b->tooltip = tooltip;
  // The compact theme is outermost, so the elastic button merges its style over it and wins where
  // both set a field.
  return tk::mk<MinIconButtonTheme>(tk::mk<ElasticButton>(b));
}

tk::ViewPtr InfoMessageButton::build(tk::BuildContext& ctx) const {
  auto icon = tk::mk<GlyphIcon>(ButtonGlyphs::info());
  icon->fill = 1;
  // Grows with the damped text scale: at 1.25 the glyph is 25 wide.
  icon->size = 20 * ContextMetrics::adaptiveScaleOf(ctx);
  icon->color = Theme::of(ctx)->colorScheme()->error;
  // The closure takes copies instead of `this`, because a rebuild may replace the view object
  // while its element lives on.
  auto show = showMessage;
  QString message = this->message, title = tooltip;
  // This element's context: it lives as long as the button can be pressed.
  tk::BuildContext* context = &ctx;
  auto b = tk::mk<IconButton>(icon, [show, message, title, context] {
    tk::BuildContext& c = *context;
    if (show) {
      // A given showMessage replaces the dialog entirely; without one, the tooltip text serves as
      // the dialog's title.
      show(c, message);
      return;
    }
    auto shown = showFloatingDialog(tk::mk<AlertDialog>(title, tk::mk<tk::Text>(message)), c);
  });
  b->tooltip = tooltip;
  return tk::mk<MinIconButtonTheme>(b);
}

tk::ViewPtr DetailButton::build(tk::BuildContext&) const {
  auto b = tk::mk<IconButton>(tk::mk<GlyphIcon>(glyph), onPressed);
  b->tooltip = tooltip;
  // The box takes 48 by 48 in the layout whatever the button's own size, with the button centred
  // in it.
  return tk::mk<tk::SizedBox>(48, 48, tk::mk<tk::Center>(b));
}

tk::ViewPtr DetailMenuButton::build(tk::BuildContext& ctx) const {
  IconButtonData d;
  d.glyph = ButtonGlyphs::more();
  d.tooltip = uiLocalizationsOf(ctx).more();
  // The builder itself is passed on, not a finished list of items.
  d.menuItems = itemsBuilder;
  return tk::mk<AppBarActionButton>(d);
}

}  // namespace tessel
