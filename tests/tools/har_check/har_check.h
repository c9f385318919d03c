#pragma once
// Runs the pinned har-validator (HAR 1.2, this folder's npm project) on HAR files. The project is
// installed into the build tree by scripts/test.d/har-check.sh; a build tree without it runs that
// step first. Users define KS_PROJECT_DIR and KS_BUILD_ROOT.
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

namespace kstest {

inline QString harCheckDir() { return QStringLiteral(KS_BUILD_ROOT "/tests/tools/har_check"); }

// Empty when the validator is ready, else why not.
inline QString harCheckInstall() {
  QDir().mkpath(harCheckDir());
  QLockFile lock(harCheckDir() + QStringLiteral("/.install.lock"));
  lock.setStaleLockTime(0);
  if (!lock.lock()) return QStringLiteral("cannot lock the validator's folder");
  if (QFile::exists(harCheckDir() + QStringLiteral("/node_modules/har-validator/package.json"))) return {};
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(KS_BUILD_ROOT));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("bash"), {QStringLiteral(KS_PROJECT_DIR "/scripts/test.d/har-check.sh")});
  if (!p.waitForFinished(300000) || p.exitCode() != 0)
    return QStringLiteral("installing har-validator failed: ") + QString::fromUtf8(p.readAll());
  return {};
}

// Empty when every file is valid HAR 1.2, else the validator's report.
inline QString harCheckFailure(const QStringList& files) {
  if (QString why = harCheckInstall(); !why.isEmpty()) return why;
  const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  if (node.isEmpty()) return QStringLiteral("node is missing (scripts/packages.txt installs nodejs)");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NODE_PATH"), harCheckDir() + QStringLiteral("/node_modules"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(node, QStringList{QStringLiteral(KS_PROJECT_DIR "/tests/tools/har_check/check.js")} + files);
  if (!p.waitForFinished(60000)) return QStringLiteral("har-validator did not finish");
  const QString out = QString::fromUtf8(p.readAll());
  return p.exitCode() == 0 ? QString() : out;
}

}  // namespace kstest
