#pragma once
// The preference store: one JSON object in shared_preferences.json, kept in memory and
// rewritten atomically on every change, strictly in call order. A file that cannot be read is
// deleted and the app starts with empty preferences.
#include "platform/base/json.h"
#include <QFuture>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

namespace ks::storage {

class Preferences {
 public:
  // The fixed prefix of every key in the file (members without it are kept but not shown).
  static inline const QString kPrefix = QStringLiteral("kestrov.");
  static constexpr int kCurrentVersion = 1;
  static constexpr int kUpgradeSteps = 5;

  explicit Preferences(QString path);
  ~Preferences();

  // Loads the file once; later calls return the first result. A file that cannot be read (not
  // JSON, unreadable) is deleted and the store opens empty; false only when even that fails.
  bool open();
  bool isInit();
  // Deletes the preference file; false when there was none or it could not be deleted (logged).
  bool clearCorruptedStoreFiles();

  std::optional<QString> getString(const QString& key);
  QFuture<bool> setString(const QString& key, const QString& value);
  QFuture<bool> remove(const QString& key);
  QSet<QString> getKeys();
  std::optional<bool> getBool(const QString& key);
  QFuture<bool> setBool(const QString& key, bool value);
  std::optional<int64_t> getInt(const QString& key);
  QFuture<bool> setInt(const QString& key, int64_t value);
  int64_t getVersion();
  QFuture<bool> setVersion(int64_t v = kCurrentVersion);
  int64_t getUpgradeVersion();
  QFuture<bool> setUpgradeVersion(int64_t v = kUpgradeSteps);
  std::optional<Json> getConfigMap();
  std::optional<Json> getClashConfigMap();
  QFuture<bool> clearClashConfig();
  // Writes the settings document under "config" unless it equals the last one saved.
  QFuture<bool> saveConfig(const Json& config);
  std::optional<QString> getAppliedConfigMd5();
  QFuture<bool> clearPreferences();
  // A future that completes when every write issued so far has ended (true: the last succeeded).
  QFuture<bool> flush();

  const QString& path() const { return path_; }

 private:
  // Reads the file into the map; throws when it cannot be read or is not JSON.
  void load();
  std::optional<Json> raw(const QString& key);
  QFuture<bool> update(const std::function<void(Json&)>& change);
  std::optional<Json> mapUnder(const QString& key, const char* what);

  QString path_;
  std::recursive_mutex mutex_;
  std::optional<bool> opened_;
  Json map_ = Json::object();
  std::optional<QString> lastSavedConfig_;  // the settings text last written successfully
  int64_t configWrites_ = 0;                // settings writes asked for so far
  int64_t clears_ = 0;                      // a write that ends after a clear is not remembered
  QThreadPool writer_;
  QFuture<bool> tail_;
};

// Keys whose values are kept encrypted ("enc1:" + base64url(nonce + AES-256-GCM + tag)).
class SecurePreferences {
 public:
  explicit SecurePreferences(Preferences& prefs) : prefs_(prefs) {}
  static bool isSensitiveKey(const QString& key);
  std::optional<QString> getString(const QString& key);
  QFuture<bool> setString(const QString& key, const QString& value);
  QFuture<bool> remove(const QString& key) { return prefs_.remove(key); }
  void migrateLegacyPlaintext();

 private:
  QFuture<bool> writeEncrypted(const QString& key, const QString& plain);
  Preferences& prefs_;
};

namespace PrefsCipher {
QString encrypt(const QString& plain);
// A text without "enc1:" comes back unchanged; throws FormatError for a damaged value.
QString decrypt(const QString& text);
}  // namespace PrefsCipher

// A map with text keys, values normalised recursively; anything that is not a map gives {}.
// The readers of panel replies and of cached account data take their maps through it.
Json normalizeStringKeyMap(const Json& value);
Json normalizeStringKeyMap(const QVariant& value);
// normalizeStringKeyMap of a map; none for an absent value or one that is not a map.
std::optional<Json> optionalStringKeyMap(const std::optional<Json>& value);

// The column converter of a text column that holds a JSON object (custom proxy and group
// definitions): the object's JSON text, read back as the object; a text that is not a JSON
// object throws FormatError.
struct JsonMapConverter {
  static QString toSql(const Json& map);
  static Json fromSql(const QString& text);
};

}  // namespace ks::storage
