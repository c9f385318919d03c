// The host window on a real X server: Xvfb on a free display, the xcb platform, one frame
// rendered into the window and read back from the server.
#include "platform/toolkit/host/host_window.h"
#include "tests/support/xvfb.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/stack.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tk;

using kstest::Xvfb;

TEST(HostWindowOnXvfb, RendersAFrameAndReadsItBack) {
  QString exe = QStandardPaths::findExecutable("Xvfb");
  if (exe.isEmpty()) {
    std::printf("Skipping: Xvfb is not installed\n");
    GTEST_SKIP() << "Xvfb is not installed";
  }
  // Declared before the application, so it is destroyed after it: the X connection closes while
  // its server object still exists.
  Xvfb server(exe);
  ASSERT_GE(server.display, 0) << "Xvfb did not report a display";
  // Both variables must be set before QGuiApplication is constructed, which picks its platform
  // plug-in and display then.
  qputenv("DISPLAY", QByteArray(":") + QByteArray::number(server.display));
  qputenv("QT_QPA_PLATFORM", "xcb");
  // QGuiApplication keeps a reference to argc, so it and argv must outlive app.
  int argc = 1;
  char name[] = "toolkit-window-test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  {
    Binding binding;
    // Later children paint on top: blue covers x 100 to 300 and y 100 to 200, red the rest.
    binding.attachRootView(mk<Stack>(Views{SizedBox::expand(mk<ColoredBox>(colors::red)),
                                           Positioned({.left = 100, .top = 100}, mk<SizedBox>(200, 100, mk<ColoredBox>(colors::blue)))}));
    HostWindow w(binding);
    EXPECT_EQ(w.title(), "Kestrova");
    EXPECT_EQ(w.size(), QSize(1280, 720));
    EXPECT_FALSE(w.isVisible());  // hidden until the first frame exists
    w.start();
    EXPECT_TRUE(w.isVisible());
    QElapsedTimer wait;
    wait.start();
    while (w.framesPresented() == 0 && wait.elapsed() < 20000) app.processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GT(w.framesPresented(), 0) << "no frame reached the window";
    for (int i = 0; i < 10; ++i) app.processEvents(QEventLoop::AllEvents, 20);
    QImage shot = w.screen()->grabWindow(w.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    // The grab may be in device pixels while the checks use logical ones. A 2560-pixel grab of a
    // 1280-wide window gives 2, so (200, 150) reads pixel (400, 300).
    double s = shot.width() / double(w.width());
    auto at = [&](int x, int y) { return QColor(shot.pixel(int(x * s), int(y * s))); };
    EXPECT_EQ(at(50, 50), QColor(Qt::red));
    EXPECT_EQ(at(200, 150), QColor(Qt::blue));
    EXPECT_EQ(at(1000, 600), QColor(Qt::red));
    // A change reaches the window through an update request.
    binding.attachRootView(mk<ColoredBox>(colors::green));
    // The baseline makes the loop below wait for a further frame; the first one would already
    // satisfy a test against zero.
    int before = w.framesPresented();
    wait.restart();
    while (w.framesPresented() == before && wait.elapsed() < 20000) app.processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i) app.processEvents(QEventLoop::AllEvents, 20);
    shot = w.screen()->grabWindow(w.winId()).toImage();
    // This point was blue before, so green shows the new root was drawn. The earlier scale still
    // holds while the window keeps its size.
    EXPECT_EQ(QColor(shot.pixel(int(200 * s), int(150 * s))), QColor(Qt::green));
  }
}
