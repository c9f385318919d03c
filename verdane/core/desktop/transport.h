#pragma once
// The app's end of the core pipe: binds the native pipe server, turns its events into a small
// state machine with connection generations, hands frames on as bytes and sends frames.
// Only the launched core may connect: any other peer is refused, logged and cut off.
#include "hostlink/ipc.h"
#include "platform/base/async.h"
#include "platform/base/enums.h"
#include "verdane/core/waits.h"
#include <QByteArray>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::core {

enum class DesktopTransportState { idle, starting, ready, connected, failed, closed };
KS_ENUM(DesktopTransportState, KS_E(idle), KS_E(starting), KS_E(ready), KS_E(connected), KS_E(failed), KS_E(closed))

struct TransportConnected {
  std::optional<qint64> pid;
  int64_t generation = 0;
};

struct TransportEvent {
  // turnedAway: while the launched core was awaited another peer connected and was refused.
  enum class Kind { ready, connected, disconnected, failed, turnedAway };
  Kind kind = Kind::ready;
  std::optional<qint64> pid;     // connected, turnedAway
  int64_t generation = 0;        // connected, disconnected, turnedAway
  std::exception_ptr error;      // disconnected (may be none), failed
  QString stackTrace;            // failed
};

// What the transport needs of a bound pipe server; the native one, or a fake in tests.
class PipeServer {
 public:
  virtual ~PipeServer() = default;
  virtual void listen(std::function<void(const hostlink::IpcEvent&)> onEvent,
                      std::function<void(std::exception_ptr)> onError, std::function<void()> onDone) = 0;
  virtual void cancelListen() = 0;
  virtual void send(const QByteArray& frame) = 0;
  // Waits at most `limit` for the peer's next frame and gives it here rather than through the
  // listener, when nothing else is still on its way to the listener; none otherwise.
  virtual std::optional<QByteArray> take(std::chrono::microseconds) { return std::nullopt; }
  virtual QCoro::Task<> close() = 0;
  // Ends the connection of the peer last reported connected while the server keeps listening;
  // false when this server cannot (the transport then rebinds to cut the peer off).
  virtual bool dropPeer() { return false; }
  // Who may connect at all: anyPeer (judged here once served), noPeer or one pid; the server
  // cuts the others off as they connect, also while a peer is served. False when it cannot.
  static constexpr qint64 anyPeer = -1;
  static constexpr qint64 noPeer = 0;
  virtual bool admit(qint64) { return false; }
};
using PipeServerBinder = std::function<QCoro::Task<std::shared_ptr<PipeServer>>(QString address)>;
PipeServerBinder nativePipeServerBinder();

class IpcCoreTransport {
 public:
  explicit IpcCoreTransport(QString address, PipeServerBinder binder = nativePipeServerBinder());
  IpcCoreTransport(const IpcCoreTransport&) = delete;

  rt::Future<void> open();
  QCoro::Task<> reset();
  rt::Future<void> close();
  // The current or next connection; fails at once after a recorded failure or when closed. While
  // the launched core is awaited, a peer turned away ends the wait with that peer (not admitted).
  rt::Future<TransportConnected> waitUntilConnected(std::chrono::milliseconds timeout);
  void send(const QByteArray& frame);
  // Waits at most `limit` (a few tens of microseconds: it holds the UI thread) for the peer's
  // next frame and returns it to the caller; the listeners of `frames` hear it in a later turn,
  // as any other frame, so a caller that listens too must skip that delivery. None when none came
  // in time or a frame from the loop is still on its way (order is kept).
  std::optional<QByteArray> takeFrame(std::chrono::microseconds limit);

  const QString& address() const { return address_; }
  DesktopTransportState state() const { return state_; }
  const std::optional<TransportConnected>& connection() const { return connection_; }
  Broadcast<TransportEvent>& events() { return events_; }
  Broadcast<QByteArray>& frames() { return frames_; }

  // Who may connect: nobody, anyone until the launched process is known, or exactly one pid.
  // Until that pid has connected every peer is judged here, so that a stranger is seen (and
  // ends the awaited start); then the server cuts strangers off itself.
  void refuseAllPeers();
  void acceptPendingLaunch();
  void expectPeer(qint64 pid);

  static constexpr qsizetype maxHeldFrames = 64;
  static constexpr qsizetype maxHeldBytes = 1 << 20;
  // Refused peers are logged one in full, then as a count at most once per window.
  static constexpr rt::Millis refusalLogWindow = 5000;

 private:
  enum class PeerPolicy { refuseAll, pendingLaunch, expect };
  QCoro::Task<> bind(int64_t generation, rt::Completer<void> done);
  void handleNative(const std::shared_ptr<PipeServer>& server, const hostlink::IpcEvent& e);
  bool inUse(const std::shared_ptr<PipeServer>& server) const { return server_ && server_ == server; }
  void connectStep(std::optional<qint64> pid);
  void disconnectStep(std::exception_ptr error);
  void failStep(std::exception_ptr error, QString stack);
  rt::Future<void> dropServer();
  bool admits(std::optional<qint64> pid) const;
  void refuse(std::optional<qint64> pid, const QString& reason = {});
  // Refuses a peer that connected; while the launched core is awaited, the first such peer is
  // kept and published, so that the start fails at once instead of waiting for its time-out.
  void turnAway(std::optional<qint64> pid);
  void admitHeld();
  void holdFrame(const QByteArray& frame);
  void forgetHeld();
  // Tells the server the policy, so that it cuts strangers off before they are served.
  void pushAdmission();
  void logRefusal(const QString& line);
  void openRefusalWindow();
  void logRefusalCount();

  QString address_;
  PipeServerBinder binder_;
  DesktopTransportState state_ = DesktopTransportState::idle;
  Broadcast<TransportEvent> events_;
  Broadcast<QByteArray> frames_;
  std::shared_ptr<PipeServer> server_;
  std::optional<TransportConnected> connection_;
  std::optional<TransportEvent> lastFailure_;
  rt::Future<void> inFlightOpen_;
  std::optional<rt::Future<void>> closeFuture_;
  rt::Future<void> dropChain_;
  int64_t connectionGeneration_ = 0;
  int64_t openGeneration_ = 0;
  PeerPolicy policy_ = PeerPolicy::pendingLaunch;
  // A peer that connected while the launched process was not yet known, held back until it is,
  // with what it sent meanwhile (bounded: a peer that sends more is refused).
  std::optional<std::optional<qint64>> heldPeer_;
  QList<QByteArray> heldFrames_;
  qsizetype heldBytes_ = 0;
  // The server was asked to end the peer it serves; its frames and its disconnect are ignored.
  bool droppedPeer_ = false;
  qint64 expectedPid_ = 0;
  // The expected pid has not connected yet; the first peer turned away meanwhile.
  bool awaitingExpected_ = false;
  std::optional<TransportConnected> turnedAway_;
  bool refusing_ = false;
  // While open, refusals are counted instead of logged; its end logs the count.
  rt::Timer refusalWindow_;
  int64_t unloggedRefusals_ = 0;
  // Deliveries to the listeners wait for a later turn of the loop, in the order the native events
  // came; a delivery still queued when the transport goes is dropped.
  template <class T>
  void deliver(Broadcast<T>& stream, T value, bool taken = false);
  int queuedDeliveries_ = 0;
  int queuedTaken_ = 0;  // of those, frames a caller took off the pipe itself
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ks::core
