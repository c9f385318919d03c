#pragma once
// The app's half of the context helpers: the message catalogue of a view's context.
namespace tk {
class BuildContext;
}
namespace ks {
class AppLocalizations;
}

namespace ks::widgets::AppContextExtension {

// The catalogue the enclosing localizations scope loaded, else the current locale's.
const AppLocalizations& appLocalizations(tk::BuildContext& ctx);

}  // namespace ks::widgets::AppContextExtension
