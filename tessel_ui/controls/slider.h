#pragma once
// Slider: picks a number in a range, optionally in equal steps, by tap, drag, arrow keys or
// accessibility actions. It holds no value: it shows `value` and reports what the user asks for.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"
#include <memory>
#include <optional>

namespace tk {
class Canvas;
}

namespace tessel {

// Paints a slider's track and thumb. Shapes other than the kit's own compare by value.
class SliderShape {
 public:
  virtual ~SliderShape() = default;
  virtual void paint(tk::Canvas& c, tk::Size size, std::optional<int> divisions, bool enabled, tk::TextDirection dir,
                     double activation, double normalized) const = 0;
  virtual bool equals(const SliderShape& o) const { return this == &o; }
  // The kit's gapped track (44 high, thumb inset 2); other shapes get 28 and 14.
  virtual bool isGapped() const { return false; }
};
using SliderShapePtr = std::shared_ptr<const SliderShape>;

// Two rounded bars with a gap around a narrow upright thumb, with tick dots at the divisions.
class GappedSliderShape : public SliderShape {
 public:
  explicit GappedSliderShape(ColorSchemePtr scheme) : scheme(std::move(scheme)) {}
  ColorSchemePtr scheme;
  void paint(tk::Canvas& c, tk::Size size, std::optional<int> divisions, bool enabled, tk::TextDirection dir,
             double activation, double normalized) const override;
  bool isGapped() const override { return true; }
};

// The slider; enabled while `onChanged` is set.
class Slider : public tk::StatefulView {
 public:
  explicit Slider(double value) : value(value) {}
  double value;
  tk::Fn<void(double)> onChanged;
  tk::Fn<void(double)> onChangeEnd;  // once per interaction, with its last value
  double min = 0, max = 1;
  std::optional<int> divisions;  // at least 1
  std::optional<QString> label;  // shown over the thumb while active, with divisions only
  SliderShapePtr shape;          // none: the gapped shape in the theme's colours
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The slider's value arithmetic.
namespace slider {
// Where a local x falls between the insets, 0..1 (not clamped; mirrored right to left).
double normalizedAt(double x, double width, double inset, bool rightToLeft);
// `n` clamped to 0..1 and rounded to the divisions (halves away from zero), as a value in range.
double snapped(double n, double min, double max, std::optional<int> divisions);
// The accessibility value text of a normalised value: "50%".
QString percentText(double normalized);
}  // namespace slider

}  // namespace tessel
