#pragma once
// Where tests leave the pictures they render, for a person to look at: KS_GALLERY_DIR, else a
// folder under the temporary folder. Nothing reads them back.
#include <QDir>
#include <QString>
#include <QtGlobal>

namespace kstest {

inline QString galleryRoot(const QString& fallback = QStringLiteral("kestrova-gallery")) {
  QString dir = qEnvironmentVariable("KS_GALLERY_DIR");
  if (dir.isEmpty()) dir = QDir::temp().filePath(fallback);
  QDir().mkpath(dir);
  return dir;
}

// A sub-folder of the gallery, made when missing.
inline QString galleryFolder(const QString& sub) {
  const QString dir = galleryRoot() + "/" + sub;
  QDir().mkpath(dir);
  return dir;
}

}  // namespace kstest
