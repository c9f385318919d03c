#pragma once
// The app's stored settings, written before a test starts the product or boots it: with a mixed
// port of the test's own unless the settings name one, since the default port may be held by a
// product running beside the tests.
#include "tests/tools/canned_server.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kstest {

// Writes `config` as the settings of the data folder `dataDir` (made when missing).
inline void storeSettings(const QString& dataDir, QJsonObject config) {
  QJsonObject patch = config["patchClashConfig"].toObject();
  if (!patch.contains("mixed-port")) patch["mixed-port"] = int(freePort());
  config["patchClashConfig"] = patch;
  QDir().mkpath(dataDir);
  QFile prefs(QDir(dataDir).filePath("shared_preferences.json"));
  if (!prefs.open(QIODevice::WriteOnly)) return;
  prefs.write(QJsonDocument(QJsonObject{{"kestrov.config", QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}})
                  .toJson());
}

}  // namespace kstest
