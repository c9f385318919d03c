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

struct DecodedPassword {
  QString plain;
  // Set when the stored text has the protected layout but does not decode: the text as
  // stored, to be written back unchanged instead of an empty password.
  std::optional<QString> unreadable;
};
// Plain text stored by older versions comes back unchanged.
DecodedPassword decodeProtectedPassword(const std::optional<QString>& stored);

// The text to store for a password field: the kept unreadable text while the password is
// still empty, else the protected form.
QString storedPasswordText(const QString& plain, const std::optional<QString>& unreadable);

}  // namespace ks
