/*
 * Derives the configuration keys from masked settings and uses them to seal, open, store and read
 * configurations. Keys live in one process-wide cache, filled on first use and derived again after
 * setCipherSecrets(). Writing checks that the text is a configuration, seals it with AES-256-GCM,
 * masks the base64 with a repeating XOR key and replaces the file atomically. Reading undoes the
 * XOR and tries the known forms in turn until one yields a configuration. That test runs the YAML
 * parser only as far as the first telling top-level key.
 */
#include "verdane/common/storage/config_cipher.h"
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/background.h"
#include "verdane/common/storage/file_helpers.h"
#include "platform/runtime/runtime.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <istream>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

namespace ks::storage {

namespace {

// Unmasking rules of the three stored pieces (the stored format).
uint8_t rotr(uint8_t v, int n) { return uint8_t((v >> n) | (v << (8 - n))); }
// Callers pass i % 7 + 1, so n is 1 to 7 and neither shift is 0 or 8.
uint8_t rotl(uint8_t v, int n) { return uint8_t((v << n) | (v >> (8 - n))); }
uint8_t unmask1(uint8_t b, int i) { return uint8_t(b ^ 0x5A ^ uint8_t(i * 7 + 3)); }
uint8_t unmask2(uint8_t b, int i) { return uint8_t(b - uint8_t(i * 13 + 5)); }
uint8_t unmask3(uint8_t b, int i) { return rotr(uint8_t(b ^ 0xC3), (i % 7) + 1); }
// Each mask undoes the unmask of the same number, with i counted inside the piece. XOR is its own
// inverse, so this one equals unmask1().
uint8_t mask1(uint8_t b, int i) { return uint8_t(b ^ 0x5A ^ uint8_t(i * 7 + 3)); }
// Wraps at 256, and unmask2() wraps back: at i = 0, 0xFE becomes 0x03 and then 0xFE again.
uint8_t mask2(uint8_t b, int i) { return uint8_t(b + uint8_t(i * 13 + 5)); }
// Rotates, then XORs; unmask3() must go the other way round. At i = 0, 0x81 rotates to 0x03 and is
// stored as 0xC0.
uint8_t mask3(uint8_t b, int i) { return uint8_t(rotl(b, (i % 7) + 1) ^ 0xC3); }

const QString kBase64Alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");

// An empty base means the keys are not derived yet; the other three arrays count only while base
// is filled.
struct Cache {
  std::mutex mu;
  std::optional<CipherSecrets> secrets;
  QByteArray base, legacyKey, diskKey, xorKey;
};
Cache& cache() {
  static Cache c;
  return c;
}

// Why the secrets cannot derive the keys the core derives; empty when they can.
QString unusableBecause(const CipherSecrets& s) {
  if (s.piece1.size() != 10 || s.piece2.size() != 10 || s.piece3.size() != 12)
    return QStringLiteral("the three pieces must hold 10, 10 and 12 bytes");
  auto ascii = [](const QString& t, int size) {
    // 0x21 to 0x7E leaves out the space and control characters, so toLatin1() in ensureKeys()
    // gives one byte per character.
    return t.size() == size && std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
  };
  if (!ascii(s.diskLabel, 11) || !ascii(s.xorLabel, 10))
    return QStringLiteral("the labels must be 11 and 10 ASCII characters");
  return {};
}

// The first settings file that exists (the environment's, the program folder's, the data
// directory's). A missing or unusable file is an error that names it: nothing is sealed without
// the core's secret, and nothing is written in the clear instead.
CipherSecrets loadSecretsFile() {
  QStringList candidates;
  QByteArray env = qgetenv("KESTROVA_CIPHER_SETTINGS");
  if (!env.isEmpty()) candidates << QString::fromLocal8Bit(env);
  // applicationDirPath() needs the application object, so without one this candidate is left out.
  if (QCoreApplication::instance()) candidates << QDir(QCoreApplication::applicationDirPath()).filePath("cipher.json");
  candidates << QDir(AppPath::instance().homeDirPath()).filePath("cipher.json");
  for (const auto& path : candidates) {
    // Only a missing file passes the turn to the next candidate. One that exists but is unreadable
    // or damaged throws, so a fault in it is not hidden by another file.
    if (!QFileInfo::exists(path)) continue;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
      throw StateError(QStringLiteral("The cipher settings %1 cannot be read: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    CipherSecrets secrets;
    QString why;
    try {
      secrets = CipherSecrets::fromJson(f.readAll());
      why = unusableBecause(secrets);
    } catch (const std::exception& e) {
      why = errorText(e);
    }
    if (!why.isEmpty())
      throw StateError(QStringLiteral("The cipher settings %1 are damaged: %2").arg(QDir::toNativeSeparators(path), why));
    return secrets;
  }
  QStringList shown;
  for (const auto& path : candidates) shown << QDir::toNativeSeparators(path);
  throw StateError(QStringLiteral("The cipher settings cipher.json are missing (looked for %1)").arg(shown.join(QStringLiteral(", "))));
}

QByteArray sha256(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

QByteArray labelled(const QByteArray& base, const QByteArray& label) {
  QByteArray d = base;
  // The zero byte separates base from label in the hashed data. Each label thus gives its own key
  // from the same base.
  d.append('\0');
  d.append(label);
  return sha256(d);
}

void ensureKeys() {
  auto& c = cache();
  // Held through the file read and the derivation, so concurrent first callers wait and the work
  // is done once. If it throws, base stays empty and the next call tries again.
  std::lock_guard lock(c.mu);
  if (!c.base.isEmpty()) return;
  if (!c.secrets) c.secrets = loadSecretsFile();
  const auto& s = *c.secrets;
  // Secrets given through setCipherSecrets() have not passed the check in loadSecretsFile(), and
  // the loops below index fixed lengths.
  if (const QString why = unusableBecause(s); !why.isEmpty())
    throw StateError(QStringLiteral("The configuration cipher settings are malformed: ") + why);
  QByteArray base;
  // The three loops restore 10 + 10 + 12 = 32 bytes in order.
  for (int i = 0; i < 10; ++i) base.append(char(unmask1(uint8_t(s.piece1[i]), i)));
  for (int i = 0; i < 10; ++i) base.append(char(unmask2(uint8_t(s.piece2[i]), i)));
  for (int i = 0; i < 12; ++i) base.append(char(unmask3(uint8_t(s.piece3[i]), i)));
  c.legacyKey = sha256(base);
  c.diskKey = labelled(base, s.diskLabel.toLatin1());
  c.xorKey = labelled(base, s.xorLabel.toLatin1());
  // Set last, because a filled base marks the other keys as ready.
  c.base = base;
}

std::optional<QString> utf8Strict(const QByteArray& b) {
  // Stateless makes a sequence cut off at the end an error instead of keeping it for a next call.
  // The conversion runs on assignment to s, so hasError() is asked after it.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = dec(b);
  if (dec.hasError()) return std::nullopt;
  return s;
}

std::optional<QByteArray> base64Strict(const QString& text) {
  auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return *r;
}

// Opens "SN2.<expiry>.<sealed text>" with the key of the given user. Without a user id, or once
// the expiry in epoch seconds has passed, it gives none; an expiry equal to the current second
// still counts.
std::optional<QString> decryptSn2(const QString& text, const std::optional<QString>& userId) {
  if (!text.startsWith(QLatin1String("SN2.")) || !userId || userId->trimmed().isEmpty()) return std::nullopt;
  QStringList parts = text.split('.');
  if (parts.size() < 3 || parts[0] != QLatin1String("SN2")) return std::nullopt;
  bool ok = false;
  qint64 expiry = parts[1].toLongLong(&ok);
  if (!ok || expiry < QDateTime::currentSecsSinceEpoch()) return std::nullopt;
  // Rejoins whatever follows the second dot, so further dots stay part of the sealed text. The id
  // is trimmed because the key depends on its exact bytes.
  return openSealedText(parts.mid(2).join('.'), configEncryptionKeyV2(userId->trimmed()));
}

std::optional<QString> decryptObfuscated(const QString& text) {
  const QString& table = cipherSecrets().obfuscationTable;
  // Settings without a full table simply switch this form off.
  if (table.size() != 64) return std::nullopt;
  QString mapped;
  mapped.reserve(text.size());
  for (QChar ch : text) {
    // A character's place in the table picks the base64 character at the same place. Characters
    // not in the table stay as they are, and the strict decoder then judges them.
    int at = table.indexOf(ch);
    mapped += at >= 0 ? kBase64Alphabet[at] : ch;
  }
  auto raw = base64Strict(mapped);
  if (!raw) return std::nullopt;
  return utf8Strict(*raw);
}

std::optional<QString> tryDecodeDiskPayload(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  auto decoded = utf8Strict(bytes);
  if (!decoded) return std::nullopt;
  QString text = decoded->trimmed();
  // Plain text must pass the stricter test, which wants a core key. Text that a key has opened may
  // also hold general settings alone.
  if (looksLikeYamlConfig(text)) return text;
  if (auto o = openSealedText(text, configDiskEncryptionKey()); o && isValidConfig(*o)) return o;
  if (auto o = openSealedText(text, configEncryptionKey()); o && isValidConfig(*o)) return o;
  if (auto o = decryptObfuscated(text); o && isValidConfig(*o)) return o;
  return std::nullopt;
}

}  // namespace

// Splits the secret at offsets 0, 10 and 20 and masks each part, so that ensureKeys() gets the
// same 32 bytes back. The labels are not checked here; unsuitable ones make the later derivation
// throw.
CipherSecrets CipherSecrets::fromBaseSecret(const QByteArray& secret, QString diskLabel, QString xorLabel) {
  if (secret.size() != 32) throw ArgumentError(QStringLiteral("The base secret must be 32 bytes"));
  CipherSecrets s;
  for (int i = 0; i < 10; ++i) s.piece1.append(char(mask1(uint8_t(secret[i]), i)));
  for (int i = 0; i < 10; ++i) s.piece2.append(char(mask2(uint8_t(secret[10 + i]), i)));
  for (int i = 0; i < 12; ++i) s.piece3.append(char(mask3(uint8_t(secret[20 + i]), i)));
  s.diskLabel = std::move(diskLabel);
  s.xorLabel = std::move(xorLabel);
  return s;
}

QByteArray CipherSecrets::toJson() const {
  Json j = Json::object();
  j["piece1"] = piece1.toHex().toStdString();
  j["piece2"] = piece2.toHex().toStdString();
  j["piece3"] = piece3.toHex().toStdString();
  j["diskLabel"] = toStd(diskLabel);
  j["xorLabel"] = toStd(xorLabel);
  j["legacyXorKey"] = legacyXorKey.toHex().toStdString();
  j["obfuscationTable"] = toStd(obfuscationTable);
  return jsonBytes(j);
}

CipherSecrets CipherSecrets::fromJson(const QByteArray& json) {
  Json j = parseJson(json);
  if (!j.is_object()) throw FormatError(QStringLiteral("Cipher settings must be a JSON object"));
  // A missing or non-string field reads as empty instead of failing. For the pieces and labels
  // unusableBecause() then reports it; an empty legacy key or table just disables that old form.
  auto text = [&](const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? toQ(it->get_ref<const std::string&>()) : QString();
  };
  CipherSecrets s;
  s.piece1 = QByteArray::fromHex(text("piece1").toLatin1());
  s.piece2 = QByteArray::fromHex(text("piece2").toLatin1());
  s.piece3 = QByteArray::fromHex(text("piece3").toLatin1());
  s.diskLabel = text("diskLabel");
  s.xorLabel = text("xorLabel");
  s.legacyXorKey = QByteArray::fromHex(text("legacyXorKey").toLatin1());
  s.obfuscationTable = text("obfuscationTable");
  return s;
}

void setCipherSecrets(const CipherSecrets& secrets) {
  auto& c = cache();
  std::lock_guard lock(c.mu);
  c.secrets = secrets;
  // Makes the next ensureKeys() derive from the new secrets; that is also when unusable ones are
  // reported.
  c.base.clear();
}

// The reference leads into the shared cache, so a later setCipherSecrets() changes what it shows.
const CipherSecrets& cipherSecrets() {
  ensureKeys();
  return *cache().secrets;
}

// Lets a caller meet missing or damaged settings as an exception up front, before there is
// anything to seal or open.
void requireCipherSettings() { ensureKeys(); }

QByteArray configSecretBytes() { ensureKeys(); return cache().base; }
QByteArray configEncryptionKey() { ensureKeys(); return cache().legacyKey; }
QByteArray configDiskEncryptionKey() { ensureKeys(); return cache().diskKey; }
QByteArray derivedDiskXorKey() { ensureKeys(); return cache().xorKey; }
// The user id serves as the label, so each account has its own key from the shared base.
QByteArray configEncryptionKeyV2(const QString& userId) { return labelled(configSecretBytes(), userId.toUtf8()); }

// The result is base64 of nonce (12 bytes), ciphertext and tag (16 bytes). Five bytes of text make
// 33 bytes, or 44 characters. The key must hold 32 bytes: OpenSSL reads that many from the pointer
// without knowing its size. A new random nonce is drawn each time because GCM loses its protection
// when one repeats under the same key.
QString sealText(const QString& text, const QByteArray& key) {
  QByteArray plain = text.toUtf8();
  QByteArray nonce(12, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), 12) != 1)
    throw StateError(QStringLiteral("The secure random source failed"));
  QByteArray out = nonce;
  // GCM ciphertext is as long as the plain text, so the tag's place is known beforehand.
  out.resize(12 + plain.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  // The first init only picks the cipher. The nonce length has to be set before the second one
  // supplies key and nonce, and the tag exists only after the final step.
  bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                               reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data() + 12), &len,
                              reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data() + 12 + len), &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 12 + plain.size()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw StateError(QStringLiteral("AES-GCM sealing failed"));
  return QString::fromLatin1(out.toBase64());
}

// Reverses sealText(). Text that is not base64, a wrong key and altered data all give none, so
// callers can try one key after another.
std::optional<QString> openSealedText(const QString& text, const QByteArray& key) {
  auto raw = base64Strict(text);
  // 28 is nonce plus tag, the size of a sealed empty text; anything shorter cannot be split.
  if (!raw || raw->size() < 28) return std::nullopt;
  const QByteArray& b = *raw;
  int ctLen = int(b.size()) - 28;
  QByteArray plain(ctLen, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  // The tag must be set before the final step, which verifies it. Until that succeeds plain holds
  // unverified bytes, and they are not returned.
  bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                               reinterpret_cast<const unsigned char*>(b.constData())) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                              reinterpret_cast<const unsigned char*>(b.constData() + 12), ctLen) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(b.constData() + 12 + ctLen)) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data() + len), &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return utf8Strict(plain);
}

// The key repeats over the data, and applying the same key again restores it. An empty key leaves
// the bytes unchanged.
QByteArray xorWithKey(const QByteArray& data, const QByteArray& key) {
  if (data.isEmpty() || key.isEmpty()) return QByteArray(data.constData(), data.size());
  QByteArray out(data.size(), '\0');
  for (qsizetype i = 0; i < data.size(); ++i) out[i] = char(data[i] ^ key[i % key.size()]);
  return out;
}

namespace {

// Hands a text to the YAML parser in UTF-8 pieces, so that a large text is not copied whole
// when its first keys already decide.
class Utf8Pieces : public std::streambuf {
 public:
  explicit Utf8Pieces(QStringView text) : text_(text) {}

 protected:
  int_type underflow() override {
    if (at_ >= text_.size()) return traits_type::eof();
    // Counts UTF-16 units, not bytes. A piece that would end in the first half of a surrogate pair
    // grows to 16385 units, since each half converted alone would be lost.
    qsizetype n = std::min<qsizetype>(16384, text_.size() - at_);
    if (at_ + n < text_.size() && text_[at_ + n - 1].isHighSurrogate()) ++n;  // keep pairs whole
    piece_ = text_.mid(at_, n).toUtf8();
    at_ += n;
    // The stream reads straight from piece_, so it is a member and is replaced only when the
    // stream asks for more.
    setg(piece_.data(), piece_.data(), piece_.data() + piece_.size());
    return traits_type::to_int_type(piece_[0]);
  }

 private:
  QStringView text_;
  qsizetype at_ = 0;
  QByteArray piece_;
};

// Keys that only a configuration has: its lists and its listener ports (mixed-port, socks-port...).
bool isCoreKey(const std::string& key) {
  static const std::string keys[] = {"proxies", "proxy-groups", "rules", "port"};
  if (std::find(std::begin(keys), std::end(keys), key) != std::end(keys)) return true;
  // The length test rules out a bare "-port"; "mixed-port" matches in its last five characters.
  return key.size() > 5 && key.compare(key.size() - 5, 5, "-port") == 0;
}
// Also the general settings that a configuration may hold alone.
bool isSettingKey(const std::string& key) { return isCoreKey(key) || key == "allow-lan" || key == "mode"; }

// Follows the parser's events and stops at the first key of the top-level mapping that it accepts;
// any other outcome (another kind of document, no such key) ends the read too.
class TopLevelKeys : public YAML::EventHandler {
 public:
  explicit TopLevelKeys(bool (*accept)(const std::string&)) : accept_(accept) {}
  // Thrown through the parser to end it early. hasTopLevelKey() takes Found as yes and any other
  // exception as no.
  struct Found {};
  struct NotFound {};
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override { throw NotFound{}; }
  // Nulls and aliases are nodes too; leaving them out would swap keys and values from there on.
  void OnNull(const YAML::Mark&, YAML::anchor_t) override { nodeDone(); }
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override { nodeDone(); }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string& value) override {
    // A scalar at depth 0 is the whole document, as with plain prose.
    if (depth_ == 0) throw NotFound{};
    // In "mode: rules" the first scalar is a key and is tested; "rules" is a value and is not.
    if (depth_ == 1 && atKey_ && accept_(value)) throw Found{};
    nodeDone();
  }
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
    if (depth_ == 0) throw NotFound{};
    ++depth_;
  }
  void OnSequenceEnd() override {
    // Goes down first, so that nodeDone() sees depth 1 again and counts the whole list as one
    // value.
    --depth_;
    nodeDone();
  }
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override { ++depth_; }
  void OnMapEnd() override {
    --depth_;
    nodeDone();
  }

 private:
  // Keys and values of the top-level mapping alternate.
  void nodeDone() {
    // Nodes inside nested lists and mappings lie deeper and do not disturb the alternation.
    if (depth_ == 1) atKey_ = !atKey_;
  }
  bool (*accept_)(const std::string&);
  int depth_ = 0;
  bool atKey_ = true;
};

// The parsed document is a mapping with one of the accepted keys at its top level.
bool hasTopLevelKey(const QString& text, bool (*accept)(const std::string&)) {
  // Sealed and base64 texts have no colon: no mapping, and no need to scan them.
  if (!text.contains(u':')) return false;
  // The stream does not own its buffer, so pieces must outlive in.
  Utf8Pieces pieces(text);
  std::istream in(&pieces);
  TopLevelKeys keys(accept);
  try {
    YAML::Parser parser(in);
    // Parsing ends at the deciding key, so a fault well below it goes unnoticed and the answer is
    // still true.
    parser.HandleNextDocument(keys);
  } catch (const TopLevelKeys::Found&) {
    return true;
  } catch (...) {  // not YAML, not a mapping, or none of the keys
  }
  return false;
}

}  // namespace

// "port: 7890" has exactly 10 characters and passes; "port: 789" is too short.
bool looksLikeYamlConfig(const QString& text) { return text.size() >= 10 && hasTopLevelKey(text, isCoreKey); }

bool isValidConfig(const QString& text) {
  const QStringView t = QStringView(text).trimmed();
  if (t.isEmpty()) return false;
  // Looks at the outer brackets only: "{}" passes, and the content is not parsed.
  if ((t.startsWith(u'{') && t.endsWith(u'}')) || (t.startsWith(u'[') && t.endsWith(u']'))) return true;
  return hasTopLevelKey(text, isSettingKey);
}

// Stands before each sealing for disk. It throws on SN2 text and on anything isValidConfig()
// rejects, so a payload that was never opened is not stored as a configuration.
void assertSafePlainYamlForDisk(const QString& text) {
  QString lead = text;
  while (!lead.isEmpty() && lead.front().isSpace()) lead.remove(0, 1);
  if (lead.startsWith(QLatin1String("SN2.")))
    throw StateError(QStringLiteral("refuse to persist SN2 wire ciphertext as local config"));
  if (!isValidConfig(text)) throw StateError(QStringLiteral("refuse to persist non-YAML payload as local config"));
}

QString encryptConfig(const QString& text) {
  if (text.isEmpty()) return text;
  assertSafePlainYamlForDisk(text);
  return sealText(text, configDiskEncryptionKey());
}

// Returns the input unchanged when no form fits, so the caller has to test the result. The disk
// key is not tried here.
QString decryptConfig(const QString& text, const std::optional<QString>& userId) {
  if (text.isEmpty()) return text;
  if (looksLikeYamlConfig(text)) return text;
  QString t = text.trimmed();
  if (t != text && looksLikeYamlConfig(t)) return t;
  // An opened text must be a configuration and differ from the input, or the next form is tried.
  auto accept = [&](const std::optional<QString>& o) { return o && isValidConfig(*o) && *o != t; };
  if (auto o = decryptSn2(t, userId); accept(o)) return *o;
  if (auto o = openSealedText(t, configEncryptionKey()); accept(o)) return *o;
  if (auto o = decryptObfuscated(t); accept(o)) return *o;
  return text;
}

QByteArray decryptConfigBytes(const QByteArray& bytes, const std::optional<QString>& userId) {
  if (bytes.isEmpty()) return bytes;
  try {
    auto decoded = utf8Strict(bytes);
    if (!decoded) return {};
    QString out = decryptConfig(*decoded, userId);
    // Text that came back unchanged needs a core key: a plain "mode: rule" gives nothing, while
    // the same text opened from a sealed form is returned.
    if (isValidConfig(out) && (out != *decoded || looksLikeYamlConfig(out))) return out.toUtf8();
  } catch (...) {
    // any failure to decipher means the bytes are not ours: the caller gets nothing
  }
  return {};
}

QByteArray encodeConfigDiskBytes(const QString& yaml) {
  // Sealed text is base64, so toLatin1() loses nothing. An empty text stays empty, as
  // encryptConfig() passes it through.
  return xorWithKey(encryptConfig(yaml).toLatin1(), derivedDiskXorKey());
}

namespace {
QByteArray checkedDiskBytes(const QString& yaml) {
  // Refuses an empty text, which encryptConfig() would let through unchecked.
  assertSafePlainYamlForDisk(yaml);
  return encodeConfigDiskBytes(yaml);
}
}  // namespace

void writeEncryptedConfigFile(const QString& path, const QString& yaml) {
  // Blank text writes nothing, so an existing file keeps its content.
  if (yaml.trimmed().isEmpty()) return;
  // Written whole or not at all, so a reader never sees half a configuration, and for its
  // owner only.
  writeAtomically(path, checkedDiskBytes(yaml));
}

// Takes its arguments by value, since the coroutine may go on after the caller's strings are gone.
// If sealing throws, no write is started.
QCoro::Task<> writeEncryptedConfigFileAsync(QString path, QString yaml) {
  if (yaml.trimmed().isEmpty()) co_return;
  auto sealing = rt::inWorker([](QString text) { return checkedDiskBytes(text); }, std::move(yaml));
  QByteArray bytes = co_await std::move(sealing);
  auto writing = writeAtomicallyAsync(std::move(path), std::move(bytes));
  co_await std::move(writing);
}

QString readDecryptedConfigFile(const QString& path) {
  QFile f(path);
  // A missing or unreadable file gives an empty text, just like content that no key opens.
  // Unusable cipher settings still throw once there are bytes to open.
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) return {};
  return decryptProfileDiskBytes(f.readAll());
}

QFuture<QString> readDecryptedConfigFileTask(const QString& path) {
  // Copies path, because the worker may run after the caller's string is gone.
  return runInBackground([path] { return readDecryptedConfigFile(path); });
}

QString decryptProfileDiskBytes(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  // Tries the derived XOR key, then the legacy one, then the bytes as they are. A wrong key leaves
  // bytes that fail the decoding or the configuration test, which moves on to the next try.
  if (auto t = tryDecodeDiskPayload(xorWithKey(bytes, derivedDiskXorKey()))) return *t;
  const QByteArray& legacy = cipherSecrets().legacyXorKey;
  // With an empty key the XOR changes nothing, and this try would only repeat the last one.
  if (!legacy.isEmpty())
    if (auto t = tryDecodeDiskPayload(xorWithKey(bytes, legacy))) return *t;
  if (auto t = tryDecodeDiskPayload(bytes)) return *t;
  return {};
}

// Opens with the disk key alone and does not ask for a configuration, so other texts are returned
// too. Here failure is an exception, not an empty result.
QString openCoreSealedText(const QString& text) {
  auto o = openSealedText(text.trimmed(), configDiskEncryptionKey());
  if (!o) throw FormatError(QStringLiteral("Core sealed payload cannot be opened"));
  return *o;
}

}  // namespace ks::storage
