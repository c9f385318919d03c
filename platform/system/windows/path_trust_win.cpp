#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/system/path_trust.h"
#include "platform/system/text.h"

namespace ks::sys {
namespace {

// Rights that let someone change the object itself, or add files beside it when it is a folder.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                               FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// Rights on a folder above that let someone replace what lies below it.
constexpr DWORD kReplaceRights = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

PSID trustedInstallerSid() {
  static PSID sid = [] {
    PSID s = nullptr;
    ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &s);
    return s;
  }();
  return sid;
}

bool isAdministrator(PSID sid) {
  return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         (trustedInstallerSid() && EqualSid(sid, trustedInstallerSid()));
}

// Entries that never match a token on the object itself (the owner is checked separately).
bool isPlaceholder(PSID sid) {
  return IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return "an unknown account";
  std::string out = fromWide(text);
  LocalFree(text);
  return out;
}

std::string display(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return fromWide(L"\\" + path.substr(7));
  if (path.rfind(L"\\\\?\\", 0) == 0) return fromWide(path.substr(4));
  return fromWide(path);
}

Error osErrorAt(const std::wstring& path, DWORD code) {
  return Error(display(path) + ": " + Error::os(static_cast<int>(code)).message()).withOsCode(static_cast<int>(code));
}

Status checkOne(const std::wstring& path, bool isObject) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD rc = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, nullptr, nullptr, &sd);
  if (rc != ERROR_SUCCESS) return osErrorAt(path, rc);
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> release(sd, LocalFree);
  return checkAdminOnlySecurity(display(path), sd, isObject);
}

// The length of the root of a full path: "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\".
size_t rootLength(const std::wstring& p) {
  auto afterSeparators = [&](size_t from, int count) {
    size_t pos = from;
    for (int i = 0; i < count; ++i) {
      pos = p.find(L'\\', pos);
      if (pos == std::wstring::npos) return p.size();
      ++pos;
    }
    return pos;
  };
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return afterSeparators(8, 2);
  if (p.rfind(L"\\\\?\\", 0) == 0) return std::min<size_t>(7, p.size());
  if (p.rfind(L"\\\\", 0) == 0) return afterSeparators(2, 2);
  return std::min<size_t>(3, p.size());
}

std::optional<std::wstring> parentOf(const std::wstring& path) {
  const size_t root = rootLength(path);
  std::wstring p = path;
  while (p.size() > root && p.back() == L'\\') p.pop_back();
  if (p.size() <= root) return std::nullopt;
  size_t slash = p.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 <= root) return p.substr(0, root);
  return p.substr(0, slash);
}

Status checkChain(const std::wstring& full) {
  if (auto ok = checkOne(full, true); !ok) return ok;
  for (auto parent = parentOf(full); parent; parent = parentOf(*parent))
    if (auto ok = checkOne(*parent, false); !ok) return ok;
  return {};
}

}  // namespace

Status checkAdminOnlySecurity(const std::string& name, const void* securityDescriptor, bool isObject) {
  auto* sd = const_cast<void*>(securityDescriptor);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted))
    return Error(name + ": " + Error::lastOs().message());
  if (!owner || !isAdministrator(owner))
    return Error(name + " is owned by " + sidText(owner) + ", not by an administrator");
  if (!present || !dacl) return Error(name + " can be changed by every user (it has no access control list)");
  const DWORD rights = isObject ? kWriteRights : kReplaceRights;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return Error(name + ": " + Error::lastOs().message());
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      if (!(allowed->Mask & rights)) continue;
      PSID sid = &allowed->SidStart;
      if (!isAdministrator(sid) && !isPlaceholder(sid)) return Error(name + " can be changed by " + sidText(sid));
    } else if (header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
               header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE) {
      // Not used on files; whoever such an entry names is not known to be an administrator.
      if (static_cast<ACCESS_ALLOWED_OBJECT_ACE*>(ace)->Mask & rights)
        return Error(name + " can be changed by an account of an object access entry");
    }
  }
  return {};
}

Status checkAdminOnlyPath(const std::string& path) {
  std::wstring wide = toWide(path);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return osErrorAt(wide, GetLastError());
  std::vector<wchar_t> buffer(size + 1);
  size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (size == 0 || size >= buffer.size()) return osErrorAt(wide, GetLastError());
  std::wstring full(buffer.data(), size);

  // Links and junctions: the place they lead to is checked as well.
  HANDLE h = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return osErrorAt(full, GetLastError());
  std::vector<wchar_t> finalPath(32768);
  DWORD n = GetFinalPathNameByHandleW(h, finalPath.data(), static_cast<DWORD>(finalPath.size()), FILE_NAME_NORMALIZED);
  DWORD finalError = GetLastError();
  CloseHandle(h);
  if (auto ok = checkChain(full); !ok) return ok;
  if (n == 0 || n >= finalPath.size()) return osErrorAt(full, finalError);
  std::wstring resolved(finalPath.data(), n);
  const std::wstring shown = toWide(display(resolved));
  if (CompareStringOrdinal(shown.c_str(), -1, full.c_str(), -1, TRUE) == CSTR_EQUAL) return {};
  return checkChain(resolved);
}

bool isPathNotFound(const Error& error) {
  auto code = error.osCode();
  return code && (*code == ERROR_FILE_NOT_FOUND || *code == ERROR_PATH_NOT_FOUND);
}

}  // namespace ks::sys
