/*
 * Gives a file or folder a protected access list whose one entry is the current user. Both public
 * functions build that list with ownerOnlyAcl(), which takes the user's SID from the process
 * token. A new folder is created with the list already attached; an existing one goes through
 * restrictToOwner(), which replaces its list. Errors come back as text with the Windows error
 * number, and an empty string means success.
 */
#include "owner_access.h"
#include <windows.h>
#include <aclapi.h>
#include <memory>
#include <vector>

namespace ks::storage::access {

namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures; the length is passed explicitly, so n counts no terminator. An
  // empty string returned earlier because a zero length is an error to this function.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

std::string failure(const char* what, const std::string& path, DWORD code) {
  return std::string(what) + " " + path + ": Windows error " + std::to_string(code);
}

// The token's user SID, copied out of the token information.
bool currentUser(std::vector<BYTE>& sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  // Expected to fail: with no buffer it just reports the needed size, which stays 0 if even that
  // fails.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  const bool ok = size && GetTokenInformation(token, TokenUser, info.data(), size, &size);
  CloseHandle(token);
  if (!ok) return false;
  // This pointer leads into info, which dies with the function, so the SID is copied to the
  // caller's buffer.
  PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
  sid.resize(GetLengthSid(user));
  return CopySid(DWORD(sid.size()), sid.data(), user) != 0;
}

// A DACL with the one entry of the current user; released with LocalFree.
DWORD ownerOnlyAcl(Kind kind, std::vector<BYTE>& sid, PACL* acl) {
  if (!currentUser(sid)) return GetLastError();
  EXPLICIT_ACCESS_W entry{};
  entry.grfAccessPermissions = GENERIC_ALL;
  entry.grfAccessMode = SET_ACCESS;
  // A folder's entry passes to the files and subfolders created in it; a file has nothing to pass
  // on.
  entry.grfInheritance = kind == Kind::folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
  // The entry points into sid's buffer, which must stay unchanged until SetEntriesInAclW returns.
  // The new list holds its own copy.
  entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
  // The null old list means nothing is merged in: the result has this one entry.
  return SetEntriesInAclW(1, &entry, nullptr, acl);
}

}  // namespace

std::string restrictToOwner(const std::string& path, Kind kind) {
  const std::wstring w = wide(path);
  const DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure("Cannot restrict", path, GetLastError());
  // Any reparse point given as a file counts as success and stays untouched. A folder is not
  // exempt.
  if (kind == Kind::file && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
  std::vector<BYTE> sid;
  PACL acl = nullptr;
  if (DWORD rc = ownerOnlyAcl(kind, sid, &acl); rc != ERROR_SUCCESS) return failure("Cannot restrict", path, rc);
  std::unique_ptr<ACL, decltype(&LocalFree)> owned(acl, &LocalFree);
  // Protected: nothing is inherited from the parent folder any more.
  const DWORD rc = SetNamedSecurityInfoW(const_cast<LPWSTR>(w.c_str()), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, acl, nullptr);
  return rc == ERROR_SUCCESS ? std::string() : failure("Cannot restrict", path, rc);
}

std::string createOwnerOnlyFolder(const std::string& path) {
  std::vector<BYTE> sid;
  PACL acl = nullptr;
  if (DWORD rc = ownerOnlyAcl(Kind::folder, sid, &acl); rc != ERROR_SUCCESS) return failure("Cannot create", path, rc);
  std::unique_ptr<ACL, decltype(&LocalFree)> owned(acl, &LocalFree);
  SECURITY_DESCRIPTOR sd;
  // The descriptor refers to acl without copying it, so owned must live until CreateDirectoryW has
  // returned.
  if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) || !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return failure("Cannot create", path, GetLastError());
  // Created with its access in place: there is no moment in which it is open to others.
  SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
  if (CreateDirectoryW(wide(path).c_str(), &sa)) return {};
  // An existing folder ignored the attributes passed above, so its access list is set separately.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return failure("Cannot create", path, GetLastError());
  return restrictToOwner(path, Kind::folder);
}

}  // namespace ks::storage::access
