#pragma once
// The text style for the text below.
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include <optional>
#include <utility>

namespace tk {

// The style, alignment, wrapping, overflow and line limit of the text below; of() gives an empty
// style without a scope.
class DefaultTextStyle : public InheritedView {
 public:
  DefaultTextStyle(TextStyle s, ViewPtr child) : InheritedView(std::move(child)), style(std::move(s)) {}
  TextStyle style;
  TextAlign textAlign = TextAlign::start;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines;
  bool updateShouldNotify(const InheritedView& old) const override {
    auto& o = static_cast<const DefaultTextStyle&>(old);
    return !(o.style == style) || o.textAlign != textAlign || o.softWrap != softWrap || o.overflow != overflow || o.maxLines != maxLines;
  }
  static const DefaultTextStyle& of(BuildContext& ctx);
  // A scope that merges `style` into the inherited one.
  static ViewPtr merge(BuildContext& ctx, TextStyle style, ViewPtr child);
};

}  // namespace tk
