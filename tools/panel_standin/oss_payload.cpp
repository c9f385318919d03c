#include "tools/panel_standin/oss_payload.h"

#include <openssl/evp.h>
#include <memory>
#include <stdexcept>

namespace panelstandin {

QByteArray encodePayload(const QByteArray& json, PayloadForm form, const QByteArray& key, const QByteArray& iv) {
  if (form == PayloadForm::json) return json;
  if (form == PayloadForm::base64) return json.toBase64();
  if (key.size() != 16 || iv.size() != 16) throw std::runtime_error("payload key and iv must be 16 characters");
  QByteArray inner = json.toBase64();
  const int pad = 16 - int(inner.size() % 16);
  inner.append(QByteArray(pad, char(pad)));
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  QByteArray out(inner.size() + 32, '\0');
  int n = 0;
  int tail = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.constData()),
                                 reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                        reinterpret_cast<const unsigned char*>(inner.constData()), int(inner.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1)
    throw std::runtime_error("payload encryption failed");
  out.resize(n + tail);
  return out.toBase64();
}

}  // namespace panelstandin
