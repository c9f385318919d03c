#include "verdane/models/app/dav_hotkey.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/app/protected_password.h"
#include "verdane/models/app/core_records.h"
#include <functional>
#include <gtest/gtest.h>

using namespace ks;
using J = ks::Json;

TEST(ProtectedPassword, StoredFormAndRoundTrip) {
  EXPECT_EQ(encodeProtectedPassword(QString()), QString());
  EXPECT_EQ(decodeProtectedPassword(QString()), QString());
  EXPECT_EQ(decodeProtectedPassword(std::nullopt), QString());
  struct Case { QString plain; int bytes; };
  for (const auto& c : {Case{"abcde", 5}, Case{QString::fromUtf8("密码ü"), 8}, Case{"x", 1}, Case{QString(40, 'p'), 40}}) {
    const QString a = encodeProtectedPassword(c.plain), b = encodeProtectedPassword(c.plain);
    EXPECT_NE(a, b);  // a fresh nonce each time
    EXPECT_EQ(a.size(), 28 + 4 * ((c.bytes + 2) / 3)) << a.toStdString();
    EXPECT_TRUE(a.startsWith("v1."));
    EXPECT_EQ(a.split('.')[1].size(), 24);
    EXPECT_EQ(decodeProtectedPassword(a), c.plain);
    EXPECT_EQ(decodeProtectedPassword(b), c.plain);
  }
}

TEST(ProtectedPassword, LegacyAndDamagedTexts) {
  struct Case { const char* stored; const char* plain; };
  const Case cases[] = {
      {"plain-old", "plain-old"},
      {"v2.AAAA.BBBB", "v2.AAAA.BBBB"},
      {"v1.a.b.c", "v1.a.b.c"},
      {"v1.AAAAAAAAAAAAAAAAAAAA.AAAA", ""},          // nonce of 15 bytes
      {"v1.AAAAAAAAAAAAAAAAAAAAAA==.@@@@", ""},      // body is not base64
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeProtectedPassword(QString::fromUtf8(c.stored)), QString::fromUtf8(c.plain)) << c.stored;
}

// A protected text that does not decode reads as the empty password, and the next save of its
// record stores the empty text in its place.
TEST(ProtectedPassword, ADamagedStoredTextReadsEmptyAndIsSavedEmpty) {
  const J damaged = "v1.AAAAAAAAAAAAAAAAAAAA.AAAA";
  struct Case {
    const char* record;
    std::function<std::pair<QString, J>()> readAndWrite;  // the plain password read, the text written back
  };
  const Case cases[] = {
      {"DAVProps",
       [&] {
         const auto d = DAVProps::fromJson(J{{"uri", "u"}, {"user", "me"}, {"password", damaged}});
         return std::pair{d.password, d.toJson()["password"]};
       }},
      {"AuthenticationProps",
       [&] {
         const auto a = AuthenticationProps::fromJson(J{{"enable", true}, {"username", "me"}, {"password", damaged}});
         return std::pair{a.password, a.toJson()["password"]};
       }},
      {"Profile",
       [&] {
         const auto p = Profile::fromJson(J{{"id", 1}, {"autoUpdateDuration", 1}, {"ageSecretKey", damaged}});
         return std::pair{p.ageSecretKey, p.toJson()["ageSecretKey"]};
       }},
  };
  for (const auto& c : cases) {
    const auto [plain, written] = c.readAndWrite();
    EXPECT_EQ(plain, QString()) << c.record;
    EXPECT_EQ(written, J("")) << c.record;
  }
}

TEST(ProtectedPassword, TableIsASettingThatDecidesDecoding) {
  const QByteArray original = passwordScrambleTable();
  ASSERT_EQ(original.size(), 16);
  const QString stored = encodeProtectedPassword(QStringLiteral("secret"));
  setPasswordScrambleTable(QByteArray(16, '\x01'));
  EXPECT_NE(decodeProtectedPassword(stored), QStringLiteral("secret"));
  setPasswordScrambleTable(original);
  EXPECT_EQ(decodeProtectedPassword(stored), QStringLiteral("secret"));
  EXPECT_THROW(setPasswordScrambleTable(QByteArray(15, 'x')), ArgumentError);
  EXPECT_EQ(parsePasswordTable(QStringLiteral("00112233445566778899aabbccddeeff"))->size(), 16);
  EXPECT_FALSE(parsePasswordTable(QStringLiteral("0011")).has_value());
  EXPECT_FALSE(parsePasswordTable(QStringLiteral("zz112233445566778899aabbccddeeff")).has_value());
}

TEST(DAVProps, ReadWriteAndTextForm) {
  auto d = DAVProps::fromJson(J::parse(R"({"uri":"https://dav.example","user":"me","password":"legacy"})"));
  EXPECT_EQ(d.password, QStringLiteral("legacy"));
  EXPECT_EQ(d.fileName, QStringLiteral("backup.zip"));
  J out = d.toJson();
  std::vector<std::string> keys;
  for (auto& [k, v] : out.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"uri", "user", "password", "fileName"}));
  EXPECT_TRUE(QString::fromStdString(out["password"].get<std::string>()).startsWith("v1."));
  EXPECT_EQ(DAVProps::fromJson(out), d);

  EXPECT_THROW(DAVProps::fromJson(J::parse(R"({"uri":"u"})")), FormatError);
  EXPECT_THROW(DAVProps::fromJson(J::parse(R"({"uri":"u","user":"x","password":5})")), FormatError);

  DAVProps a = d, b = d;
  b.password = QStringLiteral("other");
  EXPECT_EQ(a.toString(), b.toString());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.toString(), QStringLiteral("DAVProps(uri: https://dav.example, user: me, password: ***, fileName: backup.zip)"));
}

TEST(HotKeyAction, ReadsModifierSetsAndWritesInOrder) {
  auto h = HotKeyAction::fromJson(J::parse(R"({"action":"tun","key":65,"modifiers":["control","shift","control"]})"));
  EXPECT_EQ(h.action, HotAction::tun);
  EXPECT_EQ(h.key, 65);
  EXPECT_EQ(h.toJson().dump(), R"({"action":"tun","key":65,"modifiers":["control","shift"]})");
  EXPECT_TRUE(h.isBindable());
  auto g = HotKeyAction::fromJson(J::parse(R"({"action":"tun","key":65.9,"modifiers":["shift","control"]})"));
  EXPECT_EQ(g, h);
  EXPECT_EQ(g.hashCode(), h.hashCode());
  auto nokey = HotKeyAction::fromJson(J::parse(R"({"action":"exit"})"));
  EXPECT_FALSE(nokey.key.has_value());
  EXPECT_FALSE(nokey.isBindable());
  for (const char* bad : {R"({"key":1})", R"({"action":"jump"})", R"({"action":"tun","modifiers":["hyper"]})",
                          R"({"action":"tun","modifiers":"shift"})"})
    EXPECT_ANY_THROW(HotKeyAction::fromJson(J::parse(bad))) << bad;
  EXPECT_TRUE(defaultHotKeyActions().isEmpty());
}

// A required enumeration that is missing, null or not a text fails with the supported values named.
TEST(RequiredEnumerations, AMissingValueNamesTheSupportedOnes) {
  struct Case {
    const char* stored;
    std::function<void(const J&)> read;
    const char* named;  // one supported wire text the error must list
  };
  const auto hotKey = [](const J& j) { (void)HotKeyAction::fromJson(j); };
  const auto end = [](const J& j) { (void)ConnectionEnd::fromJson(j); };
  const auto failure = [](const J& j) { (void)ConnectionFailure::fromJson(j); };
  const Case cases[] = {
      {R"({"key":1})", hotKey, "updateProfiles"},
      {R"({"action":null})", hotKey, "delayTest"},
      {R"({"action":3})", hotKey, "exit"},
      {R"({"action":"jump"})", hotKey, "ruleMode"},
      {R"({"closedAt":"2024-05-01T10:20:30Z"})", end, "finished"},
      {R"({"reason":null,"closedAt":"2024-05-01T10:20:30Z"})", end, "timeout"},
      {R"({"message":"x"})", failure, "handshake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    try {
      c.read(J::parse(c.stored));
      ADD_FAILURE() << "read without the required value";
    } catch (const ArgumentError& e) {
      EXPECT_TRUE(e.message().contains(QLatin1String("supported values: "))) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << e.message().toStdString();
    }
  }
}
