#pragma once
// Reading pasted configuration fragments that are not quite YAML: the text is parsed as it is,
// and only when that fails is it rewritten with the editor's schema (re-indented, known keys
// re-spelled, one-line lists split, unsafe scalars quoted) and parsed once more. The rewrite
// never invents keys or values.
#include "verdane/models/config/editor_schema.h"
#include <QString>
#include <exception>
#include <optional>

namespace ks::features {

// The rewritten text, ending in a line break; none when the schema's root is not a mapping.
std::optional<QString> relaxYaml(const QString& text, EditorSchema schema);

// parse(text); when it throws, parse of the rewrite (when there is one and it differs). If that
// fails too, the first failure is raised again as it was.
template <class Parse>
auto readRelaxed(const QString& text, EditorSchema schema, Parse&& parse) -> decltype(parse(text)) {
  try {
    return parse(text);
  } catch (...) {
    const std::exception_ptr first = std::current_exception();
    const std::optional<QString> relaxed = relaxYaml(text, schema);
    if (relaxed && *relaxed != text) {
      try {
        return parse(*relaxed);
      } catch (...) {
        // The rewrite's own failure says nothing the user wrote.
      }
    }
    std::rethrow_exception(first);
  }
}

}  // namespace ks::features
