#pragma once
// Downloads of subscription, script and other remote files. The client sits behind a small
// interface so that callers can be served from elsewhere (tests use a local server).
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QSslCertificate>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QIODevice;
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

// How a request failed; callers pick replays and texts by it.
enum class HttpErrorKind {
  connectionTimeout,  // not connected (TLS included) within the connect time-out
  sendTimeout,        // the body stopped going out for longer than the send time-out
  receiveTimeout,     // the server fell silent for longer than the receive time-out
  transformTimeout,
  badCertificate,  // TLS refused (certificate or handshake)
  badResponse,     // a reply arrived with a status the caller does not accept
  cancelled,
  connectionError,  // refused, reset, host not found, proxy failure
  unknown,
};

// A failed request. `transient` marks timeouts and connection failures, which may be retried.
// A bad-response error carries the reply it refused.
class HttpError : public AppException {
 public:
  HttpError(QString message, bool transient, int status = 0)
      : AppException(QStringLiteral("http"), std::move(message)),
        kind_(transient ? HttpErrorKind::connectionError : status ? HttpErrorKind::badResponse : HttpErrorKind::unknown),
        status_(status) {}
  HttpError(HttpErrorKind kind, QString message, std::optional<HttpReply> reply = std::nullopt)
      : AppException(QStringLiteral("http"), std::move(message)), kind_(kind), status_(reply ? reply->status : 0),
        reply_(std::move(reply)) {}
  bool transient() const {
    return kind_ == HttpErrorKind::connectionTimeout || kind_ == HttpErrorKind::sendTimeout ||
           kind_ == HttpErrorKind::receiveTimeout || kind_ == HttpErrorKind::connectionError;
  }
  HttpErrorKind kind() const { return kind_; }
  int status() const { return status_; }
  const std::optional<HttpReply>& reply() const { return reply_; }

 private:
  HttpErrorKind kind_;
  int status_;
  std::optional<HttpReply> reply_;
};

// Cancels the requests that carry it; copies share one state. Owned by whoever issues the
// requests; the client only listens.
class CancelToken {
 public:
  CancelToken();
  void cancel(const QString& reason = {});
  bool isCancelled() const;
  QString reason() const;
  // Runs fn once on cancel (at once when already cancelled); forget(id) drops it.
  quint64 onCancel(std::function<void()> fn);
  void forget(quint64 id);

 private:
  struct State;
  std::shared_ptr<State> s_;
};

// Counts the running tasks of an owner, so that its close can wait for the last one to end. An
// Entry lives in each counted coroutine's frame; the count must outlive them.
class TaskCount {
 public:
  class Entry {
   public:
    explicit Entry(TaskCount& count) : c_(count) { ++c_.running_; }
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    TaskCount& c_;
  };
  int running() const { return running_; }
  // Resumes once none runs, or when `bound` has passed.
  QCoro::Task<> drained(rt::Millis bound);

 private:
  int running_ = 0;
  std::optional<rt::Completer<void>> idle_;  // while drained waits
};

// One request of any method. Time-outs run on rt timers.
struct HttpRequest {
  QByteArray method = QByteArrayLiteral("GET");
  QUrl url;
  HttpHeaders headers;
  QByteArray body;
  qint64 connectTimeoutMs = 30000;  // until the connection is up and the request's head went out
  qint64 sendTimeoutMs = 30000;     // longest pause while the body goes out
  qint64 receiveTimeoutMs = 35000;  // longest silence of the server once the request is out
  int maxRedirects = 3;
  bool acceptAnyStatus = false;  // false: a status outside 200..299 fails as badResponse
  std::optional<CancelToken> cancel;
  // Set: a 2xx body is written here as it arrives instead of being held (the reply's body then
  // stays empty); a failed write fails the request. Borrowed for the request's life.
  QIODevice* sink = nullptr;
  // (received, total or -1) of a streamed body as it arrives.
  std::function<void(qint64, qint64)> progress;
  // Above 0: this request's body cap instead of the client's.
  qint64 bodyLimit = 0;
  // Reaches the server at most once: where a connection drops after the request went out, the
  // request fails (connectionError) instead of the HTTP stack sending it again.
  bool atMostOnce = false;
  // Goes direct whatever the client's proxy rule says (subscriptions).
  bool direct = false;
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
  // Any request; throws HttpError. The default serves plain GETs through get() only.
  virtual QCoro::Task<HttpReply> send(HttpRequest request);
};

// The client over QtNetwork; owns its network access managers. Redirects are followed within
// the same or a safer scheme, and the authorization header goes only to the first URL's
// origin (scheme, host and port). A body over the limit fails the request. TLS is verified
// against the process's roots plus the added ones; a bad certificate passes only when the
// bad-certificate rule accepts it.
class NetworkHttpClient : public HttpClient {
 public:
  // Per connection: "DIRECT", or "PROXY [user:password@]host:port".
  using ProxyChooser = std::function<QString(const QUrl&)>;
  // Asked for a certificate that failed verification (host and port of the URL); true accepts it.
  using BadCertificateRule = std::function<bool(const QSslCertificate&, const QString& host, int port)>;

  explicit NetworkHttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(30), DownloadLimits limits = {});
  ~NetworkHttpClient() override;
  QCoro::Task<HttpReply> get(QUrl url, HttpHeaders headers) override;
  QCoro::Task<HttpReply> send(HttpRequest request) override;
  void setProxyChooser(ProxyChooser chooser);
  void setBadCertificateRule(BadCertificateRule rule);
  void addTrustedRoots(const QList<QSslCertificate>& roots);
  // Headers every request carries unless it sets the same name itself.
  void setDefaultHeaders(HttpHeaders headers) { defaults_ = std::move(headers); }
  // Cancels every request in flight and refuses new ones; returns once each has ended (or
  // after a few seconds), so no caller resumes after the client's owner is gone.
  QCoro::Task<> close();

 private:
  std::unique_ptr<QNetworkAccessManager> nam_;
  std::unique_ptr<QNetworkAccessManager> directNam_;  // requests marked direct, made when first needed
  BadCertificateRule badCertificate_;
  std::chrono::milliseconds timeout_;
  DownloadLimits limits_;
  std::shared_ptr<ProxyChooser> chooser_;
  QList<QSslCertificate> extraRoots_;
  HttpHeaders defaults_;
  CancelToken closing_;
  TaskCount requests_;  // the requests in flight
};

inline constexpr qint64 kFileConnectTimeoutMs = 8000;
inline constexpr qint64 kFileReceiveTimeoutMs = 18000;
inline constexpr qint64 kTextLimitMs = 20000;

// The authorization header for user info written into a URL, and the URL without it.
struct DownloadTarget {
  HttpHeaders headers;
  QUrl url;
};
// User-info pieces (split at ":") are percent-decoded one by one; a piece that is not valid
// percent-encoding is used as written. Throws FormatError for a URL that does not parse.
DownloadTarget downloadTarget(const QString& url);

// GET of a subscription as bytes, always direct: user information in the URL moves to a Basic
// authorization header, the user agent is sent, connect 8 s / receive 18 s, and a transient
// failure is retried once.
QCoro::Task<HttpReply> getFileResponseForUrl(HttpClient& client, const QString& url, const QString& userAgent);
// GET as text (UTF-8) by the client's proxy rule within 20 s in all (then the request is
// cancelled and fails as a receive time-out), with the user agent when not empty and the URL's
// user information as Basic authorization; failures are logged and raised.
QCoro::Task<QString> getTextResponseForUrl(HttpClient& client, const QString& url, const QString& userAgent = {});
// Streams a GET into filePath up to `limit` bytes (written atomically: nothing is left behind on
// failure or cancel); only http and https. progress gets (received, total or -1).
QCoro::Task<QString> downloadToFile(HttpClient& client, CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                    QString filePath, QString url, QString userAgent, qint64 limit);

// The file name a content-disposition header gives: "filename*" (after "''", percent-decoded as
// UTF-8; a malformed encoding throws FormatError) before "filename"; none without either.
std::optional<QString> getFileNameForDisposition(const std::optional<QByteArray>& header);
// Inflates gzip data and zlib data that arrive without a content-encoding label; anything
// else (and data that does not decode) is returned as it is. Throws HttpError when the data
// inflates to more than maxSize bytes.
QByteArray decompressUnlabeled(const QByteArray& bytes, qint64 maxSize = DownloadLimits{}.inflated);

}  // namespace ks::files
