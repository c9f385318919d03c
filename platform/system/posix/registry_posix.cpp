/*
 * Keeps 32-bit machine values as decimal text files: a key is a directory, and a value is a file
 * ending in ".dword" in it. Writing needs effective uid 0 and replaces the file atomically.
 * Reading accepts only files owned by root, and a value that does not exist reads as none rather
 * than as an error.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/system/posix/fs_util.h"
#include "platform/system/registry.h"

namespace ks::sys {
namespace {

// SOFTWARE\Kestrova becomes HKLM/SOFTWARE/Kestrova under the root folder; leading, doubled and
// trailing backslashes add nothing.
std::string keyDir(const std::string& keyPath) {
  std::string dir = posix::envOr("KESTROVA_REGISTRY_ROOT", "/run/kestrova/registry") + "/HKLM";
  std::string part;
  for (char c : keyPath) {
    if (c == '\\') {
      if (!part.empty()) dir += "/" + part;
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) dir += "/" + part;
  return dir;
}

// The name becomes part of a file name, so a slash in it would point outside the key's directory.
bool nameIsSafe(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

}  // namespace

Status setVolatileMachineDword(const std::string& keyPath, const std::string& name, uint32_t value) {
  if (!nameIsSafe(name)) return Error::os(EINVAL);
  if (geteuid() != 0) return Error::os(EACCES);  // the machine store belongs to root
  std::string dir = keyDir(keyPath);
  auto made = posix::makeDirs(dir);
  if (!made) return made;
  return posix::writeFileAtomic(dir + "/" + name + ".dword", std::to_string(value) + "\n");
}

Result<std::optional<uint32_t>> readMachineDword(const std::string& keyPath, const std::string& name) {
  if (!nameIsSafe(name)) return Error::os(EINVAL);
  std::string file = keyDir(keyPath) + "/" + name + ".dword";
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<uint32_t>{};
    return Error::lastOs();
  }
  // Only values root wrote count.
  if (st.st_uid != 0) return Error::os(EPERM);
  auto text = posix::readFile(file);
  if (!text) return text.error();
  char* end = nullptr;
  unsigned long v = std::strtoul(text->c_str(), &end, 10);
  // Rejects text that does not start with a number and values beyond 32 bits; 4294967295 is the
  // largest accepted.
  if (end == text->c_str() || v > 0xFFFFFFFFul) return Error::os(EILSEQ);
  return std::optional<uint32_t>(static_cast<uint32_t>(v));
}

Status deleteMachineKey(const std::string& keyPath) {
  std::string dir = keyDir(keyPath);
  DIR* d = opendir(dir.c_str());
  if (!d) return Error::lastOs();
  // A key with subkeys is not deleted; its values go with it.
  bool hasSubkeys = false;
  std::vector<std::string> values;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (e->d_type == DT_DIR) hasSubkeys = true;
    else values.push_back(n);
  }
  closedir(d);
  // Decided before the first unlink, so a refused deletion leaves the values in place.
  if (hasSubkeys) return Error::os(EACCES);
  for (const auto& v : values) unlink((dir + "/" + v).c_str());
  // Also reports an unlink that failed above, since a directory that still holds a file cannot be
  // removed.
  if (rmdir(dir.c_str()) != 0) return Error::lastOs();
  return {};
}

}  // namespace ks::sys
