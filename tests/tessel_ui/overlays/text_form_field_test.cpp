// The text form field: initial values, validation into the decoration, saving and resetting.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/text_form_field.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {

// Builds a form around one text field whose validator takes whole numbers from 1 to 65535, then
// drives it by typing and through the form's state. Tests set the Harness members before calling
// view(), which copies them into the field. They pump that view before calling form(), which looks
// the state up through the shared key. The callbacks capture the Harness by pointer, so it is
// declared before the Tester and outlives it.
struct Harness {
  std::shared_ptr<tk::GlobalKey<>> formKey = tk::globalKey<>("form");
  tk::TextEditingController* controller = nullptr;
  std::optional<QString> initial;
  std::vector<QString> saved, changes;
  bool checkWhileTyping = false;
  tk::ViewPtr view() {
    InputDecoration d;
    d.hintText = QString("Port");
    auto f = tk::mk<TextFormField>(d);
    f->controller = controller;
    f->initialValue = initial;
    // Text that does not parse fails through ok, so an empty field is an error too; "70000" parses
    // but fails the upper bound.
    f->validator = [](const QString& v) -> std::optional<QString> {
      bool ok = false;
      const int port = v.toInt(&ok);
      if (!ok || port < 1 || port > 65535) return QString("Not a port");
      return std::nullopt;
    };
    f->onSaved = [this](const QString& v) { saved.push_back(v); };
    f->onChanged = [this](const QString& v) { changes.push_back(v); };
    auto form = tk::mk<tk::Form>(f);
    if (checkWhileTyping) form->autovalidateMode = tk::Form::AutovalidateMode::onUserInteraction;
    return kitPage(tk::mk<tk::SizedBox>(280, -1, tk::keyed(formKey, form)));
  }
  // The cast is unchecked: it relies on formKey being attached to the Form and to nothing else.
  tk::FormState* form() { return static_cast<tk::FormState*>(formKey->currentStateBase()); }
};

// Reads the controller from the built EditableText, so it also works when the harness passes no
// controller.
QString shown(Tester& t) {
  auto* e = t.element(tk::test::byType<tk::EditableText>());
  return static_cast<const tk::EditableText&>(e->view()).controller->text();
}

}  // namespace

TEST(TextFormField, StartsFromTheControllerElseTheInitialValue) {
  struct Case {
    const char* name;
    std::optional<QString> controllerText, initial;
    QString expected;
  };
  for (const Case& c : {Case{"controller wins", QString("7890"), QString("1"), "7890"}, Case{"initial value", {}, QString("1080"), "1080"},
                        Case{"empty", {}, {}, ""}}) {
    Harness h;
    // Declared before the Tester, so the controller is destroyed after the tree that points to it.
    std::unique_ptr<tk::TextEditingController> own;
    if (c.controllerText) {
      own = std::make_unique<tk::TextEditingController>(*c.controllerText);
      h.controller = own.get();
    }
    h.initial = c.initial;
    Tester t({320, 120});
    t.pumpView(h.view());
    EXPECT_EQ(shown(t), c.expected) << c.name;
    // Saving does not depend on validation: the empty case still saves one "", which the validator
    // would refuse.
    h.form()->save();
    EXPECT_EQ(h.saved, std::vector<QString>{c.expected}) << c.name;
  }
}

TEST(TextFormField, AFailingValidatorShowsItsMessageAndResetRestores) {
  Harness h;
  h.initial = QString("7890");
  Tester t({320, 140});
  t.pumpView(h.view());
  t.enterText(tk::test::byType<tk::EditableText>(), "70000");
  t.pumpAndSettle();
  EXPECT_EQ(h.changes.back(), "70000");
  EXPECT_FALSE(h.form()->validate());
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("Not a port")));
  saveToGallery(t.renderToImage(), "text_form_field_error");
  h.form()->reset();
  t.pumpAndSettle();
  EXPECT_EQ(shown(t), "7890");
  EXPECT_FALSE(t.exists(tk::test::byText("Not a port")));
  EXPECT_TRUE(h.form()->validate());
}

// The message comes and goes under the field as the user types: the field keeps the keyboard.
TEST(TextFormField, TypingKeepsTheFocusWhileTheMessageComesAndGoes) {
  Harness h;
  h.checkWhileTyping = true;
  Tester t({320, 140});
  t.pumpView(h.view());
  t.tap(tk::test::byType<tk::EditableText>());
  t.pumpAndSettle();
  auto type = [&](int key, const QString& text) {
    t.sendKey(key, {}, text);
    t.pumpAndSettle();
  };
  // Key_0 plus the digit's value gives its key code. The text passes through 8080, which is valid,
  // and ends at 80800, above 65535.
  for (const char* digit : {"8", "0", "8", "0", "0"}) type(Qt::Key_0 + (digit[0] - '0'), digit);
  EXPECT_TRUE(t.exists(tk::test::byText("Not a port")));
  // Back to 8080, so the message goes.
  type(Qt::Key_Backspace, {});
  EXPECT_FALSE(t.exists(tk::test::byText("Not a port")));
  type(Qt::Key_1, "1");
  // The field was tapped only once, so this last digit arrives only if focus survived the message
  // appearing and vanishing.
  EXPECT_EQ(shown(t), "80801");
  EXPECT_TRUE(t.exists(tk::test::byText("Not a port")));
}
