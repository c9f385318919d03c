#include "platform/system/file_dialog.h"
#include "platform/system/text.h"
#include "platform/system/windows/own_window.h"
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <cstdio>

namespace ks::sys {

namespace {

Error failed(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "The file dialog failed: %s (0x%08lX)", what, static_cast<unsigned long>(hr));
  return Error(text);
}

template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

// COM for this worker thread, for the length of one dialog.
struct Apartment {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~Apartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

}  // namespace

bool hasSystemFileDialog() { return true; }

Result<std::optional<std::string>> runFileDialog(const FileDialogRequest& request) {
  Apartment com;
  if (FAILED(com.hr) && com.hr != RPC_E_CHANGED_MODE) return failed("COM did not start", com.hr);
  Released<IFileDialog> dialog;
  HRESULT hr = request.save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                               reinterpret_cast<void**>(&dialog.p))
                            : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                               reinterpret_cast<void**>(&dialog.p));
  if (FAILED(hr)) return failed("no dialog", hr);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.p->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  options |= request.save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
  dialog.p->SetOptions(options);
  if (!request.folder.empty()) {
    Released<IShellItem> folder;
    // A folder that does not parse leaves the start to the dialog.
    if (SUCCEEDED(SHCreateItemFromParsingName(ks::sys::toWide(request.folder).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder.p))))
      dialog.p->SetFolder(folder.p);
  }
  if (request.save && !request.fileName.empty()) dialog.p->SetFileName(ks::sys::toWide(request.fileName).c_str());
  // Modal over the app's window.
  hr = dialog.p->Show(ownWindowTitled(L"Kestrova"));
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(hr)) return failed("not shown", hr);
  Released<IShellItem> chosen;
  hr = dialog.p->GetResult(&chosen.p);
  if (FAILED(hr)) return failed("no result", hr);
  PWSTR path = nullptr;
  hr = chosen.p->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(hr) || !path) return failed("not a file", hr);
  std::string out = ks::sys::fromWide(path);
  CoTaskMemFree(path);
  return std::optional<std::string>(std::move(out));
}

}  // namespace ks::sys
