#pragma once
// What a road prints when the product's window does not show: where each of the product's
// threads stands (gdb, when installed) and the windows the X server holds, so that a stall seen
// once on a loaded machine can be told from a window the road failed to find.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace kstest {

inline QString runForReport(const QString& program, const QStringList& args, int ms) {
  if (QStandardPaths::findExecutable(program).isEmpty()) return program + QStringLiteral(": not installed\n");
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished(2000);
    return program + QStringLiteral(": no answer in %1 ms\n").arg(ms) + QString::fromLocal8Bit(p.readAll());
  }
  return QString::fromLocal8Bit(p.readAll());
}

inline std::string stallReport(qint64 pid) {
  QString out = QStringLiteral("-- the X server's windows:\n");
  out += runForReport(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK"}, 10000);
  out += runForReport(QStringLiteral("xwininfo"), {"-root", "-tree"}, 10000);
  if (pid > 0) {
    out += QStringLiteral("-- the product's threads:\n");
    out += runForReport(QStringLiteral("gdb"), {"-p", QString::number(pid), "-batch", "-ex", "thread apply all bt 30"}, 60000);
  }
  return out.toStdString();
}

}  // namespace kstest
