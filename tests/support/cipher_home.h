#pragma once
// Fresh cipher secrets written to "cipher.json" in a test's folder, for the app and the core
// started with KESTROVA_CIPHER_SETTINGS pointing at it.
#include "verdane/common/storage/config_cipher.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace kstest {

// Wrap calls in ASSERT_NO_FATAL_FAILURE: a failed write ends the helper, not the test.
inline void writeFreshCipherSecrets(const QString& dir, ks::storage::CipherSecrets* written = nullptr) {
  QByteArray secret(32, '\0');
  for (auto& b : secret) b = char(QRandomGenerator::global()->bounded(256));
  const auto secrets = ks::storage::CipherSecrets::fromBaseSecret(secret, "disk-label1", "xor-label1");
  QFile f(QDir(dir).filePath("cipher.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(secrets.toJson());
  if (written) *written = secrets;
}

}  // namespace kstest
