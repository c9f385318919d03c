#include "native/hostlink/desktop_calls.h"
#include "native/hostlink/desktop_services.h"
#include "native/hostlink/function_ids.h"
#include "native/hostlink/rope.h"
#include "native/hostlink/tray_state.h"
#include "native/hostlink/window_calls.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace hostlink {

namespace {

using wire::In;
using wire::Out;

using wire::boolReply;
using wire::errorText;
using wire::ok;
std::string readText(In& in) {
  std::string t = in.text();
  if (!from8(t)) throw wire::DecodeError("argument text is not valid UTF-8");
  return t;
}
std::vector<std::string> readTextList(In& in) {
  uint32_t n = in.u32();
  std::vector<std::string> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back(readText(in));
  return out;
}
std::optional<std::string> readOptText(In& in) {
  if (!in.boolean()) return std::nullopt;
  return readText(in);
}
int64_t readSink(In& in) { return std::strtoll(in.text().c_str(), nullptr, 10); }

// Network state: every sink gets the state at once and again whenever it changes.
class NetworkWatch {
 public:
  void add(int64_t port, const PostFn& post) {
    std::lock_guard lock(mu_);
    post_ = post;
    sinks_.push_back(port);
    post(port, item(desktop::networkFlags()));
    if (!thread_) {
      last_ = desktop::networkFlags();
      thread_ = std::make_unique<std::thread>([this] { run(); });
      thread_->detach();
    }
  }

 private:
  static std::vector<uint8_t> item(desktop::NetworkFlags f) {
    Out out(0);
    out.boolean(f.wifi).boolean(f.vpn);
    return std::move(out.data());
  }
  void run() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      auto now = desktop::networkFlags();
      std::lock_guard lock(mu_);
      if (now == last_) continue;
      last_ = now;
      for (auto port : sinks_) post_(port, item(now));
    }
  }
  std::mutex mu_;
  PostFn post_;
  std::vector<int64_t> sinks_;
  desktop::NetworkFlags last_;
  std::unique_ptr<std::thread> thread_;
};

NetworkWatch& networkWatch() {
  static auto* w = new NetworkWatch();  // lives for the process, as its thread does
  return *w;
}

}  // namespace

std::optional<std::vector<uint8_t>> runDesktopAsync(int function, In& in, const PostFn& post) {
  if (auto reply = runWindowCall(function, in, post)) return reply;
  switch (function) {
    case fn::startSystemProxy: {
      uint32_t port = in.u32();
      auto bypass = readTextList(in);
      auto pac = readOptText(in);
      return boolReply(desktop::startSystemProxy(port, bypass, pac));
    }
    case fn::stopSystemProxy:
      return boolReply(desktop::stopSystemProxy());
    case fn::isAutostartEnabled: {
      std::string name = readText(in);
      std::string exe = readText(in);
      return boolReply(desktop::isAutostartEnabled(name, exe));
    }
    case fn::setAutostart: {
      std::string name = readText(in);
      std::string display = readText(in);
      std::string exe = readText(in);
      bool enabled = in.boolean();
      return boolReply(desktop::setAutostart(name, display, exe, enabled));
    }
    case fn::transcodeCharset: {
      auto bytes = in.bytes();
      std::string label = readText(in);
      bool lossy = in.boolean();
      auto out8 = desktop::transcodeToUtf8(bytes, label, lossy);
      Out out(0);
      out.boolean(bool(out8));
      if (out8) out.bytes(out8->data(), out8->size());
      return std::move(out.data());
    }
    case fn::systemFontFamilies: {
      try {
        auto families = desktop::fontFamilies();
        Out out(0);
        out.u32(uint32_t(families.size()));
        for (auto& f : families) out.text(f);
        return std::move(out.data());
      } catch (const std::exception& e) {
        return errorText(e.what());
      }
    }
    case fn::checkWifiSsidPermission:
    case fn::requestWifiSsidPermission: {
      Out out(0);
      out.i32(desktop::wifiPermission());
      return std::move(out.data());
    }
    case fn::currentWifiSsid: {
      Out out(0);
      out.optText(desktop::currentWifiSsid());
      return std::move(out.data());
    }
    case fn::networkChanges: {
      networkWatch().add(readSink(in), post);
      return ok();
    }
    case fn::traySignals: {
      trayState().addSink(readSink(in), post);
      return ok();
    }
    case fn::appIconFile: {
      std::string exe = readText(in);
      uint32_t size = in.u32();
      std::string folder = readText(in);
      try {
        Out out(0);
        out.optText(desktop::appIconFile(exe, std::clamp<uint32_t>(size, 1, 1024), folder));
        return std::move(out.data());
      } catch (const std::exception& e) {
        return errorText(e.what());
      }
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> runDesktopSync(int function, In& in, const PostFn& post) {
  switch (function) {
    case fn::showTray: {
      std::vector<uint8_t> content(in.remaining());
      for (auto& b : content) b = in.u8();
      std::string failure = trayState().show(content);
      if (!failure.empty()) return errorText(failure);
      return ok();
    }
    case fn::hideTray:
      trayState().hide();
      return ok();
    case fn::openTrayMenu:
      return boolReply(trayState().openMenu());
    default:
      (void)post;
      return std::nullopt;
  }
}

}  // namespace hostlink
