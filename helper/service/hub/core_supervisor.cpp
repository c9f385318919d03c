#include "helper/service/hub/core_supervisor.h"

#include <thread>

#include "platform/system/text.h"

namespace ks::helper {

const char* coreExecutableName() {
#ifdef _WIN32
  return "KestrovaCore.exe";
#else
  return "KestrovaCore";
#endif
}

sys::Result<std::string> coreExecutablePath() {
  auto self = sys::currentExecutablePath();
  if (!self) return self.error();
  auto dir = sys::parentDirectory(*self);
  if (!dir) return sys::Error("helper executable has no parent directory");
  std::string path = *dir;
  if (path.back() != sys::pathSeparator()) path += sys::pathSeparator();
  return path + coreExecutableName();
}

std::string LineSplitter::normalize(const std::string& line) {
  return sys::isValidUtf8(line) ? line : sys::lossyUtf8(line);
}

std::shared_ptr<CoreSupervisor> CoreSupervisor::create(CoreOptions options, std::shared_ptr<HelperLog> log) {
  return std::shared_ptr<CoreSupervisor>(new CoreSupervisor(std::move(options), std::move(log)));
}

CoreSupervisor::CoreSupervisor(CoreOptions options, std::shared_ptr<HelperLog> log)
    : options_(std::move(options)), log_(std::move(log)) {
  if (!options_.corePath) options_.corePath = coreExecutablePath;
  if (!options_.makeJob) options_.makeJob = sys::Job::create;
}

bool CoreSupervisor::running() {
  std::lock_guard lock(mutex_);
  return slot_.has_value();
}

sys::Status CoreSupervisor::terminateLocked() {
  if (!slot_) return {};
  slot_->process.terminate();
  const auto deadline = std::chrono::steady_clock::now() + options_.terminateDeadline;
  for (;;) {
    auto state = slot_->process.tryWait();
    if (!state) return state.error();
    if (*state) {
      slot_.reset();  // closes the handles, the job last
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) return sys::Error("Core did not exit after termination");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void CoreSupervisor::terminateOnShutdown() {
  std::lock_guard lock(mutex_);
  auto done = terminateLocked();
  if (!done) log_->append("Helper could not stop the managed Core on shutdown: " + done.error().message());
}

StartOutcome CoreSupervisor::start(const std::string& address, const std::string& sessionId) {
  std::lock_guard lock(mutex_);
  if (auto released = terminateLocked(); !released) {
    log_->append("Helper could not release the managed Core: " + released.error().message());
    return {StartOutcome::releaseFailed, 0, released.error()};
  }
  // Verify: what runs below is the image read and hashed here.
  auto path = options_.corePath();
  if (!path) return {StartOutcome::verificationFailed, 0, path.error()};
  auto dir = sys::parentDirectory(*path);
  if (!dir) return {StartOutcome::verificationFailed, 0, sys::Error("Core executable has no parent directory")};
  // The folder too: it is the core's working directory, and whoever can add files there can
  // plant what the core loads. A missing file is reported by the open below.
  for (const std::string& part : {*dir, *path}) {
    auto trusted = options_.checkTrusted(part);
    if (!trusted && !sys::isPathNotFound(trusted.error()))
      return {StartOutcome::verificationFailed, 0,
              sys::Error("refuse to start the Core from " + *path + ": " + trusted.error().message())};
  }
  auto image = sys::VerifiedImage::open(*path);
  if (!image) return {StartOutcome::verificationFailed, 0, image.error()};
  if (image->sha256Hex() != options_.expectedSha256)
    return {StartOutcome::verificationFailed, 0, sys::Error("Core executable SHA256 mismatch")};

  auto job = options_.makeJob();
  if (!job) {
    log_->append("Helper could not confine the Core: " + job.error().message());
    return {StartOutcome::confinementFailed, 0, job.error()};
  }
  auto launched = sys::launchConfined(*image, *path, address, *dir, *job);
  if (auto* failed = std::get_if<sys::LaunchError>(&launched)) {
    if (failed->stage == sys::LaunchError::confine) {
      log_->append("Helper could not confine the Core: " + failed->error.message());
      return {StartOutcome::confinementFailed, 0, failed->error};
    }
    log_->append(failed->error.message());
    return {StartOutcome::launchFailed, 0, failed->error};
  }
  auto& core = std::get<sys::Launched>(launched);
  const uint32_t pid = core.process.pid();
  try {
    std::thread(&CoreSupervisor::relayOutput, shared_from_this(), std::move(core.stderrRead), sessionId).detach();
  } catch (const std::exception& e) {
    core.process.terminate();
    job->close();
    sys::Error error(std::string("could not start the Core output reader: ") + e.what());
    log_->append(error.message());
    return {StartOutcome::launchFailed, 0, error};
  }
  slot_.emplace(Managed{std::move(*job), std::move(core.process), sessionId});
  return {StartOutcome::started, pid, {}};
}

StopOutcome CoreSupervisor::stop(const std::string& sessionId) {
  std::lock_guard lock(mutex_);
  if (!slot_) return {StopOutcome::notRunning, {}};
  if (slot_->sessionId != sessionId) return {StopOutcome::sessionMismatch, {}};
  if (auto done = terminateLocked(); !done) {
    log_->append("Helper could not stop the managed Core: " + done.error().message());
    return {StopOutcome::stopFailed, done.error()};
  }
  return {StopOutcome::stopped, {}};
}

void CoreSupervisor::relayOutput(sys::PipeReader pipe, std::string sessionId) {
  LineSplitter splitter;
  auto sink = [this](std::string line) { log_->append(std::move(line)); };
  char buffer[8192];
  for (;;) {
    auto n = pipe.read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    splitter.feed(buffer, *n, sink);
  }
  splitter.finish(sink);
  pipe.close();
  // The stream ended: notice a core that ended by itself.
  const auto deadline = std::chrono::steady_clock::now() + options_.exitWatchDeadline;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!slot_ || slot_->sessionId != sessionId) return;
      auto state = slot_->process.tryWait();
      if (!state) return;
      if (*state) {
        log_->append("Core exited on its own: " + (*state)->text());
        slot_.reset();
        return;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ks::helper
