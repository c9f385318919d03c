#include "tools/panel_standin/http_server.h"

#include <QSslSocket>
#include <QTimer>

namespace panelstandin {

namespace {

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Reads one request from the socket's bytes; answers once it is complete.
class Connection : public QObject {
 public:
  Connection(QSslSocket* socket, bool tls, HttpServer::Handler* handler)
      : QObject(socket), socket_(socket), tls_(tls), handler_(handler) {
    connect(socket_, &QIODevice::readyRead, this, [this] { onData(); });
    connect(socket_, &QAbstractSocket::disconnected, socket_, &QObject::deleteLater);
  }

 private:
  void onData() {
    if (answered_) {
      socket_->readAll();
      return;
    }
    buffer_ += socket_->readAll();
    if (!request_) {
      const qsizetype end = buffer_.indexOf("\r\n\r\n");
      if (end < 0) {
        if (buffer_.size() > 1 << 20) socket_->abort();
        return;
      }
      HttpRequest r;
      const QList<QByteArray> lines = buffer_.left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      r.method = first.value(0);
      r.url = QUrl::fromEncoded(first.value(1));
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
      }
      r.tls = tls_;
      r.localPort = socket_->localPort();
      bodyLength_ = r.header("content-length").value_or("0").toLongLong();
      buffer_ = buffer_.mid(end + 4);
      request_ = std::move(r);
    }
    if (buffer_.size() < bodyLength_) return;
    request_->body = buffer_.left(bodyLength_);
    answered_ = true;
    answer((*handler_)(*request_));
  }

  void answer(HttpResponse response) {
    if (response.hold) return;  // the socket closes when the client gives up
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    for (const auto& [name, value] : response.headers) {
      head += name + ": " + value + "\r\n";
      hasType = hasType || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType && !response.body.isEmpty()) head += "Content-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket_->write(head);
    if (response.trickleMs <= 0) {
      socket_->write(response.body);
      socket_->disconnectFromHost();
      return;
    }
    pending_ = response.body;
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer] {
      if (pending_.isEmpty()) {
        timer->stop();
        socket_->disconnectFromHost();
        return;
      }
      socket_->write(pending_.left(16));
      pending_ = pending_.mid(16);
    });
    timer->start(response.trickleMs);
  }

  QSslSocket* socket_;
  bool tls_;
  HttpServer::Handler* handler_;
  QByteArray buffer_;
  std::optional<HttpRequest> request_;
  qint64 bodyLength_ = 0;
  bool answered_ = false;
  QByteArray pending_;
};

}  // namespace

std::optional<QByteArray> HttpRequest::header(const QByteArray& name) const {
  for (const auto& [n, v] : headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return std::nullopt;
}

HttpResponse HttpResponse::json(int status, const QByteArray& body) {
  HttpResponse r;
  r.status = status;
  r.body = body;
  r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
  return r;
}

HttpServer::HttpServer(Handler handler, std::optional<QSslConfiguration> tls, QObject* parent)
    : QTcpServer(parent), handler_(std::move(handler)), tls_(std::move(tls)) {}

void HttpServer::incomingConnection(qintptr descriptor) {
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  new Connection(socket, tls_.has_value(), &handler_);
  if (tls_) {
    socket->setSslConfiguration(*tls_);
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    socket->startServerEncryption();
  }
}

}  // namespace panelstandin
