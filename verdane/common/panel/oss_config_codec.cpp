#include "verdane/common/panel/oss_config_codec.h"
#include "verdane/common/storage/preferences.h"
#include "platform/base/errors.h"
#include "verdane/models/app/remote_config.h"
#include <QStringDecoder>
#include <openssl/evp.h>
#include <memory>

namespace ks::panel {

namespace {

QByteArray secretSetting(const char* env, const char* built) {
  const QByteArray fromEnv = qgetenv(env);
  const QByteArray value = fromEnv.isEmpty() ? QByteArray(built) : fromEnv;
  if (value.size() != 16) throw StateError(QStringLiteral("%1 must be 16 characters").arg(QLatin1String(env)));
  return value;
}

QString withoutWhitespace(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (!c.isSpace()) out += c;
  return out;
}

std::optional<QByteArray> base64Strict(const QString& text) {
  const QByteArray ascii = text.toLatin1();
  for (auto options : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
    auto r = QByteArray::fromBase64Encoding(ascii, options | QByteArray::AbortOnBase64DecodingErrors);
    if (r && (ascii.size() % 4 == 0)) return *r;
  }
  return std::nullopt;
}

std::optional<QString> utf8Strict(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return out;
}

bool looksLikeJsonText(const QString& text) {
  int i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  if (i == text.size() || (text[i] != u'{' && text[i] != u'[')) return false;
  const QByteArray utf8 = text.toUtf8();
  return tryParseJson(std::string_view(utf8.constData(), size_t(utf8.size()))).has_value();
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<QByteArray> aes128Cbc(const QByteArray& in, bool encrypt, const QByteArray& key, const QByteArray& iv) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) return std::nullopt;
  QByteArray out(in.size() + 32, Qt::Uninitialized);
  int n = 0, tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) != 1)
    return std::nullopt;
  if (EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) return std::nullopt;
  out.resize(n + tail);
  return out;
}

std::optional<QString> tryDecryptOssAes(const QString& text) {
  const auto cipherBytes = base64Strict(withoutWhitespace(text));
  if (!cipherBytes || cipherBytes->size() < 16 || cipherBytes->size() % 16 != 0) return std::nullopt;
  const auto plain = aes128Cbc(*cipherBytes, false, ossAesKey(), ossAesIv());
  if (!plain) return std::nullopt;
  const auto inner = pkcs7Unpad(*plain);
  if (!inner) return std::nullopt;
  const auto b64 = utf8Strict(*inner);
  if (!b64) return std::nullopt;
  const auto jsonBytes = base64Strict(withoutWhitespace(*b64));
  if (!jsonBytes) return std::nullopt;
  return utf8Strict(*jsonBytes);
}

std::optional<QString> tryPlainBase64Decode(const QString& text) {
  const auto bytes = base64Strict(withoutWhitespace(text));
  if (!bytes) return std::nullopt;
  return utf8Strict(*bytes);
}

}  // namespace

QByteArray ossAesKey() {
  static const QByteArray key = secretSetting("KESTROVA_OSS_AES_KEY", KESTROVA_OSS_AES_KEY);
  return key;
}

QByteArray ossAesIv() {
  static const QByteArray iv = secretSetting("KESTROVA_OSS_AES_IV", KESTROVA_OSS_AES_IV);
  return iv;
}

std::optional<QByteArray> pkcs7Unpad(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  const int n = static_cast<uchar>(bytes.back());
  if (n < 1 || n > 16 || n > bytes.size()) return std::nullopt;
  for (int i = bytes.size() - n; i < bytes.size(); ++i)
    if (static_cast<uchar>(bytes[i]) != n) return std::nullopt;
  return bytes.left(bytes.size() - n);
}

QString decodeOssRemotePayload(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || looksLikeJsonText(t)) return t;
  if (auto aes = tryDecryptOssAes(t); aes && looksLikeJsonText(*aes)) return *aes;
  if (auto plain = tryPlainBase64Decode(t); plain && looksLikeJsonText(*plain)) return *plain;
  return t;
}

std::optional<Json> parseOssRemoteJson(const Json& value) {
  try {
    if (value.is_object()) return storage::normalizeStringKeyMap(value);
    const QString text = value.is_string() ? toQ(value.get_ref<const std::string&>()) : jsonText(value);
    const QByteArray utf8 = decodeOssRemotePayload(text).toUtf8();
    return storage::optionalStringKeyMap(tryParseJson(std::string_view(utf8.constData(), size_t(utf8.size()))));
  } catch (const std::exception&) {
    return std::nullopt;  // an undecodable payload is "none" for every caller
  }
}

QString encodeOssAesPayload(const QString& jsonText, const QByteArray& key, const QByteArray& iv) {
  QByteArray inner = jsonText.toUtf8().toBase64();
  const int pad = 16 - inner.size() % 16;
  inner.append(QByteArray(pad, char(pad)));
  return QString::fromLatin1(aes128Cbc(inner, true, key, iv).value_or(QByteArray()).toBase64());
}

}  // namespace ks::panel
