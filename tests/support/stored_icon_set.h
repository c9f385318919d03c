#pragma once
// An icon set stored in the app's database file as the app stores an imported one, for the roads
// and benchmarks of a start over stored sets.
#include "verdane/database/daos.h"
#include "verdane/database/database.h"

#include <QDateTime>
#include <QString>

namespace kstest {

// Stores a set of `count` icons named icon_0000000.svg ... at https://icons.example/glyphs/0000000.svg
// and so on (about 77 bytes each as stored), the first at `cover` when one is given, and closes the
// file. The stored size of its icons in bytes.
inline qint64 storeIconSet(const QString& file, int count, const QString& cover = {}) {
  ks::db::Database database(file);
  ks::IconSet set;
  set.id = 7001;
  set.name = QStringLiteral("Large");
  set.lastUpdateTime = QDateTime::currentDateTime();
  set.order = 0;
  set.icons.reserve(count);
  for (int i = 0; i < count; ++i) {
    const QString n = QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
    set.icons.append({QStringLiteral("icon_") + n + QStringLiteral(".svg"),
                      i == 0 && !cover.isEmpty() ? cover : QStringLiteral("https://icons.example/glyphs/") + n + QStringLiteral(".svg")});
  }
  database.iconSetsDao().put(set);
  const auto bytes = database.connection().scalar(QStringLiteral("SELECT length(CAST(icons AS BLOB)) FROM icon_sets"));
  return bytes ? std::get<int64_t>(*bytes) : 0;
}

}  // namespace kstest
