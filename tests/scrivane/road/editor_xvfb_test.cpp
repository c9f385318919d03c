// The editor in a real window on a private X server: keys typed with xdotool, copies read and
// written with xclip, and a Hangul composition through ibus (its daemon started for this process).
#include "hostlink/bridge.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "scrivane/code_area/editor_view.h"
#include "scrivane/controller/controller.h"
#include "scrivane/find.h"
#include "scrivane/undo.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"
#include "tests/verdane/core/test_support.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace scrivane {
namespace {

using kstest::waitFor;

bool have(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

// Runs a helper program while this process keeps answering X (xclip asks the clipboard's owner,
// which may be us); answers its output, or none when it failed or did not end.
std::optional<QByteArray> runHelper(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000)) return std::nullopt;
  if (!input.isNull()) {
    p.write(input);
    p.closeWriteChannel();
  }
  QByteArray out;
  if (!QCoreApplication::instance()) {
    p.waitForFinished(30000);  // before the application nothing needs answering, nor can events run
  } else {
    waitFor([&] {
      out += p.readAllStandardOutput();
      return p.state() == QProcess::NotRunning;
    }, kstest::kGuardMs);
  }
  out += p.readAllStandardOutput();
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(5000);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return out;
}

void xdo(const QStringList& args) { ASSERT_TRUE(runHelper(QStringLiteral("xdotool"), args)) << args.join(' ').toStdString(); }
void key(const QString& combo) { xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combo}); }
// "--" ends xdotool's options, so a text may start with "-".
void typeText(const QString& text) { xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("--"), text}); }

// The process's X server, ibus daemon and application, made once: Qt keeps one application per
// process and reads its input-method module when it starts.
struct Road {
  QTemporaryDir home;
  std::unique_ptr<kstest::Xvfb> server;
  std::unique_ptr<QProcess> ibus;
  QString ibusProblem;  // why the Hangul case cannot run, empty when it can
  std::unique_ptr<rt::CheckpointApplication<QGuiApplication>> app;

  Road() {
    server = std::make_unique<kstest::Xvfb>(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    if (server->display < 0) return;
    qputenv("DISPLAY", server->displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    startIbus();
    static int argc = 1;
    static char name[] = "scrivane-road-test";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<rt::CheckpointApplication<QGuiApplication>>(argc, argv);
    if (!ks::hostlink::HostLink::instance().isInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  }
  ~Road() {
    app.reset();
    if (ibus) {
      ibus->terminate();
      if (!ibus->waitForFinished(5000)) ibus->kill(), ibus->waitForFinished(5000);
    }
  }

  // ibus in a home of its own, with the Hangul engine selected (it starts in Latin mode, so keys
  // pass through it until Shift+space switches it to Hangul).
  void startIbus() {
    if (!have("ibus-daemon") || !have("ibus") || !QFile::exists(QStringLiteral("/usr/share/ibus/component/hangul.xml"))) {
      ibusProblem = QStringLiteral("ibus or ibus-hangul is not installed");
      return;
    }
    const QString root = home.path();
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + "/run").toLocal8Bit());
    QDir(root).mkpath(QStringLiteral("run"));
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("GSETTINGS_BACKEND", "keyfile");  // the engine's settings without a session bus
    ibus = std::make_unique<QProcess>();
    ibus->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ibus->start(QStringLiteral("ibus-daemon"), {QStringLiteral("--panel=disable"), QStringLiteral("--xim=false"),
                                                QStringLiteral("--replace")});
    if (!ibus->waitForStarted(10000)) {
      ibusProblem = QStringLiteral("ibus-daemon did not start");
      return;
    }
    std::optional<QByteArray> address;
    auto published = [&] {
      address = runHelper(QStringLiteral("ibus"), {QStringLiteral("address")});
      return address && !address->trimmed().isEmpty() && !address->startsWith("(null)");
    };
    if (!waitFor(published, 15000)) {
      ibusProblem = QStringLiteral("ibus-daemon published no address");
      return;
    }
    qputenv("IBUS_ADDRESS", address->trimmed());
    auto selected = [] { return runHelper(QStringLiteral("ibus"), {QStringLiteral("engine"), QStringLiteral("hangul")}).has_value(); };
    if (!waitFor(selected, 15000)) {
      ibusProblem = QStringLiteral("ibus could not select the hangul engine");
      return;
    }
    qputenv("QT_IM_MODULE", "ibus");
    // Qt's ibus context hands keys over asynchronously by default, and under load a key it passed
    // through could overtake one still queued ("hellwo orld"); in sync mode each key is answered
    // before the next is read, so the typed order holds.
    qputenv("IBUS_ENABLE_SYNC_MODE", "1");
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

// Ends the road after the last case, before static destruction: the application goes first,
// then ibus and the X server, so none of them outlives the test program.
struct RoadEnvironment : ::testing::Environment {
  void TearDown() override { roadSlot().reset(); }
};
[[maybe_unused]] ::testing::Environment* const roadEnvironment = ::testing::AddGlobalTestEnvironment(new RoadEnvironment);

// Dark text on a light ground, so the window shows what it holds.
EditorThemePtr theme() {
  tk::TextStyle root;
  root.color = tk::Color::fromARGB32(0xFF383A42);
  root.backgroundColor = tk::Color::fromARGB32(0xFFFAFAFA);
  return std::make_shared<EditorTheme>(EditorTheme{{QStringLiteral("root"), root}});
}

// One editor over a document in the host window; focused by a click, as a user would.
class EditorOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("Xvfb") || !have("xdotool") || !have("xclip")) GTEST_SKIP() << "Xvfb, xdotool or xclip is not installed";
    ASSERT_GE(road().server->display, 0) << "Xvfb did not report a display";
    ASSERT_TRUE(road().app);
    controller = std::make_unique<ScrivaneController>();
    undo = std::make_unique<UndoRedoController>();
    find = std::make_unique<FindController>(*controller);
    binding = std::make_unique<tk::Binding>();
    auto view = tk::mk<Scrivane>(controller.get());
    view->undoController = undo.get();
    view->findController = find.get();
    view->verticalScrollController = &vertical;
    view->editorTheme = theme();
    binding->attachRootView(view);
    window = std::make_unique<tk::HostWindow>(*binding);
    window->start();
    ASSERT_TRUE(waitFor([&] { return window->framesPresented() > 0 && window->isExposed(); }, kstest::kGuardMs));
    // Keys go to the window under the pointer (no window manager): point into the code and click.
    const QPoint at = window->mapToGlobal(QPoint(300, 200));
    xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitFor([&] { return binding->focusManager().primaryFocus() != nullptr; }, kstest::kGuardMs));
  }
  void TearDown() override {
    if (!binding) return;
    window.reset();
    binding.reset();
    find->dispose();
    controller->dispose();
    undo->dispose();
  }

  void setText(const QString& text, int caret) {
    controller->replaceRange(0, controller->length(), text);
    undo->clear();
    controller->setSelection(tk::TextSelection::collapsed(caret));
    settle();
  }
  // Lets the window take what X and the timers have for it.
  void settle(int ms = 300) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  bool textBecomes(const QString& expected) {
    return waitFor([&] { return controller->text() == expected; }, kstest::kGuardMs);
  }
  std::optional<QString> xclipOut() {
    auto out = runHelper(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!out) return std::nullopt;
    return QString::fromUtf8(*out);
  }

  std::unique_ptr<ScrivaneController> controller;
  std::unique_ptr<UndoRedoController> undo;
  std::unique_ptr<FindController> find;
  tk::ScrollController vertical;
  std::unique_ptr<tk::Binding> binding;
  std::unique_ptr<tk::HostWindow> window;
};

TEST_F(EditorOnXvfb, TypingAndShortcuts) {
  setText(QString(), 0);
  typeText(QStringLiteral("hello world"));
  ASSERT_TRUE(textBecomes(QStringLiteral("hello world"))) << controller->text().toStdString();

  // Undo takes the typing back (in as many steps as it merged into), redo brings it again.
  for (int i = 0; i < 12 && !controller->text().isEmpty(); ++i) {
    key(QStringLiteral("ctrl+z"));
    settle(150);
  }
  EXPECT_EQ(controller->text(), QString());
  for (int i = 0; i < 12 && controller->text() != QStringLiteral("hello world"); ++i) {
    key(QStringLiteral("ctrl+shift+z"));
    settle(150);
  }
  EXPECT_EQ(controller->text(), QStringLiteral("hello world"));

  // Select all and type over it.
  key(QStringLiteral("ctrl+a"));
  typeText(QStringLiteral("x"));
  EXPECT_TRUE(textBecomes(QStringLiteral("x"))) << controller->text().toStdString();

  // Line moves: the caret's line goes down, then back up.
  setText(QStringLiteral("one\ntwo\nthree"), 1);
  key(QStringLiteral("ctrl+shift+Down"));
  EXPECT_TRUE(textBecomes(QStringLiteral("two\none\nthree"))) << controller->text().toStdString();
  key(QStringLiteral("ctrl+shift+Down"));
  EXPECT_TRUE(textBecomes(QStringLiteral("two\nthree\none"))) << controller->text().toStdString();
  key(QStringLiteral("ctrl+shift+Up"));
  EXPECT_TRUE(textBecomes(QStringLiteral("two\none\nthree"))) << controller->text().toStdString();

  // Copy and paste a short text through the system clipboard.
  setText(QStringLiteral("abc"), 0);
  key(QStringLiteral("ctrl+a"));
  key(QStringLiteral("ctrl+c"));
  EXPECT_TRUE(waitFor([&] { return xclipOut() == std::optional<QString>(QStringLiteral("abc")); }, kstest::kGuardMs));
  key(QStringLiteral("End"));
  key(QStringLiteral("ctrl+v"));
  EXPECT_TRUE(textBecomes(QStringLiteral("abcabc"))) << controller->text().toStdString();
}

TEST_F(EditorOnXvfb, LongCopiesReachXclipAndPasteBack) {
  for (int units : {65535, 65536}) {
    SCOPED_TRACE(units);
    // Lines of Latin and Hangul with breaks, exactly `units` UTF-16 units long.
    QString text;
    while (text.size() < units) text += QStringLiteral("line %1 \uD55C\uAE00\n").arg(text.size());
    text.truncate(units);
    setText(text, 0);
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("ctrl+c"));
    std::optional<QString> copied;
    EXPECT_TRUE(waitFor([&] { return (copied = xclipOut()) && copied->size() == units; }, kstest::kGuardMs));
    EXPECT_EQ(copied, std::optional<QString>(text));

    // Back in: an empty document pastes what we copied.
    setText(QString(), 0);
    key(QStringLiteral("ctrl+v"));
    EXPECT_TRUE(textBecomes(text)) << "pasted " << controller->text().size() << " units";

    // And what another program put on the clipboard (xclip owns it now).
    QString other = text;
    other.replace(QStringLiteral("line"), QStringLiteral("LINE"));
    ASSERT_TRUE(runHelper(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, other.toUtf8()));
    setText(QString(), 0);
    key(QStringLiteral("ctrl+v"));
    EXPECT_TRUE(textBecomes(other)) << "pasted " << controller->text().size() << " units";
  }
}

TEST_F(EditorOnXvfb, HangulCompositionBrokenOffByAnArrowCommitsTheSyllable) {
  if (!road().ibusProblem.isEmpty()) GTEST_SKIP() << road().ibusProblem.toStdString();
  setText(QStringLiteral("ab"), 2);
  key(QStringLiteral("shift+space"));  // ibus-hangul: Latin to Hangul
  settle();
  typeText(QStringLiteral("gks"));  // ㅎ ㅏ ㄴ on the two-set layout: 한, still composing
  EXPECT_TRUE(waitFor([&] { return controller->composition() && controller->composition()->text == QStringLiteral("\uD55C"); }, kstest::kGuardMs))
      << "composing: " << (controller->composition() ? controller->composition()->text.toStdString() : std::string("none"));
  key(QStringLiteral("Left"));  // breaks the composition off: the syllable stays, the caret moves
  EXPECT_TRUE(textBecomes(QStringLiteral("ab\uD55C"))) << controller->text().toStdString();
  EXPECT_TRUE(waitFor([&] { return !controller->composition(); }, kstest::kGuardMs));
  EXPECT_TRUE(waitFor([&] { return controller->selection().extentOffset == 2; }, kstest::kGuardMs)) << controller->selection().extentOffset;
  key(QStringLiteral("shift+space"));  // back to Latin
  settle();
}

}  // namespace
}  // namespace scrivane
