#pragma once
// Draws one page of a card route at its place in the card motion: slid in from the trailing edge,
// shifted by parallax or receded under the route above, with display-matched corners, a soft
// leading shadow in light mode, the backdrop around it and a veil while covered. Also the receding
// geometry shared with the container transform, and measuring descendants as if pages stood still.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTransform;

namespace tk {
class Animation;
class PaintingContext;
class RenderObject;
class TransformLayer;
}  // namespace tk

namespace tessel {

// The display's corner radii from the context's media data; zero where the platform reports none.
tk::BorderRadius displayRadiusOf(tk::BuildContext& ctx);

// `rect` of a page of `size` shrunk toward the page's centre as far as a receding of `t` (0..1) takes it.
tk::Rect recededRect(const tk::Rect& rect, tk::Size size, double t);
// The inverse of recededRect.
tk::Rect unrecededRect(const tk::Rect& rect, tk::Size size, double t);
// How much of its size a fully receded page of `size` loses: 34.667 px of its width, at most 20 %.
double recededShrinkOf(tk::Size size);

// Runs `fn` with card transforms left out of paint transforms, so a caller measures where a
// descendant sits when its page is at rest; restores the previous state also when `fn` throws.
template <class F>
auto measureAtRest(F&& fn) -> decltype(fn());
bool measuringAtRest();

// A constant 0 for routes without an overdrag of their own.
const tk::ValueNotifier<double>* zeroOverdrag();

// The part of a covered page still visible beside the opaque card sliding over it: the clip, and
// the corners the covering card's trailing corners leave uncovered.
struct UncoveredRegions {
  tk::Rect clip;
  std::vector<tk::Rect> corners;
};

// The inputs of the card transition that the regions depend on.
struct CardPaintInputs {
  tk::Size size;
  double covered = 0;
  tk::Rect card;
  bool coveredByOpaque = false;
  bool recedes = false;
  bool arrived = true;  // the own animation is completed
  tk::BorderRadius radius;
  bool glass = false;
  bool rightToLeft = false;
  double devicePixelRatio = 1;
};
std::optional<UncoveredRegions> uncoveredRegionsOf(const CardPaintInputs& in);
// The clipped strip lies clear of the card's rounded corners.
bool insideCardInterior(const tk::Rect& clip, const tk::Rect& card, const tk::BorderRadius& radius);
// The horizontal offset of the card: slid by its own animation and overdrag, shifted 30 % of
// `width` the other way while covered (not when receding); snapped to physical pixels, mirrored
// for right-to-left.
double cardOffsetOf(double animation, double overdrag, double covered, bool recedes, double width, double devicePixelRatio,
                    bool rightToLeft);
// The same without overdrag or receding.
double cardOffsetOf(double animation, double covered, double width, double devicePixelRatio, bool rightToLeft);

// The card transition of one page. The animations and observables are the route's; the view
// only points at them.
class CardTransition : public tk::SingleChildRenderObjectView {
 public:
  CardTransition(tk::Animation* animation, tk::Animation* secondary, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), animation(animation), secondary(secondary) {}
  tk::Animation* animation;
  tk::Animation* secondary;
  const tk::ValueNotifier<double>* overdrag = nullptr;          // null: 0
  const tk::ValueNotifier<double>* coveringOverdrag = nullptr;  // null: 0
  const tk::ValueNotifier<bool>* recedes = nullptr;             // null: false
  const tk::ValueNotifier<bool>* coveredByOpaque = nullptr;     // null: false
  tk::BorderRadius radius;
  tk::Color fill;       // painted under the page at rest
  tk::Color surface;    // the page surface under the moving card
  tk::Color backdrop;   // around the moving card
  bool castsShadow = true;
  bool glass = false;
  bool rightToLeft = false;
  double devicePixelRatio = 1;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

// A card transition with the surface, backdrop, shadow, direction and pixel ratio of `ctx`.
std::shared_ptr<CardTransition> cardTransitionIn(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary,
                                                 tk::ViewPtr child);

namespace detail {
// The measuring flag; use measureAtRest.
struct MeasureAtRestFlag {
  MeasureAtRestFlag();
  ~MeasureAtRestFlag();
  bool previous;
};
}  // namespace detail

template <class F>
auto measureAtRest(F&& fn) -> decltype(fn()) {
  detail::MeasureAtRestFlag flag;
  return fn();
}

// Paints `child` under `t`: on the canvas, or, when the frame composites, through `kept`, which
// is reused from frame to frame so that the child's own layers keep following it.
void pushKeptTransform(tk::PaintingContext& ctx, bool compositing, tk::Offset offset, const QTransform& t,
                       tk::RenderObject* child, std::shared_ptr<tk::TransformLayer>& kept);

}  // namespace tessel
