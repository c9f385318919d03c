#pragma once
// Goo: neighbouring shapes that merge through smooth necks, and a drop that stays joined to a
// larger shape by a stretching bridge; the surface that paints one merged outline behind its panes.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/fragment_program.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/liquid_glass_pane.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QPainterPath>
#include <functional>
#include <optional>
#include <vector>

namespace tessel {

namespace goo {
// Signed distance (negative inside) to a rounded rectangle; the radius is limited to half the shortest side.
double roundedDistance(const tk::Rect& r, tk::Offset p, double radius);
double pillDistance(const tk::Rect& r, tk::Offset p);
// Polynomial smooth minimum over `k`.
double smoothMin(double a, double b, double k);
// Distance of p from the line through a and b (from a when they coincide).
double offChord(tk::Offset a, tk::Offset b, tk::Offset p);
std::vector<tk::Offset> douglasPeucker(const std::vector<tk::Offset>& points, double tolerance);
// True for a rectangle with finite edges and a positive area.
bool usable(const tk::Rect& r);
// Where a bridge ray ends against the first shape of a pair, by its signed distance d to it:
// deep inside it (d < -k), in the flowing band (-k <= d < k), or clear of it (d >= k).
enum class Reach { deep, flowing, clear };
Reach reachOf(double d, double k);
// "_Reach." and the member's name.
QString toString(Reach reach);
}  // namespace goo

// A row of pills with necks between neighbours (`necks[j - 1]` for the pair j - 1, j). Members
// that are empty or not finite are left out before any union.
QPainterPath gooOutline(const std::vector<tk::Rect>& rects, const std::vector<double>& necks);
// How deep `b` lies inside (`a`, radiusA), less k; at least 0: swallowed.
double gooPairDepth(const tk::Rect& a, const tk::Rect& b, double radiusA, double k);
// The rounded rectangle (`a`, radiusA) and the pill of `b`, merged by a bridge; coarse in standard quality.
QPainterPath gooPairOutline(const tk::Rect& a, const tk::Rect& b, bool coarse, double radiusA, double k);

class LiquidGlassLayer;
class RenderGooPane;

// Paints one merged outline behind the panes below it, filled with `fill`. Members register
// themselves; the surface owns none of them.
class RenderGooSurface : public tk::RenderProxyBox {
 public:
  void setFill(Color c);
  void setShadows(std::vector<tk::BoxShadow> s);
  // With a glass style, once the glass program has loaded, the outline is a goo glass pane whose
  // glow follows the pointer over the most pressed member; otherwise it is filled.
  void setGlass(std::optional<LiquidGlassStyle> style);
  ~RenderGooSurface() override;
  bool alwaysNeedsCompositing() const override { return glass_.has_value(); }
  void handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry& entry) override;
  // The look the last glass paint handed the program (empty without glass).
  const std::vector<float>& lastGlassLook() const { return lastLook_; }
  void addMember(RenderGooPane* p);
  void removeMember(RenderGooPane* p);
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  // The last outline and what it was made from.
  const QPainterPath& outline() const { return outline_; }
  const std::vector<tk::Rect>& outlineRects() const { return rects_; }
  const std::vector<double>& outlineNecks() const { return necks_; }
  struct Entry {
    double lift;
    tk::Rect rect;
  };
  // Usable entries in rows, each row left to right.
  static std::vector<Entry> rows(std::vector<Entry> entries);

 private:
  const QPainterPath& outlineOf(const std::vector<tk::Rect>& rects, const std::vector<double>& necks);
  std::vector<RenderGooPane*> members_;
  Color fill_ = tk::colors::transparent;
  std::vector<tk::BoxShadow> shadows_;
  QPainterPath outline_;
  std::vector<tk::Rect> rects_;
  std::vector<double> necks_;
  bool cached_ = false;
  std::optional<LiquidGlassStyle> glass_;
  std::optional<tk::Offset> pointer_;
  std::vector<float> lastLook_;
  LiquidGlassPane pane_{[this] { markNeedsPaint(); }};  // the outline's glass, while it has glass and members
};

// A member of the enclosing goo surface while attached.
class RenderGooPane : public tk::RenderProxyBox {
 public:
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void performLayout() override;

 private:
  RenderGooSurface* surface_ = nullptr;
  std::function<void()> unfollow_;
};

// One shared background behind the goo panes below it.
class GooSurface : public tk::StatelessView {
 public:
  GooSurface(Color fill, tk::ViewPtr child) : fill(fill), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // Whether a goo surface lies above `ctx`.
  static bool of(tk::BuildContext& ctx);
  Color fill;
  std::vector<tk::BoxShadow> shadows;
  // Without a style the outline is filled; with one it is glass where the glass program draws.
  std::optional<LiquidGlassStyle> glass;
  tk::ViewPtr child;
};

// Makes its child's box a shape of the enclosing goo surface.
class GooPane : public tk::SingleChildRenderObjectView {
 public:
  explicit GooPane(tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override { return std::make_unique<RenderGooPane>(); }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject&) const override {}
};

}  // namespace tessel
