// The save and leave of a stored file's editor page: a good save closes the page and a refused one
// keeps it; leaving with changes asks, and each answer does what its button says.
#include "platform/toolkit/testing/finders.h"
#include "scrivane/controller/controller.h"
#include "tests/verdane/pages/editor/editor_rig.h"
#include "tessel_ui/shell/page_push.h"
#include "verdane/pages/editor/editor_save.h"
#include "verdane/ui/scaffold.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using pages::testing::EditorRig;
using tk::test::byText;
using tk::test::byType;

// Pushes a page wired to a recording save callback onto the rig's navigator, appends a line
// through the editor's controller so there are changes, then saves with Ctrl+S or tries to leave.
// The callback writes what it was handed into a Stored owned by the test, and the checks read that
// beside whether an EditorPage is still in the tree. Saving and closing run asynchronously, so the
// rig has to settle between an action and its check.
struct Stored {
  int calls = 0;
  QString title;
  QString text;
};

// `accepts` is the answer the callback gives to the save, which decides whether the page may
// close. The callback keeps a reference to `stored`, so the caller must keep that object alive
// while a save can still run.
std::shared_ptr<pages::EditorPage> wiredPage(EditorRig& rig, Stored& stored, bool accepts) {
  auto page = tk::mk<pages::EditorPage>("rules.yaml", pages::Language::yaml, EditorSchema::provider);
  page->text = QStringLiteral("payload:\n");
  wireEditorSave(
      *page, rig.container.get(),
      [&stored, accepts](QString title, pages::EditorContent content) -> QCoro::Task<bool> {
        // The coroutine captures nothing and takes its state as parameters, because parameters are
        // copied into the coroutine frame. Captures would stay in the callback object, which need
        // not live until readText resumes.
        return [](Stored* stored, bool accepts, QString title, pages::EditorContent content) -> QCoro::Task<bool> {
          ++stored->calls;
          stored->title = title;
          stored->text = co_await content.readText();
          co_return accepts;
        }(&stored, accepts, title, content);
      },
      QStringLiteral("test save"));
  return page;
}

void typeAtEnd(EditorRig& rig, const QString& text) {
  auto* c = rig.controller();
  c->setSelection(tk::TextSelection::collapsed(c->length()));
  c->insertAtCurrentCursor(text);
  rig.settle([] { return false; }, 3);
}

bool editorShown(EditorRig& rig) { return rig.tester().exists(byType<pages::EditorPage>()); }

TEST(EditorSave, OnlyAStoredSaveClosesThePage) {
  for (const bool accepts : {true, false}) {
    SCOPED_TRACE(accepts ? "stored" : "refused");
    EditorRig rig;
    Stored stored;
    rig.push(wiredPage(rig, stored, accepts));
    typeAtEnd(rig, "  - DOMAIN,a.example\n");
    rig.tester().sendKey(Qt::Key_S, Qt::ControlModifier);
    // The wait ends once a call is counted and the page's presence differs from `accepts`: true
    // waits for the page to go, false expects it still there.
    rig.settle([&] { return stored.calls > 0 && editorShown(rig) != accepts; }, 200);
    EXPECT_EQ(stored.calls, 1);
    EXPECT_EQ(stored.title, "rules.yaml");
    EXPECT_EQ(stored.text, "payload:\n  - DOMAIN,a.example\n");
    EXPECT_EQ(editorShown(rig), !accepts);
  }
}

TEST(EditorSave, LeavingWithChangesAsksAndFollowsTheAnswer) {
  struct Case {
    const char* name;
    bool dialogs;          // the app's dialogs service is there to ask
    const char* answer;    // the button pressed in the question, if asked
    // Saves expected: cancelling and having no one to ask both close the page with 0, confirming
    // closes it with 1.
    int stores;
  } cases[] = {{"no one to ask", false, nullptr, 0}, {"cancel", true, "Cancel", 0}, {"confirm", true, "Confirm", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig({900, 640}, {}, c.dialogs);
    Stored stored;
    rig.push(wiredPage(rig, stored, true));
    typeAtEnd(rig, "  - DOMAIN,b.example\n");
    rig.nav->currentState()->maybePop();
    rig.settle([] { return false; }, 60);
    if (c.answer) {
      ASSERT_TRUE(rig.tester().exists(byText("Save the changes?")));
      auto buttons = rig.tester().elements(byText(c.answer));
      ASSERT_FALSE(buttons.empty());
      // The label can match more than one element, so the last is taken and tapped by identity
      // rather than by its text.
      tk::Element* e = buttons.back();
      rig.tester().tap(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
      rig.settle([] { return false; }, 120);
      EXPECT_FALSE(rig.tester().exists(byText("Save the changes?")));
    }
    EXPECT_EQ(stored.calls, c.stores);
    EXPECT_FALSE(editorShown(rig));
    if (c.stores) {
      EXPECT_EQ(stored.text, "payload:\n  - DOMAIN,b.example\n");
    }
  }
}

// A save that ends while another page lies above the editor closes the editor, not that page;
// one that ends after the editor went closes nothing.
TEST(EditorSave, ASlowSaveClosesItsOwnPageOnly) {
  for (const bool editorGone : {false, true}) {
    SCOPED_TRACE(editorGone ? "editor gone" : "page above");
    EditorRig rig;
    // Holds the save open until complete(true), so the page stack can change while it is pending.
    auto gate = std::make_shared<rt::Completer<bool>>();
    int calls = 0;
    auto page = tk::mk<pages::EditorPage>("rules.yaml", pages::Language::yaml, EditorSchema::provider);
    page->text = QStringLiteral("payload:\n");
    wireEditorSave(
        *page, rig.container.get(),
        [gate, &calls](QString, pages::EditorContent) -> QCoro::Task<bool> {
          ++calls;
          return rt::toTask(gate->future());
        },
        QStringLiteral("test save"));
    rig.push(page);
    typeAtEnd(rig, "  - DOMAIN,c.example\n");
    rig.tester().sendKey(Qt::Key_S, Qt::ControlModifier);
    rig.settle([&] { return calls > 0; }, 200);
    ASSERT_EQ(calls, 1);
    tk::NavigatorState* nav = rig.nav->currentState();
    if (editorGone) {
      // The editor was pushed last, so its route is the current one; removing it directly avoids
      // the question that leaving with changes raises.
      nav->removeRoute(nav->current());
    } else {
      tk::BuildContext* top = rig.tester().element(byType<pages::EditorPage>());
      auto pushed = tessel::BaseNavigator::push(*top, ui::baseScaffold("Above", tk::SizedBox::expand()));
    }
    rig.settle([] { return false; }, 60);
    gate->complete(true);
    rig.settle([] { return false; }, 60);
    EXPECT_FALSE(editorShown(rig));
    // In the gone case, a close aimed at whatever is on top would take Home away.
    EXPECT_TRUE(rig.tester().exists(byText("Home")));
    if (!editorGone) { EXPECT_TRUE(rig.tester().exists(byText("Above"))); }
  }
}

}  // namespace
}  // namespace ks::pages
