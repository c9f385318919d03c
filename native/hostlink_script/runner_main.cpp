// hostlink_script_runner: evaluates one user script in a process of its own, so that the library
// can limit its memory and processor time and end it at the deadline whatever the engine does.
// Reads one request from standard input, writes one answer to standard output.
#include "sandbox_protocol.h"
#include "script_engine.h"
#include <cstdio>
#include <string>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string input;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) input.append(buffer, n);
  std::string text;
  int rc = 2;
  if (const auto request = hostlink_script::decodeRequest(input)) {
    input.clear();
    input.shrink_to_fit();
    rc = hostlink_script::evaluate(request->script.c_str(), request->config.c_str(), request->timeoutMs,
                                   request->memoryLimit, text);
  } else {
    text = "the script sandbox received a damaged request";
  }
  const std::string answer = hostlink_script::encodeAnswer(rc, text);
  if (std::fwrite(answer.data(), 1, answer.size(), stdout) != answer.size() || std::fflush(stdout) != 0) return 1;
  return 0;
}
