/*
 * Expands a compact list of highlight.js class names and colours into flat style tables for the
 * code editor. One rule list serves both published themes: a palette supplies the colours, tableOf
 * turns the rules into a table, and each finished table stays in a function-local static.
 * highlightTheme copies the table that suits the scheme's brightness, then aliases classes and
 * replaces the root style in the copy, so the shared tables stay as built.
 */
#include "verdane/pages/editor/highlight_themes.h"

#include "verdane/pages/editor/editor_page.h"

#include <initializer_list>

namespace ks::pages {

namespace {

struct Rule {
  std::initializer_list<const char*> classes;
  quint32 color = 0;       // 0: none
  quint32 background = 0;  // 0: none
  bool italic = false, bold = false, underline = false;
};

// Rules apply in list order and merge into the style a class already has, because out[...] returns
// the existing entry. "link" depends on it: one rule sets its hue2 colour, and the later rule,
// with colour 0, adds just the underline.
scrivane::EditorTheme tableOf(std::initializer_list<Rule> rules) {
  scrivane::EditorTheme out;
  for (const Rule& r : rules) {
    for (const char* name : r.classes) {
      tk::TextStyle& s = out[QString::fromLatin1(name)];
      if (r.color) s.color = tk::Color::fromARGB32(r.color);
      if (r.background) s.backgroundColor = tk::Color::fromARGB32(r.background);
      if (r.italic) s.italic = true;
      if (r.bold) s.fontWeight = 700;
      if (r.underline) s.decoration = tk::TextDecoration::underline;
    }
  }
  return out;
}

// The two themes share their selectors; only the colours differ.
struct Palette {
  // The order is part of the contract: both palettes are written as positional lists, so hue5
  // stands before hue1 here and swapping two members recolours both themes.
  quint32 mono1, base, mono3, hue3, hue5, hue1, hue4, hue6, hue2, hue62;
};

scrivane::EditorTheme atomOne(const Palette& p) {
  return tableOf({
      {{"root"}, p.mono1, p.base},
      {{"comment", "quote"}, p.mono3, 0, true},
      {{"doctag", "keyword", "formula"}, p.hue3},
      {{"section", "name", "selector-tag", "deletion", "subst"}, p.hue5},
      {{"literal"}, p.hue1},
      {{"string", "regexp", "addition", "attribute"}, p.hue4},
      {{"attr", "variable", "template-variable", "type", "selector-class", "selector-attr", "selector-pseudo", "number"}, p.hue6},
      {{"symbol", "bullet", "link", "meta", "selector-id", "title"}, p.hue2},
      {{"built_in", "title.class_"}, p.hue62},
      {{"emphasis"}, 0, 0, true},
      {{"strong"}, 0, 0, false, true},
      {{"link"}, 0, 0, false, false, true},
  });
}

}  // namespace

const scrivane::EditorTheme& atomOneDarkTheme() {
  static const scrivane::EditorTheme t = atomOne({0xFFABB2BF, 0xFF282C34, 0xFF5C6370, 0xFFC678DD, 0xFFE06C75, 0xFF56B6C2,
                                                  0xFF98C379, 0xFFD19A66, 0xFF61AEEE, 0xFFE6C07B});
  return t;
}

const scrivane::EditorTheme& atomOneLightTheme() {
  static const scrivane::EditorTheme t = atomOne({0xFF383A42, 0xFFFAFAFA, 0xFFA0A1A7, 0xFFA626A4, 0xFFE45649, 0xFF0184BB,
                                                  0xFF50A14F, 0xFF986801, 0xFF4078F2, 0xFFC18401});
  return t;
}

scrivane::EditorThemePtr highlightTheme(const tessel::ColorScheme& scheme, Language language) {
  auto theme = std::make_shared<scrivane::EditorTheme>(scheme.brightness == tessel::Brightness::dark ? atomOneDarkTheme() : atomOneLightTheme());
  // Overwrites an entry that is already there, so "attr" gives up its hue6 for the hue5 of "name".
  // A source class missing from the table leaves it unchanged.
  auto alias = [&](const char* name, const char* of) {
    auto it = theme->find(QString::fromLatin1(of));
    if (it != theme->end()) (*theme)[QString::fromLatin1(name)] = it->second;
  };
  alias("attr", "name");
  alias("property", "name");
  alias("title.function", "title");
  alias("title.class", "title.class_");
  alias("title.class.inherited", "title.class_");
  alias("variable.language", "built_in");
  if (language == Language::json) alias("keyword", "literal");
  // A fresh style replaces the whole published root entry, so nothing of it survives beside the
  // scheme's two colours.
  tk::TextStyle root;
  root.color = scheme.onSurface;
  root.backgroundColor = scheme.surface;
  (*theme)[QStringLiteral("root")] = root;
  return theme;
}

}  // namespace ks::pages
