/*
 * Runs a small state machine over a pipe server: native events enter through handleNative(),
 * change the connection state at once, and reach listeners through deliver() in a later turn of
 * the loop. expectPeer() and its two sibling calls set who may connect; connectStep() then admits,
 * holds or turns away the peer. reset() and close() raise openGeneration_, which tells a bind
 * still waiting that it has been overtaken. Servers are closed one after another along dropChain_,
 * and a new bind waits for that chain first.
 */
#include "verdane/core/desktop/transport.h"
#include "platform/base/logger.h"
#include "platform/base/throw_stacks.h"

namespace ks::core {

namespace {

class NativePipeServer : public PipeServer {
 public:
  explicit NativePipeServer(std::shared_ptr<hostlink::IpcServerImpl> impl) : impl_(std::move(impl)) {}
  void listen(std::function<void(const hostlink::IpcEvent&)> onEvent, std::function<void(std::exception_ptr)> onError,
              std::function<void()> onDone) override {
    stream_ = impl_->events();
    stream_->listen(
        [this, onEvent](hostlink::Reader& r) {
          // Counted before the handler runs, so a take() called from inside it already includes
          // this event.
          ++seen_;
          hostlink::IpcEvent e = hostlink::IpcEvent::read(r);
          // Must precede onEvent: the handler may refuse the peer on the spot, and dropPeer()
          // names it by this count. For the second client that means dropClient(2).
          if (e.kind == hostlink::IpcEventKind::connected) ++connections_;
          onEvent(e);
        },
        onError, onDone);
  }
  void cancelListen() override {
    if (stream_) stream_->cancel();
  }
  void send(const QByteArray& frame) override { impl_->send(frame); }
  std::optional<QByteArray> take(std::chrono::microseconds limit) override {
    if (!stream_) return std::nullopt;
    auto frame = impl_->take(seen_, limit);
    // A taken frame does not pass through the listener, so it is counted here to keep the position
    // right for the next take().
    if (frame) ++seen_;
    return frame;
  }
  QCoro::Task<> close() override { co_await impl_->close(); }
  // The library names a client by the count of connected events so far.
  bool dropPeer() override { return impl_->dropClient(connections_); }
  bool admit(qint64 pid) override { return impl_->admit(pid); }

 private:
  std::shared_ptr<hostlink::IpcServerImpl> impl_;
  std::shared_ptr<hostlink::NativeStream> stream_;
  int64_t connections_ = 0;
  uint64_t seen_ = 0;  // events of the stream received so far, through it or taken
};

QString text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return errorText(ex);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

std::exception_ptr stateError(const QString& message) { return std::make_exception_ptr(StateError(message)); }

}  // namespace

PipeServerBinder nativePipeServerBinder() {
  return [](QString address) -> QCoro::Task<std::shared_ptr<PipeServer>> {
    auto impl = co_await hostlink::IpcServerImpl::bind(address);
    co_return std::make_shared<NativePipeServer>(std::move(impl));
  };
}

template <class T>
void IpcCoreTransport::deliver(Broadcast<T>& stream, T value, bool taken) {
  ++queuedDeliveries_;
  if (taken) ++queuedTaken_;
  rt::post([life = std::weak_ptr<bool>(alive_), this, &stream, value = std::move(value), taken] {
    // Tested before anything else, because this and stream dangle once the transport is gone.
    if (life.expired()) return;
    // Lowered before publishing, so a listener that calls takeFrame() is not held back by the very
    // delivery it is handling.
    --queuedDeliveries_;
    if (taken) --queuedTaken_;
    stream.publish(value);
  });
}

IpcCoreTransport::IpcCoreTransport(QString address, PipeServerBinder binder)
    : address_(std::move(address)), binder_(std::move(binder)), dropChain_(settledFuture()) {}

// Can be called repeatedly: a bound transport answers at once, a bind in progress shares its
// future, and from idle or failed a new bind starts.
rt::Future<void> IpcCoreTransport::open() {
  switch (state_) {
    case DesktopTransportState::closed:
      return failedFuture<void>(StateError(QStringLiteral("IPC transport is closed")));
    case DesktopTransportState::ready:
    case DesktopTransportState::connected:
      return settledFuture();
    case DesktopTransportState::starting:
      return inFlightOpen_;
    default:
      break;
  }
  rt::Completer<void> done;
  inFlightOpen_ = done.future();
  // Marks which opening this is. If open() takes 1 and reset() raises the counter to 2 during the
  // binding, bind() sees 1 != 2, closes the server it got and fails its future.
  int64_t generation = ++openGeneration_;
  state_ = DesktopTransportState::starting;
  lastFailure_.reset();
  bind(generation, done);
  return done.future();
}

QCoro::Task<> IpcCoreTransport::bind(int64_t generation, rt::Completer<void> done) {
  try {
    try {
      rt::Future<void> dropped = dropChain_;
      co_await dropped;
    } catch (...) {
      // a failed earlier drop already reported itself; this only waits for it to settle
    }
    if (generation != openGeneration_) throw StateError(QStringLiteral("IPC transport stopped listening while binding"));
    std::shared_ptr<PipeServer> server = co_await binder_(address_);
    // This server is not yet in server_, so neither reset() nor close() could have closed it; that
    // has to happen here.
    if (generation != openGeneration_) {
      try {
        co_await server->close();
      } catch (...) {
        // closing a superseded server is best effort; the new one is already bound
      }
      throw StateError(QStringLiteral("IPC transport stopped listening while binding"));
    }
    server_ = server;
    droppedPeer_ = false;
    // A policy set while no server was bound reached nobody, so the new server is told now.
    pushAdmission();
    state_ = DesktopTransportState::ready;
    commonPrint().log(QStringLiteral("IPC Ready"), LogLevel::info);
    // Queued before listen(), so listeners hear ready ahead of the first connected event.
    deliver(events_, TransportEvent{TransportEvent::Kind::ready, std::nullopt, 0, nullptr, {}});
    // Held weakly, so the callbacks do not keep the server alive; inUse() then drops events of a
    // server that has been replaced.
    std::weak_ptr<PipeServer> weak = server;
    server->listen(
        [this, weak](const hostlink::IpcEvent& e) {
          auto s = weak.lock();
          if (s && inUse(s)) handleNative(s, e);
        },
        [this, weak](std::exception_ptr e) {
          auto s = weak.lock();
          if (s && inUse(s)) failStep(e, failureStackTrace(e));
        },
        [this, weak] {
          auto s = weak.lock();
          if (s && inUse(s)) failStep(stateError(QStringLiteral("IPC server stopped unexpectedly")), {});
        });
    done.complete();
  } catch (...) {
    auto e = std::current_exception();
    // Runs before the future fails, so a caller that wakes finds the failure recorded. An
    // overtaken bind leaves the state alone and just fails its own future.
    if (generation == openGeneration_) failStep(e, {});
    done.completeError(e);
  }
}

void IpcCoreTransport::handleNative(const std::shared_ptr<PipeServer>&, const hostlink::IpcEvent& e) {
  using K = hostlink::IpcEventKind;
  switch (e.kind) {
    case K::connected:
      // A new client ends the silence meant for the dropped one; connectStep() may set the flag
      // again if it refuses this one too.
      droppedPeer_ = false;
      connectStep(e.pid ? std::optional<qint64>(qint64(*e.pid)) : std::nullopt);
      break;
    case K::message:
      // Frames count only from an admitted peer.
      if (droppedPeer_) break;
      if (heldPeer_) holdFrame(e.data);
      else if (connection_ && !refusing_) deliver(frames_, e.data);
      break;
    case K::disconnected:
      // refuse() has already ended this peer's connection, so its disconnect is swallowed once.
      if (droppedPeer_) {
        droppedPeer_ = false;
        break;
      }
      // A held peer was not announced, so it leaves without an event.
      if (heldPeer_) {
        forgetHeld();
        break;
      }
      if (refusing_ && !connection_) break;
      disconnectStep(e.message ? stateError(QStringLiteral("IPC error: ") + *e.message) : nullptr);
      break;
    case K::failed:
      failStep(stateError(QStringLiteral("IPC error: ") + e.message.value_or(QString())), {});
      break;
  }
}

// Under expect a peer without a pid is refused, since it cannot be matched. pendingLaunch passes
// anyone here, but connectStep() then holds the peer instead of connecting it.
bool IpcCoreTransport::admits(std::optional<qint64> pid) const {
  switch (policy_) {
    case PeerPolicy::refuseAll: return false;
    case PeerPolicy::pendingLaunch: return true;
    case PeerPolicy::expect: return pid && *pid == expectedPid_;
  }
  return false;
}

void IpcCoreTransport::admitHeld() {
  // The outer optional says whether a peer is held, the inner whether its pid is known. Pid and
  // frames are taken out before forgetHeld() clears them. expectPeer() has already set the policy
  // to expect, so connectStep() connects instead of holding again, and its event is queued ahead
  // of the frames.
  auto pid = *heldPeer_;
  auto frames = std::move(heldFrames_);
  forgetHeld();
  connectStep(pid);
  for (const auto& f : frames)
    if (connection_) deliver(frames_, f);
}

void IpcCoreTransport::holdFrame(const QByteArray& frame) {
  heldFrames_.append(frame);
  heldBytes_ += frame.size();
  // Exceeding either limit refuses the peer: the 65th frame does, and so do two frames of 600,000
  // bytes, which make 1,200,000 against 1,048,576.
  if (heldFrames_.size() <= maxHeldFrames && heldBytes_ <= maxHeldBytes) return;
  auto pid = *heldPeer_;
  forgetHeld();
  refuse(pid, QStringLiteral(" (it sent more than is held before the launched Core is known)"));
}

void IpcCoreTransport::forgetHeld() {
  heldPeer_.reset();
  heldFrames_.clear();
  heldBytes_ = 0;
}

void IpcCoreTransport::refuse(std::optional<qint64> pid, const QString& reason) {
  QString who = pid ? QString::number(*pid) : QStringLiteral("without a process id");
  QString why = !reason.isEmpty()                 ? reason
                : policy_ == PeerPolicy::expect ? QStringLiteral(" (expected Core PID %1)").arg(expectedPid_)
                                                  : QStringLiteral(" (no Core was launched)");
  logRefusal(QStringLiteral("IPC refused client ") + who + why);
  // A rebind for an earlier peer is still running, so no second one is started and this refusal is
  // just logged.
  if (refusing_) return;
  // The server serves the refused peer now: an admitted connection is over.
  if (connection_) disconnectStep(stateError(QStringLiteral("IPC refused client ") + who));
  // End just that peer; the server keeps listening for the launched core.
  if (server_ && server_->dropPeer()) {
    droppedPeer_ = true;
    return;
  }
  // Until the rebind ends, arriving frames are dropped, takeFrame() gives none, and send() throws
  // when no connection is left.
  refusing_ = true;
  // Without that, cut the peer off by rebinding the server; the launched core reconnects to the new one.
  [](IpcCoreTransport* self) -> QCoro::Task<> {
    try {
      co_await self->reset();
      // close() may have come during the wait, and open() would then just fail.
      if (self->state_ != DesktopTransportState::closed) {
        rt::Future<void> reopened = self->open();
        co_await reopened;
      }
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("IPC rebind after a refused client failed: ") + errorText(e), LogLevel::warning);
    }
    self->refusing_ = false;
  }(this);
}

// With three refusals inside one window, the first is logged in full and two are counted; at its
// end the log says 2 more in the last 5 s and a new window opens. A window that counted none ends
// the series.
void IpcCoreTransport::logRefusal(const QString& line) {
  if (refusalWindow_.isActive()) {
    ++unloggedRefusals_;
    return;
  }
  commonPrint().log(line, LogLevel::warning);
  openRefusalWindow();
}

void IpcCoreTransport::openRefusalWindow() {
  refusalWindow_ = rt::Timer::once(refusalLogWindow, [this] {
    if (unloggedRefusals_ == 0) return;
    logRefusalCount();
    openRefusalWindow();
  });
}

void IpcCoreTransport::logRefusalCount() {
  if (unloggedRefusals_ == 0) return;
  commonPrint().log(QStringLiteral("IPC refused clients: %1 more in the last %2 s")
                        .arg(unloggedRefusals_)
                        .arg(refusalLogWindow / 1000),
                    LogLevel::warning);
  unloggedRefusals_ = 0;
}

void IpcCoreTransport::pushAdmission() {
  // Without a server there is no one to tell; bind() calls this again. The result of admit() can
  // be ignored, as connectStep() judges the peers itself.
  if (!server_) return;
  switch (policy_) {
    case PeerPolicy::refuseAll: server_->admit(PipeServer::noPeer); break;
    case PeerPolicy::pendingLaunch: server_->admit(PipeServer::anyPeer); break;
    case PeerPolicy::expect: server_->admit(awaitingExpected_ ? PipeServer::anyPeer : expectedPid_); break;
  }
}

// Does not end an admitted connection here; of the peers already present, just a held one is
// refused.
void IpcCoreTransport::refuseAllPeers() {
  policy_ = PeerPolicy::refuseAll;
  awaitingExpected_ = false;
  turnedAway_.reset();
  pushAdmission();
  if (heldPeer_) {
    auto pid = *heldPeer_;
    forgetHeld();
    refuse(pid);
  }
}

void IpcCoreTransport::acceptPendingLaunch() {
  policy_ = PeerPolicy::pendingLaunch;
  awaitingExpected_ = false;
  // Otherwise a stranger from an earlier launch would settle the next waitUntilConnected().
  turnedAway_.reset();
  pushAdmission();
}

void IpcCoreTransport::expectPeer(qint64 pid) {
  policy_ = PeerPolicy::expect;
  expectedPid_ = pid;
  // False at once when that pid is already connected, so pushAdmission() narrows the server to it
  // right away.
  awaitingExpected_ = !(connection_ && connection_->pid == pid);
  turnedAway_.reset();
  pushAdmission();
  // Say a peer with pid 4100 is held: expectPeer(4100) admits it with its held frames, while
  // expectPeer(4200) turns it away, and a waiter gets 4100 back as a peer that was not admitted.
  if (heldPeer_) {
    if (*heldPeer_ == std::optional<qint64>(pid)) {
      admitHeld();
    } else {
      auto other = *heldPeer_;
      forgetHeld();
      turnAway(other);
    }
  } else if (connection_ && connection_->pid != pid) {
    refuse(connection_->pid);
  }
}

void IpcCoreTransport::turnAway(std::optional<qint64> pid) {
  const bool awaited = policy_ == PeerPolicy::expect && awaitingExpected_;
  refuse(pid);
  // The first stranger is kept until the policy is set anew; later ones are refused without
  // another turnedAway event.
  if (!awaited || turnedAway_) return;
  // A peer turned away uses up a number too: if it gets 4, the next connection gets 5, so the two
  // cannot be confused.
  TransportConnected peer{pid, ++connectionGeneration_};
  turnedAway_ = peer;
  deliver(events_, TransportEvent{TransportEvent::Kind::turnedAway, pid, peer.generation, nullptr, {}});
}

void IpcCoreTransport::connectStep(std::optional<qint64> pid) {
  if (!admits(pid)) {
    turnAway(pid);
    return;
  }
  if (policy_ == PeerPolicy::pendingLaunch) {
    // Clears the frames of an earlier held peer, so they are not credited to this one.
    forgetHeld();
    heldPeer_ = pid;
    return;
  }
  commonPrint().log(QStringLiteral("IPC Connected") + (pid ? QStringLiteral(": ") + QString::number(*pid) : QString()),
                    LogLevel::info);
  TransportConnected c{pid, ++connectionGeneration_};
  connection_ = c;
  state_ = DesktopTransportState::connected;
  if (policy_ == PeerPolicy::expect && awaitingExpected_) {
    // Cleared first, because pushAdmission() reads it to choose between anyone and the one pid.
    awaitingExpected_ = false;
    pushAdmission();
  }
  deliver(events_, TransportEvent{TransportEvent::Kind::connected, pid, c.generation, nullptr, {}});
}

// Does nothing without a connection, so callers need not check. The event carries the generation
// of the connection that ended, so listeners can match it to its connected event; a null error
// means no error was reported.
void IpcCoreTransport::disconnectStep(std::exception_ptr error) {
  if (!connection_) return;
  if (error)
    commonPrint().log(QStringLiteral("IPC Disconnected: ") + text(error), LogLevel::warning);
  else
    commonPrint().log(QStringLiteral("IPC Disconnected"), LogLevel::info);
  int64_t generation = connection_->generation;
  connection_.reset();
  state_ = DesktopTransportState::ready;
  deliver(events_, TransportEvent{TransportEvent::Kind::disconnected, std::nullopt, generation, error, {}});
}

void IpcCoreTransport::failStep(std::exception_ptr error, QString stack) {
  if (state_ == DesktopTransportState::failed || state_ == DesktopTransportState::closed) return;
  commonPrint().log(QStringLiteral("IPC error: ") + text(error), LogLevel::debug);
  TransportEvent ev{TransportEvent::Kind::failed, std::nullopt, 0, error, std::move(stack)};
  connection_.reset();
  forgetHeld();
  droppedPeer_ = false;
  // Kept so that a later waitUntilConnected() fails with the same error. Listeners get no separate
  // disconnected event for a connection lost this way.
  lastFailure_ = ev;
  state_ = DesktopTransportState::failed;
  (void)dropServer();
  deliver(events_, std::move(ev));
}

rt::Future<void> IpcCoreTransport::dropServer() {
  // Emptying server_ at once makes inUse() false, so late events of this server are ignored while
  // it closes.
  auto server = std::move(server_);
  server_.reset();
  // An earlier server may still be closing, so the caller waits for that instead.
  if (!server) return dropChain_;
  rt::Completer<void> step;
  rt::Completer<void> chain;
  rt::Future<void> previous = dropChain_;
  // Each drop has two completers: step tells this caller whether closing failed, while chain
  // completes either way so the next drop or bind can go on. The chain is replaced before the
  // coroutine starts, so whoever comes next waits for this server too.
  dropChain_ = chain.future();
  // Values go in as parameters because those live in the coroutine frame, while the lambda object
  // is gone after the first suspension.
  [](rt::Future<void> previous, std::shared_ptr<PipeServer> server, rt::Completer<void> step,
     rt::Completer<void> chain) -> QCoro::Task<> {
    try {
      co_await previous;
    } catch (...) {
      // the previous step's failure was reported by that step; the chain goes on
    }
    std::exception_ptr failure;
    try {
      co_await server->close();
    } catch (...) {
      failure = std::current_exception();
    }
    server->cancelListen();
    if (failure) step.completeError(failure);
    else step.complete();
    chain.complete();
  }(previous, server, step, chain);
  return step.future();
}

QCoro::Task<> IpcCoreTransport::reset() {
  if (state_ == DesktopTransportState::closed) throw StateError(QStringLiteral("IPC transport is closed"));
  std::optional<rt::Future<void>> inFlight;
  // Noted before the state changes; the wait below lets an overtaken bind finish and close its own
  // server first.
  if (state_ == DesktopTransportState::starting) inFlight = inFlightOpen_;
  ++openGeneration_;
  forgetHeld();
  droppedPeer_ = false;
  disconnectStep(stateError(QStringLiteral("IPC transport was reset")));
  // Has to follow disconnectStep(), which sets ready when it ends a connection.
  state_ = DesktopTransportState::idle;
  lastFailure_.reset();
  if (inFlight) {
    try {
      co_await *inFlight;
    } catch (...) {
      // the in-flight step reports its own failure; close only waits for it
    }
  }
  rt::Future<void> dropped = dropServer();
  co_await dropped;
}

rt::Future<void> IpcCoreTransport::close() {
  if (closeFuture_) return *closeFuture_;
  rt::Completer<void> done;
  closeFuture_ = done.future();
  ++openGeneration_;
  // From here open() and reset() fail and failStep() returns early. The connection is cleared
  // without a disconnected event; listeners learn of the end when the streams close.
  state_ = DesktopTransportState::closed;
  connection_.reset();
  refusalWindow_.cancel();
  // The cancelled timer would have logged this count, so it is written now.
  logRefusalCount();
  [](IpcCoreTransport* self, rt::Completer<void> done) -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      rt::Future<void> dropped = self->dropServer();
      co_await dropped;
    } catch (...) {
      failure = std::current_exception();
    }
    // The streams end after what is still on its way to their listeners.
    rt::post([life = std::weak_ptr<bool>(self->alive_), self, failure, done]() mutable {
      // The future is settled even when the transport is gone; just the streams, which went with
      // it, are left alone.
      if (!life.expired()) {
        self->events_.close();
        self->frames_.close();
      }
      if (failure) done.completeError(failure);
      else done.complete();
    });
  }(this, done);
  return done.future();
}

// The caller has to check the pid in the result, as it may be a peer that was turned away. A live
// connection takes precedence over that peer, and a recorded failure over the plain closed error,
// so closing after a failure still reports the failure.
rt::Future<TransportConnected> IpcCoreTransport::waitUntilConnected(std::chrono::milliseconds timeout) {
  if (connection_) return settledFuture(*connection_);
  if (turnedAway_) return settledFuture(*turnedAway_);
  if (lastFailure_) {
    rt::Completer<TransportConnected> c;
    c.completeError(lastFailure_->error);
    return c.future();
  }
  if (state_ == DesktopTransportState::closed)
    return failedFuture<TransportConnected>(StateError(QStringLiteral("IPC transport is closed")));
  rt::Completer<TransportConnected> c;
  // The subscription and the timer live until the wait settles, whichever settles it.
  struct Wait {
    Broadcast<TransportEvent>::Subscription sub;
    rt::Timer timer;
  };
  auto wait = std::make_shared<Wait>();
  wait->sub = events_.subscribe(
      [c](const TransportEvent& e) mutable {
        // Events, the end of the stream and the timer compete for one completer; the first wins
        // and the others find it completed.
        if (c.isCompleted()) return;
        if (e.kind == TransportEvent::Kind::connected || e.kind == TransportEvent::Kind::turnedAway)
          c.complete(TransportConnected{e.pid, e.generation});
        else if (e.kind == TransportEvent::Kind::failed) c.completeError(e.error);
      },
      [c]() mutable {
        if (!c.isCompleted()) c.completeError(std::make_exception_ptr(StateError(QStringLiteral("IPC transport is closed"))));
      });
  wait->timer = rt::Timer::once(timeout.count(), [c]() mutable {
    if (!c.isCompleted())
      c.completeError(std::make_exception_ptr(TimeoutError(QStringLiteral("Timed out waiting for the Core to connect"))));
  });
  // This callback holds the one reference to wait that outlasts the return; cancelling both here
  // stops whichever did not settle it.
  c.future().onSettled([wait] {
    wait->sub.cancel();
    wait->timer.cancel();
  });
  return c.future();
}

// With 3 deliveries queued and 2 of them taken, one came through the loop and is still ahead, so
// nothing is taken. With 2 and 2 the caller has already had both, and the take goes on.
std::optional<QByteArray> IpcCoreTransport::takeFrame(std::chrono::microseconds limit) {
  // Frames taken earlier may still be on their way to the listeners: they came before this one.
  if (!server_ || !connection_ || refusing_ || droppedPeer_ || heldPeer_ || queuedDeliveries_ > queuedTaken_)
    return std::nullopt;
  std::shared_ptr<PipeServer> server = server_;
  std::optional<QByteArray> frame = server->take(limit);
  // Marked as taken, so this delivery does not block the next takeFrame().
  if (frame) deliver(frames_, *frame, true);
  return frame;
}

void IpcCoreTransport::send(const QByteArray& frame) {
  // Holds during a bind or after a drop as well, since server_ is empty then.
  if (!server_)
    throw StateError(state_ == DesktopTransportState::closed ? QStringLiteral("IPC transport is closed")
                                                             : QStringLiteral("IPC transport is not open"));
  if (refusing_ && !connection_) throw StateError(QStringLiteral("IPC transport has no admitted Core"));
  server_->send(frame);
}

}  // namespace ks::core
