#pragma once
// The caches behind target icons: a least-recently-used byte cache with a byte budget, and a
// file cache of downloaded icons on QtNetwork that answers from disk and refreshes stale files.
#include "platform/runtime/runtime.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

class QNetworkAccessManager;
class QNetworkReply;

namespace ks::widgets {

// Keys to bytes (or to a remembered absence) in least-recently-used order under a budget of the
// bytes held.
class IconBytesCache {
 public:
  static constexpr qint64 kDefaultBudget = 16 * 1024 * 1024;
  explicit IconBytesCache(qint64 budget = kDefaultBudget) : budget_(budget) {}
  // The entry, made the most recent; none when the key is not held. A held absence is an
  // optional holding none.
  std::optional<std::optional<QByteArray>> read(const QString& key);
  // Stores as the most recent and drops the oldest past the budget; an entry larger than the
  // whole budget is not stored (and the key's old entry is gone).
  void write(const QString& key, std::optional<QByteArray> bytes);
  void remove(const QString& key);
  // Membership without touching the order.
  bool contains(const QString& key) const { return index_.count(key) != 0; }
  qint64 total() const { return total_; }
  qint64 budget() const { return budget_; }
  int count() const { return int(entries_.size()); }

 private:
  struct Entry {
    QString key;
    std::optional<QByteArray> bytes;
    qint64 cost;
  };
  // The byte length; an absence costs nothing.
  static qint64 costOf(const std::optional<QByteArray>& bytes);
  qint64 budget_;
  qint64 total_ = 0;
  std::list<Entry> entries_;  // oldest first
  std::unordered_map<QString, std::list<Entry>::iterator> index_;
};

// A downloaded icon on disk and until when it counts as fresh.
struct CachedIconFile {
  QString path;
  QDateTime freshUntil;
};

// Downloaded icons in one folder, each under the SHA-256 of its URL. Downloads go over http and
// https only, never to loopback, link-local or unspecified hosts (redirects included), at most
// `maxConcurrent` at once with the rest queued; bodies over `maxBytes` and answers slower than
// `timeout` fail. Files are written atomically; past `maxEntries` the oldest go. Runs on the UI
// thread; owns its network manager unless one is given, and must outlive its downloads.
class IconFileCache {
 public:
  struct Options {
    QString folder;
    int maxConcurrent = 8;
    // Above the byte cache's budget: an icon too large to be kept is still shown.
    qint64 maxBytes = 64 * 1024 * 1024;
    qint64 maxAgeSeconds = 7 * 24 * 3600;
    int maxEntries = 2000;
    rt::Millis timeout = 30000;
    // The app's rules for its own connections: the proxy directive for a URL ("DIRECT", or
    // "PROXY [user:password@]host:port") and whether a certificate that failed verification is
    // accepted. Unset: direct connections, and the platform's refusal of such a certificate.
    std::function<QString(const QUrl&)> proxyFor;
    std::function<bool(const QSslCertificate&, const QString& host, int port)> acceptBadCertificate;
    // Roots trusted beside the system's, as the app's other clients trust them.
    std::function<QList<QSslCertificate>()> trustedRoots;
  };
  explicit IconFileCache(Options options, QNetworkAccessManager* network = nullptr);
  ~IconFileCache();
  IconFileCache(const IconFileCache&) = delete;
  IconFileCache& operator=(const IconFileCache&) = delete;

  // The file held for `url`, from the disk at once; none when there is none.
  std::optional<CachedIconFile> lookUp(const QString& url) const;
  // Fetches `url` into the cache; none when it is refused or fails.
  rt::Future<std::optional<CachedIconFile>> download(const QString& url);
  // http or https with a host that is not loopback, link-local or unspecified.
  static bool allowed(const QUrl& url);
  // The file name of a URL: its SHA-256 in hexadecimal.
  static QString fileNameFor(const QString& url);
  int running() const { return running_; }
  int queued() const { return int(queue_.size()); }
  int peakRunning() const { return peak_; }
  const Options& options() const { return options_; }

 private:
  struct Job;
  void startNext();
  void start(const std::shared_ptr<Job>& job);
  void finish(const std::shared_ptr<Job>& job, std::optional<QByteArray> body);
  std::optional<CachedIconFile> store(const QString& url, const QByteArray& body);
  void prune();
  Options options_;
  std::unique_ptr<QNetworkAccessManager> ownNetwork_;
  QNetworkAccessManager* network_;
  int running_ = 0, peak_ = 0, writes_ = 0;
  std::deque<std::shared_ptr<Job>> queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ks::widgets
