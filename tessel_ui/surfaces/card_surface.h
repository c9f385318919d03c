#pragma once
// The render element under every pressable surface: lays its child out inside padding, a
// minimum size and a tap target, paints fill, hover, ink, sparkles and border in the shape,
// tints the whole surface while pressed and routes pointer events to its owner.
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"

#include <functional>
#include <memory>

namespace tk {
struct PointerEvent;
}

namespace tessel {

class PressSparkles;

// How a press shows: ink over the fill, a tint of the whole surface, or nothing.
enum class PressLook { ink, none, tint };
// "PressLook." and the member's name.
QString toString(PressLook look);

// What layout gives: where the child goes, the box size and the visible surface inside it.
struct CardSurfaceGeometry {
  tk::Offset childOffset;
  tk::Size size;
  tk::Rect surface;
};

// The surface's render object. The owner's animations and sparkles are shared with it; it only
// listens to them while attached and owns nothing but its layout results.
class RenderCardSurface : public tk::RenderProxyBox, public tk::MouseTrackerAnnotation {
 public:
  RenderCardSurface();
  ~RenderCardSurface() override;

  void setShape(tk::ShapeBorderPtr v);
  void setFill(Color v);
  void setPreviousFill(Color v);
  void setSide(tk::BorderSide v);
  void setPreviousSide(tk::BorderSide v);
  void setTransition(tk::AnimationPtr v);
  void setPressed(tk::AnimationPtr v);
  void setHover(Color v);
  void setSparkles(std::shared_ptr<PressSparkles> v);
  void setInkColor(Color v);
  void setLook(PressLook v);
  void setBrightness(Brightness v);
  void setPadding(tk::EdgeInsets v);
  void setMinimum(tk::BoxConstraints v);
  void setTapTarget(tk::Size v);
  void setInteractive(bool v);
  void setSelected(bool v);
  void setChildFills(bool v);
  void setClipsChild(bool v);

  std::function<void()> onActivate;
  std::function<void(const tk::PointerEvent&)> onPointerDown;
  std::function<void(const tk::PointerEvent&)> onPointerEnd;
  std::function<void(bool)> onHover;

  Color fill() const { return fill_; }
  bool interactive() const { return interactive_; }
  PressLook look() const { return look_; }
  const tk::Rect& surfaceRect() const { return surfaceRect_; }
  bool childClaimsPress() const { return childClaimsPress_; }
  bool hovered() const { return hovered_; }
  bool tints() const { return tints_; }
  double pressValue() const;  // 0 without a press animation
  const tk::BorderSide& side() const { return side_; }
  const PressSparkles* sparkles() const { return sparkles_.get(); }

  // The layout for `c`, with `layoutChild` laying out (or dry laying out) the child.
  CardSurfaceGeometry computeGeometry(const tk::BoxConstraints& c,
                                      const std::function<tk::Size(tk::RenderBox&, const tk::BoxConstraints&)>& layoutChild) const;

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline b) override;
  std::optional<double> computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) override;
  bool alwaysNeedsCompositing() const override { return tints_; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTest(tk::HitTestResult& r, tk::Offset position) override;
  void handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry& entry) override;
  bool hasSemantics() const override { return true; }
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override;

  void onMouseEnter(const tk::PointerEvent&) override { setHovered(true); }
  void onMouseExit(const tk::PointerEvent&) override { setHovered(false); }
  // The tint layer the last paint pushed; none while the tint does not show.
  const tk::ContainerLayer* tintLayer() const {
    return tintFilter_ ? static_cast<const tk::ContainerLayer*>(tintFilter_.get()) : tintFade_.get();
  }
  tk::MouseCursor cursor() const override { return interactive_ ? tk::MouseCursor::click : tk::MouseCursor::basic; }
  bool validForMouseTracker() const override { return attached(); }

 private:
  void setHovered(bool v);
  void pressChanged();
  void listen(bool on);
  void paintSurface(tk::PaintingContext& ctx, tk::Offset offset);
  double intrinsic(bool width, bool max, double cross);

  tk::ShapeBorderPtr shape_;
  Color fill_, previousFill_, hover_, inkColor_;
  tk::BorderSide side_ = tk::BorderSide::none(), previousSide_ = tk::BorderSide::none();
  tk::AnimationPtr transition_, pressed_;
  std::shared_ptr<PressSparkles> sparkles_;
  PressLook look_ = PressLook::ink;
  Brightness brightness_ = Brightness::light;
  tk::EdgeInsets padding_;
  tk::BoxConstraints minimum_;
  tk::Size tapTarget_;
  bool interactive_ = false, selected_ = false, childFills_ = false, clipsChild_ = false;
  tk::Rect surfaceRect_;
  bool childClaimsPress_ = false, hovered_ = false, tints_ = false, listening_ = false;
  int transitionToken_ = 0, pressedToken_ = 0, sparklesToken_ = 0;
  // Kept across paints: the press tint (a filter in dark mode, a fade in light) and the child clip.
  tk::LayerHandle<tk::ColorFilterLayer> tintFilter_;
  tk::LayerHandle<tk::OpacityLayer> tintFade_;
  tk::LayerHandle<tk::ClipPathLayer> childClip_;
};

// The card surface view (RenderCardSurface); the animations and sparkles belong to its owner.
class CardSurface : public tk::SingleChildRenderObjectView {
 public:
  explicit CardSurface(tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  tk::ShapeBorderPtr shape;
  Color fill = tk::colors::transparent, previousFill = tk::colors::transparent;
  tk::BorderSide side = tk::BorderSide::none(), previousSide = tk::BorderSide::none();
  tk::AnimationPtr transition, pressed;  // null: completed look, released press
  Color hover = tk::colors::transparent;
  std::shared_ptr<PressSparkles> sparkles;
  Color inkColor = tk::colors::transparent;
  PressLook look = PressLook::ink;
  Brightness brightness = Brightness::light;
  tk::EdgeInsets padding;
  tk::BoxConstraints minimum;
  tk::Size tapTarget;
  bool interactive = false, selected = false, childFills = false, clipsChild = false;
  std::function<void()> onActivate;
  std::function<void(const tk::PointerEvent&)> onPointerDown;
  std::function<void(const tk::PointerEvent&)> onPointerEnd;
  std::function<void(bool)> onHover;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

}  // namespace tessel
