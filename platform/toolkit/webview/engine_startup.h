#pragma once
// The web engine's share of a program's start-up, on QtCore alone so that the runner takes it
// without the toolkit.
#include <QByteArray>
#include <QCoreApplication>
#include <unistd.h>

namespace tk {

// Call before the application object. The engine renders in software here (no GPU process), and
// as root it cannot have its sandbox. Its pages draw through contexts shared with one global
// context, which Qt lets a program ask for only before the application object (asked later, it
// says so on the console when the first page opens).
inline void prepareWebEngine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
  if (geteuid() == 0) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!flags.contains("--no-sandbox")) flags += " --no-sandbox";
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

}  // namespace tk
