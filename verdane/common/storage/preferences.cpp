/*
 * Keeps the preferences as one JSON object in memory, loaded from a file on first use. Reads and
 * changes work on that object under a mutex; each change also queues a full snapshot for a single
 * writer thread, and the returned future tells whether it reached the disk. SecurePreferences sits
 * on top and encrypts the values of sensitive keys, converting plain ones as it meets them. The
 * JSON helpers at the end turn variants and database text into objects.
 */
#include "preferences.h"
#include "background.h"
#include "config_cipher.h"
#include "file_helpers.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/base/throw_stacks.h"
#include <QFile>
#include <QFileInfo>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

namespace ks::storage {

namespace {
QFuture<bool> ready(bool v) {
  QPromise<bool> p;
  p.start();
  p.addResult(v);
  p.finish();
  return p.future();
}
}  // namespace

Preferences::Preferences(QString path) : path_(std::move(path)) {
  // One thread writes the snapshots in the order they were queued; with more, an older snapshot
  // could land over a newer one.
  writer_.setMaxThreadCount(1);
  // Gives flush() a finished future before the first write.
  tail_ = ready(true);
}

// Lets queued writes finish, so the last change still reaches the file.
Preferences::~Preferences() { writer_.waitForDone(); }

// Starts from an empty object, so a missing or empty file is a valid empty store, and so is JSON
// that is not an object. An exception sends open() into its recovery.
void Preferences::load() {
  map_ = Json::object();
  QFile f(path_);
  if (!f.exists()) return;
  // A file from before owner-only access holds secrets all the same.
  restrictFileToOwner(path_);
  if (!f.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("file_system"), QStringLiteral("Unable to read %1: %2").arg(path_, f.errorString()));
  const QByteArray text = f.readAll();
  f.close();
  if (text.isEmpty()) return;
  Json j = parseJson(text);
  if (j.is_object()) map_ = std::move(j);
}

// Loads once and remembers the outcome, failure included, so later calls do not touch the file
// again. Callers such as raw() and update() already hold the mutex, which therefore has to allow
// locking again by the same thread.
bool Preferences::open() {
  std::lock_guard lock(mutex_);
  if (opened_) return *opened_;
  try {
    load();
    opened_ = true;
    return true;
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Opening the preferences failed: ") + errorText(e) + QStringLiteral("\n") +
                          failureStackTrace(std::current_exception()),
                      LogLevel::warning);
  }
  // Set before the recovery, so every failing way out below is remembered as false. If the
  // recovery works, the store opens with an empty map.
  opened_ = false;
  if (!clearCorruptedStoreFiles()) return false;
  try {
    load();
    opened_ = true;
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Opening the preferences after clearing them still failed: ") + errorText(e) +
                          QStringLiteral("\n") + failureStackTrace(std::current_exception()),
                      LogLevel::warning);
    map_ = Json::object();
  }
  return *opened_;
}

bool Preferences::isInit() { return open(); }

// True only when a file was there and is now gone; otherwise a second load would meet the same
// state.
bool Preferences::clearCorruptedStoreFiles() {
  QFile f(path_);
  if (!f.exists()) return false;
  if (!f.remove()) {
    commonPrint().log(QStringLiteral("clearCorruptedStoreFiles error: ") + f.errorString(), LogLevel::warning);
    return false;
  }
  return true;
}

std::optional<Json> Preferences::raw(const QString& key) {
  std::lock_guard lock(mutex_);
  if (!open()) return std::nullopt;
  const std::string k = toStd(kPrefix + key);
  auto it = map_.find(k);
  // A stored null counts as missing. The value is returned as a copy, so the caller can use it
  // after the lock is gone.
  if (it == map_.end() || it->is_null()) return std::nullopt;
  return *it;
}

// Applies the change and takes the snapshot under one lock, so no other change slips in between.
// The change runs before this returns, which is why callers may capture by reference. Readers see
// the new value at once, even if the write later fails.
QFuture<bool> Preferences::update(const std::function<void(Json&)>& change) {
  std::lock_guard lock(mutex_);
  if (!open()) return ready(false);
  change(map_);
  // The writer gets bytes of its own and never reads map_.
  const QByteArray snapshot = jsonBytes(map_);
  const QString path = path_;
  tail_ = runInBackground(
      [path, snapshot]() {
        try {
          writeAtomically(path, snapshot);
          return true;
        } catch (const std::exception& e) {
          commonPrint().log(QStringLiteral("Save preferences failed: %1").arg(errorText(e)), LogLevel::warning);
          return false;
        }
      },
      &writer_);
  return tail_;
}

QFuture<bool> Preferences::flush() {
  std::lock_guard lock(mutex_);
  // Waiting for the newest write is enough: earlier ones ran before it, and its snapshot contains
  // their changes.
  return tail_;
}

std::optional<QString> Preferences::getString(const QString& key) {
  auto v = raw(key);
  if (!v || !v->is_string()) return std::nullopt;
  return toQ(v->get<std::string>());
}

QFuture<bool> Preferences::setString(const QString& key, const QString& value) {
  return update([&](Json& m) { m[toStd(kPrefix + key)] = toStd(value); });
}

QFuture<bool> Preferences::remove(const QString& key) {
  return update([&](Json& m) { m.erase(toStd(kPrefix + key)); });
}

// Only keys under kPrefix, returned without it; other entries in the file are left out.
QSet<QString> Preferences::getKeys() {
  std::lock_guard lock(mutex_);
  QSet<QString> out;
  if (!open()) return out;
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    const QString k = toQ(it.key());
    if (k.startsWith(kPrefix)) out.insert(k.mid(kPrefix.size()));
  }
  return out;
}

std::optional<bool> Preferences::getBool(const QString& key) {
  auto v = raw(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}
QFuture<bool> Preferences::setBool(const QString& key, bool value) {
  return update([&](Json& m) { m[toStd(kPrefix + key)] = value; });
}
// No conversion: a number stored as text or as a fraction reads as none.
std::optional<int64_t> Preferences::getInt(const QString& key) {
  auto v = raw(key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<int64_t>();
}
QFuture<bool> Preferences::setInt(const QString& key, int64_t value) {
  return update([&](Json& m) { m[toStd(kPrefix + key)] = value; });
}
// A missing number reads as 0, which Migration takes as data from before the first version.
int64_t Preferences::getVersion() { return getInt(QStringLiteral("version")).value_or(0); }
QFuture<bool> Preferences::setVersion(int64_t v) { return setInt(QStringLiteral("version"), v); }
int64_t Preferences::getUpgradeVersion() { return getInt(QStringLiteral("upgradeVersion")).value_or(0); }
QFuture<bool> Preferences::setUpgradeVersion(int64_t v) { return setInt(QStringLiteral("upgradeVersion"), v); }

// The object is stored as JSON text inside a string value, so it is parsed a second time here.
// Text that is broken or not an object is logged and reads as none, just like a missing key.
std::optional<Json> Preferences::mapUnder(const QString& key, const char* what) {
  try {
    auto text = getString(key);
    if (!text) return std::nullopt;
    Json j = parseJson(text->toUtf8());
    if (!j.is_object()) throw FormatError(QStringLiteral("not a JSON object"));
    return j;
  } catch (const std::exception& e) {
    commonPrint().log(QLatin1String(what) + QStringLiteral(" error ") + errorText(e), LogLevel::warning);
    return std::nullopt;
  }
}

std::optional<Json> Preferences::getConfigMap() { return mapUnder(QStringLiteral("config"), "getConfigMap"); }
std::optional<Json> Preferences::getClashConfigMap() { return mapUnder(QStringLiteral("clash_config"), "getClashConfigMap"); }
QFuture<bool> Preferences::clearClashConfig() { return remove(QStringLiteral("clash_config")); }

QFuture<bool> Preferences::saveConfig(const Json& config) {
  // Built before locking, so turning a large record into text does not hold up other users of the
  // store.
  const QString text = jsonText(config);
  std::lock_guard lock(mutex_);
  if (lastSavedConfig_ == text) return ready(true);
  // Once this write lands the file holds another text: a save of the one before writes again.
  lastSavedConfig_.reset();
  // Numbers the saves: if B is requested while A is still being written, A finishes with 1 against
  // a count of 2 and is not remembered.
  const int64_t issued = ++configWrites_;
  auto f = setString(QStringLiteral("config"), text);
  // Remembered once written, and only if no later save was asked for meanwhile: a save of the
  // same text while this write is still on its way (the exit's) writes again rather than trust a
  // write that may yet fail.
  auto* self = this;
  // Compared again after the write: if clearPreferences() ran meanwhile, this text must not count
  // as saved, as the clearing removes it from the file.
  const int64_t generation = clears_;
  // If the write has already finished, this runs at once on the calling thread, inside the lock
  // held above.
  return f.then([self, text, generation, issued](bool ok) {
    std::lock_guard lock(self->mutex_);
    if (ok && self->clears_ == generation && self->configWrites_ == issued) self->lastSavedConfig_ = text;
    return ok;
  });
}

std::optional<QString> Preferences::getAppliedConfigMd5() { return getString(QStringLiteral("applied_config_md5")); }

QFuture<bool> Preferences::clearPreferences() {
  {
    std::lock_guard lock(mutex_);
    // Without this, saving the same settings after the clearing would be skipped as already done.
    lastSavedConfig_.reset();
    ++clears_;
  }
  // Removes only the keys under kPrefix; foreign entries in the same file survive.
  return update([](Json& m) {
    Json kept = Json::object();
    for (auto it = m.begin(); it != m.end(); ++it)
      if (!toQ(it.key()).startsWith(kPrefix)) kept[it.key()] = it.value();
    m = kept;
  });
}

// ---- encrypted values ----

namespace {
// Marks an encrypted value. Reading and migration tell it from plain text by this prefix alone.
const QString kEnc = QStringLiteral("enc1:");
}

// The sealed text is decoded and encoded again in the URL-safe Base64 alphabet; decrypt() reverses
// this before opening it.
QString PrefsCipher::encrypt(const QString& plain) {
  const QByteArray blob = QByteArray::fromBase64(sealText(plain, configEncryptionKey()).toLatin1());
  return kEnc + QString::fromLatin1(blob.toBase64(QByteArray::Base64UrlEncoding));
}

// Text without the marker comes back as it is. Marked text that is too short or cannot be opened
// throws FormatError.
QString PrefsCipher::decrypt(const QString& text) {
  if (!text.startsWith(kEnc)) return text;
  const QByteArray blob = QByteArray::fromBase64(text.mid(kEnc.size()).toLatin1(), QByteArray::Base64UrlEncoding);
  if (blob.size() <= 12) throw FormatError(QStringLiteral("prefs cipher blob too short"));
  auto plain = openSealedText(QString::fromLatin1(blob.toBase64()), configEncryptionKey());
  if (!plain) throw FormatError(QStringLiteral("prefs cipher value cannot be opened"));
  return *plain;
}

// Matches whole names from the set, or one of three prefixes for keys that end in a variable part.
bool SecurePreferences::isSensitiveKey(const QString& key) {
  static const QSet<QString> keys{"auth_token",        "email",           "password",           "api_base_url",
                                  "cached_user_info", "cached_subscribe_info", "cached_remote_config",
                                  "landing_proxy"};
  return keys.contains(key) || key.startsWith(QLatin1String("chatwoot_conversation_")) ||
         key.startsWith(QLatin1String("crisp_chat_state_")) || key.startsWith(QLatin1String("customer_service_cache_"));
}

// If encryption fails nothing is stored and the future holds false; there is no fallback to plain
// text.
QFuture<bool> SecurePreferences::writeEncrypted(const QString& key, const QString& plain) {
  try {
    return prefs_.setString(key, PrefsCipher::encrypt(plain));
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Encrypting a preference failed: %1").arg(errorText(e)), LogLevel::warning);
    return ready(false);
  }
}

std::optional<QString> SecurePreferences::getString(const QString& key) {
  auto v = prefs_.getString(key);
  if (!v || v->isEmpty() || !isSensitiveKey(key)) return v;
  if (v->startsWith(kEnc)) {
    try {
      return PrefsCipher::decrypt(*v);
    } catch (...) {
      // A value that cannot be opened looks like a missing one to the caller; the stored text is
      // not changed.
      return std::nullopt;
    }
  }
  // A plain value under a sensitive key is replaced by its encrypted form. The caller gets the
  // text regardless of how that write ends.
  writeEncrypted(key, *v);
  return v;
}

QFuture<bool> SecurePreferences::setString(const QString& key, const QString& value) {
  if (!isSensitiveKey(key)) return prefs_.setString(key, value);
  // An empty sensitive value is stored as no key at all, so it later reads as none rather than as
  // an empty text.
  if (value.isEmpty()) return prefs_.remove(key);
  return writeEncrypted(key, value);
}

// Can run repeatedly: values that already carry the marker are skipped. getKeys() returns a
// separate set, so rewriting entries does not disturb the loop.
void SecurePreferences::migrateLegacyPlaintext() {
  for (const auto& key : prefs_.getKeys()) {
    if (!isSensitiveKey(key)) continue;
    auto v = prefs_.getString(key);
    if (v && !v->isEmpty() && !v->startsWith(kEnc)) writeEncrypted(key, *v);
  }
}

Json normalizeStringKeyMap(const Json& value) {
  if (!value.is_object()) return Json::object();
  return value;  // JSON object keys are already texts
}

// Keeps "not an object" apart from an empty object, which normalizeStringKeyMap() would merge.
std::optional<Json> optionalStringKeyMap(const std::optional<Json>& value) {
  if (!value || !value->is_object()) return std::nullopt;
  return normalizeStringKeyMap(*value);
}

namespace {
// Declared ahead because the two functions call each other for nested maps and lists.
Json variantToJson(const QVariant& v);
Json variantMapToJson(const QVariant& v) {
  Json out = Json::object();
  if (v.typeId() == QMetaType::QVariantMap) {
    const auto m = v.toMap();
    for (auto it = m.begin(); it != m.end(); ++it) out[it.key().toStdString()] = variantToJson(it.value());
  } else {
    const auto m = v.toHash();
    for (auto it = m.begin(); it != m.end(); ++it) out[it.key().toStdString()] = variantToJson(it.value());
  }
  return out;
}
Json variantToJson(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: return variantMapToJson(v);
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      Json out = Json::array();
      for (const auto& e : v.toList()) out.push_back(variantToJson(e));
      return out;
    }
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // The four integer types all go through signed 64 bits, so they end up as one JSON number
    // kind.
    case QMetaType::ULongLong: return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return v.toString().toStdString();
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return nullptr;
    // Other types are stored as their text form if they have one, otherwise as null.
    default: return v.canConvert<QString>() ? Json(v.toString().toStdString()) : Json(nullptr);
  }
}
}  // namespace

// A variant that holds neither a map nor a hash gives an empty object, not an error.
Json normalizeStringKeyMap(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap && value.typeId() != QMetaType::QVariantHash) return Json::object();
  return variantMapToJson(value);
}

QString JsonMapConverter::toSql(const Json& map) { return jsonText(map); }

// Stricter than normalizeStringKeyMap(): a column with valid JSON of another kind, such as an
// array, throws FormatError.
Json JsonMapConverter::fromSql(const QString& text) {
  Json j = parseJson(text.toUtf8());
  if (!j.is_object()) throw FormatError(QStringLiteral("Expected a JSON object"));
  return j;
}

}  // namespace ks::storage
