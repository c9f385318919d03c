#pragma once
// The tray of this build. With KESTROVA_TRAY_RECORD set it is a recorded stand-in: it keeps the
// content shown (and writes its bytes to that file, empty while hidden) and counts menu openings.
// Otherwise it is the desktop's notification area (`platformTray`), and showing fails while the
// desktop has none. Signals, from either, go to the signal streams; hostlink_tray_emit passes one
// in as the desktop would.
#include "native/hostlink/desktop_calls.h"
#include <mutex>
#include <string>
#include <vector>

namespace hostlink {

// One menu entry of the tray content, as the bridge encodes it (kind: separator, action, checkbox,
// submenu).
struct TrayEntry {
  enum Kind : int32_t { separator = 0, action, checkbox, submenu };
  uint32_t id = 0;
  int32_t kind = separator;
  std::string label;
  bool enabled = true;
  bool checked = false;
  std::vector<TrayEntry> children;
};

// The tray content that the app shows; throws wire::DecodeError for short bytes.
struct TrayShown {
  std::string id, iconPath, tooltip, title;
  std::vector<TrayEntry> items;
  static TrayShown decode(const std::vector<uint8_t>& content);
};

// Signal kinds in the library's numbering.
enum TraySignalKind : int32_t { trayIconActivated = 0, trayMenuRequested = 1, trayItemSelected = 2 };

// The desktop's notification-area icon, owned by the library for the life of the process.
class PlatformTray {
 public:
  virtual ~PlatformTray() = default;
  // Shows or replaces the icon; the failure text, empty on success.
  virtual std::string show(const TrayShown& content) = 0;
  virtual void hide() = 0;
  // Pops the menu up at the pointer; false while no icon is shown.
  virtual bool openMenu() = 0;
};
// The desktop's tray; null while the desktop has no notification area (or no app runs).
PlatformTray* platformTray();

class TrayState {
 public:
  // The encoded TrayContent; gives a failure text, empty on success.
  std::string show(const std::vector<uint8_t>& content);
  void hide();
  bool openMenu();
  void addSink(int64_t port, const PostFn& post);
  void raise(int32_t kind, uint32_t itemId);
  int menuOpenings() const;

 private:
  void record();
  mutable std::mutex mu_;
  bool visible_ = false;
  bool onDesktop_ = false;  // the content went to the desktop's tray
  std::vector<uint8_t> content_;
  int menuOpenings_ = 0;
  PostFn post_;
  std::vector<int64_t> sinks_;
};

TrayState& trayState();

}  // namespace hostlink
