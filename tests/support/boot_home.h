#pragma once
// The home a boot test starts the app in: the core's files with the native library, stored
// settings with a mixed port of the test's own, and the stand-ins' remote-configuration cipher.
#include "tests/support/core_home.h"
#include "tests/support/stored_settings.h"
#include <QDir>
#include <QString>

namespace kstest {

inline void prepareBootHome(const QString& dir, const char* hostlinkPath) {
  prepareCoreHome(dir, hostlinkPath);
  storeSettings(QDir(dir).filePath("data"), {});
  qputenv("KESTROVA_OSS_AES_KEY", "0123456789abcdef");
  qputenv("KESTROVA_OSS_AES_IV", "fedcba9876543210");
}

}  // namespace kstest
