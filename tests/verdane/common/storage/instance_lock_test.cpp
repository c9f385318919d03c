/*
 * Checks that a lock file lets in one holder at a time, between two objects of one process as well
 * as between two processes. It also covers taking over the file of a process that has ended, and
 * the error for a place where no lock can be made. The tests use the same path inside a new
 * temporary folder.
 */
#include "tests/support/qt_loop.h"
#include "platform/base/errors.h"
#include "verdane/common/storage/instance_lock.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ks::storage {
namespace {

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override { kstest::app(); }
  // The folder "data" is not made here, so taking the lock has to create it; the last test puts a
  // plain file in its place.
  QString lockPath() const { return QDir(dir.path()).filePath("data/Kestrova.lock"); }
  QTemporaryDir dir;
};

TEST_F(InstanceLockTest, OneHolderAtATime) {
  InstanceLock first(lockPath()), second(lockPath());
  ASSERT_TRUE(first.tryAcquire());
  // Asking again while holding the lock succeeds but is not counted: the single release below is
  // enough to let the second object in.
  EXPECT_TRUE(first.tryAcquire());
  EXPECT_FALSE(second.tryAcquire());
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.holderPid(), QCoreApplication::applicationPid());
  first.release();
  EXPECT_TRUE(second.tryAcquire());
  EXPECT_FALSE(first.tryAcquire());
}

// Another process holds the lock while it runs; once it is gone, without releasing, the lock
// file it left is taken over.
TEST_F(InstanceLockTest, LockOfAnotherProcessHoldsUntilItIsGone) {
  // The child reports through ready once it has tried the lock, and waits on finish until the
  // parent has made its checks.
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock lock(lockPath());
    const char ok = lock.tryAcquire() ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(finish[0], &c, 1);
    ::_exit(0);  // no release: the system drops the lock
  }
  char ok = 0;
  // This read blocks until the child has answered, so the parent cannot try the lock first.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  InstanceLock lock(lockPath());
  EXPECT_FALSE(lock.tryAcquire());
  EXPECT_EQ(lock.holderPid(), qint64(child));
  (void)!::write(finish[1], "x", 1);
  int status = 0;
  // Waiting also reaps the child, after which its pid no longer names a process and the lock
  // counts as abandoned.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The file must still be there, or the next line would show a new lock and not a takeover.
  ASSERT_TRUE(QFile::exists(lockPath()));
  EXPECT_TRUE(lock.tryAcquire());
  EXPECT_EQ(lock.holderPid(), QCoreApplication::applicationPid());
  // The child had its own copies of these descriptors, so the parent closes all four of its own.
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

TEST_F(InstanceLockTest, UnusablePlaceIsAnError) {
  QFile blocker(QDir(dir.path()).filePath("data"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  InstanceLock lock(lockPath());
  try {
    lock.tryAcquire();
    FAIL() << "a lock under a plain file was taken";
  } catch (const AppException& e) {
    EXPECT_EQ(e.code(), "file_system");
    EXPECT_TRUE(e.message().contains(lockPath())) << e.message().toStdString();
  }
}

}  // namespace
}  // namespace ks::storage
