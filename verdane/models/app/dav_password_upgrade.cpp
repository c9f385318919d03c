#include "verdane/models/app/dav_password_upgrade.h"
#include "platform/base/errors.h"
#include "verdane/models/app/protected_password.h"

namespace ks {

bool hasLegacyPlainDavPassword(const Json& stored) {
  if (!stored.is_object()) return false;
  const char* holder = stored.contains("davProps") ? "davProps" : "dav";
  const auto dav = stored.find(holder);
  if (dav == stored.end() || !dav->is_object()) return false;
  const auto pw = dav->find("password");
  if (pw == dav->end() || !pw->is_string()) return false;
  const QString text = QString::fromStdString(pw->get<std::string>());
  if (text.isEmpty()) return false;
  // A protected text decodes to something else (the empty text when it does not decode): only
  // plain text reads back as itself.
  return decodeProtectedPassword(text) == text;
}

bool upgradeLegacyDavPassword(const Json& stored, const std::function<bool()>& save) {
  if (!hasLegacyPlainDavPassword(stored)) return false;
  if (!save()) throw StateError(QStringLiteral("Failed to obfuscate the legacy WebDAV password"));
  return true;
}

}  // namespace ks
