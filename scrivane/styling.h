#pragma once
// The editor's looks as records: the highlight theme and the gutter and selection styles.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace scrivane {

// Highlight class name to text style; "root" gives the editor's background and foreground.
using EditorTheme = std::map<QString, tk::TextStyle>;
// Shared and immutable, so that a setter can tell a new theme by identity.
using EditorThemePtr = std::shared_ptr<const EditorTheme>;

// The theme's "root" style, when it has one.
std::optional<tk::TextStyle> themeRoot(const EditorThemePtr& theme);

// Looks of the line-number gutter; built by the view from the theme.
struct GutterStyle {
  std::optional<tk::Color> backgroundColor;       // gutter background
  std::optional<tk::Color> foldIconColor;         // fold chevrons
  std::optional<tk::TextStyle> lineNumberStyle;   // line numbers; none: the code's style
};
using GutterStylePtr = std::shared_ptr<const GutterStyle>;

// Caret and selection colours; no caret colour means the code's text colour.
struct CodeSelectionStyle {
  std::optional<tk::Color> caretColor;
  tk::Color selectionColor = tk::Color::fromARGB32(0x6E2195F3);
};
using CodeSelectionStylePtr = std::shared_ptr<const CodeSelectionStyle>;

}  // namespace scrivane
