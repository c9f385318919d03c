#pragma once
// Completion for user scripts (JavaScript that changes the configuration object): the
// configuration's keys and values, entry fields in object literals, members of the language's
// global objects, keywords and document words. Works on the caret line before the caret, with a
// bounded look at the lines above; the vocabulary tables come from the configuration schema.
#include "scrivane/controller/records.h"
#include "verdane/models/config/editor_schema.h"
#include <QHash>
#include <QStringList>
#include <optional>

namespace ks::features {

// The script editor's completion source; its tables are derived once, on first use.
class ScriptCompletionSource {
 public:
  std::optional<scrivane::ScrivaneCompletion> complete(const scrivane::ScrivaneCompletionRequest& request);

  // The configuration object's vocabulary, from the schema of whole configurations.
  struct Tables {
    QStringList configKeys;                 // root keys, in schema order
    OrderedMap<QString, YamlSchemaRef> entryFields;  // fields of proxies, groups and providers
    QHash<QString, OrderedSet<QString>> valuesByKey; // every listed value of a key anywhere
  };
  const Tables& tables();

 private:
  std::optional<Tables> tables_;
};

// Whether a string is still open at the end of `text` (quotes, backticks, backslash escapes).
bool endsInsideString(const QString& text);

// The source the editor view calls for scripts.
scrivane::ScrivaneCompletionSource scriptCompletionSource();

}  // namespace ks::features
