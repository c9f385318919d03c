#include "test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/spill.h"
#include "verdane/models/app/core_records.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;
using namespace ks::storage;
using namespace kstest;

namespace {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    QByteArray secret;
    for (int i = 0; i < 32; ++i) secret.append(char(i * 7 + 1));
    setCipherSecrets(CipherSecrets::fromBaseSecret(secret, "disk-label1", "xor-label1"));
    appPath().setHomeDirOverride(dir.path());
  }
  QString write(const QString& name, const QByteArray& bytes) {
    QString p = QDir(dir.path()).filePath(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return p;
  }
  QString spillFile(const QString& name, const QString& text) {
    return write("responses/" + name, sealText(text, configDiskEncryptionKey()).toLatin1());
  }
  QTemporaryDir dir;
};

TEST_F(StorageTest, SecretsRoundTripThroughTheSettingsForm) {
  auto s = cipherSecrets();
  auto back = CipherSecrets::fromJson(s.toJson());
  EXPECT_EQ(back.piece1, s.piece1);
  EXPECT_EQ(back.piece3, s.piece3);
  setCipherSecrets(back);
  QByteArray expected;
  for (int i = 0; i < 32; ++i) expected.append(char(i * 7 + 1));
  EXPECT_EQ(configSecretBytes(), expected);
  EXPECT_NE(configDiskEncryptionKey(), configEncryptionKey());
}

TEST_F(StorageTest, DiskFormatRoundTripAndRefusals) {
  QString path = QDir(dir.path()).filePath("profiles/1.yaml");
  QString yaml = "mixed-port: 7890\nproxies: []\n";
  writeEncryptedConfigFile(path, yaml);
  EXPECT_EQ(readDecryptedConfigFile(path), yaml);
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  EXPECT_FALSE(f.readAll().contains("mixed-port"));
  writeEncryptedConfigFile(QDir(dir.path()).filePath("blank.yaml"), "   ");
  EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("blank.yaml")));
  struct Case {
    QString text;
    QString error;
  };
  for (auto c : {Case{"SN2.123.abc", "refuse to persist SN2 wire ciphertext as local config"},
                 Case{"hello world", "refuse to persist non-YAML payload as local config"}}) {
    try {
      writeEncryptedConfigFile(path, c.text);
      FAIL();
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), c.error);
    }
  }
  writeEncryptedConfigFile(QDir(dir.path()).filePath("obj.yaml"), "{}");
  EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("obj.yaml")));
}

TEST_F(StorageTest, SealedTextsAndPayloads) {
  QString a = sealText("abc", configDiskEncryptionKey()), b = sealText("abc", configDiskEncryptionKey());
  EXPECT_NE(a, b);
  EXPECT_EQ(*openSealedText(a, configDiskEncryptionKey()), "abc");
  EXPECT_EQ(openCoreSealedText("  " + b + "\n"), "abc");
  EXPECT_THROW(openCoreSealedText("bm9wZQ=="), FormatError);
  EXPECT_FALSE(openSealedText(QString::fromLatin1(QByteArray(27, 'x').toBase64()), configDiskEncryptionKey()));
  EXPECT_TRUE(decryptConfigBytes("mode: rule").isEmpty());
  EXPECT_EQ(decryptConfigBytes("proxies: []\nrules: []"), "proxies: []\nrules: []");
  QByteArray data("abc");
  EXPECT_EQ(xorWithKey(data, {}), data);
  // SN2: an expiry equal to now opens, one second earlier does not.
  qint64 now = QDateTime::currentSecsSinceEpoch();
  QString body = sealText("proxies: []\nrules: []", configEncryptionKeyV2("u1"));
  EXPECT_EQ(decryptConfig(QStringLiteral("SN2.%1.").arg(now + 1) + body, QString("u1")), "proxies: []\nrules: []");
  QString expired = QStringLiteral("SN2.%1.").arg(now - 1) + body;
  EXPECT_EQ(decryptConfig(expired, QString("u1")), expired);
}

TEST_F(StorageTest, ProfilePaths) {
  EXPECT_TRUE(appPath().getProfilePathForId(999999).endsWith("profiles/cf7a2b91e3d4086f.dat"));
  EXPECT_TRUE(appPath().getProfilePath("1").endsWith("profiles/1.yaml"));
  EXPECT_TRUE(appPath().getProfilePath("abc").endsWith("profiles/abc.yaml"));
  EXPECT_TRUE(isKnownProfileDiskBasename("999999", {999999}));
  EXPECT_TRUE(isKnownProfileDiskBasename("cf7a2b91e3d4086f", {999999}));
  EXPECT_FALSE(isKnownProfileDiskBasename("999999", {7}));
  EXPECT_TRUE(isKnownProfileDiskBasename("7", {7}));
  write("profiles/999999.yaml", "x");
  appPath().migrateLegacySubscriptionProfileStorage();
  EXPECT_TRUE(QFile::exists(appPath().getProfilePathForId(999999)));
  EXPECT_NE(appPath().tempFilePath(), appPath().tempFilePath());
}

TEST_F(StorageTest, SpilledRepliesAreReadOnlyFromTheSpillFolder) {
  struct Case {
    QString path;
    bool spilled;
  };
  QString spillDir = QDir(dir.path()).filePath("responses");
#if defined(_WIN32)
  const bool windows = true;
#else
  const bool windows = false;  // a backslash is part of a file name here
#endif
  for (auto c : {Case{spillDir + "/a.json", true}, Case{spillDir + "/sub/a.json", false}, Case{dir.path() + "/a.json", false},
                 Case{QString(spillDir + "/x.json").replace('/', '\\'), windows},
                 Case{dir.path() + "/responses\\x.json", windows}, Case{spillDir + "/../responses/b", true}}) {
    EXPECT_EQ(isSpilledPath(c.path), c.spilled) << c.path.toStdString();
  }
  QString outside = write("responses/sub/r.json", "x");
  CoreMethodResponse r;
  r.id = "1";
  r.file = outside;
  auto out = kstest::syncWait(resolveSpilledResponse(r, nullptr));
  ASSERT_TRUE(out.reply.error);
  EXPECT_EQ(out.reply.error->code, "spill_error");
  EXPECT_EQ(out.reply.error->message, "Core answered with a file outside its spill directory: " + outside);
  EXPECT_TRUE(QFile::exists(outside));

  // A spilled connection list is converted in the worker, and the file is gone afterwards.
  QString good = spillFile("c.json", R"({"id":"1","result":{"connections":[{"id":"a","start":"2025-03-01T10:00:00Z","metadata":{},"chains":[],"rule":"","rulePayload":""},3]}})");
  r.file = good;
  out = kstest::syncWait(resolveSpilledResponse(r, coreResultModelOf(CoreMethod::connectionList)));
  ASSERT_FALSE(out.reply.error);
  ASSERT_TRUE(out.hasModel);
  EXPECT_EQ(std::any_cast<QList<TrackerInfo>>(out.modelled).size(), 1);
  EXPECT_FALSE(QFile::exists(good));

  // An error inside the spilled reply is the call's error; the model does not run.
  QString withError = spillFile("e.json", R"({"id":"1","result":5,"error":{"code":"x","message":"y"}})");
  r.file = withError;
  out = kstest::syncWait(resolveSpilledResponse(r, [](const Json&) -> std::any { throw std::runtime_error("ran"); }));
  EXPECT_EQ(out.reply.error->code, "x");

  // Gone before it was read.
  r.file = spillDir + "/missing.json";
  out = kstest::syncWait(resolveSpilledResponse(r, nullptr));
  EXPECT_EQ(out.reply.error->code, "spill_error");

  QString text = spillFile("t.txt", "mixed-port: 1");
  EXPECT_EQ(kstest::syncWait(readSpilledText(text)), "mixed-port: 1");
  EXPECT_FALSE(QFile::exists(text));
  try {
    kstest::syncWait(readSpilledText(outside));
    FAIL();
  } catch (const CoreMethodException& e) {
    EXPECT_EQ(e.message(), "Core wrote a file outside its spill directory: " + outside);
  }

  QString late = spillFile("late.json", "x");
  CoreMethodResponse lateReply;
  lateReply.result = toStd(late);
  kstest::syncWait(discardSpilledResponse(lateReply));
  EXPECT_FALSE(QFile::exists(late));
  kstest::syncWait(discardSpilledFile(Json(5)));
  kstest::syncWait(discardSpilledFile(Json(toStd(outside))));
  EXPECT_TRUE(QFile::exists(outside));
}

TEST(CoreRecords, TrackerInfoAndFriends) {
  Json conn{{"id", "a"}, {"upload", 1.9}, {"download", 2}, {"start", "2025-03-01T10:00:00.123Z"},
            {"metadata", Json{{"host", "h"}, {"dnsMode", "fake-ip"}, {"uid", 3.5}}}, {"chains", {"p", "g"}},
            {"rule", "Match"}, {"rulePayload", ""}, {"end", Json{{"reason", "weird"}, {"endedAt", "2025-03-01T10:00:01Z"}}}};
  TrackerInfo t = TrackerInfo::fromJson(conn);
  EXPECT_EQ(t.upload, 1);
  EXPECT_EQ(t.metadata.uid, 3);
  EXPECT_EQ(t.metadata.dnsMode, DnsMode::fakeIp);
  EXPECT_EQ(t.end->reason, ConnectionEndReason::error);
  EXPECT_EQ(TrackerInfo::fromJson(t.toJson()), t);
  conn["metadata"]["dnsMode"] = "odd";
  EXPECT_ANY_THROW(TrackerInfo::fromJson(conn));
  conn.erase("rule");
  EXPECT_ANY_THROW(TrackerInfo::fromJson(conn));
  DnsQuery q = DnsQuery::fromJson(Json{{"domain", "d"}, {"type", "A"}, {"initiator", "nobody"}, {"time", "2025-03-01T10:00:00Z"}});
  EXPECT_FALSE(q.initiator);
  Log l = Log::fromJson(Json{{"LogLevel", "warning"}, {"Payload", "p"}, {"dateTime", "ignored"}});
  EXPECT_EQ(l.logLevel, LogLevel::warning);
  EXPECT_NE(l.dateTime, "ignored");
  EXPECT_EQ(l.toJson().begin().key(), "LogLevel");
  EXPECT_EQ(Traffic::fromJson(Json{{"up", 5}}).up, 5);
  EXPECT_ANY_THROW(Traffic::fromJson(Json{{"up", "5"}}));
}

}  // namespace
