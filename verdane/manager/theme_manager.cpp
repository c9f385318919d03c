/*
 * Passes the size found during layout to the theme action and publishes the providers' size and
 * mobile flag to the widgets below. ThemeManagerState subscribes on mount, stores the text measure
 * on each build and reports the size from inside its layout callback. AppViewScope and
 * AppMediaQuery wrap that layout from outside, so everything under it, the callback included, sees
 * the corrected top padding.
 */
#include "verdane/manager/theme_manager.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/providers/action_view.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include <cmath>

namespace ks {

namespace {

// Unbounded constraints give an infinite side; that, NaN and 0 all fail here.
bool usable(double side) { return std::isfinite(side) && side > 0; }

}  // namespace

std::optional<tk::Size> physicalViewSize(tk::BuildContext& ctx) {
  const auto* media = ctx.dependOn<tk::MediaQuery>();
  // Written as a negated test so that a NaN ratio is turned away too.
  if (!media || !(media->data.devicePixelRatio > 0)) return std::nullopt;
  // The metrics already hold the device size divided by the ratio.
  const tk::Size size = media->data.size;
  if (!usable(size.width) || !usable(size.height)) return std::nullopt;
  return size;
}

namespace {

class ThemeManagerState : public tk::State<ThemeManager> {
 public:
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    // The action lives while someone holds it; its size reports land after the frame.
    if (container_) keep_ = container_->listen(themeActionProvider, [](const auto&, const auto&) {});
  }
  void dispose() override { keep_ = {}; }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    if (container_) {
      // Depending on the scope reruns this build when the scope changes; without one, null
      // replaces the earlier measure.
      const auto* scope = ctx.dependOn<tessel::MeasureScope>();
      container_->read(globalStateProvider)->measure = scope ? scope->measure : nullptr;
    }
    sc::Container* container = container_;
    tk::ViewPtr content = view().child;
    auto layout = tk::mk<tk::LayoutBuilder>([container, content](tk::BuildContext& c, const tk::BoxConstraints& box) {
      const tk::Size size = box.biggest();
      std::optional<tk::Size> known;
      if (usable(size.width) && usable(size.height)) {
        known = size;
      } else {
        // One bad side discards both: an 800 by infinity box takes width and height from the
        // metrics.
        known = physicalViewSize(c);
      }
      if (known && container)
        container->notifier(themeActionProvider)->updateViewSize(ViewSize{known->width, known->height});
      return tk::ViewPtr(tk::mk<tk::RepaintBoundary>(content));
    });
    return tk::mk<AppViewScope>(tk::mk<AppMediaQuery>(tk::mk<tk::RepaintBoundary>(layout)));
  }

 private:
  sc::Container* container_ = nullptr;
  sc::Subscription keep_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ThemeManager::createState() const { return std::make_unique<ThemeManagerState>(); }

tk::ViewPtr AppViewScope::build(tk::BuildContext&) const {
  return tk::mk<tk::Consumer>([content = child](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
    const bool mobile = ref.watch(isMobileViewProvider);
    const ViewSize size = ref.watch(viewSizeProvider);
    // The value is unused; watching it is what forces the rebuild.
    ref.watch(versionProvider);
    return tk::mk<tessel::ViewScope>(tk::Size{size.width, size.height}, mobile, tk::Size{0, 0}, content);
  });
}

tk::ViewPtr AppMediaQuery::build(tk::BuildContext& ctx) const {
  const auto* media = ctx.dependOn<tk::MediaQuery>();
  if (!media) return child;
  tk::MediaQueryData data = media->data;
  // At a height of 800 the limit is 240: a padding of 250 becomes 20, while 48 stays.
  if (data.padding.top > data.size.height * 0.3) data.padding.top = 20;
  return tk::mk<tk::MediaQuery>(std::move(data), child);
}

}  // namespace ks
