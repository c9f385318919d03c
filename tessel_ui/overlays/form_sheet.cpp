/*
 * Shows a caller's content as a centred card on a popup route. The route's page wraps the card in
 * the elevated theme, and the card wraps the content in the scopes it can look up: the dismiss
 * handler, the sheet type and adjusted media data. One motion object draws both the card's
 * transition and the barrier, so the two move together. A barrier press and dismiss() share one
 * path, which is given the route and its handler notifier.
 */
#include "tessel_ui/overlays/form_sheet.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

namespace tessel {

const std::shared_ptr<const tk::RoundedSuperellipseBorder>& formSheetShape() {
  // Built on the first call; later calls return a reference to the same shared pointer.
  static const auto shape = AppShape::all(34);
  return shape;
}

namespace {

// The card: padded 40 inside the safe area (the keyboard pushes it up), centred, at most 440 x 720.
class FormSheet : public tk::StatelessView {
 public:
  FormSheet(std::optional<Color> color, DismissHandlerNotifier* handler, std::function<tk::ViewPtr(tk::BuildContext&)> builder)
      : color(color), handler(handler), builder(std::move(builder)) {}
  std::optional<Color> color;
  DismissHandlerNotifier* handler;
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;

  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    const tk::MediaQueryData& media = tk::MediaQuery::of(ctx);
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    // The padding below already lifts the card by the keyboard's height, so the content is told
    // there is no bottom inset. Otherwise content that pads for the keyboard itself would make
    // room for it twice.
    tk::MediaQueryData inner = media;
    inner.viewInsets.bottom = 0;
    auto b = builder;
    // The extra builder gives the caller's function a context below the scopes added next, so its
    // lookups find them.
    tk::ViewPtr content = tk::mk<tk::Builder>([b](tk::BuildContext& c) { return b(c); });
    content = tk::mk<SheetDismissScope>(handler, content);
    content = tk::mk<SheetProvider>(SheetType::formSheet, tk::Fn<void(std::any)>(), tk::Fn<void()>(), content);
    content = tk::mk<tk::MediaQuery>(inner, content);
    auto card = tk::mk<Surface>(content);
    card->color = color.value_or(surfaceLevelColorOf(SurfaceLevel::page, scheme));
    card->shape = formSheetShape();
    card->clipBehavior = tk::Clip::antiAlias;
    card->absorbsHits = true;
    // As wide as allowed up to 440; the parent clamps the width.
    auto sized = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints(440, 440, 0, 720), card);
    tk::EdgeInsets pad = tk::EdgeInsets::all(40);
    // With a keyboard inset of 300 the bottom padding becomes 340.
    pad.bottom += media.viewInsets.bottom;
    tk::SemanticsConfiguration sc;
    sc.scopesRoute = true;
    sc.explicitChildNodes = true;
    return tk::mk<tk::Semantics>(sc, tk::mk<tk::SafeArea>(tk::mk<tk::Padding>(pad, tk::mk<tk::Center>(sized))));
  }
};

}  // namespace

FormSheetRoute::FormSheetRoute(std::optional<Color> card, Color barrier, QString label, std::function<tk::ViewPtr(tk::BuildContext&)> b)
    : cardColor(card), builder(std::move(b)) {
  barrierColor = barrier;
  barrierDismissible = true;
  barrierLabel = std::move(label);
  transitionDuration = AlertMotion::kDuration;
}

FormSheetRoute::~FormSheetRoute() {
  *alive_ = false;
  motion_.dispose();
}

tk::ViewPtr FormSheetRoute::buildPage(tk::BuildContext&, tk::Animation*, tk::Animation*) {
  // The page holds a raw pointer to the route's own notifier, so the route must outlive its page.
  return tk::mk<ElevatedSurfaceTheme>(tk::mk<FormSheet>(cardColor, &dismissHandler, builder));
}

tk::ViewPtr FormSheetRoute::buildTransitions(tk::BuildContext&, tk::Animation*, tk::Animation*, tk::ViewPtr child) {
  return motion_.buildTransitions(std::move(child));
}

tk::ViewPtr FormSheetRoute::buildModalBarrier() {
  auto* self = this;
  // The callback keeps its own share of the flag, which stays readable after the route is
  // destroyed; it must be tested before `self` is touched.
  auto alive = alive_;
  return motion_.buildBarrier(true, barrierLabel, barrierColor, offstage(), [self, alive] {
    // Only while it is the top route: a press queued behind the dismissing one pops nothing.
    if (*alive && self->isCurrent()) self->dismiss();
  });
}

rt::Future<void> FormSheetRoute::dismiss() { return dismissRoute(*this, dismissHandler); }

// The flag falls first, so a late barrier press does nothing, and the route's own parts go before
// the base's.
void FormSheetRoute::dispose() {
  *alive_ = false;
  dismissHandler.dispose();
  motion_.dispose();
  SheetCoverRouteMixin::dispose();
}

}  // namespace tessel
