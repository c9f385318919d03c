// Owner-only access on Windows: a protected DACL whose only entry is the current user; run under
// Wine by scripts/test.d/windows-cross.sh.
#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "tests/platform/system/wintest.h"
#include "verdane/common/storage/access/owner_access.h"

using namespace ks::storage::access;

namespace {

// The process id in the name keeps two runs at the same time apart. GetTempPathA gives a path that
// ends in a backslash, so no separator is added.
std::string tempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "ks-access-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

bool isCurrentUser(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  // This call is meant to fail: it only reports how many bytes the buffer needs. If it leaves size
  // at 0, the second call is skipped and the answer is false.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  const bool ok = size && GetTokenInformation(token, TokenUser, info.data(), size, &size);
  CloseHandle(token);
  // User.Sid points into info, so the comparison has to happen while the buffer lives; the token
  // itself may already be closed.
  return ok && EqualSid(sid, reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid);
}

// The DACL is protected and allows only the current user.
bool ownerOnly(const std::string& path) {
  // dacl will point into the block that sd owns, so only sd is freed, and only after the last read
  // of dacl.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &sd) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // A null DACL grants everyone full access, so it counts as a failure here and also keeps the
  // loop from dereferencing it.
  bool ok = dacl && GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED);
  for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    // The SID is stored inline in the entry beginning at SidStart, so the address of that field
    // serves as the PSID.
    ok = GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && ace->AceType == ACCESS_ALLOWED_ACE_TYPE &&
         isCurrentUser(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart);
  }
  // An empty DACL passes the loop without a single check, yet it shuts out the user too, so one
  // entry is required.
  ok = ok && dacl->AceCount >= 1;
  LocalFree(sd);
  return ok;
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

KS_WINTEST(folder_and_file_are_the_users_only) {
  const std::string dir = tempPath("home");
  KS_CHECK_EQ(createOwnerOnlyFolder(dir), std::string());
  if (!ownerOnly(dir) && underWine()) {
    RemoveDirectoryA(dir.c_str());
    KS_SKIP("Wine reports a DACL made from the Unix mode, not the one set");
  }
  KS_CHECK(ownerOnly(dir));
  const std::string file = dir + "\\cipher.json";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  KS_CHECK(h != INVALID_HANDLE_VALUE);
  // The handle was opened without sharing, so the DeleteFileA below would fail while it stayed
  // open.
  CloseHandle(h);
  KS_CHECK_EQ(restrictToOwner(file, Kind::file), std::string());
  KS_CHECK(ownerOnly(file));
  // An existing folder is narrowed too.
  KS_CHECK_EQ(createOwnerOnlyFolder(dir), std::string());
  KS_CHECK(ownerOnly(dir));
  KS_CHECK(!restrictToOwner(dir + "\\missing", Kind::file).empty());
  // The file goes first because RemoveDirectoryA removes only an empty folder.
  DeleteFileA(file.c_str());
  RemoveDirectoryA(dir.c_str());
}

int main() { return ks::wintest::runAll(); }
