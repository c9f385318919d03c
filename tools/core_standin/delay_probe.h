#pragma once
// One delay test, measured: a TCP connection to the proxy's server and, for HTTP and SOCKS5
// proxies, a tunnel through it to the test URL's host with a request for the URL when it is
// plain HTTP; DIRECT requests the test URL itself. The probe owns its socket and deletes itself
// after reporting once.
#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace standin {

// What the core reports for a test that did not finish in time, and for any other failure.
inline constexpr int kDelayTimeout = -1;
inline constexpr int kDelayFailed = 0;

struct DelayTarget {
  enum class Kind { tcp, http, socks5, direct, none } kind = Kind::tcp;  // none: nothing to reach, fails
  QString host;
  quint16 port = 0;
};

class DelayProbe : public QObject {
  Q_OBJECT
 public:
  // Reports the milliseconds taken (at least 1), kDelayTimeout or kDelayFailed.
  static void start(const DelayTarget& target, const QUrl& testUrl, int timeoutMs, QObject* parent,
                    std::function<void(int)> done);

 private:
  enum class Stage { connecting, httpTunnel, socksMethod, socksConnect, response };
  DelayProbe(const DelayTarget& target, const QUrl& testUrl, std::function<void(int)> done, QObject* parent);
  void onConnected();
  void onReadyRead();
  // The tunnel (or the direct connection) reaches the test URL's host: request the URL, or stop
  // here when it is not plain HTTP.
  void reached();
  void succeed();
  void finish(int value);

  DelayTarget target_;
  QUrl url_;
  std::function<void(int)> done_;
  QTcpSocket socket_;
  QTimer deadline_;
  QElapsedTimer clock_;
  QByteArray buffer_;
  Stage stage_ = Stage::connecting;
  bool finished_ = false;
};

}  // namespace standin
