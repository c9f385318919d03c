#include "verdane/models/app/profile.h"
#include <gtest/gtest.h>
#include <limits>

using namespace ks;
using J = ks::Json;

TEST(SubscriptionInfo, HeaderParsing) {
  struct Case { std::optional<QString> header; SubscriptionInfo want; };
  const Case cases[] = {
      {QStringLiteral("upload=100; download=200; total=1000; expire=0"), {100, 200, 1000, 0}},
      {QStringLiteral(" Upload = 1.5e3 ;download=7;junk;total=abc"), {1500, 7, 0, 0}},
      {QStringLiteral("upload=1;upload=9"), {9, 0, 0, 0}},
      {QStringLiteral("total=0x10;expire=-5"), {0, 0, 16, -5}},
      {QStringLiteral("total=0X10;upload=-0x2"), {-2, 0, 0, 0}},  // only a lower-case prefix reads hexadecimal
      {QStringLiteral("download=2.9;total=inf"), {0, 2, 0, 0}},
      {std::nullopt, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.want) << c.header.value_or("none").toStdString();
  EXPECT_DOUBLE_EQ(*SubscriptionInfo({100, 200, 1000, 0}).usage(), 0.3);
  EXPECT_FALSE(SubscriptionInfo{}.usage().has_value());
  EXPECT_DOUBLE_EQ(*SubscriptionInfo({900, 900, 1000, 0}).usage(), 1.0);
  EXPECT_FALSE(SubscriptionInfo({0, 0, 0, -1}).expireDate().has_value());
  EXPECT_EQ(SubscriptionInfo({0, 0, 0, 10}).expireDate()->toMSecsSinceEpoch(), 10000);
  // A header's expiry past what a date can hold names no date (its milliseconds would overflow).
  for (int64_t far : {int64_t(253402300800), int64_t(9223372036854775), std::numeric_limits<int64_t>::max()})
    EXPECT_FALSE(SubscriptionInfo({0, 0, 0, far}).expireDate().has_value()) << far;
  EXPECT_EQ(SubscriptionInfo({0, 0, 0, 253402300799}).expireDate()->toMSecsSinceEpoch(), 253402300799000);
  EXPECT_EQ(SubscriptionInfo::fromJson(J::parse(R"({"upload":1.9,"total":null})")), (SubscriptionInfo{1, 0, 0, 0}));
}

TEST(Profile, JsonReadingAndWriting) {
  auto p = Profile::fromJson(J::parse(R"({"id":12.0,"autoUpdateDuration":86400000000,"type":"url","url":"https://sub.example/x",
      "ageSecretKey":"AGE-SECRET-KEY-1","lastUpdateDate":"2026-03-01T10:00:00.000Z","unfoldSet":["a","a","b"],
      "selectedMap":{"G":"p1"},"overrides":{"dns":"broken"}})"));
  EXPECT_EQ(p.id, 12);
  EXPECT_EQ(p.type, ProfileType::url);
  EXPECT_EQ(p.unfoldSet.size(), 2);
  EXPECT_EQ(p.ageSecretKey, QStringLiteral("AGE-SECRET-KEY-1"));
  const J out = p.toJson();
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "label", "currentGroupName", "url", "ageSecretKey",
                                            "lastUpdateDate", "autoUpdateDuration", "subscriptionInfo", "autoUpdate",
                                            "selectedMap", "unfoldSet", "scriptId", "exitTargets", "order", "overrides"}));
  EXPECT_TRUE(QString::fromStdString(out["ageSecretKey"].get<std::string>()).startsWith("v1."));
  EXPECT_EQ(out["autoUpdateDuration"], 86400000000LL);
  EXPECT_TRUE(out["scriptId"].is_null());
  EXPECT_EQ(Profile::fromJson(out), p);
  EXPECT_TRUE(p.toString().startsWith("Profile(id: 12"));
  EXPECT_TRUE(p.toString().contains("ageSecretKey: ***"));

  for (const char* bad : {R"({"autoUpdateDuration":1})", R"({"id":1})", R"({"id":1,"autoUpdateDuration":1,"type":"ftp"})",
                          R"({"id":1,"autoUpdateDuration":1,"lastUpdateDate":"yesterday"})",
                          R"({"id":1,"autoUpdateDuration":1,"selectedMap":{"a":1}})", R"({"id":"1","autoUpdateDuration":1})"})
    EXPECT_ANY_THROW(Profile::fromJson(J::parse(bad))) << bad;
  EXPECT_EQ(Profile::fromJson(J::parse(R"({"id":1,"autoUpdateDuration":1,"type":null})")).type, ProfileType::file);
}

TEST(Profile, LabelsAndFileNames) {
  Profile p = Profile::normal(42, QStringLiteral("  "), QStringLiteral("https://user@name@sub.example.com/path"));
  EXPECT_EQ(p.type, ProfileType::url);
  EXPECT_EQ(p.realLabel(), QStringLiteral("sub.example.com"));
  p.url = QStringLiteral("not a url");
  EXPECT_EQ(p.realLabel(), QStringLiteral("42"));
  // The default label is the host the shared web-address reader finds.
  const struct {
    const char* url;
    const char* label;
  } hosts[] = {
      {"ftp://files.example.org/a", "files.example.org"},
      {"https://user@host.example#part@other.example", "host.example"},
      {"https://a@b@host.example?x=@y", "host.example"},
      {"mailto:someone@host.example", "42"},
      {"https:///nohost", "42"},
  };
  for (const auto& c : hosts) {
    p.url = QString::fromLatin1(c.url);
    EXPECT_EQ(p.defaultLabel(), QString::fromLatin1(c.label)) << c.url;
  }
  p.label = QStringLiteral("Office");
  EXPECT_EQ(p.exportFileName(), QStringLiteral("Office.yaml"));
  p.label = QStringLiteral("Office.YML");
  EXPECT_EQ(p.exportFileName(), QStringLiteral("Office.YML"));
  EXPECT_EQ(p.updatingKey(), QStringLiteral("profile_42"));
  EXPECT_EQ(Profile::normal(1, "f").type, ProfileType::file);
  auto c = Profile::custom(2, "c");
  EXPECT_FALSE(c.autoUpdate);
  EXPECT_TRUE(c.lastUpdateDate.has_value());

  QList<Profile> list{Profile::normal(1, "Home"), Profile::normal(2, "Home(1)")};
  EXPECT_EQ(ProfilesExt::optimizeLabel(list, Profile::normal(3, "Home")).label, QStringLiteral("Home(2)"));
  EXPECT_EQ(ProfilesExt::optimizeLabel(list, Profile::normal(3, "Home(1)")).label, QStringLiteral("Home(2)"));
  EXPECT_EQ(ProfilesExt::optimizeLabel(list, list[0]).label, QStringLiteral("Home"));
  const QString longLabel(70, QLatin1Char('x'));
  QList<Profile> longList{Profile::normal(1, longLabel.left(64))};
  const QString numbered = ProfilesExt::optimizeLabel(longList, Profile::normal(5, longLabel)).label;
  EXPECT_EQ(numbered.size(), 64);
  EXPECT_TRUE(numbered.endsWith("(1)"));
  // A blank label takes the fallback, trimmed before it is cut to 64 characters.
  const QString paddedFallback = QStringLiteral("   ") + longLabel;
  EXPECT_EQ(uniqueLabelFor(QStringLiteral("  "), paddedFallback, [](const QString&) { return false; }), longLabel.left(64));
  EXPECT_EQ(uniqueLabelFor(QStringLiteral(" "), QStringLiteral(" "), [](const QString& l) { return l.isEmpty(); }),
            QStringLiteral("(1)"));
  EXPECT_EQ(uniqueLabelFor(QStringLiteral("Work (7)"), QString(), [](const QString& l) { return l == "Work (7)"; }),
            QStringLiteral("Work (8)"));
  EXPECT_EQ(ProfilesExt::getProfile(list, 2)->label, QStringLiteral("Home(1)"));
  EXPECT_FALSE(ProfilesExt::getProfile(list, std::nullopt).has_value());
}
