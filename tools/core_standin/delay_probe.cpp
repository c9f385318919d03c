/*
 * Measures how long a target takes to answer, as a small state machine on one socket. start makes
 * the probe and connects; onConnected sends the first bytes the kind of target needs, and
 * onReadyRead moves stage_ on as replies come in. Tunnels and direct connections meet in reached,
 * which sends the HTTP request or stops there. Each outcome, the deadline and socket errors
 * included, ends in finish, which reports once and schedules the deletion.
 */
#include "tools/core_standin/delay_probe.h"
#include <QHostAddress>
#include <algorithm>

namespace standin {

namespace {

bool plainHttp(const QUrl& url) { return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0; }
// An explicit port in the URL wins; otherwise 80 for http and 443 for any other scheme.
quint16 urlPort(const QUrl& url) { return quint16(url.port(plainHttp(url) ? 80 : 443)); }

QByteArray hostPort(const QString& host, quint16 port) {
  // An IPv6 host needs brackets, or its colons would run into the port: "::1" and 443 give
  // "[::1]:443".
  const QByteArray h = host.contains(QLatin1Char(':')) ? "[" + host.toUtf8() + "]" : host.toUtf8();
  return h + ":" + QByteArray::number(port);
}

}  // namespace

void DelayProbe::start(const DelayTarget& target, const QUrl& testUrl, int timeoutMs, QObject* parent,
                       std::function<void(int)> done) {
  // Here, and for a direct test without a host, done runs before start returns, so a caller must
  // be ready for that.
  if (target.kind == DelayTarget::Kind::none) {
    done(kDelayFailed);
    return;
  }
  auto* probe = new DelayProbe(target, testUrl, std::move(done), parent);
  // The deadline covers connecting, tunnel and answer together; it is not restarted between
  // stages.
  probe->deadline_.start(timeoutMs);
  probe->clock_.start();
  if (target.kind == DelayTarget::Kind::direct) {
    if (testUrl.host().isEmpty()) {
      probe->finish(kDelayFailed);
      return;
    }
    probe->socket_.connectToHost(testUrl.host(), urlPort(testUrl));
  } else {
    probe->socket_.connectToHost(target.host, target.port);
  }
}

DelayProbe::DelayProbe(const DelayTarget& target, const QUrl& testUrl, std::function<void(int)> done, QObject* parent)
    : QObject(parent), target_(target), url_(testUrl), done_(std::move(done)) {
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] { finish(kDelayTimeout); });
  connect(&socket_, &QTcpSocket::connected, this, &DelayProbe::onConnected);
  connect(&socket_, &QTcpSocket::readyRead, this, &DelayProbe::onReadyRead);
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { finish(kDelayFailed); });
}

void DelayProbe::onConnected() {
  switch (target_.kind) {
    case DelayTarget::Kind::http: {
      // Without a test host there is nothing to tunnel to, so the TCP connection alone counts as
      // the answer.
      if (url_.host().isEmpty()) return succeed();
      const QByteArray authority = hostPort(url_.host(), urlPort(url_));
      socket_.write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
      stage_ = Stage::httpTunnel;
      return;
    }
    case DelayTarget::Kind::socks5:
      if (url_.host().isEmpty()) return succeed();
      // The length is given because the last byte is zero, where a plain C string would end.
      socket_.write(QByteArray("\x05\x01\x00", 3));  // no authentication
      stage_ = Stage::socksMethod;
      return;
    case DelayTarget::Kind::direct:
      return reached();
    case DelayTarget::Kind::tcp:
    case DelayTarget::Kind::none:
      return succeed();
  }
}

void DelayProbe::reached() {
  if (!plainHttp(url_)) return succeed();  // no TLS here: the tunnel is the answer
  QByteArray target = url_.path(QUrl::FullyEncoded).toUtf8();
  if (target.isEmpty()) target = "/";
  if (url_.hasQuery()) target += "?" + url_.query(QUrl::FullyEncoded).toUtf8();
  // The Host header names a port only when the URL does.
  const QByteArray host = url_.port() < 0 ? url_.host().toUtf8() : hostPort(url_.host(), urlPort(url_));
  socket_.write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: KestrovaCore\r\nConnection: close\r\n\r\n");
  stage_ = Stage::response;
}

void DelayProbe::onReadyRead() {
  // A reply may arrive in pieces, so bytes gather here and each stage returns until it has enough.
  buffer_ += socket_.readAll();
  const QByteArray& b = buffer_;
  switch (stage_) {
    case Stage::connecting:
      return;
    case Stage::httpTunnel: {
      const qsizetype end = b.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> status = b.left(b.indexOf("\r\n")).split(' ');
      if (status.size() < 2 || !status[0].startsWith("HTTP/") || !status[1].startsWith('2')) return finish(kDelayFailed);
      // Only the proxy's head is removed; bytes behind it belong to the tunnelled answer.
      buffer_.remove(0, end + 4);
      return reached();
    }
    case Stage::socksMethod: {
      if (b.size() < 2) return;
      if (b[0] != 0x05 || b[1] != 0x00) return finish(kDelayFailed);
      buffer_.remove(0, 2);
      // The request carries the host's length in a single byte, so 255 is the most it can state.
      const QByteArray host = url_.host().toUtf8().left(255);
      const quint16 port = urlPort(url_);
      // The port goes high byte first: 443 becomes 1 and 187, as 1 * 256 + 187 = 443.
      socket_.write(QByteArray("\x05\x01\x00\x03", 4) + char(host.size()) + host + char(port >> 8) + char(port & 0xff));
      stage_ = Stage::socksConnect;
      return;
    }
    case Stage::socksConnect: {
      if (b.size() < 5) return;
      if (b[0] != 0x05 || b[1] != 0x00) return finish(kDelayFailed);
      const int atyp = quint8(b[3]);
      // Reply length by address type: 4 bytes of head, the address and 2 of port. IPv4 gives 4 + 4
      // + 2 = 10, IPv6 4 + 16 + 2 = 22, and a name 4 + 1 + its length + 2. Five bytes were awaited
      // above because b[4] holds that length.
      const qsizetype length = atyp == 1 ? 10 : atyp == 4 ? 22 : atyp == 3 ? 7 + quint8(b[4]) : -1;
      if (length < 0) return finish(kDelayFailed);
      if (b.size() < length) return;
      buffer_.remove(0, length);
      return reached();
    }
    case Stage::response: {
      const qsizetype end = b.indexOf("\r\n");
      if (end < 0) return;
      const QList<QByteArray> status = b.left(end).split(' ');
      bool numeric = false;
      if (status.size() >= 2) status[1].toInt(&numeric);
      // Any numeric status succeeds, a 404 too: the test is about reaching the host.
      return status[0].startsWith("HTTP/1.") && numeric ? succeed() : finish(kDelayFailed);
    }
  }
}

void DelayProbe::succeed() {
  // Rounded up: a value below 1 would read as a failure.
  finish(int(std::max<qint64>(1, (clock_.nsecsElapsed() + 999999) / 1000000)));
}

void DelayProbe::finish(int value) {
  if (finished_) return;
  finished_ = true;
  deadline_.stop();
  // Disconnected before abort, so that no signal of the closing socket comes back into this probe.
  socket_.disconnect(this);
  socket_.abort();
  done_(value);
  // Deferred, since finish usually runs inside a signal of socket_ or deadline_, which are members
  // of this object.
  deleteLater();
}

}  // namespace standin
