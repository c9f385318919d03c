#pragma once
// A loading placeholder one text line high: a shimmering pill of a given width, hidden from
// semantics, in the line height of a text style.
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"

namespace ks::widgets {

class SkeletonText : public tk::StatelessView {
 public:
  SkeletonText(double width, tk::TextStyle style) : width(width), style(std::move(style)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  double width;
  tk::TextStyle style;
};

}  // namespace ks::widgets
