#pragma once
// Key readers of the settings groups: a missing or null key gives the fallback, a value of the
// wrong kind throws with the key named, integers accept any number (truncated).
#include "platform/base/json_codec.h"
#include "verdane/models/app/core_read.h"

namespace ks::jsonread {

inline const Json* present(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

template <class T>
T value(const Json& v, const char* key) {
  if constexpr (std::is_same_v<T, int64_t>) {
    return coreread::truncInt(v, key);
  } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
    if (v.is_null()) return std::nullopt;
    return coreread::truncInt(v, key);
  } else if constexpr (std::is_same_v<T, QList<int64_t>>) {
    if (!v.is_array()) throwJsonKind("a list", v);
    QList<int64_t> out;
    for (const Json& e : v) out.append(coreread::truncInt(e, key));
    return out;
  } else {
    return JsonCodec<T>::read(v);
  }
}

template <class T>
T readKey(const Json& obj, const char* key, T fallback) {
  const Json* v = present(obj, key);
  if (!v) return fallback;
  try {
    return value<T>(*v, key);
  } catch (const FormatError& e) {
    throw FormatError(QStringLiteral("%1: %2").arg(QLatin1String(key), e.message()));
  } catch (const ArgumentError& e) {
    throw ArgumentError(QStringLiteral("%1: %2").arg(QLatin1String(key), e.message()));
  }
}

}  // namespace ks::jsonread
