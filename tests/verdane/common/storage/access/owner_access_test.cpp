#include "verdane/common/storage/access/owner_access.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ks::storage::access;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "ks-access-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

fs::path file(const fs::path& p, unsigned mode) {
  std::ofstream(p) << "secret";
  ::chmod(p.c_str(), mode);
  return p;
}

}  // namespace

TEST(OwnerAccess, FoldersAndFilesAreNarrowedToTheOwner) {
  TempDir t;
  // A folder is made with no moment of wider access, and an existing one is narrowed.
  ASSERT_EQ(createOwnerOnlyFolder((t.path / "new").string()), "");
  EXPECT_EQ(modeOf(t.path / "new"), 0700u);
  fs::create_directory(t.path / "old");
  ::chmod((t.path / "old").c_str(), 0755);
  ASSERT_EQ(createOwnerOnlyFolder((t.path / "old").string()), "");
  EXPECT_EQ(modeOf(t.path / "old"), 0700u);

  struct Case { const char* name; unsigned before; };
  for (const Case c : {Case{"world-readable", 0644}, Case{"world-writable", 0666}, Case{"group", 0640}, Case{"already", 0600}}) {
    const fs::path p = file(t.path / c.name, c.before);
    EXPECT_EQ(restrictToOwner(p.string(), Kind::file), "") << c.name;
    EXPECT_EQ(modeOf(p), 0600u) << c.name;
  }
}

TEST(OwnerAccess, LinksAreNotFollowedAndMissingFilesFail) {
  TempDir t;
  const fs::path shared = file(t.path / "shared.txt", 0644);
  fs::create_symlink(shared, t.path / "link");
  EXPECT_EQ(restrictToOwner((t.path / "link").string(), Kind::file), "");
  EXPECT_EQ(modeOf(shared), 0644u);
  EXPECT_NE(restrictToOwner((t.path / "missing").string(), Kind::file), "");
  EXPECT_NE(createOwnerOnlyFolder((t.path / "no/parent").string()), "");
}

// SQLite keeps its locks on a live database and its -shm file for as long as it is open; narrowing
// the file's access meanwhile (the core's start does) must leave them held.
TEST(OwnerAccess, NarrowingAFileKeepsTheLocksThisProcessHoldsOnIt) {
  TempDir t;
  const fs::path p = file(t.path / "database.sqlite", 0644);
  const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 128;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);

  ASSERT_EQ(restrictToOwner(p.string(), Kind::file), "");
  EXPECT_EQ(modeOf(p), 0600u);

  // Only another process sees the lock: the child asks for a write lock on the same byte.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int other = ::open(p.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 128;
    probe.l_len = 1;
    const bool held = other >= 0 && ::fcntl(other, F_GETLK, &probe) == 0 && probe.l_type == F_RDLCK;
    ::_exit(held ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the read lock was dropped";
  ::close(fd);
}
