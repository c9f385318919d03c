#pragma once
// Starts the stand-in panel as a process for a test and reads the ports it prints.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <memory>

namespace kstest {

class PanelStandin {
 public:
  // Empty on failure (see error()). The data folder is dataDir when given (it outlives the
  // process, so a second stand-in can start on it), else a temporary one.
  explicit PanelStandin(const QString& program, QStringList args = {}, const QString& dataDir = {}) {
    args << QStringLiteral("--data-dir") << (dataDir.isEmpty() ? dir_.path() : dataDir);
    process_.setProgram(program);
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    QElapsedTimer t;
    t.start();
    while (!process_.canReadLine() && t.elapsed() < 30000 && process_.state() != QProcess::NotRunning)
      process_.waitForReadyRead(100);
    const QJsonObject line = QJsonDocument::fromJson(process_.readLine()).object();
    http_ = quint16(line.value(QStringLiteral("http")).toInt());
    https_ = quint16(line.value(QStringLiteral("https")).toInt());
    caPath_ = line.value(QStringLiteral("ca")).toString();
  }
  ~PanelStandin() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool ok() const { return http_ && https_ && !caPath_.isEmpty(); }
  quint16 httpPort() const { return http_; }
  quint16 httpsPort() const { return https_; }
  QString caPath() const { return caPath_; }
  QString httpOrigin() const { return QStringLiteral("http://127.0.0.1:%1").arg(http_); }
  QString httpsOrigin() const { return QStringLiteral("https://127.0.0.1:%1").arg(https_); }
  QList<QSslCertificate> ca() const { return QSslCertificate::fromPath(caPath_); }

  struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray header(const QByteArray& name) const {
      for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
      return {};
    }
  };
  // A request with the stand-in's CA as the only trusted root; redirects are not followed.
  Reply request(const QByteArray& method, const QString& url, const QByteArray& body = {},
                const QList<std::pair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 10000) const {
    QNetworkAccessManager nam;
    QNetworkRequest r{QUrl(url)};
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(ca());
    r.setSslConfiguration(tls);
    r.setTransferTimeout(timeoutMs);
    for (const auto& [n, v] : headers) r.setRawHeader(n, v);
    QNetworkReply* reply = nam.sendCustomRequest(r, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error(),
              reply->rawHeaderPairs()};
    reply->deleteLater();
    return out;
  }
  // Switches of the control endpoint (JSON object text).
  void control(const QByteArray& json) const {
    request("POST", httpOrigin() + QStringLiteral("/_control"), json, {{"Content-Type", "application/json"}});
  }
  QJsonArray log() const { return QJsonDocument::fromJson(request("GET", httpOrigin() + "/_control/log").body).array(); }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  quint16 http_ = 0;
  quint16 https_ = 0;
  QString caPath_;
};

// Reading and writing the stand-in's bodies in tests.
inline QJsonObject object(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }
inline const QList<std::pair<QByteArray, QByteArray>> kForm{{"Content-Type", "application/x-www-form-urlencoded"}};
inline const QList<std::pair<QByteArray, QByteArray>> kJson{{"Content-Type", "application/json"}};

}  // namespace kstest
