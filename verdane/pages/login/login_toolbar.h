#pragma once
// The sign-in page's toolbar at its top left: the interface language and the theme menus, so
// that a user who is not signed in can change both, and the live chat when the remote
// configuration names one. Holds no state; rebuilds with the settings and the configuration.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace ks::pages {

class LoginPageToolbar : public tk::StatelessView {
 public:
  explicit LoginPageToolbar(bool desktop) : desktop(desktop) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  bool desktop;
};

// The full theme page the theme menu's last entry opens in an extended sheet; the app hands it
// in (empty: the entry is not offered).
using ThemePageBuilder = std::function<tk::ViewPtr()>;
ThemePageBuilder noThemePage(sc::Ref);
inline constexpr sc::Provider<ThemePageBuilder> signInThemePageProvider{"signInThemePageProvider", sc::keepAlive,
                                                                        &noThemePage};

// The languages the menu offers, in its order.
const QStringList& loginToolbarLanguages();
// The menu's tag of a stored language setting: its language and region joined by "_" ("zh_Hant_TW"
// gives "zh_TW"); none when no language is set or the text is no locale.
std::optional<QString> loginToolbarLanguageTag(const std::optional<QString>& stored);

}  // namespace ks::pages
