/*
 * Turns profile and script content into files on disk. A subscription flows down a chain:
 * checkAndUpdateAndCopy calls updateProfile, which downloads and labels it, then saveProfileFile
 * opens the bytes, saveProfileText enciphers the text, and validateAndInstall has it checked and
 * puts it in place. Imports enter the chain at saveProfileFile, except that age-armored bytes skip
 * saveProfileText. A failure at any stage travels up as an exception, so a caller holds a newly
 * stamped profile only after the file has been written. Scripts take a shorter way, with no
 * validation or cipher.
 */
#include "verdane/models/app/files/profile_files.h"
#include "platform/base/background.h"
#include "verdane/common/storage/age_file.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/file_helpers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <functional>
#include <qcoro/qcorofuture.h>

namespace ks::files {

using storage::appPath;

QString profileFile(const Profile& profile, bool create) {
  appPath().migrateLegacySubscriptionProfileStorage();
  const QString path = appPath().getProfilePathForId(profile.id);
  // Opening with WriteOnly truncates, so without the existence check this call would wipe a stored
  // configuration.
  if (create && !QFileInfo::exists(path)) {
    // QFile does not create missing folders, so the open below would fail without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
      throw AppException(QStringLiteral("file_system"), QStringLiteral("Unable to create ") + path + ": " + f.errorString());
  }
  return path;
}

namespace {

// The validator reads `content` from a temporary file; what it leaves there is installed. The
// file work runs in workers, so the loop never blocks on it.
QCoro::Task<Profile> validateAndInstall(Profile profile, QByteArray content, ProfileValidator validate) {
  auto creating = storage::createTempFileAsync(QStringLiteral(".yaml"));
  const QString temp = co_await std::move(creating);
  // co_await is not allowed inside a catch handler, so the exception is parked here, the temporary
  // file is deleted, and the exception is rethrown afterwards.
  std::exception_ptr failure;
  try {
    auto write = storage::writeAtomicallyAsync(temp, std::move(content));
    co_await std::move(write);
    // A returned text is a rejection and becomes the exception's message; no value means accepted.
    const std::optional<QString> rejection = co_await validate(temp, profile.ageSecretKey);
    if (rejection) throw MessageException(*rejection);
    // The installed file is replaced whole, never left half-written.
    auto reading = storage::readFileBytesAsync(temp);
    // Read back rather than reusing `content`, which was moved away and which the validator may
    // have replaced in the file.
    QByteArray validated = co_await std::move(reading);
    // Asks for the path without creating the file: an empty file left by a failed write would make
    // checkAndUpdateAndCopy take the profile as present.
    auto install = storage::writeAtomicallyAsync(profileFile(profile, false), std::move(validated));
    co_await std::move(install);
  } catch (...) {
    failure = std::current_exception();
  }
  auto removing = storage::safeDeleteAsync(temp);
  co_await std::move(removing);
  if (failure) std::rethrow_exception(failure);
  // Reached only when validation and installation both succeeded, so a failed update does not look
  // recent.
  profile.lastUpdateDate = QDateTime::currentDateTime();
  co_return profile;
}

}  // namespace

QCoro::Task<Profile> saveProfileText(Profile profile, QString text, ProfileValidator validate) {
  // A blank text would leave an empty file in place of the working configuration.
  if (text.trimmed().isEmpty()) throw FormatError(QStringLiteral("Not a configuration: the text is empty"));
  // Checks the readable text, so it has to run before the enciphering on the next line.
  storage::assertSafePlainYamlForDisk(text);
  QByteArray sealed = storage::encodeConfigDiskBytes(text);
  co_return co_await validateAndInstall(std::move(profile), std::move(sealed), std::move(validate));
}

QByteArray readProfileImportFile(const QString& path) {
  const QFileInfo info(path);
  // Builds the exception without throwing it; each caller below throws the result.
  auto refuse = [&](const QString& why) { return MessageException(QStringLiteral("Cannot import %1: %2").arg(path, why)); };
  if (!info.exists()) throw refuse(QStringLiteral("there is no such file"));
  if (info.isDir()) throw refuse(QStringLiteral("it is a folder, not a file"));
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw refuse(info.isReadable() ? f.errorString() : QStringLiteral("permission denied"));
  const QByteArray bytes = f.readAll();
  // readAll cannot report a failure itself, so the error state is checked, and before the
  // emptiness test, or a failed read could be reported as an empty file.
  if (f.error() != QFileDevice::NoError) throw refuse(f.errorString());
  // White space alone counts as empty, but the bytes returned below are untrimmed.
  if (bytes.trimmed().isEmpty()) throw refuse(QStringLiteral("the file is empty"));
  return bytes;
}

QFuture<QByteArray> readProfileImportFileTask(const QString& path) {
  // The path is captured by value because the worker may run after the caller's string is gone.
  return runInBackground([path] { return readProfileImportFile(path); });
}

QFuture<QString> readPickedTextTask(const QString& path, bool strict) {
  return runInBackground([path, strict] {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw MessageException(f.errorString());
    const QByteArray bytes = f.readAll();
    if (!strict) return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder converts when its result is assigned to the QString, so hasError has to be asked
    // after this line.
    QString text = decoder(bytes);
    if (decoder.hasError()) throw MessageException(QStringLiteral("The file is not UTF-8 text"));
    return text;
  });
}

QCoro::Task<Profile> saveProfileFile(Profile profile, QByteArray bytes, ProfileValidator validate,
                                     std::optional<QString> userId) {
  // An age-encrypted file goes to the validator as it is: the core opens it with the profile's
  // key and leaves the configuration in its place. The header then opens the file, as the
  // core's check reads it.
  QByteArray armored = bytes.trimmed();
  if (storage::isAgeArmored(armored)) {
    // Trimming removed the final line break; this puts exactly one back.
    armored.append('\n');
    co_return co_await validateAndInstall(std::move(profile), std::move(armored), std::move(validate));
  }
  const QByteArray plain = storage::decryptConfigBytes(bytes, userId);
  if (plain.isEmpty()) throw MessageException(QStringLiteral("subscription decrypt failed"));
  // Text of white space alone passes the check above and is refused by saveProfileText.
  co_return co_await saveProfileText(std::move(profile), QString::fromUtf8(plain), std::move(validate));
}

QCoro::Task<Profile> updateProfile(Profile profile, ProfileValidator validate, const SubscriptionContext& context) {
  if (!context.client) throw StateError(QStringLiteral("No HTTP client for the subscription download"));
  auto agent = context.remoteUserAgent ? context.remoteUserAgent() : std::nullopt;
  // The remote configuration is loaded only when the first reading gives no usable agent; the
  // agent is then read a second time, since the load may have supplied it.
  if ((!agent || agent->trimmed().isEmpty()) && context.ensureRemoteConfigLoaded) {
    co_await context.ensureRemoteConfigLoaded();
    agent = context.remoteUserAgent ? context.remoteUserAgent() : std::nullopt;
  }
  QString userAgent = context.userAgent ? context.userAgent().trimmed() : QString();
  // The blank tests trim, but the operator's agent is sent untrimmed: with no own agent, "abc "
  // goes out with its space, while "  " falls through to the default.
  if (userAgent.isEmpty()) userAgent = agent && !agent->trimmed().isEmpty() ? *agent : context.defaultUserAgent;
  const HttpReply reply = co_await getFileResponseForUrl(*context.client, profile.url, userAgent);
  // Read once the bytes are here: the account's record may have been cached meanwhile.
  const std::optional<QString> userId = context.cachedUserId ? context.cachedUserId() : std::nullopt;

  QString label = profile.label;
  // A label that is already set wins over the server's file name, so an update keeps it;
  // defaultLabel is the last resort.
  if (label.trimmed().isEmpty()) label = getFileNameForDisposition(reply.header("content-disposition")).value_or(QString());
  if (label.trimmed().isEmpty()) label = profile.defaultLabel();
  profile.label = label.trimmed();
  const auto userinfo = reply.header("subscription-userinfo");
  // Assigned even when the header is missing, so figures from an earlier download are not carried
  // over.
  profile.subscriptionInfo =
      SubscriptionInfo::formHString(userinfo ? std::optional<QString>(QString::fromUtf8(*userinfo)) : std::nullopt);
  co_return co_await saveProfileFile(std::move(profile), decompressUnlabeled(reply.body), std::move(validate), userId);
}

QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(Profile profile, ProfileValidator validate,
                                                          const SubscriptionContext& context) {
  // Passing false matters: with the default, profileFile would create an empty file, the existence
  // test would succeed, and nothing would be downloaded.
  if (profile.type != ProfileType::url || QFileInfo::exists(profileFile(profile, false))) co_return std::nullopt;
  co_return co_await updateProfile(std::move(profile), std::move(validate), context);
}

QString scriptPath(const Script& script) { return appPath().getScriptPath(QString::number(script.id)); }

QCoro::Task<std::optional<QString>> scriptContent(Script script) {
  co_return co_await storage::readTextFileTask(scriptPath(script));
}

std::optional<FileInfo> scriptFileInfo(const Script& script) { return getFileInfo(scriptPath(script)); }

QCoro::Task<Script> saveScript(Script script, QString text) {
  // The path is worked out here, before the script is moved from below.
  auto writing = storage::writeAtomicallyAsync(scriptPath(script), text.toUtf8());
  co_await std::move(writing);
  Script out = std::move(script);
  out.lastUpdateTime = QDateTime::currentDateTime();
  co_return out;
}

}  // namespace ks::files
