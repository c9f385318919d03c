#pragma once
// Button styles by family, carried down the tree, and the compact icon-button theme.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme_data.h"

#include <memory>
#include <optional>

namespace tessel {

// Every field is optional: unset means no opinion, so layers can be merged field by field.
struct ButtonStyle {
  std::optional<tk::EdgeInsets> padding;
  std::optional<tk::Size> minimumSize;
  std::optional<tk::Size> fixedSize;
  std::optional<tk::Size> maximumSize;
  std::optional<double> iconSize;
  std::optional<VisualDensity> visualDensity;
  std::optional<TapTargetSize> tapTargetSize;

  // This style's value where set, else `other`'s.
  ButtonStyle merge(const std::optional<ButtonStyle>& other) const;
  bool operator==(const ButtonStyle&) const = default;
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
