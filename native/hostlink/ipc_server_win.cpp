// The pipe server on a Windows named pipe. Every handle is overlapped so that close() can stop
// a waiting accept, read or write at once; the client's process id is asked of the pipe on
// every connection.
#include "native/hostlink/frame_reader.h"
#include "native/hostlink/ipc_server.h"
#include "native/hostlink/pipe_path.h"
#include "platform/system/account.h"
#include <windows.h>
#include <sddl.h>
#include <initializer_list>
#include <cstdio>
#include <stdexcept>

namespace hostlink {
namespace {

std::string winErrorText(const char* what, DWORD code = GetLastError()) {
  char* msg = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&msg), 0, nullptr);
  std::string text(what);
  text += ": ";
  if (n > 0 && msg) {
    std::string m(msg, n);
    while (!m.empty() && (m.back() == '\r' || m.back() == '\n' || m.back() == ' ' || m.back() == '.')) m.pop_back();
    text += m + " ";
  }
  if (msg) LocalFree(msg);
  return text + "(error " + std::to_string(code) + ")";
}

std::wstring toWide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0);
  if (n <= 0) throw std::runtime_error("pipe name is not valid UTF-8");
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), w.data(), n);
  return w;
}

constexpr DWORD pipeBuffer = 64 * 1024;

HANDLE newInstance(const std::wstring& name, bool first, void* security) {
  // The first instance claims the name: a name that another process already serves is a
  // failed bind, not a second server beside it. Remote clients are never accepted.
  SECURITY_ATTRIBUTES sa{sizeof sa, security, FALSE};
  return CreateNamedPipeW(name.c_str(),
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, pipeBuffer, pipeBuffer, 0, &sa);
}

// Full access for this process's user and for SYSTEM, nobody else; nothing is inherited.
void* ownerOnlySecurity() {
  auto sid = ks::sys::accountSidOfProcess(GetCurrentProcessId());
  if (!sid.ok()) throw std::runtime_error("pipe security: " + sid.error().message());
  std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;" + toWide(*sid) + L")";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
    throw std::runtime_error(winErrorText("pipe security"));
  return sd;
}

// Waits for an overlapped operation that returned pending; stopped when one of the stop events
// came first (the operation is then cancelled and finished before returning).
enum class Wait { done, failed, stopped };
Wait finish(HANDLE h, OVERLAPPED& ov, std::initializer_list<HANDLE> stops, DWORD& got, DWORD& error) {
  HANDLE all[3] = {ov.hEvent, nullptr, nullptr};
  DWORD n = 1;
  for (HANDLE s : stops) all[n++] = s;
  DWORD w = WaitForMultipleObjects(n, all, FALSE, INFINITE);
  if (w != WAIT_OBJECT_0) {
    CancelIoEx(h, &ov);
    GetOverlappedResult(h, &ov, &got, TRUE);
    return Wait::stopped;
  }
  if (!GetOverlappedResult(h, &ov, &got, FALSE)) {
    error = GetLastError();
    return Wait::failed;
  }
  return Wait::done;
}

struct Event {
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Event() {
    if (h) CloseHandle(h);
  }
};

}  // namespace

IpcServer::IpcServer(std::string pipeName, Post post) : post_(std::move(post)) {
  path_ = pipeName;
  if (pipeName.rfind(windowsPipePrefix, 0) != 0 || pipeName.size() == std::string(windowsPipePrefix).size())
    throw std::runtime_error("not a local pipe name: " + pipeName);
  widePath_ = toWide(pipeName);
  security_ = ownerOnlySecurity();
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  dropEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  sendEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto undo = [this] {
    for (HANDLE e : {stopEvent_, dropEvent_, sendEvent_})
      if (e) CloseHandle(e);
    LocalFree(security_);
  };
  if (!stopEvent_ || !dropEvent_ || !sendEvent_) {
    std::string err = winErrorText("CreateEvent");
    undo();
    throw std::runtime_error(err);
  }
  listening_ = newInstance(widePath_, true, security_);
  if (listening_ == INVALID_HANDLE_VALUE) {
    std::string err = winErrorText(("CreateNamedPipe " + pipeName).c_str());
    undo();
    throw std::runtime_error(err);
  }
  acceptThread_ = std::thread([this] { acceptLoop(); });
  serveThread_ = std::thread([this] { serveLoop(); });
}

IpcServer::~IpcServer() {
  close();
  CloseHandle(stopEvent_);
  CloseHandle(dropEvent_);
  CloseHandle(sendEvent_);
  LocalFree(security_);
}

void IpcServer::acceptLoop() {
  Event connectEvent;
  std::optional<std::string> failure;
  for (;;) {
    HANDLE pipe = listening_;
    OVERLAPPED ov{};
    ov.hEvent = connectEvent.h;
    ResetEvent(ov.hEvent);
    bool ok = ConnectNamedPipe(pipe, &ov) != 0;
    DWORD err = ok ? ERROR_PIPE_CONNECTED : GetLastError();
    if (err == ERROR_IO_PENDING) {
      DWORD got = 0, e = 0;
      Wait w = finish(pipe, ov, {stopEvent_}, got, e);
      if (w == Wait::stopped) return;
      err = w == Wait::done ? ERROR_PIPE_CONNECTED : e;
    }
    if (err == ERROR_NO_DATA) {
      // The client came and went before we saw it; serve the instance afresh.
      DisconnectNamedPipe(pipe);
      continue;
    }
    if (err != ERROR_PIPE_CONNECTED) {
      failure = winErrorText("ConnectNamedPipe", err);
      break;
    }
    ULONG clientPid = 0;
    std::optional<uint32_t> pid;
    if (GetNamedPipeClientProcessId(pipe, &clientPid) && clientPid != 0) pid = uint32_t(clientPid);
    // The next client connects to a fresh instance while this one waits or is served.
    HANDLE next = newInstance(widePath_, false, security_);
    {
      std::lock_guard lock(mu_);
      if (closed_) {
        if (next != INVALID_HANDLE_VALUE) CloseHandle(next);
        return;  // close() closes `pipe` through listening_
      }
      if (next == INVALID_HANDLE_VALUE) {
        failure = winErrorText("CreateNamedPipe");
      } else {
        listening_ = next;
        if (const char* why = judge(pid)) {
          refusals_.refused(pid, why);
          discard(pipe);
        } else {
          waiting_.push_back({pipe, pid});
          waitingChanged_.notify_one();
        }
      }
    }
    if (failure) {
      DisconnectNamedPipe(pipe);
      std::lock_guard lock(mu_);
      if (listening_ == pipe) listening_ = nullptr;
      CloseHandle(pipe);
      break;
    }
  }
  emitEvent(failed, std::nullopt, nullptr, 0, failure);
}

void IpcServer::serveLoop() {
  for (;;) {
    Waiting next;
    {
      std::unique_lock lock(mu_);
      for (;;) {
        waitingChanged_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
        if (closed_) break;
        // A client that left while it waited is not served.
        pruneWaiting();
        if (!waiting_.empty()) break;
      }
      if (closed_) break;
      next = waiting_.front();
      waiting_.pop_front();
      client_ = next.handle;
      ResetEvent(dropEvent_);
      serving_ = ++connections_;
    }
    emitEvent(connected, next.pid, nullptr, 0, std::nullopt);
    std::optional<std::string> error = readLoop(next.handle);
    bool wasClosed;
    {
      std::lock_guard lock(mu_);
      wasClosed = closed_;
      client_ = nullptr;
      serving_ = 0;
    }
    release(next.handle);
    if (wasClosed) break;
    emitEvent(disconnected, std::nullopt, nullptr, 0, error);
  }
  std::lock_guard lock(mu_);
  for (auto& w : waiting_) discard(w.handle);
  waiting_.clear();
}

bool IpcServer::hungUp(Handle pipe) {
  DWORD avail = 0;
  return !PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr);
}

void IpcServer::discard(Handle pipe) {
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
}

void IpcServer::release(Handle pipe) {
  std::lock_guard sendLock(sendMu_);
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
}

void IpcServer::dropClient(int64_t connection) {
  std::lock_guard lock(mu_);
  if (connection == serving_ && client_ != nullptr) SetEvent(dropEvent_);
}

std::optional<std::string> IpcServer::readLoop(Handle pipe) {
  std::optional<std::string> error;
  FrameReader reader(maxFrame);
  Event readEvent;
  for (;;) {
    // A client that never stops writing still sees its drop.
    if (WaitForSingleObject(dropEvent_, 0) == WAIT_OBJECT_0 || WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0)
      break;
    OVERLAPPED ov{};
    ov.hEvent = readEvent.h;
    ResetEvent(ov.hEvent);
    // As on the local socket: look for the next frame for a moment before blocking in a read.
    while (clock::now() - lastActivity() < spinWindow && WaitForSingleObject(stopEvent_, 0) == WAIT_TIMEOUT &&
           WaitForSingleObject(dropEvent_, 0) == WAIT_TIMEOUT) {
      DWORD avail = 0;
      if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) || avail > 0) break;
      YieldProcessor();
    }
    DWORD want = DWORD(std::min<size_t>(reader.spaceSize(), 1u << 30));
    DWORD got = 0, err = 0;
    Wait w = Wait::done;
    if (!ReadFile(pipe, reader.space(), want, &got, &ov)) {
      err = GetLastError();
      if (err == ERROR_IO_PENDING) w = finish(pipe, ov, {stopEvent_, dropEvent_}, got, err);
      else w = Wait::failed;
    } else if (!GetOverlappedResult(pipe, &ov, &got, FALSE)) {
      err = GetLastError();
      w = Wait::failed;
    }
    if (w == Wait::stopped) break;
    if (w == Wait::failed) {
      if (err == ERROR_BROKEN_PIPE || err == ERROR_PIPE_NOT_CONNECTED) {
        if (reader.inFrame()) error = "connection ended inside a frame";
      } else if (err != ERROR_OPERATION_ABORTED) {
        error = winErrorText("read", err);
      }
      break;
    }
    if (got == 0) continue;
    error = reader.took(got, [&](const uint8_t* frame, size_t len) {
      emitEvent(message, std::nullopt, frame, len, std::nullopt);
    });
    if (error) break;
    touch();
  }
  return error;
}

void IpcServer::send(const uint8_t* data, size_t len) {
  std::lock_guard sendLock(sendMu_);
  HANDLE pipe;
  {
    std::lock_guard lock(mu_);
    if (closed_) throw std::runtime_error("IPC server is closed");
    pipe = client_;
  }
  if (pipe == nullptr) throw std::runtime_error("no pipe client is connected");
  if (len > maxFrame) throw std::runtime_error("frame is too large");
  touch();
  // Head and body in one write, so that the reader wakes once for a small frame.
  std::vector<uint8_t> whole;
  const uint8_t* p = data;
  size_t n = len;
  uint8_t head[4];
  uint32_t l = uint32_t(len);
  std::memcpy(head, &l, 4);
  auto writeSome = [&](const uint8_t* q, size_t k) {
    while (k > 0) {
      OVERLAPPED ov{};
      ov.hEvent = sendEvent_;
      ResetEvent(ov.hEvent);
      DWORD put = 0, err = 0;
      DWORD chunk = DWORD(std::min<size_t>(k, 1u << 30));
      Wait w = Wait::done;
      if (!WriteFile(pipe, q, chunk, &put, &ov)) {
        err = GetLastError();
        if (err == ERROR_IO_PENDING) w = finish(pipe, ov, {stopEvent_, dropEvent_}, put, err);
        else w = Wait::failed;
      } else if (!GetOverlappedResult(pipe, &ov, &put, FALSE)) {
        err = GetLastError();
        w = Wait::failed;
      }
      if (w == Wait::stopped)
        throw std::runtime_error(WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0 ? "IPC server is closed"
                                                                                      : "the pipe client was dropped");
      if (w == Wait::failed) throw std::runtime_error(winErrorText("write", err));
      q += put;
      k -= put;
    }
  };
  if (len <= FrameReader::chunk) {
    whole.resize(4 + len);
    std::memcpy(whole.data(), head, 4);
    if (len > 0) std::memcpy(whole.data() + 4, data, len);
    writeSome(whole.data(), whole.size());
  } else {
    writeSome(head, 4);
    writeSome(p, n);
  }
}

void IpcServer::close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    SetEvent(stopEvent_);
  }
  waitingChanged_.notify_all();
  if (acceptThread_.joinable()) acceptThread_.join();
  if (serveThread_.joinable()) serveThread_.join();
  if (listening_ != nullptr && listening_ != INVALID_HANDLE_VALUE) CloseHandle(listening_);
  listening_ = nullptr;
  {
    std::lock_guard lock(mu_);
    refusals_.flush();
  }
  endStream();
}

}  // namespace hostlink
