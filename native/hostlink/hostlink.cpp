// The stand-in of the native library: the C entry points of the bridge and its function table.
#include "native/hostlink/desktop_calls.h"
#include "native/hostlink/function_ids.h"
#include "native/hostlink/rope.h"
#include "native/hostlink/rope_calls.h"
#include "native/hostlink/hostlink_abi.h"
#include "native/hostlink/ipc_server.h"
#include "native/hostlink/task_pool.h"
#include "native/hostlink/wire_codec.h"
#include "hostlink_script.h"
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#if defined(_WIN32)
#include "platform/system/registry.h"
#include <windows.h>
#else
#include "platform/system/registry.h"
#include <nlohmann/json.hpp>
#include <fstream>
#include <sys/utsname.h>
#endif

using hostlink::IpcServer;
namespace wire = hostlink::wire;

namespace {

std::atomic<HostlinkPostFn> g_post{nullptr};

void post(int64_t port, const std::vector<uint8_t>& msg) {
  if (auto fn = g_post.load()) fn(port, msg.data(), intptr_t(msg.size()));
}

std::vector<uint8_t> panicReply(const std::string& text) {
  wire::Out out(3);
  out.text(text);
  return std::move(out.data());
}
using wire::errorText;

const std::map<int, const char*>& functionNames() {
  static const std::map<int, const char*> names = {
      {1, "IpcServer.bind"}, {2, "IpcServer.close"}, {3, "IpcServer.events"}, {4, "IpcServer.send"},
      {5, "RopeBridge.cachedLinesRange"}, {6, "RopeBridge.charToLine"}, {7, "RopeBridge.create"},
      {8, "RopeBridge.fromUtf8"}, {9, "RopeBridge.getText"}, {10, "RopeBridge.insert"},
      {11, "RopeBridge.lenChars"}, {12, "RopeBridge.lenLines"}, {13, "RopeBridge.line"},
      {14, "RopeBridge.lineToChar"}, {15, "RopeBridge.openFile"}, {16, "RopeBridge.remove"},
      {17, "RopeBridge.sameText"}, {18, "RopeBridge.slice"}, {19, "RopeBridge.snapshot"},
      {20, "RopeBridge.utf8Bytes"}, {21, "RopeUpload.finish"}, {22, "RopeUpload.new"}, {23, "RopeUpload.push"},
      {24, "appIconFile"}, {25, "checkWifiSsidPermission"}, {26, "currentWifiSsid"}, {27, "evaluateScript"},
      {28, "foldsComputeAll"}, {29, "foldsFindMatchingBracket"}, {30, "guidesComputeViewport"},
      {31, "hideTray"}, {33, "initApp"}, {34, "isAutostartEnabled"}, {36, "networkChanges"},
      {37, "openTrayMenu"}, {38, "osMajorVersion"}, {39, "readLocalMachineDword"},
      {41, "requestWifiSsidPermission"}, {42, "setAutostart"}, {45, "showTray"}, {46, "startSystemProxy"},
      {47, "stopSystemProxy"}, {48, "systemFontFamilies"}, {49, "transcodeCharset"}, {50, "traySignals"},
      {52, "windowEnsureInitialized"}, {53, "windowFocus"}, {54, "windowGetBounds"},
      {55, "windowGetCursorPosition"}, {56, "windowGetDisplays"}, {57, "windowHide"}, {58, "windowIsAlwaysOnTop"},
      {59, "windowIsEffectSupported"}, {60, "windowIsFullScreen"}, {61, "windowIsMaximized"},
      {62, "windowIsMinimized"}, {64, "windowIsVisible"}, {65, "windowMaximize"}, {66, "windowMinimize"},
      {67, "windowSetAlwaysOnTop"}, {68, "windowSetBounds"}, {69, "windowSetEffect"}, {70, "windowSetFullScreen"},
      {71, "windowSetMinimumSize"}, {72, "windowSetPreventClose"}, {73, "windowSetRoundedCorners"},
      {74, "windowSetSkipTaskbar"}, {75, "windowSetTitleBarStyle"}, {76, "windowShow"}, {77, "windowSignals"},
      {78, "windowStartDragging"}, {79, "windowUnmaximize"}, {80, "wordsExtract"}};
  return names;
}

std::vector<uint8_t> notAvailable(int function) {
  auto it = functionNames().find(function);
  std::string name = it == functionNames().end() ? "function " + std::to_string(function) : it->second;
  return panicReply("hostlink: " + name + " is not available in this build");
}

#if defined(_WIN32)
std::optional<uint32_t> readMachineDword(const std::string& key, const std::string& name) {
  auto v = ks::sys::readMachineDword(key, name);
  if (!v) return std::nullopt;
  return *v;
}

uint32_t osMajor() {
  // GetVersionEx answers what the manifest claims; the kernel's own call tells the truth.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                  : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!fn || fn(&info) != 0) return 0;
  return uint32_t(info.dwMajorVersion);
}
#else
// Registry values of HKEY_LOCAL_MACHINE. Off Windows they come from a JSON file named by
// KESTROVA_REGISTRY_FILE: {"<key path>": {"<value name>": <number>}}; without one, from the
// machine registry's stand-in, where the helper service publishes its port.
std::optional<uint32_t> readMachineDword(const std::string& key, const std::string& name) {
  const char* file = std::getenv("KESTROVA_REGISTRY_FILE");
  if (!file || !*file) {
    auto v = ks::sys::readMachineDword(key, name);
    if (!v) return std::nullopt;
    return *v;
  }
  try {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    auto doc = nlohmann::json::parse(in);
    auto k = doc.find(key);
    if (k == doc.end() || !k->is_object()) return std::nullopt;
    auto v = k->find(name);
    if (v == k->end() || !v->is_number_unsigned()) return std::nullopt;
    auto n = v->get<uint64_t>();
    if (n > 0xffffffffull) return std::nullopt;
    return uint32_t(n);
  } catch (...) {
    return std::nullopt;
  }
}

uint32_t osMajor() {
  utsname u{};
  if (::uname(&u) != 0) return 0;
  return uint32_t(std::strtoul(u.release, nullptr, 10));
}
#endif

// A handle argument carries one reference that the call consumes.
struct ServerArg {
  IpcServer* server;
  explicit ServerArg(wire::In& in) : server(static_cast<IpcServer*>(in.handle())) {
    if (!server) throw wire::DecodeError("null IpcServer handle");
  }
  ~ServerArg() { server->unref(); }
};

std::vector<uint8_t> runAsync(int function, int64_t port, const std::vector<uint8_t>& args) {
  wire::In in(args.data(), args.size());
  switch (function) {
    case hostlink::fn::ipcServerBind: {
      std::string name = in.text();
      try {
        auto* server = new IpcServer(name, [](int64_t p, std::vector<uint8_t> m) { post(p, m); });
        wire::Out out(0);
        out.handle(server, 4096);
        return std::move(out.data());
      } catch (const std::exception& e) {
        return errorText(e.what());
      }
    }
    case hostlink::fn::ipcServerClose: {
      ServerArg s(in);
      s.server->close();
      return wire::ok();
    }
    case hostlink::fn::ipcServerEvents: {
      ServerArg s(in);
      std::string sink = in.text();
      int64_t sinkPort = std::strtoll(sink.c_str(), nullptr, 10);
      s.server->attachEvents(sinkPort);
      return wire::ok();
    }
    case hostlink::fn::evaluateScript: {
      std::string script = in.text();
      std::string config = in.text();
      char* text = nullptr;
      int rc = hostlink_script_evaluate(script.c_str(), config.c_str(), 0, 0, &text);
      std::string result = text ? text : "";
      hostlink_script_free(text);
      if (rc != 0) return errorText(result);
      wire::Out out(0, 5 + result.size());
      out.text(result);
      return std::move(out.data());
    }
    case hostlink::fn::initApp:
      return wire::ok();
    case hostlink::fn::osMajorVersion: {
      wire::Out out(0);
      out.u32(osMajor());
      return std::move(out.data());
    }
    default:
      if (auto reply = hostlink::runRopeAsync(function, in)) return std::move(*reply);
      if (auto reply = hostlink::runDesktopAsync(function, in, &post)) return std::move(*reply);
      (void)port;
      return notAvailable(function);
  }
}

std::vector<uint8_t> runSync(int function, const uint8_t* p, size_t n) {
  wire::In in(p, n);
  switch (function) {
    case hostlink::fn::ipcServerSend: {
      ServerArg s(in);
      uint32_t len = in.u32();
      if (in.remaining() < len) throw wire::DecodeError("frame is shorter than its length");
      const uint8_t* frame = p + (n - in.remaining());
      try {
        s.server->send(frame, len);
      } catch (const std::exception& e) {
        return errorText(e.what());
      }
      return wire::ok();
    }
    case hostlink::fn::readLocalMachineDword: {
      std::string key = in.text();
      std::string name = in.text();
      auto v = readMachineDword(key, name);
      wire::Out out(0);
      out.boolean(bool(v));
      if (v) out.u32(*v);
      return std::move(out.data());
    }
    default:
      if (auto reply = hostlink::runRopeSync(function, in)) return std::move(*reply);
      if (auto reply = hostlink::runDesktopSync(function, in, &post)) return std::move(*reply);
      return notAvailable(function);
  }
}

void shutdownLibrary() {}

}  // namespace

extern "C" {

int32_t hostlink_content_hash(void) { return HOSTLINK_CONTENT_HASH; }

uint8_t* hostlink_buffer_new(int32_t capacity) {
  return static_cast<uint8_t*>(std::malloc(size_t(capacity > 0 ? capacity : 1)));
}

uint8_t* hostlink_buffer_resize(uint8_t* ptr, int32_t, int32_t newCapacity) {
  return static_cast<uint8_t*>(std::realloc(ptr, size_t(newCapacity > 0 ? newCapacity : 1)));
}

void hostlink_call(int32_t function, int64_t port, uint8_t* ptr, int32_t, int32_t length) {
  std::vector<uint8_t> args(ptr, ptr + (length > 0 ? length : 0));
  std::free(ptr);
  hostlink::pinRopeArgument(function, args);
  hostlink::callPool().run([function, port, args = std::move(args)] {
    std::vector<uint8_t> reply;
    try {
      reply = runAsync(function, port, args);
    } catch (const std::exception& e) {
      reply = panicReply(std::string("hostlink: ") + e.what());
    }
    post(port, reply);
  });
}

HostlinkReply hostlink_call_sync(int32_t function, uint8_t* ptr, int32_t, int32_t length) {
  std::vector<uint8_t> reply;
  try {
    reply = runSync(function, ptr, size_t(length > 0 ? length : 0));
  } catch (const std::exception& e) {
    reply = panicReply(std::string("hostlink: ") + e.what());
  }
  std::free(ptr);
  auto* out = static_cast<uint8_t*>(std::malloc(reply.size()));
  std::memcpy(out, reply.data(), reply.size());
  return HostlinkReply{out, int32_t(reply.size())};
}

void hostlink_reply_free(uint8_t* ptr, int32_t) { std::free(ptr); }

void hostlink_store_post(HostlinkPostFn fn) { g_post.store(fn); }

void hostlink_store_native_api(void*) {}

HostlinkShutdownFn hostlink_shutdown_callback(void) { return &shutdownLibrary; }

void hostlink_IpcServer_inc(const void* h) { static_cast<IpcServer*>(const_cast<void*>(h))->ref(); }
void hostlink_IpcServer_dec(const void* h) { static_cast<IpcServer*>(const_cast<void*>(h))->unref(); }
void hostlink_IpcServer_drop_client(const void* h, int64_t connection) {
  static_cast<IpcServer*>(const_cast<void*>(h))->dropClient(connection);
}
void hostlink_IpcServer_admit(const void* h, int64_t pid) { static_cast<IpcServer*>(const_cast<void*>(h))->admit(pid); }
int32_t hostlink_IpcServer_write(const void* h, const uint8_t* data, int64_t length, char* error, int32_t errorCapacity) {
  try {
    if (length < 0) throw std::runtime_error("negative frame length");
    static_cast<IpcServer*>(const_cast<void*>(h))->send(data, size_t(length));
    return 0;
  } catch (const std::exception& e) {
    if (error && errorCapacity > 0) {
      const size_t n = std::min(std::strlen(e.what()), size_t(errorCapacity - 1));
      std::memcpy(error, e.what(), n);
      error[n] = '\0';
    }
    return 1;
  }
}
const uint8_t* hostlink_IpcServer_take(const void* h, uint64_t seen, int32_t micros, int64_t* length) {
  const auto* frame =
      static_cast<IpcServer*>(const_cast<void*>(h))->take(seen, std::chrono::microseconds(micros > 0 ? micros : 0));
  if (!frame) return nullptr;
  *length = int64_t(frame->size());
  // A frame of no bytes still has an address to give.
  static const uint8_t none = 0;
  return frame->empty() ? &none : frame->data();
}
void hostlink_RopeBridge_inc(const void* h) { static_cast<hostlink::Rope*>(const_cast<void*>(h))->ref(); }
void hostlink_RopeBridge_dec(const void* h) { static_cast<hostlink::Rope*>(const_cast<void*>(h))->unref(); }
void hostlink_RopeUpload_inc(const void* h) { static_cast<hostlink::RopeUpload*>(const_cast<void*>(h))->ref(); }
void hostlink_RopeUpload_dec(const void* h) { static_cast<hostlink::RopeUpload*>(const_cast<void*>(h))->unref(); }
}
