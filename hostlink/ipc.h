#pragma once
// The pipe server handle of the native library and the events it reports.
#include "hostlink/bridge.h"
#include "platform/base/record.h"
#include <QByteArray>
#include <chrono>
#include <optional>

namespace ks::hostlink {

enum class IpcEventKind { connected, message, disconnected, failed };
KS_ENUM(IpcEventKind, KS_E(connected), KS_E(message), KS_E(disconnected), KS_E(failed))

// One event of the pipe server. Equal when kind, pid and message are equal and both hold the
// very same frame buffer.
struct IpcEvent {
  IpcEventKind kind = IpcEventKind::connected;
  std::optional<uint32_t> pid;
  QByteArray data;
  std::optional<QString> message;

  static IpcEvent read(Reader& r);
  friend bool operator==(const IpcEvent& a, const IpcEvent& b) {
    return a.kind == b.kind && a.pid == b.pid && a.message == b.message && a.data.isSharedWith(b.data);
  }
  size_t hashCode() const {
    return qHash(int(kind)) ^ (pid ? qHash(*pid) : 0) ^ qHash(data) ^ (message ? qHash(*message) : 0);
  }
};

class IpcServerImpl : public NativeHandle {
 public:
  using NativeHandle::NativeHandle;
  // Binds a server at the pipe name; fails with the library's text.
  static QCoro::Task<std::shared_ptr<IpcServerImpl>> bind(QString pipeName);
  // Opens the native events stream of this server (one per call).
  std::shared_ptr<NativeStream> events();
  // Writes one whole frame to the connected client; throws the library's text.
  void send(const QByteArray& frame);
  // Waits at most `limit` for the client's next frame and takes it here instead of from the
  // events stream, when the app has received `seen` events of that stream and none is still on
  // its way (see hostlink_IpcServer_take). None when nothing came or the library cannot.
  std::optional<QByteArray> take(uint64_t seen, std::chrono::microseconds limit);
  // Ends the client of this server's `connection`-th connected event (counted from 1) while the
  // server keeps listening; false when the library cannot.
  bool dropClient(int64_t connection);
  // Who may connect at all: anyClient, noClient or one process id; the library cuts the others
  // off as they connect. False when the library cannot.
  static constexpr int64_t anyClient = -1;
  static constexpr int64_t noClient = 0;
  bool admit(int64_t pid);
  QCoro::Task<> close();
};

}  // namespace ks::hostlink
