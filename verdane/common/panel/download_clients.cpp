#include "verdane/common/panel/download_clients.h"

#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <cctype>
#include <optional>

namespace ks::panel {

namespace {

bool isWebScheme(const QString& s) { return s == QLatin1String("http") || s == QLatin1String("https"); }

// Percent-decoding that refuses a "%" without two hexadecimal digits.
std::optional<QByteArray> strictPercentDecode(const QString& piece) {
  const QByteArray in = piece.toUtf8();
  QByteArray out;
  for (int i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    const QByteArray hex = in.mid(i + 1, 2);
    bool ok = hex.size() == 2 && isxdigit(uchar(hex[0])) && isxdigit(uchar(hex[1]));
    if (!ok) return std::nullopt;
    const int v = hex.toInt(&ok, 16);
    out += char(v);
    i += 2;
  }
  return out;
}

void warn(const QString& text) { commonPrint().log(text, LogLevel::warning); }

}  // namespace

DownloadTarget downloadTarget(const QString& url) {
  const QString t = url.trimmed();
  // The raw user info, before QUrl normalises it; the last "@" of the authority ends it.
  const int schemeEnd = t.indexOf(QLatin1String("://"));
  QString rawUserInfo;
  QString rest = t;
  if (schemeEnd > 0) {
    const int authStart = schemeEnd + 3;
    int authEnd = t.indexOf(QRegularExpression(QStringLiteral("[/?#]")), authStart);
    if (authEnd < 0) authEnd = t.size();
    const QString authority = t.mid(authStart, authEnd - authStart);
    const int at = authority.lastIndexOf(u'@');
    if (at >= 0) {
      rawUserInfo = authority.left(at);
      rest = t.left(authStart) + authority.mid(at + 1) + t.mid(authEnd);
    }
  }
  const QUrl parsed(rest, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty())
    throw FormatError(QStringLiteral("Invalid URL: %1").arg(parsed.errorString()));
  DownloadTarget out{{}, parsed};
  if (rawUserInfo.isEmpty()) return out;
  QByteArrayList pieces;
  for (const QString& piece : rawUserInfo.split(u':')) {
    const auto decoded = strictPercentDecode(piece);
    pieces << (decoded ? *decoded : piece.toUtf8());
  }
  out.headers.append({QByteArrayLiteral("authorization"), QByteArrayLiteral("Basic ") + pieces.join(':').toBase64()});
  return out;
}

struct DownloadClients::Clients {
  files::NetworkHttpClient general{std::chrono::seconds(30)};
  files::NetworkHttpClient clash{std::chrono::seconds(30)};
  files::NetworkHttpClient release{std::chrono::seconds(30)};
  files::NetworkHttpClient subscription{std::chrono::seconds(18)};
  std::function<QString()> browserUa, clashUa, subscriptionUa;
};

DownloadClients::DownloadClients(std::function<QString(const QUrl&)> proxyFor, std::function<QString()> browserUserAgentBase,
                                 std::function<QString()> clashUserAgent, std::function<QString()> subscriptionUserAgent)
    : c_(std::make_unique<Clients>()) {
  auto rule = [proxyFor](const QUrl& u) { return proxyFor ? proxyFor(u) : QStringLiteral("DIRECT"); };
  c_->general.setProxyChooser(rule);
  c_->clash.setProxyChooser(rule);
  c_->release.setProxyChooser(rule);
  // Subscriptions always go direct, also while the engine runs.
  c_->subscription.setProxyChooser([](const QUrl&) { return QStringLiteral("DIRECT"); });
  c_->browserUa = std::move(browserUserAgentBase);
  c_->clashUa = std::move(clashUserAgent);
  c_->subscriptionUa = std::move(subscriptionUserAgent);
}

DownloadClients::~DownloadClients() = default;

files::HttpClient& DownloadClients::client() { return c_->general; }
files::HttpClient& DownloadClients::releaseClient() { return c_->release; }

QCoro::Task<files::HttpReply> DownloadClients::getFileResponseForUrl(QString url) {
  DownloadTarget target;
  try {
    target = downloadTarget(url);
  } catch (const std::exception& e) {
    warn(QStringLiteral("getFileResponseForUrl error ") + errorText(e));
    throw;
  }
  for (int attempt = 0;; ++attempt) {
    files::HttpRequest request;
    request.url = target.url;
    request.headers = target.headers;
    if (c_->subscriptionUa) request.headers.append({QByteArrayLiteral("User-Agent"), c_->subscriptionUa().toUtf8()});
    request.connectTimeoutMs = 8000;
    request.receiveTimeoutMs = 18000;
    std::optional<files::HttpError> failure;
    try {
      co_return co_await c_->subscription.send(std::move(request));
    } catch (const files::HttpError& e) {
      failure = e;
    } catch (const std::exception& e) {
      warn(QStringLiteral("getFileResponseForUrl error ") + errorText(e));
      throw;
    }
    if (failure->transient() && attempt == 0) {
      warn(QStringLiteral("订阅下载瞬时失败，重试一次: ") + failure->message());
      continue;
    }
    warn(QStringLiteral("getFileResponseForUrl error ") + failure->message());
    throw *failure;
  }
}

QCoro::Task<files::HttpReply> DownloadClients::getTextResponseForUrl(QString url) {
  try {
    DownloadTarget target = downloadTarget(url);
    files::HttpRequest request;
    request.url = target.url;
    request.headers = target.headers;
    if (c_->clashUa) request.headers.append({QByteArrayLiteral("User-Agent"), c_->clashUa().toUtf8()});
    files::CancelToken cancel;
    request.cancel = cancel;
    request.receiveTimeoutMs = kTextLimitMs;
    bool timedOut = false;
    rt::Timer limit = rt::Timer::once(kTextLimitMs, [cancel, &timedOut]() mutable {
      timedOut = true;
      cancel.cancel(QStringLiteral("timeout"));
    });
    try {
      files::HttpReply reply = co_await c_->clash.send(std::move(request));
      co_return reply;
    } catch (const files::HttpError& e) {
      if (timedOut || e.kind() == files::HttpErrorKind::cancelled)
        throw files::HttpError(files::HttpErrorKind::receiveTimeout,
                               QStringLiteral("No reply within %1 ms").arg(kTextLimitMs));
      throw;
    }
  } catch (const std::exception& e) {
    warn(QStringLiteral("getTextResponseForUrl error ") + errorText(e));
    throw;
  }
}

QCoro::Task<QString> DownloadClients::downloadUpdate(files::CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                                     QString filePath, QString url) {
  const QUrl target(url.trimmed());
  if (!isWebScheme(target.scheme()) || target.host().isEmpty())
    throw files::HttpError(files::HttpErrorKind::badResponse, QStringLiteral("Update links must be http or https"));
  QDir().mkpath(QFileInfo(filePath).absolutePath());
  // Installers are far larger than what a reply may hold: the body goes straight to disk, and
  // the file appears only once it is complete.
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly))
    throw AppException(QStringLiteral("io"), QStringLiteral("Cannot write %1: %2").arg(filePath, file.errorString()));
  files::HttpRequest request;
  request.url = target;
  if (c_->browserUa) request.headers.append({QByteArrayLiteral("User-Agent"), c_->browserUa().toUtf8()});
  request.cancel = cancel;
  request.receiveTimeoutMs = 120000;
  request.sink = &file;
  request.bodyLimit = kInstallerLimit;
  if (progress) request.progress = [progress](qint64 received, qint64 total) { progress(received, total > 0 ? total : -1); };
  co_await c_->release.send(std::move(request));
  if (cancel.isCancelled()) throw files::HttpError(files::HttpErrorKind::cancelled, QStringLiteral("Download cancelled"));
  if (!file.commit())
    throw AppException(QStringLiteral("io"), QStringLiteral("Cannot write %1: %2").arg(filePath, file.errorString()));
  co_return filePath;
}

void DownloadClients::addTrustedRoots(const QList<QSslCertificate>& roots) {
  for (files::NetworkHttpClient* client : {&c_->general, &c_->clash, &c_->release, &c_->subscription})
    client->addTrustedRoots(roots);
}

void safeDeletePath(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return;
  if (info.isDir()) {
    if (!QDir(path).removeRecursively()) throw AppException(QStringLiteral("io"), QStringLiteral("Cannot delete %1").arg(path));
    return;
  }
  if (!QFile::remove(path)) throw AppException(QStringLiteral("io"), QStringLiteral("Cannot delete %1").arg(path));
}

void clearUpdateDownloads(const QString& updateDir) {
  try {
    safeDeletePath(updateDir);
  } catch (const std::exception& e) {
    warn(QStringLiteral("Clearing update downloads failed: ") + errorText(e));
  }
}

void launchDownloadedInstaller(const QString& path) {
  if (!QFileInfo::exists(path)) throw StateError(QStringLiteral("installer file not found: ") + path);
  if (!QProcess::startDetached(path, {})) throw AppException(QStringLiteral("launch"), QStringLiteral("cannot start ") + path);
}

}  // namespace ks::panel
