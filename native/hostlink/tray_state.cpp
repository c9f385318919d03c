/*
 * Takes encoded tray content, shows it as an icon or records it, and passes tray signals on to the
 * registered ports. show decodes the bytes, hands them to the platform tray unless a record file
 * is set, and stores the state last. Signals run the other way: the desktop's tray or
 * hostlink_tray_emit calls raise, which posts to the sinks. The platform tray is called with mu_
 * released, because raise locks that same non-recursive mutex.
 */
#include "native/hostlink/tray_state.h"
#include "native/hostlink/hostlink_abi.h"
#include "native/hostlink/wire_codec.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace hostlink {

namespace {

// An empty variable counts as unset, so either selects the desktop's tray.
const char* recordFile() {
  const char* file = std::getenv("KESTROVA_TRAY_RECORD");
  return file && *file ? file : nullptr;
}

// Fields are read in wire order, so a value that is not kept must still be consumed. Top-level
// entries start at depth 0: depth 16 is accepted, 17 throws.
TrayEntry readEntry(wire::In& in, int depth) {
  // Menus nest a few levels; a deeper one is damaged input rather than a menu.
  if (depth > 16) throw wire::DecodeError("the tray menu nests too deeply");
  TrayEntry e;
  e.id = in.u32();
  e.kind = in.i32();
  e.label = in.text();
  if (in.boolean()) (void)in.text();  // the detail text, never shown
  e.enabled = in.boolean();
  e.checked = in.boolean();
  uint32_t n = in.u32();
  for (uint32_t i = 0; i < n; ++i) e.children.push_back(readEntry(in, depth + 1));
  return e;
}

}  // namespace

TrayShown TrayShown::decode(const std::vector<uint8_t>& content) {
  wire::In in(content.data(), content.size());
  TrayShown t;
  t.id = in.text();
  t.iconPath = in.text();
  uint32_t images = in.u32();
  // Read only to move past the images to the fields behind them.
  for (uint32_t i = 0; i < images; ++i) (void)in.bytes();
  (void)in.boolean();  // flag
  (void)in.u32();      // size: the desktop's own icon size is used
  (void)in.i32();      // placement
  t.tooltip = in.text();
  t.title = in.text();
  uint32_t n = in.u32();
  for (uint32_t i = 0; i < n; ++i) t.items.push_back(readEntry(in, 0));
  return t;
}

std::string TrayState::show(const std::vector<uint8_t>& content) {
  TrayShown shown;
  try {
    shown = TrayShown::decode(content);
  } catch (const std::exception& e) {
    return e.what();
  }
  // An empty id names no icon.
  if (shown.id.empty()) return "the tray content has no id";
  bool desktop = !recordFile();
  if (desktop) {
    // The desktop's tray calls back into raise, so no lock is held across it.
    PlatformTray* tray = platformTray();
    if (!tray) return "no system tray is available";
    std::string failure = tray->show(shown);
    if (!failure.empty()) return failure;
  }
  std::lock_guard lock(mu_);
  // Reached only after decoding and the desktop both succeeded, so a failed call leaves the
  // earlier state as it was.
  visible_ = true;
  onDesktop_ = desktop;
  content_ = content;
  record();
  return {};
}

void TrayState::hide() {
  bool desktop;
  {
    std::lock_guard lock(mu_);
    // Taken before the flags are cleared, for the desktop call made after unlocking.
    desktop = onDesktop_ && visible_;
    visible_ = false;
    onDesktop_ = false;
    content_.clear();
    record();
  }
  if (desktop)
    if (PlatformTray* tray = platformTray()) tray->hide();
}

bool TrayState::openMenu() {
  bool desktop;
  {
    std::lock_guard lock(mu_);
    if (!visible_) return false;
    ++menuOpenings_;
    desktop = onDesktop_;
  }
  if (!desktop) return true;
  PlatformTray* tray = platformTray();
  return tray && tray->openMenu();
}

int TrayState::menuOpenings() const {
  std::lock_guard lock(mu_);
  return menuOpenings_;
}

void TrayState::addSink(int64_t port, const PostFn& post) {
  std::lock_guard lock(mu_);
  post_ = post;
  sinks_.push_back(port);
}

void TrayState::raise(int32_t kind, uint32_t itemId) {
  std::lock_guard lock(mu_);
  if (!post_) return;
  wire::Out out(0);
  out.i32(kind).u32(itemId);
  for (auto port : sinks_) post_(port, out.data());
}

// The caller holds mu_. Writing a temporary file and renaming it keeps a reader from seeing half
// the content; a failed write returns before the rename, so the previous record stays.
void TrayState::record() {
  const char* file = recordFile();
  if (!file) return;
  std::string tmp = std::string(file) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content_.data()), std::streamsize(content_.size()));
    out.flush();
    if (!out) return;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
}

TrayState& trayState() {
  static auto* state = new TrayState();
  return *state;
}

}  // namespace hostlink

extern "C" {
void hostlink_tray_emit(int32_t kind, uint32_t itemId) { hostlink::trayState().raise(kind, itemId); }
int32_t hostlink_tray_menu_openings(void) { return hostlink::trayState().menuOpenings(); }
}
