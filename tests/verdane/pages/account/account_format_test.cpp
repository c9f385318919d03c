// The account pages' rules without views: menu switches, badges, the e-mail mask, the summary
// card's figures and colours, traffic log texts, the invite link, the top-up amount and errors.
#include "verdane/pages/account/account_format.h"

#include "tessel_ui/theme/color_scheme.h"
#include "verdane/models/app/model_utils.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

// Runs edit on a default configuration before returning, so the lambdas passed here may capture
// locals by reference. Each case names only the fields it changes.
RemoteConfig config(std::function<void(RemoteConfig&)> edit) {
  RemoteConfig c;
  edit(c);
  return c;
}

TEST(AccountMenuRows, FollowTheRemoteConfiguration) {
  // None loaded: the log, tickets, documentation and the store; no chat, links or gift cards.
  EXPECT_EQ(accountMenuRows(std::nullopt), AccountMenuRows{});
  // A loaded configuration without the three switches hides those entries.
  const AccountMenuRows defaults = accountMenuRows(RemoteConfig{});
  EXPECT_FALSE(defaults.trafficDetail);
  EXPECT_FALSE(defaults.tickets);
  EXPECT_FALSE(defaults.giftCard);
  // Documentation and the store work the other way round from the three above: they show by
  // default, and the store goes only when its switch is 0, as below.
  EXPECT_TRUE(defaults.knowledge);
  EXPECT_TRUE(defaults.store);
  const AccountMenuRows all = accountMenuRows(config([](RemoteConfig& c) {
    c.trafficDetails = 1;
    c.onlineTicket = 1;
    c.crisp = "site";
    c.hostSource = "https://example.com";
    c.customer = "https://t.me/x";
    // 2 turns on both the gift card entry and its xboard form; 1, checked further down, leaves
    // xboardGiftCard false.
    c.exchange = 2;
    c.store = 0;
  }));
  EXPECT_TRUE(all.trafficDetail && all.tickets && all.customerService && all.website && all.group && all.giftCard);
  EXPECT_TRUE(all.xboardGiftCard);
  EXPECT_FALSE(all.store);
  EXPECT_FALSE(accountMenuRows(config([](RemoteConfig& c) { c.exchange = 1; })).xboardGiftCard);
  // The chat, website and group entries stand for any value that is not empty, blanks included.
  struct Text { QString value; bool shown; } texts[] = {{"", false}, {"   ", true}, {"x", true}};
  for (const Text& v : texts) {
    SCOPED_TRACE(v.value.toStdString());
    // One field is set per configuration, so an entry cannot appear because of another entry's
    // value.
    EXPECT_EQ(accountMenuRows(config([&](RemoteConfig& c) { c.crisp = v.value; })).customerService, v.shown);
    EXPECT_EQ(accountMenuRows(config([&](RemoteConfig& c) { c.hostSource = v.value; })).website, v.shown);
    EXPECT_EQ(accountMenuRows(config([&](RemoteConfig& c) { c.customer = v.value; })).group, v.shown);
  }
}

TEST(AccountBadges, CountsAndCaps) {
  // A count below zero gives no badge, just as zero does; the open ticket count is -1 after a
  // sign-out.
  EXPECT_EQ(countBadgeText(-1), std::nullopt);
  EXPECT_EQ(countBadgeText(0), std::nullopt);
  EXPECT_EQ(countBadgeText(5), QStringLiteral("5"));
  // 99 is the last count written out; one more gives the capped form.
  EXPECT_EQ(countBadgeText(99), QStringLiteral("99"));
  EXPECT_EQ(countBadgeText(100), QStringLiteral("99+"));
}

// The tail starts one character before the domain's first dot: uvw.xy.z leaves w.xy.z. With no
// dot, or with the dot first, there is no tail. Text without exactly one @ comes back unchanged.
// The four stars do not follow the length of the name, so abc and an empty name get the same
// number.
TEST(AccountEmail, MaskKeepsFirstLetterAndDomainTail) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc@uvw.xy.z", "a****w.xy.z"}, {"abc@localhost", "a****"}, {"", ""},
      {"plain", "plain"},              {"a@b@c.d", "a@b@c.d"},     {"@uvw.xy", "****w.xy"},
      {"abc@.xy", "a****"},
      // A letter of two UTF-16 units stays whole at either end.
      {"\U0001D49Cbc@uv\U0001D4B2.xy", "\U0001D49C****\U0001D4B2.xy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(maskEmail(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// The letter is upper-cased as a whole code point: U+10428 has the capital U+10400, which working
// on single UTF-16 units would miss. U+1D49C has no other case and stays. An empty address gives a
// question mark.
TEST(AccountEmail, AvatarLetterIsTheWholeFirstCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc@uvw.xy", "A"}, {"", "?"}, {"z", "Z"},
      // A letter of two UTF-16 units is never cut in half.
      {"\U0001D49Cbc@uvw.xy", "\U0001D49C"}, {"\U00010428x@a.b", "\U00010400"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(avatarLetter(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// All usage goes into the upload figure. The reset day is set every time, so a card without the
// reset line lacks it for another reason than a missing day.
SubscribeInfo subscription(int64_t used, int64_t total, std::optional<int64_t> expiredAt, int64_t planId = 1) {
  SubscribeInfo s;
  s.u = used;
  s.transferEnable = total;
  s.expiredAt = expiredAt;
  s.plan.id = planId;
  s.resetDay = 12;
  return s;
}

TEST(AccountCardFigures, RatioDaysAndRenewal) {
  // A fixed moment keeps the day counts independent of the clock.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  const int64_t gib = 1LL << 30;
  const CardFigures half = cardFigures(subscription(5 * gib, 10 * gib, std::nullopt), now);
  EXPECT_DOUBLE_EQ(half.ratio, 0.5);
  EXPECT_EQ(formatGigabytes(half.used) + " / " + formatGigabytes(half.total), QStringLiteral("5.00 GB / 10.00 GB"));
  // Without an expiry date nothing falls due, and the reset line stays away although a reset day
  // is set.
  EXPECT_FALSE(half.expiry);
  EXPECT_FALSE(half.renewalDue);
  EXPECT_FALSE(half.showResetDay);
  // 20 of 10 GB would be 2.0; the ratio stops at 1.0 so the bar cannot overfill.
  EXPECT_EQ(cardFigures(subscription(20 * gib, 10 * gib, {}), now).ratio, 1.0);
  // A total of zero must give ratio 0 rather than a division by zero.
  const CardFigures none = cardFigures(subscription(5, 0, {}), now);
  EXPECT_EQ(none.ratio, 0);
  EXPECT_EQ(formatGigabytes(none.total), QStringLiteral("0.00 GB"));

  // Days are cut toward zero: ten hours ago is -36000 / 86400, about -0.4, so day 0, where
  // rounding down would give -1. Soon ends once the count is negative, while due stays true. In
  // these rows the reset line shows exactly when renewal is not due.
  struct Case {
    int64_t offsetSec;
    int64_t days;
    bool soon, due, resetLine;
  } cases[] = {
      {3 * 86400, 3, true, true, false},    // three days left
      {-10 * 3600, 0, true, true, false},   // ten hours ago: still day 0
      {-2 * 86400, -2, false, true, false}, // two days ago
      {30 * 86400, 30, false, false, true},
  };
  for (const Case& c : cases) {
    // Usage is zero, so only the date can make renewal due here.
    const CardFigures f = cardFigures(subscription(0, gib, now.toSecsSinceEpoch() + c.offsetSec), now);
    EXPECT_EQ(f.days, c.days) << c.offsetSec;
    EXPECT_EQ(f.expiringSoon, c.soon) << c.offsetSec;
    EXPECT_EQ(f.renewalDue, c.due) << c.offsetSec;
    EXPECT_EQ(f.showResetDay, c.resetLine) << c.offsetSec;
  }
  // Milliseconds are told apart from seconds.
  EXPECT_EQ(cardFigures(subscription(0, gib, (now.toSecsSinceEpoch() + 3 * 86400) * 1000), now).days, 3);
  // Plan id 0 alone marks the missing plan; the traffic total is still set.
  EXPECT_TRUE(cardFigures(subscription(0, gib, {}, 0), now).noPlan);
}

TEST(AccountCardFigures, ExpiryText) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  EXPECT_EQ(formatExpiry(std::nullopt, now, "none", "gone"), QStringLiteral("none"));
  // Ten hours past already reads as gone, although the card's figures still count it as day 0.
  EXPECT_EQ(formatExpiry(now.addSecs(-36000), now, "none", "gone"), QStringLiteral("gone"));
  const QDateTime later = now.addDays(40);
  // The expected date is built in local time too, so the check holds in any time zone.
  EXPECT_EQ(formatExpiry(later, now, "none", "gone"), later.toLocalTime().date().toString("yyyy-MM-dd"));
}

TEST(AccountCardFigures, UsageColoursByRatio) {
  const tessel::ColorSchemePtr scheme = tessel::seededColorScheme(tessel::Brightness::light, tk::Color::fromARGB32(0xff3366ff));
  const tessel::ColorScheme& s = *scheme;
  const tk::Color warn = tessel::ColorSchemeExtension::warning(s);
  // The ratios are samples between the switching points, not the points themselves. At 0.88 the
  // label already has the colour for text on error while the bar is still in the warning colour,
  // so the label switches at a lower ratio than the bar.
  struct Case {
    double ratio;
    tk::Color fill, figure, label;
  } cases[] = {
      {0.5, s.primary, s.onSurface, s.primary},
      {0.75, warn, warn, warn},
      {0.88, warn, warn, s.onError},
      {0.95, s.error, s.error, s.onError},
  };
  for (const Case& c : cases) {
    const UsageColors got = usageColors(c.ratio, s);
    EXPECT_EQ(got.fill, c.fill) << c.ratio;
    EXPECT_EQ(got.figure, c.figure) << c.ratio;
    EXPECT_EQ(got.label, c.label) << c.ratio;
  }
}

TEST(TrafficLogText, BytesAndDates) {
  // Below 1024 the count is written plainly; from there on it has two decimals, so 1536 / 1024
  // gives 1.50 KB.
  const std::pair<int64_t, const char*> cases[] = {
      {1023, "1023 B"}, {1024, "1.00 KB"}, {1048576, "1.00 MB"}, {1073741824, "1.00 GB"}, {0, "0 B"}, {1536, "1.50 KB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatLogBytes(bytes), QString::fromUtf8(text)) << bytes;
  // Zero is a real date, the epoch's day, not a missing one.
  EXPECT_EQ(formatLogDate(0), QDateTime::fromSecsSinceEpoch(0).toLocalTime().toString("yyyy-MM-dd"));
  // The same moment in milliseconds and in seconds. Taken as milliseconds, the second value would
  // fall in January 1970.
  EXPECT_EQ(formatLogDate(1'700'000'000'000), formatLogDate(1'700'000'000));
}

TEST(InviteLink, ConfiguredLinkThenApiOrigin) {
  auto withLink = [](QString link, QString type = "v2board") {
    return config([&](RemoteConfig& c) {
      c.inviteLink = link;
      c.type = type;
    });
  };
  // The port is not the scheme's default and must survive in the link; the path must go.
  const std::optional<QString> base = QStringLiteral("https://panel.example.com:8443/api/v1");
  // A configured link wins. If it ends with = or holds code=, the code is appended at its very
  // end; otherwise a parameter is added with ? or, after an existing query, &. The parameter is
  // invite for PPanel, in either letter case, and code for V2Board. Without a configured link the
  // API base supplies the origin, and without a usable base the bare code is the result.
  struct Case {
    const char* name;
    std::optional<RemoteConfig> config;
    std::optional<QString> base;
    const char* link;
  } cases[] = {
      {"ends with =", withLink("https://a.example/r?x="), base, "https://a.example/r?x=ABC"},
      {"holds code=", withLink("https://a.example/?code=&y=1"), base, "https://a.example/?code=&y=1ABC"},
      {"no query, V2Board", withLink("https://a.example/reg"), base, "https://a.example/reg?code=ABC"},
      {"query, PPanel", withLink("https://a.example/reg?lang=en", "PPanel"), base, "https://a.example/reg?lang=en&invite=ABC"},
      {"API origin keeps a named port", RemoteConfig{}, base, "https://panel.example.com:8443/#/register?code=ABC"},
      {"API origin drops the path", RemoteConfig{}, QStringLiteral("https://panel.example.com/api/v1"),
       "https://panel.example.com/#/register?code=ABC"},
      {"default port dropped", RemoteConfig{}, QStringLiteral("https://panel.example.com:443/api"),
       "https://panel.example.com/#/register?code=ABC"},
      {"PPanel origin", withLink("", "ppanel"), QStringLiteral("http://10.0.0.2:8080"), "http://10.0.0.2:8080/#/auth?invite=ABC"},
      {"IPv6 host keeps its brackets", RemoteConfig{}, QStringLiteral("http://[2001:db8::1]:8080/api"),
       "http://[2001:db8::1]:8080/#/register?code=ABC"},
      {"IPv6 host, default port", RemoteConfig{}, QStringLiteral("https://[::1]/"), "https://[::1]/#/register?code=ABC"},
      {"no configuration", std::nullopt, base, "https://panel.example.com:8443/#/register?code=ABC"},
      {"base without a scheme, one part", RemoteConfig{}, QStringLiteral("panel.example.com"),
       "panel.example.com/#/register?code=ABC"},
      {"base without a scheme, a trailing slash", RemoteConfig{}, QStringLiteral("panel.example.com/"),
       "panel.example.com/#/register?code=ABC"},
      {"base without a scheme, a path", RemoteConfig{}, QStringLiteral("panel.example.com/api/v1/"),
       "panel.example.com/api/v1/#/register?code=ABC"},
      {"base that does not parse, few parts", RemoteConfig{}, QStringLiteral("%zz/x"), "ABC"},
      {"no base", RemoteConfig{}, std::nullopt, "ABC"},
      {"empty base", RemoteConfig{}, QString(), "ABC"},
  };
  for (const Case& c : cases) EXPECT_EQ(inviteLinkFor("ABC", c.config, c.base), QString::fromUtf8(c.link)) << c.name;
}

TEST(RechargeAmount, FieldPrefixAndCents) {
  // The prefix is cut, not rounded, and must begin at the first character: 12.345 keeps 12.34 and
  // a1 keeps nothing.
  const std::pair<const char*, const char*> prefixes[] = {
      {"12.345", "12.34"}, {"12.3.4", "12.3"}, {"a1", ""}, {"0.99", "0.99"}, {".5", ".5"}, {"100", "100"}};
  for (const auto& [in, out] : prefixes) EXPECT_EQ(rechargeAmountPrefix(in), QString::fromUtf8(out)) << in;
  EXPECT_EQ(rechargeAmountCents("0.99"), 99);
  EXPECT_EQ(rechargeAmountCents("1.00"), 100);
  // Outer blanks are ignored and the third decimal is rounded, giving 1235. Text that first went
  // through the prefix above would be 12.34 and give 1234.
  EXPECT_EQ(rechargeAmountCents(" 12.345 "), 1235);
  EXPECT_EQ(rechargeAmountCents(""), std::nullopt);
  // Zero gives no amount, the same result as empty or unreadable text, so a caller needs a single
  // check.
  EXPECT_EQ(rechargeAmountCents("0"), std::nullopt);
  EXPECT_EQ(rechargeAmountCents("abc"), std::nullopt);
}

TEST(AccountErrorText, KindsInWordsBeforeThePrefixGoes) {
  // The last two arguments are the texts for a timeout and for a network failure. The kind is
  // found even behind a leading "Exception: ".
  EXPECT_EQ(accountErrorText("Exception: TimeoutException after 10s", "slow", "net"), QStringLiteral("slow"));
  // "Exception: " removed first would leave "Socket..." and lose the kind.
  EXPECT_EQ(accountErrorText("SocketException: Connection refused", "slow", "net"), QStringLiteral("net"));
  // Repeated prefixes all go, leaving the panel's own words.
  EXPECT_EQ(accountErrorText("Exception: Exception: panel says no", "slow", "net"), QStringLiteral("panel says no"));
}

}  // namespace
}  // namespace ks::pages
