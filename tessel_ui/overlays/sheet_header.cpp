/*
 * Assembles the detail page from a scaffold, a bar with the title and optional action, and a body
 * told how much of its top the bar covers.
 */
#include "tessel_ui/overlays/sheet_header.h"

#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/snap_sheet.h"
#include "tessel_ui/shell/scaffold.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"

#include <QTransform>

namespace tessel {

tk::ViewPtr DetailSheet::build(tk::BuildContext& ctx) const {
  const bool inSheet = ScaffoldSurface::of(ctx).inBottomOrFormSheet;
  const QString t = title;
  tk::Views actions;
  if (action) actions.push_back(action);
  // The bar's builder runs after this build has returned, so it holds copies of the title and
  // actions and not `this`.
  auto bar = tk::mk<ScaffoldBar>(inSheet, nullptr, [t, actions, inSheet](tk::BuildContext& c) -> tk::ViewPtr {
    auto b = tk::mk<AppBar>();
    auto text = tk::mk<tk::Text>(t);
    text->maxLines = 1;
    text->overflow = tk::TextOverflow::ellipsis;
    b->title = text;
    b->actions = actions;
    b->titleTextStyle = AppTextStyles::of(c, AppTextStyle::headline);
    // Only a bottom or form sheet gets this height; elsewhere the bar keeps its own default.
    if (inSheet) b->toolbarHeight = 48;
    return b;
  }, nullptr);
  // The body's own context decides the inset, so it follows the bar the scaffold publishes.
  tk::ViewPtr content = body;
  auto inset = tk::mk<tk::Builder>([content](tk::BuildContext& c) -> tk::ViewPtr {
    // Leaves a gap of 12 under the bar: an inset of 48 becomes 60. The body is told the distance
    // through the scope and is not padded here.
    return tk::mk<TopInsetScope>(std::optional<double>(BuildContextExtension::appBarInset(c) + 12), content);
  });
  auto scaffold = tk::mk<TesselScaffold>(inset);
  scaffold->appBar = bar;
  return scaffold;
}

}  // namespace tessel
