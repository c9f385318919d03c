// The start decisions: clean-up switch, hand-over to a running window, and a real start.
#include "runner/runner_entry.h"
#include <gtest/gtest.h>
#include <map>

using namespace ks::runner;

namespace {

// A native library of chosen exports, and a host that records what the start did.
struct FakeHost : RunnerHost {
  // Left empty, this stands for a library that could not be loaded: every lookup then gives null.
  std::map<std::string, void*> exports;
  std::vector<std::string> calls;
  std::vector<std::string> hosted;
  int hostResult = 0;
  // The lookup is recorded before its outcome is known, so failed lookups show up in the call
  // order too.
  void* nativeSymbol(const char* name) override {
    calls.push_back(std::string("symbol ") + name);
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : it->second;
  }
  void prepareConsole() override { calls.push_back("console"); }
  void prepareThread() override { calls.push_back("thread"); }
  int hostApplication(std::vector<std::string> arguments) override {
    calls.push_back("host");
    hosted = std::move(arguments);
    return hostResult;
  }
  // Matches a whole entry, so "console" is never confused with a "symbol ..." line.
  bool did(const std::string& step) const { return std::find(calls.begin(), calls.end(), step) != calls.end(); }
};

// The exports are plain function pointers without a context argument, so their effects are kept in
// globals that each test resets before use.
int cleanups = 0;
// The comma operator counts the call first and then yields the result.
bool cleanOk() { return ++cleanups, true; }
bool cleanFails() { return ++cleanups, false; }
// An arbitrary non-null handle: it is only compared, never dereferenced.
void* someWindow() { return reinterpret_cast<void*>(0x1234); }
void* noWindow() { return nullptr; }
void* activated = nullptr;
void activate(void* w) { activated = w; }

}  // namespace

TEST(RunnerStart, TheCleanUpSwitchIsExactAndEndsTheStart) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    void* clear;  // the export, or null
    int code;
    // Needed beside the code: a clean-up that works and a hosted start both return 0 here, since
    // hostResult stays 0.
    bool hosted;
  };
  const Case cases[] = {
      {"switch among others, clean-up works", {"a", "--clear-stale-proxy", "b"}, reinterpret_cast<void*>(&cleanOk), 0, false},
      {"clean-up fails", {"--clear-stale-proxy"}, reinterpret_cast<void*>(&cleanFails), 1, false},
      {"library or export missing", {"--clear-stale-proxy"}, nullptr, 1, false},
      {"other letter case starts normally", {"--Clear-Stale-Proxy"}, reinterpret_cast<void*>(&cleanOk), 0, true},
      {"a value appended starts normally", {"--clear-stale-proxy=1"}, reinterpret_cast<void*>(&cleanOk), 0, true},
  };
  for (const auto& c : cases) {
    FakeHost host;
    // A null leaves the name out of the map, which is how the missing export is played.
    if (c.clear) host.exports[kClearStaleProxyExport] = c.clear;
    cleanups = 0;
    EXPECT_EQ(runRunner(c.args, host), c.code) << c.name;
    EXPECT_EQ(host.did("host"), c.hosted) << c.name;
    if (!c.hosted) {
      EXPECT_FALSE(host.did("console")) << c.name;  // nothing else is done on the clean-up path
      EXPECT_EQ(cleanups, c.clear ? 1 : 0) << c.name;
    } else {
      EXPECT_EQ(cleanups, 0) << c.name;
      EXPECT_EQ(host.hosted, c.args) << c.name;  // the argument reaches the application unchanged
    }
  }
}

TEST(RunnerStart, ASecondStartHandsOverAndExits) {
  FakeHost host;
  host.exports[kFindRunningWindowExport] = reinterpret_cast<void*>(&someWindow);
  host.exports[kActivateWindowExport] = reinterpret_cast<void*>(&activate);
  activated = nullptr;
  EXPECT_EQ(runRunner({"x"}, host), 0);
  EXPECT_EQ(activated, someWindow());
  EXPECT_FALSE(host.did("console"));
  EXPECT_FALSE(host.did("host"));
  EXPECT_FALSE(host.did("thread"));

  FakeHost withoutActivate;  // the hand-over still ends the start
  withoutActivate.exports[kFindRunningWindowExport] = reinterpret_cast<void*>(&someWindow);
  EXPECT_EQ(runRunner({}, withoutActivate), 0);
  EXPECT_FALSE(withoutActivate.did("host"));
  EXPECT_FALSE(withoutActivate.did("console"));
}

TEST(RunnerStart, WithoutARunningWindowOrLibraryTheApplicationIsHosted) {
  FakeHost none;  // no library at all
  // Differs from the default 0, so the check below proves that the host's result is passed on as
  // the exit code.
  none.hostResult = 1;  // window creation failed
  EXPECT_EQ(runRunner({"é", "日本"}, none), 1);
  // The whole list is compared, which fixes the order and shows that the activate export is not
  // looked up when no window was found.
  EXPECT_EQ(none.calls, (std::vector<std::string>{"symbol verdane_find_running_window", "console", "thread", "host"}));
  EXPECT_EQ(none.hosted, (std::vector<std::string>{"é", "日本"}));

  // Here the export exists but reports no window, which must lead to hosting just as a missing
  // export does.
  FakeHost zero;
  zero.exports[kFindRunningWindowExport] = reinterpret_cast<void*>(&noWindow);
  EXPECT_EQ(runRunner({}, zero), 0);
  EXPECT_TRUE(zero.did("host"));
}

TEST(RunnerStart, Utf16ArgumentsBecomeUtf8AndBadOnesBecomeEmpty) {
  const std::vector<std::u16string> in{u"plain", u"d\u00e9j\u00e0", std::u16string(u"a") + char16_t(0xD800) + u"b", u""};
  const auto out = argumentsFromUtf16(in);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], "plain");
  // U+00E9 takes two bytes in UTF-8, C3 A9, and U+00E0 gives C3 A0; the "j" is no hex digit, so it
  // ends the escape before it.
  EXPECT_EQ(out[1], "d\xC3\xA9j\xC3\xA0");
  EXPECT_EQ(out[2], "") << "an unpaired surrogate empties the argument, which is still passed on";
  EXPECT_EQ(out[3], "");
}
