#pragma once
// The web engine's share of a program's start-up, on QtCore alone so that the runner takes it
// without the toolkit.
#include <QByteArray>
#include <QCoreApplication>
#include <unistd.h>

namespace tk {

// Call before the application object: Qt WebEngine wants shared GL contexts; it renders in
// software here, and as root it cannot have its sandbox.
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
