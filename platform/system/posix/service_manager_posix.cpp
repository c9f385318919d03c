#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/system/cmdline.h"
#include "platform/system/posix/fs_util.h"
#include "platform/system/service_manager.h"

namespace ks::sys {
namespace {

namespace fs = std::filesystem;
constexpr int kProcessAborted = 1067;

std::string scmRoot() {
  std::string root = posix::envOr("KESTROVA_SCM_ROOT", "/var/lib/kestrova/scm");
  std::error_code ec;
  auto abs = fs::absolute(root, ec);
  return ec ? root : abs.string();
}

bool validName(const std::string& n) {
  return !n.empty() && n.size() < 200 && n.find('/') == std::string::npos && n != "." && n != "..";
}

struct Paths {
  std::string dir;
  std::string config() const { return dir + "/config"; }
  std::string status() const { return dir + "/status"; }
  std::string deleted() const { return dir + "/deleted"; }
  std::string monitor() const { return dir + "/monitor"; }
  std::string socket() const { return dir + "/control.sock"; }
};

Paths pathsOf(const std::string& name) { return Paths{scmRoot() + "/" + name}; }

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The fields of /proc/<pid>/stat after the command name, from the state on; none when the
// process does not exist.
std::optional<std::string> statFields(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  auto stat = posix::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  auto close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size()) return std::nullopt;
  return stat->substr(close + 2);
}

// A process counts as alive while it exists and is not a zombie.
bool alive(uint32_t pid) {
  auto fields = statFields(pid);
  return fields && (*fields)[0] != 'Z' && (*fields)[0] != 'X';
}

// When the process started (clock ticks since boot): with the id it names one process, also after
// the id has been reused. 0 when the process does not exist.
uint64_t startTime(uint32_t pid) {
  auto fields = statFields(pid);
  if (!fields) return 0;
  std::istringstream in(*fields);
  std::string field;
  for (int i = 3; i <= 22 && in >> field; ++i)
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

std::string formatStatus(const ServiceStatus& s) {
  std::ostringstream o;
  o << s.serviceType << ' ' << s.currentState << ' ' << s.controlsAccepted << ' ' << s.win32ExitCode << ' '
    << s.serviceSpecificExitCode << ' ' << s.checkPoint << ' ' << s.waitHint << ' ' << s.processId << '\n';
  return o.str();
}

ServiceStatus parseStatus(const std::string& text) {
  ServiceStatus s;
  std::istringstream in(text);
  in >> s.serviceType >> s.currentState >> s.controlsAccepted >> s.win32ExitCode >> s.serviceSpecificExitCode >>
      s.checkPoint >> s.waitHint >> s.processId;
  if (!in) s = ServiceStatus{};
  return s;
}

ServiceStatus readStatus(const Paths& p) {
  auto t = posix::readFile(p.status());
  return t ? parseStatus(*t) : ServiceStatus{};
}

uint32_t monitorPid(const Paths& p) {
  auto t = posix::readFile(p.monitor());
  return t ? static_cast<uint32_t>(std::strtoul(t->c_str(), nullptr, 10)) : 0;
}

// The service runs while its process or its monitor (waiting to restart it) lives.
bool serviceActive(const Paths& p) {
  ServiceStatus s = readStatus(p);
  return (s.currentState != scm::kStopped && alive(s.processId)) || alive(monitorPid(p));
}

struct StoredConfig {
  ServiceConfig config;
  FailureActions failure;
  uint64_t ownerStartTime = 0;
};

// The process the service was installed for still runs (always true for a service without one).
bool ownerRuns(const StoredConfig& c) {
  return c.config.ownerProcessId == 0 ||
         (alive(c.config.ownerProcessId) && startTime(c.config.ownerProcessId) == c.ownerStartTime);
}

std::string formatConfig(const StoredConfig& c) {
  std::ostringstream o;
  o << "display=" << c.config.displayName << '\n'
    << "type=" << c.config.serviceType << '\n'
    << "start=" << c.config.startType << '\n'
    << "error=" << c.config.errorControl << '\n'
    << "command=" << c.config.commandLine << '\n'
    << "reset=" << c.failure.resetPeriodSeconds << '\n'
    << "restart=";
  for (size_t i = 0; i < c.failure.restartDelaysMs.size(); ++i) o << (i ? "," : "") << c.failure.restartDelaysMs[i];
  o << '\n';
  if (c.config.ownerProcessId) o << "owner=" << c.config.ownerProcessId << ' ' << c.ownerStartTime << '\n';
  return o.str();
}

std::optional<StoredConfig> readConfig(const std::string& name) {
  auto text = posix::readFile(pathsOf(name).config());
  if (!text) return std::nullopt;
  StoredConfig c;
  c.config.name = name;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    unsigned long n = std::strtoul(v.c_str(), nullptr, 10);
    if (k == "display") c.config.displayName = v;
    else if (k == "type") c.config.serviceType = n;
    else if (k == "start") c.config.startType = n;
    else if (k == "error") c.config.errorControl = n;
    else if (k == "command") c.config.commandLine = v;
    else if (k == "reset") c.failure.resetPeriodSeconds = n;
    else if (k == "owner") {
      std::istringstream owner(v);
      owner >> c.config.ownerProcessId >> c.ownerStartTime;
    }
    else if (k == "restart") {
      std::istringstream parts(v);
      std::string d;
      while (std::getline(parts, d, ','))
        if (!d.empty()) c.failure.restartDelaysMs.push_back(std::strtoul(d.c_str(), nullptr, 10));
    }
  }
  return c;
}

void removeServiceDir(const Paths& p) {
  std::error_code ec;
  fs::remove_all(p.dir, ec);
}

// Sends a control code to the running service's dispatcher and gives its answer.
Status sendControl(const Paths& p, uint32_t code) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return winapiError(scm::kErrServiceCannotAcceptCtrl);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, p.socket().c_str(), sizeof addr.sun_path - 1);
  uint32_t answer = 0;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::write(fd, &code, sizeof code) == static_cast<ssize_t>(sizeof code) &&
            ::read(fd, &answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
  ::close(fd);
  if (!ok) return winapiError(scm::kErrServiceCannotAcceptCtrl);
  if (answer != 0) return winapiError(static_cast<int>(answer));
  return {};
}

// Waits for the service process to end. When the process the service was installed for ends
// first, the service is asked to stop, as the Windows service manager would ask it, and is killed
// when it has not stopped within 10 s. True when the owner ended.
bool waitForService(const Paths& p, const StoredConfig& cfg, pid_t child, int& st) {
  using namespace std::chrono_literals;
  const bool owned = cfg.config.ownerProcessId != 0;
  std::optional<std::chrono::steady_clock::time_point> ownerEnded;
  for (;;) {
    pid_t r = waitpid(child, &st, owned ? WNOHANG : 0);
    if (r == child || (r < 0 && errno != EINTR)) return ownerEnded.has_value();
    if (r != 0) continue;
    if (!ownerEnded && !ownerRuns(cfg)) ownerEnded = std::chrono::steady_clock::now();
    if (ownerEnded) {
      if (std::chrono::steady_clock::now() - *ownerEnded >= 10s) {
        ::kill(child, SIGKILL);
      } else {
        ServiceStatus s = readStatus(p);
        if (s.currentState != scm::kStopPending && s.currentState != scm::kStopped &&
            (s.controlsAccepted & scm::kAcceptStop))
          (void)sendControl(p, scm::kControlStop);
      }
    }
    std::this_thread::sleep_for(200ms);
  }
}

// Runs in the monitor process: starts the service's command line and watches it.
[[noreturn]] void monitorMain(const std::string& name, int readyFd) {
  // Forked from the starter without an exec, it keeps the starter's command line: its own name
  // tells it apart from the install command that started it.
  prctl(PR_SET_NAME, "scm-monitor");
  Paths p = pathsOf(name);
  int devnull = ::open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (devnull > 2) ::close(devnull);
  }
  (void)posix::writeFileAtomic(p.monitor(), std::to_string(getpid()) + "\n");
  setenv("KESTROVA_SCM_SERVICE", name.c_str(), 1);
  setenv("KESTROVA_SCM_ROOT", scmRoot().c_str(), 1);
  size_t failures = 0;
  auto windowStart = std::chrono::steady_clock::now();
  for (;;) {
    auto cfg = readConfig(name);
    if (!cfg) break;
    std::vector<std::string> args = splitWindowsCommandLine(cfg->config.commandLine);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    ServiceStatus pending;
    pending.currentState = scm::kStartPending;
    pending.processId = child > 0 ? static_cast<uint32_t>(child) : 0;
    (void)posix::writeFileAtomic(p.status(), formatStatus(pending));
    if (readyFd >= 0) {
      ssize_t ignored = ::write(readyFd, "x", 1);
      (void)ignored;
      ::close(readyFd);
      readyFd = -1;
    }
    if (child < 0) break;
    int st = 0;
    const bool ownerEnded = waitForService(p, *cfg, child, st);
    ServiceStatus last = readStatus(p);
    bool clean = last.currentState == scm::kStopped;
    if (!clean) {
      ServiceStatus stopped;
      stopped.win32ExitCode = kProcessAborted;
      (void)posix::writeFileAtomic(p.status(), formatStatus(stopped));
    }
    if (clean || ownerEnded || exists(p.deleted())) break;
    // Failure actions: the n-th failure within the reset period takes the n-th action.
    auto now = std::chrono::steady_clock::now();
    if (cfg->failure.resetPeriodSeconds > 0 &&
        now - windowStart > std::chrono::seconds(cfg->failure.resetPeriodSeconds)) {
      failures = 0;
      windowStart = now;
    }
    if (cfg->failure.restartDelaysMs.empty()) break;
    uint32_t delay = cfg->failure.restartDelaysMs[std::min(failures, cfg->failure.restartDelaysMs.size() - 1)];
    ++failures;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (exists(p.deleted()) || !ownerRuns(*cfg)) break;
  }
  if (exists(p.deleted())) removeServiceDir(p);
  else ::unlink(p.monitor().c_str());
  _exit(0);
}

class PosixService : public ServiceHandle {
 public:
  PosixService(std::string name, uint32_t access) : name_(std::move(name)), access_(access), p_(pathsOf(name_)) {}

  Result<ServiceStatus> queryStatus() override {
    if (!(access_ & scm::kServiceQueryStatus)) return winapiError(scm::kErrAccessDenied);
    if (!exists(p_.config())) return winapiError(scm::kErrServiceDoesNotExist);
    ServiceStatus s = readStatus(p_);
    if (s.currentState != scm::kStopped && !alive(s.processId)) {
      ServiceStatus stopped;
      stopped.win32ExitCode = kProcessAborted;
      return stopped;
    }
    if (s.currentState == scm::kStopped) s.processId = 0;
    return s;
  }

  Status control(uint32_t code) override {
    if (code == scm::kControlStop && !(access_ & scm::kServiceStop)) return winapiError(scm::kErrAccessDenied);
    auto st = queryStatus();
    if (!st) return st.error();
    if (st->currentState == scm::kStopped) return winapiError(scm::kErrServiceNotActive);
    if (code == scm::kControlStop && !(st->controlsAccepted & scm::kAcceptStop))
      return winapiError(scm::kErrServiceCannotAcceptCtrl);
    return sendControl(p_, code);
  }

  Status start() override {
    if (!(access_ & scm::kServiceStart)) return winapiError(scm::kErrAccessDenied);
    if (exists(p_.deleted())) return winapiError(scm::kErrServiceMarkedForDelete);
    if (!exists(p_.config())) return winapiError(scm::kErrServiceDoesNotExist);
    if (serviceActive(p_)) return winapiError(scm::kErrServiceAlreadyRunning);
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return winapiError(errno);
    pid_t first = fork();
    if (first < 0) {
      int e = errno;
      ::close(ready[0]);
      ::close(ready[1]);
      return Error::os(e).context("IO error in winapi call");
    }
    if (first == 0) {
      // Detach: the monitor lives in its own session, not as the caller's child.
      ::close(ready[0]);
      setsid();
      pid_t monitor = fork();
      if (monitor == 0) monitorMain(name_, ready[1]);
      _exit(monitor < 0 ? 1 : 0);
    }
    ::close(ready[1]);
    int st;
    while (waitpid(first, &st, 0) < 0 && errno == EINTR) {
    }
    char c;
    ssize_t n;
    do n = ::read(ready[0], &c, 1);
    while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    if (n != 1) return winapiError(1053);
    return {};
  }

  Status remove() override {
    if (!(access_ & scm::kDelete)) return winapiError(scm::kErrAccessDenied);
    if (exists(p_.deleted())) return winapiError(scm::kErrServiceMarkedForDelete);
    if (!exists(p_.config())) return winapiError(scm::kErrServiceDoesNotExist);
    if (!serviceActive(p_)) {
      removeServiceDir(p_);
      return {};
    }
    auto w = posix::writeFileAtomic(p_.deleted(), "1\n");
    if (!w) return w.error().context("IO error in winapi call");
    return {};
  }

  Status setFailureActions(const FailureActions& actions) override {
    if (!(access_ & scm::kServiceChangeConfig)) return winapiError(scm::kErrAccessDenied);
    auto cfg = readConfig(name_);
    if (!cfg) return winapiError(scm::kErrServiceDoesNotExist);
    cfg->failure = actions;
    auto w = posix::writeFileAtomic(p_.config(), formatConfig(*cfg));
    if (!w) return w.error().context("IO error in winapi call");
    return {};
  }

 private:
  std::string name_;
  uint32_t access_;
  Paths p_;
};

class PosixManager : public ServiceManagerHandle {
 public:
  Result<std::unique_ptr<ServiceHandle>> openService(const std::string& name, uint32_t access) override {
    if (!validName(name)) return winapiError(123);
    Paths p = pathsOf(name);
    if (!exists(p.config())) return winapiError(scm::kErrServiceDoesNotExist);
    if (exists(p.deleted())) {
      if (!serviceActive(p)) {
        removeServiceDir(p);
        return winapiError(scm::kErrServiceDoesNotExist);
      }
      return winapiError(scm::kErrServiceMarkedForDelete);
    }
    if ((access & (scm::kDelete | scm::kServiceStop | scm::kServiceStart | scm::kServiceChangeConfig)) &&
        geteuid() != 0)
      return winapiError(scm::kErrAccessDenied);
    return std::unique_ptr<ServiceHandle>(new PosixService(name, access));
  }

  Result<std::unique_ptr<ServiceHandle>> createService(const ServiceConfig& config, uint32_t access) override {
    if (!validName(config.name) || config.commandLine.find('\n') != std::string::npos) return winapiError(123);
    Paths p = pathsOf(config.name);
    if (exists(p.config())) {
      if (exists(p.deleted())) return winapiError(scm::kErrServiceMarkedForDelete);
      return winapiError(scm::kErrServiceExists);
    }
    auto made = posix::makeDirs(p.dir);
    if (!made) return made.error().context("IO error in winapi call");
    ::chmod(p.dir.c_str(), 0755);
    ::unlink(p.deleted().c_str());
    auto s = posix::writeFileAtomic(p.status(), formatStatus(ServiceStatus{}));
    if (s) s = posix::writeFileAtomic(p.config(), formatConfig(StoredConfig{config, {}, startTime(config.ownerProcessId)}));
    if (!s) return s.error().context("IO error in winapi call");
    return std::unique_ptr<ServiceHandle>(new PosixService(config.name, access));
  }
};

// Service side -------------------------------------------------------------------------------

struct DispatcherState {
  std::mutex mutex;
  std::string name;
  ServiceControlFn handler;
  bool inDispatcher = false;
};

DispatcherState& dispatcher() {
  static DispatcherState s;
  return s;
}

class PosixStatusHandle : public ServiceStatusHandle {
 public:
  explicit PosixStatusHandle(std::string name) : p_(pathsOf(name)) {}
  Status report(const ServiceStatus& status) override {
    ServiceStatus s = status;
    s.processId = static_cast<uint32_t>(getpid());
    auto w = posix::writeFileAtomic(p_.status(), formatStatus(s));
    if (!w) return w.error().context("IO error in winapi call");
    return {};
  }

 private:
  Paths p_;
};

}  // namespace

Result<std::unique_ptr<ServiceManagerHandle>> openServiceManager(uint32_t access) {
  if ((access & scm::kManagerCreateService) && geteuid() != 0) return winapiError(scm::kErrAccessDenied);
  return std::unique_ptr<ServiceManagerHandle>(new PosixManager());
}

Status runServiceDispatcher(const std::string& name, ServiceMainFn main) {
  const char* service = std::getenv("KESTROVA_SCM_SERVICE");
  if (!service || name != service) return Error::win32(scm::kErrFailedServiceControllerConnect);
  Paths p = pathsOf(name);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return Error::lastOs();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, p.socket().c_str(), sizeof addr.sun_path - 1);
  ::unlink(p.socket().c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0) {
    Error e = Error::lastOs();
    ::close(listener);
    return e;
  }
  ::chmod(p.socket().c_str(), 0600);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    Error e = Error::lastOs();
    ::close(listener);
    return e;
  }
  {
    std::lock_guard lock(dispatcher().mutex);
    dispatcher().name = name;
    dispatcher().inDispatcher = true;
  }
  signal(SIGPIPE, SIG_IGN);
  std::thread serviceThread([&] {
    main({name});
    ssize_t ignored = ::write(wake[1], "x", 1);
    (void)ignored;
  });
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) break;
    if (!(fds[0].revents & POLLIN)) continue;
    int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    uint32_t code = 0;
    uint32_t answer = scm::kErrCallNotImplemented;
    if (::read(c, &code, sizeof code) == static_cast<ssize_t>(sizeof code)) {
      ServiceControlFn handler;
      {
        std::lock_guard lock(dispatcher().mutex);
        handler = dispatcher().handler;
      }
      answer = handler ? handler(code, 0, nullptr) : static_cast<uint32_t>(scm::kErrServiceCannotAcceptCtrl);
    }
    ssize_t ignored = ::write(c, &answer, sizeof answer);
    (void)ignored;
    ::close(c);
  }
  serviceThread.join();
  ::close(listener);
  ::close(wake[0]);
  ::close(wake[1]);
  ::unlink(p.socket().c_str());
  {
    std::lock_guard lock(dispatcher().mutex);
    dispatcher().inDispatcher = false;
    dispatcher().handler = nullptr;
  }
  return {};
}

Result<std::shared_ptr<ServiceStatusHandle>> registerServiceControlHandler(const std::string& name,
                                                                           ServiceControlFn handler) {
  std::lock_guard lock(dispatcher().mutex);
  if (!dispatcher().inDispatcher || dispatcher().name != name)
    return winapiError(scm::kErrFailedServiceControllerConnect);
  dispatcher().handler = std::move(handler);
  return std::shared_ptr<ServiceStatusHandle>(new PosixStatusHandle(name));
}

}  // namespace ks::sys
