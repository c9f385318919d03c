// The system's own open and save file dialogs.
// Windows: the common item dialogs (IFileOpenDialog / IFileSaveDialog), modal over this process's
// window titled "Kestrova"; the call blocks the thread that asks until the user answers, so it is
// asked from a worker, never the UI thread.
// POSIX: the desktops here have none the app can own; `hasSystemFileDialog` is false and the app
// shows its toolkit's dialog instead.
#pragma once

#include <optional>
#include <string>

#include "platform/system/error.h"

namespace ks::sys {

struct FileDialogRequest {
  bool save = false;
  std::string folder;    // where the dialog starts; a missing folder leaves the start to the system
  std::string fileName;  // the proposed name of a save
};

// True where `runFileDialog` shows a dialog.
bool hasSystemFileDialog();
// The chosen path; none when the user cancelled. An error when no dialog could be shown.
Result<std::optional<std::string>> runFileDialog(const FileDialogRequest& request);

}  // namespace ks::sys
