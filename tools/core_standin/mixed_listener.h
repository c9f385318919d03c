#pragma once
// The inbound listeners (mixed, HTTP-only, SOCKS5-only) that forward every connection directly,
// counting the bytes of each as a real core does: as the other side takes them (handed to a small
// system buffer), so a slow reader is counted at its pace and its connection lasts until it has
// read the end. With credentials set, a client must present one of them. Each direction holds at
// most maxBuffered bytes: a slow reader slows the sender down, and what one side sent before it
// ended still reaches the other. Names are resolved through the core's lookups; plain HTTP to hosts the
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
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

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

// Where the inbounds listen and whom they admit, as the configuration tells it.
struct ListenOptions {
  quint16 mixedPort = 0;  // 0: no listener of that kind
  quint16 httpPort = 0;
  quint16 socksPort = 0;
  bool allowLan = false;  // false: loopback only
  QString bindAddress{};  // with allowLan: the one address to bind; empty or "*" for all
  QStringList authentication{};  // "user:pass" entries; empty admits everyone
  bool operator==(const ListenOptions&) const = default;
};

class DnsLookups;
class HttpCapture;
class HttpRecorder;

class MixedListener : public QObject {
  Q_OBJECT
 public:
  explicit MixedListener(QObject* parent = nullptr);
  // Binds each configured port; false with the reason when one cannot be bound (then none is).
  // Only new credentials keep the listeners and their connections as they are.
  bool start(const ListenOptions& options, QString* error);
  void stop();
  bool isListening() const { return !servers_.empty(); }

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
  // The system's send buffer of each socket (Linux doubles it): bytes handed to it count as relayed.
  static constexpr int kSystemSendBuffer = 32 * 1024;
  // How long a closed connection may take to hand its last bytes to a peer that reads nothing.
  static constexpr int lingerMs = 60'000;

 private:
  struct Session;
  enum class Kind { mixed, http, socks };
  void accept(QTcpServer* server, Kind kind);
  bool admits(const QByteArray& userPass) const;
  // The SOCKS5 username/password exchange (RFC 1929) once its bytes are all in.
  void handleSocksAuth(Session* s);
  void handleGreeting(Session* s);
  void connectUpstream(Session* s, const QString& host, quint16 port);
  // Tries the addresses in order; the last failure fails the connection.
  void dial(Session* s, QList<QHostAddress> addresses);
  void fail(Session* s, const QString& kind, const QString& message);
  qint64 sinceAccepted(const Session* s) const;
  void pipe(Session* s);
  // Moves what one side sent to the other while the other holds less than maxBuffered unsent.
  void forward(Session* s, bool down);
  // `bytes` the system took from the socket toward the client (`down`) or the server: the
  // relayed ones among them are counted.
  void relayed(Session* s, bool down, qint64 bytes);
  // A reply of the listener's own to the client (a handshake, a failure): never counted.
  void reply(Session* s, const QByteArray& bytes);
  // The server's side ended: the rest of what it sent still goes down before the session ends.
  void upstreamEnded(Session* s);
  // Ends the session; `gently` lets each socket write what it holds before it closes.
  void finish(Session* s, bool gently = true);
  void closeSocket(QTcpSocket* socket, bool gently);

  std::vector<std::unique_ptr<QTcpServer>> servers_;
  ListenOptions options_;
  QSet<QByteArray> credentials_;
  QHash<QString, Session*> sessions_;
  qint64 totalUp_ = 0;
  qint64 totalDown_ = 0;
  DnsLookups* lookups_ = nullptr;
  HttpCapture* capture_ = nullptr;
};

}  // namespace standin
