// Keeps the data directory and the files with secrets to the account that runs the app.
// POSIX: folders 0700, files 0600. Windows: a protected DACL that grants the current user, and
// no one else, full access (inherited by a folder's new entries). Paths are UTF-8; no Qt.
#pragma once

#include <string>

namespace ks::storage::access {

enum class Kind { folder, file };

// Empty on success, else the system's error text. A file that is a symbolic link is left alone.
std::string restrictToOwner(const std::string& path, Kind kind);
// Creates the folder (not its parents) for its owner only; an existing folder is narrowed.
std::string createOwnerOnlyFolder(const std::string& path);

}  // namespace ks::storage::access
