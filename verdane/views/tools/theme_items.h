#pragma once
// The sections of the appearance page that live in files of their own, and what they share.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_settings.h"

#include <functional>

namespace ks::views {

// Replaces fields of the stored theme settings in one write; the others keep their values.
void updateTheme(sc::Container& container, const std::function<void(ThemeProps&)>& edit);
void updateAppSetting(sc::Container& container, const std::function<void(AppSettingProps&)>& edit);

// The header's reset button: the reset glyph, the "reset" tooltip, a tonal look in an elastic press.
tk::ViewPtr resetButton(tk::BuildContext& ctx, tk::Fn<void()> onPressed);

// A card on the raised surface with corners of `radius`.
tk::ViewPtr raisedCard(tk::BuildContext& ctx, tk::ViewPtr child, double radius, tk::EdgeInsets padding = {});

tk::ViewPtr primaryColorItem();
tk::ViewPtr fontFamilyItem();

}  // namespace ks::views
