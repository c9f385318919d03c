#pragma once
// A private X server for a test: Xvfb on a display it picks itself (-displayfd), stopped at the end.
#include <QByteArray>
#include <QString>
#include <poll.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kstest {

struct Xvfb {
  // The server this process started last (the roads' rest check watches it).
  static pid_t& last() {
    static pid_t pid = -1;
    return pid;
  }
  pid_t pid = -1;
  int display = -1;
  // A server that ends before it names its display (two started at the same moment can both
  // reach for one number) is started again, a few times.
  explicit Xvfb(const QString& exe) {
    for (int attempt = 0; attempt < 3 && display < 0; ++attempt) start(exe);
  }
  ~Xvfb() { stop(); }
  QByteArray displayName() const { return QByteArray(":") + QByteArray::number(display); }

 private:
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  void start(const QString& exe) {
    stop();
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      // A test that crashes takes its server along, and the server never holds the test's
      // output open (the test runner would wait on it).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      QByteArray path = exe.toLocal8Bit();
      execl(path.constData(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x900x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string text;
    pollfd p{fds[0], POLLIN, 0};
    // Wait for the server to report its display number (a start-up wait, not a speed check).
    while (poll(&p, 1, 60000) > 0) {
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, size_t(n));
      if (text.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    if (text.find('\n') != std::string::npos) display = std::atoi(text.c_str());
    if (display >= 0) last() = pid;
  }
};

}  // namespace kstest
