#pragma once
// The user's own proxy on a loopback port, as the app's clients meet it: HTTP requests in
// absolute form and CONNECT tunnels, every one sent on to one target whatever host it names (the
// names it serves need not resolve). Records the host and the head of each connection's first
// request.
#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kstest {

class ForwardingProxy {
 public:
  explicit ForwardingProxy(quint16 target) : target_(target) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* client = server_.nextPendingConnection()) serve(client);
    });
    server_.listen(QHostAddress::LocalHost, 0);
  }
  quint16 port() const { return server_.serverPort(); }
  QStringList hosts;      // "host:port" of each connection
  QList<QByteArray> heads;  // its first request line and headers

  // The value of a header in the first head that names host (lower-case name), or empty.
  QByteArray headerFor(const QString& host, const QByteArray& name) const {
    for (int i = 0; i < hosts.size(); ++i) {
      if (!hosts[i].startsWith(host)) continue;
      for (const QByteArray& line : heads.value(i).split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
      }
    }
    return {};
  }

 private:
  void serve(QTcpSocket* client) {
    auto* head = new QByteArray;
    QObject::connect(client, &QTcpSocket::destroyed, [head] { delete head; });
    QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, head] {
      *head += client->readAll();
      const qsizetype end = head->indexOf("\r\n\r\n");
      if (end < 0) return;
      QObject::disconnect(client, &QTcpSocket::readyRead, nullptr, nullptr);
      const QByteArray line = head->left(head->indexOf("\r\n"));
      const QList<QByteArray> parts = line.split(' ');
      if (parts.size() < 3) return client->close();
      // The target reads requests in absolute form as well: they go on as they came.
      const bool tunnel = parts[0] == "CONNECT";
      hosts << (tunnel ? QString::fromLatin1(parts[1]) : QUrl(QString::fromLatin1(parts[1])).authority());
      heads << head->left(end);
      const QByteArray forward = tunnel ? head->mid(end + 4) : *head;
      auto* upstream = new QTcpSocket(client);
      QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, forward, tunnel] {
        if (tunnel) client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!forward.isEmpty()) upstream->write(forward);
        QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
      });
      QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
      QObject::connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
      upstream->connectToHost(QHostAddress::LocalHost, target_);
    });
  }
  QTcpServer server_;
  quint16 target_;
};

}  // namespace kstest
