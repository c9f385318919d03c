// Text layout: fonts and fallbacks, tabular figures, ellipsis, metrics and positions; editable
// text: keys, selection, formatters, the input-method proxy, clipboard and forms.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/font_registry.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_position.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/services/text_editing.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include <QFontDatabase>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {
// Measures and edits text in a real font, so most expectations compare one layout with another or
// count pixels of a colour instead of relying on stored widths. The layout tests drive a
// TextPainter directly: configure it, lay it out, then read its metrics. The paint, editing and
// form tests pump a view into a Tester, send it keys, pointer or input-method events, and read
// back pixels, the shared controller or the form's state. Font and clipboard registrations are
// process-wide, so tests that read or replace them compare relative values or clear up after
// themselves.
TextStyle dejavu(double size = 14) {
  TextStyle s;
  s.families = QStringList{"DejaVu Sans"};
  s.fontSize = size;
  return s;
}
// Both sides of a width comparison come through here with the same default constraints, so a
// difference can only come from the text or the style.
double widthOf(const QString& text, TextStyle s) {
  TextPainter p(TextSpan(text, s));
  p.layout();
  return p.width();
}
}  // namespace

TEST(TextLayout, MissingFamiliesFallBackToTheNextOne) {
  test::ensureApplication();
  TextStyle missing = dejavu();
  missing.families = QStringList{"No Such Font 123", "DejaVu Sans"};
  // The absent family is listed first, so equal widths show that the second entry was really used
  // for every glyph.
  EXPECT_NEAR(widthOf("Hello world", missing), widthOf("Hello world", dejavu()), 0.01);
  // An alias maps a logical family to an installed one.
  FontRegistry::setAlias("AppMono", "DejaVu Sans Mono");
  TextStyle mono = dejavu();
  mono.families = QStringList{"AppMono"};
  // In a fixed-width font four narrow and four wide letters take the same room. The next check is
  // the control: the proportional font separates the same strings by more than 5, so an alias that
  // resolved to it would fail here.
  EXPECT_NEAR(widthOf("iiii", mono), widthOf("WWWW", mono), 1.5);  // the W overhangs its advance a little
  EXPECT_GT(widthOf("WWWW", dejavu()), widthOf("iiii", dejavu()) + 5);
}

// New system fonts start a new font count and tell every listener still registered, also one
// that a listener removes while they are told.
TEST(FontRegistryListeners, SystemFontChangesReachTheListeners) {
  int first = 0, second = 0;
  // Declared before the first listener because that lambda captures it by reference. It gets its
  // real value only when the second listener is added, which must happen before the fonts change.
  int secondToken = 0;
  const int firstToken = FontRegistry::addSystemFontsListener([&] {
    ++first;
    // Removes the second listener in the middle of the round that would have reached it. It must
    // then not be called, so `second` stays 0.
    FontRegistry::removeSystemFontsListener(secondToken);
  });
  secondToken = FontRegistry::addSystemFontsListener([&] { ++second; });
  // The count belongs to the whole process and earlier tests may have raised it, so only the step
  // of one is checked.
  const int before = FontRegistry::generation();
  FontRegistry::systemFontsChanged();
  EXPECT_EQ(FontRegistry::generation(), before + 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  FontRegistry::removeSystemFontsListener(firstToken);
  FontRegistry::systemFontsChanged();
  EXPECT_EQ(first, 1);
  // Loading a font file starts a new count but is no change of the system's fonts.
  FontRegistry::fontsChanged();
  EXPECT_EQ(first, 1);
}

TEST(TextLayout, TabularFiguresGiveEveryDigitTheSameAdvance) {
  test::ensureApplication();
  TextStyle prop = dejavu(20);
  TextStyle tab = prop;
  tab.tabularFigures = true;
  // Inter's digits are proportional by default (fonts-inter): "1" is much narrower than "8".
  ASSERT_TRUE(QFontDatabase::hasFamily("Inter")) << "install fonts-inter (scripts/packages.txt)";
  prop.families = tab.families = QStringList{"Inter"};
  // Shows first that the font's plain digits differ by more than one unit each (4.0 over four
  // digits). Without that gap the equal widths below would prove nothing about the tabular
  // setting.
  EXPECT_GT(widthOf("8888", prop) - widthOf("1111", prop), 4.0);
  double w1 = widthOf("1111", tab), w8 = widthOf("8888", tab), w10 = widthOf("1010", tab);
  EXPECT_NEAR(w1, w8, 0.05);
  EXPECT_NEAR(w10, w8, 0.05);
  // Tabular digits may gain room but must not be squeezed below their proportional advance; the
  // 0.01 only absorbs rounding.
  for (QString d : {"0000", "1111", "4444", "8888"}) EXPECT_GE(widthOf(d, tab) + 0.01, widthOf(d, prop));
  // Letters are untouched; a column of amounts lines up on its right edge.
  EXPECT_NEAR(widthOf("ab", tab), widthOf("ab", prop), 0.01);
  // The dollar sign and the point are common to both strings, so equal totals mean that the digits
  // alone line up.
  EXPECT_NEAR(widthOf("$1.11", tab), widthOf("$8.88", tab), 0.05);
  // Carets still advance digit by digit.
  TextPainter p(TextSpan("12:34", tab));
  p.layout();
  EXPECT_LT(p.getOffsetForCaret({1}).dx, p.getOffsetForCaret({2}).dx);
  // Offset 3 in "12:34" lies just before the "3". A point half a unit to the right of that caret
  // is still nearer to it than to the next one, so it maps back to 3, not 4.
  EXPECT_EQ(p.getPositionForOffset({p.getOffsetForCaret({3}).dx + 0.5, 5}).offset, 3);
}

TEST(TextLayout, EllipsisAndMaxLines) {
  test::ensureApplication();
  TextPainter p(TextSpan("The quick brown fox jumps over the lazy dog", dejavu()));
  p.setMaxLines(1);
  p.setEllipsis(QString(QChar(0x2026)));
  p.layout(0, 120);
  EXPECT_TRUE(p.didExceedMaxLines());
  EXPECT_TRUE(p.displayedText().endsWith(QChar(0x2026)));
  EXPECT_LE(p.width(), 120.0);
  EXPECT_EQ(p.lineCount(), 1);
  // The counterpart: with the same limits, a text that fits is shown unchanged and reports no
  // overflow.
  TextPainter q(TextSpan("short", dejavu()));
  q.setMaxLines(1);
  q.setEllipsis(QString(QChar(0x2026)));
  q.layout(0, 120);
  EXPECT_FALSE(q.didExceedMaxLines());
  EXPECT_EQ(q.displayedText(), "short");
  // Just too narrow for two words: the cut falls inside the second word, not at the first one's end.
  TextPainter whole(TextSpan("Stand-in panel", dejavu()));
  whole.layout(0, kInfinity);
  TextPainter cut(TextSpan("Stand-in panel", dejavu()));
  cut.setMaxLines(1);
  cut.setEllipsis(QString(QChar(0x2026)));
  // One unit less than the measured full width forces the cut whatever the font's exact metrics
  // are. A fixed number could stop forcing it with another font release.
  cut.layout(0, whole.width() - 1);
  EXPECT_TRUE(cut.didExceedMaxLines());
  EXPECT_TRUE(cut.displayedText().startsWith("Stand-in pa")) << cut.displayedText().toStdString();
  EXPECT_LE(cut.width(), whole.width() - 1);
}

// Laying out again at another width gives what a first layout at that width gives, whether the
// lines stay (wider, or narrower but still fitting) or break differently.
TEST(TextLayout, AnotherWidthGivesWhatAFirstLayoutThereGives) {
  test::ensureApplication();
  const struct {
    const char* text;
    TextAlign align;
    std::optional<int> maxLines;
  } cases[] = {
      {"alpha beta gamma", TextAlign::left, std::nullopt},
      {"alpha beta gamma", TextAlign::right, std::nullopt},
      {"alpha beta\ngamma delta", TextAlign::center, std::nullopt},
      {"alpha beta gamma delta", TextAlign::left, 1},
  };
  // The order matters, because each layout of the reused painter starts from what the previous one
  // left. The list narrows, widens and returns to 400 twice, so lines broken at 60 or 90 must be
  // joined again.
  const double widths[] = {400, 300, 60, 400, 1000, 140, 90, 400};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Builds the reused and the fresh painters from the same settings, so they can differ only in
    // their layout history.
    auto painter = [&] {
      auto p = std::make_unique<TextPainter>(TextSpan(c.text, dejavu()));
      p->setTextAlign(c.align);
      if (c.maxLines) {
        p->setMaxLines(*c.maxLines);
        p->setEllipsis(QString(QChar(0x2026)));
      }
      return p;
    };
    // Made once per case, outside the width loop, so that it carries its earlier layouts along;
    // `first` is made anew for each width.
    auto reused = painter();
    for (double w : widths) {
      SCOPED_TRACE(w);
      reused->layout(0, w);
      auto first = painter();
      first->layout(0, w);
      EXPECT_EQ(reused->lineCount(), first->lineCount());
      EXPECT_DOUBLE_EQ(reused->width(), first->width());
      EXPECT_DOUBLE_EQ(reused->height(), first->height());
      EXPECT_EQ(reused->displayedText(), first->displayedText());
      // The caret's x also shows the shift from right or centre alignment, which depends on the
      // new width and could go stale while the line count and height still agree.
      EXPECT_DOUBLE_EQ(reused->getOffsetForCaret({1}).dx, first->getOffsetForCaret({1}).dx);
    }
  }
}

TEST(TextLayout, MetricsPositionsAndBoxes) {
  test::ensureApplication();
  TextStyle s = dejavu(16);
  s.height = 2.0;
  TextPainter p(TextSpan("alpha beta\ngamma", s));
  p.layout(0, 400);
  auto lines = p.computeLineMetrics();
  ASSERT_EQ(lines.size(), 2u);
  // Font size 16 times height factor 2.0 gives 32 for a line, and 64 for the two lines.
  EXPECT_NEAR(lines[0].height, 32, 0.01);  // the height factor sets the line height
  EXPECT_NEAR(p.height(), 64, 0.01);
  EXPECT_NEAR(p.alphabeticBaseline(), lines[0].baseline, 0.01);
  // Ranges exclude their end: in "alpha beta" the space is at 5, so 6 to 10 is "beta". It lies on
  // one line and therefore gives one box.
  auto boxes = p.getBoxesForRange(6, 10);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].rect.left, p.getOffsetForCaret({6}).dx, 0.01);
  EXPECT_EQ(p.getPositionForOffset({1, 40}).offset, 11);  // second line start
  EXPECT_EQ(p.getWordBoundary(7), (TextRange{6, 10}));
  // One unit right of caret 2 is inside the "p" of "alpha", whose cluster covers 2 to 3.
  auto g = p.getClosestGlyphForOffset({p.getOffsetForCaret({2}).dx + 1, 5});
  ASSERT_TRUE(g);
  EXPECT_EQ(g->cluster, (TextRange{2, 3}));
  // Graphemes: a flag is one cluster of four UTF-16 units.
  QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
  EXPECT_EQ(TextPainter::graphemeCount("a" + flag + "b"), 3);
  // The flag starts at 1 and takes four units, so the next boundary is 5; stepping by code point
  // would stop at 3, inside the flag.
  EXPECT_EQ(TextPainter::nextGrapheme("a" + flag, 1), 5);
}

TEST(TextPaint, TextAppearsInItsColourWithDecorations) {
  Tester t({200, 60});
  TextStyle s = dejavu(30);
  s.color = colors::blue;
  s.decoration = TextDecoration::underline;
  s.decorationColor = colors::red;
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<Text>("Wg", s)));
  auto img = t.renderToImage();
  Rect r = t.globalRect(test::byType<RichText>());
  // Glyphs and underline have different colours so that each can be found on its own. The
  // thresholds are low because strokes cover little of the box, and a thin line even less.
  EXPECT_GT(test::fractionMatching(img, r, colors::blue, 0.2), 0.05);
  EXPECT_GT(test::fractionMatching(img, r, colors::red, 0.2), 0.005);
}

// A text aligned within a wider box draws its decoration and background under its glyphs,
// wherever the alignment puts them.
TEST(TextPaint, DecorationsAndBackgroundsFollowTheAlignment) {
  struct Case {
    const char* name;
    TextAlign align;
    double shift;  // the share of the free width left of the glyphs
  };
  for (const Case c : {Case{"left", TextAlign::left, 0.0}, Case{"center", TextAlign::center, 0.5},
                       Case{"end", TextAlign::end, 1.0}}) {
    SCOPED_TRACE(c.name);
    Tester t({400, 60});
    TextStyle s = dejavu(30);
    s.color = colors::blue;
    s.decoration = TextDecoration::lineThrough;
    s.decorationColor = colors::red;
    s.backgroundColor = colors::green;
    auto text = mk<Text>("Wg", s);
    text->textAlign = c.align;
    t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(300, 60, text)));
    auto img = t.renderToImage();
    const Rect box = t.globalRect(test::byType<RichText>());
    const double width = TextPainter::measure("Wg", s);
    // Places the expected glyph rectangle by hand. If the glyphs were 50 wide in the 300 box, 250
    // would be free: left starts at 0, center at 125 and end at 250 from the box's left edge.
    const double from = box.left + (box.width() - width) * c.shift;
    const Rect glyphs = Rect::fromLTWH(from, box.top, width, box.height());
    EXPECT_GT(test::fractionMatching(img, glyphs, colors::red, 0.2), 0.005);
    EXPECT_GT(test::fractionMatching(img, glyphs, colors::green, 0.2), 0.05);
  }
}

namespace {
// Holds the state that a field's view only points to. The view gets the addresses of the
// controller and the focus node, so a Field must be declared before its Tester and is then
// destroyed after it.
struct Field {
  TextEditingController controller;
  FocusNode focus{"field"};
  // Builds a new view on the same controller and node at each call, so pumping a second one keeps
  // the text and the focus. `configure` runs last and can override the defaults set here.
  std::shared_ptr<EditableText> view(std::function<void(EditableText&)> configure = {}) {
    auto e = mk<EditableText>(&controller, &focus);
    e->style = dejavu();
    e->selectionColor = colors::blue;
    if (configure) configure(*e);
    return e;
  }
};
}  // namespace

TEST(Editable, TypingKeysAndSelection) {
  Field f;  // outlives the tester
  Tester t({300, 100});
  std::vector<QString> changes;
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(300, 40, f.view([&](EditableText& e) {
    e.onChanged = [&](const QString& s) { changes.push_back(s); };
  }))));
  t.tap(test::byType<EditableText>());
  t.pump();
  ASSERT_TRUE(f.focus.hasPrimaryFocus());
  for (QString ch : {"h", "e", "l", "l", "o"}) t.sendKey(0, {}, ch);
  EXPECT_EQ(f.controller.text(), "hello");
  t.sendKey(Qt::Key_Left, Qt::ShiftModifier);
  t.sendKey(Qt::Key_Left, Qt::ShiftModifier);
  // The base stays at 5, where the selection began, and only the extent moves left, to 3. The "p"
  // typed next replaces "lo", which gives "help".
  EXPECT_EQ(f.controller.selection(), (TextSelection{5, 3}));
  t.sendKey(0, {}, "p");
  EXPECT_EQ(f.controller.text(), "help");
  t.sendKey(Qt::Key_Backspace);
  t.sendKey(Qt::Key_Home);
  t.sendKey(Qt::Key_Delete);
  EXPECT_EQ(f.controller.text(), "el");
  // Backspace made "hel" and Delete at the start made "el". One undo takes back only the Delete,
  // and the redo below applies it again.
  t.sendKey(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.controller.text(), "hel");
  t.sendKey(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(f.controller.text(), "el");
  EXPECT_EQ(changes.back(), "el");
  // Enter submits a one-line field.
  QString submitted;
  // Swaps in a view with another callback without a new tap. Return still submits "el", so text
  // and focus have survived the change.
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(300, 40, f.view([&](EditableText& e) {
    e.onSubmitted = [&](const QString& s) { submitted = s; };
  }))));
  t.sendKey(Qt::Key_Return);
  EXPECT_EQ(submitted, "el");
}

TEST(Editable, FormattersAndLengthLimitTable) {
  struct Case { std::vector<FormatterPtr> fs; std::optional<int> maxLength; QString typed; QString expected; };
  std::vector<Case> cases = {
      {{FilteringTextInputFormatter::digitsOnly()}, {}, "a1b2c3", "123"},
      {{std::make_shared<FilteringTextInputFormatter>(QRegularExpression("[0-9a-fA-F]"), true)}, {}, "0xFFzz", "0FF"},
      {{FilteringTextInputFormatter::wholeMatch(QRegularExpression("^\\d*\\.?\\d{0,2}$"))}, {}, "12.345", "12.34"},
      {{}, 3, "abcdef", "abc"},
      {{std::make_shared<FunctionFormatter>([](const TextEditingValue&, const TextEditingValue& n) {
         TextEditingValue v = n;
         // Changes only the text of the copied value, so the selection is carried over.
         // Upper-casing these letters keeps the length, so its offsets still fit.
         v.text = n.text.toUpper();
         return v;
       })}, 4, "hello", "HELL"},
  };
  for (auto& c : cases) {
    Field f;  // outlives the tester
    Tester t({300, 100});
    t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(300, 40, f.view([&](EditableText& e) {
      e.inputFormatters = c.fs;
      e.maxLength = c.maxLength;
    }))));
    f.focus.requestFocus();
    t.pump();
    // Each character is an edit of its own that passes the formatters. For "12.345" the text
    // "12.34" is already accepted when the "5" arrives, and that edit alone is refused.
    for (QChar ch : c.typed) t.sendKey(0, {}, QString(ch));
    EXPECT_EQ(f.controller.text(), c.expected) << c.typed.toStdString();
  }
  // The limit counts grapheme clusters, not UTF-16 units.
  LengthLimitingTextInputFormatter lim(2);
  QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
  // Two flags of four units and the "x" make nine units but three clusters. A limit of 2 keeps
  // both flags, eight units in all.
  auto v = lim.formatEditUpdate({}, {flag + flag + "x", TextSelection::collapsed(9)});
  EXPECT_EQ(v.text, flag + flag);
}

TEST(Editable, InputMethodComposingAndCommit) {
  Field f;  // outlives the tester
  Tester t({300, 100});
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(300, 40, f.view())));
  f.focus.requestFocus();
  t.pump();
  auto* proxy = TextInputProxy::instance();
  ASSERT_NE(proxy->client(), nullptr);
  t.imePreedit("ni");
  EXPECT_EQ(f.controller.text(), "ni");
  EXPECT_EQ(f.controller.value().composing, (TextRange{0, 2}));
  // A new preedit replaces the one before; appending would give "ninih". The commit below replaces
  // it in the same way and ends the composing range.
  t.imePreedit("nih");
  EXPECT_EQ(f.controller.text(), "nih");
  t.imeCommit(QString::fromUtf8("你好"));
  EXPECT_EQ(f.controller.text(), QString::fromUtf8("你好"));
  EXPECT_FALSE(f.controller.value().composing.isValid());
  EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(2));
  // Queries answer from the value.
  EXPECT_EQ(proxy->query(Qt::ImSurroundingText).toString(), QString::fromUtf8("你好"));
  EXPECT_EQ(proxy->query(Qt::ImCursorPosition).toInt(), 2);
  // A replacement relative to the cursor (autocorrect): replace the char before the caret.
  t.imeCommit("X", -1, 1);
  EXPECT_EQ(f.controller.text(), QString::fromUtf8("你X"));
  // Losing focus detaches the proxy.
  f.focus.unfocus();
  t.pump();
  EXPECT_EQ(proxy->client(), nullptr);
}

TEST(Editable, ClipboardAndMouseSelection) {
  Field f;  // outlives the tester
  Tester t({300, 100});
  // Keeps the copied text in memory, where the test can read it and make a paste fail. It is
  // installed for the whole process, hence the uninstall at the end.
  auto clip = std::make_shared<FakeClipboard>();
  Clipboard::install(clip);
  f.controller.setText("alpha beta");
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(300, 40, f.view())));
  Rect r = t.globalRect(test::byType<EditableText>());
  t.doubleTap(test::byType<EditableText>());  // selects the word under the pointer
  t.pump();
  auto sel = f.controller.selection();
  EXPECT_FALSE(sel.isCollapsed());
  t.sendKey(Qt::Key_A, Qt::ControlModifier);
  t.sendKey(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip->contents, QString("alpha beta"));
  // Collapses the select-all from above. Otherwise the paste would replace the text instead of
  // adding to it.
  t.sendKey(Qt::Key_End);
  t.sendKey(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.controller.text(), "alpha betaalpha beta");
  // A failed paste loses nothing.
  clip->failNext = true;
  t.sendKey(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.controller.text(), "alpha betaalpha beta");
  // Dragging selects from the press point.
  f.controller.setText("alpha beta");
  t.pump();
  // Pressing one unit inside the left edge puts the base at 0. How many letters 60 units cover
  // depends on the font, so the extent only has a lower bound.
  t.dragFrom({r.left + 1, r.center().dy}, {60, 0}, PointerDeviceKind::mouse, 6);
  EXPECT_EQ(f.controller.selection().baseOffset, 0);
  EXPECT_GT(f.controller.selection().extentOffset, 2);
  Clipboard::install(nullptr);
}

TEST(Editable, CaretBlinksAndSelectionShowsOnlyWhenFocused) {
  Field f;  // outlives the tester
  Tester t({200, 40});
  f.controller.setText("abc");
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(200, 30, f.view([](EditableText& e) { e.cursorColor = colors::red; }))));
  // Renders the view afresh at each call and counts only the caret's colour, so the text and its
  // selection do not affect the result.
  auto caretPixels = [&] { return test::fractionMatching(t.renderToImage(), Rect::fromLTWH(0, 0, 200, 30), colors::red, 0.1); };
  EXPECT_EQ(caretPixels(), 0);
  f.focus.requestFocus();
  t.pump();
  EXPECT_GT(caretPixels(), 0);
  // The caret shows as soon as the field has focus and then changes every 500 ms: hidden at 500,
  // back at 1000.
  t.pump(ms(500));
  EXPECT_EQ(caretPixels(), 0);
  t.pump(ms(500));
  EXPECT_GT(caretPixels(), 0);
}

TEST(Forms, ValidateSaveAndReset) {
  Tester t({100, 100});
  auto formKey = globalKey<FormState>();
  QString saved;
  auto field = mk<FormField<QString>>();
  field->initialValue = "x";
  field->validator = [](const QString& v) -> std::optional<QString> {
    if (v.isEmpty()) return QString("Required");
    return std::nullopt;
  };
  field->onSaved = [&](const QString& v) { saved = v; };
  // Filled in by the builder, so it is usable only after the first pump and while the field stays
  // mounted.
  FormFieldState<QString>* fs = nullptr;
  field->builder = [&](BuildContext&, FormFieldState<QString>& s) -> ViewPtr {
    fs = &s;
    // Shows the error in place of the value, which lets the finder see a failed validation as
    // plain text.
    return mk<Text>(s.errorText().value_or(s.value()));
  };
  t.pumpView(keyed(formKey, mk<Form>(field)));
  EXPECT_TRUE(formKey->currentState()->validate());
  fs->didChange("");
  EXPECT_FALSE(formKey->currentState()->validate());
  // The error text appears only once the field is built again, so the finder needs this pump.
  t.pump();
  EXPECT_TRUE(t.exists(test::byText("Required")));
  fs->didChange("y");
  formKey->currentState()->save();
  EXPECT_EQ(saved, "y");
  formKey->currentState()->reset();
  t.pump();
  EXPECT_EQ(fs->value(), "x");
}
