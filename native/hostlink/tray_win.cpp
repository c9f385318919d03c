// The desktop's tray on Windows: one notification-area icon through Shell_NotifyIconW, owned by a
// message-only window of the thread that first shows it (the runner's UI thread). The menu is a
// popup menu tracked at the pointer; its choice comes back as the item's id.
#include "native/hostlink/tray_state.h"
#include "platform/system/text.h"
#include <windows.h>
#include <shellapi.h>
#include <cwchar>

namespace hostlink {

namespace {

// A number from the application's own message range, by which proc recognises the icon's
// notifications.
constexpr UINT kCallback = WM_APP + 1;
constexpr UINT kIconId = 1;

// Builds the native menu depth first: a submenu is filled before it is attached to its parent. A
// kind other than separator or submenu becomes an ordinary item.
void appendEntries(HMENU menu, const std::vector<TrayEntry>& entries) {
  for (const TrayEntry& e : entries) {
    const std::wstring label = ks::sys::toWide(e.label);
    const UINT enabled = e.enabled ? MF_ENABLED : MF_GRAYED;
    switch (e.kind) {
      case TrayEntry::separator:
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        break;
      case TrayEntry::submenu: {
        HMENU sub = CreatePopupMenu();
        appendEntries(sub, e.children);
        // Once attached, the submenu belongs to its parent, so destroying the root menu frees it
        // too.
        AppendMenuW(menu, MF_POPUP | MF_STRING | enabled, reinterpret_cast<UINT_PTR>(sub), label.c_str());
        break;
      }
      default:
        // The entry's id becomes the command id, which TrackPopupMenu returns in openMenu.
        AppendMenuW(menu, MF_STRING | enabled | (e.checked ? MF_CHECKED : MF_UNCHECKED), e.id, label.c_str());
    }
  }
}

class WinTray final : public PlatformTray {
 public:
  // Prepares the new icon and menu completely before touching the members, so a failure leaves the
  // earlier icon in place.
  std::string show(const TrayShown& content) override {
    if (!window_ && !createWindow()) return "the tray window cannot be created";
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, ks::sys::toWide(content.iconPath).c_str(), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_LOADFROMFILE));
    if (!icon) return "the tray icon cannot be read: " + content.iconPath;
    HMENU menu = CreatePopupMenu();
    appendEntries(menu, content.items);
    NOTIFYICONDATAW data = iconData();
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = kCallback;
    data.hIcon = icon;
    // iconData zeroes the structure and the copy stops one short of the array, so the text stays
    // terminated: a 128-element szTip takes at most 127 characters.
    wcsncpy(data.szTip, ks::sys::toWide(content.tooltip).c_str(), sizeof(data.szTip) / sizeof(wchar_t) - 1);
    // The first show, or the first after hide, adds the icon; later ones modify it.
    const BOOL done = Shell_NotifyIconW(shown_ ? NIM_MODIFY : NIM_ADD, &data);
    if (!done) {
      DestroyIcon(icon);
      DestroyMenu(menu);
      return "the tray icon cannot be shown";
    }
    // The old handles are freed only after the shell has accepted the new icon.
    if (icon_) DestroyIcon(icon_);
    if (menu_) DestroyMenu(menu_);
    icon_ = icon;
    menu_ = menu;
    tooltip_ = content.tooltip;
    shown_ = true;
    return {};
  }

  // Removes the icon from the shell but keeps its handles, which the next successful show frees.
  // openMenu tests shown_, so the kept menu cannot be opened meanwhile.
  void hide() override {
    if (!shown_) return;
    NOTIFYICONDATAW data = iconData();
    Shell_NotifyIconW(NIM_DELETE, &data);
    shown_ = false;
  }

  bool openMenu() override {
    if (!shown_ || !menu_) return false;
    POINT at;
    GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only while our window is in front.
    SetForegroundWindow(window_);
    // TPM_RETURNCMD makes the call wait and return the chosen id instead of posting a command; 0
    // means the menu was dismissed.
    const UINT id = UINT(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_,
                                        nullptr));
    // The customary empty message after a notification-area menu: it forces a task switch, so that
    // the next menu behaves properly.
    PostMessageW(window_, WM_NULL, 0, 0);
    // A dismissed menu raises no signal, yet openMenu still reports true because the menu was
    // shown.
    if (id) trayState().raise(trayItemSelected, id);
    return true;
  }

 private:
  NOTIFYICONDATAW iconData() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kIconId;
    return data;
  }

  bool createWindow() {
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WinTray::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestrovaTrayWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Lets the static proc find this object. Messages sent during creation still find null and get
    // the default handling.
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window_ != nullptr;
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<WinTray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kCallback) {
      // For this icon the low word of lparam carries the mouse message.
      switch (LOWORD(lparam)) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
          trayState().raise(trayIconActivated, 0);
          break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          trayState().raise(trayMenuRequested, 0);
          break;
        default:
          break;
      }
      return 0;
    }
    // Explorer restarted: its notification area forgot the icon.
    if (self && message == self->taskbarCreated_ && self->shown_) {
      NOTIFYICONDATAW data = self->iconData();
      data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
      data.uCallbackMessage = kCallback;
      data.hIcon = self->icon_;
      wcsncpy(data.szTip, ks::sys::toWide(self->tooltip_).c_str(), sizeof(data.szTip) / sizeof(wchar_t) - 1);
      Shell_NotifyIconW(NIM_ADD, &data);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  HMENU menu_ = nullptr;
  std::string tooltip_;
  UINT taskbarCreated_ = 0;
  bool shown_ = false;
};

}  // namespace

// Gives the same object at each call, never null here. Its window is created only by the first
// show.
PlatformTray* platformTray() {
  static WinTray* tray = new WinTray();
  return tray;
}

}  // namespace hostlink
