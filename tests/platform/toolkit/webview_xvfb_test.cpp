// The web view in a real window on Xvfb: the page shows over its slot as a native child, a view
// painted over it hides it behind its last picture, a transparent page draws, and closing the
// window with the page in it ends cleanly.
#include "tests/support/gallery.h"
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/stack.h"
#include "tests/support/xvfb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tk;

namespace {

void spin(QApplication& app, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) app.processEvents(QEventLoop::AllEvents, 20);
}

ViewPtr scene(bool covered, bool transparent = false) {
  WebViewConfig c;
  c.html = transparent ? "<html><body style='margin:0;background:transparent'><div style='width:50px;height:50px;background:#00ff00'></div></body></html>"
                       : "<html><body style='margin:0;background:#00ff00'></body></html>";
  c.settings.transparentBackground = transparent;
  Views kids{SizedBox::expand(mk<ColoredBox>(colors::red)),
             Positioned({.left = 100, .top = 100, .width = 300, .height = 200},
                        transparent ? ViewPtr(mk<Center>(mk<SizedBox>(300, 200, mk<WebView>(c, WebViewEvents{}, nullptr))))
                                    : ViewPtr(mk<WebView>(c, WebViewEvents{}, nullptr)))};
  if (covered) kids.push_back(Positioned({.left = 300, .top = 200, .width = 200, .height = 200}, mk<ColoredBox>(colors::blue)));
  return mk<Stack>(kids);
}

}  // namespace

TEST(WebViewOnXvfb, ShowsOverItsSlotAndStepsAsideWhenCovered) {
  const QString exe = QStandardPaths::findExecutable("Xvfb");
  if (exe.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  kstest::Xvfb server(exe);
  ASSERT_GE(server.display, 0);
  qputenv("DISPLAY", QByteArray(":") + QByteArray::number(server.display));
  qputenv("QT_QPA_PLATFORM", "xcb");
  // Test machines may lack the namespaces the engine's sandbox needs.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  prepareWebEngine();
  int argc = 1;
  char name[] = "toolkit-webview-window-test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  Binding binding;
  auto w = std::make_unique<HostWindow>(binding);
  binding.attachRootView(scene(false));
  w->start();
  auto shot = [&] { return w->screen()->grabWindow(0, w->x(), w->y(), w->width(), w->height()).toImage(); };
  auto at = [&](const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); };
  QImage img;
  QElapsedTimer wait;
  wait.start();
  do {
    spin(app, 100);
    img = shot();
  } while (at(img, 250, 200) != QColor(Qt::green) && wait.elapsed() < 30000);
  const QString dir = kstest::galleryRoot();
  img.save(dir + "/webview-window.png");
  EXPECT_EQ(at(img, 250, 200), QColor(Qt::green));  // the page, over its slot
  EXPECT_EQ(at(img, 50, 50), QColor(Qt::red));
  // Covered in part: the page steps aside and its picture stands in; the cover shows on top.
  binding.attachRootView(scene(true));
  spin(app, 1500);
  img = shot();
  img.save(dir + "/webview-window-covered.png");
  EXPECT_EQ(at(img, 400, 300), QColor(Qt::blue));
  EXPECT_EQ(at(img, 150, 150), QColor(Qt::green));
  // A transparent page (the captcha views) draws what it holds.
  binding.attachRootView(scene(false, true));
  spin(app, 3000);
  img = shot();
  img.save(dir + "/webview-window-transparent.png");
  EXPECT_EQ(at(img, 110, 110), QColor(Qt::green));
  // Closing the window with the page in it.
  w.reset();
  spin(app, 200);
  binding.attachRootView(mk<SizedBox>(1, 1));
  SUCCEED();
}
