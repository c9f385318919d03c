/*
 * Holds the rules for profile names and edits, the card's subtitle, and the rename flow. The edit
 * checks and the conversion to a profile are separate: `profileEditIssue` judges the typed texts,
 * and `editedProfile` applies them to a copy without reporting errors, so callers check first.
 * Renaming asks, then stores, and an empty optional between the two steps means there is nothing
 * to write.
 */
#include "verdane/views/profiles/profile_names.h"
#include "platform/base/text_utils.h"
#include "tessel_ui/overlays/input.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/widgets/dialogs.h"

#include <QUrl>
#include <chrono>

namespace ks::views {

std::optional<QString> validateProfileName(const AppLocalizations& l, const QString& name) {
  if (name.isEmpty()) return l.profileNameNullValidationDesc();
  return std::nullopt;
}

std::optional<ProfileIssue> profileEditIssue(const AppLocalizations& l, ProfileType type, const ProfileEditInput& in) {
  if (auto name = validateProfileName(l, in.label)) return ProfileIssue{ProfileField::label, *name};
  if (type != ProfileType::url) return std::nullopt;
  if (in.url.isEmpty()) return ProfileIssue{ProfileField::url, l.profileUrlNullValidationDesc()};
  if (!isUrl(in.url)) return ProfileIssue{ProfileField::url, l.profileUrlInvalidValidationDesc()};
  // With auto update off the interval is not checked, so "abc" passes here; `editedProfile` then
  // keeps the stored duration.
  if (!in.autoUpdate) return std::nullopt;
  if (in.interval.isEmpty())
    return ProfileIssue{ProfileField::autoUpdateInterval, l.profileAutoUpdateIntervalNullValidationDesc()};
  bool ok = false;
  // Only whole numbers parse: "1.5" and "abc" clear `ok`, while "0" and "-5" parse but fail the
  // range test.
  const qlonglong minutes = in.interval.toLongLong(&ok);
  if (!ok || minutes <= 0)
    return ProfileIssue{ProfileField::autoUpdateInterval, l.profileAutoUpdateIntervalInvalidValidationDesc()};
  return std::nullopt;
}

// The cast truncates, so 90 seconds gives "1" and 30 seconds gives "0", a text that
// `profileEditIssue` refuses while auto update is on.
QString intervalMinutesText(const Profile& profile) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(profile.autoUpdateDuration).count();
  return QString::number(minutes);
}

Profile editedProfile(const Profile& stored, const ProfileEditInput& in) {
  Profile p = stored;
  p.label = in.label;
  p.url = in.url;
  p.ageSecretKey = in.ageSecretKey.trimmed();
  p.autoUpdate = in.autoUpdate;
  bool ok = false;
  const qlonglong minutes = in.interval.toLongLong(&ok);
  // An interval past what the duration holds is refused like any other invalid text.
  if (ok && minutes >= 1 && minutes <= 10'000'000'000LL)
    p.autoUpdateDuration = std::chrono::duration_cast<Duration>(std::chrono::minutes(minutes));
  return p;
}

// Compare against the result of `editedProfile`, where the key is already trimmed: spaces typed
// around a key stored without them do not count as a change, but any difference in the URL text
// does.
bool profileSourceChanged(const Profile& stored, const Profile& edited) {
  return stored.url != edited.url || stored.ageSecretKey != edited.ageSecretKey;
}

QString profileSubtitle(const AppLocalizations& l, const Profile& profile) {
  switch (profile.type) {
    case ProfileType::file:
      return l.local();
    case ProfileType::custom:
      return l.customProfile();
    case ProfileType::url:
      break;
  }
  // A total of 0 falls through to the kind, so no "used / 0" appears. Upload and download both
  // count as used: 1 and 2 of 10 show as 3 of 10.
  if (profile.subscriptionInfo && profile.subscriptionInfo->total >= 1) {
    const SubscriptionInfo& s = *profile.subscriptionInfo;
    return trafficShowOf(double(s.upload + s.download)).show() + QStringLiteral(" / ") + trafficShowOf(double(s.total)).show();
  }
  return l.remote();
}

QCoro::Task<std::optional<QString>> askProfileName(tk::BuildContext& ctx, sc::Container& container, Profile profile,
                                                   bool selectAll) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(container);
  if (!dialogs) co_return std::nullopt;
  const AppLocalizations& l = currentAppLocalizations();
  auto dialog = tk::mk<tessel::InputDialog>(l.rename(), profile.label);
  dialog->labelText = l.name();
  dialog->maxLength = 64;
  dialog->selectAll = selectAll;
  dialog->keyboardType = tk::TextInputType::text;
  dialog->validator = [&l](const QString& text) { return validateProfileName(l, text); };
  auto shown = dialogs->showCommonDialog(dialog, &ctx);
  const std::any answer = co_await std::move(shown);
  // The pointer form of `any_cast` gives null instead of throwing when the dialog closed without a
  // string.
  const QString* text = std::any_cast<QString>(&answer);
  // The name is validated again here, so an empty one is never returned even if the dialog lets it
  // through.
  if (!text || *text == profile.label || validateProfileName(l, *text)) co_return std::nullopt;
  co_return *text;
}

void storeProfileName(sc::Container& container, Profile profile, const QString& label) {
  profile.label = label;
  container.notifier(profilesActionProvider)->putProfile(profile);
}

QCoro::Task<void> renameProfile(tk::BuildContext& ctx, sc::Container& container, Profile profile, bool selectAll) {
  // The profile is copied into the question because it is still needed afterwards for storing.
  // `ctx` is not used after the wait, when its view may be gone.
  auto asking = askProfileName(ctx, container, profile, selectAll);
  const std::optional<QString> label = co_await std::move(asking);
  if (label) storeProfileName(container, std::move(profile), *label);
}

}  // namespace ks::views
