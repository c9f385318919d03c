#pragma once
// Plain HTTP through the stand-in's mixed listener: a loopback HTTP/1.1 server with a few fixed
// answers (keep-alive, chunked, a large body, an echo, a gzip body, an end by close), a client
// that sends raw requests through the listener and reads until the connection ends, and the
// profile text that turns recording on for some hosts.
#include "tests/support/qt_loop.h"
#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

namespace kstest {

// The bytes of /big: more than the profile lets the core keep of one body.
inline QByteArray bigBody() {
  QByteArray b(5000, '\0');
  for (int i = 0; i < b.size(); ++i) b[i] = char(i % 251);
  return b;
}
inline QByteArray gzipBody() { return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03packed", 16); }

struct HttpServer {
  HttpServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          *buffer += s->readAll();
          for (;;) {
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = buffer->left(end);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n'))
              if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
            if (buffer->size() < end + 4 + length) return;
            const QByteArray body = buffer->mid(end + 4, length);
            buffer->remove(0, end + 4 + length);
            const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
            QString path = QString::fromLatin1(first.value(1));
            if (path.startsWith(QLatin1String("http://"))) path = QUrl(path).path();
            ++requests;
            seenPaths << path;
            const bool close = head.toLower().contains("\r\nconnection: close");
            s->write(answer(first.value(0), path, head, body));
            if (close || path == QLatin1String("/close")) {
              s->disconnectFromHost();
              return;
            }
          }
        });
      }
    });
  }
  static QByteArray answer(const QByteArray& method, const QString& path, const QByteArray& head, const QByteArray& body) {
    auto fixed = [](const QByteArray& status, const QByteArray& headers, const QByteArray& content) {
      return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" + content;
    };
    if (path == QLatin1String("/text"))
      return fixed("200 OK", "Content-Type: text/plain; charset=utf-8\r\nX-Multi: one\r\nX-Multi: two\r\n", "hello from the server");
    if (path == QLatin1String("/chunked"))
      return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
             "7\r\n{\"a\":1,\r\n6;ext=1\r\n\"b\":2}\r\n0\r\nX-Trailer: t\r\n\r\n";
    if (path == QLatin1String("/big")) return fixed("200 OK", "Content-Type: application/octet-stream\r\n", bigBody());
    if (path == QLatin1String("/gzip"))
      return fixed("200 OK", "Content-Type: text/plain\r\nContent-Encoding: gzip\r\n", gzipBody());
    if (path == QLatin1String("/echo") && method == "POST") {
      QByteArray type = "application/octet-stream";
      for (const QByteArray& line : head.split('\n'))
        if (line.toLower().startsWith("content-type:")) type = line.mid(13).trimmed();
      return fixed("201 Created", "Content-Type: " + type + "\r\n", body);
    }
    if (path == QLatin1String("/close")) return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n<p>until close</p>";
    return fixed("404 Not Found", "Content-Type: text/plain\r\n", "missing");
  }
  quint16 port() const { return server.serverPort(); }
  QTcpServer server;
  int requests = 0;
  QStringList seenPaths;
};

// A request as a proxy client writes it: absolute URI, the Host header, and "Connection: close"
// on the last one of a connection.
inline QByteArray proxyRequest(const QString& url, bool last = true, const QByteArray& method = "GET",
                               const QByteArray& body = {}, const QByteArray& extra = {}) {
  const QUrl u(url);
  QByteArray r = method + " " + url.toUtf8() + " HTTP/1.1\r\nHost: " + u.authority().toUtf8() + "\r\nUser-Agent: curl/8.5.0\r\n" + extra;
  if (!body.isEmpty() || method == "POST") r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  if (last) r += "Connection: close\r\n";
  return r + "\r\n" + body;
}

// Sends `bytes` to the mixed listener on `proxyPort` and gives back all it answered until the
// connection ended (the Qt loop runs meanwhile).
inline QByteArray throughListener(quint16 proxyPort, const QByteArray& bytes, int maxMs = 10000) {
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, proxyPort);
  if (!client.waitForConnected(3000)) return {};
  client.write(bytes);
  QByteArray got;
  pumpUntil([&] {
    got += client.readAll();
    return client.state() == QAbstractSocket::UnconnectedState;
  }, maxMs);
  return got + client.readAll();
}

// The recording switched on for `hosts` with small limits, so that they show.
inline QString captureProfile(quint16 mixedPort, const QStringList& hosts, int entries = 100) {
  QString list;
  for (const QString& h : hosts) list += QStringLiteral("\"%1\", ").arg(h);
  list.chop(2);
  return QStringLiteral(
             "mixed-port: %1\nrules:\n  - MATCH,DIRECT\nmitm:\n  enable: true\n  hostname: [%2]\n"
             "  limits: {max-body-size: 1024, capture-bytes: 1048576, capture-entries: %3}\n")
      .arg(mixedPort)
      .arg(list)
      .arg(entries);
}

}  // namespace kstest
