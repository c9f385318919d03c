#pragma once
// The installed product's running-window finder, from its native library, for real-window tests.
#include <QString>
#include <dlfcn.h>
#include <string>

namespace kstest {

using FindWindowFn = void* (*)();

// Null, with the loader's reason in `error`, when the library or its export is missing. The
// library stays loaded for the rest of the process.
inline FindWindowFn productWindowFinder(const char* productDir, QString* error) {
  const std::string path = std::string(productDir) + "/libhostlink.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    if (error) *error = QString::fromLocal8Bit(dlerror());
    return nullptr;
  }
  auto find = reinterpret_cast<FindWindowFn>(dlsym(lib, "verdane_find_running_window"));
  if (!find && error) *error = QStringLiteral("verdane_find_running_window is not exported");
  return find;
}

}  // namespace kstest
