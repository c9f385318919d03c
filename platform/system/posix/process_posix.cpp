/*
 * Starts a program as a child in a chosen process group, and lets the caller read its error
 * output, poll for its exit and kill it. VerifiedImage copies the file into sealed memory while
 * hashing it, and launchConfined executes an image by descriptor. Until the exec succeeds, the
 * child can report a failure through a close-on-exec pipe; the parent waits for that report or for
 * end of file, then hands the group to the Job. endProcessRunning stands apart and ends a process
 * known by its pid and image path.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/system/process.h"
#include "platform/system/sha256.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

extern char** environ;

namespace ks::sys {

Result<std::string> currentExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return Error::lastOs();
  // readlink adds no terminator, so the length comes from its result.
  return std::string(buf, static_cast<size_t>(n));
}

const char* executableSuffix() { return ""; }
char pathSeparator() { return '/'; }
uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

namespace {
// Leaves -1 behind, so closing twice does nothing the second time.
void closeFd(intptr_t& fd) {
  if (fd >= 0) ::close(static_cast<int>(fd));
  fd = -1;
}
}  // namespace

// VerifiedImage ---------------------------------------------------------------------------

Result<VerifiedImage> VerifiedImage::open(const std::string& path) {
  VerifiedImage img;
  img.path_ = path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::lastOs();
  // Stored at once, so that the destructor of `img` closes it on any early return below.
  img.handle_ = fd;
  // Without MFD_ALLOW_SEALING the seals added at the end would be refused.
  int mem = memfd_create("KestrovaCore", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (mem < 0) return Error::lastOs();
  img.image_ = mem;
  Sha256 hash;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::lastOs();
    }
    if (n == 0) break;
    // The same buffer is hashed and copied, so the digest describes the copy even if the file on
    // disk changes during the loop.
    hash.update(buf, static_cast<size_t>(n));
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(mem, buf + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return Error::lastOs();
      }
      off += w;
    }
  }
  // Sealed: nobody can change the bytes that were hashed before they run.
  if (fcntl(mem, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return Error::lastOs();
  img.sha256_ = hash.finishHex();
  return img;
}

VerifiedImage::VerifiedImage(VerifiedImage&& o) noexcept
    : path_(std::move(o.path_)), sha256_(std::move(o.sha256_)), handle_(o.handle_), image_(o.image_) {
  // The source gives up its descriptors; otherwise both destructors would close them.
  o.handle_ = o.image_ = -1;
}

VerifiedImage& VerifiedImage::operator=(VerifiedImage&& o) noexcept {
  if (this != &o) {
    closeFd(handle_);
    closeFd(image_);
    path_ = std::move(o.path_);
    sha256_ = std::move(o.sha256_);
    handle_ = o.handle_;
    image_ = o.image_;
    o.handle_ = o.image_ = -1;
  }
  return *this;
}

VerifiedImage::~VerifiedImage() {
  closeFd(handle_);
  closeFd(image_);
}

Status probeReadable(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::lastOs();
  ::close(fd);
  return {};
}

// Job -------------------------------------------------------------------------------------

Result<Job> Job::create() { return Job(); }

// With such a job, launchConfined puts the child into the existing group `pgid` instead of a new
// one.
Job Job::joiningGroup(int pgid) {
  Job j;
  j.groupTarget_ = pgid;
  return j;
}

Job::Job(Job&& o) noexcept : handle_(o.handle_), groupTarget_(o.groupTarget_) { o.handle_ = -1; }

Job& Job::operator=(Job&& o) noexcept {
  if (this != &o) {
    // The group held so far is killed before the other job's group is taken over.
    close();
    handle_ = o.handle_;
    groupTarget_ = o.groupTarget_;
    o.handle_ = -1;
  }
  return *this;
}

Job::~Job() { close(); }

void Job::close() {
  // The test also keeps out 0, for which killpg would signal the caller's own group.
  if (handle_ > 0) ::killpg(static_cast<pid_t>(handle_), SIGKILL);
  handle_ = -1;
}

// ChildProcess ----------------------------------------------------------------------------

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(o.pid_), process_(o.process_), thread_(o.thread_), group_(o.group_), exited_(o.exited_) {
  o.pid_ = 0;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  pid_ = o.pid_;
  group_ = o.group_;
  exited_ = o.exited_;
  o.pid_ = 0;
  return *this;
}

ChildProcess::~ChildProcess() = default;

void ChildProcess::terminate() {
  // Once exited_ is set the child has been collected and its pid may belong to another process, so
  // nothing is signalled.
  if (pid_ == 0 || exited_) return;
  // The group kill also reaches descendants that stayed in the child's own group. A child that
  // joined another group is not covered by it, since Launcher sets group_ to the child's pid, so
  // the child is signalled directly as well.
  if (group_ > 0) ::killpg(group_, SIGKILL);
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

// Returns at once, with no value while the child runs. A child can be collected only once, so the
// status is kept in exited_ and later calls return it from there.
Result<std::optional<ExitStatus>> ChildProcess::tryWait() {
  if (exited_) return exited_;
  int status = 0;
  pid_t r;
  do r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r < 0) return Error::lastOs();
  if (r == 0) return std::optional<ExitStatus>{};
  ExitStatus s;
  if (WIFSIGNALED(status)) {
    s.signaled = true;
    // The code is the signal number here and the exit code otherwise: death by SIGKILL gives
    // signaled with 9, exit(3) gives 3.
    s.code = static_cast<uint32_t>(WTERMSIG(status));
  } else {
    s.code = static_cast<uint32_t>(WEXITSTATUS(status));
  }
  exited_ = s;
  return exited_;
}

// PipeReader ------------------------------------------------------------------------------

PipeReader::PipeReader(PipeReader&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
PipeReader& PipeReader::operator=(PipeReader&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = o.handle_;
    o.handle_ = -1;
  }
  return *this;
}
PipeReader::~PipeReader() { close(); }
void PipeReader::close() { closeFd(handle_); }

Result<size_t> PipeReader::read(void* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    // A result of 0 for a nonzero size is end of file: every write end of the pipe is closed.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    return Error::lastOs();
  }
}

// Launch ----------------------------------------------------------------------------------

struct Launcher {
  static ChildProcess make(pid_t pid) {
    ChildProcess c;
    c.pid_ = static_cast<uint32_t>(pid);
    c.group_ = pid;
    return c;
  }
};

namespace {
// Sent as raw bytes in one write. It is far smaller than PIPE_BUF, so the parent gets it whole or
// not at all.
struct ChildReport {
  int stage;
  int error;
};

// errno must still be that of the failed step. _exit skips the exit handlers and the stdio buffers
// copied from the parent by fork.
[[noreturn]] void childFail(int fd, int stage) {
  ChildReport r{stage, errno};
  ssize_t ignored = ::write(fd, &r, sizeof r);
  (void)ignored;
  _exit(127);
}
}  // namespace

// Blocks until the child has executed the image or failed. On success the caller gets the child
// and the read end of its standard error; on failure the child has been collected and the pipes
// closed.
std::variant<Launched, LaunchError> launchConfined(const VerifiedImage& image, const std::string& programPath,
                                                   const std::string& argument, const std::string& workingDir,
                                                   Job& job) {
  int errPipe[2];
  int report[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return LaunchError{LaunchError::launch, Error::lastOs()};
  if (pipe2(report, O_CLOEXEC) != 0) {
    Error e = Error::lastOs();
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    return LaunchError{LaunchError::launch, e};
  }
  // Taken before the fork, so that the child can tell whether its parent is still the same.
  const pid_t parent = getpid();
  // 0 makes the child lead a new group numbered by its own pid; a positive value names a group to
  // join.
  const int target = job.groupTarget();
  const int imageFd = static_cast<int>(image.imageHandle());
  char* argv[] = {const_cast<char*>(programPath.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = fork();
  if (pid < 0) {
    Error e = Error::lastOs();
    for (int fd : {errPipe[0], errPipe[1], report[0], report[1]}) ::close(fd);
    return LaunchError{LaunchError::launch, e};
  }
  if (pid == 0) {
    // Confinement first: nothing of the core runs outside its group.
    if (setpgid(0, target) != 0) childFail(report[1], LaunchError::confine);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFail(report[1], LaunchError::confine);
    // A parent that died before the prctl call sends no death signal; the child then has a new
    // parent, which shows here.
    if (getppid() != parent) {
      errno = ESRCH;
      childFail(report[1], LaunchError::confine);
    }
    // The signal mask survives exec, so signals blocked in the launching thread would stay blocked
    // in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(workingDir.c_str()) != 0) childFail(report[1], LaunchError::launch);
    // The copy made by dup2 is not close-on-exec, so descriptor 2 survives while the pipe's
    // original ends close.
    if (dup2(errPipe[1], 2) < 0) childFail(report[1], LaunchError::launch);
    // Nothing else of the helper (sockets, files) reaches the core.
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
      // Used when close_range fails. Descriptors are marked rather than closed, because the image
      // and the report pipe are needed until the exec.
      for (int fd = 3; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Runs what the descriptor refers to; programPath serves only as argv[0]. It returns only on
    // failure.
    fexecve(imageFd, argv, environ);
    childFail(report[1], LaunchError::launch);
  }
  ::close(errPipe[1]);
  ::close(report[1]);
  // The parent's own write end had to be closed first, or this read would wait forever after a
  // successful exec.
  ChildReport r{};
  ssize_t n;
  do n = ::read(report[0], &r, sizeof r);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof r)) {
    // The child never ran the image; collect it.
    ::close(errPipe[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return LaunchError{r.stage == LaunchError::confine ? LaunchError::confine : LaunchError::launch,
                       Error::os(r.error)};
  }
  job.setGroup(target == 0 ? pid : target);
  Launched out{Launcher::make(pid), PipeReader(errPipe[0])};
  return out;
}

// For the child side of a fork; `parentPid` must have been taken before it, so that a parent
// already gone is noticed.
void dieWithParentAfterFork(int parentPid) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parentPid) _exit(127);
}

// Stale processes ----------------------------------------------------------------------------

namespace {
std::optional<std::string> exeOf(uint32_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buf[PATH_MAX];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}
}  // namespace

// True means that the process was signalled and seen to end. False means that there was nothing to
// end: an unusable pid, this process itself, one already gone, or one whose image is different or
// unreadable.
Result<bool> endProcessRunning(uint32_t pid, const std::string& imagePath, std::chrono::milliseconds wait) {
  // A pid above INT_MAX would turn negative as pid_t: 4294967295 becomes -1, which kill takes as
  // every process it may signal.
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX) || static_cast<pid_t>(pid) == getpid()) return false;
  // Links are resolved, because /proc gives the resolved path of the image that it is compared
  // with.
  char real[PATH_MAX];
  if (!realpath(imagePath.c_str(), real)) return Error::lastOs();
  // Held from before the check, so that the signal reaches the process that was checked or none.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  // On other failures, such as a kernel without this call, pidfd stays negative and plain kill is
  // used below.
  if (pidfd < 0 && errno == ESRCH) return false;
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{pidfd};
  if (exeOf(pid) != std::string(real)) return false;
  long rc = pidfd >= 0 ? syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0)
                       : ::kill(static_cast<pid_t>(pid), SIGKILL);
  if (rc != 0) {
    if (errno == ESRCH) return false;
    return Error::lastOs();
  }
  if (pidfd >= 0) {
    // A pidfd becomes readable when its process ends, so this waits without polling in steps.
    pollfd p{pidfd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, static_cast<int>(wait.count()));
    while (r < 0 && errno == EINTR);
    if (r > 0) return true;
  } else {
    // Without pidfds: gone once the image is no longer there (an exited process has none).
    for (auto until = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < until;) {
      if (exeOf(pid) != std::string(real)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return Error("process " + std::to_string(pid) + " did not end after SIGKILL");
}

}  // namespace ks::sys
