#pragma once
// The web engine's renderer processes a process started: on Linux the engine forks them from its
// zygote processes (its children of that type), and they keep the zygote's command line.
#include <QDir>
#include <QFile>
#include <map>
#include <set>

namespace kstest {

inline int webRendererProcesses(qint64 pid) {
  std::map<qint64, qint64> parent;
  std::set<qint64> zygotish;  // the zygotes and what they forked: all show the zygote's command line
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 p = entry.toLongLong(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(p)), cmdline(QStringLiteral("/proc/%1/cmdline").arg(p));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // The fields after the command name, which may hold spaces, in its brackets; a zombie (Z) no
    // longer counts.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    if (fields.value(0) == "Z") continue;
    parent[p] = fields.value(1).toLongLong();
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=zygote")) zygotish.insert(p);
  }
  int n = 0;
  for (const auto& [p, up] : parent)
    if (zygotish.count(up) && parent[up] == pid) ++n;
  return n;
}

}  // namespace kstest
