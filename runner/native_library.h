#pragma once
// The process's one handle of the native library "hostlink": loaded on first use from the
// application's folder or the system folder only (never the current folder or a search path),
// kept until the process ends; a failed load is remembered and not retried.
#include <string>

namespace ks::runner {

class NativeLibrary {
 public:
  // The process-wide library, loaded by the first caller (safe against concurrent first use).
  static NativeLibrary& shared();
  // A library opened from exactly this file (tests); empty path: none.
  explicit NativeLibrary(const std::string& path);
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The export's address, or null when the library or the export is missing.
  void* symbol(const char* name) const;

 private:
  NativeLibrary() = default;
  void* handle_ = nullptr;
};

// The folder of the running program, UTF-8, without a trailing separator.
std::string applicationDir();
// The library's file name on this platform ("hostlink.dll", "libhostlink.so").
const char* nativeLibraryFileName();

}  // namespace ks::runner
