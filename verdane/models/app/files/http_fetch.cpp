#include "verdane/models/app/files/http_fetch.h"
#include "platform/base/logger.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>
#include <zlib.h>

namespace ks::files {

std::optional<QByteArray> HttpReply::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return std::nullopt;
}

NetworkHttpClient::NetworkHttpClient(std::chrono::milliseconds timeout, DownloadLimits limits)
    : nam_(std::make_unique<QNetworkAccessManager>()), timeout_(timeout), limits_(limits) {}
NetworkHttpClient::~NetworkHttpClient() = default;

namespace {

bool isTransient(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer timeout
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
      return true;
    default:
      return false;
  }
}

QString sizeText(qint64 bytes) {
  constexpr qint64 mib = 1024 * 1024;
  return bytes % mib == 0 ? QStringLiteral("%1 MiB").arg(bytes / mib) : QStringLiteral("%1 bytes").arg(bytes);
}

constexpr int kMaxRedirects = 20;

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

bool isWebScheme(const QString& scheme) { return scheme == QLatin1String("http") || scheme == QLatin1String("https"); }

bool sameOrigin(const QUrl& a, const QUrl& b) {
  auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
  return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

}  // namespace

QCoro::Task<HttpReply> NetworkHttpClient::get(QUrl url, HttpHeaders headers) {
  const QUrl first = url;
  const qint64 limit = limits_.body;
  for (int redirects = 0;; ++redirects) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    // Redirects are followed below, where the next request's headers can be chosen.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [k, v] : headers) request.setRawHeader(k, v);
    QNetworkReply* reply = nam_->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    QByteArray body;
    bool overLimit = false;
    // Reads as the data arrives and stops once the announced or received size is over the
    // limit. abort() may resume (and end) this coroutine, so nothing runs after it.
    auto take = [&, reply] {
      body += reply->readAll();
      const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
      if (body.size() <= limit && !(announced.isValid() && announced.toLongLong() > limit)) return;
      overLimit = true;
      reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, take);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    co_await reply;
    if (overLimit) throw HttpError(QStringLiteral("The download is larger than %1").arg(sizeText(limit)), false);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
      throw HttpError(reply->errorString(), isTransient(reply->error()));
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (isRedirect(status) && !location.isEmpty()) {
      const QUrl target = url.resolved(location);
      if (redirects == kMaxRedirects) throw HttpError(QStringLiteral("Too many redirects"), false, status);
      if (!isWebScheme(target.scheme()) || (url.scheme() == QLatin1String("https") && target.scheme() != url.scheme()))
        throw HttpError(QStringLiteral("Refused a redirect to a less safe address"), false, status);
      // Credentials stay with the origin they were given for.
      if (!sameOrigin(first, target))
        headers.removeIf([](const auto& h) { return h.first.compare("authorization", Qt::CaseInsensitive) == 0; });
      url = target;
      continue;
    }
    if (status < 200 || status > 299)
      throw HttpError(QStringLiteral("HTTP status %1").arg(status), false, status);
    body += reply->readAll();
    if (body.size() > limit) throw HttpError(QStringLiteral("The download is larger than %1").arg(sizeText(limit)), false);
    HttpReply out;
    out.status = status;
    out.body = std::move(body);
    for (const auto& pair : reply->rawHeaderPairs()) out.headers.append(pair);
    co_return out;
  }
}

QCoro::Task<HttpReply> getFileResponseForUrl(HttpClient& client, const QString& url, const QString& userAgent) {
  QUrl target(url);
  HttpHeaders headers;
  QString userInfo = target.userName(QUrl::FullyDecoded);
  if (target.password(QUrl::FullyDecoded).size() || target.userInfo().contains(u':'))
    userInfo += u':' + target.password(QUrl::FullyDecoded);
  if (!userInfo.isEmpty()) {
    headers.append({QByteArrayLiteral("authorization"), QByteArrayLiteral("Basic ") + userInfo.toUtf8().toBase64()});
    target.setUserInfo(QString());
  }
  headers.append({QByteArrayLiteral("User-Agent"), userAgent.toUtf8()});
  for (int attempt = 0;; ++attempt) {
    std::optional<HttpError> failure;
    try {
      co_return co_await client.get(target, headers);
    } catch (const HttpError& e) {
      failure = e;
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("getFileResponseForUrl error ") + errorText(e), LogLevel::warning);
      throw;
    }
    if (failure->transient() && attempt == 0) {
      commonPrint().log(QStringLiteral("订阅下载瞬时失败，重试一次: ") + failure->message(), LogLevel::warning);
      continue;
    }
    commonPrint().log(QStringLiteral("getFileResponseForUrl error ") + failure->message(), LogLevel::warning);
    throw *failure;
  }
}

QCoro::Task<QString> getTextResponseForUrl(HttpClient& client, const QString& url) {
  try {
    const HttpReply reply = co_await client.get(QUrl(url), {});
    co_return QString::fromUtf8(reply.body);
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("getTextResponseForUrl error ") + errorText(e), LogLevel::warning);
    throw;
  }
}

namespace {

// The value of one parameter of a header such as content-disposition (quotes removed).
std::optional<QString> dispositionParameter(const QString& header, const QString& name) {
  int i = 0;
  const int n = header.size();
  while (i < n) {
    int semi = i;
    bool quoted = false;
    while (semi < n && (quoted || header[semi] != u';')) {
      if (header[semi] == u'"') quoted = !quoted;
      ++semi;
    }
    const QString part = header.mid(i, semi - i).trimmed();
    i = semi + 1;
    const int eq = part.indexOf(u'=');
    if (eq < 0 || part.left(eq).trimmed().compare(name, Qt::CaseInsensitive) != 0) continue;
    QString value = part.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

std::optional<QByteArray> inflate(const QByteArray& in, int windowBits, qint64 maxSize) {
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK) return std::nullopt;
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&zs, &inflateEnd);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  zs.avail_in = static_cast<uInt>(in.size());
  QByteArray out;
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = ::inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const auto produced = static_cast<qsizetype>(sizeof buf - zs.avail_out);
    if (out.size() + produced > maxSize)
      throw HttpError(QStringLiteral("The download inflates to more than %1").arg(sizeText(maxSize)), false);
    out.append(buf, produced);
  }
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::optional<QString> getFileNameForDisposition(const std::optional<QByteArray>& header) {
  if (!header) return std::nullopt;
  const QString text = QString::fromUtf8(*header);
  if (auto star = dispositionParameter(text, QStringLiteral("filename*"))) {
    const int at = star->indexOf(QStringLiteral("''"));
    if (at >= 0) return QUrl::fromPercentEncoding(star->mid(at + 2).toUtf8());
  }
  return dispositionParameter(text, QStringLiteral("filename"));
}

QByteArray decompressUnlabeled(const QByteArray& bytes, qint64 maxSize) {
  if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0x1f && static_cast<uchar>(bytes[1]) == 0x8b)
    return inflate(bytes, 16 + MAX_WBITS, maxSize).value_or(bytes);
  if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0x78 &&
      ((static_cast<uchar>(bytes[0]) << 8) | static_cast<uchar>(bytes[1])) % 31 == 0)
    return inflate(bytes, MAX_WBITS, maxSize).value_or(bytes);
  return bytes;
}

}  // namespace ks::files
