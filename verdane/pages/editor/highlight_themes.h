#pragma once
// The published highlight.js 11 themes Atom One Dark and Atom One Light as class-to-style tables
// (class names as highlight.js emits them: "title.class_"), and the editor's theme made of them.
#include "scrivane/styling.h"
#include "tessel_ui/theme/color_scheme.h"

namespace ks::pages {

enum class Language;

// The themes as published: "root" is the `.hljs` rule. Selectors inside others
// (".hljs-meta .hljs-string") have no place in a flat table and are left out.
const scrivane::EditorTheme& atomOneDarkTheme();
const scrivane::EditorTheme& atomOneLightTheme();

// The editor's theme for a scheme: the published one of its brightness, the shared classes
// added ("attr" as "name", ...; JSON keywords as literals) and "root" in the scheme's surface.
scrivane::EditorThemePtr highlightTheme(const tessel::ColorScheme& scheme, Language language);

}  // namespace ks::pages
