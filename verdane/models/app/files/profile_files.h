#pragma once
// The files behind profiles and scripts: where they live, downloading a subscription or a
// script, and storing configuration text enciphered after the engine has accepted it.
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/app/stored_items.h"
#include <QFuture>
#include <functional>

namespace ks::files {

// A failure whose text is shown to the user as it is.
class MessageException : public AppException {
 public:
  explicit MessageException(QString message) : AppException(QStringLiteral("message"), std::move(message)) {}
};

// Given a temporary configuration file and the profile's age key: none when the engine accepts
// it (it may rewrite the file), else the rejection text. May throw (a missing age key).
using ProfileValidator = std::function<QCoro::Task<std::optional<QString>>(QString path, QString ageSecretKey)>;

// What a subscription download needs from its neighbours.
struct SubscriptionContext {
  HttpClient* client = nullptr;
  // The operator's subscription user agent; none while the remote configuration is not loaded
  // or names none (the configuration is then loaded first).
  std::function<std::optional<QString>()> remoteUserAgent;
  // Loads the remote configuration (failures swallowed).
  std::function<QCoro::Task<void>()> ensureRemoteConfigLoaded;
  // The agent the download sends, read after the loading; unset or blank: the operator's agent
  // as written, else defaultUserAgent.
  std::function<QString()> userAgent;
  QString defaultUserAgent = QStringLiteral("clash.meta");
  // The cached account user's id; none without cached account data.
  std::function<std::optional<QString>()> cachedUserId;
};

// The profile's configuration file (legacy subscription names brought up to date first);
// created with its folders when missing and `create` is set.
QString profileFile(const Profile& profile, bool create = true);

// Enciphers the text into a temporary file, validates it and installs it as the profile's file;
// the old file stays untouched on any failure. Returns the profile stamped now.
QCoro::Task<Profile> saveProfileText(Profile profile, QString text, ProfileValidator validate);
// The bytes of a profile file to import. Throws MessageException saying why when the file is
// missing, a folder, not readable or empty; nothing is stored either way.
QByteArray readProfileImportFile(const QString& path);
// The same in a background worker, with the same errors: a large file would stall the UI thread.
QFuture<QByteArray> readProfileImportFileTask(const QString& path);
// A picked file's text, read and decoded off the UI thread (a large file would stop the window).
// MessageException with the system's reason when it cannot be opened; bytes that are not UTF-8
// become replacement characters, or fail with MessageException "The file is not UTF-8 text" when
// `strict`.
QFuture<QString> readPickedTextTask(const QString& path, bool strict);
// Opens downloaded or imported bytes with the configuration cipher, then saveProfileText.
// Throws MessageException "subscription decrypt failed" when they do not open.
QCoro::Task<Profile> saveProfileFile(Profile profile, QByteArray bytes, ProfileValidator validate,
                                     std::optional<QString> userId);
// `context` must outlive the task. Downloads the subscription, relabels it when its label is blank, replaces its figures and stores it.
QCoro::Task<Profile> updateProfile(Profile profile, ProfileValidator validate, const SubscriptionContext& context);
// For a subscription whose file is missing: updateProfile; otherwise none.
QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(Profile profile, ProfileValidator validate,
                                                          const SubscriptionContext& context);

QString scriptPath(const Script& script);
// The script's text, read off the UI thread; none when the file does not exist.
QCoro::Task<std::optional<QString>> scriptContent(Script script);
std::optional<FileInfo> scriptFileInfo(const Script& script);
// Writes the text (atomically, folders created) and returns the script stamped now.
QCoro::Task<Script> saveScript(Script script, QString text);

}  // namespace ks::files
