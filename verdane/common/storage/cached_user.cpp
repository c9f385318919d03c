/*
 * Reads the account id out of the stored JSON record and turns each failure, exceptions included,
 * into none.
 */
#include "verdane/common/storage/cached_user.h"

namespace ks::storage {

std::optional<QString> resolveCachedUserUuid(SecurePreferences& prefs) {
  try {
    const auto stored = prefs.getString(QStringLiteral("cached_user_info"));
    if (!stored || stored->isEmpty()) return std::nullopt;
    const Json user = parseJson(stored->toUtf8());
    if (!user.is_object()) return std::nullopt;
    const auto it = user.find("uuid");
    // Null is sorted out here, or its JSON text "null" would pass for an id.
    if (it == user.end() || it->is_null()) return std::nullopt;
    // A number or other value counts by its JSON text.
    const QString uuid = (it->is_string() ? toQ(it->get<std::string>()) : jsonText(*it)).trimmed();
    if (uuid.isEmpty()) return std::nullopt;
    return uuid;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace ks::storage
