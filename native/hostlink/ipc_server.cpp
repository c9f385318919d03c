#include "native/hostlink/ipc_server.h"
#include "native/hostlink/pipe_path.h"
#include "native/hostlink/wire_codec.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace hostlink {
namespace {
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

// 1: all read, 0: clean end before the first byte, -1: error or end in the middle.
int readAll(int fd, uint8_t* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, p + got, n - got, 0);
    if (r == 0) return got == 0 ? 0 : -1;
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    got += size_t(r);
  }
  return 1;
}
}  // namespace

IpcServer::IpcServer(std::string pipeName, Post post) : post_(std::move(post)) {
  path_ = localSocketPathForPipe(pipeName);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path_.size() >= sizeof(addr.sun_path)) throw std::runtime_error("pipe path is too long: " + path_);
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error(errnoText("socket"));
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path_.c_str());
  // Only this user may connect: the socket is created private.
  mode_t old = ::umask(0077);
  int rc = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::umask(old);
  if (rc != 0 || ::listen(listenFd_, 4) != 0) {
    std::string err = "bind " + path_ + ": " + std::strerror(errno);
    ::close(listenFd_);
    throw std::runtime_error(err);
  }
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

IpcServer::~IpcServer() { close(); }

void IpcServer::unref() {
  if (refs_.fetch_sub(1) == 1) {
    // The last reference may drop on a reader thread; tear down elsewhere then.
    std::thread([this] { delete this; }).detach();
  }
}

void IpcServer::emit(std::vector<uint8_t> msg) {
  int64_t port;
  {
    std::lock_guard lock(mu_);
    if (streamEnded_) return;
    if (eventsPort_ == 0) {
      pending_.push_back(std::move(msg));
      return;
    }
    port = eventsPort_;
  }
  post_(port, std::move(msg));
}

void IpcServer::emitEvent(Kind kind, std::optional<uint32_t> pid, const uint8_t* data, size_t len,
                          std::optional<std::string> error) {
  wire::Out out(0);
  out.i32(kind).boolean(bool(pid));
  if (pid) out.u32(*pid);
  out.bytes(data, len).optText(error);
  emit(std::move(out.data()));
}

void IpcServer::attachEvents(int64_t port) {
  std::vector<std::vector<uint8_t>> backlog;
  bool ended;
  {
    std::lock_guard lock(mu_);
    eventsPort_ = port;
    backlog.swap(pending_);
    ended = closed_ && !streamEnded_;
  }
  for (auto& m : backlog) post_(port, std::move(m));
  if (ended) {
    std::lock_guard lock(mu_);
    streamEnded_ = true;
    post_(port, std::vector<uint8_t>{2});
  }
}

void IpcServer::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::lock_guard lock(mu_);
      if (closed_) return;
      // A listening socket that stops accepting is a failed server.
      break;
    }
    ucred cred{};
    socklen_t credLen = sizeof(cred);
    std::optional<uint32_t> pid;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.pid > 0) pid = uint32_t(cred.pid);
    {
      std::lock_guard lock(mu_);
      if (closed_) {
        ::close(fd);
        return;
      }
      if (clientFd_ >= 0) {
        // One client at a time: a second one is turned away at once.
        std::fprintf(stderr, "hostlink: refused a second pipe client (pid %u)\n", pid ? *pid : 0u);
        ::close(fd);
        continue;
      }
      clientFd_ = fd;
    }
    emitEvent(connected, pid, nullptr, 0, std::nullopt);
    std::lock_guard lock(mu_);
    readers_.emplace_back([this, fd] { readLoop(fd); });
  }
  emitEvent(failed, std::nullopt, nullptr, 0, errnoText("accept"));
}

void IpcServer::readLoop(int fd) {
  std::optional<std::string> error;
  std::vector<uint8_t> frame;
  for (;;) {
    uint8_t head[4];
    int r = readAll(fd, head, 4);
    if (r == 0) break;
    if (r < 0) { error = errnoText("read"); break; }
    uint32_t len;
    std::memcpy(&len, head, 4);
    if (len > maxFrame) { error = "frame of " + std::to_string(len) + " bytes is too large"; break; }
    frame.resize(len);
    if (len > 0 && readAll(fd, frame.data(), len) != 1) { error = "connection ended inside a frame"; break; }
    emitEvent(message, std::nullopt, frame.data(), frame.size(), std::nullopt);
  }
  bool wasClosed;
  {
    std::lock_guard lock(mu_);
    wasClosed = closed_;
    if (clientFd_ == fd) clientFd_ = -1;
  }
  {
    std::lock_guard sendLock(sendMu_);
    ::close(fd);
  }
  if (!wasClosed) emitEvent(disconnected, std::nullopt, nullptr, 0, error);
}

void IpcServer::send(const uint8_t* data, size_t len) {
  std::lock_guard sendLock(sendMu_);
  int fd;
  {
    std::lock_guard lock(mu_);
    if (closed_) throw std::runtime_error("IPC server is closed");
    fd = clientFd_;
  }
  if (fd < 0) throw std::runtime_error("no pipe client is connected");
  if (len > maxFrame) throw std::runtime_error("frame is too large");
  uint8_t head[4];
  uint32_t l = uint32_t(len);
  std::memcpy(head, &l, 4);
  // Head and body in one system call when the socket takes them whole.
  iovec parts[2] = {{head, 4}, {const_cast<uint8_t*>(data), len}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = 2;
  ssize_t w;
  do {
    w = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
  } while (w < 0 && errno == EINTR);
  if (w < 0) throw std::runtime_error(errnoText("write"));
  size_t sent = size_t(w);
  bool ok = true;
  if (sent < 4) ok = writeAll(fd, head + sent, 4 - sent) && writeAll(fd, data, len);
  else if (sent - 4 < len) ok = writeAll(fd, data + (sent - 4), len - (sent - 4));
  if (!ok) throw std::runtime_error(errnoText("write"));
}

void IpcServer::close() {
  std::vector<std::thread> readers;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard lock(mu_);
    readers.swap(readers_);
  }
  for (auto& t : readers)
    if (t.joinable()) t.join();
  ::close(listenFd_);
  listenFd_ = -1;
  ::unlink(path_.c_str());
  int64_t port = 0;
  {
    std::lock_guard lock(mu_);
    if (eventsPort_ != 0 && !streamEnded_) {
      streamEnded_ = true;
      port = eventsPort_;
    }
  }
  if (port != 0) post_(port, std::vector<uint8_t>{2});
}

}  // namespace hostlink
