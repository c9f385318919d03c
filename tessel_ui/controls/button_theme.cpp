/*
 * Combines button styles and themes so that the more specific side wins and the other fills its
 * gaps. ButtonTheme::merge wraps the child in a view that, when built, merges its data over the
 * enclosing ButtonTheme, so nested themes add up instead of replacing one another.
 * MinIconButtonTheme takes the same path for its compact icon style.
 */
#include "tessel_ui/controls/button_theme.h"

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"

namespace tessel {

namespace {
// Picks whole values: a colour in `mine` that covers only the enabled state still displaces all of
// `theirs`, its disabled colour included.
template <class T>
T either(const T& mine, const T& theirs) {
  return mine ? mine : theirs;
}
StateValue<Color> byEnabled(std::optional<Color> enabled, std::optional<Color> disabled) {
  // Stays unset when neither colour is given, so a merge can still take the other side's value.
  if (!enabled && !disabled) return {};
  using P = tk::WidgetStateProperty<Color>;
  return P::resolveWith([enabled, disabled](const tk::WidgetStates& s) -> std::optional<Color> {
    // A missing disabled colour yields nothing here rather than the enabled one, which lets the
    // button ask its next layer.
    return s.contains(tk::WidgetState::disabled) ? disabled : enabled;
  });
}
std::optional<ButtonStyle> mergeFamily(const std::optional<ButtonStyle>& mine, const std::optional<ButtonStyle>& theirs) {
  return mine ? std::optional<ButtonStyle>(mine->merge(theirs)) : theirs;
}

// A view of its own because the outer theme can only be looked up with a build context. That
// lookup starts above the ButtonTheme it creates, so it finds the enclosing theme.
class MergedButtonTheme : public tk::StatelessView {
 public:
  MergedButtonTheme(ButtonThemeData data, tk::ViewPtr child) : data(std::move(data)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    return tk::mk<ButtonTheme>(std::make_shared<ButtonThemeData>(data.merge(ButtonTheme::of(ctx))), child);
  }
  ButtonThemeData data;
  tk::ViewPtr child;
};
}  // namespace

ButtonStyle ButtonStyle::merge(const std::optional<ButtonStyle>& other) const {
  if (!other) return *this;
  ButtonStyle s;
  s.foregroundColor = either(foregroundColor, other->foregroundColor);
  s.backgroundColor = either(backgroundColor, other->backgroundColor);
  s.overlayColor = either(overlayColor, other->overlayColor);
  s.textStyle = either(textStyle, other->textStyle);
  s.side = either(side, other->side);
  s.shape = either(shape, other->shape);
  s.padding = either(padding, other->padding);
  s.minimumSize = either(minimumSize, other->minimumSize);
  s.fixedSize = either(fixedSize, other->fixedSize);
  s.maximumSize = either(maximumSize, other->maximumSize);
  s.iconSize = either(iconSize, other->iconSize);
  s.visualDensity = either(visualDensity, other->visualDensity);
  s.tapTargetSize = either(tapTargetSize, other->tapTargetSize);
  s.backgroundBuilder = either(backgroundBuilder, other->backgroundBuilder);
  s.pressLook = either(pressLook, other->pressLook);
  s.ringStandsOff = either(ringStandsOff, other->ringStandsOff);
  return s;
}

// Leaves `overlayColor`, `side` and `maximumSize` unset, so those come from another layer.
ButtonStyle ButtonStyle::from(const ButtonStyleValues& v) {
  ButtonStyle s;
  s.foregroundColor = byEnabled(v.foregroundColor, v.disabledForegroundColor);
  s.backgroundColor = byEnabled(v.backgroundColor, v.disabledBackgroundColor);
  s.textStyle = v.textStyle;
  s.shape = v.shape;
  s.padding = v.padding;
  s.minimumSize = v.minimumSize;
  s.fixedSize = v.fixedSize;
  s.iconSize = v.iconSize;
  s.visualDensity = v.visualDensity;
  s.tapTargetSize = v.tapTargetSize;
  s.backgroundBuilder = v.backgroundBuilder;
  s.pressLook = v.pressLook;
  s.ringStandsOff = v.ringStandsOff;
  return s;
}

ButtonThemeData ButtonThemeData::copyWith(std::optional<ButtonStyle> i, std::optional<ButtonStyle> t,
                                          std::optional<ButtonStyle> f) const {
  ButtonThemeData d = *this;
  // Replaces a family's style whole, without merging. An empty argument keeps the present one, so
  // this cannot clear a family, and `outlined` is carried over as it is.
  if (i) d.icon = std::move(i);
  if (t) d.text = std::move(t);
  if (f) d.filled = std::move(f);
  return d;
}

ButtonThemeData ButtonThemeData::merge(const ButtonThemeData& other) const {
  return {mergeFamily(icon, other.icon), mergeFamily(text, other.text), mergeFamily(filled, other.filled),
          mergeFamily(outlined, other.outlined)};
}

const ButtonThemeData& ButtonTheme::of(tk::BuildContext& ctx) {
  // Static, so the returned reference stays valid when there is no theme around or it holds no
  // data.
  static const ButtonThemeData empty;
  const auto* s = ctx.dependOn<ButtonTheme>();
  return s && s->data ? *s->data : empty;
}

tk::ViewPtr ButtonTheme::merge(tk::ViewPtr child, ButtonThemeData data) {
  return tk::mk<MergedButtonTheme>(std::move(data), std::move(child));
}

ButtonStyle MinIconButtonTheme::iconStyleFor(double adaptiveScale) {
  ButtonStyle s;
  s.padding = tk::EdgeInsets::symmetric(4, 0);
  s.iconSize = Metrics::minIconButtonGlyphSize(adaptiveScale);
  s.visualDensity = VisualDensity::compact();
  // Anything but `padded` makes the button's tap target 0 x 0. The minimum size is left to the
  // other layers and then shifted by the compact density.
  s.tapTargetSize = TapTargetSize::shrinkWrap;
  return s;
}

tk::ViewPtr MinIconButtonTheme::build(tk::BuildContext& ctx) const {
  ButtonThemeData d;
  d.icon = iconStyleFor(ContextMetrics::adaptiveScaleOf(ctx));
  return ButtonTheme::merge(child, std::move(d));
}

double MinIconButtonTheme::edgeInsetOf(tk::BuildContext& ctx) { return ContextMetrics::minIconButtonEdgeInsetOf(ctx); }

}  // namespace tessel
