#include "verdane/widgets/app_context.h"

#include "platform/toolkit/widgets/localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"

namespace ks::widgets::AppContextExtension {

const AppLocalizations& appLocalizations(tk::BuildContext& ctx) {
  if (const auto* l = tk::Localizations::of<AppLocalizations>(ctx)) return *l;
  return currentAppLocalizations();
}

}  // namespace ks::widgets::AppContextExtension
