// Small file helpers of the POSIX stand-ins.
#pragma once

#include <string>

#include "platform/system/error.h"

namespace ks::sys::posix {

// Creates the directory and its parents with mode 0755.
Status makeDirs(const std::string& path);
// Writes a file atomically: a unique temporary file beside it, flushed, then renamed.
Status writeFileAtomic(const std::string& path, const std::string& content, unsigned mode = 0644);
Result<std::string> readFile(const std::string& path);
std::string envOr(const char* name, const char* fallback);

}  // namespace ks::sys::posix
