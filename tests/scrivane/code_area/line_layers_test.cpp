// The code field's lines as layers of their own, kept while they draw the same: after every kind
// of change the frame drawn over the last one is what the field built anew draws, and a keystroke
// inside a line rasterises only the rows around it.
#include "tests/support/gallery.h"
#include "platform/toolkit/testing/pictures.h"
#include "scrivane/syntax_highlighter.h"
#include "tests/scrivane/code_area/field_harness.h"
#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

namespace scrivane {
namespace {

using test::FieldHarness;
constexpr double kRow = 16.8;

// Blocks to fold, lines to wrap and YAML to highlight, longer than the view.
QString document() {
  QStringList lines;
  for (int block = 0; block < 6; ++block) {
    lines << QStringLiteral("proxies-%1:").arg(block) << QStringLiteral("  - name: node %1").arg(block)
          << QStringLiteral("    port: %1").arg(443 + block) << QStringLiteral("    udp: true");
  }
  lines << QStringLiteral("rules:") << QStringLiteral("  - MATCH,DIRECT");
  return lines.join(u'\n');
}

// The light theme with colours for the YAML scopes, so that highlighting shows.
EditorThemePtr yamlTheme(bool dark) {
  auto t = std::make_shared<EditorTheme>(*(dark ? test::darkTheme() : test::lightTheme()));
  auto colour = [&](const char* scope, uint32_t argb) {
    tk::TextStyle s;
    s.color = tk::Color::fromARGB32(argb);
    (*t)[QString::fromUtf8(scope)] = s;
  };
  colour("attr", dark ? 0xFFE06C75 : 0xFFE45649);
  colour("string", dark ? 0xFF98C379 : 0xFF50A14F);
  colour("number", dark ? 0xFFD19A66 : 0xFF986801);
  colour("literal", dark ? 0xFF56B6C2 : 0xFF0184BC);
  colour("bullet", dark ? 0xFFC678DD : 0xFFA626A4);
  return t;
}

// The harness's field, highlighted as YAML when asked.
void pumpField(FieldHarness& h, bool highlighted) {
  CodeFieldConfig c = h.config();
  if (highlighted) {
    c.language = QStringLiteral("yaml");
    c.highlighterFactory = syntaxHighlighterFactory();
  }
  bool wrap = h.lineWrap;
  auto scroll = tk::mk<tk::TwoAxisScrollable>([c, wrap](tk::BuildContext&, tk::ScrollPosition* v, tk::ScrollPosition* hz) {
    return tk::mk<CodeViewport>(v, hz, wrap, tk::mk<CodeField>(c));
  });
  scroll->verticalController = &h.vertical;
  scroll->horizontalController = &h.horizontal;
  h.tester.pumpView(tk::mk<tk::Focus>(scroll, &h.focus));
  h.tester.pump();
}

// Flushes the line buffer, lets the highlight batches come back and the bracket pause end.
void settle(FieldHarness& h) {
  h.tester.pump(tk::ms(150));
  for (int i = 0; i < 4; ++i) {
    h.tester.loop().waitForWorkers();
    h.tester.loop().runUntilIdle();
    h.tester.pump(tk::ms(300));
  }
}

// The field built anew over the same controller, scrolled and focused as it was, settled.
QImage freshRender(FieldHarness& h, bool highlighted) {
  double v = h.vertical.offset(), hz = h.horizontal.offset();
  h.tester.pumpView(tk::mk<tk::SizedBox>(0, 0));
  h.tester.pump();
  pumpField(h, highlighted);
  h.vertical.jumpTo(v);
  h.horizontal.jumpTo(hz);
  h.focus.requestFocus();
  h.tester.pump();
  // The bare field does not follow its focus node (the view's caret blink does): paint it focused.
  h.field().markNeedsPaint();
  settle(h);
  return h.tester.renderToImage();
}

// The first row (of `rows` rows of `height` across the frame) where more than one pixel in a
// thousand differs from `want` by more than the tolerance; -1 when none does.
int firstDifferingRow(const QImage& got, const QImage& want, int rows, double height) {
  for (int r = 0; r < rows; ++r) {
    tk::Rect band = tk::Rect::fromLTWH(0, r * height, got.width() / got.devicePixelRatio(), height);
    int differing = 0, all = 0;
    double dpr = got.devicePixelRatio();
    for (int y = int(band.top * dpr); y < int(band.bottom * dpr) && y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x, ++all)
        if (!tk::test::colorsClose(tk::Color::fromARGB32(got.pixel(x, y)), tk::Color::fromARGB32(want.pixel(x, y)), 0.04))
          ++differing;
    if (all > 0 && differing * 1000 > all) return r;
  }
  return -1;
}

int caretAt(FieldHarness& h, int line, int column) {
  int at = h.controller->getLineStartOffset(line) + column;
  h.controller->setSelection(tk::TextSelection::collapsed(at));
  return at;
}

struct Change {
  const char* name;
  bool wrap = false;
  bool highlighted = false;
  std::function<void(FieldHarness&, bool dark)> act;
};

}  // namespace

// Every change a keystroke or the view brings: what stays on screen from earlier frames is what a
// field built anew shows, row by row, in the light and the dark theme.
TEST(CodeFieldLineLayers, EveryChangeShowsWhatAFreshFieldShows) {
  const Change changes[] = {
      {"a character typed inside a line", false, false,
       [](FieldHarness& h, bool) { h.controller->insertAtCurrentCursor(QStringLiteral("x")); }},
      {"a character deleted", false, false,
       [](FieldHarness& h, bool) {
         int at = h.controller->selection().baseOffset;
         h.controller->replaceRange(at - 1, at, QString());
       }},
      {"the caret moved to another line", false, false, [](FieldHarness& h, bool) { caretAt(h, 7, 3); }},
      {"a selection over three lines", false, false,
       [](FieldHarness& h, bool) {
         int from = h.controller->getLineStartOffset(2) + 4, to = h.controller->getLineStartOffset(5) + 6;
         h.controller->setSelection(tk::TextSelection(from, to));
       }},
      {"Enter: the lines below move down", false, false,
       [](FieldHarness& h, bool) { h.controller->insertAtCurrentCursor(QStringLiteral("\n")); }},
      {"a line joined to the one above: the lines below move up", false, false,
       [](FieldHarness& h, bool) {
         int at = h.controller->getLineStartOffset(4);
         h.controller->replaceRange(at - 1, at, QString());
       }},
      {"a line typed into wrapping onto more rows", true, false,
       [](FieldHarness& h, bool) {
         h.controller->insertAtCurrentCursor(QStringLiteral(" and a long tail that wraps over the width of the view"));
       }},
      {"a block folded", false, false,
       [](FieldHarness& h, bool) { ASSERT_TRUE(h.field().toggleFold(h.field().getOrComputeFoldRange(4))); }},
      {"scrolled by a line and a half", false, false, [](FieldHarness& h, bool) { h.vertical.jumpTo(1.5 * kRow); }},
      {"highlights arriving for lines below an edit", false, true,
       [](FieldHarness& h, bool) {
         caretAt(h, 24, 6);  // "rules:" turns the list below into a block of text
         h.controller->insertAtCurrentCursor(QStringLiteral(" |"));
       }},
      {"the theme changed", false, true,
       [](FieldHarness& h, bool dark) { h.theme = yamlTheme(!dark); }},
  };
  for (bool dark : {false, true}) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
      FieldHarness h({420, 300});
      h.theme = yamlTheme(dark);
      h.lineWrap = c.wrap;
      h.setText(document());
      pumpField(h, c.highlighted);
      h.focus.requestFocus();
      caretAt(h, 2, 6);
      settle(h);
      const QImage before = h.tester.renderToImage();
      c.act(h, dark);
      pumpField(h, c.highlighted);
      settle(h);
      const QImage got = h.tester.renderToImage();
      const int rows = int(std::ceil(300 / kRow));
      ASSERT_NE(firstDifferingRow(got, before, rows, kRow), -1) << "the change shows nothing";
      const QImage want = freshRender(h, c.highlighted);
      EXPECT_EQ(firstDifferingRow(got, want, rows, kRow), -1);
      if (c.name == changes[0].name) got.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_lines_dark.png" : "scrivane_lines_light.png"));
    }
  }
}

// A keystroke inside a line rasterises the rows of that line and of its neighbours (glyphs may
// reach over), not the rest of the text area; at both device pixel ratios.
TEST(CodeFieldLineLayers, AKeystrokeRasterisesOnlyTheRowsAroundItsLine) {
  for (double dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    FieldHarness h({420, 300});
    h.tester.setDevicePixelRatio(dpr);
    h.setText(document());
    pumpField(h, false);
    h.focus.requestFocus();
    caretAt(h, 8, 6);
    settle(h);
    h.controller->insertAtCurrentCursor(QStringLiteral("x"));
    h.tester.pump();
    const QRect damage = h.tester.binding().lastDamage().boundingRect();
    const double top = 7 * kRow, bottom = 10 * kRow;  // the line 8 and one row each side
    EXPECT_GE(damage.top(), int(std::floor((top - 1) * dpr)));
    EXPECT_LE(damage.bottom(), int(std::ceil((bottom + 1) * dpr)));
    EXPECT_FALSE(damage.isEmpty());
  }
}

}  // namespace scrivane
