#pragma once
// CIDR range arithmetic for the VPN route list: route addresses minus excluded ranges, written as
// the fewest aligned blocks. Pure functions; the task form runs them on copies in a worker.
#include <QFuture>
#include <QStringList>

namespace ks {

// The routes minus the excluded ranges, as the fewest aligned CIDR blocks (IPv4 first, each
// family ascending). An item is "<address>/<prefix>" with blanks allowed around either part;
// host bits are cleared. An item that does not parse is dropped without a word. A
// family without any route item counts as its whole address space. Never fails.
QStringList subtractCidrs(const QStringList& routes, const QStringList& excludes);
// The same in a background worker over copies of both lists.
QFuture<QStringList> subtractCidrsTask(QStringList routes, QStringList excludes);

}  // namespace ks
