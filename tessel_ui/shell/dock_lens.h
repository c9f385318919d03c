#pragma once
// Painting of the floating navigation bar: each destination tinted and magnified where the lens
// covers it, the resting and glass lenses, the hover highlight, and the bar's surface and shadows.
// It takes every moving value from the bar's springs and every length from its layout.
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/shell/dock_layout.h"
#include "tessel_ui/theme/color_scheme.h"

#include <vector>

namespace tessel {

class DockSpring;

// Which part of a destination a copy of the bar's content paints.
enum class LensPart { both, inside, outside };

// Paints its child outside the lens plainly and inside it magnified and tinted. Listens to the
// springs it is given (owned by the bar) while attached.
class RenderLensTint : public tk::RenderProxyBox {
 public:
  ~RenderLensTint() override;
  void setPart(LensPart p);
  void setSprings(DockSpring* lens, DockSpring* jelly, DockSpring* lift, DockSpring* parallax);
  void setSlots(const DockLayout& l);
  void setIndex(int i);
  void setColor(Color c);
  void setRightToLeft(bool rtl);
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  void applyPaintTransform(const tk::RenderObject* child, QTransform& t) const override;
  // The lens in own coordinates (mirrored in right-to-left text).
  tk::Rect lensBounds() const;
  // Whether the last paint touched the lens (and so clipped).
  bool lastPaintClipped() const { return clipped_; }

 private:
  void listen();
  void unlisten();
  QTransform motion(double scale) const;
  LensPart part_ = LensPart::both;
  DockSpring *lens_ = nullptr, *jelly_ = nullptr, *lift_ = nullptr, *parallax_ = nullptr;
  std::vector<std::pair<DockSpring*, int>> tokens_;
  DockLayout slots_;
  int index_ = 0;
  Color color_;
  bool rtl_ = false;
  bool clipped_ = false;
  // The clips outside and inside the lens, reused between frames while the lens touches.
  tk::LayerHandle<tk::ClipPathLayer> outerClip_, innerClip_;
};

// The destination's tint; its render object is RenderLensTint.
class LensTint : public tk::SingleChildRenderObjectView {
 public:
  LensTint(LensPart part, DockSpring* lens, DockSpring* jelly, DockSpring* lift, DockSpring* parallax, DockLayout layout,
           int index, Color color, bool rtl, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), part(part), lens(lens), jelly(jelly), lift(lift),
        parallax(parallax), layout(std::move(layout)), index(index), color(color), rtl(rtl) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
  LensPart part;
  DockSpring *lens, *jelly, *lift, *parallax;
  DockLayout layout;
  int index;
  Color color;
  bool rtl;
};

// The lens pill at rest: the secondary hue at tone 90 (light) or 4 (dark), fading as the glass
// lens lifts; without glass a raised surface darkening slightly with the lift.
Color restingLensColor(const ColorScheme& scheme, double lift, bool glass);
tk::ViewPtr restingLens(const ColorScheme& scheme, double lift, bool glass);
// The lifted lens in glass, with its shadow; nothing at lift 0.
tk::ViewPtr glassLens(const ColorScheme& scheme, double lift);
// The hover highlight; nothing at opacity 0.
tk::ViewPtr hoverHighlight(const ColorScheme& scheme, double opacity);

std::vector<tk::BoxShadow> lensShadows(const ColorScheme& scheme, double amount);
// The floating bar's two shadows (also under the scaffold's docked search field).
std::vector<tk::BoxShadow> dockShadows(const ColorScheme& scheme);

// The pill path of a rectangle.
QPainterPath pillPath(const tk::Rect& r);

}  // namespace tessel
