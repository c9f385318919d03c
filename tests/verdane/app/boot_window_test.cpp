// The app booted by the product on a private X server: the window shows the app's first frame
// and the stand-in core runs; a second start on another display finds the data directory taken
// and leaves without touching it; a database that cannot be opened shows the failure app.
#include "tests/support/xvfb.h"
#include "verdane/common/storage/config_cipher.h"
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using FindFn = void* (*)();

// Pumps until `done` or the limit (a start-up wait, not a speed check).
template <class F>
bool waitFor(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return done();
}

QStringList snapshot(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo f = it.fileInfo();
    out << QStringLiteral("%1 %2 %3").arg(f.filePath()).arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
  }
  out.sort();
  return out;
}

// The process ids whose parent is `parent` and whose program is named `name`.
QList<qint64> childrenNamed(qint64 parent, const QString& name) {
  QList<qint64> out;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (!ok) continue;
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromLatin1(stat.readAll());
    const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    const QStringList rest = text.mid(close + 2).split(' ');
    if (rest.size() > 1 && rest[1].toLongLong() == parent && text.mid(open + 1, close - open - 1) == name) out << pid;
  }
  return out;
}

class AppWindow : public ::testing::Test {
 protected:
  // One X server and one application for the whole suite: the application stays bound to its
  // display.
  static void SetUpTestSuite() {
    const QString exe = QStandardPaths::findExecutable("Xvfb");
    if (exe.isEmpty()) return;
    server = new kstest::Xvfb(exe);
    if (server->display < 0) return;
    qputenv("DISPLAY", server->displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "app-window-test";
    static char* argv[] = {name, nullptr};
    gui = new QGuiApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete gui;
    gui = nullptr;
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    if (!server) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(gui) << "Xvfb did not report a display";
    lib = dlopen(KS_PRODUCT_DIR "/libhostlink.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    find = reinterpret_cast<FindFn>(dlsym(lib, "verdane_find_running_window"));
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(home.isValid());
    data = QDir(home.path()).filePath("data");
    // Fresh cipher secrets that the app and the core both read.
    QByteArray secret(32, '\0');
    for (auto& b : secret) b = char(QRandomGenerator::global()->bounded(256));
    QFile f(QDir(home.path()).filePath("cipher.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ks::storage::CipherSecrets::fromBaseSecret(secret, "disk-label1", "xor-label1").toJson());
  }
  void TearDown() override {
    for (auto& p : processes)
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
      }
  }

  QProcess* start(const QByteArray& display = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    if (!display.isEmpty()) env.insert("DISPLAY", QString::fromLatin1(display));
    env.insert("KESTROVA_HOME", data);
    env.insert("KESTROVA_CIPHER_SETTINGS", QDir(home.path()).filePath("cipher.json"));
    env.insert("KESTROVA_SYSTEM_PROXY_FILE", QDir(home.path()).filePath("system_proxy.state"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QStringLiteral(KS_PRODUCT_DIR "/Kestrova"), {});
    processes.push_back(std::move(p));
    return processes.back().get();
  }

  // The window's picture once it shows something other than black.
  QImage firstFrame(WId window) {
    QImage shot;
    waitFor([&] {
      shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
      return !shot.isNull() && shot.width() >= 1280 && QColor(shot.pixel(640, 360)) != QColor(Qt::black);
    }, 30000);
    return shot;
  }

  static inline kstest::Xvfb* server = nullptr;
  static inline QGuiApplication* gui = nullptr;
  void* lib = nullptr;
  FindFn find = nullptr;
  QTemporaryDir home;
  QString data;
  std::vector<std::unique_ptr<QProcess>> processes;
};

}  // namespace

TEST_F(AppWindow, BootsToTheFirstFrameWithTheStandInCoreAndTurnsASecondStartAway) {
  QProcess* first = start();
  ASSERT_TRUE(first->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, 30000)) << "no window titled Kestrova appeared";
  const QImage shot = firstFrame(WId(find()));
  ASSERT_FALSE(shot.isNull());
  shot.save(QDir::temp().filePath("kestrova-app-first-frame.png"));  // for a look by eye
  // The light theme's page with something drawn on it.
  int light = 0, dark = 0, all = 0;
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = 0; x < shot.width(); x += 4, ++all) {
      const int l = QColor(shot.pixel(x, y)).lightness();
      light += l > 200;
      dark += l < 120;
    }
  EXPECT_GT(light, all * 6 / 10);
  EXPECT_GT(dark, 20) << "nothing drawn on the page";

  // The first frame's work starts the stand-in core as the app's child.
  EXPECT_TRUE(waitFor([&] { return !childrenNamed(first->processId(), "KestrovaCore").isEmpty(); }, 30000))
      << first->readAll().toStdString();
  EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath("database.sqlite")));

  // A second start on another display does not see the first window, boots, finds the data
  // directory taken and leaves with exit code 0 before it reads or writes anything there.
  const QString exe = QStandardPaths::findExecutable("Xvfb");
  kstest::Xvfb other(exe);
  ASSERT_GE(other.display, 0);
  const QStringList before = snapshot(data);
  QProcess* second = start(other.displayName());
  ASSERT_TRUE(second->waitForFinished(30000));
  const QString output = QString::fromUtf8(second->readAll());
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(output.contains("another instance owns the data directory, exiting")) << output.toStdString();
  EXPECT_EQ(snapshot(data), before);
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_FALSE(QString::fromUtf8(first->readAll()).contains("Startup failed: "));
}

TEST_F(AppWindow, ADatabaseThatCannotBeOpenedShowsTheFailureApp) {
  ASSERT_TRUE(QDir().mkpath(QDir(data).filePath("database.sqlite")));  // a folder where the file goes
  QProcess* app = start();
  ASSERT_TRUE(app->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, 30000)) << "no window titled Kestrova appeared";
  const QImage shot = firstFrame(WId(find()));
  ASSERT_FALSE(shot.isNull());
  shot.save(QDir::temp().filePath("kestrova-app-startup-failed.png"));  // for a look by eye
  QString output;
  EXPECT_TRUE(waitFor([&] {
    output += QString::fromUtf8(app->readAll());
    return output.contains("Startup failed: ");
  }, 30000)) << output.toStdString();

  // The failure app puts the error on a reddish container near the top: some pixels there are
  // clearly warmer than the surface.
  int warm = 0;
  for (int y = 0; y < 300; y += 2)
    for (int x = 0; x < 1280; x += 4) {
      const QColor c(shot.pixel(x, y));
      if (c.red() > c.blue() + 25 && c.red() > 150) ++warm;
    }
  EXPECT_GT(warm, 500);
  EXPECT_EQ(app->state(), QProcess::Running);
}
