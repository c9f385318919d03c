#include "tools/core_standin/mixed_listener.h"
#include "tools/core_standin/dns_lookups.h"
#include "tools/core_standin/http_capture.h"
#include <QHostAddress>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace standin {

struct MixedListener::Session {
  TrackedConnection info;
  QPointer<QTcpSocket> client;
  QPointer<QTcpSocket> upstream;
  QByteArray pending;     // bytes from the client before the upstream is up
  QByteArray toUpstream;  // bytes to forward once connected
  enum class Stage { greeting, socksAuth, socksRequest, connecting, piping, done } stage = Stage::greeting;
  bool socks = false;
  Kind kind = Kind::mixed;
  bool opened = false;
  bool upstreamEnded = false;
  bool plainHttp = false;  // an absolute-URI request: no reply of ours before the server's
  QElapsedTimer clock;
  QString endError;  // why the server's side ended, when it did not simply close
  qint64 ownToClient = 0;  // replies of ours to the client still on their way: not relayed bytes
  std::unique_ptr<HttpRecorder> recorder;
};

MixedListener::MixedListener(QObject* parent) : QObject(parent) {}

bool MixedListener::start(const ListenOptions& options, QString* error) {
  credentials_.clear();
  for (const QString& entry : options.authentication) credentials_.insert(entry.toUtf8());
  ListenOptions same = options;
  same.authentication = options_.authentication;
  const bool bound = isListening() && same == options_;
  options_ = options;
  if (bound) return true;
  stop();
  QHostAddress address = QHostAddress::LocalHost;
  if (options.allowLan) {
    address = QHostAddress::Any;
    if (!options.bindAddress.isEmpty() && options.bindAddress != QLatin1String("*")) {
      address = QHostAddress(options.bindAddress);
      if (address.isNull()) {
        if (error) *error = QStringLiteral("bind-address is not an address");
        return false;
      }
    }
  }
  const std::pair<quint16, Kind> wanted[] = {
      {options.mixedPort, Kind::mixed}, {options.httpPort, Kind::http}, {options.socksPort, Kind::socks}};
  for (const auto& one : wanted) {
    const quint16 port = one.first;
    const Kind kind = one.second;
    if (port == 0) continue;
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, port)) {
      if (error) *error = QStringLiteral("port %1: %2").arg(port).arg(server->errorString());
      stop();
      return false;
    }
    QTcpServer* raw = server.get();
    connect(raw, &QTcpServer::newConnection, this, [this, raw, kind] { accept(raw, kind); });
    servers_.push_back(std::move(server));
  }
  return true;
}

void MixedListener::stop() {
  servers_.clear();
  closeAll();
}

bool MixedListener::admits(const QByteArray& userPass) const { return credentials_.contains(userPass); }

QList<TrackedConnection> MixedListener::connections() const {
  QList<TrackedConnection> out;
  for (auto* s : sessions_)
    if (s->opened) out.append(s->info);
  return out;
}

bool MixedListener::closeConnection(const QString& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return false;
  finish(*it, false);
  return true;
}

void MixedListener::closeAll() {
  for (auto* s : sessions_.values()) finish(s, false);
}

void MixedListener::accept(QTcpServer* server, Kind kind) {
  while (QTcpSocket* c = server->nextPendingConnection()) {
    auto* s = new Session;
    s->kind = kind;
    s->info.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    s->info.sourceIP = c->peerAddress().toString();
    s->info.sourcePort = c->peerPort();
    s->info.start = QDateTime::currentDateTimeUtc();
    s->clock.start();
    s->client = c;
    // Qt stops reading from the system once this much waits unread here.
    c->setReadBufferSize(maxBuffered);
    // A small system buffer toward the client: what is counted as relayed is what the client
    // takes, not megabytes parked in the loopback's buffers for a slow reader.
    c->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSystemSendBuffer);
    sessions_.insert(s->info.id, s);
    connect(c, &QTcpSocket::readyRead, this, [this, s] {
      if (s->stage == Session::Stage::piping) return forward(s, false);
      // What comes while the server is dialled waits in the socket, bounded.
      if (s->stage == Session::Stage::connecting) return;
      s->pending += s->client->readAll();
      handleGreeting(s);
    });
    connect(c, &QTcpSocket::bytesWritten, this, [this, s](qint64 n) {
      relayed(s, true, n);
      if (s->stage == Session::Stage::piping) forward(s, true);
    });
    connect(c, &QTcpSocket::disconnected, this, [this, s] {
      // What the client sent before it left still goes up.
      if (s->stage == Session::Stage::piping && s->upstream) {
        const QByteArray rest = s->client->readAll();
        if (s->recorder) s->recorder->up(rest);
        s->upstream->write(rest);
      }
      finish(s);
    });
  }
}

void MixedListener::handleGreeting(Session* s) {
  QByteArray& p = s->pending;
  const Kind kind = s->kind;
  if (s->stage == Session::Stage::greeting && !p.isEmpty() && quint8(p[0]) == 0x05) {
    if (kind == Kind::http) return finish(s, false);
    if (p.size() < 2 || p.size() < 2 + quint8(p[1])) return;
    const QByteArray methods = p.mid(2, quint8(p[1]));
    p.remove(0, 2 + quint8(p[1]));
    s->socks = true;
    s->info.inbound = QStringLiteral("SOCKS5");
    // With credentials set only the username/password method is taken; else only "none".
    const char method = credentials_.isEmpty() ? '\x00' : '\x02';
    if (!methods.contains(method)) {
      reply(s, QByteArray("\x05\xff", 2));
      return finish(s);
    }
    reply(s, QByteArray("\x05") + method);
    s->stage = method == '\x02' ? Session::Stage::socksAuth : Session::Stage::socksRequest;
  }
  if (s->stage == Session::Stage::socksAuth) {
    handleSocksAuth(s);
    if (s->stage != Session::Stage::socksRequest) return;
  }
  if (s->stage == Session::Stage::socksRequest) {
    if (p.size() < 4) return;
    quint8 cmd = quint8(p[1]), atyp = quint8(p[3]);
    QString host;
    int at = 4;
    if (atyp == 1) {
      if (p.size() < at + 6) return;
      host = QHostAddress(quint32((quint8(p[4]) << 24) | (quint8(p[5]) << 16) | (quint8(p[6]) << 8) | quint8(p[7]))).toString();
      at += 4;
    } else if (atyp == 3) {
      if (p.size() < 5) return;
      int len = quint8(p[4]);
      if (p.size() < 5 + len + 2) return;
      host = QString::fromUtf8(p.mid(5, len));
      at = 5 + len;
    } else if (atyp == 4) {
      if (p.size() < at + 18) return;
      Q_IPV6ADDR a;
      for (int i = 0; i < 16; ++i) a[i] = quint8(p[4 + i]);
      host = QHostAddress(a).toString();
      at += 16;
    } else {
      reply(s, QByteArray("\x05\x08\x00\x01\x00\x00\x00\x00\x00\x00", 10));
      finish(s);
      return;
    }
    quint16 port = quint16((quint8(p[at]) << 8) | quint8(p[at + 1]));
    p.remove(0, at + 2);
    if (cmd != 1) {
      reply(s, QByteArray("\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00", 10));
      finish(s);
      return;
    }
    s->toUpstream = p;
    p.clear();
    connectUpstream(s, host, port);
    return;
  }
  if (s->stage != Session::Stage::greeting) return;
  if (kind == Kind::socks) return finish(s, false);
  int end = p.indexOf("\r\n\r\n");
  if (end < 0) {
    if (p.size() > 65536) finish(s);
    return;
  }
  s->info.inbound = QStringLiteral("HTTP");
  QByteArray head = p.left(end + 4);
  QByteArray rest = p.mid(end + 4);
  p.clear();
  int lineEnd = head.indexOf("\r\n");
  QList<QByteArray> parts = head.left(lineEnd).split(' ');
  if (parts.size() < 3) {
    reply(s, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
    finish(s);
    return;
  }
  // The proxy's own credentials are checked here and never passed on to the server.
  QByteArray fields;
  bool authorized = credentials_.isEmpty();
  for (const QByteArray& line : head.mid(lineEnd + 2, head.size() - lineEnd - 4).split('\n')) {
    const QByteArray field = line.endsWith('\r') ? line.chopped(1) : line;
    if (field.isEmpty()) continue;
    const int colon = field.indexOf(':');
    if (colon > 0 && field.left(colon).trimmed().toLower() == "proxy-authorization") {
      const QByteArray value = field.mid(colon + 1).trimmed();
      if (value.left(6).toLower() == "basic ") {
        const auto decoded = QByteArray::fromBase64Encoding(value.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && admits(*decoded)) authorized = true;
      }
      continue;
    }
    fields += field + "\r\n";
  }
  if (!authorized) {
    reply(s,
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
          "Content-Length: 0\r\nConnection: close\r\n\r\n");
    finish(s);
    return;
  }
  if (parts[0] == "CONNECT") {
    QByteArray target = parts[1];
    int colon = target.lastIndexOf(':');
    QString host = QString::fromUtf8(target.left(colon));
    if (host.startsWith('[')) host = host.mid(1, host.size() - 2);
    quint16 port = colon > 0 ? quint16(target.mid(colon + 1).toUInt()) : 443;
    s->toUpstream = rest;
    connectUpstream(s, host, port);
    return;
  }
  QUrl url(QString::fromUtf8(parts[1]));
  if (!url.isValid() || url.host().isEmpty()) {
    reply(s, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
    finish(s);
    return;
  }
  // An absolute-URI request goes on in origin form.
  QByteArray origin = url.path(QUrl::FullyEncoded).toUtf8();
  if (origin.isEmpty()) origin = "/";
  if (url.hasQuery()) origin += "?" + url.query(QUrl::FullyEncoded).toUtf8();
  QByteArray rewritten = parts[0] + " " + origin + " " + parts[2] + "\r\n" + fields + "\r\n";
  s->toUpstream = rewritten + rest;
  s->socks = false;
  s->plainHttp = true;
  connectUpstream(s, url.host(), quint16(url.port(80)));
}

void MixedListener::handleSocksAuth(Session* s) {
  QByteArray& p = s->pending;
  if (p.size() < 2) return;
  const int userLength = quint8(p[1]);
  if (p.size() < 2 + userLength + 1) return;
  const int passLength = quint8(p[2 + userLength]);
  if (p.size() < 3 + userLength + passLength) return;
  const bool ok = quint8(p[0]) == 0x01 && admits(p.mid(2, userLength) + ':' + p.mid(3 + userLength, passLength));
  p.remove(0, 3 + userLength + passLength);
  if (!ok) {
    reply(s, QByteArray("\x01\x01", 2));
    return finish(s);
  }
  reply(s, QByteArray("\x01\x00", 2));
  s->stage = Session::Stage::socksRequest;
}

qint64 MixedListener::sinceAccepted(const Session* s) const { return s->clock.nsecsElapsed() / 1000; }

void MixedListener::connectUpstream(Session* s, const QString& host, quint16 port) {
  s->stage = Session::Stage::connecting;
  s->info.host = host;
  s->info.port = port;
  s->info.routed = sinceAccepted(s);
  const QHostAddress literal(host);
  if (!literal.isNull()) return dial(s, {literal});
  if (!lookups_) return dial(s, {});
  s->info.dnsStart = sinceAccepted(s);
  const QString id = s->info.id;
  lookups_->resolve(host, [this, id](DnsLookups::Answer answer) {
    // The session may have ended while the name was looked up.
    Session* s = sessions_.value(id);
    if (!s || s->stage != Session::Stage::connecting) return;
    s->info.dnsEnd = sinceAccepted(s);
    s->info.dnsQueries = answer.ids;
    if (answer.addresses.isEmpty()) return fail(s, QStringLiteral("dns"), answer.error);
    dial(s, answer.addresses);
  });
}

void MixedListener::dial(Session* s, QList<QHostAddress> addresses) {
  if (!s->info.dialStart) s->info.dialStart = sinceAccepted(s);
  auto* up = new QTcpSocket(this);
  up->setReadBufferSize(maxBuffered);
  s->upstream = up;
  connect(up, &QTcpSocket::connected, this, [this, s, up] {
    s->info.connected = sinceAccepted(s);
    s->info.destinationIP = up->peerAddress().toString();
    up->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSystemSendBuffer);
    if (s->plainHttp) {
    } else if (s->socks) {
      reply(s, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    } else {
      reply(s, "HTTP/1.1 200 Connection established\r\n\r\n");
    }
    if (capture_ && capture_->records(s->info.host, s->info.port)) {
      s->recorder = std::make_unique<HttpRecorder>(*capture_, s->info.id, s->info.host, s->info.port);
      s->info.recorded = true;
    }
    s->opened = true;
    if (onOpened) onOpened(s->info);
    pipe(s);
  });
  connect(up, &QTcpSocket::errorOccurred, this, [this, s, up, addresses](QAbstractSocket::SocketError error) {
    if (s->stage == Session::Stage::piping) {
      if (error != QAbstractSocket::RemoteHostClosedError) s->endError = up->errorString();
      return upstreamEnded(s);
    }
    if (s->stage != Session::Stage::connecting) return finish(s);
    // The next address of the name may answer where this one did not.
    if (addresses.size() > 1 && error != QAbstractSocket::SocketTimeoutError) {
      up->disconnect(this);
      up->deleteLater();
      return dial(s, addresses.mid(1));
    }
    QString kind = QStringLiteral("other");
    if (error == QAbstractSocket::ConnectionRefusedError) kind = QStringLiteral("refused");
    else if (error == QAbstractSocket::SocketTimeoutError) kind = QStringLiteral("timeout");
    else if (error == QAbstractSocket::HostNotFoundError) kind = QStringLiteral("dns");
    else if (error == QAbstractSocket::NetworkError) kind = QStringLiteral("unreachable");
    fail(s, kind, up->errorString());
  });
  connect(up, &QTcpSocket::readyRead, this, [this, s] {
    if (s->stage == Session::Stage::piping) forward(s, true);
  });
  connect(up, &QTcpSocket::bytesWritten, this, [this, s](qint64 n) {
    relayed(s, false, n);
    if (s->stage == Session::Stage::piping) forward(s, false);
  });
  connect(up, &QTcpSocket::disconnected, this, [this, s] { upstreamEnded(s); });
  if (addresses.isEmpty()) up->connectToHost(s->info.host, s->info.port);
  else up->connectToHost(addresses.first(), s->info.port);
}

void MixedListener::fail(Session* s, const QString& kind, const QString& message) {
  s->info.failureKind = kind;
  s->info.failureMessage = message;
  s->info.closedAt = QDateTime::currentDateTimeUtc();
  if (s->client) {
    // SOCKS5 replies: 4 host unreachable, 5 refused, 1 general failure.
    const char code = kind == QLatin1String("refused") ? '\x05' : kind == QLatin1String("dns") || kind == QLatin1String("unreachable") ? '\x04' : '\x01';
    if (s->socks) reply(s, QByteArray("\x05") + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8));
    else reply(s, "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n");
  }
  if (onFailed) onFailed(s->info);
  finish(s);
}

void MixedListener::pipe(Session* s) {
  s->stage = Session::Stage::piping;
  QByteArray first = s->toUpstream + s->pending;
  s->toUpstream.clear();
  s->pending.clear();
  if (!first.isEmpty()) {
    if (s->recorder) s->recorder->up(first);
    s->upstream->write(first);
  }
  forward(s, false);
  forward(s, true);
}

void MixedListener::forward(Session* s, bool down) {
  QTcpSocket* from = down ? s->upstream : s->client;
  QTcpSocket* to = down ? s->client : s->upstream;
  if (!from || !to) return;
  while (from->bytesAvailable() > 0) {
    const qint64 room = maxBuffered - to->bytesToWrite();
    if (room <= 0) break;  // its bytesWritten brings us back
    const QByteArray b = from->read(std::min(room, from->bytesAvailable()));
    if (b.isEmpty()) break;
    if (s->recorder) down ? s->recorder->down(b) : s->recorder->up(b);
    to->write(b);
  }
  // The connection ends once the client has taken the last of it, as long as the download lasts.
  if (down && s->upstreamEnded && from->bytesAvailable() == 0 && to->bytesToWrite() == 0) finish(s);
}

void MixedListener::relayed(Session* s, bool down, qint64 bytes) {
  if (down) {
    const qint64 ours = std::min(bytes, s->ownToClient);
    s->ownToClient -= ours;
    bytes -= ours;
  }
  if (bytes <= 0) return;
  (down ? s->info.download : s->info.upload) += bytes;
  (down ? totalDown_ : totalUp_) += bytes;
}

void MixedListener::reply(Session* s, const QByteArray& bytes) {
  s->ownToClient += bytes.size();
  s->client->write(bytes);
}

void MixedListener::upstreamEnded(Session* s) {
  if (s->stage != Session::Stage::piping) return finish(s);
  s->upstreamEnded = true;
  forward(s, true);
}

void MixedListener::closeSocket(QTcpSocket* socket, bool gently) {
  socket->disconnect(this);
  if (!gently || socket->state() == QAbstractSocket::UnconnectedState) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(lingerMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  // Closes once everything it holds is written.
  socket->disconnectFromHost();
}

void MixedListener::finish(Session* s, bool gently) {
  if (s->stage == Session::Stage::done) return;
  s->stage = Session::Stage::done;
  sessions_.remove(s->info.id);
  // A gentle close still hands on what the sockets hold; it is counted now, as no signal of
  // theirs reaches this listener any more.
  if (gently) {
    if (s->client) relayed(s, true, s->client->bytesToWrite());
    if (s->upstream) relayed(s, false, s->upstream->bytesToWrite());
  }
  if (s->recorder) s->recorder->ended(s->endError);
  if (s->opened && onClosed) onClosed(s->info);
  if (s->client) closeSocket(s->client, gently);
  if (s->upstream) closeSocket(s->upstream, gently);
  QMetaObject::invokeMethod(this, [s] { delete s; }, Qt::QueuedConnection);
}

}  // namespace standin
