/*
 * Listens on a loopback port, cuts the bytes of each connection into requests, records them and
 * lets the handler's Answer decide what goes back. All of it runs from Qt signals, so the thread
 * that made the server must keep its event loop turning while a client waits. The handler is
 * looked up per request and can be swapped between two requests on one connection.
 */
#pragma once
// A loopback HTTP/1.1 server for the panel client tests: plain or TLS (the test CA's server
// certificate), answering each request through a handler that may reply, hang, drop or
// trickle its body.
#include "platform/runtime/runtime.h"
#include "tests/support/task_loop.h"
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>

namespace kstest {

struct SeenRequest {
  QByteArray method;
  QByteArray target;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // Gives the first match, and an empty array for an absent header; hasHeader() tells absent from
  // empty.
  QByteArray header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
      if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
  }
  bool hasHeader(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
      if (k.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
};

// respond() tests hang first, then drop, so status, headers and body count for neither. The two
// factories fill the first three members by position, so their order must stay.
struct Answer {
  int status = 200;
  QList<std::pair<QByteArray, QByteArray>> headers{};
  QByteArray body{};
  bool hang = false;       // never answer
  bool drop = false;       // close without answering
  int trickleMs = 0;       // send the body one byte per trickleMs
  static Answer json(int status, const QByteArray& body) { return {status, {{"Content-Type", "application/json"}}, body}; }
  static Answer redirect(int status, const QByteArray& location) { return {status, {{"Location", location}}, {}}; }
};

inline QByteArray testData(const char* name) {
  QFile f(QStringLiteral(KS_TEST_DATA_DIR "/") + QLatin1String(name));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

inline QList<QSslCertificate> testCa() { return QSslCertificate::fromData(testData("ca.pem"), QSsl::Pem); }

class PanelTestServer {
 public:
  using Handler = std::function<Answer(const SeenRequest&)>;

  explicit PanelTestServer(bool tls = false) : tls_(tls) {
    if (tls) {
      auto* ssl = new QSslServer;
      QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
      conf.setLocalCertificate(QSslCertificate(testData("server.pem"), QSsl::Pem));
      conf.setPrivateKey(QSslKey(testData("server.key"), QSsl::Ec, QSsl::Pem));
      // The server asks the client for no certificate; the client's own check of server.pem is not
      // affected.
      conf.setPeerVerifyMode(QSslSocket::VerifyNone);
      ssl->setSslConfiguration(conf);
      server_.reset(ssl);
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    // Port 0 lets the system pick a free port, which origin() reads back, so several servers can
    // run at once.
    server_->listen(QHostAddress::LocalHost, 0);
    // For TLS this signal comes after the handshake, while newConnection would come before it.
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
  }
  // Sockets that have disconnected delete themselves, which leaves their QPointer null.
  ~PanelTestServer() {
    for (auto& s : sockets_)
      if (s) s->abort();
  }

  void setHandler(Handler h) { handler_ = std::move(h); }
  QString origin() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(server_->serverPort());
  }
  QString url(const QString& path) const { return origin() + path; }
  const QList<SeenRequest>& requests() const { return requests_; }

 private:
  void accept() {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
      sockets_.append(s);
      // One buffer per connection, kept between readyRead signals because a request may arrive in
      // pieces.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
        buffer->append(s->readAll());
        // One read may hold several requests; the loop takes them in order and leaves an
        // incomplete tail in the buffer.
        for (;;) {
          const int end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          SeenRequest r;
          const QList<QByteArray> lines = buffer->left(end).split('\n');
          const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
          r.method = first.value(0);
          r.target = first.value(1);
          qint64 length = 0;
          for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon <= 0) continue;
            r.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            if (lines[i].left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
              length = lines[i].mid(colon + 1).trimmed().toLongLong();
          }
          // The body is not complete yet: nothing is removed, and the next readyRead parses the
          // head again. With the blank line found at 35 and a two-byte body, 35 + 4 + 2 = 41 bytes
          // are needed.
          if (buffer->size() < end + 4 + length) return;
          r.body = buffer->mid(end + 4, length);
          buffer->remove(0, end + 4 + length);
          // Recorded before the handler runs, so hung and dropped requests are in requests() too.
          requests_.append(r);
          respond(s, handler_ ? handler_(r) : Answer{404});
        }
      });
    }
  }
  void respond(QTcpSocket* s, const Answer& a) {
    if (a.hang) return;
    if (a.drop) {
      s->abort();
      return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
    for (const auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
    // The length is that of the whole body even when it trickles; on a kept-alive connection it
    // tells the client where the answer ends.
    head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    if (a.trickleMs <= 0) {
      s->write(head + a.body);
      return;
    }
    s->write(head);
    // The Answer is gone once respond() returns, so the timer needs its own copy of the body.
    auto rest = std::make_shared<QByteArray>(a.body);
    // As a child of the socket the timer dies with it and cannot write to a deleted one.
    auto* timer = new QTimer(s);
    QObject::connect(timer, &QTimer::timeout, s, [s, rest, timer] {
      if (rest->isEmpty()) {
        timer->stop();
        return;
      }
      s->write(rest->left(1));
      rest->remove(0, 1);
    });
    timer->start(a.trickleMs);
  }

  bool tls_;
  std::unique_ptr<QTcpServer> server_;
  Handler handler_;
  QList<SeenRequest> requests_;
  QList<QPointer<QTcpSocket>> sockets_;
};

}  // namespace kstest
