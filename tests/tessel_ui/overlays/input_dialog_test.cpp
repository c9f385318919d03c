// The input dialog and the secret field: validation on submit, reset and cancel, length limits,
// selection on open, the show/hide toggle, and that a secret never reaches a log or the clipboard.
#include "platform/base/logger.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "tessel_ui/controls/button.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/theme.h"
#include "platform/toolkit/testing/pictures.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <QtGlobal>
#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using testing::galleryDir;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// The navigator key goes to the app and the page key marks the place in the tree that dialogs are
// opened from. view() can be called again at will, since it builds a new box around the same page
// key.
struct Page {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  std::shared_ptr<tk::GlobalKeyBase> page = tk::globalKey<tk::StateBase>("page");
  tk::ViewPtr view() const { return tk::keyed(page, tk::mk<tk::ColoredBox>(Color(1, 0.8, 0.85, 0.9), tk::SizedBox::expand())); }
};

// Opens `dialog` and lets it settle; the future completes with the dialog's result.
rt::Future<std::any> open(Tester& t, Page& p, std::shared_ptr<InputDialog> dialog) {
  // The page has to be pumped first: the page key gets its context only once the view is mounted,
  // and the next line dereferences that context. This helper pumps the app with its default look,
  // so the tests that need dark mode or glass pump their own app and call showFloatingDialog
  // themselves.
  t.pumpView(appAround(p.view(), p.nav));
  auto f = showFloatingDialog(dialog, *p.page->currentContext());
  t.pumpAndSettle();
  return f;
}

// Reads the controller of the mounted text, not what is painted, so it returns the real characters
// even when the field hides them.
QString textOf(Tester& t) {
  return static_cast<const tk::EditableText&>(t.element(byType<tk::EditableText>())->view()).controller->text();
}

// A dialog still open and one closed without a value both give nullopt. Tests that must tell them
// apart also look for the dialog in the tree or check isDone(). A result holding another type than
// QString makes any_cast throw.
std::optional<QString> resultOf(const rt::Future<std::any>& f) {
  if (!f.isDone() || !f.get().has_value()) return std::nullopt;
  return std::any_cast<QString>(f.get());
}

// Without a limit the caller's list comes back as it was, the same objects included. With one, a
// length formatter is added after the caller's own: {digits} with 32 gives two entries, digits
// first.
TEST(InputLimits, TheLengthLimitFollowsTheCallersFormatters) {
  EXPECT_TRUE(limitedFormatters({}, std::nullopt).empty());
  auto digits = tk::FilteringTextInputFormatter::digitsOnly();
  auto kept = limitedFormatters({digits}, std::nullopt);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], digits);
  auto limited = limitedFormatters({digits}, 32);
  ASSERT_EQ(limited.size(), 2u);
  EXPECT_EQ(limited[0], digits);
  // Checked before the next line, which dereferences the same cast and would go through a null
  // pointer for another kind of formatter.
  ASSERT_TRUE(std::dynamic_pointer_cast<const tk::LengthLimitingTextInputFormatter>(limited[1]));
  EXPECT_EQ(std::dynamic_pointer_cast<const tk::LengthLimitingTextInputFormatter>(limited[1])->maxLength, 32);
}

// Each row opens a fresh dialog and submits once. An empty `typed` means the initial text is left
// untouched, and a `result` of nullopt means the dialog must refuse and stay open.
TEST(InputDialogSubmit, ValidatesEveryTimeAndClosesWithTheText) {
  struct Case {
    const char* name;
    QString initial, typed;
    bool viaDoneKey;
    std::optional<QString> result;
  };
  const Case cases[] = {
      {"untouched invalid text is refused", "ftp://x", "", false, std::nullopt},
      {"typed invalid text is refused", "", "nope", false, std::nullopt},
      {"valid text closes with it", "", "https://example.org/sub", false, QString("https://example.org/sub")},
      {"the done key submits too", "", "https://example.org/k", true, QString("https://example.org/k")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({800, 600});
    auto d = tk::mk<InputDialog>("Subscription URL", c.initial);
    int runs = 0;
    d->validator = [&runs](const QString& s) -> std::optional<QString> {
      // Counts every call, whatever the verdict, so the test can tell a run at submission from the
      // earlier ones.
      ++runs;
      if (!s.startsWith("https://")) return QString("Enter an https address");
      return std::nullopt;
    };
    auto f = open(t, p, d);
    if (!c.typed.isEmpty()) t.enterText(byType<tk::EditableText>(), c.typed);
    t.pump();
    // Taken after the typing, because an edit runs the validator as well. Only calls made from
    // here on count for the submission.
    const int before = runs;
    if (c.viaDoneKey) EXPECT_TRUE(t.sendKey(Qt::Key_Return));
    else t.tap(byText("Submit"));
    t.pumpAndSettle();
    EXPECT_GT(runs, before);  // the validator ran for the submission itself
    EXPECT_EQ(resultOf(f), c.result);
    // A refused text and a lost result would both read as nullopt above; the dialog still being in
    // the tree shows that it was a refusal.
    EXPECT_EQ(t.exists(byType<InputDialog>()), !c.result.has_value());
    if (!c.result) { EXPECT_TRUE(t.exists(byText("Enter an https address"))); }
  }
}

// Reset and Cancel share one place. While the text equals resetValue the dialog offers Cancel;
// after the edit to "clash.meta2" it offers Reset, which closes the dialog with "clash.meta" and
// not with the typed text.
TEST(InputDialogActions, ResetAppearsOnceTheTextDiffersAndCancelGivesNothing) {
  {
    Page p;
    Tester t;
    auto d = tk::mk<InputDialog>("User agent", "clash.meta");
    d->resetValue = "clash.meta";
    auto f = open(t, p, d);
    EXPECT_TRUE(t.exists(byText("Cancel")));
    EXPECT_FALSE(t.exists(byText("Reset")));
    t.enterText(byType<tk::EditableText>(), "clash.meta2");
    t.pump();
    EXPECT_FALSE(t.exists(byText("Cancel")));
    t.tap(byText("Reset"));
    t.pumpAndSettle();
    EXPECT_EQ(resultOf(f), QString("clash.meta"));
  }
  // Two ways to leave without a value: the Cancel button, and a press at (5, 5), in the corner of
  // the window outside the card.
  for (bool backdrop : {false, true}) {
    Page p;
    Tester t;
    auto f = open(t, p, tk::mk<InputDialog>("Name", "Home"));
    if (backdrop) t.tapAt({5, 5});
    else t.tap(byText("Cancel"));
    t.pumpAndSettle();
    // The future has to be complete before its value is read, and resultOf would not show whether
    // it was.
    ASSERT_TRUE(f.isDone()) << backdrop;
    EXPECT_FALSE(f.get().has_value());
  }
}

TEST(InputDialogField, LengthLimitSelectAllAndPicture) {
  Page p;
  Tester t({800, 600});
  auto d = tk::mk<InputDialog>("Rule", "DOMAIN-SUFFIX,example.org");
  d->maxLength = 32;
  // Passes each edit through unchanged. It is there so that the length limit is tested together
  // with a formatter of the caller's: 40 letters must still come out as 32.
  d->inputFormatters = {std::make_shared<tk::FunctionFormatter>([](const tk::TextEditingValue&, const tk::TextEditingValue& n) { return n; })};
  d->selectAll = true;
  d->hintText = "A rule";
  open(t, p, d);
  t.renderToImage().save(galleryDir() + "/input-dialog.png");
  // Focused at once with the whole text selected: typing replaces it.
  t.imeCommit("x");
  t.pump();
  EXPECT_EQ(textOf(t), "x");
  t.enterText(byType<tk::EditableText>(), QString(40, QChar('a')));
  t.pump();
  EXPECT_EQ(textOf(t).size(), 32);
  // The field has the kit's edit menu; the whole text is selected, so select all is not offered.
  t.sendKey(Qt::Key_A, Qt::ControlModifier);
  // The secondary press must leave the selection alone. If it collapsed it, Copy would go and
  // Select all would be offered, the reverse of what is checked below.
  t.tapAt(t.center(byType<tk::EditableText>()), tk::kSecondaryButton);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byText("Paste")));
  EXPECT_TRUE(t.exists(byText("Copy")));
  EXPECT_FALSE(t.exists(byText("Select all")));
}

// The field takes the keyboard on opening only with `selectAll`, typing over the selected text;
// otherwise nothing is focused until the user clicks the field, and typing goes nowhere.
TEST(InputDialogField, TheFieldHasTheKeyboardOnOpeningOnlyWithSelectAll) {
  // `typed` is the text expected at the end, not the input. Rows with selectAll commit its last
  // character, so "name" becomes "x"; the others commit a "z" that must not arrive, so "name"
  // stays "name".
  struct Case {
    const char* name;
    QString initial;
    bool selectAll, obscure;
    QString typed;
  };
  const Case cases[] = {
      {"an empty link field waits for a click", "", false, false, ""},
      {"a field with a text keeps it", "name", false, false, "name"},
      {"a selected text is replaced", "name", true, false, "x"},
      {"a secret field waits for a click", "", false, true, ""},
      {"a selected secret is replaced", "key", true, true, "k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({800, 600});
    auto d = tk::mk<InputDialog>("Import from link", c.initial);
    d->selectAll = c.selectAll;
    d->obscureText = c.obscure;
    open(t, p, d);
    const auto& edit = static_cast<const tk::EditableText&>(t.element(byType<tk::EditableText>())->view());
    ASSERT_TRUE(edit.focusNode);
    // Checked before anything is committed, so it shows the focus given by the opening itself.
    EXPECT_EQ(edit.focusNode->hasPrimaryFocus(), c.selectAll);
    t.imeCommit(c.selectAll ? c.typed.right(1) : QString("z"));
    t.pump();
    EXPECT_EQ(textOf(t), c.typed);
  }
}

// Enter submits; line breaks that come with pasted text stay in the value and submit nothing.
TEST(InputDialogField, PastedLineBreaksStayAndOnlyEnterSubmits) {
  Page p;
  Tester t({800, 600});
  auto f = open(t, p, tk::mk<InputDialog>("Rules", ""));
  t.enterText(byType<tk::EditableText>(), "DOMAIN,a.org\nDOMAIN,b.org");
  // Settling gives a mistaken submission time to close the dialog, so finding it still there means
  // something.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byType<InputDialog>()));
  EXPECT_EQ(textOf(t), "DOMAIN,a.org\nDOMAIN,b.org");
  EXPECT_TRUE(t.sendKey(Qt::Key_Return));
  t.pumpAndSettle();
  // Equal to the pasted text to the character: the Enter key has submitted without adding a line
  // break of its own.
  EXPECT_EQ(resultOf(f), QString("DOMAIN,a.org\nDOMAIN,b.org"));
}

// In the compact card the field is filled: the raised level on the plain card, the glass fill
// (a light wash in dark mode, a dark one in light mode) on glass; no outline until focused.
TEST(InputDialogField, FilledWithTheRaisedLevelOrTheGlassFill) {
  // No `glass` value means that the app is pumped without any glass scope or host around it.
  struct Case {
    Brightness brightness;
    std::optional<LiquidGlassQuality> glass;
  };
  const Case cases[] = {{Brightness::light, std::nullopt}, {Brightness::dark, std::nullopt},
                        {Brightness::light, LiquidGlassQuality::standard}, {Brightness::dark, LiquidGlassQuality::standard},
                        {Brightness::light, LiquidGlassQuality::ultra}, {Brightness::dark, LiquidGlassQuality::ultra}};
  for (const Case& c : cases) {
    const bool dark = c.brightness == Brightness::dark;
    const QString name = QString("input-dialog-%1-%2").arg(dark ? "dark" : "light",
        !c.glass ? "plain" : *c.glass == LiquidGlassQuality::ultra ? "glass-ultra" : "glass-standard");
    SCOPED_TRACE(name.toStdString());
    Page p;
    Tester t({800, 600});
    tk::ViewPtr app = appAround(p.view(), p.nav, c.brightness);
    // The wrapping goes around the whole app, navigator included, so that the dialog's route lies
    // beneath the scope and the host too.
    if (c.glass) app = tk::mk<LiquidGlassScope>(true, *c.glass, tk::mk<LiquidGlassHost>(true, app));
    t.pumpView(app);
    auto d = tk::mk<InputDialog>("Subscription URL", "https://a.example");
    showFloatingDialog(d, *p.page->currentContext());
    t.pumpAndSettle();
    const QImage img = t.renderToImage();
    img.save(galleryDir() + "/" + name + ".png");
    // Theme and raised level are looked up from the text itself, so they are the values that hold
    // inside the dialog's field and not those of the page.
    tk::Element& edit = *t.element(byType<tk::EditableText>());
    const ColorScheme& scheme = *Theme::of(edit)->colorScheme();
    const InputDecorationThemeData& theme = InputDecorationTheme::of(edit);
    EXPECT_TRUE(theme.filled);
    ASSERT_TRUE(theme.fillColor);
    const Color fill = c.glass ? glassFillOf(scheme) : surfaceLevelColorOf(SurfaceScope::raisedOf(edit), scheme);
    EXPECT_EQ(*theme.fillColor, fill);
    // In the picture: inside the field beyond its text against the card beside the field.
    const tk::Rect field = t.globalRect(byType<InputDecorator>());
    EXPECT_GT(field.height(), 40);
    // Taken 30 in from the right edge, beyond the end of the short address, and 8 outside the left
    // edge for the card, both at the same height.
    const Color inside = tk::test::pixelAt(img, {field.right - 30, field.center().dy});
    const Color card = tk::test::pixelAt(img, {field.left - 8, field.center().dy});
    if (!c.glass) {
      EXPECT_TRUE(tk::test::colorsClose(inside, fill, 0.02));
    } else {
      // On glass the fill blends with what lies behind it, so no exact colour can be expected.
      // Only the brightness is compared, with the usual red, green and blue weights; they add up
      // to 1, so a grey of 0.5 gives 0.5.
      auto lum = [](const Color& x) { return 0.2126 * x.r + 0.7152 * x.g + 0.0722 * x.b; };
      if (dark) {
        // The wash must lift the field by more than 0.03 over the card in dark mode and darken it
        // by as much in light mode.
        EXPECT_GT(lum(inside), lum(card) + 0.03);
      } else {
        EXPECT_LT(lum(inside), lum(card) - 0.03);
      }
    }
  }
}

TEST(SecretField, HiddenOnOneLineUntilShownAndNeverLoggedOrCopied) {
  const QString secret = "AGE-SECRET-KEY-1QQQSECRETVALUE";
  QStringList logged;
  ks::commonPrint().setSink([&](ks::LogLevel, const QString& line) { logged << line; });
  // Qt takes a plain function as its message handler, so the lambda below cannot capture. This
  // static pointer is how it reaches the local list, and it is set before the handler is
  // installed.
  static QStringList* qtLines = nullptr;
  QStringList qt;
  qtLines = &qt;
  auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { qtLines->append(m); });

  Page p;
  Tester t({800, 600});
  auto d = tk::mk<InputDialog>("Age secret key", "");
  d->obscureText = true;
  auto f = open(t, p, d);
  // Looks the view up anew on each call, because flipping the toggle rebuilds the field with other
  // values and a kept pointer would not follow.
  auto editable = [&] { return &static_cast<const tk::EditableText&>(t.element(byType<tk::EditableText>())->view()); };
  EXPECT_TRUE(editable()->obscureText);
  EXPECT_EQ(editable()->maxLines, std::optional<int>(1));
  // The toggle is a button named by its tooltip.
  auto toggleNamed = [&](const QString& tip) {
    t.dumpSemanticsTree();
    // Searches depth first and stops at the first button with this tooltip. It is a std::function
    // so that the lambda can call itself by name; an absent root counts as not found.
    std::function<bool(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (!n) return false;
      if (n->config.isButton && n->config.tooltip == tip) return true;
      for (auto& c : n->children)
        if (walk(c.get())) return true;
      return false;
    };
    return walk(t.binding().semantics()->root());
  };
  EXPECT_TRUE(toggleNamed("Show password"));
  t.enterText(byType<tk::EditableText>(), secret);
  t.pump();
  // No copy or cut of a hidden text: the clipboard keeps what it had.
  auto clipboard = std::make_shared<tk::FakeClipboard>();
  // A known text put in before the shortcuts, so that any copy or cut would show as a change.
  clipboard->contents = "before";
  tk::Clipboard::install(clipboard);
  t.sendKey(Qt::Key_A, Qt::ControlModifier);
  t.sendKey(Qt::Key_C, Qt::ControlModifier);
  t.sendKey(Qt::Key_X, Qt::ControlModifier);
  t.pump();
  EXPECT_EQ(clipboard->contents, QString("before"));
  tk::Clipboard::install(nullptr);
  // The cut must not have removed the text either.
  EXPECT_EQ(textOf(t), secret);
  t.renderToImage().save(galleryDir() + "/secret-hidden.png");
  // The toggle is the next stop of Tab after the text and flips by the keyboard; shown, the text
  // takes any number of lines, and the toggle says it hides again.
  const tk::FocusNode* before = tk::FocusManager::instance().primaryFocus();
  t.sendKey(Qt::Key_Tab);
  t.pump();
  // This only shows that the focus has left the text. That it landed on the toggle follows from
  // the space key flipping it below.
  ASSERT_NE(tk::FocusManager::instance().primaryFocus(), before);
  EXPECT_TRUE(t.exists(byType<IconButton>()));
  // The key carries its character, so a space that went into the text instead would make the final
  // result differ from the secret.
  t.sendKey(Qt::Key_Space, {}, " ");
  t.pumpAndSettle();
  EXPECT_FALSE(editable()->obscureText);
  EXPECT_EQ(editable()->maxLines, std::nullopt);
  EXPECT_TRUE(toggleNamed("Hide password"));
  t.renderToImage().save(galleryDir() + "/secret-shown.png");
  // Submitted while the text is shown, so the log check at the end covers typing, showing and
  // submitting alike.
  t.tap(byText("Submit"));
  t.pumpAndSettle();
  EXPECT_EQ(resultOf(f), secret);

  qInstallMessageHandler(previous);
  ks::commonPrint().setSink({});
  // Both lists are searched for a part of the secret, so a line that holds only its tail is caught
  // as well.
  for (const QString& l : logged + qt) EXPECT_FALSE(l.contains("SECRETVALUE")) << l.toStdString();
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The eye is a plain icon of its button: the button's 24, in the colour of the field's icons,
// which is the error colour while the field shows its validator's message.
TEST(SecretField, TheEyeTakesTheButtonSizeAndTheErrorColour) {
  struct Case {
    Brightness brightness;
    bool error;
  };
  const Case cases[] = {{Brightness::light, false}, {Brightness::light, true}, {Brightness::dark, false}, {Brightness::dark, true}};
  for (const Case& c : cases) {
    const bool dark = c.brightness == Brightness::dark;
    const QString name = QString("secret-eye-%1-%2").arg(dark ? "dark" : "light", c.error ? "error" : "plain");
    SCOPED_TRACE(name.toStdString());
    Page p;
    Tester t({800, 600});
    t.pumpView(appAround(p.view(), p.nav, c.brightness));
    auto d = tk::mk<InputDialog>("Age secret key", "");
    d->obscureText = true;
    // An empty text is invalid from the start, yet the plain rows expect no error colour: the
    // message must wait for an edit.
    d->validator = [](const QString& s) -> std::optional<QString> {
      if (s.isEmpty()) return QString("Enter the key");
      return std::nullopt;
    };
    showFloatingDialog(d, *p.page->currentContext());
    t.pumpAndSettle();
    if (c.error) {
      // The field starts out empty, so a character is entered and removed again to make a real
      // change that ends in the invalid text.
      t.enterText(byType<tk::EditableText>(), "a");
      t.pump();
      t.enterText(byType<tk::EditableText>(), "");
      t.pumpAndSettle();
      ASSERT_TRUE(t.exists(byText("Enter the key")));
    }
    const QImage img = t.renderToImage();
    img.save(galleryDir() + "/" + name + ".png");
    const tk::Rect eye = t.globalRect(byType<GlyphIcon>());
    EXPECT_NEAR(eye.width(), 24, 0.01);
    EXPECT_NEAR(eye.height(), 24, 0.01);
    const ColorScheme& scheme = *Theme::of(*t.element(byType<GlyphIcon>()))->colorScheme();
    const Color shown = c.error ? scheme.error : scheme.onSurfaceVariant;
    const Color other = c.error ? scheme.onSurfaceVariant : scheme.error;
    // The strokes cover little of the 24 by 24 square: 0.04 of its 576 units is about 23. The
    // colour of the other state must stay below 0.01, under 6 units.
    EXPECT_GT(tk::test::fractionMatching(img, eye, shown, 0.06), 0.04);
    EXPECT_LT(tk::test::fractionMatching(img, eye, other, 0.06), 0.01);
  }
}

}  // namespace
}  // namespace tessel
