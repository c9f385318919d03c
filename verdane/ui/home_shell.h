#pragma once
// The home shell: the body of the main window after sign-in. One page per navigation item in a
// pager that the user never drags, switched with a slide or a fade; the bottom bar or the floating
// dock on mobile widths and the side rail beside the pages on wider ones, where each page has a
// navigator of its own; back follows the shown page; panel refresh signals go to the
// subscription loader, which switches the loading overlay.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/app/app_state.h"
#include "verdane/ui/subscription_loading.h"

#include <functional>

namespace ks::ui {

// Builds the page of one destination in the home shell's context.
using PageBuilder = std::function<tk::ViewPtr(tk::BuildContext&)>;

// A navigation item with the shell's glyph and page builder (held by the item).
NavigationItem makeNavigationItem(PageLabel label, QList<NavigationItemMode> modes, tessel::GlyphPtr glyph,
                                  PageBuilder builder);
// The glyph and page builder an item carries; null for an item made elsewhere.
tessel::GlyphPtr glyphOf(const NavigationItem& item);
const PageBuilder* pageBuilderOf(const NavigationItem& item);

// The route the root navigator makes for every named page: the card motion alone, so a page over
// another is neither dragged back nor held for its first frame, and no fill under it at rest; its
// page names this route as its page route and scopes it for assistive technology.
class HomeRoute : public tessel::CardRouteMixin<tk::PageRoute> {
 public:
  HomeRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder, tk::RouteSettings settings = {});
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tessel::Color restingFillOf(tk::BuildContext&) override { return {}; }
};

// The root navigator's route for `page`: a HomeRoute (the kit root's page route for the app).
tk::RoutePtr homeRouteFor(tk::ViewPtr page, const tk::RouteSettings& settings);

// The index the pager shows at position `position` while a far switch swaps the current page next
// to the target (`order` empty: none runs).
int pageIndexAt(const std::vector<int>& order, int position);
// The mapping of a far switch from `current` to `target` over `count` pages: the identity with
// `current` and the neighbour of `target` on the side of `current` swapped; empty when the two
// are neighbours already (or equal).
std::vector<int> farSwitchOrder(int count, int current, int target);

// The page shown for "/home". Without a window area it is only the page colour. Its state owns
// the keys its destinations' pages are found by.
class HomePage : public tk::StatefulView {
 public:
  explicit HomePage(SubscriptionLoadingFactory loader = {}) : loader(std::move(loader)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  SubscriptionLoadingFactory loader;
};

// The loading overlay "Getting line...": a scrim that dismisses when tapped around a card.
class LoadingOverlay : public tk::StatelessView {
 public:
  explicit LoadingOverlay(std::function<void()> onDismiss) : onDismiss(std::move(onDismiss)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::function<void()> onDismiss;
};

// How long the start-up check waits for a signal before it loads on its own.
inline constexpr rt::Millis kStartupFallbackMs = 8000;

}  // namespace ks::ui
