/*
 * Covers the helpers that decide where data lies and how it is read: a value computed once and
 * shared between threads, the paths below the home folder, and a background read of a text file.
 * The concurrency test holds the producer back with a semaphore to get many readers onto one run.
 * The path tests move the home folder by override and by environment variable. The reading tests
 * keep a missing file, an empty one and a malformed one apart.
 */
#include "platform/base/errors.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/background.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/resolve_once.h"
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

namespace ks::storage {
namespace {

TEST(ResolveOnce, ConcurrentFirstReadersShareOneRun) {
  std::atomic<int> runs{0};
  QSemaphore release;
  // The producer's future stays open until released, so every reader arrives while it runs.
  ResolveOnce<QString> once([&] {
    ++runs;
    return runInBackground([&release] {
      release.acquire();
      return QStringLiteral("/data");
    });
  });
  // Building the object must not start the producer; only the first read does.
  EXPECT_FALSE(once.started());
  QThreadPool readers;
  // Eight threads let the eight readers wait in valueNow at the same time; with fewer, some could
  // not begin until others had finished.
  readers.setMaxThreadCount(8);
  std::atomic<int> agreed{0};
  for (int i = 0; i < 8; ++i)
    readers.start([&] {
      if (once.valueNow() == QLatin1String("/data")) ++agreed;
    });
  while (!once.started()) QThread::yieldCurrentThread();
  // One release serves exactly one acquire, so a second run of the producer would wait on an empty
  // semaphore.
  release.release();
  readers.waitForDone();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(agreed.load(), 8);
  EXPECT_EQ(once.valueNow(), QStringLiteral("/data"));
  EXPECT_EQ(runs.load(), 1);
}

struct FailureCase {
  const char* what;
  bool throwsDirectly;  // the producer throws instead of returning a failed future
};
// GoogleTest finds this function by its name and prints the case's text where it would otherwise
// dump raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class ResolveOnceFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ResolveOnceFailure, FailedRunStaysFailed) {
  int runs = 0;
  const bool direct = GetParam().throwsDirectly;
  ResolveOnce<QString> once([&]() -> QFuture<QString> {
    // The count goes up before either kind of failure, so a producer that throws is counted as
    // well.
    ++runs;
    if (direct) throw AppException("file_system", "no folder");
    // now() wraps the function into a producer that is called at once, and the exception ends up
    // in the returned future instead of leaving this lambda.
    return ResolveOnce<QString>::now([]() -> QString { throw AppException("file_system", "no folder"); })();
  });
  // Each of the three reads throws, but runs stays at 1: the failure is kept like a value and the
  // producer is not tried again.
  for (int i = 0; i < 3; ++i) EXPECT_THROW(once.valueNow(), AppException);
  EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ResolveOnceFailure,
                         ::testing::Values(FailureCase{"failed future", false}, FailureCase{"producer throws", true}));

TEST(AppPathRoots, OverridesWinAndLayoutHangsOffTheHome) {
  QTemporaryDir dir;
  AppPath paths;
  paths.setHomeDirOverride(dir.path());
  EXPECT_EQ(paths.homeDirPath(), dir.path());
  EXPECT_EQ(paths.databasePath(), QDir(dir.path()).filePath("database.sqlite"));
  // The id 999999 is special: its file has a fixed name and the ending .dat, while other ids give
  // "<id>.yaml".
  EXPECT_EQ(paths.getProfilePathForId(999999), QDir(dir.path()).filePath("profiles/cf7a2b91e3d4086f.dat"));
  EXPECT_EQ(paths.getProfilePath("abc"), QDir(dir.path()).filePath("profiles/abc.yaml"));
  EXPECT_TRUE(paths.tempFilePath().startsWith(QDir::tempPath()));
  EXPECT_NE(paths.tempFilePath(), paths.tempFilePath());
  // "temp" and a unique id: microseconds (not milliseconds padded with zeros) and eight letters.
  const QString name = QFileInfo(paths.tempFilePath()).fileName();
  ASSERT_TRUE(name.startsWith("temp"));
  const QString id = name.mid(4);
  for (QChar c : id.right(8)) EXPECT_TRUE(c >= 'a' && c <= 'z');
  bool digits = false;
  id.left(id.size() - 8).toLongLong(&digits);
  EXPECT_TRUE(digits);
  bool submillisecond = false;
  // A true microsecond count ends in 000 about once in a thousand names, so one name proves
  // little. The loop stops at the first other ending; milliseconds padded with zeros would fail
  // all 50 tries.
  for (int i = 0; i < 50 && !submillisecond; ++i) {
    const QString n = QFileInfo(paths.tempFilePath()).fileName();
    // The 12 characters taken off are the 4 of "temp" and the 8 letters at the end, which leaves
    // only the digits.
    submillisecond = !n.mid(4, n.size() - 12).endsWith("000");
  }
  EXPECT_TRUE(submillisecond) << "the time part is in microseconds";
  EXPECT_TRUE(paths.updateDirPath().endsWith("/update"));
  EXPECT_FALSE(paths.downloadDirPath().isEmpty());
  qputenv("KESTROVA_HOME", QDir(dir.path()).filePath("env").toLocal8Bit());
  // An empty override clears the earlier one, so the environment variable set above now decides.
  // Once that is unset too, a default folder must still be found.
  paths.setHomeDirOverride({});
  EXPECT_EQ(paths.homeDirPath(), QDir(dir.path()).filePath("env"));
  qunsetenv("KESTROVA_HOME");
  EXPECT_FALSE(paths.homeDirPath().isEmpty());
}

TEST(AppPathRoots, FileNamePathsRefuseIdsThatLeaveTheirFolder) {
  QTemporaryDir dir;
  AppPath paths;
  paths.setHomeDirOverride(dir.path());
  // Besides separators and "..", a dot, a space and an empty id are refused, so an id cannot bring
  // its own file ending either.
  const QStringList bad{"../x", "..", "a/b", "a\\b", "/etc/passwd", "x.yaml", "", "a b", "../../42"};
  for (const auto& id : bad) {
    EXPECT_THROW(paths.getProfilePath(id), ArgumentError) << id.toStdString();
    EXPECT_THROW(paths.getScriptPath(id), ArgumentError) << id.toStdString();
    EXPECT_THROW(paths.getProviderCachePath(id), ArgumentError) << id.toStdString();
  }
  // The text "42" and the number 42 must lead to the same file, since both forms name one profile.
  EXPECT_EQ(paths.getProfilePath("42"), paths.getProfilePathForId(42));
  EXPECT_EQ(paths.getProfilePath("a-b_1"), QDir(dir.path()).filePath("profiles/a-b_1.yaml"));
}

struct ReadCase {
  const char* what;
  std::optional<QByteArray> bytes;  // none: no file
  std::optional<QString> expected;  // none: no text
  bool fails;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ReadTextFileTask : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTextFileTask, ReadsUtf8OrNothing) {
  const auto& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  // The inner scope closes the file and so flushes the bytes before the read begins.
  if (c.bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(*c.bytes);
  }
  QFuture<std::optional<QString>> task = readTextFileTask(path);
  if (c.fails) {
    EXPECT_THROW(task.waitForFinished(), FormatError);
    return;
  }
  // The optionals are compared as they are, so no file (no value) and an empty file (an empty
  // text) do not count as equal.
  EXPECT_EQ(task.result(), c.expected);
}

// In the malformed case C3 announces a second byte but 28 is not a continuation byte, and FF never
// occurs in UTF-8. The cut case ends after E2 9C, one byte short of the three-byte character that
// the valid case has in full.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadTextFileTask,
    ::testing::Values(ReadCase{"missing file gives none", std::nullopt, std::nullopt, false},
                      ReadCase{"empty file gives empty text", QByteArray(), QString(), false},
                      ReadCase{"UTF-8 text", QByteArray("h\xc3\xa9 \xe2\x9c\x93"), QString::fromUtf8("h\xc3\xa9 \xe2\x9c\x93"),
                               false},
                      ReadCase{"malformed UTF-8 fails", QByteArray("ok \xc3\x28 \xff"), std::nullopt, true},
                      ReadCase{"cut multibyte sequence fails", QByteArray("abc\xe2\x9c"), std::nullopt, true}));

}  // namespace
}  // namespace ks::storage
