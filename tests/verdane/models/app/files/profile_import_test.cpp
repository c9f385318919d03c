/*
 * Checks how a profile file is read for import, both by the direct call and by the task that
 * returns a future. Files are made in a temporary directory, and each refusal must arrive as a
 * MessageException whose text names the path and the reason. The task is held on a named pipe to
 * show that the caller gets its future back before the data exists.
 */
#include "verdane/models/app/files/profile_files.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks::files {
namespace {

TEST(ProfileImportFile, RefusalsSayWhy) {
  QTemporaryDir dir;
  // The mode is set after the content is written and closed, so a file can end up without read
  // permission and still have been filled.
  auto file = [&](const QString& name, const QByteArray& bytes, QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    f.setPermissions(mode);
    return path;
  };
  QDir(dir.path()).mkdir("folder");
  struct Case {
    const char* what;
    QString path;
    QString reason;
  };
  QList<Case> cases = {
      {"missing", dir.filePath("missing.yaml"), "there is no such file"},
      {"folder", dir.filePath("folder"), "it is a folder, not a file"},
      {"empty", file("empty.yaml", {}), "the file is empty"},
      {"blank", file("blank.yaml", " \n\t\n"), "the file is empty"},
  };
  // The superuser reads every file, whatever its mode.
  if (::geteuid() != 0) cases.append({"unreadable", file("locked.yaml", "mode: rule\n", QFile::WriteOwner), "permission denied"});
  for (const auto& c : cases) {
    try {
      readProfileImportFile(c.path);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const MessageException& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Cannot import %1: %2").arg(c.path, c.reason)) << c.what;
    }
  }
  EXPECT_EQ(readProfileImportFile(file("ok.yaml", "proxies: []\n")), QByteArray("proxies: []\n"));
}

// The task reads in a worker: a pipe with no writer yet holds the worker, not the caller, and
// what it reads and what it refuses are those of the plain read.
TEST(ProfileImportFile, TheTaskReadsInAWorkerWithTheSameAnswers) {
  QTemporaryDir dir;
  const QString pipe = dir.filePath("slow.yaml");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  QFuture<QByteArray> reading = readProfileImportFileTask(pipe);
  EXPECT_FALSE(reading.isFinished());
  {
    // Opening a pipe for writing meets the reader waiting in the worker. The inner scope matters:
    // leaving it closes the writer, which gives the reader its end of file, and without that
    // result() would wait forever.
    QFile writer(pipe);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write("mode: rule\n");
  }
  EXPECT_EQ(reading.result(), QByteArray("mode: rule\n"));
  const QString missing = dir.filePath("missing.yaml");
  QFuture<QByteArray> refused = readProfileImportFileTask(missing);
  try {
    (void)refused.result();
    ADD_FAILURE() << "accepted";
  } catch (const MessageException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Cannot import %1: there is no such file").arg(missing));
  }
}

}  // namespace
}  // namespace ks::files
