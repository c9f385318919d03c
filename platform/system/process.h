// Processes: own executable path, a verified executable image, kill-on-close jobs, confined
// launches with a piped standard error, children tied to their parent, and ending a stale
// process of a known image.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "platform/system/error.h"

namespace ks::sys {

// Full path of the running executable (GetModuleFileNameW, /proc/self/exe).
Result<std::string> currentExecutablePath();
// The file-name suffix of executables: ".exe" on Windows, empty elsewhere.
const char* executableSuffix();
char pathSeparator();
// The parent directory of a path; none when it has none.
std::optional<std::string> parentDirectory(const std::string& path);
uint32_t currentProcessId();

// An executable opened so that what is later started is exactly what was read.
// Windows: the file stays open with read-only sharing (no writer, no delete or rename).
// POSIX: the bytes are copied while hashing into a sealed memory file, which is what is executed.
class VerifiedImage {
 public:
  static Result<VerifiedImage> open(const std::string& path);
  VerifiedImage(VerifiedImage&&) noexcept;
  VerifiedImage& operator=(VerifiedImage&&) noexcept;
  ~VerifiedImage();
  // SHA-256 of the file, read in 4096-byte blocks.
  const std::string& sha256Hex() const { return sha256_; }
  const std::string& path() const { return path_; }
  intptr_t nativeHandle() const { return handle_; }
  intptr_t imageHandle() const { return image_; }

 private:
  VerifiedImage() = default;
  std::string path_;
  std::string sha256_;
  intptr_t handle_ = -1;
  intptr_t image_ = -1;
};

// Opens a file for reading with read-only sharing and closes it again.
Status probeReadable(const std::string& path);

// A kill-on-close job. Windows: a Job object with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE.
// POSIX: a process group that the process joins before exec (plus a parent-death signal);
// closing the job kills the group.
class Job {
 public:
  static Result<Job> create();
#ifndef _WIN32
  // A job whose members try to join an existing group `pgid` (a failing join shows confinement
  // failures).
  static Job joiningGroup(int pgid);
  int groupTarget() const { return groupTarget_; }
#else
  // Puts a process that was created suspended into the job, then resumes it; a process that
  // cannot join is ended before any of its code runs.
  Status adoptSuspended(uint32_t pid);
#endif
  Job(Job&&) noexcept;
  Job& operator=(Job&&) noexcept;
  ~Job();
  void close();
  intptr_t nativeHandle() const { return handle_; }
  void setGroup(int pgid) { handle_ = pgid; }

 private:
  Job() = default;
  intptr_t handle_ = -1;
#ifndef _WIN32
  int groupTarget_ = 0;
#endif
};

// How a process ended.
struct ExitStatus {
  bool signaled = false;
  uint32_t code = 0;  // exit code, or the signal number when signaled
  // "exit code: N" ("0x" and lower-case hexadecimal when the top bit is set), "signal: N".
  std::string text() const;
};

class ChildProcess {
 public:
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();  // closes handles; does not end the process
  uint32_t pid() const { return pid_; }
  // TerminateProcess(exit code 1) / SIGKILL to the process group. The result is not checked.
  void terminate();
  // Without waiting: the exit status once it ended.
  Result<std::optional<ExitStatus>> tryWait();

 private:
  friend struct Launcher;
  ChildProcess() = default;
  uint32_t pid_ = 0;
  intptr_t process_ = -1;
  intptr_t thread_ = -1;
  int group_ = 0;
  std::optional<ExitStatus> exited_;
};

// The read end of a pipe.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(intptr_t h) : handle_(h) {}
  PipeReader(PipeReader&&) noexcept;
  PipeReader& operator=(PipeReader&&) noexcept;
  ~PipeReader();
  // Bytes read; 0 at the end of the stream (also a broken pipe).
  Result<size_t> read(void* buffer, size_t size);
  void close();
  bool isOpen() const { return handle_ != -1; }

 private:
  intptr_t handle_ = -1;
};

struct LaunchError {
  enum Stage { launch, confine } stage;
  Error error;
};

struct Launched {
  ChildProcess process;
  PipeReader stderrRead;
};

// Starts the verified image as `programPath` with one argument, in `workingDir`, the caller's
// environment, standard input and output inherited and standard error piped. The process is
// put into `job` before any of its code runs (Windows: created suspended, assigned, resumed;
// POSIX: joins the group and sets the parent-death signal between fork and exec). A process
// that cannot be confined is ended before it runs, and the confine stage is reported.
std::variant<Launched, LaunchError> launchConfined(const VerifiedImage& image, const std::string& programPath,
                                                   const std::string& argument, const std::string& workingDir,
                                                   Job& job);

#ifndef _WIN32
// For a child between fork and exec: the kernel kills it (SIGKILL) once the thread that forked
// it ends, and it exits at once (code 127) when `parentPid` is already gone, since the signal
// would then never come. Async-signal-safe.
void dieWithParentAfterFork(int parentPid);
#endif

// Ends process `pid` when it runs the executable at `imagePath` and waits up to `wait` for it
// to be gone; a process that runs anything else, or no longer runs, is left alone. Gives
// whether one was ended. POSIX: /proc/<pid>/exe against the real path of `imagePath`, the
// process held by a pidfd from before the check until the kill, so that a recycled pid is never
// hit. Windows: QueryFullProcessImageNameW of the handle that is then terminated.
Result<bool> endProcessRunning(uint32_t pid, const std::string& imagePath, std::chrono::milliseconds wait);

}  // namespace ks::sys
