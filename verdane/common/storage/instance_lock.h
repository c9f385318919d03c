#pragma once
// One running copy per data directory: an exclusive operating-system lock on a file (the data
// directory's lock file, AppPath::lockFilePath), held while the object lives. The system drops
// the lock when its process ends, so a lock file left by a process that is gone never blocks.
// The object owns the open file; it is not copyable.
#include <QString>
#include <optional>

namespace ks::storage {

class InstanceLock {
 public:
  explicit InstanceLock(QString path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this object holds the lock (taken now or earlier); false while another holder
  // has it. Never waits. Creates the file and its folder when missing; throws AppException
  // ("file_system") when they cannot be made or opened.
  bool tryAcquire();
  bool held() const;
  void release();
  // The process id that the holder wrote into the file; none when it cannot be read.
  std::optional<qint64> holderPid() const;
  const QString& path() const { return path_; }

 private:
  QString path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace ks::storage
