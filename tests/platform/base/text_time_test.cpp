/*
 * Pins down the text helpers for web addresses, digests, sample strings, dates and durations by
 * comparing their results with literal values. The address cases run webUri and isUrl on the same
 * input, so the two cannot drift apart. The sample-text test has no fixed result to compare with
 * and instead checks bounds and variety over many rounds. The time tests build their input in
 * local time, which keeps the expected texts independent of the machine's time zone.
 */
#include "platform/base/text_utils.h"
#include "platform/base/time_text.h"
#include <QSet>
#include <gtest/gtest.h>

using namespace ks;

TEST(TextHelpers, WebAddressesAndDigests) {
  struct Case {
    const char* text;
    std::optional<const char*> host;  // none: not a web address
    const char* userInfo = "";
  };
  const Case cases[] = {
      {"ftp://files.example.org/pub", "files.example.org"},
      {"HTTPS://Example.com/a?b#c", "example.com"},
      {"mailto:someone@example.com", std::nullopt},
      {"https://", std::nullopt},
      {"https:///only/path", std::nullopt},
      {"ws://example.com", std::nullopt},
      {"not a url", std::nullopt},
      // Two bare "@" before the one that ends the user info.
      {"https://us@er:p@ss@host.example/x?y=@z", "host.example", "us%40er:p%40ss"},
      {"http://@host.example", "host.example"},
  };
  for (const auto& c : cases) {
    const auto url = webUri(QString::fromUtf8(c.text));
    // isUrl has to agree with webUri: it is true exactly for the rows that name a host.
    EXPECT_EQ(isUrl(QString::fromUtf8(c.text)), c.host.has_value()) << c.text;
    if (!c.host) {
      EXPECT_FALSE(url) << c.text;
      continue;
    }
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->host(), QString::fromUtf8(*c.host)) << c.text;
    // Compared in encoded form, where an "@" inside the user info shows as %40 and cannot be
    // mistaken for the one before the host.
    EXPECT_EQ(url->userInfo(QUrl::FullyEncoded), QString::fromUtf8(c.userInfo)) << c.text;
  }
  // 443 is the default port of https and is left out, while the brackets of the IPv6 host stay.
  EXPECT_EQ(urlOrigin(QUrl("https://[2001:db8::1]:443/a?b")), "https://[2001:db8::1]");
  EXPECT_EQ(urlOrigin(QUrl("http://user@host.example:8080/")), "http://host.example:8080");
  // 80 is the default of http, not of https, so here it must stay.
  EXPECT_EQ(urlOrigin(QUrl("https://host.example:80")), "https://host.example:80");
  EXPECT_EQ(urlFileName("https://cdn.example/icons/Netflix.png?v=1"), "Netflix.png");
  // A trailing slash does not give an empty name: the last segment that has text is used.
  EXPECT_EQ(urlFileName("https://cdn.example/icons/"), "icons");
  EXPECT_EQ(urlFileName("https://cdn.example"), "");
  EXPECT_EQ(urlFileName("http://bad host/x.png"), "");  // does not parse
  EXPECT_TRUE(isSvg("data:image/svg+xml;base64,AAAA"));
  // The data prefix is matched case-sensitively, unlike the file extension two checks below.
  EXPECT_FALSE(isSvg("DATA:IMAGE/SVG+XML;base64,AAAA"));
  // For a data address the media type decides; an ending of ".svg" does not count.
  EXPECT_FALSE(isSvg("data:image/png;base64,x.svg"));
  EXPECT_TRUE(isSvg("https://example.com/icons/Group.SVG?v=2"));
  EXPECT_FALSE(isSvg("https://example.com/svg/icon.png"));
  EXPECT_EQ(toMd5(QString()), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(toMd5(QStringLiteral("中文")), "a7bac2239fcdcb3a067903d8077c4a07");  // UTF-8 bytes
}

TEST(TextHelpers, SampleTextLengthsAndCharacters) {
  QSet<int> lengths;
  bool sawAscii = false, sawHan = false;
  // Lengths from 20 to 200 allow 181 values, so 400 rounds leave ample room for the more than 50
  // different ones asked for below.
  for (int round = 0; round < 400; ++round) {
    const QString s = generateRandomString();
    ASSERT_GE(s.size(), 20);
    ASSERT_LE(s.size(), 200);
    lengths.insert(int(s.size()));
    for (QChar ch : s) {
      const char16_t u = ch.unicode();
      const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
      const bool han = u >= 0x4E00 && u <= 0x9FA5;
      ASSERT_TRUE(ascii || han) << int(u);
      sawAscii |= ascii;
      sawHan |= han;
    }
  }
  EXPECT_TRUE(sawAscii && sawHan);
  EXPECT_GT(lengths.size(), 50);  // the length varies
}

TEST(TimeHelpers, DatesAndClockTexts) {
  const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 3, 250), Qt::LocalTime);
  EXPECT_EQ(DateTimeExtension::show(t), "2024-03-07");
  EXPECT_EQ(DateTimeExtension::showFull(t), "2024-03-07 09:05:03");
  EXPECT_EQ(DateTimeExtension::showFull(t.toUTC()), "2024-03-07 09:05:03");  // shown in local time
  // One second back and a minute ahead leave a margin, so a slow run does not flip either result.
  EXPECT_TRUE(DateTimeExtension::isBeforeNow(QDateTime::currentDateTime().addSecs(-1)));
  EXPECT_FALSE(DateTimeExtension::isBeforeNow(QDateTime::currentDateTime().addSecs(60)));

  struct Case {
    std::optional<int64_t> ms;
    const char* text;
  };
  // 3,723,000 ms is 1 h 2 min 3 s, and a further 999 ms is cut off, not rounded up. Hours may take
  // three digits; from 1000 hours on the text stays at 999:59:59.
  const Case cases[] = {
      {std::nullopt, "00:00:00"},          {0, "00:00:00"},
      {3'723'000, "01:02:03"},             {3'723'999, "01:02:03"},
      {int64_t(999) * 3'600'000 + 3'599'000, "999:59:59"},
      {int64_t(1000) * 3'600'000, "999:59:59"},
      {int64_t(100) * 3'600'000 + 61'000, "100:01:01"},
  };
  for (const auto& c : cases) EXPECT_EQ(getTimeText(c.ms), c.text) << c.ms.value_or(-1);
  EXPECT_EQ(getDateStringLast2(5), "05");
  EXPECT_EQ(getDateStringLast2(42), "42");
  // Longer numbers lose their leading digits: 123 gives "23".
  EXPECT_EQ(getDateStringLast2(123), "23");
}
