#pragma once
// What the profile pages decide without drawing: the name rule, the edit page's checks and the
// profile it saves, the card's subtitle, and the rename dialog that stores a new name.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/profile.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// None for a non-empty name (spaces count: no trimming); else "Please enter the profile name".
std::optional<QString> validateProfileName(const AppLocalizations& l, const QString& name);

// The fields the edit page's checks can blame.
enum class ProfileField { label, url, autoUpdateInterval };
struct ProfileIssue {
  ProfileField field;
  QString message;
  bool operator==(const ProfileIssue&) const = default;
};

// The edit page's texts as typed.
struct ProfileEditInput {
  QString label, url, ageSecretKey, interval;  // interval in whole minutes
  bool autoUpdate = false;
};

// The first failing check of the edit page: the name, then for a url profile the URL and, while
// auto update is on, the interval (an integer above 0).
std::optional<ProfileIssue> profileEditIssue(const AppLocalizations& l, ProfileType type, const ProfileEditInput& in);
// The auto-update interval in whole minutes, rounded down.
QString intervalMinutesText(const Profile& profile);
// `stored` with the page's fields: label and URL as typed, the age key trimmed, the interval
// when it parses to 1 minute or more (else the stored one).
Profile editedProfile(const Profile& stored, const ProfileEditInput& in);
// Whether the edit changes where the profile comes from (URL or age key): then it downloads again.
bool profileSourceChanged(const Profile& stored, const Profile& edited);

// The card's second line: used / total of a subscription with a total, else the kind.
QString profileSubtitle(const AppLocalizations& l, const Profile& profile);

// The input dialog titled "Rename" (at most 64 characters, checked while typing, the name
// selected when `selectAll`); a new name is stored through the profiles action, which carries it
// into every custom profile that uses this one as a provider. Cancelling or the same name writes
// nothing. Completes when the dialog is done.
QCoro::Task<void> renameProfile(tk::BuildContext& ctx, sc::Container& container, Profile profile, bool selectAll = false);
// The dialog alone: the accepted new name, none when cancelled or unchanged.
QCoro::Task<std::optional<QString>> askProfileName(tk::BuildContext& ctx, sc::Container& container, Profile profile,
                                                   bool selectAll = false);
// Stores the profile under `label` (the profiles list carries the name into the custom profiles'
// provider overrides and group "use" lists in the same transaction).
void storeProfileName(sc::Container& container, Profile profile, const QString& label);

}  // namespace ks::views
