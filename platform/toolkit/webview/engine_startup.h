#pragma once
// The web engine's share of a program's start-up, on QtCore alone so that the runner takes it
// without the toolkit.
#include <QByteArray>
#include <QCoreApplication>
#include <unistd.h>

namespace tk {

// Call before the application object. The engine renders in software here (no GPU process), and
// as root it cannot have its sandbox. No shared GL contexts are asked for: the application
// object would make one at once and map the software GL driver (~60 MB) in a process that may
// never show a page; the engine, loaded with the first page, does without.
inline void prepareWebEngine() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
  if (geteuid() == 0) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!flags.contains("--no-sandbox")) flags += " --no-sandbox";
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

}  // namespace tk
