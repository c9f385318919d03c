/*
 * Guards a data directory with an exclusive, non-waiting operating-system lock on one file.
 * tryAcquire() creates the folder and file, takes the lock and keeps the open handle or
 * descriptor; that member alone decides held(), and release() closes it. Only a lock held
 * elsewhere gives false, while other failures throw. holderPid() reads the file by path and needs
 * no lock of its own.
 */
#include "verdane/common/storage/instance_lock.h"
#include "platform/base/errors.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace ks::storage {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
  throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot open the lock file %1: %2").arg(path, reason));
}

}  // namespace

InstanceLock::InstanceLock(QString path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() { release(); }

#ifdef _WIN32

bool InstanceLock::held() const { return handle_ != nullptr; }

bool InstanceLock::tryAcquire() {
  if (held()) return true;
  if (!QDir().mkpath(QFileInfo(path_).absolutePath())) fail(path_, QStringLiteral("its folder cannot be created"));
  // Full sharing lets a second opener get this far, so a conflict shows up at LockFileEx() as a
  // lock violation and not as a failed open.
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path_).utf16()), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) fail(path_, QStringLiteral("Windows error %1").arg(GetLastError()));
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at)) {
    // Read before CloseHandle(), which may replace the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (error == ERROR_LOCK_VIOLATION) return false;
    fail(path_, QStringLiteral("Windows error %1").arg(error));
  }
  handle_ = h;  // a locked range bars other readers too: holderPid() finds no id here
  return true;
}

void InstanceLock::release() {
  if (!handle_) return;
  CloseHandle(static_cast<HANDLE>(handle_));  // closing the handle drops the lock
  handle_ = nullptr;
}

#else

bool InstanceLock::held() const { return fd_ >= 0; }

bool InstanceLock::tryAcquire() {
  if (held()) return true;
  if (!QDir().mkpath(QFileInfo(path_).absolutePath())) fail(path_, QStringLiteral("its folder cannot be created"));
  const QByteArray native = QFile::encodeName(path_);
  // No O_TRUNC: the lock is not held yet, and truncating would wipe the holder's process id.
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the lock.
  const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fail(path_, QString::fromLocal8Bit(std::strerror(errno)));
  // flock, not fcntl: a second open description conflicts even inside this process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    fail(path_, QString::fromLocal8Bit(std::strerror(error)));
  }
  fd_ = fd;
  const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
  // Emptied first so that a shorter id leaves no digits of a longer one behind. A failed write is
  // ignored: the lock counts, the id is only information.
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
  return true;
}

void InstanceLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

#endif

// release() leaves the file's text in place, so the id may belong to an earlier holder. Empty or
// non-numeric content gives none.
std::optional<qint64> InstanceLock::holderPid() const {
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  bool ok = false;
  const qint64 pid = f.read(32).trimmed().toLongLong(&ok);
  if (!ok || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace ks::storage
