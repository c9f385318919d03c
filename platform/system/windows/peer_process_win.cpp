#include <windows.h>

#include <vector>

#include "platform/system/peer_process.h"
#include "platform/system/sha256.h"
#include "platform/system/text.h"

namespace ks::sys {
namespace {

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE v) : h(v ? v : INVALID_HANDLE_VALUE) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

Error withPid(const char* what, uint32_t pid, DWORD code) {
  const std::string cause = Error::os(static_cast<int>(code)).message();
  return Error(std::string(what) + " of process " + std::to_string(pid) + ": " + cause).withOsCode(static_cast<int>(code));
}

}  // namespace

Status verifyProcessImage(uint32_t pid, const std::string& expectedPath, const std::string& expectedSha256) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.ok()) return withPid("read the program", pid, GetLastError());
  std::vector<wchar_t> name(32768);
  DWORD size = static_cast<DWORD>(name.size());
  if (!QueryFullProcessImageNameW(process.h, 0, name.data(), &size))
    return withPid("read the program", pid, GetLastError());
  // Read-only sharing: nobody writes, renames or deletes the file while it is compared and hashed.
  Handle image(CreateFileW(name.data(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!image.ok()) return withPid("read the program", pid, GetLastError());
  Handle expected(CreateFileW(toWide(expectedPath).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!expected.ok()) {
    Error e = Error::lastOs();
    return Error(expectedPath + ": " + e.message()).withOsCode(e.osCode().value_or(0));
  }
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (!GetFileInformationByHandle(image.h, &a) || !GetFileInformationByHandle(expected.h, &b))
    return withPid("read the program", pid, GetLastError());
  if (a.dwVolumeSerialNumber != b.dwVolumeSerialNumber || a.nFileIndexHigh != b.nFileIndexHigh ||
      a.nFileIndexLow != b.nFileIndexLow)
    return Error("process " + std::to_string(pid) + " does not run " + expectedPath);
  Sha256 hash;
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(image.h, buf, sizeof buf, &n, nullptr)) return withPid("read the program", pid, GetLastError());
    if (n == 0) break;
    hash.update(buf, n);
  }
  if (hash.finishHex() != expectedSha256)
    return Error("process " + std::to_string(pid) + " runs " + expectedPath + " with another SHA256");
  return {};
}

Result<uint32_t> namedPipeServerProcessId(const std::string& name) {
  std::wstring wide = toWide(name);
  // Identification only: the server may learn who asks, never act as the asker.
  const DWORD flags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  HANDLE pipe = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY && WaitNamedPipeW(wide.c_str(), 1000))
    pipe = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    Error e = Error::lastOs();
    return Error("open " + name + ": " + e.message()).withOsCode(e.osCode().value_or(0));
  }
  Handle held(pipe);
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe, &server)) {
    Error e = Error::lastOs();
    return Error("ask who serves " + name + ": " + e.message()).withOsCode(e.osCode().value_or(0));
  }
  return static_cast<uint32_t>(server);
}

}  // namespace ks::sys
