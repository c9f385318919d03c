/*
 * Seals a subscription text for one user: the masked pieces in the settings file are unmasked and
 * joined into a base secret, which is hashed with the user id into the AES key, and the text is
 * encrypted under that key with a fresh nonce. No state is kept between calls, so the settings
 * file is read again each time. A failed encryption step throws instead of returning a partial
 * result.
 */
#include "tools/panel_standin/sealed_payload.h"

#include <QCryptographicHash>
#include <QFile>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <memory>
#include <stdexcept>

namespace panelstandin {

namespace {

uint8_t rotateRight(uint8_t v, int n) { return uint8_t((v >> n) | (v << (8 - n))); }

// The stored pieces unmasked, each by its own rule, and joined: the 32-byte base secret.
QByteArray baseSecret(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cipher settings not readable: " + path.toStdString());
  const auto j = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
  if (!j.is_object()) throw std::runtime_error("cipher settings are not a JSON object");
  // A missing key becomes an empty string and fails the size check. fromHex skips characters that
  // are not hex, so the size check catches those too.
  auto piece = [&](const char* key, int size) {
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(j.value(key, std::string())));
    if (bytes.size() != size) throw std::runtime_error(std::string("cipher settings: bad ") + key);
    return bytes;
  };
  const QByteArray one = piece("piece1", 10), two = piece("piece2", 10), three = piece("piece3", 12);
  QByteArray secret;
  for (int i = 0; i < 10; ++i) secret.append(char(uint8_t(one[i]) ^ 0x5A ^ uint8_t(i * 7 + 3)));
  // The subtraction wraps modulo 256: a stored 0x02 at i = 0 gives 0xFD.
  for (int i = 0; i < 10; ++i) secret.append(char(uint8_t(uint8_t(two[i]) - uint8_t(i * 13 + 5))));
  // XOR comes before the rotation, which is by 1 to 7 bits; i = 7 starts again at 1.
  for (int i = 0; i < 12; ++i) secret.append(char(rotateRight(uint8_t(uint8_t(three[i]) ^ 0xC3), (i % 7) + 1)));
  return secret;
}

}  // namespace

QByteArray sealForUser(const QByteArray& yaml, const QString& cipherSettingsPath, const QString& userId, qint64 expiry) {
  QByteArray material = baseSecret(cipherSettingsPath);
  material.append('\0');
  material.append(userId.toUtf8());
  const QByteArray key = QCryptographicHash::hash(material, QCryptographicHash::Sha256);

  QByteArray nonce(12, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), int(nonce.size())) != 1)
    throw std::runtime_error("no random nonce");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  QByteArray sealed(yaml.size() + 16, '\0');
  int n = 0, tail = 0;
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  // The order is fixed: GCM has a tag to hand out only after EVP_EncryptFinal_ex.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(yaml.constData()), int(yaml.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out + n + tail) != 1)
    throw std::runtime_error("sealing failed");
  // For 100 bytes of yaml, n is 100 and tail 0, so 116 bytes stay, and 128 with the nonce in
  // front.
  sealed.resize(n + tail + 16);
  return "SN2." + QByteArray::number(expiry) + "." + (nonce + sealed).toBase64();
}

}  // namespace panelstandin
