// The Windows build of the test core: reports whether it runs inside a job on its first
// standard-error line; "fake_core.mode" in its working directory chooses what it does next.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::ofstream("fake_core.ran") << GetCurrentProcessId() << "\n";
  std::string mode;
  std::ifstream("fake_core.mode") >> mode;
  BOOL inJob = FALSE;
  IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
  std::fprintf(stderr, "fake core %s in-job=%d\n", argc > 1 ? argv[1] : "-", inJob ? 1 : 0);
  std::fflush(stderr);
  if (mode == "exit3") return 3;
  Sleep(INFINITE);
  return 0;
}
