// Whether a file or folder can be changed only by administrators: what a privileged program may
// read its settings from or start a program from.
#pragma once

#include <string>

#include "platform/system/error.h"

namespace ks::sys {

// Checks `path` and every folder above it. Symbolic links are followed, and each link and
// what it leads to are checked too.
// POSIX: each is owned by root or by this process's effective user, and writable neither by its
// group nor by others. A folder above may be writable by others when it is sticky (as /tmp),
// since then nobody else can rename or remove the entry below it; `path` itself may not.
// Windows: each is owned by SYSTEM, Administrators or TrustedInstaller, and its access control
// list lets nobody else write `path` or replace anything on the way to it.
// The error names the first part that others can change; a missing path is an OS error.
Status checkAdminOnlyPath(const std::string& path);

// Whether the error is that the path does not exist.
bool isPathNotFound(const Error& error);

#ifdef _WIN32
// The check of one part, from its security descriptor: `isObject` for the path itself, else for
// a folder above it. `name` is shown in the error.
Status checkAdminOnlySecurity(const std::string& name, const void* securityDescriptor, bool isObject);
#endif

}  // namespace ks::sys
