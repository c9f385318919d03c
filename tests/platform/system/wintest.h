// A tiny test runner for the Windows programs that run under Wine (no GoogleTest there).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ks::wintest {

struct Skip {
  std::string reason;
};

struct Case {
  const char* name;
  std::function<void()> body;
};

inline std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}

inline int& failures() {
  static int n = 0;
  return n;
}

struct Register {
  Register(const char* name, std::function<void()> body) { cases().push_back({name, std::move(body)}); }
};

inline int runAll() {
  int passed = 0, skipped = 0;
  for (auto& c : cases()) {
    int before = failures();
    try {
      c.body();
      if (failures() == before) {
        std::printf("PASS %s\n", c.name);
        ++passed;
      }
    } catch (const Skip& s) {
      std::printf("SKIP %s: %s\n", c.name, s.reason.c_str());
      ++skipped;
    } catch (const std::exception& e) {
      std::printf("FAIL %s: exception %s\n", c.name, e.what());
      ++failures();
    }
  }
  std::printf("%d passed, %d skipped, %d failed\n", passed, skipped, failures());
  std::fflush(stdout);
  return failures() == 0 ? 0 : 1;
}

}  // namespace ks::wintest

#define KS_WINTEST(name) \
  static void name(); \
  static ks::wintest::Register name##_reg(#name, name); \
  static void name()

#define KS_CHECK(cond)                                                              \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond);                   \
      ++ks::wintest::failures();                                                    \
      return;                                                                       \
    }                                                                               \
  } while (0)

#define KS_CHECK_EQ(a, b)                                                                   \
  do {                                                                                      \
    /* One expression: a side that refers into a temporary (a result's value) lives to the end. */ \
    if (!((a) == (b))) {                                                                    \
      std::printf("FAIL %s:%d: %s == %s\n", __FILE__, __LINE__, #a, #b);                    \
      ++ks::wintest::failures();                                                            \
      return;                                                                               \
    }                                                                                       \
  } while (0)

#define KS_SKIP(reason) throw ks::wintest::Skip{reason}
