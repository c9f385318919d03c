// What the library and the sandbox process (hostlink_script_runner) exchange over the runner's
// standard input and output: one request, then one answer, each read to the end of the stream.
//   request: "KSR1 <timeout ms> <memory bytes> <script bytes> <config bytes>\n" script config
//   answer:  one status digit ('0' success) followed by the result or error text
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace hostlink_script {

struct Request {
  unsigned timeoutMs = 0;
  size_t memoryLimit = 0;
  std::string script;
  std::string config;
};

inline std::string encodeRequest(const Request& r) {
  char head[128];
  std::snprintf(head, sizeof head, "KSR1 %u %zu %zu %zu\n", r.timeoutMs, r.memoryLimit, r.script.size(), r.config.size());
  std::string out = head;
  out.reserve(out.size() + r.script.size() + r.config.size());
  out += r.script;
  out += r.config;
  return out;
}

inline std::optional<Request> decodeRequest(const std::string& bytes) {
  const size_t eol = bytes.find('\n');
  if (eol == std::string::npos || eol > 100) return std::nullopt;
  Request r;
  size_t scriptSize = 0, configSize = 0;
  const std::string head = bytes.substr(0, eol);
  if (std::sscanf(head.c_str(), "KSR1 %u %zu %zu %zu", &r.timeoutMs, &r.memoryLimit, &scriptSize, &configSize) != 4)
    return std::nullopt;
  const size_t body = bytes.size() - eol - 1;
  if (scriptSize > body || configSize != body - scriptSize) return std::nullopt;
  r.script = bytes.substr(eol + 1, scriptSize);
  r.config = bytes.substr(eol + 1 + scriptSize);
  return r;
}

inline std::string encodeAnswer(int rc, const std::string& text) {
  return std::string(1, char('0' + (rc >= 0 && rc <= 9 ? rc : 9))) + text;
}

struct Answer {
  int rc = 0;
  std::string text;
};

inline std::optional<Answer> decodeAnswer(const std::string& bytes) {
  if (bytes.empty() || bytes[0] < '0' || bytes[0] > '9') return std::nullopt;
  return Answer{bytes[0] - '0', bytes.substr(1)};
}

}  // namespace hostlink_script
