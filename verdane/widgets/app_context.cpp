/*
 * Finds the message catalogue and colour scheme for a view's context, with short forms in the
 * outer namespace that forward to the same lookup.
 */
#include "verdane/widgets/app_context.h"

#include "platform/toolkit/widgets/localizations.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"

namespace ks::widgets::AppContextExtension {

const AppLocalizations& appLocalizations(tk::BuildContext& ctx) {
  // A context outside a localizations scope still gets texts, because the null result falls
  // through to the current catalogue.
  if (const auto* l = tk::Localizations::of<AppLocalizations>(ctx)) return *l;
  return currentAppLocalizations();
}

}  // namespace ks::widgets::AppContextExtension

namespace ks {

const AppLocalizations& textsOf(tk::BuildContext& ctx) { return widgets::AppContextExtension::appLocalizations(ctx); }

const tessel::ColorScheme& schemeOf(tk::BuildContext& ctx) { return *tessel::Theme::of(ctx)->colorScheme(); }

}  // namespace ks
