/*
 * Finds the theme's "root" style; a null theme and a missing entry both give none.
 */
#include "scrivane/styling.h"

namespace scrivane {

std::optional<tk::TextStyle> themeRoot(const EditorThemePtr& theme) {
  if (!theme) return std::nullopt;
  auto it = theme->find(QStringLiteral("root"));
  if (it == theme->end()) return std::nullopt;
  return it->second;
}

}  // namespace scrivane
