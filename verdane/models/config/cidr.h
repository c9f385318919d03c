#pragma once
// CIDR range arithmetic for the VPN route list.
#include <QFuture>
#include <QStringList>

namespace ks {

// The routes minus the excluded ranges, as the fewest aligned CIDR blocks (IPv4 first, each
// family ascending). Unparsable items are ignored; a family without any route item counts as
// its whole address space. Never fails.
QStringList subtractCidrs(const QStringList& routes, const QStringList& excludes);
// The same in a background worker.
QFuture<QStringList> subtractCidrsTask(QStringList routes, QStringList excludes);

}  // namespace ks
