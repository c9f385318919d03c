// Which texts count as a configuration before they are written in the disk format.
#include "platform/base/errors.h"
#include "verdane/common/storage/config_cipher.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks::storage {
namespace {

// Each test gets a new temporary folder and the same cipher secrets, installed before the test
// body so that its encrypted writes and reads agree.
class ConfigCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    QByteArray secret;
    // The bytes run 3, 14, 25 and so on. From i = 23 the sum passes 255 and the cast keeps the low
    // eight bits: 23 * 11 + 3 = 256 becomes 0, and the last one, 344, becomes 88.
    for (int i = 0; i < 32; ++i) secret.append(char(i * 11 + 3));
    setCipherSecrets(CipherSecrets::fromBaseSecret(secret, "disk-label1", "xor-label1"));
  }
  QTemporaryDir dir;
};

// Public configurations written for the core by other people, read where they are kept.
TEST_F(ConfigCheck, PublicConfigurationsAreStoredAndReadBack) {
  const QDir samples(QStringLiteral(KS_SHARED_DATA_DIR "/configs"));
  const QStringList names = samples.entryList({QStringLiteral("*.yaml")}, QDir::Files, QDir::Name);
  // With no samples the loop would check nothing and still pass, so the test reports itself as
  // skipped.
  if (names.isEmpty()) GTEST_SKIP() << "no sample configurations at " << samples.path().toStdString();
  for (const QString& name : names) {
    QFile f(samples.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = f.readAll();
    const QString yaml = QString::fromUtf8(bytes);
    EXPECT_TRUE(isValidConfig(yaml)) << name.toStdString();
    EXPECT_EQ(decryptConfigBytes(bytes), bytes) << name.toStdString();  // imported as they are
    const QString path = QDir(dir.path()).filePath(name);
    EXPECT_NO_THROW(writeEncryptedConfigFile(path, yaml)) << name.toStdString();
    // Comparing inside EXPECT_TRUE makes a mismatch print the file's name and not two whole
    // configurations.
    EXPECT_TRUE(readDecryptedConfigFile(path) == yaml) << name.toStdString();
  }
}

TEST_F(ConfigCheck, TopLevelKeysDecide) {
  // One line is 63 characters, so twelve of them put 756 characters of comment ahead of the first
  // key.
  const QString header = QStringLiteral("# A profile template. Read the notes below before changing it.\n").repeated(12);
  QString providers = QStringLiteral("proxy-providers:\n");
  // A single arg() call fills both %1 marks, so the name and the path of an entry carry the same
  // number.
  for (int i = 0; i < 20; ++i)
    providers += QStringLiteral("  airport%1:\n    type: http\n    path: ./providers/airport%1.yaml\n").arg(i);
  struct Case {
    const char* what;
    QString text;
    bool valid;
  };
  // Accepted texts have a known key at the top level, however late it comes; refused ones show the
  // same words only in comments, nested mappings, list items, markup or links, or after a syntax
  // error. The non-ASCII header takes 14 bytes but 8 UTF-16 units a line, 70000 against 40000 in
  // total, so mixing up the two lengths would show. The 100000 open brackets must give a plain
  // false and not exhaust the stack.
  const Case cases[] = {
      {"keys at the top", QStringLiteral("mixed-port: 7890\nproxies: []\n"), true},
      {"long comment header", header + QStringLiteral("mixed-port: 7890\nrules:\n  - MATCH,DIRECT\n"), true},
      {"provider paths ahead of the keys", providers + QStringLiteral("proxies: []\nrules: []\n"), true},
      {"header of many pieces, not ASCII", QStringLiteral("# 注意 😀\n").repeated(5000) + QStringLiteral("rules: []\n"), true},
      {"document marker and mode", QStringLiteral("---\nmode: rule\n"), true},
      {"a listener port of its own", QStringLiteral("redir-port: 7892\n"), true},
      {"JSON object", QStringLiteral("{}"), true},
      {"plain words", QStringLiteral("hello world"), false},
      {"keys only in comments", QStringLiteral("# proxies: []\n# mixed-port: 7890\nname: sample\n"), false},
      {"keys only below the top level", QStringLiteral("dns:\n  port: 53\n  mode: fake-ip\n"), false},
      {"a list of mappings", QStringLiteral("- proxies: []\n- rules: []\n"), false},
      {"an HTML page", QStringLiteral("<html><body><p>port: 80</p><p>mode: rule</p></body></html>\n"), false},
      {"share links", QStringLiteral("ss://YWVzLTEyOC1nY206c2FtcGxl@127.0.0.1:8388#port:1\nvmess://eyJwb3J0IjoxfQ==\n"), false},
      {"broken YAML before any key", QStringLiteral("name: [unclosed\nproxies: []\n"), false},
      {"blank", QStringLiteral("  \n "), false},
      {"deep nesting", QStringLiteral("name: ") + QString(100000, u'['), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidConfig(c.text), c.valid) << c.what;

  // What is refused is never written; what passes is.
  const QString path = QDir(dir.path()).filePath("profile.yaml");
  // The only known key here is commented out, so the check fails, and the line after this one
  // proves that the refusal leaves no file behind.
  EXPECT_THROW(writeEncryptedConfigFile(path, QStringLiteral("# proxies: []\nname: sample\n")), StateError);
  EXPECT_FALSE(QFile::exists(path));
  // The header and twenty provider entries stand before proxies, so a check that looked only at
  // the beginning of the text would miss that key.
  const QString long_ = header + providers + QStringLiteral("proxies: []\n");
  writeEncryptedConfigFile(path, long_);
  EXPECT_TRUE(readDecryptedConfigFile(path) == long_);
}

}  // namespace
}  // namespace ks::storage
