#pragma once
// Readers for records that come from the core: lenient as to presence, strict as to type.
// A number with a fraction is cut toward zero; an absent or null key gives the default.
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include <QDateTime>
#include <QList>
#include <optional>

namespace ks::coreread {

// The value under `key`, or nullptr when missing or null.
const Json* field(const Json& obj, const char* key);
[[noreturn]] void fail(const char* key, const char* expected);

void requireObject(const Json& j, const char* what);
int64_t truncInt(const Json& v, const char* key);
int64_t intOr(const Json& obj, const char* key, int64_t fallback = 0);
std::optional<int64_t> optInt(const Json& obj, const char* key);
int64_t requiredInt(const Json& obj, const char* key);
QString textOr(const Json& obj, const char* key, const QString& fallback = {});
std::optional<QString> optText(const Json& obj, const char* key);
QString requiredText(const Json& obj, const char* key);
bool boolOr(const Json& obj, const char* key, bool fallback = false);
QList<QString> textListOr(const Json& obj, const char* key);
QList<int64_t> intListOr(const Json& obj, const char* key);
QDateTime requiredDateTime(const Json& obj, const char* key);
std::optional<QDateTime> optDateTime(const Json& obj, const char* key);
QDateTime parseIsoDateTime(const QString& text, const char* key);
Json writeDateTime(const QDateTime& v);
Json writeOptDateTime(const std::optional<QDateTime>& v);
Json writeOptInt(const std::optional<int64_t>& v);
Json writeTextList(const QList<QString>& v);

}  // namespace ks::coreread
