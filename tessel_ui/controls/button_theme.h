#pragma once
// Button styles by family, carried down the tree, and the compact icon-button theme.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/theme/theme_data.h"

#include <functional>
#include <memory>
#include <optional>

namespace tessel {

// A value resolved from a state set, shared and compared by identity; empty means unset.
template <class T>
class StateValue {
 public:
  StateValue() = default;
  StateValue(tk::WidgetStateProperty<T> p) {  // NOLINT: a property is a state value
    if (p) p_ = std::make_shared<const tk::WidgetStateProperty<T>>(std::move(p));
  }
  static StateValue all(T v) { return tk::WidgetStateProperty<T>::all(std::move(v)); }
  std::optional<T> resolve(const tk::WidgetStates& s) const { return p_ ? p_->resolve(s) : std::nullopt; }
  explicit operator bool() const { return bool(p_); }
  bool operator==(const StateValue& o) const { return p_ == o.p_; }

 private:
  std::shared_ptr<const tk::WidgetStateProperty<T>> p_;
};

// Padding that is either absolute or start/end in the reading direction (left = start).
struct ButtonPadding {
  ButtonPadding() = default;
  ButtonPadding(tk::EdgeInsets insets, bool directional = false) : insets(insets), directional(directional) {}  // NOLINT
  static ButtonPadding directionalOf(double start, double top, double end, double bottom) {
    return {tk::EdgeInsets{start, top, end, bottom}, true};
  }
  // The absolute insets in `rtl` reading direction.
  tk::EdgeInsets resolve(bool rtl) const {
    return directional && rtl ? tk::EdgeInsets{insets.right, insets.top, insets.left, insets.bottom} : insets;
  }
  tk::EdgeInsets insets;
  bool directional = false;
  bool operator==(const ButtonPadding&) const = default;
};

// Wraps a button's padded content (glass, goo and hover backgrounds); shared, compared by identity.
using ButtonBackgroundBuilder =
    std::shared_ptr<const std::function<tk::ViewPtr(tk::BuildContext&, const tk::WidgetStates&, tk::ViewPtr)>>;

struct ButtonStyleValues;

// Every field is optional: unset means no opinion, so layers can be merged field by field.
struct ButtonStyle {
  StateValue<Color> foregroundColor;
  StateValue<Color> backgroundColor;
  StateValue<Color> overlayColor;
  std::optional<tk::TextStyle> textStyle;
  StateValue<tk::BorderSide> side;
  std::shared_ptr<const tk::OutlinedBorder> shape;
  std::optional<ButtonPadding> padding;
  std::optional<tk::Size> minimumSize;
  std::optional<tk::Size> fixedSize;
  std::optional<tk::Size> maximumSize;
  std::optional<double> iconSize;
  std::optional<VisualDensity> visualDensity;
  std::optional<TapTargetSize> tapTargetSize;
  ButtonBackgroundBuilder backgroundBuilder;
  std::optional<PressLook> pressLook;
  std::optional<bool> ringStandsOff;

  // A style from plain values: each colour pair becomes (disabled -> the disabled colour, any
  // state -> the colour), either of which may be absent.
  static ButtonStyle from(const ButtonStyleValues& v);
  // This style's value where set, else `other`'s.
  ButtonStyle merge(const std::optional<ButtonStyle>& other) const;
  bool operator==(const ButtonStyle&) const = default;
};

// The plain values ButtonStyle::from takes; all optional.
struct ButtonStyleValues {
  std::optional<Color> foregroundColor, disabledForegroundColor, backgroundColor, disabledBackgroundColor;
  std::optional<tk::TextStyle> textStyle;
  std::shared_ptr<const tk::OutlinedBorder> shape;
  std::optional<ButtonPadding> padding;
  std::optional<tk::Size> minimumSize, fixedSize;
  std::optional<double> iconSize;
  std::optional<VisualDensity> visualDensity;
  std::optional<TapTargetSize> tapTargetSize;
  ButtonBackgroundBuilder backgroundBuilder;
  std::optional<PressLook> pressLook;
  std::optional<bool> ringStandsOff;
};

// One style per button family.
struct ButtonThemeData {
  std::optional<ButtonStyle> icon;
  std::optional<ButtonStyle> text;
  std::optional<ButtonStyle> filled;
  std::optional<ButtonStyle> outlined;

  // Replaces the given families; `outlined` is carried over.
  ButtonThemeData copyWith(std::optional<ButtonStyle> icon = std::nullopt, std::optional<ButtonStyle> text = std::nullopt,
                           std::optional<ButtonStyle> filled = std::nullopt) const;
  // Per family: this record's style merged over `other`'s, else `other`'s.
  ButtonThemeData merge(const ButtonThemeData& other) const;
  bool operator==(const ButtonThemeData&) const = default;
};
// Records are shared and compared by identity.
using ButtonThemeDataPtr = std::shared_ptr<const ButtonThemeData>;

// Hands a button record down the tree.
class ButtonTheme : public tk::InheritedView {
 public:
  ButtonTheme(ButtonThemeDataPtr data, tk::ViewPtr child) : InheritedView(std::move(child)), data(std::move(data)) {}
  // Dependents rebuild when the record is another object.
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const ButtonTheme&>(old).data != data;
  }
  // The nearest record, registering a dependency; an empty record without a scope.
  static const ButtonThemeData& of(tk::BuildContext& ctx);
  // `data` merged over the inherited record, so it wins family by family and field by field.
  static tk::ViewPtr merge(tk::ViewPtr child, ButtonThemeData data);
  ButtonThemeDataPtr data;
};

// Compact icon buttons whose glyph follows the damped text scale.
class MinIconButtonTheme : public tk::StatelessView {
 public:
  explicit MinIconButtonTheme(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The icon-button style it merges in, for a damped text scale.
  static ButtonStyle iconStyleFor(double adaptiveScale);
  // The distance from the glyph to the button's edge, for aligning neighbouring content.
  static double edgeInsetOf(tk::BuildContext& ctx);
  tk::ViewPtr child;
};

}  // namespace tessel
