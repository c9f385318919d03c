// The entry dialog: its field's validator first, the empty-value message, and the parsed result.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "tessel_ui/overlays/dialog.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/entry_dialog.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

namespace {

struct Opened {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
  std::optional<rt::Future<std::any>> result;
};

void open(Tester& t, Opened& o, std::shared_ptr<EntryDialog> dialog, tessel::Brightness b = tessel::Brightness::light) {
  t.pumpView(wt::appAround(tk::mk<tk::SizedBox>(10, 10), b, o.key));
  o.result = tessel::showFloatingDialog(dialog, o.key->currentState()->context());
  t.pumpAndSettle();
}

}  // namespace

TEST(EntryDialog, FieldValidatorSpeaksBeforeTheEmptyMessage) {
  for (bool own : {true, false}) {
    Opened o;
    auto dialog = tk::mk<EntryDialog>("Add", "Host", "");
    if (own) dialog->validator = [](const QString& t) -> std::optional<QString> {
      if (t.isEmpty()) return QString("Enter a host");
      return std::nullopt;
    };
    Tester t({500, 400});
    open(t, o, dialog);
    t.tap(byText("Confirm"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(byText(own ? "Enter a host" : "Value cannot be empty"))) << own;
    EXPECT_FALSE(o.result->isDone());
    wt::saveToGallery(t.renderToImage(), QString("entry_dialog_error_%1").arg(own ? "own" : "empty"));
  }
}

TEST(EntryDialog, ConfirmClosesWithTheParsedText) {
  Opened o;
  auto dialog = tk::mk<EntryDialog>("Edit", "Port", "7890");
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
