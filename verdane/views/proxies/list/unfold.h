#pragma once
// The fold-out of a proxy group: a segment whose extent, paint and hits follow the group's unfold
// motion while its rows slide out from under the header, and a grid cell that builds its card
// only once the motion has revealed it.
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver_proxy.h"

#include <functional>

namespace tk {
class AnimationController;
}

namespace ks::views {

// A sliver over one child sliver (the group's rows), revealed over `unfoldingExtent` as the
// motion runs from 0 (shut) to 1 (open): while it moves, it scrolls U·v, draws the child moved up
// by what is still hidden, clipped to the revealed part, and lays the child out only up to U;
// when open it is the child. The background reaches `reach` up behind the header above while
// it moves. The motion belongs to the group; this listens to it while attached. Vertical only.
class RenderUnfoldSliver : public tk::RenderProxySliver {
 public:
  tk::AnimationController* motion() const { return motion_; }
  void setMotion(tk::AnimationController* m);
  void setUnfoldingExtent(double v);
  void setReach(double v);
  void setDecoration(const tk::ShapeDecoration& d);
  double unfoldingExtent() const { return extent_; }
  // U·v with v the motion value, at least 0.
  double shown() const;
  // What is not yet revealed: 0 when the motion has completed.
  double hidden() const;
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void performLayout() override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTestChildren(tk::HitTestResult& r, double m, double c) override;

 private:
  void listen();
  void unlisten();
  bool completed() const;
  tk::AnimationController* motion_ = nullptr;
  int valueToken_ = -1, statusToken_ = -1;
  double extent_ = 0, reach_ = 0;
  tk::ShapeDecoration decoration_;
};

// The unfold segment around `sliver` (RenderUnfoldSliver).
class UnfoldSliver : public tk::SingleChildRenderObjectView {
 public:
  UnfoldSliver(tk::AnimationController* motion, double unfoldingExtent, double reach, tk::ShapeDecoration decoration,
               tk::ViewPtr sliver)
      : SingleChildRenderObjectView(std::move(sliver)), motion(motion), unfoldingExtent(unfoldingExtent), reach(reach),
        decoration(std::move(decoration)) {}
  tk::AnimationController* motion;  // not owned
  double unfoldingExtent, reach;
  tk::ShapeDecoration decoration;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

// A grid cell that shows nothing until the motion passes `due` and the builder's content from
// then on, also while the motion runs back; once built it stays built for the cell's life.
class UnfoldRow : public tk::StatefulView {
 public:
  UnfoldRow(tk::AnimationController* motion, double due, std::function<tk::ViewPtr(tk::BuildContext&)> builder)
      : motion(motion), due(due), builder(std::move(builder)) {}
  tk::AnimationController* motion;  // not owned
  double due;
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks::views
