#pragma once
// The platform's open and save file dialogs, owned by the app's window. Windows: the common item
// dialogs; elsewhere: Qt's file dialog, made and answered on the app's UI thread. The call blocks
// the library worker that asks until the user answers, never the UI thread.
#include <optional>
#include <string>

namespace hostlink::desktop {

struct FileDialogRequest {
  bool save = false;
  std::string folder;    // where the dialog starts; a missing folder leaves the choice to the platform
  std::string fileName;  // the proposed name of a save
};

// The chosen path; none when the user cancelled. Throws std::runtime_error when no dialog can be
// shown.
std::optional<std::string> runFileDialog(const FileDialogRequest& request);

}  // namespace hostlink::desktop
