// The entry dialog: its field's validator first, the empty-value message, and the parsed result.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/dialog.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/entry_dialog.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/rendering/semantics.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

namespace {

// Each test keeps one of these beside its Tester: key reaches the navigator that appAround builds,
// and result takes the future that showFloatingDialog returns. open() fills result, so it is empty
// until then. A test sets up the dialog, opens it, acts on it, settles, and reads result: still
// pending after a refused confirm, done with a std::any after an accepted one.
struct Opened {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
  std::optional<rt::Future<std::any>> result;
};

void open(Tester& t, Opened& o, std::shared_ptr<EntryDialog> dialog, tessel::Brightness b = tessel::Brightness::light,
          bool glass = false) {
  tk::ViewPtr app = wt::appAround(tk::mk<tk::SizedBox>(10, 10), b, o.key);
  // The glass scope and host go around the whole app, navigator included, so the dialog shown
  // through that navigator lies under them too.
  if (glass) app = tk::mk<tessel::LiquidGlassScope>(true, tessel::LiquidGlassQuality::standard, tk::mk<tessel::LiquidGlassHost>(true, app));
  t.pumpView(app);
  // currentState() needs a mounted navigator, so the app is pumped before the dialog is shown.
  o.result = tessel::showFloatingDialog(dialog, o.key->currentState()->context());
  t.pumpAndSettle();
}

}  // namespace

TEST(EntryDialog, FieldValidatorSpeaksBeforeTheEmptyMessage) {
  for (bool own : {true, false}) {
    Opened o;
    auto dialog = tk::mk<EntryDialog>("Add", "Host", "");
    // nullopt accepts the text. In the second round no validator is set, and the same empty field
    // must give the dialog's own message.
    if (own) dialog->validator = [](const QString& t) -> std::optional<QString> {
      if (t.isEmpty()) return QString("Enter a host");
      return std::nullopt;
    };
    Tester t({500, 400});
    open(t, o, dialog);
    t.tap(byText("Confirm"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(byText(own ? "Enter a host" : "Value cannot be empty"))) << own;
    // A refused confirm must leave the future pending, not complete it with an empty value.
    EXPECT_FALSE(o.result->isDone());
    wt::saveToGallery(t.renderToImage(), QString("entry_dialog_error_%1").arg(own ? "own" : "empty"));
  }
}

TEST(EntryDialog, ConfirmClosesWithTheParsedText) {
  Opened o;
  auto dialog = tk::mk<EntryDialog>("Edit", "Port", "7890");
  // The added one shows that the result went through parse: "7890" becomes 7891, which the field's
  // text alone could not give.
  dialog->parse = [](const QString& t) { return std::any(t.toInt() + 1); };
  Tester t({500, 400});
  open(t, o, dialog, tessel::Brightness::dark);
  wt::saveToGallery(t.renderToImage(), "entry_dialog_dark");
  t.tap(byText("Confirm"));
  t.pumpAndSettle();
  t.loop().checkpoint();
  ASSERT_TRUE(o.result->isDone());
  EXPECT_EQ(std::any_cast<int>(o.result->get()), 7891);
}

// The field is named by its label, also when it starts filled: the label stands above the value
// (a hint would be gone); light and dark, glass off and on.
TEST(EntryDialog, AFilledFieldKeepsItsLabelAboveTheValue) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark})
  for (bool glass : {false, true}) {
    const QString name = QString("entry_dialog_label_%1%2").arg(b == tessel::Brightness::dark ? "dark" : "light", glass ? "_glass" : "");
    SCOPED_TRACE(name.toStdString());
    Opened o;
    Tester t({500, 400});
    // Semantics are switched on before the dialog opens; the lookup by label at the end reads that
    // tree.
    t.binding().enableSemantics(true);
    open(t, o, tk::mk<EntryDialog>("Edit", "Port", "7890"), b, glass);
    wt::saveToGallery(t.renderToImage(), name);
    // The shown label (the other "Port" only keeps its room, transparent) stands above the value.
    int labels = 0;
    const tk::Rect value = t.globalRect(byType<tk::EditableText>());
    for (tk::Element* e : t.elements(byText("Port"))) {
      auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
      ASSERT_NE(box, nullptr);
      // The box's own rectangle is mapped through its full transform to the root, so a scaled or
      // shifted label is measured where it appears, in the same coordinates as value.
      const tk::Rect at = tk::Rect::fromQt(box->getTransformTo(nullptr).mapRect(QRectF(0, 0, box->size.width, box->size.height)));
      EXPECT_LE(at.bottom, value.top + 1) << "a label in the value's place";
      EXPECT_GE(at.left, value.left - 1);
      ++labels;
    }
    // The count guards the loop above: with no match its checks would pass without having looked
    // at anything.
    EXPECT_EQ(labels, 2);
    t.dumpSemanticsTree();
    tk::SemanticsNode* node = t.binding().semantics()->findByLabel("Port");
    ASSERT_NE(node, nullptr);
    // The node carrying the label must be the text field itself, with 7890 as its value rather
    // than as part of the label.
    EXPECT_TRUE(node->config.isTextField);
    EXPECT_EQ(node->config.value, "7890");
  }
}

// The length limit cuts what is typed at the limit, and the field stays without a counter line.
TEST(EntryDialog, TheLengthLimitCutsTheTextWithoutACounter) {
  Opened o;
  auto dialog = tk::mk<EntryDialog>("Add", "Value", "ab");
  dialog->maxLength = 5;
  Tester t({500, 400});
  open(t, o, dialog);
  // "ab" is two of five characters, so a counter would read 2/5 now and 5/5 after the typing.
  EXPECT_FALSE(t.exists(byText("2/5"))) << "no counter under the field";
  t.enterText(byType<tk::EditableText>(), "abcdefgh");
  t.pumpAndSettle();
  const auto& editor = static_cast<const tk::EditableText&>(t.elements(byType<tk::EditableText>()).at(0)->view());
  EXPECT_EQ(editor.controller->text(), "abcde");
  EXPECT_FALSE(t.exists(byText("5/5")));
  wt::saveToGallery(t.renderToImage(), "entry_dialog_limit");
  t.tap(byText("Confirm"));
  t.pumpAndSettle();
  t.loop().checkpoint();
  ASSERT_TRUE(o.result->isDone());
  // Without a parse function the result holds the text as a QString, here already cut from eight
  // characters to five.
  EXPECT_EQ(std::any_cast<QString>(o.result->get()), "abcde");
}
