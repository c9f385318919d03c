#pragma once
// The TUN device options set as override entries: app-wide in the network settings' TUN section,
// per profile on the TUN page. One OverrideSpec serves both; the app-wide entries lie under a custom
// profile's own when its configuration is built (the profile's win key by key).
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/views/config/override/override_editor.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ks::views {

using TunOverrideSpecPtr = OverrideSpecPtr<TunOverrideKey, ProfileTun>;

// The app-wide OverrideSpec over the patch configuration's TUN entries.
TunOverrideSpecPtr appTunOverrideSpec();
// The OverrideSpec over one profile's TUN entries.
TunOverrideSpecPtr profileTunOverrideSpec(int64_t profileId);

// The keys the add sheet offers (mtu to disable-icmp-forwarding). Other keys a stored set holds
// (from an imported profile, say) are not listed and cannot be removed here; they still apply.
const QList<TunOverrideKey>& offeredTunKeys();

// A numbers-list item: a whole number from `min` to `max` after trimming; the refusal names
// `label`.
std::optional<QString> tunNumberItemIssue(const AppLocalizations& l, const QString& label, const QString& text, int64_t min,
                                          int64_t max);

// The network settings' TUN section: "Bypass private addresses" first, then the app-wide entries
// of the offered keys with their add row.
class TunSection : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// A profile's TUN page.
class TunView : public tk::StatelessView {
 public:
  explicit TunView(int64_t profileId) : profileId(profileId) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int64_t profileId;
};

}  // namespace ks::views
