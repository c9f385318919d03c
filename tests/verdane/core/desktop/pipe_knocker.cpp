// A process of the same account that keeps connecting to the app's core pipe: each time it is
// let in or cut off, it connects again at once, and writes a dot on its output for each time it
// was cut off. Runs until it is killed or its parent ends.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, argv[1], sizeof(addr.sun_path) - 1);
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 3;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      char buf[256];
      while (::read(fd, buf, sizeof buf) > 0) {
      }
      (void)!::write(1, ".", 1);
    } else {
      ::usleep(1000);
    }
    ::close(fd);
  }
}
