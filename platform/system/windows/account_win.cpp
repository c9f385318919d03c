#include <windows.h>
#include <sddl.h>

#include <vector>

#include "platform/system/account.h"
#include "platform/system/text.h"

namespace ks::sys {

Result<std::string> accountSidOfProcess(uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return Error::lastOs();
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
    Error e = Error::lastOs();
    CloseHandle(process);
    return e;
  }
  auto fail = [&]() -> Result<std::string> {
    Error e = Error::lastOs();
    CloseHandle(token);
    CloseHandle(process);
    return e;
  };
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return fail();
  std::vector<uint64_t> buffer((size + 7) / 8, 0);  // zeroed, 8-byte aligned
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return fail();
  auto* user = reinterpret_cast<TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return fail();
  std::string sid = fromWide(text);
  LocalFree(text);
  CloseHandle(token);
  CloseHandle(process);
  return sid;
}

}  // namespace ks::sys
