#pragma once
// A child shown on a liquid-glass pane. Below a glass scope that is on, the pane frosts what lies
// behind it (blur and colour treatment by its style) and lays the tint, edge light and shade over
// it; elsewhere it draws the standalone frost (tint, edge light, shade) without a backdrop.
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"

#include <QPainterPath>
#include <functional>
#include <memory>
#include <optional>

namespace tessel {

// Panes below share one backdrop: none of them refracts another, even where they overlap. The tag
// is the group's identity (none: the scope's element).
class LiquidGlassGroup : public tk::InheritedView {
 public:
  LiquidGlassGroup(const void* tag, tk::ViewPtr child) : InheritedView(std::move(child)), tag(tag) {}
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
  // The nearest group's identity, or null; registers no dependency.
  static const void* of(tk::BuildContext& ctx);
  const void* tag;
};

// A glass pane's outline for its size.
class LiquidGlassClipper {
 public:
  virtual ~LiquidGlassClipper() = default;
  virtual QPainterPath clip(tk::Size size) const = 0;
  // Whether the outline differs from `old`'s, which is of the same type.
  virtual bool shouldReclip(const LiquidGlassClipper& old) const = 0;
};

// An outline made by a function from a number: outlined again when the number changes.
class LiquidGlassPathClipper : public LiquidGlassClipper {
 public:
  LiquidGlassPathClipper(double value, std::function<QPainterPath(double, tk::Size)> path) : value(value), path(std::move(path)) {}
  QPainterPath clip(tk::Size size) const override { return path(value, size); }
  bool shouldReclip(const LiquidGlassClipper& old) const override {
    return static_cast<const LiquidGlassPathClipper&>(old).value != value;
  }
  double value;
  std::function<QPainterPath(double, tk::Size)> path;
};

class LiquidGlass : public tk::StatelessView {
 public:
  LiquidGlass(LiquidGlassStyle style, tk::ViewPtr child) : style(std::move(style)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // Runs `f` with panes left out of every picture painted meanwhile (also when it throws) and
  // returns what it returns.
  template <class F>
  static auto withoutPanes(F&& f) -> decltype(f()) {
    Suppression held;
    return f();
  }
  static bool panesSuppressed();
  // Leaves panes out of pictures while it lives.
  struct Suppression {
    Suppression();
    ~Suppression();
    Suppression(const Suppression&) = delete;
    Suppression& operator=(const Suppression&) = delete;
  };
  // The colour matrix of the backdrop: saturation about the BT.709 luma, then a brightness gain.
  static tk::ColorFilter optics(double saturation, double brightness);

  LiquidGlassStyle style;
  std::optional<tk::BorderRadius> borderRadius;  // none: a pill (half the shortest side)
  std::vector<tk::BoxShadow> shadows;
  std::optional<LiquidGlassRim> rim;
  // A soft light spot on the pane (the dock's press glow) drawn by the glass program. Left at its
  // default, the pane glows where it is pressed: in over 120 ms at the pointer, out over 360 ms
  // while the glow widens.
  glass::Glow glow;
  bool pressed = false;
  // The rectangle (the pane's own coordinates) the pane is about to grow into: its capture covers
  // it already, so the growth captures nothing new; `holdFrost` caps the blur meanwhile.
  std::optional<tk::Rect> hold;
  std::optional<double> holdFrost;
  // Keeps the blur's size on screen while the pane is scaled.
  bool steadyFrost = false;
  // The pane's outline for its size instead of the rounded corners; the glass refracts by the
  // outline's profile. The outline is made again only when the size changes or a new clipper asks.
  std::shared_ptr<const LiquidGlassClipper> clipper;
  tk::ViewPtr child;
  // A background builder for a control's states: a pane of `style(states)`, pressed while the
  // states hold the pressed state.
  using Background = std::function<tk::ViewPtr(tk::BuildContext&, const tk::WidgetStates&, tk::ViewPtr)>;
  static Background buttonBackground(std::function<LiquidGlassStyle(tk::BuildContext&, const tk::WidgetStates&)> style);
};

}  // namespace tessel
