/*
 * Builds a page as stacked layers, with the body filling the area and the bar and foot floating
 * over it. TesselScaffold::build asks ScaffoldSurface::of where it sits: in a bottom or form sheet
 * FloatingHeaderBody frames the content under a SheetToolBar, elsewhere scaffoldFrame lays the
 * ScaffoldBar over it. Covered height is mostly told to the content instead of being cut from its
 * layout. On a page, scaffoldFrame writes the bar's area into the body's top padding, and the
 * column built inside reads it back and publishes it through the inset scopes.
 */
#include "tessel_ui/shell/scaffold.h"

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/stack.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/controls/sheet_shapes.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/floating_header.h"
#include "tessel_ui/shell/focus_clear_of_bar.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

namespace tessel {

namespace {

constexpr double kFootReserve = 64;

tk::MediaQueryData mediaOf(tk::BuildContext& ctx) {
  const auto* mq = ctx.dependOn<tk::MediaQuery>();
  return mq ? mq->data : tk::MediaQueryData{};
}

// Takes its size from its constraints alone and lays the body out without reading its size, so
// that no change inside a page body re-lays the frame or the bar.
class RenderBodyBoundary : public tk::RenderProxyBox {
 public:
  bool sizedByParent() const override { return true; }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }
  void performLayout() override {
    // Passing false says the child's size is not used here, so a relayout inside the body stops at
    // the body. Reading the child's size in this class would break that.
    if (child_) child_->layout(constraints(), false);
  }
};

class BodyBoundary : public tk::SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderBodyBoundary>();
  }
};

tk::ViewPtr bodyScope(tk::ViewPtr child) {
  tk::LayoutBuilder::BuilderFn fn = [child](tk::BuildContext&, const tk::BoxConstraints&) { return child; };
  return tk::mk<BodyBoundary>(tk::mk<tk::LayoutBuilder>(fn));
}

// Clears the bar of window caption controls on pages that fill the window; the controls take no
// room on this platform, so it only passes the bar through here.
tk::ViewPtr windowControlsClearance(tk::BuildContext& ctx, tk::ViewPtr bar) {
  const tk::Size controls = ViewScope::windowControlsOf(ctx);
  if (controls.width <= 0 || controls.height <= 0) return bar;
  tk::MediaQueryData data = mediaOf(ctx);
  // Takes the larger value, not the sum: a padding of 20 beside controls 70 wide becomes 70.
  data.padding.left = std::max(data.padding.left, controls.width);
  return tk::mk<tk::MediaQuery>(data, std::move(bar));
}

// The bar floating over the body, on the page's surface.
tk::ViewPtr scaffoldFrame(tk::BuildContext& ctx, std::shared_ptr<const ScaffoldBar> bar, bool resize,
                          std::optional<tk::Color> background, tk::ViewPtr body) {
  const tk::MediaQueryData data = mediaOf(ctx);
  // With a top padding of 24 and the 72 high page bar this is 96. The body still starts at 0 and
  // learns from its padding that 96 are covered.
  const double barArea = bar ? data.padding.top + bar->preferredHeight() : 0;
  tk::MediaQueryData bodyData = data;
  if (bar) bodyData.padding.top = barArea;
  // The layer below already ends above the inset, so the body must not subtract it again. With an
  // inset of 300 the body is 300 shorter and sees 0; without `resize` it keeps its height and sees
  // 300.
  if (resize) bodyData.viewInsets.bottom = 0;
  tk::Views layers{tk::Positioned({.left = 0, .top = 0, .right = 0, .bottom = resize ? data.viewInsets.bottom : 0},
                                  tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::MediaQuery>(bodyData, body)))};
  if (bar) {
    // The bar keeps the original top padding, since it starts at the window's top edge and has to
    // clear that part itself.
    tk::MediaQueryData barData = data;
    barData.padding.bottom = 0;
    layers.push_back(tk::Positioned(
        {.left = 0, .top = 0, .right = 0},
        tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, 0, barArea}, tk::mk<tk::MediaQuery>(barData, bar))));
  }
  auto stack = tk::mk<tk::Stack>(layers);
  stack->fit = tk::StackFit::expand;
  auto surface = tk::mk<Surface>(stack);
  surface->color = background.value_or(Theme::of(ctx)->scaffoldBackgroundColor());
  surface->absorbsHits = true;
  return surface;
}

}  // namespace

ScaffoldSurface ScaffoldSurface::of(tk::BuildContext& ctx) {
  ScaffoldSurface s;
  s.provider = SheetProvider::of(ctx);
  // Without a provider all flags stay false, which selects the page presentation.
  if (!s.provider) return s;
  const SheetType t = s.provider->sheetType;
  s.inSheet = t != SheetType::page;
  s.inBottomOrFormSheet = t == SheetType::bottomSheet || t == SheetType::formSheet;
  s.inBottomSheet = t == SheetType::bottomSheet;
  return s;
}

tk::ViewPtr ScaffoldBar::build(tk::BuildContext& ctx) const {
  const bool sheet = inSheet;
  // The layer's closure runs again whenever `listenable` notifies, so it holds copies and does not
  // depend on this view object still being there.
  auto make = builder;
  const tk::Color scrim =
      color.value_or(surfaceLevelColorOf(SurfaceLevel::page, BuildContextExtension::colorScheme(ctx)));
  auto barLayer = tk::mk<tk::ListenableBuilder>(listenable, [make, sheet, scrim](tk::BuildContext& c, const tk::ViewPtr&) {
    tk::ViewPtr bar = make ? make(c) : tk::ViewPtr(tk::mk<tk::SizedBox>(0, 0));
    // A sheet's bar goes out bare, because FloatingHeaderBody puts the scrim behind the sheet's
    // header.
    if (sheet) return bar;
    const double t = mediaOf(c).padding.top;
    // The second argument is the share of the bar's area that the top padding takes: 24 gives 24 /
    // 96 = 0.25, and 0 gives 0. The 72 must match preferredHeight outside a sheet.
    return tk::ViewPtr(tk::mk<FloatingHeader>(scrim, t / (72 + t), BuildContextExtension::kAppBarScrimFade, windowControlsClearance(c, bar)));
  });
  tk::Views layers{barLayer};
  if (loading) {
    layers.push_back(tk::Positioned(
        {.left = 0, .right = 0, .bottom = -3, .height = 3},
        tk::ValueListenableBuilder<bool>(loading, [](tk::BuildContext&, const bool& on, const tk::ViewPtr&) -> tk::ViewPtr {
          return tk::mk<LoadingBar>(on);
        })));
  }
  auto stack = tk::mk<tk::Stack>(layers);
  stack->alignment = tk::Alignment::bottomCenter();
  stack->clip = tk::Clip::none;
  return stack;
}

// Nothing here makes room for the header or foot, which lie over the body. The content clears them
// through the scopes set in TesselScaffold::build.
tk::ViewPtr FloatingHeaderBody::build(tk::BuildContext& ctx) const {
  tk::Views layers{tk::mk<ScrollConfiguration>(BaseScrollBehavior{.padding = {}, .showBarOnTouch = true}, body),
                   tk::Positioned({.left = 0, .top = 0, .right = 0}, tk::mk<FloatingHeader>(color, 0.5, 0, header))};
  if (foot) {
    // The sheet slides down while it is dragged into dismissal; the lift keeps the foot on the
    // sheet's visible bottom edge meanwhile.
    auto surface = tk::mk<Surface>(foot);
    layers.push_back(tk::Positioned({.left = 0, .right = 0, .bottom = 0}, tk::mk<SheetOverhangLift>(surface)));
  }
  auto stack = tk::mk<tk::Stack>(layers);
  stack->fit = tk::StackFit::expand;
  return stack;
}

tk::ViewPtr TesselScaffold::build(tk::BuildContext& ctx) const {
  const ScaffoldSurface surface = ScaffoldSurface::of(ctx);
  const bool sheet = surface.inBottomOrFormSheet;
  // A sheet sizes to its content unless its snap sheet says the pages fill the detent.
  const bool shrink = sheet && !SheetOverhangScope::fillsDetentOf(ctx);
  const double outerBottom = BottomInsetScope::of(ctx);
  const std::optional<double> outerTop = TopInsetScope::of(ctx);

  // Copied to locals because naming the members inside the [=] lambda would capture `this`, and
  // the lambda runs again on later notifications.
  auto headerBuilderFn = headerBuilder;
  auto bodyView = body;
  auto column = tk::mk<tk::ListenableBuilder>(
      headerListenable, [=](tk::BuildContext& c, const tk::ViewPtr&) -> tk::ViewPtr {
        tk::ViewPtr header = headerBuilderFn ? headerBuilderFn(c) : nullptr;
        // On a page this padding is the bar area that scaffoldFrame stored, so the value is right
        // only below that frame.
        const double top = sheet ? kCompactSheetBarInset : mediaOf(c).padding.top;
        tk::Views children;
        tk::MediaQueryData bodyData = mediaOf(c);
        if (header) {
          children.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(0, top, 0, 0), header));
          // The header has already been pushed down by `top`, so a body under it starts clear of
          // the bar and gets 0 here and in its scope. Without a header the body starts behind the
          // bar and is told the full `top`.
          bodyData.padding.top = 0;
        }
        children.push_back(tk::Flexible(
            tk::mk<tk::MediaQuery>(bodyData, tk::mk<FloatingBarScope>(header ? 0.0 : top, bodyView)), 1,
            shrink ? tk::FlexFit::loose : tk::FlexFit::tight));
        auto col = tk::mk<tk::Column>(children);
        col->crossAxisAlignment = tk::CrossAxisAlignment::start;
        col->mainAxisSize = shrink ? tk::MainAxisSize::min : tk::MainAxisSize::max;
        tk::ViewPtr out = col;
        if (top > 0) out = tk::mk<FocusClearOfBar>(top, out);
        // This outer scope serves the header; the body reads the nearer one set above.
        out = tk::mk<FloatingBarScope>(top, out);
        return tk::mk<TopInsetScope>(header ? std::optional<double>(0.0) : outerTop, out);
      });
  auto safe = tk::mk<tk::SafeArea>(column);
  // On a page the top padding must reach the column untouched, since it carries the bar area. In a
  // sheet it is consumed here, and the column uses the fixed inset instead.
  safe->top = sheet;
  safe->bottom = false;
  tk::ViewPtr content = safe;
  // Depends on `foot` alone, so toggling `hideFoot` does not move the content. An outer inset of
  // 20 becomes 84 either way.
  if (foot) content = tk::mk<BottomInsetScope>(outerBottom + kFootReserve, content);

  const bool resize = resizeToAvoidBottomInset.value_or(true);
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  if (sheet) {
    tk::ViewPtr header = tk::mk<SheetToolBar>(appBar, surface.inBottomSheet);
    const tk::Color scrim = backgroundColor.value_or(surfaceLevelColorOf(SurfaceLevel::page, scheme));
    tk::ViewPtr footView = foot && !hideFoot ? BarItemPresence::foot(foot) : nullptr;
    tk::ViewPtr framed = tk::mk<FloatingHeaderBody>(scrim, header, content, footView);
    if (footActions) {
      auto col = tk::mk<tk::Column>(
          tk::Views{tk::Flexible(framed, 1, shrink ? tk::FlexFit::loose : tk::FlexFit::tight), footActions});
      col->mainAxisSize = tk::MainAxisSize::min;
      framed = col;
    }
    if (shrink) {
      // This path skips scaffoldFrame, whose expanding stack would stretch the sheet to all the
      // height on offer. So `resize` has no effect here, and `backgroundColor` colors only the
      // scrim.
      auto col = tk::mk<tk::Column>(tk::Views{tk::Flexible(framed)});
      col->mainAxisSize = tk::MainAxisSize::min;
      // Sized to its content, the page stays inside the bottom sheet's rounded corners (its bar's
      // scrim would square them).
      if (surface.inBottomSheet) return tk::ClipRSuperellipse(bottomSheetRadiusOf(ctx), col);
      return col;
    }
    // The bar is null because the tool bar is already part of `framed`; the top padding then
    // passes through unchanged.
    return scaffoldFrame(ctx, nullptr, resize, backgroundColor, framed);
  }

  tk::ViewPtr page = content;
  if (foot) {
    tk::Views layers{tk::PositionedFill(content)};
    // The stack is kept while the foot is hidden, so the content stays at the same place in the
    // tree and keeps its state.
    if (!hideFoot)
      layers.push_back(tk::mk<tk::Align>(tk::Alignment::bottomCenter(), BarItemPresence::foot(foot)));
    auto stack = tk::mk<tk::Stack>(layers);
    stack->fit = tk::StackFit::expand;
    page = stack;
  }
  // The frame aligns its body under loose constraints; the boundary takes the largest size they
  // allow, so the page still fills the area.
  return scaffoldFrame(ctx, appBar, resize, backgroundColor, bodyScope(page));
}

}  // namespace tessel
