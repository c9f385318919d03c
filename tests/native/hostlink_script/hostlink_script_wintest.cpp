// The script sandbox on Windows: the runner in a job object, ended at the deadline; run under
// Wine by scripts/test.d/windows-cross.sh.
#include <windows.h>

#include <string>

#include "native/hostlink_script/hostlink_script.h"
#include "tests/platform/system/wintest.h"

namespace {

struct Outcome {
  int rc;
  std::string text;
};

Outcome run(const char* script, unsigned timeoutMs, size_t memory = 0) {
  char* out = nullptr;
  const int rc = hostlink_script_evaluate(script, "{\"n\":1}", timeoutMs, memory, &out);
  Outcome o{rc, out ? out : ""};
  hostlink_script_free(out);
  return o;
}

}  // namespace

KS_WINTEST(script_answers_from_the_runner) {
  const auto o = run("function main(c) { c.n++; return c; }", 0);
  KS_CHECK_EQ(o.rc, 0);
  KS_CHECK_EQ(o.text, std::string("{\"n\":2}"));
}

KS_WINTEST(deadline_and_memory_hold) {
  struct Case { const char* name; const char* script; unsigned timeoutMs; size_t memory; const char* text; };
  const Case cases[] = {
      {"catastrophic regex", "function main(c) { c.r = /^(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!'); return c; }", 500,
       0, "script timed out"},
      {"catch and retry",
       "function main(c) { for (var n = 0; n < 3; ) { try { for (;;) {} } catch (e) { n++; } } return c; }", 500, 0,
       "script timed out"},
      {"memory", "function main(c) { var s = 'x'; for (;;) s = s + s; }", 10000, 8u * 1024u * 1024u,
       "script ran out of memory"},
  };
  for (const auto& k : cases) {
    const auto o = run(k.script, k.timeoutMs, k.memory);
    std::printf("  %s: %d %s\n", k.name, o.rc, o.text.c_str());
    KS_CHECK_EQ(o.rc, 1);
    KS_CHECK_EQ(o.text, std::string(k.text));
  }
}

int main() { return ks::wintest::runAll(); }
