#pragma once
// The colour picker of the theme settings: a grid of tones and hues, a hue-lightness spectrum or
// hue, saturation and brightness sliders, each writing its pick into the owner's colour holder.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

namespace ks::widgets {

// Bound to `color` (the caller's, not owned); keeps a slider-set hue and saturation where the
// colour alone would lose them, and the spectrum's picked position. Starts on the grid.
class Palette : public tk::StatefulView {
 public:
  explicit Palette(tk::ValueNotifier<tk::Color>* color) : color(color) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ValueNotifier<tk::Color>* color;
};

}  // namespace ks::widgets
