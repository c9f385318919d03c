#pragma once
// With the native library loaded, start-up drives the app's main window (a top-level window
// titled "Kestrova"): tests that boot with it run in a GUI application (offscreen unless the
// test chose a platform) that holds such a window for the rest of the program.
#include <QGuiApplication>
#include <QWindow>

namespace kstest {

inline void guiAppWithMainWindow() {
  if (!QCoreApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
  static QWindow* window = [] {
    auto* w = new QWindow();
    w->setTitle(QStringLiteral("Kestrova"));
    w->resize(800, 600);
    return w;
  }();
  Q_UNUSED(window);
}

}  // namespace kstest
