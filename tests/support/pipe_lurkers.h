#pragma once
// Processes that connect to a local pipe socket and wait, to see what the server does with
// clients it should not serve.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kstest {

// How many clients the native library lets wait while it serves one.
inline constexpr int pipeQueue = 8;

// Forks a process that connects to the socket at `path` and waits: it exits 0 when the server
// cuts it off and 1 when something arrives instead.
inline pid_t lurk(const QString& path) {
  const QByteArray p = path.toLocal8Bit();
  const pid_t child = ::fork();
  if (child != 0) return child;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, p.constData(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(2);
  char c;
  ssize_t r;
  do r = ::read(fd, &c, 1);
  while (r < 0 && errno == EINTR);
  ::_exit(r <= 0 ? 0 : 1);
}

// Reaps the lurkers that end within `ms` (the Qt loop runs meanwhile); true when all ended, each
// cut off.
inline bool allCutOff(std::vector<pid_t>& kids, int ms) {
  bool clean = true;
  QElapsedTimer t;
  t.start();
  while (!kids.empty() && t.elapsed() < ms) {
    for (auto it = kids.begin(); it != kids.end();) {
      int status = 0;
      if (::waitpid(*it, &status, WNOHANG) == *it) {
        clean = clean && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        it = kids.erase(it);
      } else {
        ++it;
      }
    }
    QCoreApplication::processEvents();
    ::usleep(2000);
  }
  return kids.empty() && clean;
}

inline void killAll(std::vector<pid_t>& kids) {
  for (pid_t k : kids) {
    ::kill(k, SIGKILL);
    ::waitpid(k, nullptr, 0);
  }
  kids.clear();
}

}  // namespace kstest
