#pragma once
// Turns a line's scoped runs into styled text spans with a highlight theme. Immutable once
// made, so that background workers share it.
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "scrivane/highlight/tokens.h"
#include "scrivane/styling.h"
#include <array>
#include <optional>
#include <vector>

namespace scrivane::highlight {

// A theme resolved for our scopes: "tag" falls back to "selector-tag", then "name"; a scope
// takes the theme's entry of its own name ("title.function"), else of its CSS class form
// ("title.function_"), else of its first part ("title").
class HighlightTheme {
 public:
  HighlightTheme(const EditorThemePtr& theme, tk::TextStyle textStyle);

  // The base style: the editor's text style, else the theme's "root" style.
  const tk::TextStyle& base() const { return base_; }
  // The colour of text with none of its own: the theme root's, else black.
  tk::Color fallbackColor() const { return fallback_; }
  // The theme's style of one scope, when it has one.
  const std::optional<tk::TextStyle>& styleOf(Scope s) const { return scopes_[size_t(s)]; }
  // The paragraph spans of a line: plain text inherits the paragraph's style; each run gets the
  // colour, weight and slant of the base style merged with its scopes' styles, outer to inner.
  std::vector<tk::TextSpan> spans(QStringView text, const std::vector<TokenRun>& runs) const;
  // The paragraph's own style: colour, weight and slant of the base, colour defaulted.
  tk::TextStyle paragraphStyle() const;

 private:
  tk::TextStyle base_;
  tk::Color fallback_;
  std::array<std::optional<tk::TextStyle>, size_t(Scope::count)> scopes_;
};

}  // namespace scrivane::highlight
