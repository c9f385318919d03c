#include "hostlink_script.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

struct Outcome {
  int rc;
  std::string text;
};

Outcome run(const char* script, const char* config, unsigned timeoutMs = 0, size_t memory = 0) {
  char* out = nullptr;
  const int rc = hostlink_script_evaluate(script, config, timeoutMs, memory, &out);
  Outcome o{rc, out ? out : ""};
  hostlink_script_free(out);
  return o;
}

// Backtracking over 30 letters: seconds of work inside one regular-expression call, where the
// engine's own time check never runs.
#define KS_CATASTROPHIC "/^(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!')"

}  // namespace

TEST(HostlinkScript, RewritesTheConfiguration) {
  const auto o = run("function main(config) { config.proxies.push({name: 'x'}); config.mode = 'global'; return config; }",
                     R"({"proxies":[],"proxy-providers":{}})");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.text, R"({"proxies":[{"name":"x"}],"proxy-providers":{},"mode":"global"})");
}

TEST(HostlinkScript, FailuresAndLimits) {
  struct Case { const char* name; const char* script; unsigned timeoutMs; size_t memory; const char* error; };
  const Case cases[] = {
      {"no main", "var x = 1;", 0, 0, "no function main"},
      {"throws", "function main(c) { throw new Error('bad input'); }", 0, 0, "bad input"},
      {"syntax", "function main(c) { return ", 0, 0, "SyntaxError"},
      {"endless", "function main(c) { for (;;) {} }", 200, 0, "script timed out"},
      {"memory", "function main(c) { var a = []; for (;;) a.push(new Array(1000).join('x') + a.length); }", 10000,
       8u * 1024u * 1024u, "out of memory"},
      {"no require", "function main(c) { return require('fs'); }", 0, 0, "ReferenceError"},
      {"nothing", "function main(c) { }", 0, 0, "returned nothing"},
  };
  for (const auto& k : cases) {
    const auto o = run(k.script, "{}", k.timeoutMs, k.memory);
    EXPECT_NE(o.rc, 0) << k.name;
    EXPECT_NE(o.text.find(k.error), std::string::npos) << k.name << ": " << o.text;
  }
}

// The deadline holds for work the engine cannot interrupt, and a script that catches the
// time-out and carries on still fails as timed out.
TEST(HostlinkScript, DeadlineHoldsForAnyScript) {
  struct Case { const char* name; const char* script; };
  const Case cases[] = {
      {"catastrophic regex", "function main(c) { c.r = " KS_CATASTROPHIC "; return c; }"},
      {"catch and retry",
       "function main(c) { for (var n = 0; n < 3; ) { try { " KS_CATASTROPHIC "; for (;;) {} } catch (e) { n++; } }"
       " return c; }"},
  };
  for (const auto& k : cases) {
    const auto o = run(k.script, "{}", 300);
    EXPECT_EQ(o.rc, 1) << k.name;
    EXPECT_EQ(o.text, "script timed out") << k.name;
  }
}

TEST(HostlinkScript, RunnerSetting) {
  ::setenv("KESTROVA_SCRIPT_RUNNER", "/nonexistent/hostlink_script_runner", 1);
  const auto o = run("function main(c) { return c; }", "{}");
  ::unsetenv("KESTROVA_SCRIPT_RUNNER");
  EXPECT_NE(o.rc, 0);
  EXPECT_NE(o.text.find("KESTROVA_SCRIPT_RUNNER"), std::string::npos) << o.text;
  EXPECT_EQ(run("function main(c) { return c; }", "{\"a\":1}").text, "{\"a\":1}");
}
