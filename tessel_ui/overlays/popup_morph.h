#pragma once
// How an anchored popup opens and closes: a drop of the anchor's colour leaves the anchor, swells
// into the popup's rectangle with springy overshoot while its corners settle and the content fades
// in; with the anchor's picture the picture rides along as a second drop joined by a bridge, and
// the close flows back into the anchor. Without a picture the close shrinks to 80 % and fades.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {
class Animation;
class Canvas;
}  // namespace tk

namespace tessel {

class LiquidGlassPane;

// One moment of an opening: the drop's rectangle and corner radius, the picture's drop (with a
// picture) and the progress of the drop spring (overshoots past 1).
struct PopupOpening {
  std::optional<tk::Rect> source;
  tk::Rect rect;
  double progress = 0;
  double radius = 0;
};

// The drop at `seconds` into the opening of a popup filling `box`, from the drop anchor `anchor`
// (local coordinates). `withPicture` adds the picture's drop and the vertical kick.
PopupOpening popupOpeningOf(const tk::Rect& box, const tk::Rect& anchor, double seconds, bool withPicture);

// A soft drop shadow of `shape` (placed): blurred at a fraction of the resolution where the blur
// is wide enough not to show it, so a frame that moves the shape stays cheap at any pixel ratio.
void paintSoftShadow(tk::Canvas& canvas, const QPainterPath& shape, Color color, double blurRadius);

// m^k e^(k (1 − m)): rises from 0, peaks at 1 when m = 1, decays after.
double popupPulse(double m, double k);

// Draws a popup's opening and closing around its content; paints the content unchanged once open.
// Listens to the route's animation, platter flag and the picture while attached.
class RenderPopupMorph : public tk::RenderProxyBox {
 public:
  struct Config {
    tk::Rect anchor;  // in the navigator's coordinates
    tk::Animation* animation = nullptr;
    const tk::ValueNotifier<bool>* platter = nullptr;
    PopupSurface* surface = nullptr;
    Color sourceColor{0, 0, 0, 0};
    std::shared_ptr<AnchorPicture> sourceImage;
    bool bareSource = false;
    Color surfaceColor{0, 0, 0, 0};
    std::vector<tk::BoxShadow> shadows;
    // With glass on: the opening drop is a glass pane turning from the first style into the second.
    std::optional<std::pair<LiquidGlassStyle, LiquidGlassStyle>> glass;
    std::optional<LiquidGlassRim> glassRim;  // the drop's rim while it is one rounded shape
    bool standardQuality = false;            // coarser goo outlines
  };
  explicit RenderPopupMorph(Config c) : c_(std::move(c)) {}
  void set(Config c);
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;

 private:
  struct Frame {
    bool platter;
    double seconds;
  };
  std::optional<Frame> frame() const;
  const QImage* picture() const;
  tk::Rect localAnchor() const;
  tk::Rect dropAnchor() const;
  tk::Rect glyphIn(const tk::Rect& r) const;
  void handleStatus(int status);
  void paintFrame(tk::PaintingContext& ctx, tk::Offset offset, std::optional<Frame> f);
  void paintReturn(tk::PaintingContext& ctx, tk::Offset offset, std::optional<Frame> f, double seconds);
  void paintContent(tk::PaintingContext& ctx, tk::Offset offset, const QTransform& t, double opacity, double blur);
  void paintShadows(tk::Canvas& canvas, const QPainterPath& path, const tk::Rect& rect, double radius, double opacity);
  void paintSource(tk::Canvas& canvas, const QImage& image, const tk::Rect& rect, double opacity, double blur);
  // The drop's glass pane over `bounds` (the path's, placed): rounded at `rounded` when one shape,
  // else the goo of `f` and `s` joined by `neck`; faded by `opacity`.
  void paintDropGlass(tk::PaintingContext& ctx, const QPainterPath& path, std::optional<tk::Rect> rounded, const tk::Rect& f,
                      const tk::Rect& s, double neck, double radius, const LiquidGlassStyle& style, const tk::Rect& hold,
                      std::optional<double> holdFrost, std::optional<LiquidGlassRim> rim, double opacity);
  void listen();
  void unlisten();
  void clearPane();

  Config c_;
  std::optional<Frame> closeFrame_;
  double closeFrom_ = 1;
  std::optional<tk::Rect> closeCard_;
  int valueToken_ = 0, statusToken_ = 0, platterToken_ = 0, pictureToken_ = 0;
  std::shared_ptr<LiquidGlassPane> pane_;  // the drop's glass, while it has glass
};

class PopupMorph : public tk::SingleChildRenderObjectView {
 public:
  PopupMorph(RenderPopupMorph::Config c, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), config(std::move(c)) {}
  RenderPopupMorph::Config config;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderPopupMorph>(config);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override { static_cast<RenderPopupMorph&>(r).set(config); }
};

}  // namespace tessel
