#pragma once
// Downloads of subscription, script and other remote files. The client sits behind a small
// interface so that callers can be served from elsewhere (tests use a local server).
#include "platform/base/errors.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QNetworkAccessManager;

namespace ks::files {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpReply {
  int status = 0;
  QByteArray body;
  HttpHeaders headers;  // names as received
  // The first header of that name (compared case-insensitively).
  std::optional<QByteArray> header(const QByteArray& name) const;
};

// A failed request. `transient` marks timeouts and connection failures, which may be retried.
class HttpError : public AppException {
 public:
  HttpError(QString message, bool transient, int status = 0)
      : AppException(QStringLiteral("http"), std::move(message)), transient_(transient), status_(status) {}
  bool transient() const { return transient_; }
  int status() const { return status_; }

 private:
  bool transient_;
  int status_;
};

// Size caps of a download: the body as received and what unlabeled compressed data inflates to.
struct DownloadLimits {
  qint64 body = 64 * 1024 * 1024;
  qint64 inflated = 64 * 1024 * 1024;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // A GET; throws HttpError on a network failure or a status outside 200..299.
  virtual QCoro::Task<HttpReply> get(QUrl url, HttpHeaders headers) = 0;
};

// The client over QtNetwork; owns its network access manager. Redirects are followed within
// the same or a safer scheme, and the authorization header goes only to the first URL's
// origin (scheme, host and port). A body over the limit fails the request.
class NetworkHttpClient : public HttpClient {
 public:
  explicit NetworkHttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(30), DownloadLimits limits = {});
  ~NetworkHttpClient() override;
  QCoro::Task<HttpReply> get(QUrl url, HttpHeaders headers) override;

 private:
  std::unique_ptr<QNetworkAccessManager> nam_;
  std::chrono::milliseconds timeout_;
  DownloadLimits limits_;
};

// GET of a subscription as bytes: user information in the URL moves to a Basic authorization
// header, the user agent is sent, and a transient failure is retried once.
QCoro::Task<HttpReply> getFileResponseForUrl(HttpClient& client, const QString& url, const QString& userAgent);
// GET as text (UTF-8); failures are logged and raised.
QCoro::Task<QString> getTextResponseForUrl(HttpClient& client, const QString& url);

// The file name a content-disposition header gives: "filename*" (after "''", percent-decoded)
// before "filename"; none without either.
std::optional<QString> getFileNameForDisposition(const std::optional<QByteArray>& header);
// Inflates gzip data and zlib data that arrive without a content-encoding label; anything
// else (and data that does not decode) is returned as it is. Throws HttpError when the data
// inflates to more than maxSize bytes.
QByteArray decompressUnlabeled(const QByteArray& bytes, qint64 maxSize = DownloadLimits{}.inflated);

}  // namespace ks::files
