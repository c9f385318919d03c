/*
 * Wraps the body in a builder placed inside the scaffold, so that its inset is looked up from
 * below the bar.
 */
#include "verdane/ui/detail_sheet.h"

#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/ui/scaffold.h"

namespace ks::ui {

tk::ViewPtr DetailSheet::build(tk::BuildContext&) const {
  // A local copy lets the builder hold the body without capturing this.
  tk::ViewPtr content = body;
  auto inset = tk::mk<tk::Builder>([content](tk::BuildContext& c) -> tk::ViewPtr {
    return tk::mk<tessel::TopInsetScope>(std::optional<double>(tessel::BuildContextExtension::appBarInset(c) + 12), content);
  });
  auto scaffold = baseScaffold(title, inset);
  if (action) scaffold->actionWidgets = {action};
  return scaffold;
}

}  // namespace ks::ui
