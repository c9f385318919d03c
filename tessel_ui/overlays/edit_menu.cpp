/*
 * Shows text-editing actions as a floating bar beside an anchor rectangle, which a chevron can
 * unfold into a card that lists the same actions as rows. The layout functions are plain
 * arithmetic on the screen, the insets, the anchor and the measured label widths. The route holds
 * the items and the anchor as listenable values, and the state lays the menu out again when either
 * changes. Two animations then drive one pane: the route's own grows and fades it, and a
 * controller in the state blends it from the bar's rectangle to the card's. Bar and card are built
 * once per layout; a tick rebuilds just the frame around them.
 */
#include "tessel_ui/overlays/edit_menu.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/tap_region.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "platform/toolkit/widgets/clip.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/motion.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessel {

// Counts the leading cells the bar can show. The 8 is the row's padding, 4 at either end; once
// something must be left out, the 36 wide chevron button joins it, hence the start at 44. With
// widths 100, 100, 100 and 300 available, 308 is too wide, then 144 and 244 fit and 344 does not,
// so the answer is 2.
int editMenuFittingCells(const std::vector<double>& widths, double available) {
  const double all = std::accumulate(widths.begin(), widths.end(), 0.0);
  if (8 + all <= available) return int(widths.size());
  int n = 0;
  double sum = 44;
  while (n < int(widths.size()) && sum + widths[n] <= available) sum += widths[n++];
  // At least one cell is reported even when the first is too wide, so the result can exceed the
  // size of an empty list.
  return std::max(n, 1);
}

// Places the bar and the card in screen coordinates. `widths` has one entry per item, so its size
// also sets the card's row count. The keyboard covers the bottom padding instead of adding to it,
// so the larger of the two is taken off.
EditMenuLayout editMenuLayoutFor(tk::Size screen, tk::EdgeInsets padding, double keyboard, const tk::Rect& anchor,
                                 const std::vector<double>& widths) {
  const double safeLeft = 16, safeTop = padding.top;
  const double safeRight = std::max(screen.width - 16, 16.0);
  const double safeBottom = std::max(screen.height - std::max(padding.bottom, keyboard), safeTop);
  const double available = safeRight - 16;
  EditMenuLayout l;
  l.fitting = editMenuFittingCells(widths, available);
  l.allFit = l.fitting == int(widths.size());
  // The count may be 1 for an empty list, so it is capped before it moves the iterator.
  const double firstN = std::accumulate(widths.begin(), widths.begin() + std::min<size_t>(l.fitting, widths.size()), 0.0);
  // For a partly shown bar the chevron's 36 is added to the padding and cells: two cells of 100
  // give 244.
  const double barWidth = l.allFit ? 8 + firstN : std::min(available, firstN + 8 + 36);
  // The bar is 44 high and stands 15 off the anchor, so either side needs 59 free.
  const bool aboveFits = anchor.top - 15 - 44 >= safeTop;
  const bool belowFits = anchor.bottom + 15 + 44 <= safeBottom;
  // An anchor in the upper half of the safe area prefers the bar below it, one in the lower half
  // above; the other side is taken when just that one has room. With neither, the preferred side
  // stays and the clamp below moves the bar into the safe area, where it may cover the anchor.
  if (anchor.center().dy < (safeTop + safeBottom) / 2) l.below = belowFits ? true : aboveFits ? false : true;
  else l.below = aboveFits ? false : belowFits ? true : false;
  double barTop = l.below ? anchor.bottom + 15 : anchor.top - 59;
  // The upper limit is raised to `safeTop` because std::clamp is undefined when its limits cross,
  // as they would in a safe area under 44 high.
  barTop = std::clamp(barTop, safeTop, std::max(safeTop, safeBottom - 44));
  // Centred on the anchor, then pulled left to end at `safeRight`; the left margin is applied last
  // and wins if both cannot hold.
  const double barLeft = std::max(safeLeft, std::min(anchor.center().dx - barWidth / 2, std::max(16.0, safeRight - barWidth)));
  l.bar = tk::Rect::fromLTWH(barLeft, barTop, barWidth, 44);
  // Must match buildCard: rows of 42 inside a padding of 8, so three items need 142.
  const double menuHeight = std::min(42.0 * double(widths.size()) + 16, safeBottom - safeTop);
  const double menuWidth = std::min(available, 250.0);
  const double menuLeft = std::max(16.0, std::min(anchor.center().dx - menuWidth / 2, std::max(16.0, safeRight - menuWidth)));
  // The card opens from the bar's top edge and moves up as far as it must to end at `safeBottom`.
  const double menuTop = std::max(safeTop, std::min(barTop, std::max(safeTop, safeBottom - menuHeight)));
  l.menu = tk::Rect::fromLTWH(menuLeft, menuTop, menuWidth, menuHeight);
  tk::Rect b = l.bar;
  // The bounds cover both ends of the unfolding, so they stay constant while the pane moves
  // between them.
  if (!l.allFit) b = tk::Rect(std::min(b.left, l.menu.left), std::min(b.top, l.menu.top), std::max(b.right, l.menu.right), std::max(b.bottom, l.menu.bottom));
  l.bounds = b.inflate(4);
  return l;
}

namespace {

// The edit menu's own glass.
LiquidGlassStyle glassStyleOf(const ColorScheme& scheme) {
  const bool dark = scheme.isDark();
  // Fields not set here keep the value lensRimValues gives them.
  LiquidGlassStyleValues v = lensRimValues();
  v.tint = dark ? Color::fromARGB32(0x85454545) : Color::fromARGB32(0x85FFFFFF);
  v.toneShift = dark ? -0.33 : 0;
  v.haze = 0.71;
  v.hazeBlur = 15.6;
  v.saturation = dark ? 1.8 : 1.97;
  v.brightness = dark ? 1.55 : 0.98;
  v.highlight = 0.28;
  v.shade = dark ? 0 : 0.25;
  v.shadeEnd = 0.75;
  return LiquidGlassStyle(v);
}

// Gives a colour for the pressed state alone; other states get no value from this resolver.
tk::WidgetStateProperty<Color> pressOverlay(bool dark) {
  const Color c = dark ? Color::fromARGB32(0x40CCCCCC) : Color::fromARGB32(0x66BCBCBC);
  return tk::WidgetStateProperty<Color>::resolveWith([c](const tk::WidgetStates& s) -> std::optional<Color> {
    if (s.contains(tk::WidgetState::pressed)) return c;
    return std::nullopt;
  });
}

class EditMenu : public tk::StatefulView {
 public:
  explicit EditMenu(EditMenuRoute* route) : route(route) {}
  // Not owned: the route creates this view with itself as the argument.
  EditMenuRoute* route;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Keeps layout and motion apart: `changed_` fires on new items or a moved anchor and measures
// again, `motion_` fires on animation ticks and reruns just the frame closure in buildMenu.
class EditMenuState : public tk::TickerProviderState<EditMenu> {
 public:
  void initState() override {
    // Made before `unfolded_`, which runs on it. The 450 ms here and the 0.45 given to the spring
    // are the same time and need to change together.
    unfold_ = std::make_unique<tk::AnimationController>(this, tk::ms(450));
    unfolded_ = std::make_unique<tk::CurvedAnimation>(unfold_.get(), std::make_shared<SpringCurve>(tk::SpringDescription{1, 300, 30}, 0.45));
    // The 0.405 is the route's 405 ms transition in seconds. The way back uses easeIn instead of
    // the spring.
    opened_ = std::make_unique<tk::CurvedAnimation>(view().route->animation(),
                                                    std::make_shared<SpringCurve>(tk::SpringDescription{1, 522.9, 38.87}, 0.405),
                                                    tk::curves::easeIn);
    changed_ = std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>{&view().route->anchor, &view().route->items});
    motion_ = std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>{opened_.get(), unfolded_.get()});
    // New actions always show as a bar first.
    itemsToken_ = view().route->items.addListener([this] { unfold_->setValue(0); });
  }
  // The curves let go of their parents before the controller is disposed, and the base comes last
  // because this state is the controller's ticker provider.
  void dispose() override {
    view().route->items.removeListener(itemsToken_);
    opened_->dispose();
    unfolded_->dispose();
    unfold_->dispose();
    tk::TickerProviderState<EditMenu>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    EditMenuRoute* route = view().route;
    // Any press elsewhere closes the menu and still reaches what lies below.
    auto outside = tk::mk<tk::Listener>(tk::SizedBox::expand());
    outside->behavior = tk::HitTestBehavior::translucent;
    auto dismiss = [route](const tk::PointerEvent&) { route->dismiss(); };
    outside->onPointerDown = dismiss;
    // Trackpad gestures and wheel scrolling close the menu just as a press does.
    outside->onPointerPanZoom = dismiss;
    outside->onPointerSignal = dismiss;
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    auto* self = this;
    auto menu = tk::mk<tk::ListenableBuilder>(changed_.get(), [self](tk::BuildContext& c, const tk::ViewPtr&) -> tk::ViewPtr {
      return tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([self](tk::BuildContext& lc, const tk::BoxConstraints& bc) {
        return self->buildMenu(lc, bc.biggest());
      }));
    });
    // Both tap groups make a press on the menu count as inside the text field or selectable
    // region, which would otherwise treat it as a tap outside.
    auto field = tk::mk<tk::TapRegion>(menu);
    field->groupId = tk::editableTextTapGroup();
    auto region = tk::mk<tk::TapRegion>(field);
    region->groupId = tk::selectableRegionTapGroup();
    auto level = tk::mk<SurfaceScope>(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, region);
    // The menu lies over the listener and is hit first, so a press the pane takes never reaches
    // `outside` and does not dismiss.
    auto stack = tk::mk<tk::Stack>(tk::Views{tk::PositionedFill(outside), tk::PositionedFill(level)});
    stack->fit = tk::StackFit::expand;
    return stack;
  }

 private:
  // Measures the labels, asks editMenuLayoutFor for the geometry and returns a builder that
  // redraws the pane on each tick. Bar and card are made here, outside that builder, and reused
  // between ticks.
  tk::ViewPtr buildMenu(tk::BuildContext& ctx, tk::Size screen) {
    EditMenuRoute* route = view().route;
    const std::vector<PopupMenuItemPtr>& items = route->items.value();
    const tk::MediaQueryData& media = tk::MediaQuery::of(ctx);
    const tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline);
    std::vector<double> widths;
    // Rounded up so a fraction of a pixel cannot cut the label, plus 16 at either side: a label of
    // 40.3 gives a cell of 73.
    for (const PopupMenuItemPtr& item : items) widths.push_back(std::ceil(tk::TextPainter::measure(item->label, style, media.textScaler)) + 32);
    const EditMenuLayout l = editMenuLayoutFor(screen, media.padding, media.viewInsets.bottom, route->anchor.value(), widths);
    const bool dark = Theme::of(ctx)->colorScheme()->isDark();
    tk::ViewPtr bar = buildBar(ctx, style, widths, l, dark);
    tk::ViewPtr card = l.allFit ? nullptr : buildCard(ctx, dark);
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    tk::Animation* opened = opened_.get();
    tk::Animation* unfolded = unfolded_.get();
    const std::optional<LiquidGlassStyle> glass = LiquidGlassScope::of(ctx) ? std::optional<LiquidGlassStyle>(glassStyleOf(scheme)) : std::nullopt;
    // Captured by value, since the closure runs on later ticks, after this method has returned.
    auto frame = [l, bar, card, opened, unfolded, scheme, glass](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      // `g` is how far the menu has opened and `u` how far it has unfolded; with no card to unfold
      // to, `u` stays 0.
      const double g = opened->value(), u = l.allFit ? 0 : unfolded->value();
      const double left = l.bar.left + (l.menu.left - l.bar.left) * u;
      const double width = l.bar.width() + (l.menu.width() - l.bar.width()) * u;
      const double top = l.bar.top + (l.menu.top - l.bar.top) * u;
      // Halfway to a card of 142 the pane is 93 high.
      const double height = 44 + (l.menu.height() - 44) * u;
      // Starts at 0.2, not 0, which also keeps the division in `unscale` finite.
      const double s = 0.2 + 0.8 * g;
      // The bounds seen from the scaled pane: once scaled by s about its pivot it covers them, so
      // the glass captures them from the start and keeps that capture while it grows and unfolds.
      const tk::Offset pivot{left + width / 2, l.below ? top : top + height};
      // Inverts the scaling about `p`: with s = 0.5 and p = 100, an edge at 50 becomes 0, which
      // scales back to 50. The shift then turns screen coordinates into the pane's own.
      auto unscale = [&](double v, double p) { return p + (v - p) / s; };
      const tk::Rect hold = tk::Rect(unscale(l.bounds.left, pivot.dx), unscale(l.bounds.top, pivot.dy), unscale(l.bounds.right, pivot.dx),
                                     unscale(l.bounds.bottom, pivot.dy))
                                .shift({-left, -top});
      tk::Views layers;
      // Bar and card cross-fade. A layer is left out once fully faded, so it cannot take presses.
      // Align loosens the expanding stack's constraints, so the bar keeps its height of 44 while
      // the pane grows, and the clamps hold the opacity in range if the spring passes its ends.
      if (u < 1) layers.push_back(tk::mk<tk::Opacity>(std::clamp(1 - u, 0.0, 1.0), tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(l.bar.width(), 44, bar))));
      if (u > 0 && card)
        layers.push_back(tk::mk<tk::Opacity>(std::clamp(u, 0.0, 1.0), tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(l.menu.width(), l.menu.height(), card))));
      auto content = tk::mk<tk::Stack>(layers);
      content->fit = tk::StackFit::expand;
      content->clip = tk::Clip::hardEdge;
      tk::ViewPtr pane;
      if (glass) {
        // 22 is half the bar's height, which makes it a capsule; 24 unfolded is the rows' radius
        // of 16 plus the card's padding of 8, so the corners run parallel.
        auto g2 = tk::mk<LiquidGlass>(*glass, tk::ClipRSuperellipse(tk::BorderRadius::circular(22 + 2 * u), content));
        g2->borderRadius = tk::BorderRadius::circular(22 + 2 * u);
        g2->shadows = {tk::BoxShadow{scheme.shadow.withOpacity(0.04), {0, 2}, 8, 0}};
        g2->hold = hold;
        g2->steadyFrost = true;
        // Presses on the pane stop here; its rows still get them.
        auto opaque = tk::mk<tk::Listener>(g2);
        opaque->behavior = tk::HitTestBehavior::opaque;
        pane = opaque;
      } else {
        auto surface = tk::mk<Surface>(content);
        surface->color = surfaceLevelColorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
        surface->shape = AppShape::all(22 + 2 * u);
        surface->elevation = 3;
        surface->shadowColor = scheme.shadow.withOpacity(0.6);
        // Does for the plain surface what the opaque listener does for the glass.
        surface->absorbsHits = true;
        pane = surface;
      }
      auto scaled = tk::Transform::scale(s, tk::mk<LiquidGlassFade>(opened, pane));
      // Must name the same edge as `pivot`, the one facing the anchor, or `hold` no longer matches
      // the scaled pane.
      scaled->alignment = l.below ? tk::Alignment::topCenter() : tk::Alignment::bottomCenter();
      tk::PositionedArgs at;
      at.left = left;
      at.top = top;
      at.width = width;
      at.height = height;
      auto stack = tk::mk<tk::Stack>(tk::Views{tk::Positioned(at, scaled)});
      stack->clip = tk::Clip::none;
      return stack;
    };
    return tk::mk<tk::ListenableBuilder>(motion_.get(), frame);
  }

  tk::ViewPtr buildBar(tk::BuildContext& ctx, const tk::TextStyle& style, const std::vector<double>& widths, const EditMenuLayout& l,
                       bool dark) {
    const std::vector<PopupMenuItemPtr>& items = view().route->items.value();
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    tk::Views cells;
    tk::Views separators;
    // Runs along the cell edges, starting after the row's left padding of 4. After a first cell of
    // 73 the separator sits at 76.5, centred on the edge at 77.
    double x = 4;
    for (int i = 0; i < l.fitting && i < int(items.size()); ++i) {
      const PopupMenuItemPtr item = items[i];
      if (i > 0) {
        tk::BoxDecoration line;
        line.color = scheme.onSurface.withOpacity(0.14);
        tk::PositionedArgs at;
        at.left = x - 0.5;
        // Centres the 18 high line in the bar: (44 − 18) / 2.
        at.top = 13;
        separators.push_back(tk::Positioned(at, tk::mk<tk::SizedBox>(1, 18, tk::mk<tk::DecoratedBox>(line))));
      }
      auto label = tk::mk<tk::Text>(item->label);
      label->style = style;
      label->maxLines = 1;
      auto press = tk::mk<PressRegion>(tk::mk<tk::Center>(label));
      press->shape = AppShape::all(1000);
      press->overlay = pressOverlay(dark);
      // Actions take no focus, in keeping with the route's `requestFocus`, so the text field can
      // hold on to it.
      press->focusable = false;
      if (item->onTap) press->onTap = tk::Fn<void()>(item->onTap);
      // The highlight is 2 narrower than the cell at either side, so neighbours stay 4 apart.
      auto inner = tk::mk<tk::Center>(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(2, 0), tk::mk<tk::SizedBox>(widths[i] - 4, 32, press)));
      // Taps in the cell's margins count too.
      auto target = tk::mk<tk::GestureDetector>(inner);
      target->behavior = tk::HitTestBehavior::opaque;
      if (item->onTap) target->onTap = item->onTap;
      cells.push_back(tk::mk<tk::SizedBox>(widths[i], 44, target));
      x += widths[i];
    }
    if (!l.allFit) {
      // Takes up the spare width, which puts the chevron at the bar's end.
      cells.push_back(tk::Spacer());
      auto chevron = tk::mk<GlyphIcon>(menuChevronGlyph());
      chevron->size = 18;
      auto more = tk::mk<PressRegion>(tk::mk<tk::Center>(chevron));
      more->shape = std::make_shared<tk::CircleBorder>();
      more->color = scheme.onSurface.withOpacity(0.05);
      more->overlay = pressOverlay(dark);
      more->focusable = false;
      // The Semantics node around the button carries the label and the tap action, so the button's
      // own would announce it twice.
      more->excludeTapSemantics = true;
      tk::AnimationController* unfold = unfold_.get();
      // Nothing here runs the controller backwards; the menu folds again when new items reset it
      // to 0.
      more->onTap = tk::Fn<void()>([unfold] { unfold->forward(); });
      tk::SemanticsConfiguration sc;
      sc.isButton = true;
      sc.label = uiLocalizationsOf(ctx).more();
      sc.actions[tk::SemanticsAction::tap] = [unfold] { unfold->forward(); };
      cells.push_back(tk::mk<tk::Center>(tk::mk<tk::Semantics>(sc, tk::mk<tk::SizedBox>(36, 36, more))));
    }
    auto row = tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(4, 0), tk::mk<tk::Row>(cells));
    tk::Views layers{row};
    // Separators lie over the row rather than in it, so they add nothing to the widths the layout
    // counted.
    for (auto& s : separators) layers.push_back(s);
    auto stack = tk::mk<tk::Stack>(layers);
    stack->clip = tk::Clip::none;
    return stack;
  }

  // Lists all items, including those the bar already shows, and adds the icons the bar leaves out.
  // Row height and padding are counted in editMenuLayoutFor too, so change them in both places.
  tk::ViewPtr buildCard(tk::BuildContext& ctx, bool dark) {
    tk::Views rows;
    const tk::TextStyle body = AppTextStyles::of(ctx, AppTextStyle::body);
    for (const PopupMenuItemPtr& item : view().route->items.value()) {
      tk::Views parts;
      if (item->icon) {
        auto icon = tk::mk<GlyphIcon>(item->icon);
        icon->size = 20;
        parts.push_back(icon);
        parts.push_back(tk::mk<tk::SizedBox>(12, 0));
      }
      auto label = tk::mk<tk::Text>(item->label);
      label->style = body;
      label->maxLines = 1;
      // The card is at most 250 wide whatever its labels measure, so long ones are shortened.
      label->overflow = tk::TextOverflow::ellipsis;
      parts.push_back(tk::Expanded(label));
      auto press = tk::mk<PressRegion>(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 0), tk::mk<tk::Row>(parts)));
      press->shape = AppShape::all(16);
      press->overlay = pressOverlay(dark);
      press->focusable = false;
      if (item->onTap) press->onTap = tk::Fn<void()>(item->onTap);
      rows.push_back(tk::mk<tk::SizedBox>(tk::kInfinity, 42, press));
    }
    return tk::mk<tk::Padding>(tk::EdgeInsets::all(8), tk::mk<tk::Column>(rows));
  }

  // Members are destroyed in reverse order: the merged listenables go before the animations they
  // point to, and the curves before the controller.
  std::unique_ptr<tk::AnimationController> unfold_;
  std::unique_ptr<tk::CurvedAnimation> unfolded_, opened_;
  std::unique_ptr<tk::MergedListenable> changed_, motion_;
  int itemsToken_ = 0;
};

std::unique_ptr<tk::StateBase> EditMenu::createState() const { return std::make_unique<EditMenuState>(); }

}  // namespace

// `items` and `anchor` can change while the menu is open; the state listens to both and lays it
// out again.
EditMenuRoute::EditMenuRoute(std::vector<PopupMenuItemPtr> i, tk::Rect a, bool e) : items(std::move(i)), anchor(a), elevated(e) {
  transitionDuration = tk::ms(405);
  reverseTransitionDuration = tk::ms(150);
  requestFocus = false;  // the field keeps typing
}

EditMenuRoute::~EditMenuRoute() = default;

tk::ViewPtr EditMenuRoute::buildPage(tk::BuildContext&, tk::Animation*, tk::Animation*) {
  tk::ViewPtr page = tk::mk<EditMenu>(this);
  return elevated ? tk::ViewPtr(tk::mk<ElevatedSurfaceTheme>(page)) : page;
}

// An empty barrier covers nothing, so presses beside the menu can reach the page below; closing is
// left to the listener in EditMenuState::build.
tk::ViewPtr EditMenuRoute::buildModalBarrier() { return tk::SizedBox::shrink(); }

void EditMenuRoute::dismiss() {
  // Pops only while this route is on top, as pop would otherwise remove another route. It also
  // makes repeated calls harmless, such as several scroll events in a row.
  if (navigator() && navigator()->current() == this) navigator()->pop();
}

void EditMenuRoute::dispose() {
  items.dispose();
  anchor.dispose();
  tk::PopupRoute::dispose();
}

}  // namespace tessel
