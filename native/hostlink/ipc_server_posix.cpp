// The pipe server on a local socket; the peer's process id comes from the socket.
#include "native/hostlink/ipc_server.h"
#include "native/hostlink/frame_reader.h"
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
  serveThread_ = std::thread([this] { serveLoop(); });
}

IpcServer::~IpcServer() { close(); }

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
    std::lock_guard lock(mu_);
    if (closed_) {
      ::close(fd);
      return;
    }
    if (const char* why = judge(pid)) {
      refusals_.refused(pid, why);
      ::close(fd);
      continue;
    }
    // Served once the clients before it are done; it keeps its place while the app refuses the
    // ones before it.
    waiting_.push_back({fd, pid});
    waitingChanged_.notify_one();
  }
  emitEvent(failed, std::nullopt, nullptr, 0, errnoText("accept"));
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
      clientFd_ = next.handle;
      serving_ = ++connections_;
    }
    emitEvent(connected, next.pid, nullptr, 0, std::nullopt);
    std::optional<std::string> error = readLoop(next.handle);
    bool wasClosed;
    {
      std::lock_guard lock(mu_);
      wasClosed = closed_;
      clientFd_ = -1;
      serving_ = 0;
    }
    release(next.handle);
    if (wasClosed) break;
    emitEvent(disconnected, std::nullopt, nullptr, 0, error);
  }
  std::lock_guard lock(mu_);
  for (auto& w : waiting_) ::close(w.handle);
  waiting_.clear();
}

bool IpcServer::hungUp(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void IpcServer::discard(int fd) { ::close(fd); }

void IpcServer::release(int fd) {
  std::lock_guard sendLock(sendMu_);
  ::close(fd);
}

std::optional<std::string> IpcServer::readLoop(int fd) {
  std::optional<std::string> error;
  FrameReader reader(maxFrame);
  for (;;) {
    ssize_t r = -1;
    // Right after a frame in either direction the next one usually follows within
    // microseconds (the core's reply to what the app just sent); looking for it for a moment
    // saves the thread from falling asleep and being woken for it.
    while (clock::now() - lastActivity() < spinWindow) {
      r = ::recv(fd, reader.space(), reader.spaceSize(), MSG_DONTWAIT);
      if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
      r = -1;
    }
    if (r < 0) r = ::recv(fd, reader.space(), reader.spaceSize(), 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      error = errnoText("read");
      break;
    }
    if (r == 0) {
      if (reader.inFrame()) error = "connection ended inside a frame";
      break;
    }
    error = reader.took(size_t(r), [&](const uint8_t* frame, size_t len) {
      emitEvent(message, std::nullopt, frame, len, std::nullopt);
    });
    if (error) break;
    touch();
  }
  return error;
}

void IpcServer::dropClient(int64_t connection) {
  std::lock_guard lock(mu_);
  if (connection == serving_ && clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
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
  touch();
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
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
  }
  waitingChanged_.notify_all();
  if (acceptThread_.joinable()) acceptThread_.join();
  if (serveThread_.joinable()) serveThread_.join();
  ::close(listenFd_);
  listenFd_ = -1;
  ::unlink(path_.c_str());
  {
    std::lock_guard lock(mu_);
    refusals_.flush();
  }
  endStream();
}

}  // namespace hostlink
