#pragma once
// Switch: the kit's on/off control, a pill track with a round thumb that can be tapped, dragged
// across or activated from the keyboard. It shows `value` and reports the wished-for one.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tessel {

// The switch; disabled without `onChanged`.
class Switch : public tk::StatefulView {
 public:
  explicit Switch(bool value) : value(value) {}
  bool value;
  tk::Fn<void(bool)> onChanged;
  QString semanticLabel;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The switch's geometry: the thumb's size for travel t (0..1) and press q (0..1), and the centre's
// x offset from the track's leading edge for position p.
namespace switch_geometry {
inline constexpr double kTrackWidth = 52, kTrackHeight = 32, kBoxWidth = 60;
tk::Size thumbSize(double t, double q);
double thumbOffset(double p);
}  // namespace switch_geometry

}  // namespace tessel
