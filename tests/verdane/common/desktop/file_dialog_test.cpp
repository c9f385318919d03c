// The app's file dialog in a widgets application on a private X server, answered by xdotool as a
// hand would: a typed path is the chosen file, Escape is a cancel, a save proposes its name in the
// start folder; the app's events go on while it is open.
#include "verdane/common/desktop/picker.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using kstest::waitFor;

// Runs one xdotool command, blocking for up to 10 s, and gives its output without the trailing
// newline.
QByteArray xdo(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  p.waitForFinished(10000);
  return p.readAllStandardOutput().trimmed();
}

// The first window titled exactly `title`, or empty.
QString windowTitled(const QString& title) {
  // The name is a regular expression for xdotool; without the anchors, "Open" would also match
  // longer titles.
  const QByteArray found = xdo({"search", "--name", "^" + title + "$"});
  return QString::fromUtf8(found.split('\n').value(0));
}

// Shares one X server and one QApplication among the suite's tests, since a process can hold only
// one application object at a time.
class FileDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString exe = QStandardPaths::findExecutable("Xvfb");
    // Leaves app null, which makes SetUp() skip each test.
    if (exe.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) return;
    server = new kstest::Xvfb(exe);
    // Both variables must be set before the QApplication is built, because it picks its platform
    // and display then.
    qputenv("DISPLAY", server->displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // QApplication keeps referring to argc and argv, so they must outlive this function.
    static int argc = 1;
    static char name[] = "file-dialog-test";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  void SetUp() override {
    if (!app) GTEST_SKIP() << "Xvfb or xdotool missing";
  }

  // Opens the dialog the app's pickers use, lets `answer` act on its window, and gives the result.
  std::optional<QString> ask(bool save, const QString& folder, const QString& name, const std::function<void(const QString&)>& answer) {
    bool done = false;
    std::optional<QString> chosen;
    QString failure;
    // The lambda captures nothing: its object is gone after this statement, while the parameters
    // live on in the coroutine's frame. The results go through pointers to ask()'s locals, so
    // ask() waits for done before it reads them.
    [](bool save, QString folder, QString name, bool* done, std::optional<QString>* chosen, QString* failure) -> QCoro::Task<> {
      try {
        auto host = ks::desktop::systemFileDialogHost();
        if (save) {
          auto asking = host->saveFile(folder, name, QByteArray());
          const std::optional<QUrl> where = co_await std::move(asking);
          // A cancel leaves chosen empty.
          if (where) *chosen = where->toLocalFile();
        } else {
          auto asking = host->openFile(folder);
          *chosen = co_await std::move(asking);
        }
      } catch (const std::exception& e) {
        *failure = QString::fromUtf8(e.what());
      }
      *done = true;
    }(save, folder, name, &done, &chosen, &failure);
    const QString title = save ? QStringLiteral("Save As") : QStringLiteral("Open");
    QString window;
    EXPECT_TRUE(waitFor([&] { return !(window = windowTitled(title)).isEmpty(); }, kstest::kGuardMs)) << "no dialog titled " << title.toStdString();
    if (!window.isEmpty()) {
      // The condition is never true, so this is a plain 400 ms pause before the keys are sent.
      waitFor([] { return false; }, 400);
      // The answers name no window in their key commands, so the keys go to whichever window has
      // the focus.
      xdo({"windowfocus", "--sync", window});
      answer(window);
    }
    EXPECT_TRUE(waitFor([&] { return done; }, kstest::kGuardMs)) << "the call never came back";
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The next case searches by title again and must not find this dialog.
    EXPECT_TRUE(waitFor([&] { return windowTitled(title).isEmpty(); }, kstest::kGuardMs)) << "the dialog stayed";
    return chosen;
  }

  static inline kstest::Xvfb* server = nullptr;
  static inline QApplication* app = nullptr;
};

TEST_F(FileDialog, ATypedPathIsChosenAndEscapeCancels) {
  QTemporaryDir dir;
  const QString file = dir.filePath("office.yaml");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("proxies: []\n");
  f.close();
  struct Case {
    const char* name;
    bool save;
    QString proposed;
    std::function<void(const QString&)> answer;
    std::optional<QString> chosen;
  };
  // The save case presses Return only, so its expected path can come only from the proposed name
  // and the start folder.
  const std::vector<Case> cases = {
      {"open: a typed path", false, {},
       [&](const QString&) {
         // Selects what the name field holds, so the typed path replaces it.
         xdo({"key", "ctrl+a"});
         xdo({"type", "--delay", "15", file});
         // Another fixed pause, 300 ms, between the typing and Return.
         waitFor([] { return false; }, 300);
         xdo({"key", "Return"});
       },
       file},
      {"open: Escape", false, {}, [](const QString&) { xdo({"key", "Escape"}); }, std::nullopt},
      {"save: the proposed name in the start folder", true, QStringLiteral("export.yaml"),
       [](const QString&) { xdo({"key", "Return"}); }, dir.filePath("export.yaml")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(c.save, dir.path(), c.proposed, c.answer), c.chosen);
  }
}

}  // namespace
