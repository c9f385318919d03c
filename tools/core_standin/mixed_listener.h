#pragma once
// A mixed HTTP (CONNECT and absolute-URI requests) and SOCKS5 listener that forwards every
// connection directly, counting the bytes of each. Each direction holds at most maxBuffered
// bytes: a slow reader slows the sender down, and what one side sent before it ended still
// reaches the other. Names are resolved through the core's lookups; plain HTTP to hosts the
// capture records is written into it as it passes.
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <optional>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace standin {

struct TrackedConnection {
  QString id;
  QString network = QStringLiteral("tcp");
  QString sourceIP;
  quint16 sourcePort = 0;
  QString host;
  quint16 port = 0;
  QString destinationIP;
  QDateTime start;
  qint64 upload = 0;
  qint64 download = 0;
  QString inbound;  // "HTTP" or "SOCKS5"
  // Milestones in microseconds after `start`, as far as they happened.
  std::optional<qint64> dnsStart, dnsEnd, routed, dialStart, connected;
  QList<int64_t> dnsQueries;  // the DNS records of the lookup that found the server
  bool recorded = false;      // its plain HTTP goes into the capture
  // Set when the connection failed before it could open: kind ("refused", "dns", ...) and why.
  QString failureKind;
  QString failureMessage;
  std::optional<QDateTime> closedAt;
};

class DnsLookups;
class HttpCapture;
class HttpRecorder;

class MixedListener : public QObject {
  Q_OBJECT
 public:
  explicit MixedListener(QObject* parent = nullptr);
  // Listens on 127.0.0.1:port; false with the reason when the port cannot be bound.
  bool start(quint16 port, QString* error);
  void stop();
  bool isListening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }

  QList<TrackedConnection> connections() const;
  bool closeConnection(const QString& id);
  void closeAll();
  qint64 totalUp() const { return totalUp_; }
  qint64 totalDown() const { return totalDown_; }
  void resetTotals() { totalUp_ = totalDown_ = 0; }

  std::function<void(const TrackedConnection&)> onOpened;
  std::function<void(const TrackedConnection&)> onClosed;
  // A connection whose server could not be reached; it never opened.
  std::function<void(const TrackedConnection&)> onFailed;
  // Both owned by the core; without lookups the socket resolves by itself.
  void setLookups(DnsLookups* lookups) { lookups_ = lookups; }
  void setCapture(HttpCapture* capture) { capture_ = capture; }

  static constexpr qint64 maxBuffered = 256 * 1024;
  // How long a closed connection may take to hand its last bytes to a peer that reads nothing.
  static constexpr int lingerMs = 60'000;

 private:
  struct Session;
  void accept();
  void handleGreeting(Session* s);
  void connectUpstream(Session* s, const QString& host, quint16 port);
  // Tries the addresses in order; the last failure fails the connection.
  void dial(Session* s, QList<QHostAddress> addresses);
  void fail(Session* s, const QString& kind, const QString& message);
  qint64 sinceAccepted(const Session* s) const;
  void pipe(Session* s);
  // Moves what one side sent to the other while the other holds less than maxBuffered unsent.
  void forward(Session* s, bool down);
  // The server's side ended: the rest of what it sent still goes down before the session ends.
  void upstreamEnded(Session* s);
  // Ends the session; `gently` lets each socket write what it holds before it closes.
  void finish(Session* s, bool gently = true);
  void closeSocket(QTcpSocket* socket, bool gently);

  QTcpServer server_;
  QHash<QString, Session*> sessions_;
  qint64 totalUp_ = 0;
  qint64 totalDown_ = 0;
  DnsLookups* lookups_ = nullptr;
  HttpCapture* capture_ = nullptr;
};

}  // namespace standin
