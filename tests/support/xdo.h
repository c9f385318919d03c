#pragma once
// A hand on the test's X server through xdotool: keys, typed text and clicks.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace kstest {

inline void xdo(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  p.waitForFinished(10000);
}
// "--" ends xdotool's options: a text that starts with "-" ("- DOMAIN,...") is typed, not read as one.
inline void typeText(const QString& text) { xdo({"type", "--delay", "30", "--", text}); }
inline void key(const QString& name) { xdo({"key", name}); }
// A click at a place of the screen.
inline void clickOnScreen(int x, int y) {
  xdo({"mousemove", QString::number(x), QString::number(y)});
  xdo({"click", "1"});
}
// A click at a place of the 800 x 600 window (the window sits at (400, 150) on the screen).
inline void click(int x, int y) {
  clickOnScreen(400 + x, 150 + y);
  QThread::msleep(300);
}

}  // namespace kstest
