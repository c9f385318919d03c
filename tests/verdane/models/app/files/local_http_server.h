/*
 * Lets a test script the replies first and inspect the raw requests afterwards. Each complete
 * header block that arrives is stored and takes the next reply from the front of one queue shared
 * by all connections, so request order decides who gets which reply. All work happens in Qt signal
 * handlers, so an event loop must run on the server's thread before anything is answered.
 */
#pragma once
// A one-thread HTTP/1.1 server on 127.0.0.1 with a port the OS picks, answering from a queue
// of canned replies and keeping the requests it saw.
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <utility>

namespace ks::files::test {

struct CannedReply {
  int status = 200;
  QList<std::pair<QByteArray, QByteArray>> headers{};
  QByteArray body{};
  bool drop = false;  // close the connection without answering
};

class LocalHttpServer {
 public:
  LocalHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
  }
  QString url(const QString& path, const QString& userInfo = {}) const {
    return QStringLiteral("http://") + (userInfo.isEmpty() ? QString() : userInfo + u'@') +
           QStringLiteral("127.0.0.1:") + QString::number(server_.serverPort()) + path;
  }
  void push(CannedReply reply) { replies_.append(std::move(reply)); }
  const QList<QByteArray>& requests() const { return requests_; }
  // The value of a header of the n-th request, lower-case name.
  QByteArray requestHeader(int n, const QByteArray& name) const {
    // An index out of range gives an empty request and so an empty result, the same as an absent
    // header.
    for (const QByteArray& line : requests_.value(n).split('\n')) {
      const int colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
    }
    return {};
  }

 private:
  void accept() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      // One buffer per connection, kept alive by the handler that captures it, because a request
      // may arrive in several reads.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
        buffer->append(s->readAll());
        // The blank line ends the headers. A request body is not waited for.
        if (!buffer->contains("\r\n\r\n")) return;
        // Stored before the reply is chosen, so dropped requests are counted as well.
        requests_.append(*buffer);
        buffer->clear();
        // An empty queue answers 404 with no body, so an unplanned request still gets an answer.
        CannedReply r = replies_.isEmpty() ? CannedReply{404} : replies_.takeFirst();
        if (r.drop) {
          s->abort();
          return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
        s->write(out);
        // Unlike abort(), this lets the pending bytes go out before the socket closes.
        s->disconnectFromHost();
      });
    }
  }
  QTcpServer server_;
  QList<CannedReply> replies_;
  QList<QByteArray> requests_;
};

}  // namespace ks::files::test
