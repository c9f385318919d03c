#include "native/hostlink/desktop_calls.h"
#include "native/hostlink/desktop_services.h"
#include "native/hostlink/function_ids.h"
#include "native/hostlink/rope.h"
#include "native/hostlink/tray_state.h"
#include "native/hostlink/window_calls.h"
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace hostlink {

namespace {

using wire::In;
using wire::Out;

std::vector<uint8_t> ok() { return {0}; }
std::vector<uint8_t> errorText(const std::string& text) {
  Out out(1);
  out.text(text);
  return std::move(out.data());
}
std::vector<uint8_t> boolReply(bool v) {
  Out out(0);
  out.boolean(v);
  return std::move(out.data());
}
std::vector<uint8_t> sizeReply(uint64_t v) {
  Out out(0);
  out.u64(v);
  return std::move(out.data());
}
std::vector<uint8_t> textReply(const std::u16string& t) {
  Out out(0);
  out.text(to8(t));
  return std::move(out.data());
}
std::vector<uint8_t> ropeReply(Rope* rope) {
  Out out(0);
  out.handle(rope, int32_t(rope->lenChars() * 2 + 64));
  return std::move(out.data());
}
// EditorOpenError: kind (notFound 0, notUtf8 1, unreadable 2), then the message.
std::vector<uint8_t> openError(int32_t kind, const std::string& message) {
  Out out(1);
  out.i32(kind).text(message);
  return std::move(out.data());
}

std::string readText(In& in) {
  std::string t = in.text();
  if (!from8(t)) throw wire::DecodeError("argument text is not valid UTF-8");
  return t;
}
std::u16string readUnits(In& in) { return *from8(readText(in)); }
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

// A handle argument carries one count that the call consumes.
template <class T>
struct HandleArg {
  T* p;
  explicit HandleArg(In& in) : p(static_cast<T*>(in.handle())) {
    if (!p) throw wire::DecodeError("null handle");
  }
  ~HandleArg() { p->unref(); }
  T* operator->() const { return p; }
};
using RopeArg = HandleArg<Rope>;
using UploadArg = HandleArg<RopeUpload>;

std::vector<uint8_t> ropeFromBytes(const std::string& bytes) {
  auto units = from8(bytes);
  if (!units) return openError(1, "the text is not valid UTF-8");
  return ropeReply(new Rope(*units));
}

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
    case fn::ropeFromUtf8: {
      std::string bytes = in.text();
      return ropeFromBytes(bytes);
    }
    case fn::ropeOpenFile: {
      std::string path = readText(in);
      auto file = std::filesystem::u8path(path);
      std::error_code ec;
      if (!std::filesystem::exists(file, ec)) return openError(ec ? 2 : 0, "no such file: " + path);
      std::ifstream f(file, std::ios::binary);
      if (!f) return openError(2, "cannot open " + path);
      std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (f.bad()) return openError(2, "cannot read " + path);
      return ropeFromBytes(bytes);
    }
    case fn::ropeUtf8Bytes: {
      RopeArg rope(in);
      std::string bytes = to8(rope->text());
      Out out(0, bytes.size() + 5);
      out.text(bytes);
      return std::move(out.data());
    }
    case fn::ropeUploadPush: {
      UploadArg upload(in);
      std::string chunk = in.text();
      if (upload->bytes.size() + chunk.size() > upload->total)
        return errorText("the upload is longer than its announced length");
      upload->bytes += chunk;
      return ok();
    }
    case fn::ropeUploadFinish: {
      UploadArg upload(in);
      if (upload->bytes.size() != upload->total)
        return openError(2, "the upload ended after " + std::to_string(upload->bytes.size()) + " of " +
                                std::to_string(upload->total) + " bytes");
      std::string bytes = std::move(upload->bytes);
      upload->bytes.clear();
      return ropeFromBytes(bytes);
    }
    case fn::foldsComputeAll: {
      RopeArg rope(in);
      uint64_t width = in.u64();
      auto folds = computeFolds(*rope.p, width);
      Out out(0);
      out.u32(uint32_t(folds.size()));
      for (auto& f : folds) out.i32(f.startLine).i32(f.endLine);
      return std::move(out.data());
    }
    case fn::wordsExtract: {
      RopeArg rope(in);
      auto words = extractWords(*rope.p);
      Out out(0);
      out.u32(uint32_t(words.size()));
      for (auto& w : words) out.text(to8(w));
      return std::move(out.data());
    }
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
    case fn::ropeCreate:
      return ropeReply(new Rope(readUnits(in)));
    case fn::ropeCachedLinesRange: {
      RopeArg rope(in);
      uint64_t first = in.u64(), end = in.u64();
      end = std::min(end, rope->lenLines());
      Out out(0);
      out.u32(uint32_t(end > first ? end - first : 0));
      if (end <= first) return std::move(out.data());
      // One slice for the whole range, cut after each line break.
      std::u16string text = rope->slice(rope->lineToChar(first), rope->lineToChar(end));
      size_t at = 0;
      for (uint64_t l = first; l < end; ++l) {
        size_t nl = text.find(u'\n', at);
        size_t stop = nl == std::u16string::npos ? text.size() : nl + 1;
        out.text(to8(std::u16string_view(text).substr(at, stop - at)));
        at = stop;
      }
      return std::move(out.data());
    }
    case fn::ropeCharToLine: {
      RopeArg rope(in);
      return sizeReply(rope->charToLine(in.u64()));
    }
    case fn::ropeGetText: {
      RopeArg rope(in);
      return textReply(rope->text());
    }
    case fn::ropeInsert: {
      RopeArg rope(in);
      uint64_t at = in.u64();
      rope->insert(at, readUnits(in));
      return ok();
    }
    case fn::ropeLenChars: {
      RopeArg rope(in);
      return sizeReply(rope->lenChars());
    }
    case fn::ropeLenLines: {
      RopeArg rope(in);
      return sizeReply(rope->lenLines());
    }
    case fn::ropeLine: {
      RopeArg rope(in);
      return textReply(rope->line(in.u64()));
    }
    case fn::ropeLineToChar: {
      RopeArg rope(in);
      return sizeReply(rope->lineToChar(in.u64()));
    }
    case fn::ropeRemove: {
      RopeArg rope(in);
      uint64_t start = in.u64(), end = in.u64();
      rope->remove(start, end);
      return ok();
    }
    case fn::ropeSameText: {
      RopeArg rope(in);
      RopeArg other(in);
      uint64_t start = in.u64(), length = in.u64();
      std::u16string splice = readUnits(in);
      std::u16string mine = rope->text();
      start = std::min<uint64_t>(start, mine.size());
      length = std::min<uint64_t>(length, mine.size() - start);
      mine.replace(size_t(start), size_t(length), splice);
      return boolReply(mine == other->text());
    }
    case fn::ropeSlice: {
      RopeArg rope(in);
      uint64_t start = in.u64(), end = in.u64();
      return textReply(rope->slice(start, end));
    }
    case fn::ropeSnapshot: {
      RopeArg rope(in);
      return ropeReply(rope->snapshot());
    }
    case fn::ropeUploadNew: {
      auto* upload = new RopeUpload();
      upload->total = in.u64();
      Out out(0);
      out.handle(upload, 64);
      return std::move(out.data());
    }
    case fn::foldsFindMatchingBracket: {
      RopeArg rope(in);
      auto m = matchingBracket(*rope.p, in.u64());
      Out out(0);
      out.boolean(bool(m));
      if (m) out.u64(*m);
      return std::move(out.data());
    }
    case fn::guidesComputeViewport: {
      RopeArg rope(in);
      uint64_t first = in.u64(), last = in.u64(), width = in.u64();
      auto guides = computeGuides(*rope.p, first, last, width);
      Out out(0);
      out.u32(uint32_t(guides.size()));
      for (auto& g : guides) out.i32(g.startLine).i32(g.endLine).i32(g.indentLevel).i32(g.leadingSpaces);
      return std::move(out.data());
    }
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
