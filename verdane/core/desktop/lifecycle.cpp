#include "verdane/core/desktop/lifecycle.h"
#include "platform/base/logger.h"
#include "verdane/core/core_method.h"
#include <QRandomGenerator>

namespace ks::core {

namespace {

// `f`, or a TimeoutError with `message` when it has not settled within `limit`.
rt::Future<void> withTimeout(rt::Future<void> f, std::chrono::milliseconds limit, QString message) {
  rt::Completer<void> c;
  auto timer = std::make_shared<rt::Timer>(rt::Timer::once(limit.count(), [c, message]() mutable {
    if (!c.isCompleted()) c.completeError(std::make_exception_ptr(TimeoutError(message)));
  }));
  f.onSettled([c, f, timer]() mutable {
    timer->cancel();
    if (c.isCompleted()) return;
    if (f.hasError()) c.completeError(f.error());
    else c.complete();
  });
  return c.future();
}

QString causeText(std::exception_ptr e) {
  if (!e) return QStringLiteral("null");
  return failureText(e);
}

template <class E>
QString optText(const std::optional<E>& v) {
  if (!v) return QStringLiteral("null");
  if constexpr (std::is_enum_v<E>) return enumText(*v);
  else return QString::number(*v);
}

}  // namespace

const DesktopCoreStatePtr& desktopCoreIdle() {
  static const DesktopCoreStatePtr idle = std::make_shared<const DesktopCoreState>(DesktopCoreState{DesktopCorePhase::idle});
  return idle;
}

DesktopCoreFailure::DesktopCoreFailure(QString code, DesktopCorePhase phase, int64_t revision, std::optional<CoreProcessOwner> owner,
                                       std::optional<qint64> pid, std::optional<int64_t> generation, std::exception_ptr cause,
                                       QString stackTrace)
    : AppException(code, QString()), phase_(phase), revision_(revision), owner_(owner), pid_(pid), generation_(generation),
      cause_(cause), stackTrace_(std::move(stackTrace)) {
  static_cast<AppException&>(*this) = AppException(code, toString());
}

QString DesktopCoreFailure::toString() const {
  return QStringLiteral("DesktopCoreFailure(%1, %2, revision: %3, owner: %4, pid: %5, generation: %6, cause: %7)")
      .arg(code(), enumText(phase_))
      .arg(revision_)
      .arg(optText(owner_), optText(pid_), optText(generation_), causeText(cause_));
}

QString createCoreSessionId() {
  QByteArray bytes(16, '\0');
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()), reinterpret_cast<quint32*>(bytes.data() + 16));
  return QString::fromLatin1(bytes.toHex());
}

DesktopCoreLifecycle::DesktopCoreLifecycle(std::shared_ptr<CoreLauncherResolver> resolver, IpcCoreTransport& transport,
                                           DesktopCoreTimeouts timeouts, std::function<QString()> sessionIds)
    : resolver_(std::move(resolver)), transport_(transport), timeouts_(timeouts), sessionIds_(std::move(sessionIds)),
      state_(desktopCoreIdle()), alive_(std::make_shared<bool>(true)) {
  transport_.refuseAllPeers();
  transportSubscription_ = transport_.events().subscribe([this](const TransportEvent& e) { onTransportEvent(e); });
}

DesktopCoreLifecycle::~DesktopCoreLifecycle() {
  *alive_ = false;
  transportSubscription_.cancel();
}

std::optional<qint64> DesktopCoreLifecycle::livePid() const {
  if (slot_.kind == SlotKind::live) return slot_.lease->pid();
  return std::nullopt;
}

rt::Future<CoreLifecycleResult> DesktopCoreLifecycle::start() { return submit(Goal::running, false); }
rt::Future<CoreLifecycleResult> DesktopCoreLifecycle::restart() { return submit(Goal::running, true); }

rt::Future<CoreLifecycleResult> DesktopCoreLifecycle::close() {
  if (closeFuture_) return *closeFuture_;
  auto f = submit(Goal::closed, false);
  closeFuture_ = f;
  return f;
}

rt::Future<CoreLifecycleResult> DesktopCoreLifecycle::submit(Goal goal, bool fresh) {
  if (wanted_.goal == Goal::closed)
    return failedFuture<CoreLifecycleResult>(DesktopCoreFailure(QStringLiteral("lifecycle_closed"), DesktopCorePhase::closed, revision_));
  Intent intent{++revision_, goal, fresh};
  Command cmd{intent, {}};
  auto future = cmd.done.future();
  queue_.push_back(std::move(cmd));
  wanted_ = intent;
  rt::Completer<void> old = wantedChanged_;
  wantedChanged_ = rt::Completer<void>();
  old.complete();
  wake();
  return future;
}

void DesktopCoreLifecycle::wake() {
  if (working_) return;
  working_ = true;
  work();
}

QCoro::Task<> DesktopCoreLifecycle::work() {
  auto alive = alive_;
  for (;;) {
    if (!*alive) co_return;
    if (crashPending_) {
      crashPending_ = false;
      co_await cleanUpAfterCrash();
      continue;
    }
    if (queue_.empty()) break;
    co_await pursue(wanted_);
  }
  working_ = false;
}

QCoro::Task<> DesktopCoreLifecycle::pursue(Intent intent) {
  std::exception_ptr error;
  try {
    co_await reconcile(intent);
    if (satisfied(wanted_)) settle(wanted_);
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  std::optional<DesktopCoreFailure> failure;
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure& f) {
    failure = f;
  } catch (...) {
    failure = DesktopCoreFailure(QStringLiteral("lifecycle_error"), state_->phase, intent.revision, {}, {}, {}, error);
  }
  bool superseded = wanted_.revision != intent.revision;
  if (!superseded) publish(DesktopCorePhase::failed);
  if (!(superseded && wanted_.goal == Goal::closed)) failCommands(intent.revision, *failure);
}

QCoro::Task<> DesktopCoreLifecycle::reconcile(Intent intent) {
  if (slot_.kind == SlotKind::live && intent.goal == Goal::running &&
      (!intent.fresh || slot_.launchRevision >= intent.revision))
    co_return;
  if (slot_.kind == SlotKind::live) {
    publish(DesktopCorePhase::stopping);
    auto lease = slot_.lease;
    slot_ = Slot{SlotKind::leftover, lease};
    co_await release(lease, intent.revision);
  } else if (slot_.kind == SlotKind::leftover) {
    co_await release(slot_.lease, intent.revision);
  }
  if (intent.goal == Goal::closed) co_await shutDown();
  else if (intent.goal == Goal::running && wanted_.goal == Goal::running) co_await startCore(intent.revision);
}

bool DesktopCoreLifecycle::satisfied(const Intent& intent) const {
  switch (intent.goal) {
    case Goal::running:
      return slot_.kind == SlotKind::live && (!intent.fresh || slot_.launchRevision >= intent.revision);
    case Goal::stopped:
      return slot_.kind == SlotKind::absent;
    case Goal::closed:
      return state_->phase == DesktopCorePhase::closed;
  }
  return false;
}

void DesktopCoreLifecycle::settle(const Intent& intent) {
  if (intent.goal == Goal::stopped) {
    state_ = desktopCoreIdle();
    states_.publish(state_);
  }
  while (!queue_.empty() && queue_.front().intent.revision <= intent.revision) {
    Command c = std::move(queue_.front());
    queue_.pop_front();
    CoreLifecycleOutcome o = c.intent.revision == intent.revision ? CoreLifecycleOutcome::applied
                             : c.intent.goal == intent.goal       ? CoreLifecycleOutcome::coalesced
                                                                  : CoreLifecycleOutcome::superseded;
    c.done.complete(CoreLifecycleResult{o});
  }
}

void DesktopCoreLifecycle::failCommands(int64_t revision, const DesktopCoreFailure& failure) {
  while (!queue_.empty() && queue_.front().intent.revision <= revision) {
    Command c = std::move(queue_.front());
    queue_.pop_front();
    c.done.completeError(std::make_exception_ptr(failure));
  }
}

template <class T>
QCoro::Task<bool> DesktopCoreLifecycle::raceGoal(rt::Future<T> f) {
  while (wanted_.goal == Goal::running) {
    FirstSettled first({f, wantedChanged_.future()});
    int r = co_await first;
    if (r == 0) {
      (void)f.get();
      co_return true;
    }
  }
  co_return false;
}

QCoro::Task<> DesktopCoreLifecycle::startCore(int64_t revision) {
  QString sessionId = sessionIds_();
  publish(DesktopCorePhase::starting);
  std::shared_ptr<CoreProcessLease> lease;
  std::exception_ptr error;
  try {
    if (transport_.connection() || transport_.state() == DesktopTransportState::starting) co_await transport_.reset();
    rt::Future<void> opening = withTimeout(transport_.open(), timeouts_.open, QStringLiteral("Opening the Core pipe timed out"));
    bool opened = co_await raceGoal(opening);
    if (!opened) co_return;
    int64_t launchRevision = revision_;
    std::shared_ptr<CoreProcessLauncher> launcher = co_await resolver_->resolve();
    if (wanted_.goal != Goal::running) co_return;
    transport_.acceptPendingLaunch();
    lease = co_await launcher->start(transport_.address(), sessionId);
    transport_.expectPeer(lease->pid());
    if (lease->sessionId() != sessionId)
      throw DesktopCoreFailure(QStringLiteral("session_mismatch"), DesktopCorePhase::starting, revision, lease->owner(), lease->pid());
    rt::Future<TransportConnected> wait = transport_.waitUntilConnected(timeouts_.connect);
    bool connected = co_await raceGoal(wait);
    if (!connected || wanted_.goal != Goal::running) {
      co_await release(lease, revision);
      co_return;
    }
    TransportConnected c = wait.get();
    if (c.pid && *c.pid == lease->pid()) {
      slot_ = Slot{SlotKind::live, lease, c.generation, launchRevision};
      publish(DesktopCorePhase::running);
      co_return;
    }
    throw DesktopCoreFailure(
        QStringLiteral("peer_pid_mismatch"), DesktopCorePhase::starting, revision, lease->owner(), lease->pid(), c.generation,
        std::make_exception_ptr(StateError(QStringLiteral("Expected Core PID %1, connected %2")
                                               .arg(lease->pid())
                                               .arg(c.pid ? QString::number(*c.pid) : QStringLiteral("null")))));
  } catch (...) {
    error = std::current_exception();
  }
  std::exception_ptr failure;
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure&) {
    failure = error;
  } catch (...) {
    failure = std::make_exception_ptr(
        DesktopCoreFailure(QStringLiteral("start_failed"), DesktopCorePhase::starting, revision, {}, {}, {}, error));
  }
  if (lease) {
    try {
      co_await release(lease, revision);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  transport_.refuseAllPeers();
  std::rethrow_exception(failure);
}

QCoro::Task<> DesktopCoreLifecycle::release(std::shared_ptr<CoreProcessLease> lease, int64_t revision) {
  std::exception_ptr error;
  try {
    CoreProcessStopResult r = co_await lease->stop();
    if (!r.exitConfirmed)
      throw DesktopCoreFailure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision, lease->owner(),
                               lease->pid());
    slot_ = Slot{};
    transport_.refuseAllPeers();
    co_await dropStalePeer();
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  if (wanted_.goal == Goal::closed) {
    slot_ = Slot{};
    co_return;
  }
  slot_ = Slot{SlotKind::leftover, lease};
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure&) {
    throw;
  } catch (...) {
    throw DesktopCoreFailure(QStringLiteral("stop_failed"), DesktopCorePhase::stopping, revision, lease->owner(), lease->pid(), {},
                             error);
  }
}

QCoro::Task<> DesktopCoreLifecycle::dropStalePeer() {
  if (wanted_.goal == Goal::closed) co_return;
  if (!transport_.connection()) co_return;
  co_await rt::nextTurn();
  if (transport_.connection() && transport_.state() != DesktopTransportState::closed) co_await transport_.reset();
}

QCoro::Task<> DesktopCoreLifecycle::shutDown() {
  transportSubscription_.cancel();
  rt::Future<void> closed = transport_.close();
  co_await closed;
  publish(DesktopCorePhase::closed);
  states_.close();
  failures_.close();
}

void DesktopCoreLifecycle::onTransportEvent(const TransportEvent& e) {
  if (slot_.kind != SlotKind::live) return;
  if (e.kind == TransportEvent::Kind::disconnected && e.generation == slot_.generation)
    loseCore(QStringLiteral("unexpected_disconnect"), e.error, {});
  else if (e.kind == TransportEvent::Kind::failed)
    loseCore(QStringLiteral("transport_failed"), e.error, e.stackTrace);
}

void DesktopCoreLifecycle::loseCore(const QString& code, std::exception_ptr cause, QString stack) {
  auto lease = slot_.lease;
  int64_t generation = slot_.generation;
  slot_ = Slot{SlotKind::leftover, lease};
  transport_.refuseAllPeers();
  DesktopCoreFailure failure(code, DesktopCorePhase::running, revision_, lease->owner(), lease->pid(), generation, cause,
                             std::move(stack));
  publish(DesktopCorePhase::failed);
  failures_.publish(failure);
  crashPending_ = true;
  wake();
}

QCoro::Task<> DesktopCoreLifecycle::cleanUpAfterCrash() {
  if (slot_.kind != SlotKind::leftover) co_return;
  auto lease = slot_.lease;
  try {
    co_await release(lease, revision_);
  } catch (...) {
    commonPrint().log(QStringLiteral("Leftover Core %1 not released: ").arg(lease->pid()) + compactError(std::current_exception()),
                      LogLevel::warning);
  }
}

void DesktopCoreLifecycle::publish(DesktopCorePhase phase) {
  state_ = std::make_shared<const DesktopCoreState>(DesktopCoreState{phase});
  states_.publish(state_);
}

}  // namespace ks::core
