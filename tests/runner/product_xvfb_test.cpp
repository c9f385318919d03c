// The product as a user starts it, from its installed layout, on a private X server: the window
// appears with the app's first frame; a second start hands over and exits 0; the clean-up switch
// exits 0.
#include "tests/support/xvfb.h"
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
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

QProcess* start(const QStringList& args, const QString& home) {
  auto* p = new QProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("KESTROVA_HOME", home);
  p->setProcessEnvironment(env);
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->start(QStringLiteral(KS_PRODUCT_DIR "/Kestrova"), args);
  return p;
}

}  // namespace

TEST(ProductWindowOnXvfb, OpensTheWindowHandsOverASecondStartAndCleansUp) {
  const QString exe = QStandardPaths::findExecutable("Xvfb");
  if (exe.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  kstest::Xvfb server(exe);
  ASSERT_GE(server.display, 0) << "Xvfb did not report a display";
  qputenv("DISPLAY", server.displayName());
  qputenv("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "product-test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  void* lib = dlopen(KS_PRODUCT_DIR "/libhostlink.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto find = reinterpret_cast<FindFn>(dlsym(lib, "verdane_find_running_window"));
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find(), nullptr);  // nothing runs yet

  QTemporaryDir home;
  std::unique_ptr<QProcess> first(start({"--from-test", "d\xC3\xA9j\xC3\xA0"}, home.path()));
  ASSERT_TRUE(first->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, 30000)) << "no window titled Kestrova appeared";
  const WId window = WId(find());

  // The app shows the window with its first frame: the theme's surface fills it.
  QImage shot;
  ASSERT_TRUE(waitFor([&] {
    shot = app.primaryScreen()->grabWindow(window).toImage();
    return !shot.isNull() && shot.width() >= 1280 && QColor(shot.pixel(640, 360)) != QColor(Qt::black);
  }, 30000)) << "the window never showed a frame";
  EXPECT_EQ(shot.size(), QSize(1280, 720));
  shot.save(QDir::temp().filePath("kestrova-product-window.png"));  // for a look by eye
  const QColor middle(shot.pixel(640, 360)), corner(shot.pixel(20, 20));
  EXPECT_EQ(middle, corner);  // one surface, no stray drawing
  EXPECT_GT(middle.lightness(), 200);  // the light theme's surface on a light desktop setting

  // A second start finds the first window and exits 0 without a window of its own.
  std::unique_ptr<QProcess> second(start({}, home.path()));
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(WId(find()), window);
  EXPECT_EQ(first->state(), QProcess::Running);

  std::unique_ptr<QProcess> cleanUp(start({"--clear-stale-proxy"}, home.path()));
  ASSERT_TRUE(cleanUp->waitForFinished(30000));
  EXPECT_EQ(cleanUp->exitCode(), 0);

  first->terminate();
  EXPECT_TRUE(first->waitForFinished(10000));
}
