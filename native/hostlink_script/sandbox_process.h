// The sandbox process from the library's side: start the runner with limits, hand it its input,
// collect its output, and end it at the deadline. POSIX: posix_spawn, prlimit (RLIMIT_AS,
// RLIMIT_CPU) and SIGKILL; Windows: a job object with memory and processor-time limits.
#pragma once

#include <cstddef>
#include <string>

namespace hostlink_script {

struct ProcessLimits {
  unsigned timeoutMs = 0;    // wall clock, from the start
  size_t addressSpace = 0;   // bytes
  unsigned cpuSeconds = 0;
};

struct ProcessOutcome {
  enum class Kind {
    finished,  // ended on its own; `output` holds everything it wrote
    timedOut,  // ended at the deadline or by its processor-time limit
    failed,    // could not start, or ended abnormally; `error` says how
  } kind = Kind::failed;
  std::string output;
  std::string error;
};

ProcessOutcome runLimited(const std::string& program, const std::string& input, const ProcessLimits& limits);

// The folder of the file this code was loaded from (the shared library), without a final separator.
std::string ownModuleDir();
bool fileExists(const std::string& path);

}  // namespace hostlink_script
