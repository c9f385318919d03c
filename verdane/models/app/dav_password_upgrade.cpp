/*
 * Finds a WebDAV password still stored as plain text and has the settings saved once.
 * upgradeLegacyDavPassword asks hasLegacyPlainDavPassword first and calls save only on a match.
 */
#include "verdane/models/app/dav_password_upgrade.h"
#include "platform/base/errors.h"
#include "verdane/models/app/protected_password.h"

namespace ks {

namespace {

// Gives nullopt for a holder that is no object and for a password that is missing or not a text.
std::optional<QString> storedPassword(const Json& holder) {
  if (!holder.is_object()) return std::nullopt;
  const auto pw = holder.find("password");
  if (pw == holder.end() || !pw->is_string()) return std::nullopt;
  return QString::fromStdString(pw->get<std::string>());
}

}  // namespace

bool hasLegacyPlainDavPassword(const Json& stored, const Json& decoded) {
  if (!stored.is_object()) return false;
  // When "davProps" exists, "dav" is not consulted, even if "davProps" holds no password. The
  // decoded settings are looked up under "davProps" alone.
  const char* holder = stored.contains("davProps") ? "davProps" : "dav";
  const auto dav = stored.find(holder);
  if (dav == stored.end()) return false;
  const auto text = storedPassword(*dav);
  if (!text || text->isEmpty()) return false;
  if (!decoded.is_object()) return false;
  const auto decodedDav = decoded.find("davProps");
  if (decodedDav == decoded.end() || !decodedDav->is_object()) return false;
  // The settings hold the protected form; a protected stored text decodes to something else,
  // only plain text reads back as itself.
  return decodeProtectedPassword(storedPassword(*decodedDav)) == *text;
}

bool upgradeLegacyDavPassword(const Json& stored, const Json& decoded, const std::function<bool()>& save) {
  if (!hasLegacyPlainDavPassword(stored, decoded)) return false;
  if (!save()) throw StateError(QStringLiteral("Failed to obfuscate the legacy WebDAV password"));
  return true;
}

}  // namespace ks
