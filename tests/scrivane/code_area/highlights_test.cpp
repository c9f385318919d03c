// The code field's highlights: search matches, the flash of a line scrolled to, the bracket
// pair at the caret with its pause while typing, and the selection's handles.
#include "tests/support/gallery.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/testing/pictures.h"
#include "scrivane/syntax_highlighter.h"
#include "tests/scrivane/code_area/field_harness.h"
#include <QDir>
#include <array>
#include <gtest/gtest.h>

namespace scrivane {
namespace {

using test::FieldHarness;
constexpr double kRow = 16.8;

struct Vsync : tk::TickerProvider {
  std::unique_ptr<tk::Ticker> createTicker(std::function<void(tk::Duration)> onTick) override {
    return std::make_unique<tk::Ticker>(std::move(onTick));
  }
};

// The harness's field with a line-flash animation, as the view hands it.
void pumpWithFlash(FieldHarness& h, tk::AnimationController* flash) {
  CodeFieldConfig c = h.config();
  c.lineHighlight = flash;
  bool wrap = h.lineWrap;
  auto build = [c, wrap](tk::BuildContext&, tk::ScrollPosition* v, tk::ScrollPosition* hz) {
    return tk::mk<CodeViewport>(v, hz, wrap, tk::mk<CodeField>(c));
  };
  auto scroll = tk::mk<tk::TwoAxisScrollable>(build);
  scroll->verticalController = &h.vertical;
  scroll->horizontalController = &h.horizontal;
  h.tester.pumpView(tk::mk<tk::Focus>(scroll, &h.focus));
  h.tester.pump();
}

// The content x of a document offset, read from the caret.
double xAt(FieldHarness& h, int offset) {
  h.controller->setSelection(tk::TextSelection::collapsed(offset));
  return h.field().caretOffset().dx;
}

tk::Color over(tk::Color background, uint32_t argb) {
  tk::Color c = tk::Color::fromARGB32(argb);
  return tk::Color::lerp(background, c.withOpacity(1), c.a);
}

double inkOf(const QImage& img, const tk::Rect& r, tk::Color background) {
  return 1 - tk::test::fractionMatching(img, r, background, 0.1);
}

// Matches: the current one opaque blue, the others translucent, adjacent ones side by side, a
// match over a line break on both lines, nothing outside the matches. Light and dark.
TEST(CodeFieldHighlights, SearchMatchesFillTheirRangesOnEveryLine) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FieldHarness h({360, 120});
    h.theme = dark ? test::darkTheme() : test::lightTheme();
    // Line 1 starts at 16.
    h.setText(QStringLiteral("abcdeabcde rest\nline two abcde"));
    h.pump();
    CodeFieldRenderer& f = h.field();
    double g = f.gutterWidth();
    double x5 = xAt(h, 5), x10 = xAt(h, 10), x11 = xAt(h, 11), x15 = xAt(h, 15);
    double x20 = xAt(h, 20), x25 = xAt(h, 25), x30 = xAt(h, 30);
    h.controller->setSelection(tk::TextSelection::collapsed(0));
    h.controller->setSearchHighlights(PackedHighlights({0, 5, 5, 10, 11, 20, 25, 30}, 0));
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_matches_dark.png" : "scrivane_matches_light.png"));
    tk::Color bg = *h.theme->at(QStringLiteral("root")).backgroundColor;
    tk::Color current = tk::Color::fromARGB32(0xFF01A2FF), other = over(bg, 0xA348D7FF);
    auto area = [&](int line, double from, double to) {
      return tk::Rect{g + from + 1, line * kRow + 1, g + to - 1, (line + 1) * kRow - 1};
    };
    struct Case {
      const char* name;
      tk::Rect r;
      tk::Color colour;
      double atLeast;
    } cases[] = {
        {"current", area(0, 0, x5), current, 0.5},
        {"adjacent other", area(0, x5, x10), other, 0.5},
        {"over the break, first line", area(0, x11, x15), other, 0.5},
        {"over the break, second line", area(1, 0, x20 - xAt(h, 16)), other, 0.5},
        {"last", area(1, x25 - xAt(h, 16), x30 - xAt(h, 16)), other, 0.5},
    };
    h.controller->setSelection(tk::TextSelection::collapsed(0));
    h.tester.pump();
    img = h.tester.renderToImage();
    for (const Case& c : cases) EXPECT_GT(tk::test::fractionMatching(img, c.r, c.colour, 0.06), c.atLeast) << c.name;
    // The adjacent match is not the current colour; the gaps stay background.
    EXPECT_LT(tk::test::fractionMatching(img, area(0, x5, x10), current, 0.06), 0.05);
    EXPECT_LT(tk::test::fractionMatching(img, area(0, x10, x11), current, 0.06) +
                  tk::test::fractionMatching(img, area(0, x10, x11), other, 0.06),
              0.05);
    double x16 = xAt(h, 16);
    EXPECT_LT(tk::test::fractionMatching(img, area(1, x20 - x16 + 2, x25 - x16 - 2), other, 0.06), 0.05);
    // Below the text nothing is filled.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(g, 2 * kRow + 2, 300, 40), bg), 0.99);
  }
}

// A scroll to a line flashes it in the text colour (yellow when there is none), fading from 0.55
// to nothing in 800 ms.
TEST(CodeFieldHighlights, ScrollToLineFlashesTheLineAndTheFlashFades) {
  EditorTheme colourless = *test::lightTheme();
  colourless[QStringLiteral("root")].color.reset();
  struct Case {
    const char* name;
    EditorThemePtr theme;
    std::optional<tk::Color> flash;  // none: the theme's text colour
  } cases[] = {{"light", test::lightTheme(), std::nullopt},
               {"dark", test::darkTheme(), std::nullopt},
               {"no text colour", std::make_shared<EditorTheme>(colourless), tk::Color::fromARGB32(0xFFFFEB3B)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool dark = std::string_view(c.name) == "dark";
    FieldHarness h({360, 200});
    h.theme = c.theme;
    h.setText(test::numberedLines(200));
    Vsync vsync;
    tk::AnimationController flash(&vsync, tk::ms(800));
    pumpWithFlash(h, &flash);
    CodeFieldRenderer& f = h.field();
    f.scrollToLine(100);
    for (int i = 0; i < 26; ++i) h.tester.pump(tk::ms(16));  // the 300 ms scroll and the flash's start
    ASSERT_TRUE(flash.isAnimating());
    const tk::TextStyle root = h.theme->at(QStringLiteral("root"));
    double value = 0.55 * (1 - tk::curves::easeOut->transform(flash.value()));
    ASSERT_GT(value, 0.2);
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot())
                 .filePath(c.flash ? "scrivane_line_flash_colourless.png"
                                   : dark ? "scrivane_line_flash_dark.png" : "scrivane_line_flash_light.png"));
    double top = f.lines().lineTop(100) - h.vertical.offset();
    tk::Color band = tk::Color::lerp(*root.backgroundColor, c.flash ? *c.flash : *root.color, value);
    // Right of the text, across the line's whole height; the lines around stay background.
    tk::Rect right = tk::Rect::fromLTWH(f.gutterWidth() + 100, top + 1, 200, kRow - 2);
    EXPECT_GT(tk::test::fractionMatching(img, right, band, 0.05), 0.95);
    EXPECT_GT(tk::test::fractionMatching(img, right.shift({0, -kRow}), *root.backgroundColor), 0.99);
    EXPECT_GT(tk::test::fractionMatching(img, right.shift({0, kRow}), *root.backgroundColor), 0.99);
    // The gutter is not covered.
    EXPECT_LT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(2, top + 1, 4, kRow - 2), band, 0.02), 0.05);
    for (int i = 0; i < 60; ++i) h.tester.pump(tk::ms(16));
    img = h.tester.renderToImage();
    EXPECT_GT(tk::test::fractionMatching(img, right, *root.backgroundColor), 0.99);
  }
}

// Which bracket pair the caret shows: a bracket before the caret wins, an opening one after it
// comes next, a closing one after it never.
TEST(CodeFieldHighlights, BracketPairAtTheCaret) {
  FieldHarness h;
  // Line 1 starts at 8, line 2 at 16.
  h.setText(QStringLiteral("f(a)(b)\n{x [y]}\n)"));
  h.pump();
  h.tester.pump(tk::ms(600));  // past the pause the edit started
  CodeFieldRenderer& f = h.field();
  using Pair = std::optional<std::pair<int64_t, int64_t>>;
  struct Case {
    const char* name;
    int caret;
    Pair pair;
  } cases[] = {
      {"between a closing and an opening bracket", 4, std::make_pair(3, 1)},
      {"before an opening bracket", 1, std::make_pair(1, 3)},
      {"after the last closing bracket", 7, std::make_pair(6, 4)},
      {"before a closing bracket only", 13, std::nullopt},
      {"after a closing square bracket", 14, std::make_pair(13, 11)},
      {"after an unmatched bracket at the end", 17, std::nullopt},
      {"at the start of the document", 0, std::nullopt},
      {"no bracket near", 10, std::nullopt},
  };
  for (const Case& c : cases) {
    h.controller->setSelection(tk::TextSelection::collapsed(c.caret));
    EXPECT_EQ(f.bracketPairAtCursor(), c.pair) << c.name;
  }
  // A range selection shows no pair, and typing pauses it for 500 ms after the last key.
  h.controller->setSelection(tk::TextSelection::collapsed(4));
  h.controller->insertAtCurrentCursor(QStringLiteral(" "));
  h.tester.pump();
  EXPECT_TRUE(f.bracketHighlightPaused());
  EXPECT_EQ(f.bracketPairAtCursor(), Pair());
  h.tester.pump(tk::ms(300));
  h.controller->insertAtCurrentCursor(QStringLiteral(" "));
  h.tester.pump(tk::ms(300));
  EXPECT_TRUE(f.bracketHighlightPaused());  // 300 ms after the second key
  h.tester.pump(tk::ms(250));
  EXPECT_FALSE(f.bracketHighlightPaused());
  h.controller->setSelection(tk::TextSelection::collapsed(4));
  EXPECT_EQ(f.bracketPairAtCursor(), Pair(std::make_pair(3, 1)));
}

// Pictures of the bracket boxes, light and dark: an outline around both brackets of the pair,
// none around other characters, none while unfocused.
TEST(CodeFieldHighlights, BracketBoxesOutlineThePair) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FieldHarness h({320, 100});
    h.theme = dark ? test::darkTheme() : test::lightTheme();
    h.padding = tk::EdgeInsets::all(6);
    h.setText(QStringLiteral("call(alpha, beta)\nnext"));
    h.pump();
    h.focus.requestFocus();
    h.tester.pump(tk::ms(600));
    CodeFieldRenderer& f = h.field();
    double x4 = xAt(h, 4), x5 = xAt(h, 5), x16 = xAt(h, 16), x17 = xAt(h, 17), x1 = xAt(h, 1), x2 = xAt(h, 2);
    h.controller->setSelection(tk::TextSelection::collapsed(17));  // after ")"
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_brackets_dark.png" : "scrivane_brackets_light.png"));
    tk::Color bg = *h.theme->at(QStringLiteral("root")).backgroundColor;
    double left = f.gutterWidth() + 6, top = 6;
    // The box's top edge runs 1 px above the row, where no glyph reaches.
    auto topEdge = [&](double a, double b) { return tk::Rect{left + a, top - 1.6, left + b, top - 0.4}; };
    EXPECT_GT(inkOf(img, topEdge(x4, x5), bg), 0.6) << "(";
    EXPECT_GT(inkOf(img, topEdge(x16, x17), bg), 0.6) << ")";
    EXPECT_LT(inkOf(img, topEdge(x1 + 1, x2 - 1), bg), 0.05) << "a letter";
    h.focus.unfocus();
    h.tester.pump();
    ASSERT_FALSE(h.focus.hasFocus());
    f.markNeedsPaint();  // the view repaints on focus changes through its caret blink
    h.tester.pump();
    img = h.tester.renderToImage();
    EXPECT_LT(inkOf(img, topEdge(x4, x5), bg), 0.05) << "unfocused";
  }
}

// Handles sit below the selection's ends, left of the start and right of the end, and take
// presses even outside the field.
TEST(CodeFieldHighlights, SelectionHandlesAreHitOutsideTheField) {
  FieldHarness h({300, 20});
  h.setText(QStringLiteral("select me"));
  h.pump();
  CodeFieldRenderer& f = h.field();
  double g = f.gutterWidth(), x6 = xAt(h, 6);
  h.controller->setSelection(tk::TextSelection::collapsed(3));
  h.tester.pump();
  EXPECT_FALSE(f.startHandleRect());
  EXPECT_FALSE(f.endHandleRect());
  h.controller->setSelection(tk::TextSelection::range(6, 0));
  h.tester.pump();
  ASSERT_TRUE(f.startHandleRect());
  ASSERT_TRUE(f.endHandleRect());
  double radius = kRow / 2, side = 2.4 * radius;
  tk::Rect start = *f.startHandleRect(), end = *f.endHandleRect();
  EXPECT_NEAR(start.width(), side, 1e-9);
  EXPECT_NEAR(start.center().dx, g - 7, 1e-6);
  EXPECT_NEAR(start.center().dy, kRow + radius, 1e-6);
  EXPECT_NEAR(end.center().dx, g + x6 + 7, 1e-6);
  struct Case {
    const char* name;
    tk::Offset at;
    bool hit;
  } cases[] = {
      {"end handle below the field", end.center(), true},
      {"start handle below the field", {start.center().dx, start.bottom - 1}, true},
      {"below the field between the handles", {end.right + 20, end.center().dy}, false},
      {"inside the field", {100, 10}, true},
  };
  ASSERT_GT(end.center().dy, f.size.height);
  for (const Case& c : cases) {
    tk::HitTestResult r;
    EXPECT_EQ(f.hitTest(r, c.at), c.hit) << c.name;
  }
}

struct JsPalette {
  uint32_t root, background, keyword, comment;
};
const JsPalette kJsLight{0xFF383A42, 0xFFFAFAFA, 0xFFA626A4, 0xFFA0A1A7};
const JsPalette kJsDark{0xFFABB2BF, 0xFF282C34, 0xFFC678DD, 0xFF5C6370};

EditorThemePtr jsTheme(const JsPalette& p) {
  auto t = std::make_shared<EditorTheme>();
  tk::TextStyle keyword, comment, root;
  keyword.color = tk::Color::fromARGB32(p.keyword);
  comment.color = tk::Color::fromARGB32(p.comment);
  root.color = tk::Color::fromARGB32(p.root);
  root.backgroundColor = tk::Color::fromARGB32(p.background);
  (*t)[QStringLiteral("keyword")] = keyword;
  (*t)[QStringLiteral("comment")] = comment;
  (*t)[QStringLiteral("root")] = root;
  return t;
}

void pumpHighlighted(FieldHarness& h) {
  CodeFieldConfig c = h.config();
  c.language = QStringLiteral("javascript");
  c.highlighterFactory = syntaxHighlighterFactory();
  auto scroll = tk::mk<tk::TwoAxisScrollable>([c](tk::BuildContext&, tk::ScrollPosition* v, tk::ScrollPosition* hz) {
    return tk::mk<CodeViewport>(v, hz, false, tk::mk<CodeField>(c));
  });
  scroll->verticalController = &h.vertical;
  scroll->horizontalController = &h.horizontal;
  h.tester.pumpView(tk::mk<tk::Focus>(scroll, &h.focus));
}

// Flushes the line buffer and lets the background batches come back.
void settle(FieldHarness& h) {
  h.tester.pump(tk::ms(150));
  for (int i = 0; i < 4; ++i) {
    h.tester.loop().waitForWorkers();
    h.tester.loop().runUntilIdle();
    h.tester.pump();
  }
}

// Each line is styled from its own text: opening a block comment above unchanged lines leaves
// their keywords as they were, and the edited lines take their own new colours. Light and dark.
TEST(CodeFieldSyntax, LinesBelowAnEditedLineKeepTheirColours) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const JsPalette& p = dark ? kJsDark : kJsLight;
    FieldHarness h({360, 100});
    h.theme = jsTheme(p);
    h.setText(QStringLiteral("let a = 1;\nlet b = 2;\nlet c = 3;"));
    pumpHighlighted(h);
    settle(h);
    CodeFieldRenderer& f = h.field();
    // Ink of a colour on the word "let" of a line (`skip` characters in); anti-aliased edges
    // of one colour pass near others, so colours are compared with each other.
    auto word = [&](const QImage& img, int line, uint32_t argb, int skip = 0) {
      int start = h.controller->getLineStartOffset(line) + skip;
      double x0 = xAt(h, start), x1 = xAt(h, start + 3);
      tk::Rect let{f.gutterWidth() + x0, line * kRow + 2, f.gutterWidth() + x1, (line + 1) * kRow - 2};
      return tk::test::fractionMatching(img, let, tk::Color::fromARGB32(argb), 0.06);
    };
    auto shows = [&](const QImage& img, int line, uint32_t argb, uint32_t other, int skip = 0) {
      double a = word(img, line, argb, skip), b = word(img, line, other, skip);
      EXPECT_GT(a, 0.04) << line;
      EXPECT_GT(a, 4 * b) << line;
    };
    QImage before = h.tester.renderToImage();
    for (int line : {1, 2}) shows(before, line, p.keyword, p.comment);
    h.controller->replaceRange(0, 0, QStringLiteral("/*"));
    settle(h);
    QImage opened = h.tester.renderToImage();
    opened.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_comment_opened_dark.png" : "scrivane_comment_opened_light.png"));
    shows(opened, 0, p.comment, p.keyword, 2);
    for (int line : {1, 2}) shows(opened, line, p.keyword, p.comment);
    // "*/" at the start of the last line: "*/let c" still shows its keyword.
    h.controller->replaceRange(h.controller->getLineStartOffset(2), h.controller->getLineStartOffset(2),
                               QStringLiteral("*/"));
    settle(h);
    QImage closed = h.tester.renderToImage();
    closed.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_comment_closed_dark.png" : "scrivane_comment_closed_light.png"));
    shows(closed, 1, p.keyword, p.comment);
    shows(closed, 2, p.keyword, p.comment, 2);
  }
}

// The gutter is kept as it was while it draws the same: typing inside a line damages only the
// text area; a change of the selected line, a scroll or a new digit redraws the gutter too.
TEST(CodeFieldLayers, TheGutterIsRasterisedOnlyWhenItChanges) {
  FieldHarness h({400, 200});
  h.setText(test::numberedLines(50));
  h.pump();
  h.focus.requestFocus();
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(3) + 2));
  h.tester.pump();
  h.tester.pump();
  CodeFieldRenderer& f = h.field();
  QRect gutter = QRect(0, 0, int(f.gutterWidth()) - 1, 200);
  auto gutterDamaged = [&] { return h.tester.binding().lastDamage().intersects(gutter); };
  auto caretTo = [&](int line) {
    h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(line)));
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool damaged;
  } steps[] = {
      {"a character typed", [&] { h.controller->insertAtCurrentCursor(QStringLiteral("x")); }, false},
      {"the buffer flushed", [&] { h.tester.pump(tk::ms(150)); }, false},
      {"the caret moved within the line", [&] { caretTo(3); }, false},
      {"the caret moved to another line", [&] { caretTo(5); }, true},
      {"scrolled", [&] { h.vertical.jumpTo(30); }, true},
  };
  for (const Step& st : steps) {
    st.act();
    h.tester.pump();
    EXPECT_EQ(gutterDamaged(), st.damaged) << st.name;
  }
  // What stays on screen is the gutter as drawn: numbers in the faint and the strong colour.
  QImage img = h.tester.renderToImage();
  const tk::TextStyle root = h.theme->at(QStringLiteral("root"));
  tk::Rect numbers = tk::Rect::fromLTWH(0, 20, f.gutterWidth(), 150);
  EXPECT_LT(tk::test::fractionMatching(img, numbers, *root.backgroundColor), 0.97);
}

}  // namespace
}  // namespace scrivane
