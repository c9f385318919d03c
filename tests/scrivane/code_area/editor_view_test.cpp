// The editor view: styles, controller attachment, the scrollbar indicator, the completion layer,
// the keyboard, pointer gestures and typing through the input method.
#include "tests/support/gallery.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "scrivane/code_area/editor_view.h"
#include "scrivane/find.h"
#include "scrivane/undo.h"
#include "tests/scrivane/code_area/field_harness.h"
#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace scrivane {
namespace {

using test::numberedLines;
constexpr double kRow = 16.8;

// A view over a controller with its undo history and find controller, as the host builds it.
struct ViewHarness {
  explicit ViewHarness(tk::Size size = {400, 300}) : tester((test::loadNativeLibrary(), size)) {
    controller = std::make_unique<ScrivaneController>();
    undo = std::make_unique<UndoRedoController>();
    find = std::make_unique<FindController>(*controller);
  }
  ~ViewHarness() {
    tester.pumpView(tk::SizedBox::shrink());
    find->dispose();
    controller->dispose();
    undo->dispose();
  }
  void setText(const QString& text) {
    controller->replaceRange(0, controller->length(), text);
    undo->clear();
    controller->setSelection(tk::TextSelection::collapsed(0));
  }
  std::shared_ptr<Scrivane> view(ScrivaneController* c = nullptr) {
    auto v = tk::mk<Scrivane>(c ? c : controller.get());
    v->findController = find.get();
    v->undoController = undo.get();
    v->verticalScrollController = &vertical;
    v->editorTheme = test::lightTheme();
    v->readOnly = readOnly;
    v->onContextMenu = [this](tk::BuildContext&, const ScrivaneContextMenuRequest& r) { menus.push_back(r); };
    v->suggestionPopupBuilder = [this](tk::BuildContext&, const ScrivaneSuggestionDetails& d) {
      ++popups;
      return tk::SizedBox::shrink();
    };
    return v;
  }
  void pump(ScrivaneController* c = nullptr) {
    tester.pumpView(view(c));
    tester.pump();
  }
  ScrivaneState& state() { return *tester.state<ScrivaneState>(tk::test::byType<Scrivane>()); }
  void focus() {
    state().focusNode()->requestFocus();
    tester.pump();
  }
  tk::Offset fieldPoint(double x, double y) {
    tk::Rect r = tester.globalRect(tk::test::byType<CodeField>());
    return {r.left + x, r.top + y};
  }
  bool key(int k, Qt::KeyboardModifiers m = {}) {
    bool handled = tester.sendKey(k, m);
    tester.pump();
    return handled;
  }
  int extent() const { return controller->selection().extentOffset; }

  tk::test::Tester tester;
  std::unique_ptr<ScrivaneController> controller;
  std::unique_ptr<UndoRedoController> undo;
  std::unique_ptr<FindController> find;
  tk::ScrollController vertical;
  bool readOnly = false;
  std::vector<ScrivaneContextMenuRequest> menus;
  int popups = 0;
};

TEST(ScrivaneView, StylesDefaultAndFollowTheTheme) {
  ViewHarness h;
  h.pump();
  EXPECT_EQ(h.state().selectionStyle()->selectionColor, tk::Color::fromARGB32(0x6E2195F3));
  EXPECT_FALSE(h.state().selectionStyle()->caretColor);
  EXPECT_EQ(h.state().gutterStyle()->backgroundColor, tk::Color::fromARGB32(0xFFFAFAFA));
  GutterStylePtr bare = gutterStyleFor(std::make_shared<EditorTheme>(), std::nullopt);
  EXPECT_FALSE(bare->backgroundColor);
  EXPECT_FALSE(bare->foldIconColor);
  // Settings are copied into the controller.
  EXPECT_EQ(h.controller->tabSize, 2);
  EXPECT_TRUE(h.controller->useSpaces);
  EXPECT_EQ(h.controller->attachedView(), &h.state());
  EXPECT_EQ(h.controller->undoController(), h.undo.get());
}

TEST(ScrivaneView, ANewControllerDetachesTheOldOneAndMakesANewField) {
  ViewHarness h;
  h.setText(numberedLines(5));
  h.pump();
  CodeFieldRenderer* first = h.state().renderer();
  ASSERT_TRUE(first);
  ScrivaneController other;
  other.replaceRange(0, 0, QStringLiteral("other"));
  h.pump(&other);
  EXPECT_EQ(h.controller->attachedView(), nullptr);
  EXPECT_EQ(h.controller->undoController(), nullptr);
  EXPECT_EQ(other.attachedView(), &h.state());
  EXPECT_NE(h.state().renderer(), nullptr);
  EXPECT_EQ(h.state().renderer()->lineText(0), QStringLiteral("other"));
  // The old controller's notifications reach the view no more.
  h.controller->setSelection(tk::TextSelection::collapsed(3));
  h.tester.pump();
  h.tester.pumpView(tk::SizedBox::shrink());
  EXPECT_EQ(other.attachedView(), nullptr);
  other.dispose();
}

TEST(ScrivaneView, DisposeKeepsAHistoryAttachedByAnotherView) {
  ViewHarness h;
  h.pump();
  UndoRedoController foreign;
  h.controller->setUndoController(&foreign);
  h.tester.pumpView(tk::SizedBox::shrink());
  EXPECT_EQ(h.controller->undoController(), &foreign);
  h.controller->setUndoController(nullptr);
  foreign.dispose();
}

TEST(ScrivaneView, ScrollbarLineNumberFollowsTheScroll) {
  ViewHarness h;
  h.pump();
  EXPECT_EQ(h.state().scrollbarLineNumber().value(), 1);  // empty document
  h.setText(numberedLines(500));
  h.tester.pump();
  h.vertical.jumpTo(100 * kRow);
  h.tester.pump();
  EXPECT_EQ(h.state().scrollbarLineNumber().value(), 101);
}

// The horizontal bar shows while the pointer is over the code and fades 600 ms after it left,
// over 300 ms.
TEST(ScrivaneView, TheHorizontalBarFadesAfterThePointerLeaves) {
  ViewHarness h;
  QString wide;
  for (int i = 0; i < 40; ++i) wide += QString("line %1 ").arg(i) + QString(200, 'x') + "\n";
  h.setText(wide);
  h.pump();
  const QRect strip(0, 300 - 9, 400, 9);
  const QImage before = h.tester.renderToImage().copy(strip);
  auto changed = [&] {
    const QImage now = h.tester.renderToImage().copy(strip);
    int n = 0;
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x) n += now.pixel(x, y) != before.pixel(x, y);
    return n;
  };
  h.tester.hover({200, 150});
  h.tester.pump();
  h.tester.pump(tk::ms(400));
  EXPECT_GT(changed(), 20);  // the thumb is drawn
  h.tester.hover({200, 500});  // out of the view
  h.tester.pump();
  h.tester.pump(tk::ms(550));
  EXPECT_GT(changed(), 20);
  h.tester.pump(tk::ms(100));
  h.tester.pump(tk::ms(320));
  h.tester.pump();
  EXPECT_EQ(changed(), 0);
}

TEST(ScrivaneView, CompletionPopupNeedsACaretRectangleAndSuggestions) {
  ViewHarness h;
  h.setText(QStringLiteral("abc"));
  h.pump();
  h.controller->suggestionsNotifier().setValue(QList<ScrivaneSuggestion>{{QStringLiteral("abcd"), std::nullopt, std::nullopt}});
  h.tester.pump();
  EXPECT_EQ(h.popups, 0);  // the caret rectangle is unknown
  h.focus();
  h.controller->setSelection(tk::TextSelection::collapsed(2));
  h.tester.pump();
  ASSERT_TRUE(h.state().caretRect().value());
  EXPECT_GT(h.popups, 0);
}

TEST(ScrivaneView, ShortcutsEditMoveAndAreSwallowedWhenReadOnly) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    bool readOnly;
    QString text;
    int base, extent;
  } cases[] = {
      {"ctrl+a selects all", Qt::Key_A, Qt::ControlModifier, false, "ab\ncd", 0, 5},
      {"ctrl+a works read-only", Qt::Key_A, Qt::ControlModifier, true, "ab\ncd", 0, 5},
      {"ctrl+d duplicates the line", Qt::Key_D, Qt::ControlModifier, false, "ab\nab\ncd", -1, -1},
      {"ctrl+d read-only changes nothing", Qt::Key_D, Qt::ControlModifier, true, "ab\ncd", 1, 1},
      {"ctrl+end", Qt::Key_End, Qt::ControlModifier, false, "ab\ncd", 5, 5},
      {"ctrl+shift+end extends", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, false, "ab\ncd", 1, 5},
      {"shift+right extends", Qt::Key_Right, Qt::ShiftModifier, false, "ab\ncd", 1, 2},
      {"end", Qt::Key_End, {}, false, "ab\ncd", 2, 2},
      {"backspace", Qt::Key_Backspace, {}, false, "b\ncd", 0, 0},
      {"backspace read-only", Qt::Key_Backspace, {}, true, "ab\ncd", 1, 1},
      {"delete read-only", Qt::Key_Delete, {}, true, "ab\ncd", 1, 1},
      {"down", Qt::Key_Down, {}, false, "ab\ncd", 4, 4},
      {"ctrl+shift+tab indents", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false, "a  b\ncd", 3, 3},
  };
  for (const Case& c : cases) {
    ViewHarness h;
    h.readOnly = c.readOnly;
    h.setText(QStringLiteral("ab\ncd"));
    h.controller->setSelection(tk::TextSelection::collapsed(1));
    h.pump();
    h.focus();
    EXPECT_TRUE(h.key(c.key, c.mods)) << c.name;
    EXPECT_EQ(h.controller->text(), c.text) << c.name;
    if (c.base >= 0) {
      EXPECT_EQ(h.controller->selection().baseOffset, c.base) << c.name;
      EXPECT_EQ(h.extent(), c.extent) << c.name;
    }
  }
}

TEST(ScrivaneView, UndoRedoAndKeysThatPassOn) {
  ViewHarness h;
  h.setText(QStringLiteral("ab"));
  h.pump();
  h.focus();
  EXPECT_TRUE(h.key(Qt::Key_Z, Qt::ControlModifier));  // nothing to undo: consumed
  EXPECT_EQ(h.controller->text(), QStringLiteral("ab"));
  h.controller->setSelection(tk::TextSelection::collapsed(2));
  h.key(Qt::Key_Backspace);
  EXPECT_EQ(h.controller->text(), QStringLiteral("a"));
  h.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(h.controller->text(), QStringLiteral("ab"));
  h.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(h.controller->text(), QStringLiteral("a"));
  h.key(Qt::Key_Z, Qt::ControlModifier);
  h.key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(h.controller->text(), QStringLiteral("a"));
  // Escape with nothing to close, Alt+Up and key-ups pass on.
  EXPECT_FALSE(h.key(Qt::Key_Escape));
  EXPECT_FALSE(h.key(Qt::Key_Up, Qt::AltModifier));
  EXPECT_FALSE(h.tester.sendKeyUp(Qt::Key_Left));
  // Escape closes the find panel.
  h.find->show();
  h.tester.pump();
  EXPECT_TRUE(h.key(Qt::Key_Escape));
  EXPECT_FALSE(h.find->isActive());
}

TEST(ScrivaneView, SuggestionKeysAndPageScrolling) {
  ViewHarness h;
  h.setText(numberedLines(300));
  h.pump();
  h.focus();
  QList<ScrivaneSuggestion> list{{QStringLiteral("one"), std::nullopt, std::nullopt},
                                 {QStringLiteral("two"), std::nullopt, std::nullopt}};
  h.controller->suggestionsNotifier().setValue(list);
  int caret = h.extent();
  h.key(Qt::Key_Down);
  EXPECT_EQ(h.controller->selectedSuggestion(), 1);
  EXPECT_EQ(h.extent(), caret);  // the list took the key
  h.key(Qt::Key_Escape);
  EXPECT_FALSE(h.controller->suggestions());
  h.controller->suggestionsNotifier().setValue(QList<ScrivaneSuggestion>{});
  QString before = h.controller->text();
  EXPECT_TRUE(h.key(Qt::Key_Tab));  // set but empty: consumed, nothing done
  EXPECT_EQ(h.controller->text(), before);
  h.controller->hideSuggestions();
  h.key(Qt::Key_PageDown);
  h.tester.pump(tk::ms(400));
  EXPECT_DOUBLE_EQ(h.vertical.offset(), 650);
  EXPECT_EQ(h.extent(), caret);
}

TEST(ScrivaneView, EveryAcceptKeyTakesTheShownSuggestion) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
  } cases[] = {
      {"tab", Qt::Key_Tab, {}},
      {"shift+tab", Qt::Key_Backtab, Qt::ShiftModifier},
      {"enter", Qt::Key_Return, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewHarness h;
    h.setText(QStringLiteral("x\nab"));
    h.controller->setSelection(tk::TextSelection::collapsed(4));
    h.pump();
    h.focus();
    h.controller->suggestionsNotifier().setValue(QList<ScrivaneSuggestion>{{QStringLiteral("one"), std::nullopt, std::nullopt}});
    EXPECT_TRUE(h.key(c.key, c.mods));
    EXPECT_FALSE(h.controller->suggestions());
    // Accepted in place: no unindent, no indent, no newline.
    EXPECT_TRUE(h.controller->text().startsWith(QStringLiteral("x\n")));
    EXPECT_TRUE(h.controller->text().endsWith(QStringLiteral("one")));
    EXPECT_FALSE(h.controller->text().mid(2).contains(QLatin1Char('\n')));
  }
}

TEST(ScrivaneView, KeysDuringACompositionGoToTheInputMethod) {
  ViewHarness h;
  h.setText(QStringLiteral("ab"));
  h.pump();
  h.focus();
  h.tester.imePreedit(QStringLiteral("e"));
  h.tester.pump();
  ASSERT_TRUE(h.controller->composition());
  EXPECT_EQ(h.controller->text(), QStringLiteral("ab"));  // composing text stays out of the document
  EXPECT_TRUE(h.controller->isModified());
  EXPECT_FALSE(h.key(Qt::Key_Left));
  EXPECT_FALSE(h.key(Qt::Key_Escape));
  h.tester.imeCommit(QStringLiteral("é"));
  h.tester.pump();
  EXPECT_FALSE(h.controller->composition());
  EXPECT_EQ(h.controller->text(), QStringLiteral("éab"));
  EXPECT_EQ(h.extent(), 1);
}

TEST(ScrivaneView, TypingGoesThroughTheInputConnection) {
  ViewHarness h;
  h.setText(QStringLiteral("x\ny"));
  h.pump();
  h.focus();
  // A configuration holds passwords and keys, and YAML breaks on curly quotes: the input method
  // neither predicts nor learns, nor turns quotes and dashes typographic.
  const tk::TextInputConfiguration& config = tk::TextInputProxy::instance()->configuration();
  EXPECT_EQ(config.keyboardType, tk::TextInputType::multiline);
  EXPECT_FALSE(config.enableSuggestions);
  EXPECT_FALSE(config.smartPunctuation);
  EXPECT_FALSE(config.autocorrect);
  h.controller->setSelection(tk::TextSelection::collapsed(1));
  h.tester.pump();
  h.tester.imeCommit(QStringLiteral("a"));
  h.tester.imeCommit(QStringLiteral("\U0001F600"));
  h.tester.pump();
  EXPECT_EQ(h.controller->text(), QStringLiteral("xa\U0001F600\ny"));
  EXPECT_EQ(h.extent(), 3);  // the emoji is one character
  // Read-only: the connection closes and typing changes nothing.
  h.readOnly = true;
  h.pump();
  EXPECT_EQ(h.controller->inputConnection(), nullptr);
  EXPECT_DOUBLE_EQ(h.state().caretBlink().value(), 0);
  h.tester.imeCommit(QStringLiteral("z"));
  EXPECT_EQ(h.controller->text(), QStringLiteral("xa\U0001F600\ny"));
}

TEST(ScrivaneView, PointerPlacesExtendsAndSelectsWordsAndLines) {
  ViewHarness h;
  h.setText(QStringLiteral("alpha beta\ngamma\ndelta"));
  h.pump();
  CodeFieldRenderer& f = *h.state().renderer();
  double left = f.gutterWidth();
  // A click places the caret at the character under it.
  h.tester.tapAt(h.fieldPoint(left + 1, kRow + 4));
  h.tester.pump(tk::ms(500));
  EXPECT_TRUE(h.state().focusNode()->hasFocus());
  EXPECT_EQ(h.controller->selection(), tk::TextSelection::collapsed(11));
  // Shift+click extends from the base.
  tk::PointerEvent down;
  down.type = tk::PointerEventType::down;
  down.buttons = tk::kPrimaryButton;
  down.position = h.fieldPoint(390, 2 * kRow + 4);  // right of the last line
  down.modifiers = Qt::ShiftModifier;
  down.pointer = 7;
  h.tester.dispatchPointer(down);
  tk::PointerEvent up = down;
  up.type = tk::PointerEventType::up;
  up.buttons = 0;
  h.tester.dispatchPointer(up);
  h.tester.pump(tk::ms(500));
  EXPECT_EQ(h.controller->selection().baseOffset, 11);
  EXPECT_EQ(h.extent(), 22);
  // A double click selects the word.
  h.tester.doubleTap(tk::test::byType<CodeField>());
  h.tester.pump(tk::ms(500));
  tk::TextSelection word = h.controller->selection();
  EXPECT_FALSE(word.isCollapsed());
  // A right press keeps the selection and opens the menu.
  tk::TextSelection kept = h.controller->selection();
  h.tester.tapAt(h.fieldPoint(left + 5, 4), tk::kSecondaryButton);
  h.tester.pump(tk::ms(500));
  EXPECT_EQ(h.controller->selection(), kept);
  ASSERT_EQ(h.menus.size(), 1u);
  EXPECT_FALSE(h.menus[0].readOnly);
  EXPECT_EQ(h.menus[0].length(), h.controller->length());
  // A middle press does nothing.
  h.tester.tapAt(h.fieldPoint(left + 5, 4), tk::kMiddleButton);
  h.tester.pump(tk::ms(500));
  EXPECT_EQ(h.controller->selection(), kept);
  // A drag in the gutter selects whole lines.
  auto g = h.tester.startGesture(h.fieldPoint(10, 4));
  g.moveTo(h.fieldPoint(10, kRow + 4));
  g.up();
  h.tester.pump(tk::ms(500));
  EXPECT_EQ(h.controller->selection().baseOffset, 0);
  EXPECT_EQ(h.extent(), 17);
}

TEST(ScrivaneView, ContextMenuReadersAreLive) {
  ViewHarness h;
  h.pump();
  h.tester.tapAt(h.fieldPoint(100, 10), tk::kSecondaryButton);
  h.tester.pump(tk::ms(500));
  ASSERT_EQ(h.menus.size(), 1u);
  EXPECT_TRUE(h.menus[0].isAllSelected());  // an empty document with the caret at 0
  EXPECT_FALSE(h.menus[0].hasSelection());
  h.controller->replaceRange(0, 0, QStringLiteral("abc"));
  h.controller->setSelection(tk::TextSelection::range(0, 2));
  EXPECT_TRUE(h.menus[0].hasSelection());
  EXPECT_FALSE(h.menus[0].isAllSelected());
  // The selection's rectangle is in global coordinates, as the request's position; a collapsed
  // selection gives the caret as a zero-width rectangle.
  h.tester.pump();
  const tk::Rect field = h.tester.globalRect(tk::test::byType<CodeField>());
  std::optional<tk::Rect> range = h.menus[0].selectionRect();
  ASSERT_TRUE(range.has_value());
  EXPECT_GE(range->left, field.left);
  EXPECT_GE(range->top, field.top);
  EXPECT_LE(range->bottom, field.bottom);
  EXPECT_GT(range->right - range->left, 0);
  h.controller->setSelection(tk::TextSelection::collapsed(1));
  h.tester.pump();
  std::optional<tk::Rect> caret = h.menus[0].selectionRect();
  ASSERT_TRUE(caret.has_value());
  EXPECT_EQ(caret->left, caret->right);
  EXPECT_GT(caret->bottom, caret->top);
  EXPECT_GT(caret->left, range->left);
  EXPECT_LT(caret->left, range->right);
}

// The menu's anchor for a range: one row read left to right spans its two ends; rows apart, or
// ends that do not lie left to right (a zero-width character alone), span the text area.
TEST(ScrivaneView, TheSelectionRectangleSpansTheTextAreaUnlessOneRowRunsLeftToRight) {
  struct Case {
    const char* name;
    QString text;
    int start, end;
    bool wholeArea;
  } cases[] = {
      {"one row", QStringLiteral("abcdef"), 1, 4, false},
      {"two rows", QStringLiteral("abc\ndef"), 1, 6, true},
      {"a zero-width character", QStringLiteral("a\u200Bb"), 1, 2, true},
  };
  for (const Case& c : cases) {
    ViewHarness h;
    h.setText(c.text);
    h.pump();
    h.tester.tapAt(h.fieldPoint(100, 10), tk::kSecondaryButton);
    h.tester.pump(tk::ms(500));
    ASSERT_EQ(h.menus.size(), 1u) << c.name;
    h.controller->setSelection(tk::TextSelection::range(c.start, c.end));
    h.tester.pump();
    const tk::Rect field = h.tester.globalRect(tk::test::byType<CodeField>());
    const CodeFieldRenderer& r = *h.state().renderer();
    std::optional<tk::Rect> rect = h.menus[0].selectionRect();
    ASSERT_TRUE(rect.has_value()) << c.name;
    const double areaLeft = field.left + r.gutterWidth();
    EXPECT_EQ(rect->left == areaLeft && rect->right == field.right, c.wholeArea) << c.name;
    EXPECT_GT(rect->right, rect->left) << c.name;
  }
}

}  // namespace
}  // namespace scrivane

namespace scrivane {
namespace {

// A composition shows inline, underlined, pushing the rest of the line right, in both themes.
TEST(ScrivaneView, CompositionPaintsInlineUnderlined) {
  for (bool dark : {false, true}) {
    ViewHarness h({320, 120});
    h.setText(QStringLiteral("ab"));
    auto v = h.view();
    v->editorTheme = dark ? test::darkTheme() : test::lightTheme();
    h.tester.pumpView(v);
    h.tester.pump();
    h.focus();
    h.controller->setSelection(tk::TextSelection::collapsed(1));
    h.tester.pump();
    QImage plain = h.tester.renderToImage();
    h.tester.imePreedit(QStringLiteral("xyz"), 1);
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_composition_dark.png" : "scrivane_composition_light.png"));
    CodeFieldRenderer& f = *h.state().renderer();
    const tk::TextStyle root = v->editorTheme->at(QStringLiteral("root"));
    double a = f.gutterWidth() + f.caretOffset().dx;  // the composition starts after "a"
    // The underline runs under the composition (its first letter, clear of the caret and of
    // descenders), none under the plain line.
    // A pixel row under the first composed letter that is ink all along in the composition and
    // background in the plain line.
    auto inked = [&](const QImage& im, double y) {
      int n = 0;
      for (int k = 0; k < 6; ++k)
        n += !tk::test::colorsClose(tk::test::pixelAt(im, {std::floor(a) + 1.5 + k, y}), *root.backgroundColor, 0.15);
      return n;
    };
    // The document is untouched and "b" moved right past the composition.
    EXPECT_EQ(h.controller->text(), QStringLiteral("ab"));
    tk::Rect oldB = tk::Rect::fromLTWH(a + 1, 3, 6, kRow - 8);
    EXPECT_LT(tk::test::fractionMatching(plain, oldB, *root.backgroundColor), 0.9);
    h.tester.imeCommit(QStringLiteral("xyz"));
    h.tester.pump();
    EXPECT_EQ(h.controller->text(), QStringLiteral("axyzb"));
    // Against the same letters committed, the composition has an ink row below them.
    QImage committed = h.tester.renderToImage();
    bool underlined = false;
    for (double y = std::floor(kRow) - 5.5; y < kRow + 1; y += 1)
      underlined |= inked(img, y) == 6 && inked(committed, y) <= 2;
    EXPECT_TRUE(underlined) << dark;
  }
}

// In a line too long to highlight, the text after a composition is still shown pushed right to
// the viewport's edge, and the document keeps the line as it was.
TEST(ScrivaneView, ACompositionInALongLinePushesTheVisibleRestRight) {
  ViewHarness h({320, 120});
  h.setText(QStringLiteral("ab") + QString(5000, u'm'));
  h.pump();
  h.focus();
  h.controller->setSelection(tk::TextSelection::collapsed(1));
  h.tester.pump();
  h.tester.imePreedit(QStringLiteral("xyz"), 3);
  h.tester.pump();
  QImage img = h.tester.renderToImage();
  img.save(QDir(kstest::galleryRoot()).filePath("scrivane_composition_long_line.png"));
  CodeFieldRenderer& f = *h.state().renderer();
  const tk::TextStyle root = test::lightTheme()->at(QStringLiteral("root"));
  // Right of "a", the composition and the pushed "b": the m's run on to the right edge.
  const double start = f.gutterWidth() + f.caretOffset().dx + 5 * 8.4;
  tk::Rect tail{start, 3, 318, kRow - 3};
  EXPECT_LT(tk::test::fractionMatching(img, tail, *root.backgroundColor), 0.85);
  tk::Rect edge{300, 3, 318, kRow - 3};
  EXPECT_LT(tk::test::fractionMatching(img, edge, *root.backgroundColor), 0.85);
  EXPECT_EQ(h.controller->length(), 5002);
}

}  // namespace
}  // namespace scrivane
