// The Duktape evaluation itself, run inside the sandbox process (hostlink_script_runner). Its own
// time and memory checks give clean error texts; the process limits around it are what holds.
#pragma once

#include <cstddef>
#include <string>

namespace hostlink_script {

constexpr unsigned kDefaultTimeoutMs = 5000;
constexpr size_t kDefaultMemory = 64u * 1024u * 1024u;

// The error texts shared by the engine and the process that supervises it.
inline constexpr const char* kTimedOut = "script timed out";
inline constexpr const char* kOutOfMemory = "script ran out of memory";

// Runs `main(JSON.parse(configJson))`; 0 with the result's JSON in `out`, else non-zero with
// the error text. A run that ends after its deadline counts as timed out, whatever it returned.
int evaluate(const char* script, const char* configJson, unsigned timeoutMs, size_t memoryLimit, std::string& out);

}  // namespace hostlink_script
