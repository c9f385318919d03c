#pragma once
// The current profile's detail sheet: the counts of the running configuration, the subscription's
// usage, when the profile was last updated and which extend script it uses, and the core's
// providers; and the read-only view of the configuration a profile produces. The sheet keeps no
// state but its counts watch; the preview page owns its loaded text.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/profile.h"
#include "verdane/views/dashboard/widgets/applied_counts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <optional>

namespace ks::views {

// Opens the detail sheet of the current profile in a nested sheet; does not wait for it.
void showProfileDetailSheet(tk::BuildContext& ctx);
// Opens the profiles page in a nested sheet; does not wait for it.
void showProfilesSheet(tk::BuildContext& ctx);
// Updates the profile with the profiles loading flag on; a failure shows as a banner and is logged,
// never thrown.
QCoro::Task<void> syncProfile(sc::Container& container, Profile profile);

// The four tiles' values (groups, proxies, rules, providers): plain digits when the statistics are
// known, "-" when reading them failed, none while they load.
std::array<std::optional<QString>, 4> profileStatTexts(const std::optional<ProfileStats>& stats, bool failed);

class ProfileDetailSheet : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The configuration `profile` produces for the core in the read-only code editor; a
// subscription's is not shown.
class PreviewProfileView : public tk::StatefulView {
 public:
  explicit PreviewProfileView(Profile profile) : profile(std::move(profile)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  Profile profile;
};

}  // namespace ks::views
