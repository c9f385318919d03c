#pragma once
// The profiles action: adds the subscription link and custom profiles, refreshes downloaded
// profiles (by hand and when their interval has run out), stores, selects from and deletes
// profiles. Every file it installs is validated by the core first; it holds no state.
#include "platform/base/async.h"
#include "platform/state/container.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/models/app/profile.h"
#include "verdane/providers/import_custom.h"

namespace ks {

// Owned by its provider; reads and writes the shared profile list, current id and updating keys.
class ProfilesAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }

  // Fills, or re-points, the one subscription profile from a link; failures show as an alert
  // titled "Add profile" and store nothing. Never throws.
  QCoro::Task<void> addProfileFromLink(QString url);
  // Lets the user pick a configuration file and adds it as addProfileFromBytes does; a cancelled
  // dialog does nothing, a failing one shows an error banner. Never throws.
  QCoro::Task<void> addProfileFormFile();
  // Stores a configuration file's bytes as a new file profile (asking once for an age key when
  // the file needs one); failures as for a link. Never throws.
  QCoro::Task<void> addProfileFromBytes(QString label, QByteArray bytes);
  // A new custom profile; returns its id.
  int64_t addCustomProfile(const QString& label);
  // Stores the profile; it becomes current when none is.
  void putProfile(const Profile& profile);
  // Downloads the profile again; edits made meanwhile survive, a profile deleted meanwhile is
  // cleared instead of stored. Rethrows failures.
  QCoro::Task<void> updateProfile(Profile profile, bool showLoading = false);
  // Refreshes every due url profile except the subscription profile, one at a time; failures
  // are logged. Never throws.
  QCoro::Task<void> autoUpdateProfiles();
  QCoro::Task<void> deleteProfile(int64_t id);
  // Removes the profile's file and asks the core to forget it; core failures are logged.
  QCoro::Task<void> clearEffect(int64_t id);
  void touchProfile(int64_t id);
  // Deletes the other profiles that are the same subscription as the subscription profile.
  void cleanupDuplicateSubscriptionProfiles();
  void updateCurrentSelectedMap(const QString& groupName, const QString& proxyName);
  // The profiles that use this one as a proxy provider.
  QCoro::Task<QList<Profile>> providerUsers(Profile profile);
  // The custom profiles (list order) whose rules, dialers, groups or overrides use one of the
  // proxies, not counting a group of the profile's own by that name.
  QCoro::Task<QList<Profile>> proxyUsers(QSet<QString> names);
  // The names of the given groups that the profile's rules, dialers, other groups or overrides
  // still refer to.
  QCoro::Task<QStringList> groupsInUse(int64_t profileId, QSet<int64_t> groupIds);
  // The core's verdict on edited configuration text: none when valid.
  QCoro::Task<std::optional<QString>> validateConfigWithData(QByteArray bytes);

  // Reads a foreign configuration against what is stored; nothing is written. Throws
  // MessageException with the catalogue's text for a configuration that cannot be imported.
  QCoro::Task<CustomProfileImport> readCustomImport(int64_t profileId, QByteArray bytes);
  // Writes the import into the profile (replacing its groups, rules, dialers and overrides) with
  // the profiles and rule providers it needs, then loads those four at a time; the failures are
  // reported together.
  QCoro::Task<void> importCustomProfile(int64_t profileId, CustomProfileImport result);

  // The core's check of a written configuration file.
  files::ProfileValidator validator();
  // A subscription whose configuration file is missing is downloaded again (the road of an
  // update); the refreshed profile, or none when nothing was missing. Rethrows failures.
  QCoro::Task<std::optional<Profile>> refreshMissingFile(Profile profile);
  // What every subscription download of the app goes through: the download client, the
  // operator's configuration loaded first, the subscription agent and the account's id. Reads
  // the container's services, which outlive it.
  std::shared_ptr<files::SubscriptionContext> subscriptionContext();
  // The signed-in account's id as cached, read when called through the app's own secure store;
  // it opens the per-user sealed payloads of downloaded and imported bytes.
  std::function<std::optional<QString>()> cachedUserId();

 private:
  // Runs body; on a missing age key asks the user once and runs it again with the key.
  QCoro::Task<Profile> withAgeSecretKey(Profile profile, std::function<QCoro::Task<Profile>(Profile)> body);
  QCoro::Task<Profile> download(Profile profile);
  void showProfiles();
};
inline constexpr sc::NotifierProvider<ProfilesAction> profilesActionProvider{"profilesActionProvider", sc::keepAlive};

// Asks the user for a profile's age secret key; none when cancelled. The shell implements it.
class AgeKeyPrompt {
 public:
  virtual ~AgeKeyPrompt() = default;
  virtual QCoro::Task<std::optional<QString>> askAgeSecretKey() = 0;
};
AgeKeyPrompt* noAgeKeyPrompt(sc::Ref ref);

// The open-file dialog (started in the download folder): the picked file's name and path, none
// when cancelled. The shell implements it over the desktop picker.
class ProfileFilePicker {
 public:
  virtual ~ProfileFilePicker() = default;
  struct Picked {
    QString name;
    QString path;
    // The platform picker's reader of the file's bytes; none: the path is read.
    std::function<QCoro::Task<QByteArray>()> readBytes = {};
  };
  virtual QCoro::Task<std::optional<Picked>> pickFile() = 0;
};
ProfileFilePicker* noProfileFilePicker(sc::Ref ref);
inline constexpr sc::Provider<ProfileFilePicker*> profileFilePickerProvider{"profileFilePickerProvider", sc::keepAlive,
                                                                            &noProfileFilePicker};
inline constexpr sc::Provider<AgeKeyPrompt*> ageKeyPromptProvider{"ageKeyPromptProvider", sc::keepAlive,
                                                                  &noAgeKeyPrompt};

// Drops the panel's subscription profile: groups and delays, the running core, the profile with its
// files and core effects (also when only those are left), and it as the current profile.
// Failures are logged, never thrown.
QCoro::Task<> clearPanelSubscriptionProfile(sc::Container& container);

}  // namespace ks
