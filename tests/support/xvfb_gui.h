#pragma once
// This process's Qt on a test's private X server: the display, the xcb platform and the GUI
// application (one per process; Qt keeps the arguments, so they live in static storage).
#include "tests/support/xvfb.h"
#include <QGuiApplication>
#include <memory>
#include <string>

namespace kstest {

// The new application named `name`, or none when the process already has one.
inline std::unique_ptr<QGuiApplication> guiAppOn(const Xvfb& server, const char* name) {
  qputenv("DISPLAY", server.displayName());
  qputenv("QT_QPA_PLATFORM", "xcb");
  if (QGuiApplication::instance()) return nullptr;
  static int argc = 1;
  static std::string program;
  static char* argv[] = {nullptr, nullptr};
  program = name;
  argv[0] = program.data();
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace kstest
