#pragma once
// The tray of this build: a recorded stand-in. It keeps the content shown (and writes its bytes
// to the file named by KESTROVA_TRAY_RECORD, empty while hidden), counts menu openings, and
// passes signals given through hostlink_tray_emit to the signal streams.
#include "native/hostlink/desktop_calls.h"
#include <mutex>
#include <string>
#include <vector>

namespace hostlink {

class TrayState {
 public:
  // The encoded TrayContent; gives a failure text, empty on success.
  std::string show(const std::vector<uint8_t>& content);
  void hide();
  bool openMenu();
  void addSink(int64_t port, const PostFn& post);
  void emit(int32_t kind, uint32_t itemId);
  int menuOpenings() const;

 private:
  void record();
  mutable std::mutex mu_;
  bool visible_ = false;
  std::vector<uint8_t> content_;
  int menuOpenings_ = 0;
  PostFn post_;
  std::vector<int64_t> sinks_;
};

TrayState& trayState();

}  // namespace hostlink
