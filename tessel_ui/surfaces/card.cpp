/*
 * Turns the theme, the surrounding surface level and the card's flags into a configured
 * PressSurface. build() settles the text and icon colours and the fill, wraps the child in scopes
 * that carry them down, and hands size, callbacks and states to the press surface. The density
 * arithmetic sits in static helpers, which build() uses too, so other callers can get the same
 * measures without a card.
 */
#include "tessel_ui/surfaces/card.h"

#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

namespace tessel {

tk::EdgeInsets Card::paddingOf(tk::BuildContext& ctx, const tk::EdgeInsets& p) {
  const tk::Offset adj = Theme::of(ctx)->visualDensity().baseSizeAdjustment();
  // With an adjustment of -8 both ways, a padding of 12 keeps its sides at 12 and gets 4 at top
  // and bottom; a padding of 4 would reach -4 there and is held at 0.
  const double h = std::max(0.0, adj.dx), v = adj.dy;
  return {std::max(0.0, p.left + h), std::max(0.0, p.top + v), std::max(0.0, p.right + h), std::max(0.0, p.bottom + v)};
}

tk::BoxConstraints Card::minimumOf(tk::BuildContext& ctx) {
  return Theme::of(ctx)->visualDensity().effectiveConstraints(tk::BoxConstraints{64, tk::kInfinity, 40, tk::kInfinity});
}

tk::Size Card::tapTargetOfTheme(const ThemeData& theme) {
  if (theme.tapTargetSize() != TapTargetSize::padded) return {0, 0};
  const tk::Offset adj = theme.visualDensity().baseSizeAdjustment();
  return {48 + adj.dx, 48 + adj.dy};
}

tk::Size Card::tapTargetOf(tk::BuildContext& ctx) { return tapTargetOfTheme(*Theme::of(ctx)); }

tk::KeyEventResult Card::enterActionOnRight(tk::FocusNode&, const tk::KeyEvent& e) {
  // Key up and repeats are passed on, so one press moves the focus once.
  if (e.type != tk::KeyEvent::Type::down || e.key != Qt::Key_Right) return tk::KeyEventResult::ignored;
  auto& fm = tk::FocusManager::instance();
  tk::FocusNode* primary = fm.primaryFocus();
  if (!primary || !primary->context) return tk::KeyEventResult::ignored;
  for (tk::FocusNode* n : primary->descendants()) {
    // The first focusable descendant that traversal skips is taken as the action; ordinary
    // traversal would not reach it.
    if (n->skipTraversal && n->focusable()) {
      n->requestFocus();
      return tk::KeyEventResult::handled;
    }
  }
  // With no action inside, the key moves on to the next focus stop.
  if (!primary->traversable()) return tk::KeyEventResult::ignored;
  // Inside an icon button Arrow Right keeps its own meaning.
  for (tk::FocusNode* n = primary; n; n = n->parent())
    if (n->debugLabel == kIconButtonFocusLabel) return tk::KeyEventResult::ignored;
  return fm.nextFocus() ? tk::KeyEventResult::handled : tk::KeyEventResult::ignored;
}

tk::ViewPtr Card::build(tk::BuildContext& ctx) const {
  const auto theme = Theme::of(ctx);
  const ColorScheme& s = *theme->colorScheme();
  // The same level is given to the child's SurfaceScope below, so a card nested in this one rises
  // from it.
  const SurfaceLevel level = SurfaceScope::raisedOf(ctx);
  const bool filled = selected && filledWhenSelected;

  Color iconColor = s.primary, textColor = s.onSurfaceVariant;
  // Disabled wins over destructive for text and icons, but the fill below does not look at
  // onPressed: a disabled destructive card keeps the error container under faded text. Destructive
  // wins over a filled selection in both.
  if (!onPressed && !inert) {
    iconColor = textColor = ColorExtension::opacity38(s.onSurface);
  } else if (destructive) {
    iconColor = textColor = s.onErrorContainer;
  } else if (filled) {
    iconColor = textColor = s.onPrimary;
  }
  const Color fill = destructive ? s.errorContainer : filled ? s.primary : color ? *color : surfaceLevelColorOf(level, s);

  IconThemeData icons = IconThemeScope::of(ctx);
  icons.size = 20;
  icons.color = iconColor;
  tk::TextStyle text = AppTextStyles::of(ctx, AppTextStyle::subheadline, true);
  text.color = textColor;
  auto styled = tk::mk<tk::DefaultTextStyle>(text, tk::mk<IconThemeScope>(icons, tk::mk<SurfaceScope>(level, child)));
  styled->softWrap = true;
  styled->overflow = tk::TextOverflow::clip;

  auto p = tk::mk<PressSurface>(styled);
  p->color = fill;
  p->customBorder = shape ? shape : tk::ShapeBorderPtr(AppShape::all(radius.value_or(16)));
  p->look = PressLook::ink;
  if (destructive) p->ringColor = s.error;
  if (filled) p->inkColor = textColor;
  p->padding = paddingOf(ctx, padding.value_or(tk::EdgeInsets{}));
  p->constraints = minimumOf(ctx);
  p->tapTarget = tapTargetOfTheme(*theme);
  p->onPressed = onPressed;
  p->inert = inert;
  p->selected = selected;
  p->statesController = statesController;
  p->reportsHover = false;
  p->hoverFill = true;
  if (actionOnRight) p->onKeyEvent = &Card::enterActionOnRight;
  return p;
}

}  // namespace tessel
