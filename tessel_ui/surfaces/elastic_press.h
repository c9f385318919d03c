#pragma once
// Press feedback for pressable surfaces: the surface swells a little under a press and follows a
// dragging pointer on a rubber band; other parts learn where a box is really drawn.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/element.h"

#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {
class RenderObject;
class RenderBox;
}  // namespace tk

namespace tessel {

// Paints its child scaled by the lift and the pull about the surface's centre, then moved by the
// pull; calls its followers whenever lift, press or pull change.
class RenderPressTransform : public tk::RenderProxyBox {
 public:
  void setLift(double v);
  // The raw press amount, for goo surfaces that weigh their panes by it; not painted.
  void setPress(double v);
  void setPull(tk::Offset v);
  void setGrowth(double v) { if (v != growth_) { growth_ = v; markNeedsPaint(); } }
  void setSurfaceRectOf(std::function<tk::Rect(tk::RenderBox&)> f) { surfaceRectOf_ = std::move(f); }
  double lift() const { return lift_; }
  double press() const { return press_; }
  tk::Offset pull() const { return pull_; }
  // The transform the child is painted with, in this box's coordinates.
  QTransform pressTransform();
  tk::Rect surfaceRect();
  std::vector<tk::Fn<void()>> followers;
  // Expires when this box is destroyed, for unfollows that may outlive it.
  std::weak_ptr<const bool> lifeToken() const { return life_; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  // The swollen or stretched area stays hittable beyond the box's own bounds.
  bool hitTest(tk::HitTestResult& r, tk::Offset p) override;
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override;
  void applyPaintTransform(const tk::RenderObject* child, QTransform& t) const override;

 private:
  void changed();
  double lift_ = 0, press_ = 0, growth_ = 16;
  tk::Offset pull_;
  std::function<tk::Rect(tk::RenderBox&)> surfaceRectOf_;
  std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

// Carries lift, press, pull, growth and the surface finder to its RenderPressTransform.
class PressTransform : public tk::SingleChildRenderObjectView {
 public:
  PressTransform(double lift, double press, tk::Offset pull, double growth, std::function<tk::Rect(tk::RenderBox&)> rectOf,
                 tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), lift(lift), press(press), pull(pull), growth(growth), rectOf(std::move(rectOf)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& ro) const override;
  double lift, press;
  tk::Offset pull;
  double growth;
  std::function<tk::Rect(tk::RenderBox&)> rectOf;
};

class ElasticPressState;
class DockSpring;

// Wraps a pressable surface with press feedback; its state owns the springs.
class ElasticPress : public tk::StatefulView {
 public:
  explicit ElasticPress(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool enabled = true;
  bool pullFromEdges = false;       // only the pointer's offset outside the surface pulls
  double growth = 16;               // growth of the longest side at full lift, at most a quarter of it
  std::optional<double> pullLimit;  // none: 0.21875 of the shortest side
  std::function<tk::Rect(tk::RenderBox&)> surfaceRectOf;
  tk::ViewPtr child;

  static ElasticPressState* maybeOf(tk::BuildContext& ctx);
  // Where `box` is drawn, in its own coordinates, after the press transforms above it.
  static tk::Rect paintBoundsOf(tk::RenderBox& box);
  // Calls `cb` whenever a press transform above `ro` changes; the result unfollows (the first
  // equal entry of each list).
  static std::function<void()> followPresses(tk::RenderObject& ro, tk::Fn<void()> cb);
};

// The press, pull and hover springs of one ElasticPress; owns them (made on first use).
class ElasticPressState : public tk::TickerProviderState<ElasticPress> {
 public:
  ~ElasticPressState() override;
  void initState() override;
  void dispose() override;
  tk::ViewPtr build(tk::BuildContext& ctx) override;
  // Swells the surface at a global point (when enabled).
  void press(tk::Offset global);
  // Pulls the surface toward a global point, rubber-banded against the pull limit.
  void drag(tk::Offset global);
  // Lets go: the pull springs back at once, the lift once it has (nearly) swollen fully, so a
  // short tap still swells.
  void release();
  // An ElasticHover inside was entered (or left): hovered, the surface swells to 40 %.
  void hover(bool inside);

 private:
  void settle();
  DockSpring& spring(std::unique_ptr<DockSpring>& s);
  DockSpring& lift() { return spring(lift_); }
  DockSpring& hoverAmount() { return spring(hover_); }
  DockSpring& pullX() { return spring(pullX_); }
  DockSpring& pullY() { return spring(pullY_); }
  void apply();
  RenderPressTransform* box() const;
  std::unique_ptr<DockSpring> lift_, pullX_, pullY_, hover_;
  std::optional<int> pointer_;
  tk::Offset pressPoint_;
  int hovers_ = 0;
  bool settling_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<tk::GlobalKey<>> transformKey_ = tk::globalKey<>("press transform");
};

// Tells the nearest ElasticPress while the mouse is over its child; nested regions count once each.
class ElasticHover : public tk::StatefulView {
 public:
  explicit ElasticHover(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr child;
};

}  // namespace tessel
