#pragma once
// The cursor and selection colours for the text below.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <optional>
#include <utility>

namespace tk {

// The cursor and selection colours; unset ones fall back to the editable's own.
struct SelectionStyle {
  std::optional<Color> cursorColor, selectionColor;
  bool operator==(const SelectionStyle&) const = default;
};

// Gives the editables below their selection colours.
class DefaultSelectionStyle : public InheritedView {
 public:
  DefaultSelectionStyle(SelectionStyle s, ViewPtr child) : InheritedView(std::move(child)), style(s) {}
  SelectionStyle style;
  bool updateShouldNotify(const InheritedView& old) const override {
    return !(static_cast<const DefaultSelectionStyle&>(old).style == style);
  }
  static SelectionStyle of(BuildContext& ctx);
};

}  // namespace tk
