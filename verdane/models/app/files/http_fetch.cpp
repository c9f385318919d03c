#include "verdane/models/app/files/http_fetch.h"
#include "verdane/common/base/logger.h"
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

NetworkHttpClient::NetworkHttpClient(std::chrono::milliseconds timeout)
    : nam_(std::make_unique<QNetworkAccessManager>()), timeout_(timeout) {}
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

}  // namespace

QCoro::Task<HttpReply> NetworkHttpClient::get(QUrl url, HttpHeaders headers) {
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(timeout_.count()));
  for (const auto& [k, v] : headers) request.setRawHeader(k, v);
  QNetworkReply* reply = nam_->get(request);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
  co_await reply;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError && status == 0)
    throw HttpError(reply->errorString(), isTransient(reply->error()));
  if (status < 200 || status > 299)
    throw HttpError(QStringLiteral("HTTP status %1").arg(status), false, status);
  HttpReply out;
  out.status = status;
  out.body = reply->readAll();
  for (const auto& pair : reply->rawHeaderPairs()) out.headers.append(pair);
  co_return out;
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

std::optional<QByteArray> inflate(const QByteArray& in, int windowBits) {
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK) return std::nullopt;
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
    out.append(buf, static_cast<qsizetype>(sizeof buf - zs.avail_out));
  }
  inflateEnd(&zs);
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

QByteArray decompressUnlabeled(const QByteArray& bytes) {
  if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0x1f && static_cast<uchar>(bytes[1]) == 0x8b)
    return inflate(bytes, 16 + MAX_WBITS).value_or(bytes);
  if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0x78 &&
      ((static_cast<uchar>(bytes[0]) << 8) | static_cast<uchar>(bytes[1])) % 31 == 0)
    return inflate(bytes, MAX_WBITS).value_or(bytes);
  return bytes;
}

}  // namespace ks::files
