// The editor page: loading behind the entrance, the read-only rule, the dirty test of text and
// title, save and leave through the callbacks, failures of the loader and of the native library,
// the initial edit, the content handle after the page has gone, and openEditorFile.
#include "platform/base/errors.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/code_area/editor_view.h"
#include "scrivane/controller/document.h"
#include "scrivane/undo.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/loading.h"
#include "hostlink/platform.h"
#include "verdane/models/app/files/profile_files.h"
#include "tests/verdane/pages/editor/editor_rig.h"
#include "verdane/pages/editor/editor_host.h"
#include "verdane/widgets/glyphs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::EditorRig;
using tk::test::byText;
using tk::test::byType;

// Only the text is set, so a test that needs an editable page must add `onSave` or set `readOnly`
// to false. Later checks rely on the fixed title: the save callback must see it, and typing it
// back must clean the page.
std::shared_ptr<EditorPage> pageOf(QString text) {
  auto page = tk::mk<EditorPage>("config.yaml", Language::yaml, EditorSchema::config);
  page->text = std::move(text);
  return page;
}

// A missing button counts as disabled, so a false result alone doesn't show that the button is
// there. Where that matters, `rig.button` is compared with null. A node that states no enabled
// flag counts as enabled.
bool buttonEnabled(EditorRig& rig, const QString& tooltip) {
  tk::SemanticsNode* b = rig.button(tooltip);
  return b && b->config.isEnabled.value_or(true);
}

// Needs a page that has finished loading, because the controller is used without a null check. The
// texts used here end in a newline, so "port: 7890\n" plus "mode: rule\n" gives two whole lines.
// The predicate is never true, so the wait always runs its three rounds.
void typeAtEnd(EditorRig& rig, const QString& text) {
  auto* c = rig.controller();
  c->setSelection(tk::TextSelection::collapsed(c->length()));
  c->insertAtCurrentCursor(text);
  rig.settle([] { return false; }, 3);
}

// An explicit `readOnly` wins; without one, the page is editable exactly when `onSave` is set. The
// Save button follows `onSave` alone, so the last case shows the button over an editor that can't
// be edited.
TEST(EditorPage, ReadOnlyFollowsTheSaveCallbackUnlessGiven) {
  struct Case {
    const char* name;
    std::optional<bool> readOnly;
    bool onSave;
    bool editable, saveButton;
  } cases[] = {{"no save: read-only", std::nullopt, false, false, false},
               {"quick edit: editable without save", false, false, true, false},
               {"save: editable", std::nullopt, true, true, true},
               {"save but read-only", true, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    auto page = pageOf("a: 1\n");
    page->readOnly = c.readOnly;
    // An empty optional means the save has no task for the page to wait on.
    if (c.onSave) page->onSave = [](tk::BuildContext&, const QString&, EditorContent) -> std::optional<QCoro::Task<>> { return std::nullopt; };
    rig.push(page);
    ASSERT_NE(rig.controller(), nullptr);
    EXPECT_EQ(rig.controller()->readOnly, !c.editable);
    EXPECT_EQ(rig.button("Save") != nullptr, c.saveButton);
    EXPECT_TRUE(buttonEnabled(rig, "Search"));
    // In a read-only editor Ctrl+H opens the panel without replace mode.
    rig.tester().sendKey(Qt::Key_H, Qt::ControlModifier);
    rig.settle([] { return false; }, 3);
    EXPECT_TRUE(rig.editor()->findController()->isActive());
    EXPECT_EQ(rig.editor()->findController()->isReplaceMode(), c.editable);
  }
}

TEST(EditorPage, WithoutTextOrLoaderTheBodyStaysBusy) {
  EditorRig rig;
  auto page = tk::mk<EditorPage>("empty", Language::text, EditorSchema::config);
  // `push` waits for a controller, which never appears here, so the rounds are cut from 400 to 30.
  rig.push(page, 30);
  EXPECT_EQ(rig.controller(), nullptr);
  EXPECT_TRUE(rig.tester().exists(byType<tessel::ActivityIndicator>()));
  EXPECT_FALSE(buttonEnabled(rig, "Search"));
}

TEST(EditorPage, TitleAndTextMakeThePageDirtyAndTypingBackCleansIt) {
  EditorRig rig;
  auto page = pageOf("port: 7890\n");
  page->titleEditable = true;
  page->onSave = [](tk::BuildContext&, const QString&, EditorContent) -> std::optional<QCoro::Task<>> { return std::nullopt; };
  rig.push(page);
  EXPECT_FALSE(buttonEnabled(rig, "Save"));
  // The title's own controller is taken from the mounted field, so the test can set the title
  // without going through key input. The length check further down uses `enterText` instead.
  tk::TextEditingController* field = static_cast<const tessel::TextField&>(rig.tester().element(byType<tessel::TextField>())->view()).controller;
  field->setText("config2.yaml");
  rig.settle([] { return false; }, 3);
  EXPECT_TRUE(buttonEnabled(rig, "Save"));
  // Dirty means different from what was opened, not touched at some time: putting the first title
  // back turns Save off again.
  field->setText("config.yaml");
  rig.settle([] { return false; }, 3);
  EXPECT_FALSE(buttonEnabled(rig, "Save"));
  // The title is back at its first value by now, so only the text can turn Save on.
  typeAtEnd(rig, "mode: rule\n");
  EXPECT_TRUE(buttonEnabled(rig, "Save"));
  // The title refuses what goes beyond 64 characters.
  rig.tester().enterText(byType<tessel::TextField>(), QString(70, u'x'));
  rig.settle([] { return false; }, 3);
  // 70 characters go in and the first 64 may stay; the rest is cut and the entry as a whole is not
  // refused.
  EXPECT_EQ(field->text().size(), EditorPage::kTitleMaxLength);
}

TEST(EditorPage, AFixedTitleTakesNoFocus) {
  for (bool editable : {false, true}) {
    SCOPED_TRACE(editable);
    EditorRig rig;
    auto page = pageOf("port: 7890\n");
    page->titleEditable = editable;
    rig.push(page);
    const auto& field = static_cast<const tessel::TextField&>(rig.tester().element(byType<tessel::TextField>())->view());
    EXPECT_EQ(field.isEnabled(), editable);
    rig.tester().tap(byType<tessel::TextField>());
    rig.settle([] { return false; }, 3);
    tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
    const tk::Rect title = rig.tester().globalRect(byType<tessel::TextField>());
    // Focus is judged by place: the centre of the focused node must lie inside the title's
    // rectangle. With nothing focused the result is false, which is what a fixed title expects.
    const bool inTitle = focus && title.contains(focus->rect().center());
    EXPECT_EQ(inTitle, editable);
  }
}

TEST(EditorPage, SaveHandsTheBytesAndRunsOneAtATime) {
  struct Case {
    const char* name;
    bool async;
  } cases[] = {{"synchronous save", false}, {"asynchronous save", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    int saves = 0;
    QByteArray bytes;
    QString titleSeen;
    // Holds the asynchronous save open until the test completes it, so the checks in between see a
    // save that is still running.
    auto gate = std::make_shared<rt::Completer<void>>();
    auto page = pageOf("port: 7890\n");
    page->onSave = [&, async = c.async](tk::BuildContext&, const QString& title, EditorContent content) -> std::optional<QCoro::Task<>> {
      ++saves;
      titleSeen = title;
      // A coroutine lambda keeps its captures in the closure, and this closure dies when `onSave`
      // returns, while the read may still be suspended. Everything is therefore passed as a
      // parameter, which the coroutine frame keeps. `out` points at a local of the loop body,
      // which outlives the read.
      auto read = [](EditorContent content, QByteArray* out, std::shared_ptr<rt::Completer<void>> gate, bool wait) -> QCoro::Task<> {
        *out = co_await content.readBytes();
        if (wait) co_await gate->future();
      };
      if (!async) {
        // The synchronous case still has to read the bytes asynchronously, so the read is spawned
        // on the side and the page is told there is nothing to wait for.
        rt::spawn(read(content, &bytes, gate, false), "read");
        return std::nullopt;
      }
      return read(content, &bytes, gate, true);
    };
    rig.push(page);
    // Clean: Ctrl+S does nothing.
    rig.tester().sendKey(Qt::Key_S, Qt::ControlModifier);
    rig.settle([] { return false; }, 3);
    EXPECT_EQ(saves, 0);
    typeAtEnd(rig, "mode: rule\n");
    rig.tester().sendKey(Qt::Key_S, Qt::ControlModifier);
    // Waits for the bytes themselves, up to 200 rounds, as the read completes some time after the
    // key press.
    rig.settle([&] { return !bytes.isEmpty(); }, 200);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(bytes, QByteArray("port: 7890\nmode: rule\n"));
    EXPECT_EQ(titleSeen, "config.yaml");
    // While an asynchronous save runs the button is off and Ctrl+S is ignored; a synchronous one
    // leaves the button on. The page stays dirty either way.
    EXPECT_EQ(buttonEnabled(rig, "Save"), !c.async);
    rig.tester().sendKey(Qt::Key_S, Qt::ControlModifier);
    rig.settle([] { return false; }, 3);
    // The page is still dirty after the first save, so a second Ctrl+S saves again in the
    // synchronous case and gives 2. In the asynchronous case the first save still waits at the
    // gate, and the count stays at 1.
    EXPECT_EQ(saves, c.async ? 1 : 2);
    // Ends the asynchronous save, after which Save must come back on. In the synchronous case
    // nothing waits on the gate, so this changes nothing.
    gate->complete();
    rig.settle([] { return false; }, 5);
    EXPECT_TRUE(buttonEnabled(rig, "Save"));
  }
}

TEST(EditorPage, LeavingAsksOnlyWithChangesAndClosesOnlyOnYes) {
  struct Case {
    const char* name;
    bool change;
    bool answer;
    int asked;
    bool closed;
  } cases[] = {{"no changes", false, false, 0, true}, {"changes, no", true, false, 1, false}, {"changes, yes", true, true, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    int asked = 0;
    QString seen;
    auto page = pageOf("port: 7890\n");
    // No `onSave` is given, so without this the page would be read-only.
    page->readOnly = false;
    // `answer` is read after a `co_await`, so the closure has to outlive the suspension. It is
    // stored in `page->onLeave`, and the test holds `page` to the end of the loop body.
    page->onLeave = [&, answer = c.answer](tk::BuildContext&, const QString&, EditorContent content) -> QCoro::Task<bool> {
      ++asked;
      seen = co_await content.readText();
      co_return answer;
    };
    rig.push(page);
    if (c.change) typeAtEnd(rig, "x: 1\n");
    rig.nav->currentState()->maybePop();
    rig.settle([] { return false; }, 60);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(!rig.tester().exists(byType<EditorPage>()), c.closed);
    // With no changes the callback never runs and `seen` stays empty, so the text is compared only
    // when the question was asked.
    if (c.asked) {
      EXPECT_EQ(seen, "port: 7890\nx: 1\n");
    }
  }
}

// Whether the page may close is asked on every pointer-down: asking leaves a composition as it
// is; a real leave commits it, so the question sees the composed text.
TEST(EditorPage, AskingWhetherItMayCloseLeavesACompositionAlone) {
  EditorRig rig;
  int asked = 0;
  QString seen;
  auto page = pageOf("port: 7890\n");
  page->readOnly = false;
  page->onLeave = [&](tk::BuildContext&, const QString&, EditorContent content) -> QCoro::Task<bool> {
    ++asked;
    seen = co_await content.readText();
    co_return false;
  };
  rig.push(page);
  auto* c = rig.controller();
  ASSERT_NE(c, nullptr);
  c->focusNode()->requestFocus();
  c->setSelection(tk::TextSelection::collapsed(c->length()));
  rig.settle([] { return false; }, 3);
  rig.tester().imePreedit(QStringLiteral("ni"));
  rig.settle([] { return false; }, 3);
  // Guards the rest: with no composition open, the checks on what asking does to it would prove
  // nothing.
  ASSERT_TRUE(c->composition().has_value());
  // Only the composition has changed the text so far, and the page already refuses a plain pop.
  // Reading the disposition three times must neither commit "ni" nor call `onLeave`, as the count
  // of 1 below confirms.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.nav->currentState()->current()->popDisposition(), tk::RoutePopDisposition::doNotPop);
  EXPECT_TRUE(c->composition().has_value());
  rig.nav->currentState()->maybePop();
  rig.settle([] { return false; }, 60);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(c->composition().has_value());
  EXPECT_EQ(seen, "port: 7890\nni");
}

TEST(EditorPage, ALoaderFailureIsShownAndNothingClosesSilently) {
  struct Case {
    const char* name;
    bool fails;
    int alerts;
  } cases[] = {{"fails", true, 1}, {"yields nothing", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    auto page = tk::mk<EditorPage>("broken", Language::yaml, EditorSchema::config);
    // Two ways to end without a document: an exception, whose message must reach the user, and a
    // null pointer, which closes the page with no alert.
    page->loader = [fails = c.fails]() -> QCoro::Task<DocumentPtr> {
      if (fails) throw files::MessageException(QStringLiteral("the profile file is gone"));
      co_return DocumentPtr();
    };
    tk::BuildContext* home = rig.tester().element(byText("Home"));
    // Pushed directly, because `rig.push` would wait for a controller that neither case ever
    // creates.
    tessel::BaseNavigator::push(*home, page);
    rig.settle([] { return false; }, 80);
    EXPECT_FALSE(rig.tester().exists(byType<EditorPage>()));
    // Must be an ASSERT, since `front()` on an empty list is invalid. Each alert is a pair of
    // title and text, so `second` is the message.
    ASSERT_EQ(rig.dialogs.alerts.size(), c.alerts);
    if (c.alerts) {
      EXPECT_EQ(rig.dialogs.alerts.front().second, "the profile file is gone");
    }
  }
}

TEST(EditorPage, WithoutTheNativeLibraryTheEditorIsUnavailable) {
  // The hook is shared by the whole process, so its value is kept and put back at the end. The
  // inner block makes the rig tear down while the replacement is still in place. Checks inside it
  // are EXPECTs, as a failed ASSERT would return before the hook is restored.
  auto saved = hostlink::editorNativeReady();
  hostlink::editorNativeReady() = [] { return false; };
  {
    EditorRig rig;
    tk::BuildContext* home = rig.tester().element(byText("Home"));
    tessel::BaseNavigator::push(*home, pageOf("a: 1\n"));
    rig.settle([] { return false; }, 60);
    EXPECT_TRUE(rig.tester().exists(byText("Editor unavailable")));
    EXPECT_TRUE(rig.tester().exists(byText("StateError: HostLink is not initialized")));
    // The app's own error picture, as on the other pages that failed.
    const auto& status = static_cast<const tessel::NullStatus&>(rig.tester().element(byType<tessel::NullStatus>())->view());
    EXPECT_EQ(status.illustration,
              widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::error));
    EXPECT_EQ(rig.controller(), nullptr);
  }
  hostlink::editorNativeReady() = saved;
}

TEST(EditorPage, TheInitialEditOpensDirtyAndUndoesInOneStep) {
  EditorRig rig;
  auto page = pageOf("rules:\n");
  page->readOnly = false;
  page->onSave = [](tk::BuildContext&, const QString&, EditorContent) -> std::optional<QCoro::Task<>> { return std::nullopt; };
  // Receives the opened text and returns the whole new text, not just the part to insert.
  page->initialEdit = [](const QString& t) { return t + "  - DOMAIN,example.com,DIRECT\n"; };
  rig.push(page);
  rig.settle([&] { return rig.controller()->text().contains("example.com"); }, 200);
  EXPECT_EQ(rig.controller()->text(), "rules:\n  - DOMAIN,example.com,DIRECT\n");
  // Dirty without a key press: the page compares with the text before the initial edit. A single
  // undo therefore leads back to a clean page.
  EXPECT_TRUE(buttonEnabled(rig, "Save"));
  rig.controller()->undoController()->undo();
  rig.settle([] { return false; }, 3);
  EXPECT_EQ(rig.controller()->text(), "rules:\n");
  EXPECT_FALSE(buttonEnabled(rig, "Save"));
}

TEST(EditorContent, ReadsTheTextOfTheMomentAndFailsClearlyOnceThePageHasGone) {
  EditorRig rig;
  std::optional<EditorContent> kept;
  auto page = pageOf("a: 1\n");
  page->readOnly = false;
  page->onLeave = [&](tk::BuildContext&, const QString&, EditorContent content) -> QCoro::Task<bool> {
    // The copy outlives the page on purpose, so the reads below run against a page that is no
    // longer there.
    kept = content;
    co_return true;
  };
  rig.push(page);
  typeAtEnd(rig, "b: 2\n");
  rig.nav->currentState()->maybePop();
  rig.settle([&] { return kept.has_value() && !rig.tester().exists(byType<EditorPage>()); }, 200);
  ASSERT_TRUE(kept);
  rig.settle([] { return false; }, 40);
  // `await` rethrows what the task failed with, so the error surfaces here and not as an empty
  // text.
  EXPECT_THROW(rig.await(kept->readText()), StateError);
  EXPECT_THROW(rig.await(kept->readBytes()), StateError);
}

TEST(OpenEditorFile, AMissingFileGivesTheFallbackAndOtherFailuresPass) {
  scrivane::test::loadNativeLibrary();
  QTemporaryDir dir;
  const QString good = dir.filePath("good.yaml"), bad = dir.filePath("bad.yaml");
  {
    // The files close at the end of this block, which flushes them before `openEditorFile` reads
    // them.
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written with CRLF but expected back with a plain LF, so opening normalises line ends.
    f.write("mixed-port: 7890\r\n");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // This overload stops at the zero byte, so the file holds just 0xFF 0xFE. Neither byte can
    // occur in UTF-8.
    b.write("\xff\xfe\x00");
  }
  EditorRig rig;
  struct Case {
    const char* name;
    QString path;
    std::optional<QString> text;  // none: fails
  } cases[] = {{"existing", good, "mixed-port: 7890\n"}, {"missing", dir.filePath("none.yaml"), "# new\n"}, {"not UTF-8", bad, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.text) {
      // The fallback is for a missing file only; a file that exists but can't be decoded must fail
      // and not turn into "# new\n".
      EXPECT_THROW(rig.await(openEditorFile(c.path, "# new\n")), std::exception);
      continue;
    }
    DocumentPtr d = rig.await(openEditorFile(c.path, "# new\n"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->rope().getText(), *c.text);
    // The document was opened outside any page, so the test has to dispose of it itself.
    d->dispose();
  }
}

}  // namespace
}  // namespace ks::pages
