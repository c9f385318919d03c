#include "native/hostlink/tray_state.h"
#include "native/hostlink/hostlink_abi.h"
#include "native/hostlink/wire_codec.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace hostlink {

std::string TrayState::show(const std::vector<uint8_t>& content) {
  // The content's first field is the tray id; an empty id names no icon.
  wire::In in(content.data(), content.size());
  try {
    if (in.text().empty()) return "the tray content has no id";
  } catch (const std::exception& e) {
    return e.what();
  }
  std::lock_guard lock(mu_);
  visible_ = true;
  content_ = content;
  record();
  return {};
}

void TrayState::hide() {
  std::lock_guard lock(mu_);
  visible_ = false;
  content_.clear();
  record();
}

bool TrayState::openMenu() {
  std::lock_guard lock(mu_);
  if (!visible_) return false;
  ++menuOpenings_;
  return true;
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

void TrayState::emit(int32_t kind, uint32_t itemId) {
  std::lock_guard lock(mu_);
  wire::Out out(0);
  out.i32(kind).u32(itemId);
  for (auto port : sinks_) post_(port, out.data());
}

void TrayState::record() {
  const char* file = std::getenv("KESTROVA_TRAY_RECORD");
  if (!file || !*file) return;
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
void hostlink_tray_emit(int32_t kind, uint32_t itemId) { hostlink::trayState().emit(kind, itemId); }
int32_t hostlink_tray_menu_openings(void) { return hostlink::trayState().menuOpenings(); }
}
