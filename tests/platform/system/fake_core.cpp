// A stand-in for the core in tests. Its behaviour comes from the file "fake_core.mode" in its
// working directory; it always reports how it was confined on its first standard-error line and
// leaves "fake_core.ran" behind.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::ofstream("fake_core.ran") << getpid() << "\n";
  std::string mode;
  std::ifstream("fake_core.mode") >> mode;
  int deathSignal = 0;
  prctl(PR_GET_PDEATHSIG, &deathSignal);
  std::fprintf(stderr, "fake core %s own-group=%d pdeathsig=%d\n", argc > 1 ? argv[1] : "-",
               getpgrp() == getpid() ? 1 : 0, deathSignal);
  std::fflush(stderr);
  if (mode == "exit3") return 3;
  if (mode == "invalid-utf8") {
    std::fputs("before\n", stderr);
    std::fputs("bad \xff\xfe line\r\n", stderr);
    std::fputs("after\n", stderr);
    std::fflush(stderr);
  }
  if (mode == "close-stderr") fclose(stderr);
  for (;;) pause();
}
