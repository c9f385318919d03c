/*
 * Resolves a theme once into a base style and an optional style for each scope, then uses that
 * table to turn token runs into text spans. spans() leaves the gaps between runs unstyled, so the
 * paragraph has to carry paragraphStyle() for them to show the base look.
 */
#include "scrivane/highlight/styled.h"

namespace scrivane::highlight {

namespace {

// "title.class.inherited" -> "title.class_.inherited__", as highlight.js names CSS classes.
QString cssForm(const QString& name) {
  QStringList pieces = name.split(u'.');
  for (int i = 1; i < pieces.size(); ++i) pieces[i] += QString(i, u'_');
  return pieces.join(u'.');
}

}  // namespace

HighlightTheme::HighlightTheme(const EditorThemePtr& theme, tk::TextStyle textStyle) {
  // Work on a copy, so that adding "tag" leaves the caller's theme alone; no theme means an empty
  // one.
  EditorTheme resolved = theme ? *theme : EditorTheme();
  if (!resolved.count(QStringLiteral("tag"))) {
    auto selector = resolved.find(QStringLiteral("selector-tag"));
    auto name = resolved.find(QStringLiteral("name"));
    if (selector != resolved.end()) resolved[QStringLiteral("tag")] = selector->second;
    else if (name != resolved.end()) resolved[QStringLiteral("tag")] = name->second;
  }
  auto root = resolved.find(QStringLiteral("root"));
  bool hasTextStyle = !(textStyle == tk::TextStyle());
  base_ = hasTextStyle ? textStyle : root != resolved.end() ? root->second : tk::TextStyle();
  fallback_ = root != resolved.end() && root->second.color ? *root->second.color : tk::colors::black;
  for (size_t i = 1; i < size_t(Scope::count); ++i) {
    QString name = scopeName(Scope(i));
    // The first key found wins: "title.class.inherited", then "title.class_.inherited__", then
    // "title", with no stop at "title.class".
    for (const QString& key : {name, cssForm(name), name.section(u'.', 0, 0)}) {
      auto it = resolved.find(key);
      if (it != resolved.end()) {
        scopes_[i] = it->second;
        break;
      }
    }
  }
}

tk::TextStyle HighlightTheme::paragraphStyle() const {
  tk::TextStyle s;
  s.color = base_.color.value_or(fallback_);
  s.fontWeight = base_.fontWeight;
  s.italic = base_.italic;
  return s;
}

std::vector<tk::TextSpan> HighlightTheme::spans(QStringView text, const std::vector<TokenRun>& runs) const {
  std::vector<tk::TextSpan> out;
  out.reserve(runs.size() * 2 + 1);
  int at = 0;
  for (const TokenRun& r : runs) {
    // Runs must be sorted and must not overlap: for 10 units and a run [2, 5) the spans are [0,
    // 2), [2, 5) and [5, 10).
    if (r.start > at) out.emplace_back(text.sliced(at, r.start - at).toString());
    tk::TextStyle effective = base_;
    // push() counts past kMaxDepth without storing, so depth alone could lead outside the array.
    for (int d = 0; d < r.path.depth && d < ScopePath::kMaxDepth; ++d)
      if (const auto& s = scopes_[size_t(r.path.scopes[d])]) effective = effective.merge(*s);
    tk::TextStyle own;
    own.color = effective.color.value_or(fallback_);
    own.fontWeight = effective.fontWeight;
    own.italic = effective.italic;
    out.emplace_back(text.sliced(r.start, r.end - r.start).toString(), own);
    at = r.end;
  }
  if (at < text.size()) out.emplace_back(text.sliced(at).toString());
  return out;
}

}  // namespace scrivane::highlight
