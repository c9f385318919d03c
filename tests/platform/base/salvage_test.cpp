/*
 * Feeds partly damaged JSON to ks::decodeSalvaging and checks both what survives and what gets
 * logged. Outer, Inner, Holder and Late are small records read through their fromJson; a damaged
 * field ends up with its default while the sound ones keep their values. The first test runs one
 * salvage over a nested record, the second runs a salvage inside another, and the last covers the
 * plain fallback of ks::decodeOrRestoreDefault. Each LogCapture is created before the decode it
 * watches, because the checks read the lines it gathers.
 */
#include "tests/support/log_capture.h"
#include "platform/base/logger.h"
#include "platform/base/record.h"
#include "platform/base/salvage.h"
#include <gtest/gtest.h>

namespace {

struct Inner {
  // The default is 1 rather than 0, so a port that fell back can be told from one that was merely
  // zeroed.
  int64_t port = 1;
  QList<QString> hosts;
  KS_RECORD(Inner, KS_F(port), KS_F(hosts))
};
struct Outer {
  QString name;
  bool on = false;
  Inner inner;
  QList<int64_t> ports;
  KS_RECORD(Outer, KS_F(name), KS_F(on), KS_F(inner), KS_F(ports))
};

using kstest::LogCapture;

Outer readOuter(const ks::Json& j) {
  return ks::decodeSalvaging<Outer>("demo", j, [](const ks::Json& x) { return Outer::fromJson(x); });
}

TEST(Salvage, DropsOnlyDamagedEntriesAndLogsTheirPaths) {
  struct Case {
    const char* json;
    const char* paths;  // nullptr: nothing logged
    Outer expected;
  };
  Outer base;
  Outer named = base;
  named.name = "a";
  Outer withPorts = base;
  withPorts.ports = {1, 3};
  Outer withInner = base;
  withInner.inner.hosts = {"x", "z"};
  withInner.inner.port = 5;
  Outer portFive = base;
  portFive.inner.port = 5;
  const Case cases[] = {
      {R"({"name":"a"})", nullptr, named},
      {R"({"name":"a","on":"yes"})", "on", named},
      {R"({"ports":[1,"two",3]})", "ports[1]", withPorts},
      {R"({"inner":{"port":5,"hosts":["x",2,"z"]}})", "inner.hosts[1]", withInner},
      {R"({"inner":7,"on":3})", "inner, on", base},
      {R"({"ports":{"a":1}})", "ports", base},
      // Every item dropped: the list itself is lost and reported, not its items.
      {R"({"ports":["one","two"]})", "ports", base},
      {R"({"inner":{"port":"x","hosts":[1,2]}})", "inner", base},
      {R"({"inner":{"port":5,"hosts":[1]}})", "inner.hosts", portFive},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(readOuter(ks::Json::parse(c.json)), c.expected) << c.json;
    if (!c.paths) {
      EXPECT_TRUE(log.lines.isEmpty()) << c.json;
      continue;
    }
    // One line per decode, however many values were lost: {"inner":7,"on":3} gives a single line
    // naming "inner, on".
    ASSERT_EQ(log.lines.size(), 1) << c.json;
    // The ": " after the paths pins the end of the list, so an extra path would break the prefix;
    // the text behind it is not compared.
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("[APP] Discarded damaged demo values ") + c.paths + ": "))
        << log.lines[0].toStdString();
  }
}

struct Holder {
  Inner inner;
  bool on = false;
  // A salvage of its own, used as the field's reader, so that decoding a Holder or a Late runs one
  // salvage inside another.
  static Inner readInner(const ks::Json& j) {
    return ks::decodeSalvaging<Inner>("inner", j, [](const ks::Json& x) { return Inner::fromJson(x); });
  }
  KS_RECORD(Holder, KS_F(inner).codec(&Holder::readInner, &ks::JsonCodec<Inner>::write), KS_F(on))
};

// Same fields as Holder but with on first: damage in on ends a read before inner is reached, so
// inner's damage stays unseen until on has been dropped.
struct Late {
  bool on = false;
  Inner inner;
  KS_RECORD(Late, KS_F(on), KS_F(inner).codec(&Holder::readInner, &ks::JsonCodec<Inner>::write))
};

TEST(Salvage, NestedSalvagesLogOnceAndNeverWhileProbing) {
  LogCapture log;
  auto read = [](const ks::Json& j) {
    return ks::decodeSalvaging<Holder>("holder", j, [](const ks::Json& x) { return Holder::fromJson(x); });
  };
  // The inner damage alone: the nested salvage repairs it and is the one that logs.
  Holder h = read(ks::Json::parse(R"({"inner":{"port":"x"}})"));
  EXPECT_EQ(h.inner.port, 1);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains("Discarded damaged inner values port"));
  // Outer damage too: neither the probes nor the final read repeat the inner line.
  log.lines.clear();
  h = read(ks::Json::parse(R"({"inner":{"port":"x"},"on":1})"));
  EXPECT_EQ(h.on, false);
  ASSERT_EQ(log.lines.size(), 2);
  EXPECT_TRUE(log.lines[0].contains("inner values port"));
  EXPECT_TRUE(log.lines[1].contains("holder values on"));
  // Damage met only in the final read after the outer salvage: that read is quiet too, so only
  // the outermost decoder reports.
  log.lines.clear();
  const Late late = ks::decodeSalvaging<Late>("late", ks::Json::parse(R"({"on":1,"inner":{"port":"x"}})"),
                                              [](const ks::Json& x) { return Late::fromJson(x); });
  EXPECT_EQ(late.inner.port, 1);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains("late values on"));
}

TEST(Salvage, RestoreDefaultLogsAndFallsBack) {
  LogCapture log;
  int v = ks::decodeOrRestoreDefault("thing", []() -> int { throw ks::FormatError("bad"); }, [] { return 7; });
  EXPECT_EQ(v, 7);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_EQ(log.lines[0], "[APP] Discarded damaged thing and restored defaults: bad");
  // When the reader succeeds its result stands: 1 comes back, not the fallback's 7.
  EXPECT_EQ(ks::decodeOrRestoreDefault("thing", [] { return 1; }, [] { return 7; }), 1);
}

}  // namespace
