/*
 * Turns layered button styles into a configured PressSurface. IconButton and LabelButton each
 * build a StyledButton from three layers: the caller's style, the family style of the nearest
 * ButtonTheme, and defaults computed from the current theme. StyledButtonState looks up each
 * property through those layers in that order, so an earlier layer wins. Colours and the border
 * side are also resolved against a states controller that the state object owns and shares with
 * the surface by pointer; a change in it rebuilds the button.
 */
#include "tessel_ui/controls/button.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tessel {

namespace {

using P = tk::WidgetStateProperty<Color>;

// `over` alpha-blended over `under`.
Color alphaBlend(const Color& over, const Color& under) {
  // An overlay of alpha 0.08 on an opaque colour gives a = 0.08 + 1 * 0.92 = 1, and a channel of 0
  // over 1 becomes 0.92. Over a fully transparent colour the overlay comes out unchanged, since
  // the weight and the division cancel.
  const double a = over.a + under.a * (1 - over.a);
  // Guards the division by `a` in `ch` when both colours are fully transparent.
  if (a <= 0) return tk::colors::transparent;
  auto ch = [&](double o, double u) { return (o * over.a + u * under.a * (1 - over.a)) / a; };
  return {a, ch(over.r, under.r), ch(over.g, under.g), ch(over.b, under.b), under.space};
}

// Unwraps a property that the default layer has to supply. An unset one throws with the field's
// name instead of reaching the dereference, which would be undefined on an empty optional.
template <class T>
T required(const std::optional<T>& v, const char* field) {
  if (!v) throw std::logic_error(std::string("button default layer lacks ") + field);
  return *v;
}

// Colour by state: disabled first, then the given rule.
StateValue<Color> colorBy(std::function<Color(const tk::WidgetStates&)> f) {
  // Wraps the rule's plain colour in an optional, so a colour made here has a value in each state
  // and ends the layer search. The disabled check itself sits in the rules passed in.
  return P::resolveWith([f = std::move(f)](const tk::WidgetStates& s) -> std::optional<Color> { return f(s); });
}

bool isRtl(tk::BuildContext& ctx) { return tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl; }

class StyledButtonState : public tk::State<StyledButton> {
 public:
  void initState() override {
    // Runs before the listener is added, so the first disabled and selected values do not call
    // setState during initialisation.
    sync();
    token_ = states_.addListener([this] {
      if (mounted()) setState();
    });
  }
  void didUpdateView(const tk::View&) override { sync(); }
  // The listener captures `this`, so it is detached by its token when the state is disposed.
  void dispose() override { states_.removeListener(token_); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    // One snapshot for the whole build, so fill, side and label colour agree on the same states.
    const tk::WidgetStates states = states_.value();
    const bool rtl = isRtl(ctx);

    // 1-3: density, padding and tap target.
    const tk::Offset d = required(resolve(&ButtonStyle::visualDensity), "visualDensity").baseSizeAdjustment();
    // Padding is resolved for the text direction first and adjusted for density after, so left and
    // right are already physical sides here.
    const tk::EdgeInsets padding =
        StyledButton::densityPadding(required(resolve(&ButtonStyle::padding), "padding").resolve(rtl), d);
    const TapTargetSize target = required(resolve(&ButtonStyle::tapTargetSize), "tapTargetSize");
    // Density moves the padded target as well: an adjustment of (-8, -8) turns 48 x 48 into 40 x
    // 40. Any value other than `padded` gives 0 x 0.
    const tk::Size tapTarget = target == TapTargetSize::padded ? tk::Size{48 + d.dx, 48 + d.dy} : tk::Size{0, 0};

    // 4: fill.
    const std::optional<Color> back = resolveFor(&ButtonStyle::backgroundColor, states);
    const std::optional<Color> over = resolveFor(&ButtonStyle::overlayColor, states);
    // The overlay for the current states is mixed into the fill itself. With no background set, it
    // is blended over transparent and so becomes the fill.
    const Color fill = over && over->a != 0 ? alphaBlend(*over, back.value_or(tk::colors::transparent))
                                            : back.value_or(tk::colors::transparent);

    // 5-6: content, its background and the tooltip.
    auto centred = tk::mk<tk::Align>(tk::Alignment::center(), v.child);
    // Factors of 1 keep the align as large as its child instead of letting it expand to the space
    // offered.
    centred->widthFactor = 1;
    centred->heightFactor = 1;
    tk::ViewPtr content = tk::mk<tk::Padding>(padding, centred);
    const ButtonBackgroundBuilder background = resolve(&ButtonStyle::backgroundBuilder);
    // The builder wraps the content after padding, so its background also covers the padded area.
    // The tooltip then goes around both.
    if (background) content = (*background)(ctx, states, content);
    if (v.tooltip && !v.tooltip->isEmpty()) {
      auto tip = tk::mk<Tooltip>(*v.tooltip, content);
      tip->preferBelow = true;
      tip->triggerMode = TooltipTrigger::longPress;
      content = tip;
    }

    // 7-9: shape, looks, constraints and the own hover tint.
    auto surface = tk::mk<PressSurface>(content);
    surface->customBorder = resolve(&ButtonStyle::shape);
    // The shape has no fallback, so a button for which no layer sets one throws, as `required`
    // does for the other mandatory properties.
    if (!surface->customBorder) throw std::logic_error("button default layer lacks shape");
    surface->look = required(resolve(&ButtonStyle::pressLook), "pressLook");
    surface->ringStandsOff = required(resolve(&ButtonStyle::ringStandsOff), "ringStandsOff");
    surface->side = resolveFor(&ButtonStyle::side, states).value_or(tk::BorderSide::none());
    surface->foregroundColor = resolveFor(&ButtonStyle::foregroundColor, states);
    surface->iconSize = resolve(&ButtonStyle::iconSize);
    surface->textStyle = resolve(&ButtonStyle::textStyle);
    surface->constraints = StyledButton::constraintsOf(resolve(&ButtonStyle::minimumSize),
                                                       resolve(&ButtonStyle::maximumSize),
                                                       resolve(&ButtonStyle::fixedSize), d);
    // Asks what the overlay would be under hover even when the pointer is elsewhere. If that is
    // visible, the surface's own hover tint is switched off, because the overlay already goes into
    // `fill` and hovering would tint twice.
    const std::optional<Color> hoverOverlay =
        resolveFor(&ButtonStyle::overlayColor, states.with(tk::WidgetState::hovered));
    surface->hoverFill = !(hoverOverlay && hoverOverlay->a > 0);

    // 10: the press surface.
    surface->color = fill;
    // Empty because the padding is already inside `content`; setting it here too would apply it
    // twice.
    surface->padding = {};
    surface->tapTarget = tapTarget;
    surface->onPressed = v.onPressed;
    surface->selected = v.selected;
    // Points at this state's member rather than a copy, so states the surface writes there reach
    // the listener and the next build.
    surface->statesController = &states_;
    surface->reportsHover = true;
    surface->childFills = true;
    surface->clipsChild = bool(background);
    surface->autofocus = v.autofocus;
    surface->focusLabel = v.focusLabel;
    return tk::MergeSemantics(surface);
  }

 private:
  // Copies what the view dictates into the controller: no `onPressed` means disabled. It must run
  // on each view update, or the resolved colours would keep following the previous view.
  void sync() {
    states_.update(tk::WidgetState::disabled, !view().onPressed);
    states_.update(tk::WidgetState::selected, view().selected);
  }

  // Layer lookup for properties that do not depend on state. It tests whether a value is present,
  // so `ringStandsOff` set to false still beats a lower layer's true. The default layer's value is
  // returned even when unset, and callers deal with that.
  template <class T>
  T resolve(T ButtonStyle::*field) const {
    const auto& v = view();
    if (v.style && (*v.style).*field) return (*v.style).*field;
    if (v.themeStyle && (*v.themeStyle).*field) return (*v.themeStyle).*field;
    return v.defaultStyle.*field;
  }

  // The first layer whose property is set and yields a value; the defaults' result as it is.
  template <class T>
  std::optional<T> resolveFor(StateValue<T> ButtonStyle::*field, const tk::WidgetStates& s) const {
    // Unlike `resolve`, a layer that is set but gives nothing for these states passes the question
    // on. A style with only an enabled foreground therefore keeps the default layer's disabled
    // colour.
    const auto& v = view();
    for (const std::optional<ButtonStyle>* layer : {&v.style, &v.themeStyle}) {
      if (*layer && (**layer).*field)
        if (auto r = ((**layer).*field).resolve(s)) return r;
    }
    // May be empty: neither `defaultsOf` sets `overlayColor`, for one, so callers test the result
    // or supply a fallback.
    return (v.defaultStyle.*field).resolve(s);
  }

  tk::WidgetStatesController states_;
  int token_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> StyledButton::createState() const { return std::make_unique<StyledButtonState>(); }

tk::BoxConstraints StyledButton::constraintsOf(std::optional<tk::Size> minimum, std::optional<tk::Size> maximum,
                                               std::optional<tk::Size> fixed, tk::Offset density) {
  const tk::Size mx = maximum.value_or(tk::Size{tk::kInfinity, tk::kInfinity});
  const tk::Size mn = minimum.value_or(tk::Size{0, 0});
  // Density shifts only the minimum, never the maximum: 64 x 40 with (-8, -8) becomes a minimum of
  // 56 x 32. The clamp keeps it between 0 and the maximum, which must itself not be negative for
  // std::clamp to be defined.
  tk::BoxConstraints c{std::clamp(mn.width + density.dx, 0.0, mx.width), mx.width,
                       std::clamp(mn.height + density.dy, 0.0, mx.height), mx.height};
  if (fixed) {
    // A fixed size gets no density adjustment but yields to the range: a fixed width of 50 against
    // a minimum of 56 gives 56.
    const double w = std::clamp(fixed->width, c.minWidth, c.maxWidth);
    const double h = std::clamp(fixed->height, c.minHeight, c.maxHeight);
    // Each axis is pinned on its own and only to a finite value. A fixed size of infinity x 40
    // sets the height to 40 and leaves the width free within its range.
    if (std::isfinite(fixed->width) && std::isfinite(w)) c.minWidth = c.maxWidth = w;
    if (std::isfinite(fixed->height) && std::isfinite(h)) c.minHeight = c.maxHeight = h;
  }
  return c;
}

tk::EdgeInsets StyledButton::densityPadding(const tk::EdgeInsets& p, tk::Offset d) {
  // Sides only ever widen, while top and bottom also shrink. Padding of 24 at the sides and 8
  // above and below becomes 24 and 0 at (-8, -8), and 28 and 12 at (4, 4).
  const double h = std::max(0.0, d.dx);
  return {std::max(0.0, p.left + h), std::max(0.0, p.top + d.dy), std::max(0.0, p.right + h),
          std::max(0.0, p.bottom + d.dy)};
}

// ---------------------------------------------------------------------------------------
// Icon button

ButtonStyle IconButton::defaultsOf(tk::BuildContext& ctx, bool filled) {
  const ThemeDataPtr theme = Theme::of(ctx);
  // Copied because the colour rules below capture it by value and run long after this call has
  // returned.
  const ColorScheme s = *theme->colorScheme();
  ButtonStyle d;
  d.foregroundColor = colorBy([s, filled](const tk::WidgetStates& st) {
    // Disabled is tested first, so a disabled button looks the same whether or not it is selected.
    // When filled, selection does not change the label colour.
    if (st.contains(tk::WidgetState::disabled)) return s.onSurface.withOpacity(0.38);
    if (filled) return s.onPrimary;
    if (st.contains(tk::WidgetState::selected)) return s.primary;
    return s.onSurfaceVariant;
  });
  d.backgroundColor = colorBy([s, filled](const tk::WidgetStates& st) {
    if (!filled) return tk::colors::transparent;
    return st.contains(tk::WidgetState::disabled) ? s.onSurface.withOpacity(0.12) : s.primary;
  });
  d.shape = AppShape::all(1000);
  d.padding = tk::EdgeInsets::all(8);
  d.minimumSize = tk::Size{40, 40};
  d.maximumSize = tk::Size{tk::kInfinity, tk::kInfinity};
  d.iconSize = 24;
  // Fixed here, so the theme's density does not reach icon buttons as it does label buttons; the
  // tap target does follow the theme.
  d.visualDensity = VisualDensity::standard();
  d.tapTargetSize = theme->tapTargetSize();
  d.pressLook = PressLook::tint;
  d.ringStandsOff = false;
  return d;
}

tk::ViewPtr IconButton::build(tk::BuildContext& ctx) const {
  // Own layer: a value inside `style` wins over the separate fields.
  std::optional<ButtonStyle> own = style;
  if (iconSize || padding) {
    ButtonStyle fields;
    fields.iconSize = iconSize;
    fields.padding = padding;
    // `merge` keeps the receiver's values: a style with icon size 18 and a separate `iconSize` of
    // 20 give 18.
    own = style.value_or(ButtonStyle{}).merge(fields);
  }
  // Theme layer: the ambient icon colour and size unless they are the unset defaults.
  const IconThemeData ambient = IconThemeScope::of(ctx);
  const bool dark = Theme::of(ctx)->brightness() == Brightness::dark;
  const Color unsetColor = dark ? tk::colors::white : Color::fromARGB32(0xDD000000);
  ButtonStyleValues fromAmbient;
  // An ambient colour equal to the unset default is dropped, since the theme layer would otherwise
  // override `onSurfaceVariant`, `primary` and `onPrimary`. Dropping a size of 24 changes nothing,
  // as the defaults also use 24.
  if (ambient.color && !(*ambient.color == unsetColor)) fromAmbient.foregroundColor = ambient.color;
  if (ambient.size && *ambient.size != 24) fromAmbient.iconSize = ambient.size;
  ButtonStyle themeStyle = ButtonStyle::from(fromAmbient);
  // The ButtonTheme's icon style wins over the ambient icon values, which only fill its gaps.
  if (const auto& icon = ButtonTheme::of(ctx).icon) themeStyle = icon->merge(themeStyle);

  auto b = tk::mk<StyledButton>(icon);
  b->style = own;
  b->themeStyle = themeStyle;
  b->defaultStyle = defaultsOf(ctx, filled);
  b->onPressed = onPressed;
  b->selected = selected.value_or(false);
  b->tooltip = tooltip;
  b->focusLabel = kIconButtonFocusLabel;
  return b;
}

// ---------------------------------------------------------------------------------------
// Label buttons

double LabelButton::iconGapFor(double scaledFontSize) {
  // A size of 14 or less gives a gap of 8, 21 gives c = 1.5 and a gap of 6, and 28 or more gives
  // 4.
  const double c = std::clamp(scaledFontSize / 14.0, 1.0, 2.0);
  return 8 + (4 - 8) * (c - 1);
}

tk::EdgeInsets LabelButton::scaledPadding(const tk::EdgeInsets& p1, const tk::EdgeInsets& p2, const tk::EdgeInsets& p3,
                                          double t) {
  // With side paddings of 24, 12 and 6, t = 1.5 gives 18 and t = 2.5 gives 9.
  if (t <= 1) return p1;
  if (t < 2) return tk::EdgeInsets::lerp(p1, p2, t - 1);
  if (t < 3) return tk::EdgeInsets::lerp(p2, p3, t - 2);
  return p3;  // also a t that is not a number
}

ButtonStyle LabelButton::defaultsOf(tk::BuildContext& ctx, LabelButtonKind kind, bool hasIcon) {
  const ThemeDataPtr theme = Theme::of(ctx);
  const ColorScheme s = *theme->colorScheme();
  const tk::TextStyle text = AppTextStyles::of(ctx, AppTextStyle::subheadline, true);
  // Measures the scaled label size in units of 14, not the text scale alone: a scaled size of 21
  // gives 1.5.
  const double t = tk::MediaQuery::textScalerOf(ctx).scale(text.sizeOr()) / 14.0;
  using E = tk::EdgeInsets;
  ButtonStyle d;
  const bool filled = kind == LabelButtonKind::filled;
  d.foregroundColor = colorBy([s, filled](const tk::WidgetStates& st) {
    if (st.contains(tk::WidgetState::disabled)) return s.onSurface.withOpacity(0.38);
    return filled ? s.onPrimary : s.primary;
  });
  d.backgroundColor = colorBy([s, filled](const tk::WidgetStates& st) {
    if (!filled) return tk::colors::transparent;
    return st.contains(tk::WidgetState::disabled) ? s.onSurface.withOpacity(0.12) : s.primary;
  });
  // Only outlined buttons set a side; for the others the state's build falls back to no border.
  if (kind == LabelButtonKind::outlined) {
    d.side = tk::WidgetStateProperty<tk::BorderSide>::resolveWith([s](const tk::WidgetStates& st) {
      tk::BorderSide side;
      side.width = 1;
      side.color = st.contains(tk::WidgetState::disabled) ? s.onSurface.withOpacity(0.12) : s.outline;
      side.strokeAlign = -1;
      return std::optional<tk::BorderSide>(side);
    });
  }
  d.ringStandsOff = filled;
  if (kind == LabelButtonKind::text) {
    // The icon paddings are uneven and carry an extra `true`, unlike the symmetric ones; the state
    // resolves either against the text direction.
    d.padding = hasIcon ? ButtonPadding(scaledPadding(E{12, 8, 16, 8}, E::symmetric(4, 0), E::symmetric(4, 0), t), true)
                        : ButtonPadding(scaledPadding(E::symmetric(12, 8), E::symmetric(8, 0), E::symmetric(4, 0), t));
  } else {
    d.padding = hasIcon ? ButtonPadding(scaledPadding(E{16, 0, 24, 0}, E{8, 0, 12, 0}, E{4, 0, 6, 0}, t), true)
                        : ButtonPadding(scaledPadding(E::symmetric(24, 0), E::symmetric(12, 0), E::symmetric(6, 0), t));
  }
  d.textStyle = text;
  d.shape = AppShape::all(1000);
  d.minimumSize = tk::Size{64, 40};
  d.maximumSize = tk::Size{tk::kInfinity, tk::kInfinity};
  d.iconSize = 18;
  d.visualDensity = theme->visualDensity();
  d.tapTargetSize = theme->tapTargetSize();
  d.pressLook = PressLook::tint;
  return d;
}

tk::ViewPtr LabelButton::build(tk::BuildContext& ctx) const {
  tk::ViewPtr content = label;
  if (icon) {
    // Only the button's own style counts for the gap; a text size from the theme layer does not
    // change it.
    const double own = style && style->textStyle ? style->textStyle->sizeOr() : 14.0;
    // The loose flexible lets a long label give way while the icon keeps its size.
    tk::Views children{icon, tk::Flexible(label, 1, tk::FlexFit::loose)};
    if (isRtl(ctx)) std::reverse(children.begin(), children.end());  // rows lay out left to right
    auto row = tk::mk<tk::Row>(std::move(children));
    row->mainAxisSize = tk::MainAxisSize::min;
    row->crossAxisAlignment = tk::CrossAxisAlignment::center;
    row->spacing = iconGapFor(tk::MediaQuery::textScalerOf(ctx).scale(own));
    content = row;
  }
  const ButtonThemeData& theme = ButtonTheme::of(ctx);
  auto b = tk::mk<StyledButton>(content);
  b->style = style;
  b->themeStyle = kind == LabelButtonKind::filled ? theme.filled : kind == LabelButtonKind::outlined ? theme.outlined
                                                                                                   : theme.text;
  // Whether there is an icon selects the padding set, so it must match the content built above.
  b->defaultStyle = defaultsOf(ctx, kind, bool(icon));
  b->onPressed = onPressed;
  b->autofocus = autofocus;
  return b;
}

}  // namespace tessel
