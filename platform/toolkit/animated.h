#pragma once
// Implicit animations: a switcher that cross-fades when its child's key or type changes, and a
// box that animates towards its child's size.
#include "platform/toolkit/boxes.h"

namespace tk {

class AnimatedSwitcher : public StatefulView {
 public:
  AnimatedSwitcher(ViewPtr child, Duration d = ms(200)) : child(std::move(child)), duration(d) {}
  ViewPtr child;
  Duration duration;
  std::optional<Duration> reverseDuration;
  CurvePtr switchInCurve = curves::linear, switchOutCurve = curves::linear;
  // Default: a fade.
  std::function<ViewPtr(ViewPtr child, Animation* animation)> transitionBuilder;
  std::unique_ptr<StateBase> createState() const override;
};

class RenderAnimatedSize : public RenderProxyBox {
 public:
  RenderAnimatedSize();
  ~RenderAnimatedSize() override;
  Duration duration = ms(200);
  CurvePtr curve = curves::linear;
  Alignment alignment = Alignment::center();
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  void detach() override;
  bool isAnimating() const { return ticker_.isActive(); }

 private:
  Ticker ticker_;
  std::optional<Size> from_, to_;
  Size current_;
  double t_ = 1;
};

class AnimatedSize : public SingleChildRenderObjectView {
 public:
  explicit AnimatedSize(ViewPtr child, Duration d = ms(200)) : SingleChildRenderObjectView(std::move(child)), duration(d) {}
  Duration duration;
  CurvePtr curve = curves::linear;
  Alignment alignment = Alignment::center();
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
