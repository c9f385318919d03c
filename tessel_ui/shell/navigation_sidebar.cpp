/*
 * Builds a collapsible sidebar whose buttons keep their glyphs in place while its width and label
 * opacity follow one expansion value. The same pane builder serves two paths. When the owner
 * handles toggling, the rail itself animates towards the extended flag; otherwise a toggle opens a
 * wider copy over the page in an overlay, driven by a controller that the state holds. Selections
 * go out through the owner's callback, and the selected index comes back in with the view.
 * Callbacks that can run after disposal test a shared alive flag before they touch the state.
 */
#include "tessel_ui/shell/navigation_sidebar.h"

#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/overflow_box.h"
#include "platform/toolkit/widgets/overlay_portal.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/icons/animated_glyph.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <algorithm>

namespace tessel {

// Works out the measurements that the rail and the open pane share. A controls width of 80 gives
// an inset of min(20, 12) = 12 and a leading gap of (80 - 24 - 24) / 2 = 16. A width of 30 is
// raised to 48, giving an inset of 4 and a gap of 8.
SidebarMetrics SidebarMetrics::forControls(double controlsWidth) {
  SidebarMetrics m{};
  m.railWidth = std::max(controlsWidth, 48.0);
  // The inset leaves at least 40 for the button: 48 wide gives 4 on each side, and from 64 on it
  // stays at 12.
  m.itemInset = std::min((m.railWidth - 40) / 2, 12.0);
  m.leadingGap = (m.railWidth - 2 * m.itemInset - 24) / 2;
  // What remains for the label once the insets, the leading gap, the 24 glyph and the two 12
  // spacers of a row are taken off. It has to change along with the parts list in sidebarPane.
  m.labelRoom = kExpandedWidth - 2 * m.itemInset - m.leadingGap - 24 - 24;
  return m;
}

// Labels stay invisible over the first 40% of the expansion, then fade in linearly: 0.4 gives 0,
// 0.7 gives 0.5 and 1 gives 1. The clamp keeps the opacity valid when the expansion runs past
// either end.
double SidebarMetrics::labelOpacity(double expansion) { return std::clamp((expansion - 0.4) / 0.6, 0.0, 1.0); }

// Draws the toggle's glyph for one moment of the expansion, so it is built anew for each frame of
// the animation. The divider stands at 8.5 when closed and 11.5 when open.
GlyphPtr sidebarGlyph(double expansion) {
  // The divider slides with the sidebar (a spring may carry it past either end); the pane's
  // list lines end 2.5 short of it.
  const double x = 8.5 + 3 * expansion;
  auto line = [](double x0, double y0, double x1, double y1) -> GlyphShapePtr {
    return std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{x0, y0}, {x1, y1}}, false, GlyphRole::detail);
  };
  std::vector<GlyphShapePtr> shapes{std::make_shared<GlyphBox>(tk::Rect{3, 4.5, 21, 19.5}, 3.5, GlyphRole::body),
                                    line(x, 4.5, x, 19.5)};
  // The list lines start at 5.5 and grow with the divider, from 0.5 long when closed to 3.5 when
  // open.
  for (double y : {8.5, 11.0, 13.5}) shapes.push_back(line(5.5, y, x - 2.5, y));
  return std::make_shared<Glyph>(std::move(shapes), true);
}

namespace {

const tk::CurvePtr kStandardEasing = std::make_shared<tk::Cubic>(0.2, 0.0, 0.0, 1.0);
// Shared by the rail's tween and the overlay's controller, as is the easing, so both ways of
// expanding run alike.
constexpr auto kExpansionDuration = tk::ms(250);

struct SidebarColors {
  Color selectedFill, label, selectedLabel, icon, selectedIcon;
  tk::WidgetStateProperty<Color> overlay;
  static SidebarColors of(const ColorScheme& s) {
    SidebarColors c{s.primary.withOpacity(0.12), s.onSurface, s.primary, s.onSurfaceVariant, s.primary, {}};
    const Color on = s.onSurface;
    // The order of the tests decides when states overlap: a button that is hovered, focused and
    // pressed gets the pressed tint. The colour is captured by value because the resolver outlives
    // this function.
    c.overlay = tk::WidgetStateProperty<Color>::resolveWith([on](const tk::WidgetStates& st) -> std::optional<Color> {
      if (st.contains(tk::WidgetState::pressed)) return on.withOpacity(0.06);
      if (st.contains(tk::WidgetState::focused)) return on.withOpacity(0.1);
      if (st.contains(tk::WidgetState::hovered)) return on.withOpacity(0.04);
      return Color{0, 0, 0, 0};
    });
    return c;
  }
};

// Lays the text out with the user's text scale and a one-line limit, then asks whether it needed
// more. Leaving out the scaler would report enlarged labels as fitting when they are cut off.
bool fitsOneLine(tk::BuildContext& ctx, const QString& text, const tk::TextStyle& style, double maxWidth) {
  tk::TextPainter p;
  p.setText(tk::TextSpan(text, style));
  p.setTextScaler(tk::MediaQuery::textScalerOf(ctx));
  p.setMaxLines(1);
  p.layout(0, maxWidth);
  return !p.didExceedMaxLines();
}

// What differs between the toggle and the destination buttons; sidebarButton supplies the rest. A
// destination's tooltip repeats its label, so it is kept out of the semantics there.
struct ButtonProps {
  bool selected = false;
  QString label;  // what assistive technology reads
  QString tooltip;
  bool tooltipInSemantics = true;
  tk::Fn<void()> onPressed;
  tk::ViewPtr content;
};

// Wraps the content from the inside out: icon theme, press handling, focus ring, semantics,
// tooltip and outer padding. The tooltip and the semantics thus cover the whole button, but not
// the gap between neighbours.
tk::ViewPtr sidebarButton(tk::BuildContext& ctx, const SidebarColors& colors, double height, double inset,
                          ButtonProps props) {
  auto shape = AppShape::all(12);
  auto icons = tk::mk<IconThemeScope>(
      IconThemeData{props.selected ? colors.selectedIcon : colors.icon, 24, {}, {}},
      tk::mk<tk::SizedBox>(tk::kInfinity, height, props.content));
  auto region = tk::mk<PressRegion>(icons);
  region->shape = shape;
  if (props.selected) region->color = colors.selectedFill;
  region->overlay = colors.overlay;
  region->focusable = true;
  region->mouseCursor = tk::MouseCursor::basic;
  region->onTap = props.onPressed;
  tk::ViewPtr button = tk::mk<FocusRing>(shape, region);
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isFocusable = true;
  sem.isSelected = props.selected;
  sem.label = props.label;
  // One node per button: the label, the selection and the tap, whatever the pane's width.
  sem.excludeChildren = true;
  auto press = props.onPressed;
  // The children are excluded from the semantics, so the tap has to be offered on this node too,
  // or assistive technology could not activate the button.
  if (press) sem.actions[tk::SemanticsAction::tap] = [press] { press(); };
  if (props.tooltipInSemantics) sem.tooltip = props.tooltip;
  button = tk::mk<tk::Semantics>(sem, button);
  auto tip = tk::mk<Tooltip>(props.tooltip, button);
  tip->excludeFromSemantics = !props.tooltipInSemantics;
  return tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(inset, 3), tip);
}

// The inputs for one build of the pane. The destinations are borrowed, so the caller must keep the
// vector alive during the call; the button callbacks capture an index rather than a pointer into
// it.
struct PaneProps {
  double expansion;
  SidebarMetrics metrics;
  bool extended;
  const std::vector<SidebarDestination>* destinations;
  int selectedIndex;
  std::function<void(int)> onSelect;
  std::function<void()> onToggle;
};

// Builds the toggle and the scrolling destinations at a given expansion. Both the rail and the
// overlay panel call it, which keeps their entries at the same positions when one covers the
// other.
tk::ViewPtr sidebarPane(tk::BuildContext& ctx, const PaneProps& p) {
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  const SidebarColors colors = SidebarColors::of(scheme);
  const SidebarMetrics& m = p.metrics;
  const double i = m.itemInset;
  const double contentWidth = m.railWidth - 2 * i;
  const tk::TextScaler scaler = tk::MediaQuery::textScalerOf(ctx);
  const double subheadline = AppTextStyles::metricsOf(AppTextStyle::subheadline).size;
  // Buttons grow by as much as the label font does: a font size of 14 scaled to 21 would give 47
  // instead of 40.
  const double height = 40 + (scaler.scale(subheadline) - subheadline);
  tk::TextStyle labelStyle = AppTextStyles::of(ctx, AppTextStyle::subheadline);
  labelStyle.color = colors.label;
  tk::TextStyle selectedStyle = labelStyle;
  selectedStyle.color = colors.selectedLabel;
  const UiLocalizations& l10n = uiLocalizationsOf(ctx);
  // Rows lay out left to right: right to left, the parts run from the right edge, the start.
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  const tk::Alignment start = rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft();

  ButtonProps toggle;
  toggle.tooltip = p.extended ? l10n.showLess() : l10n.showMore();
  toggle.label = toggle.tooltip;
  toggle.onPressed = p.onToggle;
  // The glyph is centred in a box as wide as a closed button and held at the start edge, so it
  // stays put while the pane widens. With a rail of 80 its centre is 28 in, as is that of the
  // destination glyphs: 16 + 12.
  toggle.content = tk::mk<tk::Align>(start,
                                     tk::mk<tk::SizedBox>(contentWidth, height, tk::mk<tk::Center>(tk::mk<GlyphIcon>(sidebarGlyph(p.expansion)))));

  const double rowWidth = SidebarMetrics::kExpandedWidth - 2 * i;
  const double opacity = SidebarMetrics::labelOpacity(p.expansion);
  tk::Views buttons;
  for (int index = 0; index < int(p.destinations->size()); ++index) {
    const SidebarDestination& d = (*p.destinations)[index];
    const bool selected = index == p.selectedIndex;
    // The selected destination's glyph fills in (with a pop) as it becomes selected.
    auto glyph = tk::mk<AnimatedGlyph>(d.glyph, selected);
    auto label = tk::mk<tk::Text>(d.label, selected ? selectedStyle : labelStyle);
    label->softWrap = false;
    label->maxLines = 1;
    label->overflow = tk::TextOverflow::ellipsis;
    tk::Views parts{tk::mk<tk::SizedBox>(m.leadingGap, 0), glyph, tk::mk<tk::SizedBox>(12, 0),
                    tk::Expanded(tk::mk<tk::Opacity>(opacity, label)), tk::mk<tk::SizedBox>(12, 0)};
    if (rtl) std::reverse(parts.begin(), parts.end());
    auto row = tk::mk<tk::Row>(std::move(parts));
    // Laid out at the open width whatever the pane's width, from the start edge, so that widening
    // uncovers it.
    auto box = tk::mk<tk::OverflowBox>(tk::mk<tk::SizedBox>(rowWidth, height, row));
    box->minWidth = rowWidth;
    box->maxWidth = rowWidth;
    box->alignment = start;
    ButtonProps props;
    props.selected = selected;
    props.label = d.label;
    props.tooltip = d.label;
    // The tooltip is dropped only when the label can be read in full, so it remains during the
    // animation and for labels that are cut off. Measuring with the plain style also serves the
    // selected one, since they differ only in colour.
    if (p.extended && p.expansion == 1 && fitsOneLine(ctx, d.label, labelStyle, m.labelRoom)) props.tooltip.clear();
    props.tooltipInSemantics = false;
    auto select = p.onSelect;
    props.onPressed = [select, index] { select(index); };
    props.content = tk::ClipRect(box);
    // Keying by label ties a button's state to its destination rather than its position. Equal
    // labels would give equal keys, so labels should differ.
    buttons.push_back(tk::mk<tk::KeyedSubtree>(tk::valueKey(d.label), sidebarButton(ctx, colors, height, i, props)));
  }
  auto list = tk::mk<tk::Column>(buttons);
  list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  list->mainAxisSize = tk::MainAxisSize::min;
  // The rail scrolls when the window is too short for its entries, but shows no bar beside them.
  tk::ScrollBehavior hiddenBar = tk::ScrollConfiguration::of(ctx);
  hiddenBar.buildScrollbar = {};
  auto scroll = tk::mk<tk::ScrollConfiguration>(hiddenBar, tk::ListView::children(tk::Views{list}));

  // The toggle sits outside the scrolling part and stays reachable however long the list is.
  auto col = tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(0, 6), sidebarButton(ctx, colors, height, i, toggle),
                                          tk::mk<tk::SizedBox>(0, 10), tk::Expanded(tk::ClipRect(scroll)),
                                          tk::mk<tk::SizedBox>(0, 6)});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::mk<tk::SizedBox>(m.paneWidth(p.expansion), tk::kInfinity, col);
}

// Holds what must survive rebuilds: the overlay's expansion, its portal and the key that locates
// the rail. The overlay path is used only while the owner supplies no onToggle.
class NavigationSidebarState : public tk::TickerProviderState<NavigationSidebar> {
 public:
  void initState() override {
    expansion_ = std::make_shared<Expansion>(this);
  }
  // If the owner starts handling the toggle while the overlay is open, the overlay must go, since
  // handleToggle would no longer reach it. The expansion drops to 0 at once, and the portal is
  // hidden after the frame because this runs in the middle of an update.
  void didUpdateView(const tk::View& old) override {
    const auto& o = static_cast<const NavigationSidebar&>(old);
    if (!o.onToggle && view().onToggle && portal_.isShowing()) {
      expansion_->controller.setValue(0);
      auto alive = alive_;
      tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
        if (*alive && mounted()) portal_.hide();
      });
    }
  }
  void dispose() override {
    *alive_ = false;
    expansion_->controller.dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const SidebarMetrics m = SidebarMetrics::forControls(view().windowControls.width);
    const tk::EdgeInsets padding = tk::MediaQuery::of(ctx).padding;
    const NavigationSidebar& v = view();
    // The builders below run again on later animation frames, after this call has returned, so
    // they share ownership of a copy of the list.
    auto destinations = std::make_shared<std::vector<SidebarDestination>>(v.destinations);
    const int selected = v.selectedIndex;
    const bool extended = v.extended;
    auto select = v.onDestinationSelected;
    // A change of the extended flag moves the target between 0 and 1. The toggle's text switches
    // at once, while width and labels follow the animated value.
    auto tween = tk::mk<tk::TweenAnimationBuilder<double>>(
        extended ? 1.0 : 0.0, kExpansionDuration,
        [this, m, destinations, selected, extended](tk::BuildContext& c, const double& e, const tk::ViewPtr&) {
          return sidebarPane(c, {e, m, extended, destinations.get(), selected,
                                 [this](int i) { pick(i); }, [this] { handleToggle(); }});
        });
    tween->curve = kStandardEasing;
    // The key goes around the safe area, so the box that buildOverlay measures includes the
    // padding.
    auto rail = tk::keyed(railKey_, tk::mk<tk::SafeArea>(tween));
    return tk::mk<tk::OverlayPortal>(
        &portal_,
        [this, m, padding, destinations, selected, select](tk::BuildContext& c) -> tk::ViewPtr {
          return buildOverlay(c, m, padding, destinations, selected, select);
        },
        rail);
  }

 private:
  // A pick from the keyboard keeps it on the rail: the page switch may re-seat the rail's focus
  // nodes, so the entry that had the focus gets it back after the frame.
  void pick(int i) {
    // Read before the callback runs, because the selection itself may move the focus.
    tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
    const bool inRail = focus && focus->context && isInside(*focus->context);
    if (view().onDestinationSelected) view().onDestinationSelected(i);
    if (!inRail) return;
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([focus, alive](tk::Duration) {
      if (!*alive) return;
      auto& fm = tk::FocusManager::instance();
      const auto nodes = fm.rootScope().descendants();
      // The node may have been destroyed by now, so its pointer is first only compared with the
      // nodes still in the tree, and used after it is found there.
      if (fm.primaryFocus() == focus || std::find(nodes.begin(), nodes.end(), focus) == nodes.end()) return;
      if (focus->focusable()) focus->requestFocus();
    }, true);
  }
  // Climbs from the given element to the root and succeeds on meeting this state's own element.
  bool isInside(tk::BuildContext& ctx) {
    for (tk::Element* e = &ctx.element(); e; e = e->parent())
      if (e == &context().element()) return true;
    return false;
  }

  // The owner's handler takes precedence. Without one, the direction of the animation decides:
  // opening or open closes, while closing or closed opens, so a press halfway through closing
  // turns it round.
  void handleToggle() {
    if (view().onToggle) {
      view().onToggle();
      return;
    }
    const auto st = expansion_->controller.status();
    if (st == tk::AnimationStatus::forward || st == tk::AnimationStatus::completed) {
      closeOverlay();
    } else {
      portal_.show();
      expansion_->controller.forward();
    }
  }

  // The portal stays up until the reverse run has ended, so the closing can be seen. If the
  // overlay is opened again meanwhile, the status is no longer dismissed and the portal is left
  // showing.
  void closeOverlay() {
    auto alive = alive_;
    auto f = expansion_->controller.reverse();
    f.onSettled([this, alive] {
      if (*alive && mounted() && expansion_->controller.status() == tk::AnimationStatus::dismissed) portal_.hide();
    });
  }

  // Places the panel exactly over the rail, with a barrier beneath it that closes on a tap
  // elsewhere. Boxes without a size are not asked for their position, as there is no layout to
  // read yet.
  tk::ViewPtr buildOverlay(tk::BuildContext& ctx, SidebarMetrics m, tk::EdgeInsets padding,
                           std::shared_ptr<std::vector<SidebarDestination>> destinations, int selected,
                           tk::Fn<void(int)> select) {
    // The rail in the overlay's own coordinates: the overlay need not start at the window's top
    // (a window header above the pages).
    auto* railBox = dynamic_cast<tk::RenderBox*>(railKey_->currentContext() ? railKey_->currentContext()->findRenderObject() : nullptr);
    tk::OverlayState* overlay = tk::Overlay::of(ctx);
    auto* overlayBox = overlay ? dynamic_cast<tk::RenderBox*>(overlay->context().findRenderObject()) : nullptr;
    tk::Rect rail;
    if (railBox && railBox->hasSize()) {
      tk::Offset topLeft = railBox->localToGlobal({});
      // Both conversions are needed: the rail's corner goes to global coordinates, then to the
      // overlay's. An overlay starting 40 down turns a global top of 40 into 0.
      if (overlayBox && overlayBox->hasSize()) topLeft = overlayBox->globalToLocal(topLeft);
      rail = tk::Rect::fromOffsetSize(topLeft, railBox->size);
    }
    const tk::Size window = tk::MediaQuery::sizeOf(ctx);  // placed again when the window resizes
    const tk::Size overlaySize = overlayBox && overlayBox->hasSize() ? overlayBox->size : window;
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    auto barrier = tk::mk<tk::GestureDetector>(tk::mk<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
    barrier->behavior = tk::HitTestBehavior::opaque;
    barrier->onTap = [this] { closeOverlay(); };
    // The overlay's views may be unmounted after this state: they keep the expansion alive.
    auto panel = tk::mk<tk::AnimatedBuilder>(&expansion_->curve, [this, expansion = expansion_, m, padding, destinations, selected, select](tk::BuildContext& c, const tk::ViewPtr&) {
      return tk::ViewPtr(tk::mk<tk::Padding>(
          padding, sidebarPane(c, {expansion->curve.value(), m, true, destinations.get(), selected,
                                   [this, select](int i) {
                                     // The selection is reported first, then the panel closes, so
                                     // a pick always ends the overlay.
                                     if (select) select(i);
                                     closeOverlay();
                                   },
                                   [this] { closeOverlay(); }})));
    });
    auto surface = tk::mk<Surface>(panel);
    const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
    surface->color = chromeSurfaceOf(scheme);
    surface->elevation = 8;
    surface->shadowColor = scheme.shadow;
    surface->absorbsHits = true;
    auto scope = tk::mk<tk::FocusScope>(surface);
    // Focus moves into the panel when it opens, which lets the Escape handler below receive keys.
    // Other keys are passed on as ignored.
    scope->autofocus = true;
    scope->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) {
      if (e.isDownOrRepeat() && e.key == Qt::Key_Escape) {
        closeOverlay();
        return tk::KeyEventResult::handled;
      }
      return tk::KeyEventResult::ignored;
    };
    // No width is given: the pane sizes itself from the expansion, and the panel grows away from
    // the pinned edge.
    tk::PositionedArgs at{.top = rail.top, .height = rail.height()};
    // Right to left, the right edge is pinned, measured from the overlay's right side: an overlay
    // 400 wide with a rail ending at 400 gives 0.
    if (rtl) at.right = overlaySize.width - rail.right; else at.left = rail.left;
    auto stack = tk::mk<tk::Stack>(tk::Views{tk::PositionedFill(barrier), tk::Positioned(at, scope)});
    stack->fit = tk::StackFit::expand;
    return stack;
  }

  // The expansion's controller and its eased form (destroyed first, being declared last).
  struct Expansion {
    // The curve takes the controller's address, so the controller must be declared, and thereby
    // constructed, before it.
    explicit Expansion(tk::TickerProvider* vsync) : controller(vsync, kExpansionDuration), curve(&controller, kStandardEasing) {}
    tk::AnimationController controller;
    tk::CurvedAnimation curve;
  };
  std::shared_ptr<Expansion> expansion_;
  tk::OverlayPortalController portal_;
  std::shared_ptr<tk::GlobalKey<>> railKey_ = tk::globalKey<>("sidebar rail");
  // Deferred callbacks hold their own reference to this flag, so they can still read it once the
  // state is gone. They must test it before using any member.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> NavigationSidebar::createState() const { return std::make_unique<NavigationSidebarState>(); }

}  // namespace tessel
