/*
 * Reports that no system dialog exists, and fails if one is requested anyway.
 */
#include "platform/system/file_dialog.h"

namespace ks::sys {

bool hasSystemFileDialog() { return false; }

Result<std::optional<std::string>> runFileDialog(const FileDialogRequest&) {
  return Error("The system has no file dialog of its own here");
}

}  // namespace ks::sys
