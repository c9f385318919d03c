#pragma once
// Client of the privileged helper service's loopback HTTP API.
#include "verdane/core/desktop/launchers.h"
#include <QNetworkAccessManager>
#include <functional>
#include <memory>

namespace ks::core {

// A failed helper call.
class HelperException : public AppException {
 public:
  HelperException(QString code, QString message, Json details = nullptr)
      : AppException(std::move(code), std::move(message), std::move(details)) {}
  QString toString() const {
    return QStringLiteral("HelperException(%1, %2, %3)").arg(code(), message(), jsonText(details()));
  }
};

struct HelperStartResponse {
  QString sessionId;
  qint64 pid = 0;
};
struct HelperStopResponse {
  bool stopped = false;
};

namespace CoreManifest {
// The "coreSha256" of "manifest.json" in `dir` when it is 64 lower-case hex digits; never fails.
std::optional<QString> readCoreSha256(const QString& dir);
}

class HelperClient {
 public:
  struct Options {
    std::function<quint16()> port;                 // default: registry value, else 48480
    std::function<QString()> helperPath;           // default: the helper beside the executable
    std::function<QString()> manifestDir;          // default: the executable's folder
  };
  HelperClient();
  explicit HelperClient(Options options);
  static std::shared_ptr<HelperClient> shared();

  QString baseUrl() const;
  // Never fails; reasons are logged when logFailure is set.
  QCoro::Task<HelperReadiness> readiness(bool logFailure = true, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  QCoro::Task<HelperStartResponse> start(QString address, QString sessionId);
  QCoro::Task<HelperStopResponse> stop(QString sessionId);

  static quint16 readHelperPort();
  // How long a request may take to reach the helper before it counts as failed.
  static constexpr std::chrono::milliseconds kConnectTimeout{300};

 private:
  struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray protocol;
    bool hasProtocol = false;
    bool failed = false;      // no HTTP answer at all
    QString errorText;
  };
  // A call's deadline: once it has passed, the request in flight is aborted.
  struct Deadline {
    bool passed = false;
    std::function<void()> abort;  // set while a request is in flight
  };
  QCoro::Task<Reply> request(QByteArray method, QString path, QByteArray body, std::chrono::milliseconds receiveTimeout,
                             std::shared_ptr<Deadline> deadline = nullptr);
  QString digest();
  static void validateSessionId(const QString& id);

  Options options_;
  std::optional<QString> cachedDigest_;
  std::unique_ptr<QNetworkAccessManager> nam_;
};

}  // namespace ks::core
