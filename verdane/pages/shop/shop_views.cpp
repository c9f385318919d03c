/*
 * Supplies the shop pages with their line icons, themed building blocks and the actions several
 * pages share. Each icon drawn here is built on first use and then handed out as the same shared
 * object. The section, row and icon builders take colours and text styles and return ready views.
 * The actions look up the provider container or the navigator from the context and do nothing, or
 * answer with a neutral result, when it is absent. The most delicate one is finishPaidOrder, where
 * signal, page switch, popping and banner follow in a fixed order, partly on timers that may
 * outlast the page.
 */
#include "verdane/pages/shop/shop_views.h"

#include "platform/base/logger.h"
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_view.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"

namespace ks::pages {

using tessel::Glyph;
using tessel::GlyphBox;
using tessel::GlyphCircle;
using tessel::GlyphPolyline;
using tessel::GlyphPtr;
using tessel::GlyphRole;
using tessel::GlyphShapePtr;
using tessel::GlyphVertex;
using tk::mk;

namespace {

// For strokes whose ends do not meet. The outlines of tag and receipt build GlyphPolyline
// themselves, passing true where this passes false.
GlyphShapePtr line(std::vector<GlyphVertex> v, GlyphRole role = GlyphRole::line) {
  return std::make_shared<GlyphPolyline>(std::move(v), false, role);
}
// Takes the four edges, not a position and size: box(4, 8, 20, 20, 2) is 16 wide and 12 high.
GlyphShapePtr box(double l, double t, double r, double b, double radius, GlyphRole role = GlyphRole::body) {
  return std::make_shared<GlyphBox>(tk::Rect(l, t, r, b), radius, role);
}
// Unfilled unless asked; the small dots in the icons below pass true.
GlyphShapePtr circle(double x, double y, double r, GlyphRole role = GlyphRole::body, bool filled = false) {
  return std::make_shared<GlyphCircle>(x, y, r, role, filled);
}
GlyphPtr glyph(std::vector<GlyphShapePtr> s) { return std::make_shared<Glyph>(std::move(s)); }

}  // namespace

namespace ShopGlyphs {
// The static local is created on the first call, and later calls return the same pointer. The
// object is shared by every view that shows it, so it must not be altered. The other icons drawn
// here work the same way. Their coordinates lie between 3 and 21 on both axes, around a centre of
// 12, with y growing downward; a new icon should keep to that to match in size.
GlyphPtr bag() {
  static const GlyphPtr g = glyph({box(4.5, 8, 19.5, 20.5, 2.5), line({{9, 10.5, 0}, {9, 6.5, 3}, {15, 6.5, 3}, {15, 10.5, 0}}, GlyphRole::detail)});
  return g;
}
// The outline is closed, so its first point is not repeated at the end; the filled dot is the hole
// of the tag.
GlyphPtr tag() {
  static const GlyphPtr g = glyph({std::make_shared<GlyphPolyline>(
                                       std::vector<GlyphVertex>{{4, 4, 1.5}, {12, 4, 1}, {20.5, 12.5, 1}, {12.5, 20.5, 1}, {4, 12, 1}}, true,
                                       GlyphRole::body),
                                   circle(8.5, 8.5, 1.5, GlyphRole::detail, true)});
  return g;
}
GlyphPtr calendar() {
  static const GlyphPtr g = glyph({box(4, 5.5, 20, 20, 2.5), line({{4, 10, 0}, {20, 10, 0}}, GlyphRole::detail),
                                   line({{8.5, 3.5, 0}, {8.5, 7, 0}}, GlyphRole::detail), line({{15.5, 3.5, 0}, {15.5, 7, 0}}, GlyphRole::detail)});
  return g;
}
// The lower edge zigzags between y 20.5 and 18.5 to look like torn paper, and the two lines above
// it stand for print.
GlyphPtr receipt() {
  static const GlyphPtr g = glyph({std::make_shared<GlyphPolyline>(
                                       std::vector<GlyphVertex>{{5.5, 3.5, 0}, {18.5, 3.5, 0}, {18.5, 20.5, 0}, {15.5, 18.5, 0}, {12, 20.5, 0},
                                                                {8.5, 18.5, 0}, {5.5, 20.5, 0}},
                                       true, GlyphRole::body),
                                   line({{9, 8.5, 0}, {15, 8.5, 0}}, GlyphRole::detail), line({{9, 12.5, 0}, {15, 12.5, 0}}, GlyphRole::detail)});
  return g;
}
GlyphPtr clock() {
  static const GlyphPtr g = glyph({circle(12, 12, 8.5), line({{12, 7.5, 0}, {12, 12, 0}, {15, 14, 0}}, GlyphRole::detail)});
  return g;
}
GlyphPtr card() {
  static const GlyphPtr g = glyph({box(3, 5, 21, 19, 2.5), line({{3, 9.5, 0}, {21, 9.5, 0}}, GlyphRole::detail),
                                   line({{7, 15, 0}, {10, 15, 0}}, GlyphRole::detail)});
  return g;
}
GlyphPtr check() {
  static const GlyphPtr g = glyph({line({{5, 12.5, 0}, {10, 17.5, 0}, {19, 7, 0}})});
  return g;
}
// The tick is drawn smaller than in check, spanning x 8 to 16.5 instead of 5 to 19, so that it
// stays clear of the ring.
GlyphPtr checkCircle() {
  static const GlyphPtr g = glyph({circle(12, 12, 9), line({{8, 12.5, 0}, {11, 15.5, 0}, {16.5, 9, 0}}, GlyphRole::detail)});
  return g;
}
GlyphPtr crossCircle() {
  static const GlyphPtr g =
      glyph({circle(12, 12, 9), line({{9, 9, 0}, {15, 15, 0}}, GlyphRole::detail), line({{15, 9, 0}, {9, 15, 0}}, GlyphRole::detail)});
  return g;
}
// Without a ring the arms reach from 6.5 to 17.5, against 9 to 15 in crossCircle.
GlyphPtr cross() {
  static const GlyphPtr g = glyph({line({{6.5, 6.5, 0}, {17.5, 17.5, 0}}), line({{17.5, 6.5, 0}, {6.5, 17.5, 0}})});
  return g;
}
// Dots of radius 1.2 stand 4 apart, which leaves gaps of 1.6 between them.
GlyphPtr dotsCircle() {
  static const GlyphPtr g = glyph({circle(12, 12, 9), circle(8, 12, 1.2, GlyphRole::detail, true), circle(12, 12, 1.2, GlyphRole::detail, true),
                                   circle(16, 12, 1.2, GlyphRole::detail, true)});
  return g;
}
// The second arc and arrowhead are the first pair turned half way round the centre: each point (x,
// y) becomes (24 - x, 24 - y), as (19, 10) becomes (5, 14). A change to one half needs the same
// change in the other.
GlyphPtr cycle() {
  static const GlyphPtr g = glyph({line({{5, 11, 0}, {7, 7, 3}, {12, 4.5, 4}, {17.5, 7, 3}, {19, 10, 0}}),
                                   line({{19, 5.5, 0}, {19, 10, 0}, {14.5, 10, 0}}, GlyphRole::detail),
                                   line({{19, 13, 0}, {17, 17, 3}, {12, 19.5, 4}, {6.5, 17, 3}, {5, 14, 0}}),
                                   line({{5, 18.5, 0}, {5, 14, 0}, {9.5, 14, 0}}, GlyphRole::detail)});
  return g;
}
GlyphPtr magnifier() {
  static const GlyphPtr g = glyph({circle(10.5, 10.5, 6), line({{15, 15, 0}, {20, 20, 0}}, GlyphRole::detail)});
  return g;
}
GlyphPtr stock() {
  static const GlyphPtr g = glyph({box(4, 8, 20, 20, 2), line({{4, 8, 0}, {7, 4, 0}, {17, 4, 0}, {20, 8, 0}}),
                                   line({{10, 12, 0}, {14, 12, 0}}, GlyphRole::detail)});
  return g;
}
// The frame is left open at the upper right, from (10, 7) to (17, 14), to make room for the arrow
// that leaves through the corner.
GlyphPtr externalLink() {
  static const GlyphPtr g = glyph({line({{13, 4, 0}, {20, 4, 0}, {20, 11, 0}}, GlyphRole::detail), line({{20, 4, 0}, {11, 13, 0}}, GlyphRole::detail),
                                   line({{17, 14, 0}, {17, 20, 1.5}, {4, 20, 1.5}, {4, 7, 1.5}, {10, 7, 0}})});
  return g;
}
// The rear sheet is an open stroke that stops at 5, short of the front sheet's edge at 8, so the
// two do not run into each other.
GlyphPtr copy() {
  static const GlyphPtr g = glyph({box(8, 8, 20, 20, 2.5), line({{16, 5, 0}, {16, 4, 1.5}, {4, 4, 1.5}, {4, 16, 1.5}, {5, 16, 0}}, GlyphRole::detail)});
  return g;
}
// Hands on the app's common info icon instead of drawing its own, so a change there shows here as
// well.
GlyphPtr info() { return widgets::AppGlyphs::info(); }
// The bar ends at y 13 and the dot begins at 15.3, which keeps them apart as an exclamation mark.
GlyphPtr error() {
  static const GlyphPtr g = glyph({circle(12, 12, 9), line({{12, 7.5, 0}, {12, 13, 0}}, GlyphRole::detail),
                                   circle(12, 16.5, 1.2, GlyphRole::detail, true)});
  return g;
}
// The left arrow has its head at the top and the right one at the bottom, for upload and download.
GlyphPtr traffic() {
  static const GlyphPtr g = glyph({line({{8, 19, 0}, {8, 5, 0}}), line({{4.5, 8.5, 0}, {8, 5, 0}, {11.5, 8.5, 0}}, GlyphRole::detail),
                                   line({{16, 5, 0}, {16, 19, 0}}), line({{12.5, 15.5, 0}, {16, 19, 0}, {19.5, 15.5, 0}}, GlyphRole::detail)});
  return g;
}
GlyphPtr devices() {
  static const GlyphPtr g = glyph({box(3, 5, 17, 15, 2), line({{7, 19, 0}, {13, 19, 0}}, GlyphRole::detail), box(15, 9, 21, 19.5, 1.5)});
  return g;
}
}  // namespace ShopGlyphs

const AppLocalizations& shopTexts(tk::BuildContext& ctx) { return widgets::AppContextExtension::appLocalizations(ctx); }

// Answers false whenever it cannot tell: no container, no remote configuration yet, or a provider
// that throws. A false therefore does not prove that the panel is of another kind.
bool declaresPpanel(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  if (!c) return false;
  try {
    const std::optional<RemoteConfig> config = c->read(remoteConfigProvider);
    return config && panel::ossDeclaresPpanel(*config);
  } catch (...) {
    return false;
  }
}

// Best effort: without a container or a dialogs object the text is dropped silently, and an
// exception is only logged, so a failed banner cannot interrupt the shop action that asked for it.
void shopBanner(tk::BuildContext& ctx, const QString& text, BannerLevel level, std::function<void()> onTap) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  if (!c) return;
  try {
    if (AppDialogs* dialogs = c->read(appDialogsProvider)) dialogs->showBanner(text, level, std::move(onTap));
  } catch (...) {
    commonPrint().log(QStringLiteral("shop banner not shown"), LogLevel::warning);
  }
}

// Yields true only when the user confirms; a missing dialog host or any other answer counts as no,
// so the order is kept in doubt.
QCoro::Task<bool> confirmCancelOrder(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  widgets::Dialogs* d = c ? widgets::dialogsOf(*c) : nullptr;
  if (!d) co_return false;
  const AppLocalizations& l = shopTexts(ctx);
  widgets::MessageOptions options;
  options.title = l.cancelOrderConfirm();
  // The question is itself about cancelling, so the confirm button is the one that cancels the
  // order and the cancel button goes back and keeps it. Swapping the two texts would reverse what
  // the user agrees to.
  options.confirmText = l.continueCancel();
  options.cancelText = l.confirmReturn();
  options.destructive = true;
  // The context and its texts are used up to this call only. Nothing after the await touches them,
  // so the page may go away while the dialog is open.
  auto asked = d->showMessage(l.cancelOrderDesc(), options);
  co_return (co_await std::move(asked)) == true;
}

// Always returns a future that can be awaited. Without a navigator or a page it is already
// complete with an empty value, so a caller waiting for the page to close does not hang.
rt::Future<std::any> pushShopPage(tk::BuildContext& ctx, tk::ViewPtr page) {
  tk::NavigatorState* nav = tk::Navigator::maybeOf(ctx);
  if (!nav || !page) {
    rt::Completer<std::any> none;
    none.complete(std::any());
    return none.future();
  }
  return tessel::BaseNavigator::push(ctx, page);
}

void showOrdersSheet(tk::BuildContext& ctx) {
  // The sheet is built by the callback when it is shown, and its result is deliberately dropped
  // because no caller waits for it.
  auto fired = tessel::showExtend(ctx, [](tk::BuildContext&) { return tk::mk<OrdersSheet>(); });
  (void)fired;
}

// Announces the payment, switches to the dashboard and then pops back to the first route, so the
// dashboard is already selected when the shop pages disappear. With popAtOnce the banner follows
// after 500 ms; otherwise the pages leave after 1000 ms and the banner comes at about 1500 ms.
void finishPaidOrder(tk::BuildContext& ctx, bool popAtOnce) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  if (!c) return;
  c->notifier(panelRefreshSignalProvider)->notifyPaymentSuccess();
  c->notifier(navigationActionProvider)->toPage(PageLabel::dashboard);
  tk::NavigatorState* nav = tk::Navigator::maybeOf(ctx);
  // Read now and captured by value, because the context may no longer be usable when the timer
  // fires.
  const QString bought = shopTexts(ctx).buySuccess();
  // The callback holds a share of its own timer, which keeps the timer object alive after this
  // function has returned; a plain local would be gone before 500 ms had passed.
  auto bannerLater = [c, bought] {
    auto timer = std::make_shared<rt::Timer>();
    *timer = rt::Timer::once(500, [c, bought, timer] {
      // A failure to show the banner is swallowed: the payment has already been announced and the
      // pages have been left, so nothing depends on it.
      try {
        if (AppDialogs* d = c->read(appDialogsProvider)) d->showBanner(bought, BannerLevel::success);
      } catch (...) {
      }
      timer->cancel();
    });
  };
  if (popAtOnce) {
    // Stops at the first route, so the root page is never popped.
    if (nav) nav->popUntil([](tk::Route& r) { return r.isFirst(); });
    bannerLater();
    return;
  }
  // A direct success shows its own banner first and leaves a second later, while still shown;
  // a page left meanwhile tells no more.
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  // The page's life token is held weakly, since a strong hold would keep it from ever expiring.
  // The check comes before the navigator is used: when the user has already left, neither the pop
  // nor the banner happens, and pages opened since then stay open.
  auto timer = std::make_shared<rt::Timer>();
  *timer = rt::Timer::once(1000, [life, nav, bannerLater, timer] {
    if (!life.expired()) {
      if (nav) nav->popUntil([](tk::Route& r) { return r.isFirst(); });
      bannerLater();
    }
    timer->cancel();
  });
}

// Takes size and weight from the theme's style for the role and replaces only the colour, on a
// local copy.
tk::TextStyle shopStyle(tk::BuildContext& ctx, tessel::AppTextStyle role, tk::Color color, bool emphasized) {
  tk::TextStyle s = tessel::AppTextStyles::of(ctx, role, emphasized);
  s.color = color;
  return s;
}

tk::ViewPtr shopIcon(const GlyphPtr& g, double size, tk::Color color) {
  auto icon = mk<tessel::GlyphIcon>(g);
  icon->size = size;
  icon->color = color;
  return icon;
}

// The gap goes before each child, so it also separates the title from the first one and leaves no
// space after the last: three children with a gap of 8 add 24. The title is marked as a header for
// screen readers. Children are moved into the column.
tk::ViewPtr shopSection(tk::BuildContext& ctx, const QString& title, tk::Views children, double gap) {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle head = shopStyle(ctx, tessel::AppTextStyle::headline, scheme->onSurface, true);
  tk::Views all{mk<tk::Semantics>([&] {
    tk::SemanticsConfiguration s;
    s.isHeader = true;
    return s;
  }(), mk<tk::Text>(title, head))};
  for (auto& c : children) {
    all.push_back(mk<tk::SizedBox>(-1, gap));
    all.push_back(std::move(c));
  }
  auto column = mk<tk::Column>(all);
  // Stretching gives every child the full width of the card, which rows from shopRow need to push
  // their values to the far edge; the minimum main size keeps the card only as tall as its
  // content.
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto card = mk<tessel::Card>(column);
  card->inert = true;
  card->padding = tk::EdgeInsets::all(16);
  return card;
}

// A value colour set on the row wins over the muted colour of a struck value, which wins over the
// normal one. A title row takes the larger style and is emphasized even when bold is not set.
tk::ViewPtr shopRow(tk::BuildContext& ctx, const ShopRow& row) {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle label = shopStyle(ctx, tessel::AppTextStyle::subheadline, row.strongLabel ? scheme->onSurface : scheme->onSurfaceVariant,
                                  row.strongLabel);
  tk::TextStyle value = shopStyle(ctx, row.title ? tessel::AppTextStyle::headline : tessel::AppTextStyle::subheadline,
                                  row.valueColor.value_or(row.struck ? scheme->onSurfaceVariant : scheme->onSurface), row.bold || row.title);
  // Gives all digits the same width, so amounts in rows below each other line up.
  value.tabularFigures = true;
  if (row.struck) {
    value.decoration = tk::TextDecoration::lineThrough;
    // The line keeps the muted colour even when the row sets its own value colour.
    value.decorationColor = scheme->onSurfaceVariant;
  }
  auto v = mk<tk::Text>(row.value, value);
  v->maxLines = 1;
  v->overflow = tk::TextOverflow::ellipsis;
  v->textAlign = tk::TextAlign::end;
  // The label takes the width it needs and the value gets the rest, aligned to the end. When space
  // runs short it is the value that is cut with an ellipsis, on its single line.
  auto r = mk<tk::Row>(tk::Views{mk<tk::Text>(row.label, label), mk<tk::SizedBox>(12, -1), tk::Expanded(v)});
  r->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return r;
}

}  // namespace ks::pages
