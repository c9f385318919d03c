#pragma once
// Small building blocks: the pulsing skeleton pill, the fade-and-slide entrance, the surface
// veil that uncovers new content, the divider and the cross-fading boxes.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"

namespace tessel {

// A placeholder bar; every pill on screen pulses in step (0.5 to 1 over 1600 ms).
class SkeletonPill : public tk::StatefulView {
 public:
  SkeletonPill(double width, double height) : width(width), height(height) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // The opacity of every pill at clock time `ms`.
  static double opacityAt(qint64 ms);
  double width, height;
};

// Fades its child in over the first quarter of `animation` and slides it `offset` into place.
// The animation belongs to the caller and outlives the view.
class FadeSlideEnterTransition : public tk::StatelessView {
 public:
  FadeSlideEnterTransition(std::shared_ptr<tk::Animation> animation, double offset, tk::Axis axis, tk::ViewPtr child)
      : animation(std::move(animation)), offset(offset), axis(axis), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::shared_ptr<tk::Animation> animation;
  double offset;
  tk::Axis axis;
  tk::ViewPtr child;
};

// Covers its child with the surrounding surface colour, fading out as `animation` runs to 1.
// Never takes pointer events.
class SurfaceVeil : public tk::StatelessView {
 public:
  SurfaceVeil(std::shared_ptr<tk::Animation> animation, tk::ViewPtr child) : animation(std::move(animation)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::shared_ptr<tk::Animation> animation;
  tk::ViewPtr child;
};

// The kit's separator: `height` of space with a line of `thickness` (0: a hairline) across its middle.
class Divider : public tk::StatelessView {
 public:
  Divider(double height = 17, double thickness = 0) : height(height), thickness(thickness) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // onSurface at alpha 0.14.
  static Color colorOf(tk::BuildContext& ctx);
  // A hairline in that colour, inside the edge.
  static tk::BorderSide createBorderSide(tk::BuildContext& ctx);
  double height, thickness;
};

// Cross-fades to a child of another key or type over 300 ms (none with reduced motion), keeping
// the alignment; publishes each child's animation as its activity presence.
class FadeBox : public tk::StatelessView {
 public:
  FadeBox(tk::ViewPtr child, tk::Alignment alignment = tk::Alignment::center()) : child(std::move(child)), alignment(alignment) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
  tk::Alignment alignment;
};

// The same with a scale from 0.4 and springy curves, always over 300 ms.
class FadeScaleBox : public tk::StatelessView {
 public:
  FadeScaleBox(tk::ViewPtr child, tk::Alignment alignment = tk::Alignment::center()) : child(std::move(child)), alignment(alignment) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
  tk::Alignment alignment;
};

}  // namespace tessel
