// Whether the operating system trusts a signed program file: the check an installer passes before
// anything starts it.
#pragma once

#include <string>

#include "platform/system/error.h"

namespace ks::sys {

// Windows: WinVerifyTrust's Authenticode check of `path` (the whole chain, revocation included,
// no user interface), then the signer certificate's organisation must equal `publisher`.
// POSIX: there is no system-wide code signature; the check always fails, and callers use their
// own stand-in (the app's detached signature).
// The error says why the file is not trusted.
Status verifyCodeSignature(const std::string& path, const std::string& publisher);

}  // namespace ks::sys
