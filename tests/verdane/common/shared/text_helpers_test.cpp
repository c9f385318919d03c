// The shared text and time helpers, by their edge cases.
#include "verdane/common/shared/text_helpers.h"
#include "tests/support/log_capture.h"
#include <gtest/gtest.h>
#include <optional>
#include <utility>

using namespace ks;

TEST(TextHelpers, FileStemsShareLinksAndFlags) {
  // Only the last extension goes, and a leading dot starts a name, not an extension, so ".env"
  // stays whole.
  const std::pair<const char*, const char*> stems[] = {{"a.yaml", "a"}, {"a.b.yaml", "a.b"}, {".env", ".env"}, {"plain", "plain"}};
  for (const auto& [name, stem] : stems) EXPECT_EQ(fileStem(name), stem) << name;

  // A link needs a scheme, something after "://" and a single line; the scheme's case does not
  // matter, and a web address is not a share link.
  const std::pair<const char*, bool> links[] = {{"vmess://eyJhZGQiOiIxIn0=", true}, {"VMESS://abc", true},
                                                {"://abc", false},                   {"vmess://", false},
                                                {"ss://abc\nss://def", false},       {"http://example.com", false},
                                                {"hy2+realm://x", true}};
  for (const auto& [text, link] : links) EXPECT_EQ(isShareLink(text), link) << text;

  // A flag is two regional indicator letters, counted from U+1F1E6 for A: U is 20 further on,
  // U+1F1FA, and S is 18, U+1F1F8.
  const QString us = QString::fromUtf8("\U0001F1FA\U0001F1F8");
  // Text other than exactly two letters comes back unchanged, even when just a line break follows
  // them.
  const std::pair<const char*, QString> flags[] = {{"us", us}, {"US", us}, {"uS", us}, {"USA", "USA"}, {"u1", "u1"}, {"us\n", "us\n"}};
  for (const auto& [text, flag] : flags) EXPECT_EQ(countryFlagEmoji(text), flag) << text;
}

TEST(TextHelpers, EmbeddedBase64) {
  // The data runs to the end of its line, whichever break ends it.
  const std::pair<QString, std::optional<QByteArray>> cases[] = {
      {"data:image/png;base64,aGVsbG8=", QByteArray("hello")},
      {"data:image/png;base64,aGVsbG8=\nnext line", QByteArray("hello")},
      {"data:image/png;base64,aGVsbG8=\r\nnext line", QByteArray("hello")},
      {QStringLiteral("data:image/png;base64,aGVsbG8=\u2028next line"), QByteArray("hello")},
      {"data:image/png;base64,", std::nullopt},
      {"data:image/png;base64,\r\n", std::nullopt},
      {"no marker here", std::nullopt},
      {"base64,@@@", std::nullopt},
  };
  // Declared before the first call so that it catches the messages of the loops below.
  kstest::LogCapture log;
  for (const auto& [text, bytes] : cases) EXPECT_EQ(getBase64(text), bytes) << text.toStdString();

  // A decoding failure is logged at debug level with what was wrong, in words.
  const std::pair<const char*, const char*> failures[] = {{"base64,@@@", "invalid base64 data invalid character"},
                                                          {"base64,aGVsbG8==x", "invalid base64 data "}};
  for (const auto& [text, line] : failures) {
    // Cleared per case, so the size check counts the messages of this one call.
    log.lines.clear();
    EXPECT_EQ(getBase64(text), std::nullopt) << text;
    ASSERT_EQ(log.lines.size(), 1) << text;
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("[APP] ") + line)) << log.lines[0].toStdString();
    // The message must end in words, not in a number such as an error code or a position.
    EXPECT_FALSE(log.lines[0].back().isDigit()) << log.lines[0].toStdString();
  }
}

TEST(TextHelpers, ClockText) {
  // Each part is padded to two digits and the date is dropped.
  EXPECT_EQ(showTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))), "03:04:05");
}

TEST(TextHelpers, PlanTransferAllowance) {
  struct Case {
    int64_t value;
    // True when value counts bytes, false when it is already in gigabytes.
    bool bytes;
    const char* text;
  };
  // Zero means no limit in both units. Bytes go up in steps of 1024 without needless decimals:
  // 1536 / 1024 gives "1.5KB", and 1023 stays in bytes. The gigabyte form has a space before its
  // unit, the byte form none.
  const Case cases[] = {
      {0, false, "Unlimited"},          {0, true, "Unlimited"},
      {100, false, "100 GB"},           {1536, true, "1.5KB"},
      {int64_t(5) << 30, true, "5GB"},  {int64_t(100) << 30, true, "100GB"}, {1023, true, "1023B"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatPlanTransferEnable(c.value, c.bytes, QStringLiteral("Unlimited")), c.text) << c.value << c.bytes;
}
