#pragma once
// The on-demand page: the Wi-Fi networks (SSIDs) on which the running app suspends itself, and the
// location permission without which the current SSID cannot be read. The list is stored at every
// change; the page's state holds only the key of its selection.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>
#include <optional>
#include <set>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

class OnDemandView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

inline constexpr int kSsidMaxLength = 32;
inline constexpr const char* kLocationSettingsPage = "ms-settings:privacy-location";

// The add/edit dialog's check: empty, or already listed (the edited SSID itself excepted).
std::optional<QString> ssidIssue(const AppLocalizations& l, const QString& text, const QStringList& ssids,
                                 const std::optional<QString>& editing);
// The list after the dialog returned `text` (as typed): none when nothing changes (dismissed, or
// the edited SSID unchanged); else the list without repeats and without the edited SSID, followed
// by `text` (an edited SSID moves to the end).
std::optional<QStringList> ssidsAfterEntry(const QStringList& ssids, const std::optional<QString>& editing,
                                           const std::optional<QString>& text);
// The list without the selected SSIDs.
QStringList ssidsAfterDelete(const QStringList& ssids, const std::set<QString>& selected);

// The authorize button's press: granted does nothing; permanently denied goes straight to the
// settings prompt; denied asks the system first (a platform failure is only logged) and prompts
// when the answer is not a grant. A confirmed prompt opens the system's location settings.
QCoro::Task<void> requestLocationPermission(sc::Container* c, std::weak_ptr<const bool> life);

}  // namespace ks::views
