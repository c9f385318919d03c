#pragma once
// A small HTTP/1.1 server over plain TCP or TLS for the stand-in panel: one request per
// connection, answered by a handler that may also hold the reply back or trickle its body.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <optional>

namespace panelstandin {

struct HttpRequest {
  QByteArray method;
  QUrl url;  // path and query as sent
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool tls = false;
  quint16 localPort = 0;
  // The first header of that name, compared case-insensitively.
  std::optional<QByteArray> header(const QByteArray& name) const;
};

struct HttpResponse {
  int status = 200;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // Never answer: the connection stays open until the client gives up.
  bool hold = false;
  // Write the body in pieces of this many bytes, one piece per interval.
  int trickleMs = 0;
  static HttpResponse json(int status, const QByteArray& body);
};

// Owns its listening socket; connections are children of the server and end with it.
class HttpServer : public QTcpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Without a TLS configuration the server speaks plain HTTP.
  HttpServer(Handler handler, std::optional<QSslConfiguration> tls, QObject* parent = nullptr);

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  Handler handler_;
  std::optional<QSslConfiguration> tls_;
};

}  // namespace panelstandin
