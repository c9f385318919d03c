/*
 * Detects armoured age content by its first bytes, in memory or at the start of a file.
 */
#include "verdane/common/storage/age_file.h"
#include "platform/base/errors.h"
#include <QFile>

namespace ks::storage {

namespace {
const QByteArray& ageHeader() {
  static const QByteArray header("-----BEGIN AGE ENCRYPTED FILE-----");
  return header;
}
}  // namespace

bool isAgeArmored(const QByteArray& bytes) { return bytes.startsWith(ageHeader()); }

bool isAgeEncrypted(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw AppException("file_read_failed", QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  // Reads no more than the header's length; a shorter file yields fewer bytes and so false.
  return isAgeArmored(file.read(ageHeader().size()));
}

}  // namespace ks::storage
