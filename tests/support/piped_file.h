#pragma once
// A picked file that is read while the test watches the UI thread: a named pipe that a writer
// thread fills with the content, the first half at once and the rest only once the UI thread (a
// timer of the thread that made the file) has ticked a few times, or after 10 s without. Whether
// the UI thread answered while its reader stood in the middle of the file is `answeredMidway()`.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kstest {

class PipedFile {
 public:
  PipedFile(const QString& path, QByteArray content) : path_(path) {
    std::signal(SIGPIPE, SIG_IGN);  // a reader that gives up must not end the test
    ok_ = mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (!ok_) return;
    QObject::connect(&ticker_, &QTimer::timeout, [this] { ++ticks_; });
    ticker_.start(5);
    writer_ = std::thread([this, content = std::move(content)] { write(content); });
  }
  ~PipedFile() {
    if (!ok_) return;
    // A writer still waiting for its reader is let go by a reader that reads nothing.
    const int unblock = open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    if (unblock >= 0) close(unblock);
    unlink(QFile::encodeName(path_).constData());
  }
  PipedFile(const PipedFile&) = delete;
  PipedFile& operator=(const PipedFile&) = delete;

  bool ok() const { return ok_; }
  bool answeredMidway() const { return answered_; }
  // The writer has handed over everything and closed its end.
  bool written() const { return written_; }

 private:
  void write(const QByteArray& content) {
    const int fd = open(QFile::encodeName(path_).constData(), O_WRONLY);
    if (fd < 0) return;
    const qsizetype half = content.size() / 2;
    writeAll(fd, content.constData(), half);
    const int at = ticks_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ticks_ < at + 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    answered_ = ticks_ >= at + 3;
    writeAll(fd, content.constData() + half, content.size() - half);
    close(fd);
    written_ = true;
  }
  static void writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size_t(size));
      if (n <= 0) return;
      data += n;
      size -= n;
    }
  }

  QString path_;
  bool ok_ = false;
  QTimer ticker_;
  std::atomic<int> ticks_{0};
  std::atomic<bool> answered_{false}, written_{false};
  std::thread writer_;
};

}  // namespace kstest
