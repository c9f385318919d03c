#pragma once
// The per-user sealed form in which an operator's panel can hand out a subscription:
// "SN2.<expiry in Unix seconds>.<base64 of nonce, AES-256-GCM ciphertext and tag>", under the
// key derived from the shared base secret and the account's id. The base secret comes from the
// cipher settings file the app and the core read (three masked pieces, hex).
#include <QByteArray>
#include <QString>

namespace panelstandin {

// Throws std::runtime_error when the settings file cannot be read or holds no usable secret.
QByteArray sealForUser(const QByteArray& yaml, const QString& cipherSettingsPath, const QString& userId, qint64 expiry);

}  // namespace panelstandin
