/*
 * Opens libhostlink.so with dlopen and looks up its exports by name. shared() searches for the
 * library once per process and keeps the handle; when no copy opens, the handle stays null and
 * symbol() answers null for every name.
 */
#include "runner/native_library.h"
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>
#include <climits>

namespace ks::runner {

namespace {
void* openFile(const std::string& path) { return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
}  // namespace

std::string applicationDir() {
  char buf[PATH_MAX];
  // readlink returns a length and writes no terminator, so the string is built from n:
  // /opt/app/run gives /opt/app.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

const char* nativeLibraryFileName() { return "libhostlink.so"; }

NativeLibrary::NativeLibrary(const std::string& path) : handle_(openFile(path)) {}

NativeLibrary& NativeLibrary::shared() {
  static NativeLibrary* library = nullptr;
  static std::once_flag once;
  // Concurrent first callers wait here until the search has ended, so none sees a half-made
  // library.
  std::call_once(once, [] {
    library = new NativeLibrary();
    // By absolute path only: the application's folder, then the system's library folder.
    for (const std::string& dir : {applicationDir(), std::string("/usr/lib")}) {
      library->handle_ = openFile(dir + "/" + nativeLibraryFileName());
      if (library->handle_) break;
    }
  });
  return *library;
}

void* NativeLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace ks::runner
