#pragma once
// The operator's payload forms of the remote configuration, update and "More" documents:
// plain JSON, base64 of JSON, or AES-128-CBC of base64 of JSON (two PKCS#7 layers).
#include "platform/base/json.h"
#include <QByteArray>
#include <QString>
#include <optional>

namespace ks::panel {

// The cipher's key and IV: 16 lower-case hex characters each, used as their ASCII bytes. The
// build setting KESTROVA_OSS_AES_KEY / KESTROVA_OSS_AES_IV, overridden by the environment.
QByteArray ossAesKey();
QByteArray ossAesIv();

// A text-keyed map of the payload (a map is only normalised); none for anything else.
std::optional<Json> parseOssRemoteJson(const Json& value);
// The JSON text of a recognised form, else the trimmed input.
QString decodeOssRemotePayload(const QString& text);
// Bytes without their PKCS#7 padding; none when the padding is not valid.
std::optional<QByteArray> pkcs7Unpad(const QByteArray& bytes);
// The producer's side of the AES form (for tools and tests).
QString encodeOssAesPayload(const QString& jsonText, const QByteArray& key = ossAesKey(), const QByteArray& iv = ossAesIv());

}  // namespace ks::panel
