/*
 * Runs a script by handing it to a separate runner process and turning what comes back into a
 * return code and a C string. The exported call checks its arguments, then evaluateInSandbox finds
 * the runner, encodes the request, derives the process limits from it and decodes the answer.
 * Failures on the way become text in the same output string, so the caller reads results and
 * errors from one place.
 */
#include "hostlink_script.h"
#include "sandbox_process.h"
#include "sandbox_protocol.h"
#include "script_engine.h"
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#if defined(_WIN32)
constexpr const char* kRunnerName = "hostlink_script_runner.exe";
constexpr char kSeparator = '\\';
#else
constexpr const char* kRunnerName = "hostlink_script_runner";
constexpr char kSeparator = '/';
#endif

// Room for the runner's own code, its copy of the request and the answer, besides the engine's
// heap limit.
constexpr size_t kProcessBaseMemory = 192u * 1024u * 1024u;

// Allocates with malloc because hostlink_script_free releases with free; the two must change
// together. Returns null when there is no memory.
char* copyText(const std::string& s) {
  auto* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out) std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// The setting KESTROVA_SCRIPT_RUNNER, else the runner beside this library, else where the build
// put it. Empty with `error` set when there is none.
std::string findRunner(std::string& error) {
  // An empty setting counts as unset. A setting that names no file is an error and does not fall
  // back to the other places, so a wrong path is reported.
  if (const char* setting = std::getenv("KESTROVA_SCRIPT_RUNNER"); setting && *setting) {
    if (hostlink_script::fileExists(setting)) return setting;
    error = std::string("the script runner set in KESTROVA_SCRIPT_RUNNER does not exist: ") + setting;
    return {};
  }
  const std::string dir = hostlink_script::ownModuleDir();
  if (!dir.empty()) {
    const std::string beside = dir + kSeparator + kRunnerName;
    if (hostlink_script::fileExists(beside)) return beside;
  }
#ifdef KS_SCRIPT_RUNNER_BUILD_PATH
  if (hostlink_script::fileExists(KS_SCRIPT_RUNNER_BUILD_PATH)) return KS_SCRIPT_RUNNER_BUILD_PATH;
#endif
  error = std::string("the script runner ") + kRunnerName + " was not found beside the script library";
  return {};
}

int evaluateInSandbox(const char* script, const char* config, unsigned timeoutMs, size_t memoryLimit, std::string& out) {
  std::string error;
  const std::string runner = findRunner(error);
  if (runner.empty()) {
    out = error;
    return 3;
  }
  hostlink_script::Request request;
  request.timeoutMs = timeoutMs ? timeoutMs : hostlink_script::kDefaultTimeoutMs;
  request.memoryLimit = memoryLimit ? memoryLimit : hostlink_script::kDefaultMemory;
  request.script = script;
  request.config = config;
  const std::string input = hostlink_script::encodeRequest(request);

  hostlink_script::ProcessLimits limits;
  limits.timeoutMs = request.timeoutMs;
  // With a memory limit of 64 MiB this is 256 MiB plus three times the request size. The processor
  // time below rounds up past the wall clock: 5000 ms gives 5 + 1 = 6 seconds, and 500 ms gives 1.
  limits.addressSpace = kProcessBaseMemory + request.memoryLimit + 3 * input.size();
  limits.cpuSeconds = request.timeoutMs / 1000 + 1;
  const auto outcome = hostlink_script::runLimited(runner, input, limits);
  switch (outcome.kind) {
    case hostlink_script::ProcessOutcome::Kind::timedOut:
      out = hostlink_script::kTimedOut;
      return 1;
    case hostlink_script::ProcessOutcome::Kind::failed:
      out = outcome.error;
      return 3;
    case hostlink_script::ProcessOutcome::Kind::finished:
      break;
  }
  const auto answer = hostlink_script::decodeAnswer(outcome.output);
  if (!answer) {
    out = "the script sandbox gave no answer";
    return 3;
  }
  out = answer->text;
  // The runner's own code passes through unchanged, so a script failure keeps the number the
  // engine gave it.
  return answer->rc;
}

}  // namespace

extern "C" int hostlink_script_evaluate(const char* script, const char* config_json, unsigned timeout_ms,
                                        size_t memory_limit, char** out) {
  if (!out) return 2;
  *out = nullptr;
  if (!script || !config_json) {
    *out = copyText("no script or configuration given");
    return 2;
  }
  std::string text;
  // Stays 3 if the call below throws, since the assignment never happens. The catch keeps standard
  // exceptions from crossing the C boundary.
  int rc = 3;
  try {
    rc = evaluateInSandbox(script, config_json, timeout_ms, memory_limit, text);
  } catch (const std::exception& e) {
    text = std::string("the script sandbox failed: ") + e.what();
  }
  *out = copyText(text);
  return rc;
}

extern "C" void hostlink_script_free(char* text) { std::free(text); }
