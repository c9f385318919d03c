#pragma once
// Views inside a paragraph: a span that holds a view laid out on the text's lines.
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// The view a placeholder holds and the baseline it is measured on for baseline alignment.
struct WidgetSpan : PlaceholderSpan {
  ViewPtr child;
  TextBaseline baseline = TextBaseline::alphabetic;
  bool equals(const PlaceholderSpan& o) const override {
    auto* w = dynamic_cast<const WidgetSpan*>(&o);
    return w && alignment == w->alignment && child == w->child && baseline == w->baseline;
  }
};

// A span that shows `child` inline, placed on its line by `alignment` (RichText lays it out).
inline TextSpan widgetSpan(ViewPtr child, PlaceholderAlignment alignment = PlaceholderAlignment::bottom,
                           TextBaseline baseline = TextBaseline::alphabetic, TextStyle style = {}) {
  auto w = std::make_shared<WidgetSpan>();
  w->child = std::move(child);
  w->alignment = alignment;
  w->baseline = baseline;
  TextSpan s;
  s.style = std::move(style);
  s.placeholder = std::move(w);
  return s;
}

}  // namespace tk
