#include "tools/core_standin/state_api.h"
#include <QTcpSocket>
#include <cstdio>
#include <memory>

namespace standin {

StateApi::StateApi(quint16 port, std::function<ks::Json()> state, QObject* parent)
    : QObject(parent), port_(port), state_(std::move(state)) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &StateApi::listen);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = server_.nextPendingConnection()) serve(s);
  });
  listen();
}

void StateApi::listen() {
  if (server_.listen(QHostAddress::LocalHost, port_)) return;
  // The core this one replaces may still hold the port for a moment.
  if (++attempts_ > 100) {
    std::fprintf(stderr, "KestrovaCore: state port %u stays taken\n", unsigned(port_));
    return;
  }
  retry_.start(100);
}

void StateApi::serve(QTcpSocket* socket) {
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
    *buffer += socket->readAll();
    const qsizetype end = buffer->indexOf("\r\n\r\n");
    if (end < 0) {
      if (buffer->size() > 8192) socket->abort();
      return;
    }
    const bool wanted = buffer->startsWith("GET /state ");
    const QByteArray body = wanted ? QByteArray::fromStdString(state_().dump()) : QByteArray("not found");
    socket->write((wanted ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                  QByteArray("Content-Length: ") + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
  });
}

}  // namespace standin
