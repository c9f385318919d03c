#pragma once
// The at-rest form of passwords kept in the settings: "v1.<nonce>.<scrambled>", both parts
// URL-safe base64 with padding. The 16-byte scramble table is a setting (see below), not code.
#include <QByteArray>
#include <QString>
#include <optional>

namespace ks {

// The scramble table in use. Start-up may set it from the app's settings; otherwise it comes
// from the environment variable KESTROVA_PASSWORD_TABLE (32 hexadecimal digits), else from the
// build setting of the same name, else from the shipped default. Changing it makes every
// stored protected password unreadable, so deployments keep it fixed.
QByteArray passwordScrambleTable();
// Throws ArgumentError unless `table` has exactly 16 bytes.
void setPasswordScrambleTable(const QByteArray& table);
// Parses 32 hexadecimal digits into a table; none when malformed.
std::optional<QByteArray> parsePasswordTable(const QString& hex);

// Protected form of a password; the empty password stays empty. A fresh nonce every call.
QString encodeProtectedPassword(const QString& plain);

// The plain password of a stored text. Plain text stored by older versions comes back
// unchanged; a text in the protected layout that does not decode reads as the empty password,
// which the next save stores.
QString decodeProtectedPassword(const std::optional<QString>& stored);

}  // namespace ks
