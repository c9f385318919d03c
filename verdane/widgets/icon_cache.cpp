/*
 * Keeps icon bytes in memory under a byte budget and fetches icon files over the network into one
 * folder. The two caches share no state: the first pairs a list in order of use with an index of
 * iterators into it, the second runs downloads through a queue. There an accepted job waits for
 * startNext, is sent by start and ends in finish, which stores the body, completes the future and
 * lets the next job run.
 */
#include "verdane/widgets/icon_cache.h"
#include "verdane/models/app/files/proxy_factory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslError>

#include <algorithm>

namespace ks::widgets {

// ---- IconBytesCache

qint64 IconBytesCache::costOf(const std::optional<QByteArray>& bytes) { return bytes ? bytes->size() : 0; }

std::optional<std::optional<QByteArray>> IconBytesCache::read(const QString& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  // Splicing relinks the node without moving it, so the iterator held in index_ stays valid.
  entries_.splice(entries_.end(), entries_, it->second);
  return it->second->bytes;
}

void IconBytesCache::write(const QString& key, std::optional<QByteArray> bytes) {
  remove(key);
  const qint64 cost = costOf(bytes);
  if (cost > budget_) return;
  entries_.push_back({key, std::move(bytes), cost});
  index_[key] = std::prev(entries_.end());
  total_ += cost;
  // The new entry fits alone, since a larger one returned above, so the loop stops before dropping
  // it. With a budget of 10 and entries of 6 and 3, writing 4 makes 13; dropping the 6 leaves 7.
  while (total_ > budget_ && !entries_.empty()) {
    total_ -= entries_.front().cost;
    index_.erase(entries_.front().key);
    entries_.pop_front();
  }
}

void IconBytesCache::remove(const QString& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return;
  total_ -= it->second->cost;
  entries_.erase(it->second);
  index_.erase(it);
}

// ---- IconFileCache

struct IconFileCache::Job {
  QString url;
  rt::Completer<std::optional<CachedIconFile>> done;
  QNetworkReply* reply = nullptr;
  rt::Timer timeout;
  // Late replies and the timeout test this, so that a job completes and gives back its slot once.
  bool finished = false;
};

IconFileCache::IconFileCache(Options options, QNetworkAccessManager* network)
    : options_(std::move(options)), network_(network) {
  if (!network_) {
    ownNetwork_ = std::make_unique<QNetworkAccessManager>();
    network_ = ownNetwork_.get();
  }
  if (options_.proxyFor) network_->setProxyFactory(files::chooserProxyFactory(options_.proxyFor));
  if (!options_.folder.isEmpty()) QDir().mkpath(options_.folder);
}

// The callbacks test whether alive_ has expired, not its value. It is declared last and so
// destroyed first, before an owned manager takes its replies down. Jobs still queued answer none.
IconFileCache::~IconFileCache() {
  *alive_ = false;
  for (auto& job : queue_) job->done.complete(std::nullopt);
}

QString IconFileCache::fileNameFor(const QString& url) {
  return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool IconFileCache::allowed(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https") return false;
  const QString host = url.host().toLower();
  if (host.isEmpty()) return false;
  if (host == "localhost" || host.endsWith(".localhost")) return false;
  QHostAddress address;
  if (address.setAddress(host)) {
    if (address.isLoopback() || address.isLinkLocal() || address.isNull()) return false;
    if (address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6)) return false;
    bool mapped = false;
    QHostAddress v4(address.toIPv4Address(&mapped));
    if (mapped && (v4.isLoopback() || v4.isLinkLocal() || v4 == QHostAddress(QHostAddress::AnyIPv4))) return false;
  }
  return true;
}

std::optional<CachedIconFile> IconFileCache::lookUp(const QString& url) const {
  if (options_.folder.isEmpty()) return std::nullopt;
  const QFileInfo info(QDir(options_.folder).filePath(fileNameFor(url)));
  if (!info.isFile()) return std::nullopt;
  // A stale file is still returned; comparing freshUntil with the present is left to the caller.
  return CachedIconFile{info.absoluteFilePath(), info.lastModified().addSecs(options_.maxAgeSeconds)};
}

rt::Future<std::optional<CachedIconFile>> IconFileCache::download(const QString& url) {
  auto job = std::make_shared<Job>();
  job->url = url;
  auto future = job->done.future();
  if (!allowed(QUrl(url)) || options_.folder.isEmpty()) {
    job->done.complete(std::nullopt);
    return future;
  }
  queue_.push_back(job);
  startNext();
  return future;
}

void IconFileCache::startNext() {
  while (running_ < options_.maxConcurrent && !queue_.empty()) {
    auto job = queue_.front();
    queue_.pop_front();
    start(job);
  }
}

void IconFileCache::start(const std::shared_ptr<Job>& job) {
  ++running_;
  peak_ = std::max(peak_, running_);
  QNetworkRequest request{QUrl(job->url)};
  // With this policy Qt waits at each redirect until redirectAllowed is emitted, so a hop passes
  // allowed before it is requested.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  if (options_.trustedRoots) files::trustRoots(request, options_.trustedRoots());
  QNetworkReply* reply = network_->get(request);
  job->reply = reply;
  std::weak_ptr<bool> alive = alive_;
  const qint64 cap = options_.maxBytes;
  auto fail = [this, job, alive] {
    if (alive.expired() || job->finished) return;
    finish(job, std::nullopt);
  };
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, fail](const QUrl& target) {
    if (allowed(target)) emit reply->redirectAllowed();
    else fail();
  });
  if (const auto& accept = options_.acceptBadCertificate)
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, accept](const QList<QSslError>& errors) {
      const QSslCertificate certificate = errors.isEmpty() ? QSslCertificate() : errors.first().certificate();
      const QUrl at = reply->url();
      if (accept(certificate, at.host(), at.port(at.scheme() == QLatin1String("https") ? 443 : 80))) reply->ignoreSslErrors();
    });
  // A declared length over the cap ends the job early; downloadProgress covers answers that
  // declare none.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, fail] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > cap) fail();
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [cap, fail](qint64 received, qint64) {
    if (received > cap) fail();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, job, reply, alive, cap] {
    if (alive.expired() || job->finished) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) return finish(job, std::nullopt);
    QByteArray body = reply->readAll();
    if (body.size() > cap || !allowed(reply->url())) return finish(job, std::nullopt);
    finish(job, std::move(body));
  });
  // The timer covers the whole transfer and starts here, so time spent in the queue does not
  // count.
  job->timeout = rt::Timer::once(options_.timeout, fail);
}

void IconFileCache::finish(const std::shared_ptr<Job>& job, std::optional<QByteArray> body) {
  job->finished = true;
  job->timeout.cancel();
  if (QNetworkReply* reply = job->reply) {
    job->reply = nullptr;
    // Aborting emits finished, so the signals are cut before it. The reply is deleted later
    // because this may run inside one of its own signals.
    reply->disconnect();
    if (reply->isRunning()) reply->abort();
    reply->deleteLater();
  }
  --running_;
  std::optional<CachedIconFile> file;
  if (body) file = store(job->url, *body);
  job->done.complete(std::move(file));
  startNext();
}

std::optional<CachedIconFile> IconFileCache::store(const QString& url, const QByteArray& body) {
  const QString path = QDir(options_.folder).filePath(fileNameFor(url));
  QSaveFile out(path);
  // QSaveFile replaces the target only on commit, so a failed write leaves the earlier file as it
  // was.
  if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit()) return std::nullopt;
  // Pruning lists the whole folder, so it runs on writes 64, 128 and so on; in between the count
  // may pass maxEntries.
  if (++writes_ % 64 == 0) prune();
  return lookUp(url);
}

// Age is the time of writing, not of last use, and any file in the folder counts, so nothing else
// should be kept there.
void IconFileCache::prune() {
  QDir dir(options_.folder);
  QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time);  // newest first
  for (qsizetype i = options_.maxEntries; i < files.size(); ++i) QFile::remove(files[i].absoluteFilePath());
}

}  // namespace ks::widgets
