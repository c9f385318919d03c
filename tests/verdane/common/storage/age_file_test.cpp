#include "verdane/common/storage/age_file.h"
#include "platform/base/errors.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::storage;

namespace {

// A file is age-encrypted when it opens with the whole armour header line; a cut header, the
// binary form, a header below a blank line and an empty file are not. An unreadable file fails.
TEST(AgeFiles, OnlyTheWholeArmourHeaderAtTheStartCounts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    QByteArray content;
    bool age;
  };
  const Case cases[] = {
      {"-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n-----END AGE ENCRYPTED FILE-----\n", true},
      {"-----BEGIN AGE ENCRYPTED FILE-----", true},
      {"-----BEGIN AGE ENCRYPTED FILE---", false},
      {"age-encryption.org/v1\n-> X25519 abc\n", false},
      {"\n-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.toStdString());
    EXPECT_EQ(isAgeArmored(c.content), c.age);
    const QString path = dir.filePath("profile.yaml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.content);
    f.close();
    EXPECT_EQ(isAgeEncrypted(path), c.age);
  }
  EXPECT_THROW(isAgeEncrypted(dir.filePath("missing.yaml")), AppException);
}

}  // namespace
