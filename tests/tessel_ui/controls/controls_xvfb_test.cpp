// The kit's controls in a real window on a private X server: keys typed into a text field reach
// its controller, and dragging the scrollbar's thumb scrolls the list.
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/overlays/text_field.h"
#include "tests/support/xvfb.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(ControlsOnXvfb, TypingFillsAFieldAndTheThumbDragScrolls) {
  // A machine without the server skips the test instead of failing it.
  const QString exe = QStandardPaths::findExecutable("Xvfb");
  if (exe.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  // Declared before the application, so it is destroyed after it and the display stays up until Qt
  // has closed its connection.
  kstest::Xvfb server(exe);
  ASSERT_GE(server.display, 0) << "Xvfb did not report a display";
  // Both variables must be set before QGuiApplication is constructed, because the platform plugin
  // is chosen and the display opened there.
  qputenv("DISPLAY", server.displayName());
  qputenv("QT_QPA_PLATFORM", "xcb");
  // QGuiApplication keeps references to argc and argv, so they must live at least as long as it
  // does.
  int argc = 1;
  char name[] = "kit-controls-window-test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  // Both controllers stand outside the inner block, so they outlive the binding and the window
  // whose views point to them.
  tk::TextEditingController text;
  tk::ScrollController scroll;
  {
    tk::Binding binding;
    auto field = tk::mk<TextField>(&text);
    field->decoration = InputDecoration{};
    // The keys are sent without a click first, so the field has to take the focus by itself.
    field->autofocus = true;
    auto list = tk::ListView::builder(
        300, [](tk::BuildContext&, int i) { return tk::mk<tk::Text>("Row " + QString::number(i)); }, 40.0, &scroll);
    auto bar = tk::mk<Scrollbar>(&scroll, list);
    bar->thumbVisible = true;
    bar->ownBar = true;
    // The field takes the top 60 px and the list the 600 below it, which is where the mouse
    // positions further down come from.
    auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(400, 60, field), tk::mk<tk::SizedBox>(400, 600, bar)});
    binding.attachRootView(testing::onPage(column, testing::pinnedTheme(Brightness::light)));
    tk::HostWindow w(binding);
    w.start();
    // Frames and timers run from the event loop, so waiting means processing events for the given
    // time and not sleeping.
    auto settle = [&](int ms) {
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < ms) app.processEvents(QEventLoop::AllEvents, 10);
    };
    QElapsedTimer wait;
    wait.start();
    while (w.framesPresented() == 0 && wait.elapsed() < 20000) app.processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GT(w.framesPresented(), 0) << "no frame reached the window";
    settle(300);

    for (QChar c : QString("kestrel")) {
      // Works for the letters a to z alone: 'k' is 10 after 'a', which gives Qt::Key_A + 10 =
      // Qt::Key_K, while the text carries the lower-case letter.
      QKeyEvent down(QEvent::KeyPress, Qt::Key_A + (c.unicode() - 'a'), Qt::NoModifier, QString(c));
      QKeyEvent up(QEvent::KeyRelease, Qt::Key_A + (c.unicode() - 'a'), Qt::NoModifier, QString(c));
      QGuiApplication::sendEvent(&w, &down);
      QGuiApplication::sendEvent(&w, &up);
    }
    settle(200);
    EXPECT_EQ(text.text(), "kestrel");

    // The thumb sits at the top of the bar on the list's right edge; drag it half-way down.
    const QPointF from(396, 70), to(396, 370);
    // A move names no button as its cause, though buttons still lists what is held during the
    // drag.
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
      QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
      QGuiApplication::sendEvent(&w, &e);
      settle(20);
    };
    mouse(QEvent::MouseMove, from, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Ten moves of 30 px; dividing by 10.0 keeps the fraction from being cut to 0.
    for (int i = 1; i <= 10; ++i) mouse(QEvent::MouseMove, from + (to - from) * (i / 10.0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    settle(200);
    ASSERT_TRUE(scroll.hasClients());
    // 300 rows of 40 make 12000, of which 600 are visible, so the range is 11400. Dragging down
    // half the bar should pass 2000 by far, whatever the thumb's exact length.
    EXPECT_GT(scroll.offset(), 2000) << "the list followed the thumb";
  }
}

}  // namespace
}  // namespace tessel
