#include "verdane/app/app_root.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "tessel_ui/theme.h"
#include "verdane/manager/root_view.h"

namespace ks {

namespace {
// The theme's surface, until the app's shell is the first page.
tk::ViewPtr emptySurface() {
  return tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
    return tk::SizedBox::expand(tk::mk<tk::ColoredBox>(tessel::Theme::of(ctx)->colorScheme()->surface));
  });
}
}  // namespace

tk::ViewPtr buildAppRoot(Bootstrap& boot) {
  RootPages pages;
  pages.home = [] { return emptySurface(); };
  return buildRootView(boot, std::move(pages));
}

}  // namespace ks
