#pragma once
// The three forms in which an operator publishes its remote configuration: JSON text,
// base64 of it, and base64 of AES-128-CBC over base64 of it with an inner PKCS#7 layer.
#include <QByteArray>

namespace panelstandin {

enum class PayloadForm { json, base64, aes };

// key and iv are 16 characters each, used as their ASCII bytes.
QByteArray encodePayload(const QByteArray& json, PayloadForm form, const QByteArray& key, const QByteArray& iv);

}  // namespace panelstandin
