// The app booted by the product on a private X server: the window shows the app's first frame
// and the stand-in core runs; a second start on another display finds the data directory taken
// and leaves without touching it; a database that cannot be opened shows the failure app; a
// database newer than the app's schema shows it too, read back from the window and driven with
// the pointer: copy, exit, clear data after the confirmation dialog (the app's stored data goes,
// the rest of the data directory stays); missing or damaged cipher settings show it naming the
// file, with nothing written.
#include "tests/support/gallery.h"
#include "tests/support/window_finder.h"
#include "tests/support/xvfb.h"
#include "tests/support/xvfb_gui.h"
#include "tests/support/cipher_home.h"
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <QThread>
#include <dlfcn.h>
#include "tests/support/wait_for.h"
#include <gtest/gtest.h>

namespace {

using FindFn = void* (*)();

using kstest::waitFor;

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
    gui = kstest::guiAppOn(*server, "app-window-test").release();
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
    QString why;
    find = kstest::productWindowFinder(KS_PRODUCT_DIR, &why);
    ASSERT_NE(find, nullptr) << why.toStdString();
    ASSERT_TRUE(home.isValid());
    data = QDir(home.path()).filePath("data");
    ASSERT_NO_FATAL_FAILURE(kstest::writeFreshCipherSecrets(home.path()));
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
    qputenv("KESTROVA_HOME", data.toLocal8Bit());  // the finder looks for this folder's window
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
      // Start-up places the window (800 x 600 on this screen); the failure window is 680 x 580.
      return !shot.isNull() && shot.width() >= 680 &&
             QColor(shot.pixel(shot.width() / 2, shot.height() / 2)) != QColor(Qt::black);
    }, kstest::kGuardMs);
    return shot;
  }

  static inline kstest::Xvfb* server = nullptr;
  static inline QGuiApplication* gui = nullptr;
  FindFn find = nullptr;
  QTemporaryDir home;
  QString data;
  std::vector<std::unique_ptr<QProcess>> processes;
};

}  // namespace

TEST_F(AppWindow, BootsToTheFirstFrameWithTheStandInCoreAndTurnsASecondStartAway) {
  QProcess* first = start();
  ASSERT_TRUE(first->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window titled Kestrova appeared";
  const QImage shot = firstFrame(WId(find()));
  ASSERT_FALSE(shot.isNull());
  shot.save(QDir(kstest::galleryRoot()).filePath("kestrova-app-first-frame.png"));  // for a look by eye
  // The light theme's page (its right half: the sign-in form; the brand panel at the left is
  // dark at this size) with something drawn on it.
  int light = 0, dark = 0, all = 0;
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = shot.width() / 2; x < shot.width(); x += 4, ++all) {
      const int l = QColor(shot.pixel(x, y)).lightness();
      light += l > 200;
      dark += l < 120;
    }
  // Fields, the button and the status pill cover the rest; a dark page would have almost none.
  EXPECT_GT(light, all / 2);
  EXPECT_GT(dark, 20) << "nothing drawn on the page";

  // The first frame's work starts the stand-in core as the app's child.
  EXPECT_TRUE(waitFor([&] { return !childrenNamed(first->processId(), "KestrovaCore").isEmpty(); }, kstest::kGuardMs))
      << first->readAll().toStdString();
  EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath("database.sqlite")));
  // No page has been shown: neither the web engine nor a GL driver is in the process.
  QFile maps(QStringLiteral("/proc/%1/maps").arg(first->processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  for (const char* library : {"libQt6WebEngineCore", "swrast_dri", "libLLVM"})
    EXPECT_FALSE(mapped.contains(library)) << library << " is mapped";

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
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window titled Kestrova appeared";
  const QImage shot = firstFrame(WId(find()));
  ASSERT_FALSE(shot.isNull());
  shot.save(QDir(kstest::galleryRoot()).filePath("kestrova-app-startup-failed.png"));  // for a look by eye
  EXPECT_EQ(shot.size(), QSize(680, 580)) << "the failure window's size";
  QString output;
  EXPECT_TRUE(waitFor([&] {
    output += QString::fromUtf8(app->readAll());
    return output.contains("Startup failed: ");
  }, kstest::kGuardMs)) << output.toStdString();

  // The failure app puts the error on a reddish container near the top: some pixels there are
  // clearly warmer than the surface.
  int warm = 0;
  for (int y = 0; y < 300; y += 2)
    for (int x = 0; x < shot.width(); x += 4) {
      const QColor c(shot.pixel(x, y));
      if (c.red() > c.blue() + 25 && c.red() > 150) ++warm;
    }
  EXPECT_GT(warm, 500);
  EXPECT_EQ(app->state(), QProcess::Running);
}

namespace {

// What clearing the app's data leaves in place.
const QStringList kKeptByClearing{"scripts/1.js", "mitm/modules/m.sgmodule", "providers/rules/r1.yaml", "GeoIP.dat",
                                  "config.yaml", "cipher.json"};

// A database whose schema is newer than any this app knows, and a few files beside it.
void writeNewerDatabase(const QString& data) {
  ASSERT_TRUE(QDir().mkpath(data));
  QProcess sqlite;
  sqlite.start("sqlite3", {QDir(data).filePath("database.sqlite"), "PRAGMA user_version = 9999; CREATE TABLE t(x);"});
  ASSERT_TRUE(sqlite.waitForFinished(10000));
  ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
  ASSERT_TRUE(QDir().mkpath(QDir(data).filePath("profiles")));
  QFile profile(QDir(data).filePath("profiles/1.yaml"));
  ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
  profile.write("proxies: []\n");
  for (const QString& name : kKeptByClearing) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QDir(data).filePath(name)).path()));
    QFile kept(QDir(data).filePath(name));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
  }
}

// The centre of the pixels in `area` of `shot` that `match` picks; none when there are few.
std::optional<QPoint> centreOf(const QImage& shot, QRect area, const std::function<bool(QColor)>& match) {
  qint64 sx = 0, sy = 0, n = 0;
  area = area.intersected(shot.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (match(QColor(shot.pixel(x, y)))) sx += x, sy += y, ++n;
  if (n < 30) return std::nullopt;
  return QPoint(int(sx / n), int(sy / n));
}

// The rightmost filled accent button (blue) in `area`.
std::optional<QPoint> filledButton(const QImage& shot, QRect area) {
  return centreOf(shot, area, [](QColor c) { return c.blue() > 200 && c.red() < 80 && c.green() > 90 && c.green() < 160; });
}

void click(const QByteArray& display, WId window, QPoint at) {
  QProcess xdo;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromLatin1(display));
  xdo.setProcessEnvironment(env);
  xdo.start("xdotool", {"mousemove", "--window", QString::number(window), QString::number(at.x()), QString::number(at.y()),
                        "click", "1"});
  xdo.waitForFinished(10000);
}

QStringList entriesOf(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

TEST_F(AppWindow, ANewerDatabaseShowsTheErrorScreenThatCopiesExitsAndClearsTheData) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("sqlite3").isEmpty())
    GTEST_SKIP() << "xdotool and sqlite3 drive this test";
  writeNewerDatabase(data);
  const QByteArray display = server->displayName();

  // First start: the screen, then copy and exit.
  QProcess* app = start();
  ASSERT_TRUE(app->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window titled Kestrova appeared";
  const WId window = WId(find());
  QImage shot = firstFrame(window);
  QString output;
  ASSERT_TRUE(waitFor([&] {
    output += QString::fromUtf8(app->readAll());
    return output.contains("Startup failed: ");
  }, kstest::kGuardMs)) << output.toStdString();
  EXPECT_TRUE(output.contains("newer version of the app")) << output.toStdString();
  QThread::msleep(500);
  shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
  shot.save(QDir(kstest::galleryRoot()).filePath("kestrova-error-screen.png"));  // for a look by eye
  const QRect bar(0, shot.height() - 90, shot.width(), 90);
  const std::optional<QPoint> exitButton = filledButton(shot, bar);
  ASSERT_TRUE(exitButton) << "no filled exit button in the action bar";
  // The clear-data button's text is in the error colour, at the start of the buttons.
  const std::optional<QPoint> clear = centreOf(shot, QRect(0, bar.top(), exitButton->x(), bar.height()),
                                               [](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; });
  ASSERT_TRUE(clear) << "no clear-data button";
  // Copy sits between the two (its label is in the accent colour).
  const std::optional<QPoint> copyText =
      centreOf(shot, QRect(clear->x() + 40, bar.top(), exitButton->x() - clear->x() - 80, bar.height()),
               [](QColor c) { return c.blue() > 200 && c.red() < 80; });
  ASSERT_TRUE(copyText) << "no copy button between clear data and exit";
  const QPoint copy = *copyText;
  click(display, window, copy);
  ASSERT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text().startsWith("=== ERROR ==="); }, kstest::kGuardMs))
      << QGuiApplication::clipboard()->text().toStdString();
  const QString report = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(report.contains("newer version of the app"));
  EXPECT_TRUE(report.contains("=== STACK TRACE ==="));
  const QStringList before = entriesOf(data);
  click(display, window, *exitButton);
  ASSERT_TRUE(app->waitForFinished(15000));
  EXPECT_EQ(app->exitCode(), 0);
  EXPECT_EQ(entriesOf(data), before) << "exit leaves the data alone";

  // Second start: clear data after the confirmation; the database and the profiles go, what is
  // not the app's stored data stays, and the app leaves.
  app = start();
  ASSERT_TRUE(app->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs));
  const WId again = WId(find());
  firstFrame(again);
  QThread::msleep(800);
  click(display, again, *clear);
  // The confirmation asks first: a dialog over the page whose confirm button is the filled one.
  QImage asking;
  std::optional<QPoint> confirm;
  ASSERT_TRUE(waitFor([&] {
    asking = QGuiApplication::primaryScreen()->grabWindow(again).toImage();
    confirm = filledButton(asking, QRect(0, 0, asking.width(), asking.height() - 90));
    return confirm.has_value();
  }, kstest::kGuardMs)) << "no confirmation";
  asking.save(QDir(kstest::galleryRoot()).filePath("kestrova-error-screen-clear.png"));
  click(display, again, *confirm);
  ASSERT_TRUE(app->waitForFinished(15000)) << QString::fromUtf8(app->readAll()).toStdString();
  EXPECT_EQ(app->exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("database.sqlite")));
  EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("profiles")));
  EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath("Kestrova.lock")));
  for (const QString& name : kKeptByClearing)
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath(name))) << name.toStdString() << " went";
}

// Without usable cipher settings nothing can be sealed: the start stops at once with the failure
// app naming the file, and the data directory gets nothing but the lock.
TEST_F(AppWindow, MissingOrDamagedCipherSettingsShowTheFailureAppNamingThem) {
  struct Case {
    const char* name;
    QByteArray contents;  // empty: no file
    const char* says;
  };
  const Case cases[] = {{"missing", {}, "missing"}, {"damaged", "{\"piece1\": \"00", "damaged"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(QDir(home.path()).filePath("cipher.json"));
    if (!c.contents.isEmpty()) {
      QFile cipher(QDir(home.path()).filePath("cipher.json"));
      ASSERT_TRUE(cipher.open(QIODevice::WriteOnly));
      cipher.write(c.contents);
    }
    ASSERT_TRUE(QDir(data).removeRecursively());
    QProcess* app = start();
    ASSERT_TRUE(app->waitForStarted(10000));
    QString output;
    ASSERT_TRUE(waitFor([&] {
      output += QString::fromUtf8(app->readAll());
      return output.contains("Startup failed: ");
    }, kstest::kGuardMs)) << output.toStdString();
    const QString line = output.mid(output.indexOf("Startup failed: ")).section('\n', 0, 0);
    // The log masks every dotted name, the file's too; the line still says which settings failed.
    EXPECT_TRUE(line.contains("The cipher settings")) << line.toStdString();
    EXPECT_FALSE(line.contains("cipher.json")) << line.toStdString();
    EXPECT_TRUE(line.contains(c.says)) << line.toStdString();
    // The stack the failure was thrown from follows, one frame a line.
    ASSERT_TRUE(waitFor([&] {
      output += QString::fromUtf8(app->readAll());
      return output.mid(output.indexOf("Startup failed: ")).section('\n', 2, 2).startsWith("#1 ");
    }, kstest::kGuardMs)) << output.toStdString();
    EXPECT_TRUE(output.mid(output.indexOf("Startup failed: ")).section('\n', 1, 1).startsWith("#0 ")) << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window titled Kestrova appeared";
    QThread::msleep(500);
    const QImage shot = firstFrame(WId(find()));
    shot.save(QDir(kstest::galleryRoot()).filePath(QStringLiteral("kestrova-cipher-%1.png").arg(c.name)));  // for a look by eye
    EXPECT_EQ(shot.size(), QSize(680, 580)) << "the failure window's size";
    QStringList entries = entriesOf(data);
    // The icon cache's folder is made, empty, before start-up runs.
    if (QDir(QDir(data).filePath("icons")).isEmpty()) entries.removeAll("icons");
    EXPECT_EQ(entries, QStringList{"Kestrova.lock"});
    app->kill();
    app->waitForFinished(10000);
  }
}
