#pragma once
// The app's one YAML writer (block style, exact quoting rules the core relies on) and the
// plain YAML reader (maps with text keys, lists and scalars).
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include <QFuture>
#include <QString>
#include <string>

namespace ks {

// A YAML text that the reader could not parse (its message is the parser's).
class YamlSyntaxError : public FormatError {
 public:
  using FormatError::FormatError;
};

// The value as block-style YAML text; maps in their key order. An empty map document is "{}\n".
QString writeYaml(const Json& value);
std::string writeYamlUtf8(const Json& value);
template <class T>
  requires requires(const T& v) { { v.toJson() } -> std::convertible_to<Json>; }
QString writeYaml(const T& value) { return writeYaml(Json(value.toJson())); }

// writeYaml in a background worker; the value is copied in and the text back.
QFuture<QString> encodeYamlTask(Json value);

// The plain value of a YAML document: a map with text keys (merge keys "<<" applied), a list
// or a scalar (text, integer, real, truth value or null). An empty document gives null.
// Throws YamlSyntaxError for text that is not YAML.
Json loadPlainYaml(const QString& text);
Json loadPlainYaml(std::string_view utf8);
// The same, but a real that JSON cannot hold (".inf", ".nan", "1e400") stays the text it was
// written as: a value kept as JSON would otherwise turn into null.
Json loadStorableYaml(const QString& text);

// Text form of a plain scalar used as a map key ("1", "null", "true").
std::string plainKeyText(const Json& key);

}  // namespace ks
