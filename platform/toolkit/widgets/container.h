#pragma once
// Padding, size, constraints, decoration and alignment in one view.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/widgets/element.h"
#include <optional>
#include <utility>

namespace tk {

// Padding, size, constraints, decoration and alignment in one view.
class Container : public StatelessView {
 public:
  explicit Container(ViewPtr child = {}) : child(std::move(child)) {}
  ViewPtr child;
  std::optional<double> width, height;
  std::optional<EdgeInsets> padding, margin;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  std::optional<Alignment> alignment;
  std::optional<BoxConstraints> constraints;
  Clip clipBehavior = Clip::none;
  ViewPtr build(BuildContext& ctx) const override;
};

}  // namespace tk
