#pragma once
// Captured HTTP traffic as the core reports it: one exchange and one body.
#include "verdane/common/base/ordered.h"
#include "verdane/common/base/value.h"
#include <QDateTime>
#include <QStringList>

namespace ks {

// One captured body: Base64 data, whether only its start was kept, and the content
// encoding still applied (empty when the core decoded it).
struct MitmBody {
  QString data;
  bool truncated = false;
  QString encoding;
};

using MitmHeaders = OrderedMap<QString, QStringList>;

struct MitmExchange {
  qint64 id = 0;
  QDateTime start;
  qint64 duration = 0;
  qint64 ttfb = 0;
  QString method;
  QString url;
  QString proto;
  QString connection;
  int status = 0;
  qint64 requestSize = 0;
  qint64 responseSize = 0;
  MitmHeaders requestHeader;
  MitmHeaders responseHeader;
};

}  // namespace ks
