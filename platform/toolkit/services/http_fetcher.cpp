#include "platform/toolkit/services/http_fetcher.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include <QAbstractNetworkCache>
#include <QByteArray>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace tk {

struct HttpFetcher::Job {
  FetchRequest request;
  rt::Completer<QByteArray> done;
  QNetworkReply* reply = nullptr;
  rt::Timer idle;
  bool settled = false;
};

namespace {
std::exception_ptr networkError(const QString& message) {
  return std::make_exception_ptr(ks::AppException("network", message));
}
}  // namespace

HttpFetcher::HttpFetcher(QString cacheDir, int maxConcurrent)
    : nam_(std::make_unique<QNetworkAccessManager>()), maxConcurrent_(std::max(1, maxConcurrent)) {
  nam_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  if (!cacheDir.isEmpty()) {
    auto* cache = new QNetworkDiskCache(nam_.get());  // owned by the manager
    cache->setCacheDirectory(cacheDir);
    nam_->setCache(cache);
  }
}

HttpFetcher::~HttpFetcher() {
  *alive_ = false;
  queue_.clear();
  for (auto& job : active_) {
    if (!job->reply) continue;
    QObject::disconnect(job->reply, nullptr, nullptr, nullptr);
    job->reply->abort();
    job->reply->deleteLater();
    job->reply = nullptr;
  }
  active_.clear();
}

bool HttpFetcher::allowed(const QUrl& url) {
  QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

rt::Future<QByteArray> HttpFetcher::fetch(FetchRequest request) {
  auto job = std::make_shared<Job>();
  job->request = std::move(request);
  auto future = job->done.future();
  if (!allowed(job->request.url)) {
    job->done.completeError(networkError(
        QStringLiteral("Only http and https addresses are fetched: %1").arg(job->request.url.toDisplayString())));
    return future;
  }
  queue_.push_back(std::move(job));
  startNext();
  return future;
}

std::optional<CachedDownload> HttpFetcher::cached(const QUrl& url) const {
  QAbstractNetworkCache* cache = nam_->cache();
  if (!cache || !allowed(url)) return std::nullopt;
  QNetworkCacheMetaData meta = cache->metaData(url);
  if (!meta.isValid()) return std::nullopt;
  std::unique_ptr<QIODevice> data(cache->data(url));
  if (!data) return std::nullopt;
  return CachedDownload{data->readAll(), meta.expirationDate()};
}

void HttpFetcher::startNext() {
  while (running_ < maxConcurrent_ && !queue_.empty()) {
    auto job = std::move(queue_.front());
    queue_.pop_front();
    start(std::move(job));
  }
}

void HttpFetcher::start(std::shared_ptr<Job> job) {
  ++running_;
  active_.push_back(job);
  QNetworkRequest req(job->request.url);
  for (const auto& [name, value] : job->request.headers) req.setRawHeader(name, value);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                   job->request.refresh ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferCache);
  req.setMaximumRedirectsAllowed(10);
  QNetworkReply* reply = nam_->get(req);
  job->reply = reply;
  std::weak_ptr<Job> weak = job;
  auto fail = [this, weak](const QString& message) {
    auto j = weak.lock();
    if (!j || j->settled) return;
    j->settled = true;
    j->done.completeError(networkError(message));
    finish(j);
  };
  auto armIdle = [this, weak, fail] {
    auto j = weak.lock();
    if (!j) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    j->idle = rt::Timer::once(ms, [fail, url = j->request.url] {
      fail(QStringLiteral("No answer from %1").arg(url.toDisplayString()));
    });
  };
  armIdle();
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, fail](const QUrl& to) {
    // Follow only to http or https: a redirect may not reach local files or other schemes.
    if (allowed(to)) emit reply->redirectAllowed();
    else fail(QStringLiteral("Redirect to a refused address: %1").arg(to.toDisplayString()));
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [weak, armIdle](qint64 received, qint64 total) {
    auto j = weak.lock();
    if (!j || j->settled) return;
    armIdle();
    if (j->request.onProgress) {
      DownloadProgress p;
      p.received = received;
      if (total >= 0) p.total = total;
      j->request.onProgress(p);
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, weak, fail] {
    auto j = weak.lock();
    if (!j || j->settled) return;
    QNetworkReply* r = j->reply;
    if (r->error() != QNetworkReply::NoError) return fail(r->errorString());
    int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
      return fail(QStringLiteral("HTTP %1 from %2").arg(status).arg(j->request.url.toDisplayString()));
    QByteArray body = r->readAll();
    j->settled = true;
    j->done.complete(std::move(body));
    finish(j);
  });
}

void HttpFetcher::finish(const std::shared_ptr<Job>& job) {
  job->idle.cancel();
  if (QNetworkReply* r = job->reply) {
    job->reply = nullptr;
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    if (r->isRunning()) r->abort();
    r->deleteLater();
  }
  active_.erase(std::remove(active_.begin(), active_.end(), job), active_.end());
  --running_;
  // The next download starts in a later turn, not inside the reply's signal.
  rt::post([alive = alive_, this] {
    if (*alive) startNext();
  });
}

}  // namespace tk
