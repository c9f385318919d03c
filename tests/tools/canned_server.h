#pragma once
// A loopback server for tests that answers every request with one fixed reply and counts them.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace kstest {

struct CannedServer {
  explicit CannedServer(QByteArray reply) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this, reply] {
      QTcpSocket* s = server.nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, [this, s, reply] {
        if (!s->readAll().contains("\r\n\r\n")) return;
        ++requests;
        s->write(reply);
      });
    });
  }
  quint16 port() const { return server.serverPort(); }
  QTcpServer server;
  int requests = 0;
};

// A port that nothing listens on (at the moment of the call).
inline quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

}  // namespace kstest
