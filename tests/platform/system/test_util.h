// Temporary directories and small file helpers for the platform and helper tests.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ks::test {

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp here: a name of this process's own, made anew when taken.
    static int next = 0;
    do {
      path_ = (std::filesystem::temp_directory_path() /
               ("ks-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++)))
                  .string();
    } while (!std::filesystem::create_directory(path_));
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "ks-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Copies the fake core into `dir` under `name`, executable.
inline std::string installFakeCore(const std::string& from, const std::string& dir, const std::string& name) {
  std::string to = dir + "/" + name;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(to, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                       std::filesystem::perms::others_exec);
  return std::filesystem::path(to).make_preferred().string();
}

}  // namespace ks::test
