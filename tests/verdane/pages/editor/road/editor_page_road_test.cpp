// The editor page in a real window on a private X server, keys typed with xdotool: a page opens a
// configuration file, a key typed under `dns` takes its completion with Tab, Ctrl+H replaces (Tab
// goes from the query into the replacement and Shift+Tab back), Ctrl+S hands the bytes to the
// save callback, and going back with changes asks the save question.
#include "hostlink/bridge.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/controller/controller.h"
#include "scrivane/find.h"
#include "tessel_ui/shell/page_push.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"
#include "tests/verdane/core/test_support.h"
#include "tests/verdane/ui/app_harness.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace ks::pages {
namespace {

using kstest::waitFor;

bool have(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

// Runs xdotool while this process keeps taking its X events; true when it ended well.
bool xdo(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForStarted(10000)) return false;
  waitFor([&] { return p.state() == QProcess::NotRunning; }, kstest::kGuardMs);
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(5000);
    return false;
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
void key(const QString& combo) { EXPECT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combo})) << combo.toStdString(); }
void typeText(const QString& text) { EXPECT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text})) << text.toStdString(); }

// Lets the window take what X and the timers have for it.
void settle(int ms = 300) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The first semantics node that `match` accepts, or null.
tk::SemanticsNode* findNode(tk::Binding& binding, const std::function<bool(const tk::SemanticsNode&)>& match) {
  tk::SemanticsNode* found = nullptr;
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if (!found && match(*n)) found = n;
    for (auto& c : n->children) walk(c.get());
  };
  if (binding.semantics() && binding.semantics()->root()) walk(binding.semantics()->root());
  return found;
}

// The X server and the application, made once for the process (Qt keeps one application).
struct Road {
  std::unique_ptr<kstest::Xvfb> server;
  std::unique_ptr<rt::CheckpointApplication<QGuiApplication>> app;
  Road() {
    server = std::make_unique<kstest::Xvfb>(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    if (server->display < 0) return;
    qputenv("DISPLAY", server->displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "editor-page-road-test";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<rt::CheckpointApplication<QGuiApplication>>(argc, argv);
    if (!ks::hostlink::HostLink::instance().isInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  }
};

std::unique_ptr<Road>& roadSlot() {
  static std::unique_ptr<Road> r;
  return r;
}
Road& road() {
  if (!roadSlot()) roadSlot() = std::make_unique<Road>();
  return *roadSlot();
}
// The application goes before the X server, and both before static destruction.
struct RoadEnvironment : ::testing::Environment {
  void TearDown() override { roadSlot().reset(); }
};
[[maybe_unused]] ::testing::Environment* const roadEnvironment = ::testing::AddGlobalTestEnvironment(new RoadEnvironment);

// The kit root as the app builds it, with the app's dialogs, in the host window; a home page to
// push from.
class EditorPageOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_GE(road().server->display, 0) << "Xvfb did not report a display";
    ASSERT_TRUE(road().app);
    dialogs = std::make_unique<widgets::Dialogs>(nav, [](const QUrl&) {});
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(dialogs.get())),
        sc::overrideWithValue(globalStateProvider, &global)});
    global.setContainer(container.get());
    auto home = tk::mk<tk::Builder>([this](tk::BuildContext& ctx) -> tk::ViewPtr {
      homeContext = &ctx;
      return ui::baseScaffold("Home", tk::SizedBox::expand());
    });
    auto around = [](tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{1280, 720}, false, tk::Size{0, 0}, child);
    };
    binding = std::make_unique<tk::Binding>();
    binding->enableSemantics(true);
    binding->attachRootView(tk::mk<tk::ProviderScope>(ks::testing::kitRoot(home, nav, tessel::Brightness::light, {}, around),
                                                      container.get()));
    window = std::make_unique<tk::HostWindow>(*binding);
    window->start();
    ASSERT_TRUE(waitFor([&] { return window->framesPresented() > 0 && window->isExposed() && homeContext; }, kstest::kGuardMs));
  }
  void TearDown() override {
    if (!binding) return;
    if (tk::NavigatorState* n = nav->currentState()) n->popUntil([](tk::Route& r) { return r.isFirst(); });
    settle(500);
    window.reset();
    binding.reset();
  }

  // The controller of the page's editor, or null while none shows.
  scrivane::ScrivaneController* controller() {
    scrivane::ScrivaneController* found = nullptr;
    std::function<void(tk::Element*)> walk = [&](tk::Element* e) {
      if (found) return;
      if (dynamic_cast<const EditorView*>(&e->view()))
        if (auto* s = dynamic_cast<EditorViewState*>(static_cast<tk::StatefulElement*>(e)->state())) found = s->controller().get();
      e->visitChildren(walk);
    };
    if (binding->rootElement()) walk(binding->rootElement());
    return found;
  }
  bool pageShown() {
    bool shown = false;
    std::function<void(tk::Element*)> walk = [&](tk::Element* e) {
      if (!shown && dynamic_cast<const EditorPage*>(&e->view())) shown = true;
      if (!shown) e->visitChildren(walk);
    };
    if (binding->rootElement()) walk(binding->rootElement());
    return shown;
  }
  bool textBecomes(const QString& expected) {
    return waitFor([&] { return controller() && controller()->text() == expected; }, kstest::kGuardMs);
  }
  std::string textNow() { return controller() ? controller()->text().toStdString() : std::string("(no editor)"); }
  // Points at a node's centre and clicks it, as a user would (keys go to the window under the
  // pointer: there is no window manager).
  void click(const tk::SemanticsNode& n) {
    const QPoint at = window->mapToGlobal(QPoint(int(n.rect.center().dx), int(n.rect.center().dy)));
    EXPECT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
  }
  void clickAt(QPoint local) {
    const QPoint at = window->mapToGlobal(local);
    EXPECT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
  }
  tk::SemanticsNode* labelled(const QString& label) {
    return findNode(*binding, [&](const tk::SemanticsNode& n) { return n.config.label == label; });
  }
  tk::SemanticsNode* buttonWith(const QString& text) {
    return findNode(*binding, [&](const tk::SemanticsNode& n) {
      return n.config.isButton && (n.config.tooltip == text || n.config.label == text);
    });
  }

  // Pushes the page as a caller builds it over a configuration file: the file through
  // openEditorFile, the bytes to the save callback, the save question on leaving with changes
  // (save saves, discard drops, dismissal stays).
  void openConfig() {
    const QString path = dir.filePath("config.yaml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mixed-port: 7890\ndns:\n  enable: true\n");
    f.close();
    auto page = tk::mk<EditorPage>("config.yaml", Language::yaml, EditorSchema::config);
    page->loader = [path]() -> QCoro::Task<DocumentPtr> { return openEditorFile(path); };
    page->onSave = [this](tk::BuildContext&, const QString&, EditorContent content) -> std::optional<QCoro::Task<>> {
      auto read = [](EditorContent content, QList<QByteArray>* out) -> QCoro::Task<> {
        auto bytes = content.readBytes();
        *out << co_await bytes;
      };
      return read(content, &saved);
    };
    page->onLeave = [this](tk::BuildContext&, const QString&, EditorContent content) -> QCoro::Task<bool> {
      ++asked;
      auto question = dialogs->showSaveChanges();
      const std::optional<bool> answer = co_await question;
      if (answer == true) {
        auto bytes = content.readBytes();
        saved << co_await bytes;
      }
      co_return answer.has_value();
    };
    pushed = tessel::BaseNavigator::push(*homeContext, page);
    ASSERT_TRUE(textBecomes("mixed-port: 7890\ndns:\n  enable: true\n")) << textNow();
    settle(500);
  }

  QTemporaryDir dir;
  QList<QByteArray> saved;  // what the save callback and a saving answer read
  int asked = 0;            // how often leaving asked
  rt::Future<std::any> pushed;

  GlobalState global;
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  std::unique_ptr<widgets::Dialogs> dialogs;
  std::unique_ptr<sc::Container> container;
  tk::BuildContext* homeContext = nullptr;
  std::unique_ptr<tk::Binding> binding;
  std::unique_ptr<tk::HostWindow> window;
};

TEST_F(EditorPageOnXvfb, CompleteReplaceAndSaveWithRealKeys) {
  openConfig();
  if (HasFatalFailure()) return;

  // Into the code, to the end, and a key under dns: its completion is offered and Tab takes it
  // with the snippet, which leaves the caret after "enhanced-mode: ".
  clickAt(QPoint(640, 400));
  key("ctrl+End");
  typeText("  enh");
  ASSERT_TRUE(textBecomes("mixed-port: 7890\ndns:\n  enable: true\n  enh")) << textNow();
  ASSERT_TRUE(waitFor([&] {
    auto* c = controller();
    return c && c->suggestions() && !c->suggestions()->isEmpty() && c->suggestions()->front().label == "enhanced-mode";
  }, kstest::kGuardMs)) << "no completion offered enhanced-mode";
  key("Tab");
  ASSERT_TRUE(textBecomes("mixed-port: 7890\ndns:\n  enable: true\n  enhanced-mode: ")) << textNow();
  typeText("fake-ip");
  EXPECT_TRUE(textBecomes("mixed-port: 7890\ndns:\n  enable: true\n  enhanced-mode: fake-ip")) << textNow();
  key("Escape");  // a value completion may be open over the caret
  settle();

  // Ctrl+H: the query, a click into the replacement, Enter replaces the current match.
  key("ctrl+h");
  scrivane::FindController* find = nullptr;
  ASSERT_TRUE(waitFor([&] {
    std::function<void(tk::Element*)> walk = [&](tk::Element* e) {
      if (find) return;
      if (dynamic_cast<const EditorView*>(&e->view()))
        if (auto* s = dynamic_cast<EditorViewState*>(static_cast<tk::StatefulElement*>(e)->state())) find = s->findController();
      e->visitChildren(walk);
    };
    walk(binding->rootElement());
    return find && find->isActive() && find->findFocusNode().hasFocus();
  }, kstest::kGuardMs)) << "Ctrl+H opened no find panel with the query focused";
  typeText("7890");
  EXPECT_TRUE(waitFor([&] { return find->findInputController().text() == "7890"; }, kstest::kGuardMs));
  // Tab from the query reaches the replacement, Shift+Tab goes back; the query keeps its text.
  key("Tab");
  ASSERT_TRUE(waitFor([&] { return find->replaceFocusNode().hasFocus(); }, kstest::kGuardMs)) << "Tab did not reach the replacement";
  key("shift+Tab");
  ASSERT_TRUE(waitFor([&] { return find->findFocusNode().hasFocus(); }, kstest::kGuardMs)) << "Shift+Tab did not return to the query";
  EXPECT_EQ(find->findInputController().text(), "7890");
  tk::SemanticsNode* replacement = nullptr;
  ASSERT_TRUE(waitFor([&] {
    replacement = findNode(*binding, [](const tk::SemanticsNode& n) {
      return n.config.isTextField && (n.config.hint == "Replace" || n.config.label == "Replace");
    });
    return replacement != nullptr;
  }, kstest::kGuardMs)) << "no replacement field";
  click(*replacement);
  ASSERT_TRUE(waitFor([&] { return find->replaceFocusNode().hasFocus(); }, kstest::kGuardMs)) << "the click did not focus the replacement";
  typeText("7891");
  EXPECT_TRUE(waitFor([&] { return find->replaceInputController().text() == "7891"; }, kstest::kGuardMs));
  key("Return");
  EXPECT_TRUE(textBecomes("mixed-port: 7891\ndns:\n  enable: true\n  enhanced-mode: fake-ip")) << textNow();
  key("Escape");
  EXPECT_TRUE(waitFor([&] { return !find->isActive(); }, kstest::kGuardMs));

  // Ctrl+S hands the bytes of the moment to the callback; the page stays, still with changes.
  // (The hidden panel leaves no focus where the page's keys arrive: a click into the code first.)
  clickAt(QPoint(640, 400));
  key("ctrl+s");
  ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }, kstest::kGuardMs)) << "Ctrl+S reached no save";
  EXPECT_EQ(saved, QList<QByteArray>{"mixed-port: 7891\ndns:\n  enable: true\n  enhanced-mode: fake-ip"});
  EXPECT_TRUE(pageShown());

}

TEST_F(EditorPageOnXvfb, GoingBackWithChangesAsksTheSaveQuestion) {
  openConfig();
  if (HasFatalFailure()) return;
  clickAt(QPoint(640, 400));
  key("ctrl+End");
  typeText("mode: rule");
  ASSERT_TRUE(textBecomes("mixed-port: 7890\ndns:\n  enable: true\nmode: rule")) << textNow();
  // Back with changes asks the save question; Cancel leaves without another save.
  tk::SemanticsNode* back = nullptr;
  ASSERT_TRUE(waitFor([&] { return (back = buttonWith("Back")) != nullptr; }, kstest::kGuardMs)) << "no back button";
  click(*back);
  ASSERT_TRUE(waitFor([&] { return labelled("Save the changes?") && buttonWith("Cancel"); }, kstest::kGuardMs)) << "no save question";
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(findNode(*binding, [](const tk::SemanticsNode& n) { return n.config.isButton && n.config.label == "Confirm"; }));
  click(*buttonWith("Cancel"));
  EXPECT_TRUE(waitFor([&] { return !pageShown(); }, kstest::kGuardMs)) << "the page stayed after Cancel";
  EXPECT_TRUE(saved.isEmpty());
}

}  // namespace
}  // namespace ks::pages
