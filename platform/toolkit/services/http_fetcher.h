#pragma once
// Downloads over http and https for images and other remote resources.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace tk {

// How much of a download has arrived; `total` is unknown until the server says it.
struct DownloadProgress {
  qint64 received = 0;
  std::optional<qint64> total;
};

// One download: the address, extra request headers, a progress callback (on the UI thread), and
// whether to go to the network even when the disk cache holds a fresh copy.
struct FetchRequest {
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
  std::function<void(const DownloadProgress&)> onProgress;
  bool refresh = false;
};

// What the disk cache holds for an address: its bytes and until when they are fresh (invalid when
// the server gave no time).
struct CachedDownload {
  QByteArray bytes;
  QDateTime freshUntil;
};

// Fetches bytes over http and https only (other schemes, and redirects to them, fail), at most
// `maxConcurrent` at a time with the rest queued in order, through a disk cache when a folder is
// given. A status outside 200-299, a network error or no answer within `timeout` (on the
// runtime's clock) fails the download with a "network" error. Owns its network manager; runs on
// the UI thread and must outlive the downloads it started.
class HttpFetcher {
 public:
  explicit HttpFetcher(QString cacheDir = {}, int maxConcurrent = 8);
  ~HttpFetcher();
  HttpFetcher(const HttpFetcher&) = delete;
  HttpFetcher& operator=(const HttpFetcher&) = delete;

  rt::Future<QByteArray> fetch(FetchRequest request);
  // The disk cache's copy of an address, at once; none without a cache or a copy.
  std::optional<CachedDownload> cached(const QUrl& url) const;
  // Whether the address may be fetched at all (http or https with a host).
  static bool allowed(const QUrl& url);
  int running() const { return running_; }
  int queued() const { return int(queue_.size()); }
  int maxConcurrent() const { return maxConcurrent_; }
  Duration timeout = ms(30000);

 private:
  struct Job;
  void startNext();
  void start(std::shared_ptr<Job> job);
  void finish(const std::shared_ptr<Job>& job);
  std::unique_ptr<QNetworkAccessManager> nam_;
  int maxConcurrent_;
  int running_ = 0;
  std::deque<std::shared_ptr<Job>> queue_;
  std::vector<std::shared_ptr<Job>> active_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tk
