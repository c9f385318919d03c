#include <gtest/gtest.h>

#include "platform/system/cmdline.h"
#include "platform/system/text.h"

namespace ks::sys {
namespace {

TEST(WindowsCommandLine, QuotesAndSplitsBackToTheSameArguments) {
  struct Case {
    std::string arg;
    std::string quoted;
  } cases[] = {
      {"--owner-sid", "--owner-sid"},
      {"S-1-5-21-1-2-3-1001", "S-1-5-21-1-2-3-1001"},
      {"", "\"\""},
      {"C:\\Program Files\\Kestrova\\KestrovaHelperService.exe",
       "\"C:\\Program Files\\Kestrova\\KestrovaHelperService.exe\""},
      {"a\"b", "\"a\\\"b\""},
      {"trailing\\ dir\\", "\"trailing\\ dir\\\\\""},
      {"back\\\\\"quote x", "\"back\\\\\\\\\\\"quote x\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteWindowsArgument(c.arg), c.quoted) << c.arg;
    auto split = splitWindowsCommandLine("prog.exe " + quoteWindowsArgument(c.arg) + " last");
    ASSERT_EQ(split.size(), 3u) << c.arg;
    EXPECT_EQ(split[1], c.arg);
    EXPECT_EQ(split[2], "last");
  }
}

TEST(WindowsCommandLine, ProgramNameKeepsBackslashesAndSpacesInQuotes) {
  auto args = splitWindowsCommandLine("\"C:\\Program Files\\h.exe\" --owner-sid S-1-5-18");
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "C:\\Program Files\\h.exe");
  EXPECT_EQ(args[2], "S-1-5-18");
}

TEST(Utf8, ValidityAndReplacement) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"gr\xc3\xbc\xc3\x9f", true, "gr\xc3\xbc\xc3\x9f"},
      {"\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80"},
      {"bad \xff end", false, "bad \xef\xbf\xbd end"},
      {"\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd"},        // overlong
      {"\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"cut \xe2\x82", false, "cut \xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(lossyUtf8(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(Utf16, WideTextEndsWithOneZeroAndUnpairedSurrogatesAreReplaced) {
  EXPECT_EQ(toWideText("Port"), std::u16string(u"Port\0", 5));
  EXPECT_EQ(toWideText("\xf0\x9f\x98\x80"), std::u16string(u"\xD83D\xDE00\0", 3));
  bool valid = true;
  EXPECT_EQ(fromUtf16(std::u16string(u"a\xD800" u"b"), &valid), "a\xef\xbf\xbd" "b");
  EXPECT_FALSE(valid);
  EXPECT_EQ(fromUtf16(u"\xD83D\xDE00", &valid), "\xf0\x9f\x98\x80");
  EXPECT_TRUE(valid);
}

}  // namespace
}  // namespace ks::sys
