// Route addresses minus exclusions: the blocks written, the entries dropped (and logged), and the
// worker form.
#include "platform/base/logger.h"
#include "verdane/models/config/cidr.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

// Both families are mixed here, so one list can cut IPv4 and IPv6 in the same call.
const QStringList kPrivate{"0.0.0.0/8",     "10.0.0.0/8",         "127.0.0.0/8", "169.254.0.0/16",
                           "172.16.0.0/12", "192.168.0.0/16",     "224.0.0.0/4", "255.255.255.255/32",
                           "fc00::/7",      "fe80::/10",          "ff00::/8"};

// Collects log lines for as long as it lives. The sink captures this, so the object must stay
// where it is, and the destructor has to clear the sink before the lines go away.
struct DropLog {
  QStringList lines;
  DropLog() {
    commonPrint().setSink([this](LogLevel, const QString& line) { lines << line; });
  }
  ~DropLog() { commonPrint().setSink({}); }
};

TEST(SubtractCidrs, Blocks) {
  struct Case {
    const char* what;
    QStringList routes, excludes, expected;
  } cases[] = {
      {"a hole in the whole IPv4 space; IPv6 stays whole",
       {"0.0.0.0/0"},
       {"10.0.0.0/8"},
       {"0.0.0.0/5", "8.0.0.0/7", "11.0.0.0/8", "12.0.0.0/6", "16.0.0.0/4", "32.0.0.0/3", "64.0.0.0/2", "128.0.0.0/1", "::/0"}},
      {"nothing given: both families whole", {}, {}, {"0.0.0.0/0", "::/0"}},
      {"touching ranges merge", {"10.0.0.0/9", "10.128.0.0/9"}, {"::/0"}, {"10.0.0.0/8"}},
      {"overlapping ranges merge", {"10.0.0.0/8", "10.1.0.0/16", "10.255.255.0/24"}, {"::/0"}, {"10.0.0.0/8"}},
      {"a whole family excluded drops it", {"0.0.0.0/0", "::/0"}, {"0.0.0.0/0", "::/0"}, {}},
      {"host bits are cleared", {"10.1.2.3/8"}, {}, {"10.0.0.0/8", "::/0"}},
      {"blanks around either part are allowed", {" 10.0.0.0 / 8 "}, {"::/0"}, {"10.0.0.0/8"}},
      {"an exclusion across several ranges cuts each",
       {"10.0.0.0/24", "10.0.2.0/24"},
       {"10.0.0.128/25", "10.0.1.0/24", "10.0.2.0/25", "::/0"},
       {"10.0.0.0/25", "10.0.2.128/25"}},
      {"an exclusion past every range leaves them", {"10.0.0.0/8"}, {"11.0.0.0/8", "::/0"}, {"10.0.0.0/8"}},
      {"the top of IPv4 excluded", {"255.255.255.0/24"}, {"255.255.255.255/32", "::/0"},
       {"255.255.255.0/25", "255.255.255.128/26", "255.255.255.192/27", "255.255.255.224/28", "255.255.255.240/29",
        "255.255.255.248/30", "255.255.255.252/31", "255.255.255.254/32"}},
      {"IPv6 halves, written in the short form", {"2001:db8::/32"}, {"2001:db8::/33"}, {"0.0.0.0/0", "2001:db8:8000::/33"}},
      {"the top of IPv6 excluded", {"0.0.0.0/0"}, {"0.0.0.0/0", "8000::/1", "::/1"}, {}},
      {"a /128 and a /32 stay single blocks", {"10.0.0.1/32", "2001:db8::1/128"}, {}, {"10.0.0.1/32", "2001:db8::1/128"}},
      {"an IPv4-mapped address counts as IPv6", {"::ffff:10.0.0.0/104"}, {"0.0.0.0/0"}, {"::ffff:a00:0/104"}},
  };
  // The lists are compared in order: IPv4 blocks before IPv6 ones, ascending by address within a
  // family.
  for (const Case& c : cases) EXPECT_EQ(subtractCidrs(c.routes, c.excludes), c.expected) << c.what;
}

TEST(SubtractCidrs, OneAddressOutOfABlock) {
  const QStringList out = subtractCidrs({"10.0.0.0/8"}, {"10.0.0.5/32", "::/0"});
  // Taking a /32 out of a /8 leaves one sibling block for each prefix length from 9 to 32, which
  // makes 24.
  ASSERT_EQ(out.size(), 24);
  // Blocks come out by address, not by size: 0-3 is a /30, 4 stands alone because 5 is missing,
  // 6-7 is a /31 and 8-15 a /29.
  EXPECT_EQ(out.mid(0, 4), (QStringList{"10.0.0.0/30", "10.0.0.4/32", "10.0.0.6/31", "10.0.0.8/29"}));
  EXPECT_EQ(out.last(), "10.128.0.0/9");
}

// The longest cover a single range can need: 2 x (width - 1) blocks.
TEST(SubtractCidrs, LongestCoverPerFamily) {
  // Without its first and last address the space splits at the middle into two halves of 31 blocks
  // each, so 62 in total. For IPv6 the same count is 2 x 127 = 254.
  const QStringList v4 = subtractCidrs({"0.0.0.0/0"}, {"0.0.0.0/32", "255.255.255.255/32", "::/0"});
  ASSERT_EQ(v4.size(), 62);
  EXPECT_EQ(v4.first(), "0.0.0.1/32");
  EXPECT_EQ(v4.last(), "255.255.255.254/32");
  const QStringList v6 = subtractCidrs({"::/0"}, {"0.0.0.0/0", "::/128", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"});
  ASSERT_EQ(v6.size(), 254);
  EXPECT_EQ(v6.first(), "::1/128");
  // The lower half fills indexes 0 to 126, so 127 is the first block of the upper half, whose
  // blocks then shrink from /2 down to /128.
  EXPECT_EQ(v6[127], "8000::/2") << "the upper half starts with its largest block";
  EXPECT_EQ(v6.last(), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128");
}

TEST(SubtractCidrs, PrivateRangesOutOfEverything) {
  // No routes at all means everything, from which the listed ranges are cut.
  const QStringList out = subtractCidrs({}, kPrivate);
  QStringList v4, v6;
  // A colon occurs only in the IPv6 blocks, so it is enough to tell the families apart.
  for (const QString& b : out) (b.contains(':') ? v6 : v4) << b;
  // With 0/8 and 10/8 gone, 1 to 9 is covered by 1/8, 2/7, 4/6 and 8/7, and the next free block is
  // 11/8.
  EXPECT_EQ(v4.mid(0, 5), (QStringList{"1.0.0.0/8", "2.0.0.0/7", "4.0.0.0/6", "8.0.0.0/7", "11.0.0.0/8"}));
  EXPECT_EQ(v4.last(), "255.255.255.254/32");
  EXPECT_EQ(v6.first(), "::/1");
  EXPECT_FALSE(out.contains("fc00::/7"));
  EXPECT_EQ(out.first(), v4.first()) << "IPv4 first";
}

// Entries that are no address range are dropped without a report; what parses still counts.
TEST(SubtractCidrs, DroppedEntriesLeaveNoReport) {
  DropLog log;
  // These fail for a missing length, a length outside 0 to 32 or 0 to 128, a missing octet, a
  // length that is no number, or a scope id.
  const QStringList bad{"abc", "1.2.3.4", "10.0.0.0/33", "10.0.0.0/-1", "fd00::/129", "10.0.0/8", "10.0.0.0/x", "fe80::1%eth0/64"};
  QStringList routes = bad;
  routes << "10.1.2.3/8";
  // The one good route is still cut down to its network, and ::/0 still removes IPv6 although the
  // entry beside it is dropped.
  EXPECT_EQ(subtractCidrs(routes, {"nope", "::/0"}), QStringList{"10.0.0.0/8"});
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join("\n").toStdString();
}

TEST(SubtractCidrs, TaskGivesTheSameBlocks) {
  QStringList routes{"10.0.0.0/8", "2001:db8::/32"}, excludes = kPrivate;
  QFuture<QStringList> running = subtractCidrsTask(routes, excludes);
  routes.clear();  // the worker has its own copies
  excludes.clear();
  // result() blocks until the worker is done. The expected value is built from fresh lists because
  // the local ones were just cleared.
  EXPECT_EQ(running.result(), subtractCidrs({"10.0.0.0/8", "2001:db8::/32"}, kPrivate));
}

}  // namespace
}  // namespace ks
