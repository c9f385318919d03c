/*
 * Starts the runner with posix_spawn, limits it with prlimit, and exchanges data with it over one
 * socket pair until the runner closes its end or the deadline passes. A single poll loop both
 * sends and receives, so neither side can block the other with a full buffer. Once the runner has
 * been started, every return from runLimited first reaps it, and the exit status together with the
 * loop's own findings decides the outcome.
 */
#include "sandbox_process.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostlink_script {

namespace {

// Reads errno, so it has to run before any other call that may change it.
std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Sole owner of a descriptor, with -1 for none. reset() may be called early; the destructor then
// closes nothing.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool limit(pid_t pid, __rlimit_resource resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return ::prlimit(pid, resource, &value, nullptr) == 0;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ProcessOutcome runLimited(const std::string& program, const std::string& input, const ProcessLimits& limits) {
  ProcessOutcome outcome;
  // Taken before the setup, so the time to start the runner counts against the limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeoutMs);
  // One socket serves as the runner's standard input and output: writing to it never raises
  // SIGPIPE here (MSG_NOSIGNAL), and the runner's end closes with the runner.
  int pair[2];
  // Close-on-exec applies to the original descriptors; the copies made by dup2 below lose the flag
  // and stay open in the runner as 0 and 1.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    outcome.error = systemError("the script sandbox has no channel");
    return outcome;
  }
  Fd ours(pair[0]);
  Fd theirs(pair[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Nothing else of this process reaches the runner.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals survive exec. Resetting both lets SIGXCPU end the runner, which
  // the status check below relies on.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  // The runner starts with an empty environment and sees none of the host's variables.
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    // posix_spawn returns its error instead of setting errno, where systemError looks for it.
    errno = spawned;
    outcome.error = systemError("the script sandbox did not start");
    return outcome;
  }
  // While this process held the runner's end open, recv would never report the end of the stream.
  theirs.reset();

  // The limits are in place before the runner gets its script: it does nothing until then.
  const rlim_t cpu = limits.cpuSeconds;
  // With cpuSeconds 6, SIGXCPU arrives at 6 seconds and SIGKILL at 7. A core size of 0 prevents
  // core dumps.
  if (!limit(pid, RLIMIT_AS, limits.addressSpace, limits.addressSpace) || !limit(pid, RLIMIT_CPU, cpu, cpu + 1) ||
      !limit(pid, RLIMIT_CORE, 0, 0)) {
    outcome.error = systemError("the script sandbox could not be limited");
    ::kill(pid, SIGKILL);
    waitFor(pid);
    return outcome;
  }

  ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  size_t written = 0;
  bool writing = true;
  bool timedOut = false;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    // POLLOUT is requested only while input remains; an idle socket is nearly always writable and
    // would make the loop spin.
    pollfd p{ours.get(), short(POLLIN | (writing ? POLLOUT : 0)), 0};
    // Waits at most 1001 ms before the clock is read again. The added millisecond makes up for the
    // truncated remainder: 40 left waits 41, so the wake-up falls after the deadline, not just
    // before it.
    const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)) + 1);
    if (ready < 0 && errno != EINTR) {
      outcome.error = systemError("the script sandbox channel failed");
      break;
    }
    if (ready <= 0) continue;
    if (writing && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::send(ours.get(), input.data() + written, input.size() - written, MSG_NOSIGNAL);
      if (n > 0) written += size_t(n);
      // A runner that stops reading has failed; its exit status tells how.
      if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // The runner reads to the end of its input before it works, and this shutdown is what
        // delivers that end. Only the sending half closes, so the answer can still arrive.
        writing = false;
        ::shutdown(ours.get(), SHUT_WR);
      }
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(ours.get(), buffer, sizeof buffer, 0);
      if (n > 0) outcome.output.append(buffer, size_t(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
  }
  if (timedOut || !outcome.error.empty()) ::kill(pid, SIGKILL);
  const int status = waitFor(pid);
  // The order matters: the deadline wins over the SIGKILL it caused, and a channel error wins over
  // the exit status that followed it.
  if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    outcome.kind = ProcessOutcome::Kind::timedOut;
  } else if (!outcome.error.empty()) {
    outcome.kind = ProcessOutcome::Kind::failed;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.kind = ProcessOutcome::Kind::finished;
  } else {
    outcome.kind = ProcessOutcome::Kind::failed;
    outcome.error = WIFSIGNALED(status) ? "the script sandbox ended by signal " + std::to_string(WTERMSIG(status))
                                        : "the script sandbox ended with exit code " + std::to_string(WEXITSTATUS(status));
  }
  return outcome;
}

// Asks the loader which file holds this very function, so the result is the library's folder and
// not the host program's. "/opt/app/lib.so" gives "/opt/app", and a bare name gives ".".
std::string ownModuleDir() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&ownModuleDir), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// stat follows symbolic links, so a link to a regular file counts, while a folder does not.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace hostlink_script
