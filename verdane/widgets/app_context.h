#pragma once
// The app's half of the context helpers: the message catalogue and colour scheme of a view's
// context.
namespace tk {
class BuildContext;
}
namespace tessel {
class ColorScheme;
}
namespace ks {
class AppLocalizations;
}

namespace ks::widgets::AppContextExtension {

// The catalogue the enclosing localizations scope loaded, else the current locale's.
const AppLocalizations& appLocalizations(tk::BuildContext& ctx);

}  // namespace ks::widgets::AppContextExtension

namespace ks {

// The screens' short forms: the catalogue as above, and the colour scheme of the nearest theme.
const AppLocalizations& textsOf(tk::BuildContext& ctx);
const tessel::ColorScheme& schemeOf(tk::BuildContext& ctx);

}  // namespace ks
