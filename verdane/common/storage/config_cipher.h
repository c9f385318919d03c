#pragma once
// The disk format of configuration and profile files, the sealed texts the core writes, and the
// payload forms of downloaded subscriptions. The secrets are not in the code: they come from a
// settings file (see CipherSecrets) holding them in their masked stored form.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

namespace ks::storage {

// The stored (masked) secrets. Loaded from the JSON file named by KESTROVA_CIPHER_SETTINGS, else
// "cipher.json" in the program folder, else in the data directory. Keys: "piece1" (10 bytes hex),
// "piece2" (10 bytes hex), "piece3" (12 bytes hex), "diskLabel" (11 ASCII characters),
// "xorLabel" (10 ASCII characters), "legacyXorKey" (hex, optional), "obfuscationTable" (the 64
// characters of the base64 alphabet in substitution order, optional).
struct CipherSecrets {
  QByteArray piece1, piece2, piece3;
  QString diskLabel;
  QString xorLabel;
  QByteArray legacyXorKey;
  QString obfuscationTable;

  // Masks a 32-byte base secret into the three stored pieces (for producing a settings file).
  static CipherSecrets fromBaseSecret(const QByteArray& secret32, QString diskLabel, QString xorLabel);
  QByteArray toJson() const;
  static CipherSecrets fromJson(const QByteArray& json);
};

// Installs secrets for this process (tests, tools); resets the derived-key cache.
void setCipherSecrets(const CipherSecrets& secrets);
// The secrets in force; loads them on first use. Throws StateError when none can be found.
const CipherSecrets& cipherSecrets();
// Loads and checks the secrets now (start-up, before anything is read or written): throws
// StateError naming the settings file when it is missing, unreadable or damaged.
void requireCipherSettings();

QByteArray configSecretBytes();
QByteArray configEncryptionKey();
QByteArray configDiskEncryptionKey();
QByteArray derivedDiskXorKey();
QByteArray configEncryptionKeyV2(const QString& userId);

// base64(nonce(12) + AES-256-GCM ciphertext + tag(16)).
QString sealText(const QString& text, const QByteArray& key);
std::optional<QString> openSealedText(const QString& text, const QByteArray& key);

QByteArray xorWithKey(const QByteArray& data, const QByteArray& key);

bool looksLikeYamlConfig(const QString& text);
bool isValidConfig(const QString& text);
// Throws StateError for an "SN2." text or a text that is not a configuration.
void assertSafePlainYamlForDisk(const QString& text);

QString encryptConfig(const QString& text);
QString decryptConfig(const QString& text, const std::optional<QString>& userId = std::nullopt);
QByteArray decryptConfigBytes(const QByteArray& bytes, const std::optional<QString>& userId = std::nullopt);
// The disk form of a configuration text (sealed, then masked).
QByteArray encodeConfigDiskBytes(const QString& yaml);
// Writes the disk form; an empty (blank) text writes nothing. Throws on refusal or I/O failure.
void writeEncryptedConfigFile(const QString& path, const QString& yaml);
// The same from a coroutine on the caller's loop: the check and the sealing run in a
// background worker, the write goes through writeAtomicallyAsync.
QCoro::Task<> writeEncryptedConfigFileAsync(QString path, QString yaml);
QString readDecryptedConfigFile(const QString& path);
// The same in a background worker, for callers on the UI thread, which a large file would stall.
QFuture<QString> readDecryptedConfigFileTask(const QString& path);
QString decryptProfileDiskBytes(const QByteArray& bytes);
// Throws FormatError "Core sealed payload cannot be opened".
QString openCoreSealedText(const QString& text);

}  // namespace ks::storage
