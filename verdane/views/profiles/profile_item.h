#pragma once
// The card of one stored profile in the profiles grid: its name (with the subscription's expiry
// when it fits), its usage or kind, its last update or group count, the current mark, and the
// context menu of the operations on it. Keeps no state: updating, selection and counts come
// from the container.
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "verdane/models/app/profile.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <vector>

namespace ks::views {

// The height of a card's row: one headline line, one footnote line and 20, at least 44.
double profileItemHeight(tk::BuildContext& ctx);

// What a card's menu runs; the profiles page gives the real operations, tests record them.
struct ProfileMenuHandlers {
  std::function<void(const Profile&)> edit, rename, extend, sync, runtimeConfig, exportFile, remove;
};
// The menu of one profile: url: Edit, Extend, Sync, Delete; file: Edit, Extend, More (Runtime
// config, Export file), Delete; custom: Edit, Rename, Runtime config, Delete.
std::vector<tessel::PopupMenuItemPtr> profileMenuItems(const Profile& profile, const ProfileMenuHandlers& on);
// The operations as the profiles page runs them from the card at `ctx` (which must be mounted
// when one is chosen).
ProfileMenuHandlers profileMenuHandlers(tk::BuildContext& ctx);

// Saves the deciphered configuration text of a file profile under its label + ".yaml" (kept
// when it already ends in ".yaml" or ".yml"); an empty text fails with "profile decrypt failed".
// Failures show as a banner; a cancelled dialog shows nothing. The success banner shows only
// while `shown` (none: always) says the view that asked is still there.
QCoro::Task<void> exportProfileFile(sc::Container& container, Profile profile, std::function<bool()> shown = {});
// Asks (naming the profiles that use this one as a provider) and deletes on confirmation.
QCoro::Task<void> deleteProfileAsked(sc::Container& container, Profile profile);

class ProfileItem : public tk::ConsumerView {
 public:
  ProfileItem(Profile profile, std::optional<int64_t> currentProfileId, std::function<void(int64_t)> onChanged)
      : profile(std::move(profile)), currentProfileId(currentProfileId), onChanged(std::move(onChanged)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  Profile profile;
  std::optional<int64_t> currentProfileId;
  std::function<void(int64_t)> onChanged;
};

}  // namespace ks::views
