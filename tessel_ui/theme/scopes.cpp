/*
 * Looks up the inherited scopes that list and page layout depend on, and decides which dependents
 * of the view scope a change concerns. The static getters of ViewScope each register one aspect,
 * and updateShouldNotifyDependent later compares just the values behind those aspects. The context
 * metrics combine these lookups with the platform's text scale and leave the arithmetic to
 * Metrics.
 */
#include "tessel_ui/theme/scopes.h"

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include "tessel_ui/theme/kit_scopes.h"

#include <stdexcept>

namespace tessel {

const Measure& MeasureScope::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<MeasureScope>();
  // A scope that holds a null measure is treated like a missing one, so the reference returned is
  // never made from null.
  if (!s || !s->measure) throw std::logic_error("MeasureScope.of called outside the kit root");
  return *s->measure;
}

double listRowHeightOf(tk::BuildContext& ctx) { return MeasureScope::of(ctx).listRowHeight(ListTextScope::of(ctx)); }

namespace {
tk::Aspect aspectOf(ViewScopeAspect a) { return tk::Aspect(int64_t(a)); }

const ViewScope& requireViewScope(const ViewScope* s) {
  if (!s) throw std::logic_error("No ViewScope encloses this context");
  return *s;
}
}  // namespace

bool ViewScope::updateShouldNotify(const tk::InheritedView& old) const {
  const auto& o = static_cast<const ViewScope&>(old);
  // The list insets need no test of their own here, as they are derived from the width in `size`.
  return !(o.size == size) || o.isMobile != isMobile || !(o.windowControls == windowControls);
}

bool ViewScope::updateShouldNotifyDependent(const tk::InheritedView& old, const std::set<tk::Aspect>& aspects) const {
  const auto& o = static_cast<const ViewScope&>(old);
  for (const tk::Aspect& a : aspects) {
    const auto* id = std::get_if<int64_t>(&a);
    // Aspects that are not integers cannot come from aspectOf() and are passed over.
    if (!id) continue;
    switch (ViewScopeAspect(*id)) {
      case ViewScopeAspect::size:
        if (!(o.size == size)) return true;
        break;
      case ViewScopeAspect::isMobile:
        if (o.isMobile != isMobile) return true;
        break;
      case ViewScopeAspect::windowControls:
        if (!(o.windowControls == windowControls)) return true;
        break;
      case ViewScopeAspect::listInsets:
        // Compares the derived insets, not the width: a resize that leaves them equal does not
        // notify a dependent that registered only this aspect.
        if (!(o.listInsets() == listInsets())) return true;
        break;
    }
  }
  return false;
}

tk::Size ViewScope::sizeOf(tk::BuildContext& ctx) {
  return requireViewScope(ctx.dependOn<ViewScope>(aspectOf(ViewScopeAspect::size))).size;
}

bool ViewScope::isMobileOf(tk::BuildContext& ctx, bool listen) {
  // Without `listen` the scope is fetched by find() and no aspect is named. Either way a missing
  // scope throws.
  const ViewScope* s = listen ? ctx.dependOn<ViewScope>(aspectOf(ViewScopeAspect::isMobile)) : ctx.find<ViewScope>();
  return requireViewScope(s).isMobile;
}

tk::Size ViewScope::windowControlsOf(tk::BuildContext& ctx) {
  return requireViewScope(ctx.dependOn<ViewScope>(aspectOf(ViewScopeAspect::windowControls))).windowControls;
}

std::optional<ListInsets> ViewScope::listInsetsOf(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<ViewScope>(aspectOf(ViewScopeAspect::listInsets));
  // Unlike the other getters this one tolerates a missing scope, which lets the free
  // listInsetsOf() fall back to the platform's width.
  if (!s) return std::nullopt;
  return s->listInsets();
}

ListInsets listInsetsOf(tk::BuildContext& ctx) {
  if (auto insets = ViewScope::listInsetsOf(ctx)) return *insets;
  return ListInsets::forWidth(PlatformSettingsScope::of(ctx).size.width);
}

double ContextMetrics::adaptiveScaleOf(tk::BuildContext& ctx) {
  return Metrics::adaptiveScale(PlatformSettingsScope::of(ctx).textScaleFactor);
}
double ContextMetrics::mAp(double value, tk::BuildContext& ctx) { return Metrics::mAp(value, adaptiveScaleOf(ctx)); }
tk::EdgeInsets ContextMetrics::listHeaderPaddingOf(tk::BuildContext& ctx) {
  // The header padding draws on two sources, the item inset and the text scale, so a change in
  // either can alter it.
  return Metrics::listHeaderPadding(listInsetsOf(ctx).item, adaptiveScaleOf(ctx));
}
tk::EdgeInsets ContextMetrics::baseInfoEdgeInsetsOf(tk::BuildContext& ctx) {
  return Metrics::baseInfoEdgeInsets(adaptiveScaleOf(ctx));
}
double ContextMetrics::minIconButtonEdgeInsetOf(tk::BuildContext& ctx) {
  return Metrics::minIconButtonEdgeInset(adaptiveScaleOf(ctx));
}

}  // namespace tessel
