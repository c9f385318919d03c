/*
 * Empties a directory entry by entry, sparing one path, and gathers the names that could not be
 * deleted, so that one failure does not stop the rest.
 */
#include "verdane/app/app_data.h"
#include "platform/base/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace ks {

void clearDataDirectory(const QString& dir, const QString& keep) {
  const QDir root(dir);
  if (!root.exists()) return;
  // Made absolute so that it can equal an entry's absolute path below; an empty `keep` spares
  // nothing.
  const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
  QStringList stayed;
  // Hidden and System are needed to list dot files and broken links as well.
  const QFileInfoList entries =
      root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& e : entries) {
    if (!kept.isEmpty() && e.absoluteFilePath() == kept) continue;
    // A link goes as a link: what it points to is not the app's.
    const bool gone = e.isDir() && !e.isSymLink() ? QDir(e.absoluteFilePath()).removeRecursively()
                                                  : QFile::remove(e.absoluteFilePath());
    if (!gone) stayed << e.fileName();
  }
  if (!stayed.isEmpty())
    throw AppException(QStringLiteral("io"), QStringLiteral("Cannot delete %1 in %2").arg(stayed.join(QStringLiteral(", ")), dir));
}

}  // namespace ks
