// Pictures of highlighted YAML in the code field, light and dark: each construct's line shows
// ink of its scope's colour once the background batch has come back.
#include "tests/support/gallery.h"
#include "scrivane/syntax_highlighter.h"
#include "tests/scrivane/code_area/field_harness.h"
#include "platform/toolkit/testing/pictures.h"
#include <QDir>
#include <gtest/gtest.h>

namespace scrivane {
namespace {

// Rows of the default 14 px text at line height 1.2.
constexpr double kRow = 16.8;

struct Palette {
  uint32_t root, background, attr, string, number, literal, comment, bullet;
};
// Atom One Light and Dark's colours of the scopes shown.
const Palette kLight{0xFF383A42, 0xFFFAFAFA, 0xFF986801, 0xFF50A14F, 0xFF986801, 0xFF0184BB, 0xFFA0A1A7, 0xFF4078F2};
const Palette kDark{0xFFABB2BF, 0xFF282C34, 0xFFD19A66, 0xFF98C379, 0xFFD19A66, 0xFF56B6C2, 0xFF5C6370, 0xFF61AEEE};

EditorThemePtr themeOf(const Palette& p) {
  auto t = std::make_shared<EditorTheme>();
  auto colour = [&](const char* name, uint32_t argb) {
    tk::TextStyle s;
    s.color = tk::Color::fromARGB32(argb);
    (*t)[QString::fromLatin1(name)] = s;
  };
  colour("attr", p.attr);
  colour("string", p.string);
  colour("number", p.number);
  colour("literal", p.literal);
  colour("comment", p.comment);
  colour("bullet", p.bullet);
  tk::TextStyle root;
  root.color = tk::Color::fromARGB32(p.root);
  root.backgroundColor = tk::Color::fromARGB32(p.background);
  (*t)[QStringLiteral("root")] = root;
  return t;
}

TEST(SyntaxHighlighterPictures, YamlScopesShowTheirColoursInBothThemes) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const Palette& p = dark ? kDark : kLight;
    test::FieldHarness h({360, 160});
    h.theme = themeOf(p);
    h.setText(QStringLiteral("# the proxies\nproxies:\n  - port: 443\n    udp: true\nrules: |\n  MATCH,DIRECT"));
    CodeFieldConfig c = h.config();
    c.language = QStringLiteral("yaml");
    c.highlighterFactory = syntaxHighlighterFactory();
    auto scroll = tk::mk<tk::TwoAxisScrollable>([c](tk::BuildContext&, tk::ScrollPosition* v, tk::ScrollPosition* hz) {
      return tk::mk<CodeViewport>(v, hz, false, tk::mk<CodeField>(c));
    });
    scroll->verticalController = &h.vertical;
    scroll->horizontalController = &h.horizontal;
    h.tester.pumpView(tk::mk<tk::Focus>(scroll, &h.focus));
    // The first paint is plain; the batch's return repaints it highlighted.
    for (int i = 0; i < 3; ++i) {
      h.tester.loop().waitForWorkers();
      h.tester.loop().runUntilIdle();
      h.tester.pump();
    }
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_highlight_dark.png" : "scrivane_highlight_light.png"));
    CodeFieldRenderer& f = h.field();
    double left = f.gutterWidth();
    auto row = [&](int line, double from, double width) {
      return tk::Rect::fromLTWH(left + from, line * kRow + 2, width, kRow - 4);
    };
    auto ink = [&](const tk::Rect& r, uint32_t argb) { return tk::test::fractionMatching(img, r, tk::Color::fromARGB32(argb), 0.12); };
    // Comment, key, bullet, number, literal and block scalar each carry their colour...
    EXPECT_GT(ink(row(0, 0, 100), p.comment), 0.03);
    EXPECT_GT(ink(row(1, 0, 60), p.attr), 0.03);
    // (the bullet is a short dash: a little ink, blended at its edges)
    EXPECT_GT(tk::test::fractionMatching(img, row(2, 6, 14), tk::Color::fromARGB32(p.bullet), 0.25), 0.01);
    EXPECT_GT(ink(row(2, 60, 30), p.number), 0.03);
    EXPECT_GT(ink(row(3, 40, 40), p.literal), 0.03);
    EXPECT_GT(ink(row(5, 10, 100), p.string), 0.03);
    // ... and none of the root's text colour is left on those lines' tokens.
    EXPECT_LT(ink(row(5, 10, 100), p.root), 0.01);
    EXPECT_LT(ink(row(1, 0, 60), p.root), 0.01);
    // Below the text: background only.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(0, 6 * kRow + 2, 360, 20),
                                         tk::Color::fromARGB32(p.background)),
              0.99);
  }
}

}  // namespace
}  // namespace scrivane
