/*
 * Declares the lifecycle object and the values it exchanges: callers ask for a start, restart or
 * close and get a future with the outcome, while states and failures go out on two separate
 * streams. Inside, a request is an Intent with a revision, a goal and a fresh flag, paired in a
 * Command with its completer. The queue, the wanted intent and the slot with the process lease are
 * shared by the coroutines and the transport callback without a lock, so all of it has to run on
 * one thread.
 */
#pragma once
// The core process from the app's side: one serial worker drives the system towards the newest
// requested goal (a running core, a freshly started core, closed for good).
#include "platform/base/wrapped_failure.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/core/desktop/transport.h"
#include <deque>

namespace ks::core {

// KS_ENUM repeats the names by hand, so a phase added here has to be added there too.
enum class DesktopCorePhase { idle, starting, running, stopping, failed, closed };
KS_ENUM(DesktopCorePhase, KS_E(idle), KS_E(starting), KS_E(running), KS_E(stopping), KS_E(failed), KS_E(closed))

// A published state; a new object for every publication except the shared idle constant.
struct DesktopCoreState {
  DesktopCorePhase phase = DesktopCorePhase::idle;
};
using DesktopCoreStatePtr = std::shared_ptr<const DesktopCoreState>;

enum class CoreLifecycleOutcome { applied, coalesced, superseded };
KS_ENUM(CoreLifecycleOutcome, KS_E(applied), KS_E(coalesced), KS_E(superseded))

struct CoreLifecycleResult {
  CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
  KS_RECORD(CoreLifecycleResult, KS_F(outcome))
};

// Phase and revision are required; owner, pid and generation stay empty when not supplied, so a
// reader has to test each before using it.
class DesktopCoreFailure : public AppException, public WrapsFailure {
 public:
  DesktopCoreFailure(QString code, DesktopCorePhase phase, int64_t revision, std::optional<CoreProcessOwner> owner = {},
                     std::optional<qint64> pid = {}, std::optional<int64_t> generation = {}, std::exception_ptr cause = nullptr,
                     QString stackTrace = {});
  DesktopCorePhase phase() const { return phase_; }
  int64_t revision() const { return revision_; }
  std::optional<CoreProcessOwner> owner() const { return owner_; }
  std::optional<qint64> pid() const { return pid_; }
  std::optional<int64_t> connectionGeneration() const { return generation_; }
  // Null when the failure was raised without a cause; std::rethrow_exception must not be given
  // null, so test it first.
  std::exception_ptr cause() const { return cause_; }
  std::exception_ptr wrappedFailure() const override { return cause_; }
  QString toString() const;

 private:
  DesktopCorePhase phase_;
  int64_t revision_;
  std::optional<CoreProcessOwner> owner_;
  std::optional<qint64> pid_;
  std::optional<int64_t> generation_;
  std::exception_ptr cause_;
  QString stackTrace_;
};

struct DesktopCoreTimeouts {
  std::chrono::milliseconds open{10000};
  std::chrono::milliseconds connect{10000};
};

QString createCoreSessionId();

class DesktopCoreLifecycle {
 public:
  // Holds the transport by reference, so the transport has to outlive this object; the resolver is
  // shared.
  DesktopCoreLifecycle(std::shared_ptr<CoreLauncherResolver> resolver, IpcCoreTransport& transport,
                       DesktopCoreTimeouts timeouts = {}, std::function<QString()> sessionIds = &createCoreSessionId);
  ~DesktopCoreLifecycle();

  rt::Future<CoreLifecycleResult> start();
  rt::Future<CoreLifecycleResult> restart();
  rt::Future<CoreLifecycleResult> close();

  // Points to a const object under shared ownership, so a snapshot a caller keeps stays valid and
  // unchanged after later publications.
  DesktopCoreStatePtr state() const { return state_; }
  Broadcast<DesktopCoreStatePtr>& states() { return states_; }
  Broadcast<DesktopCoreFailure>& failures() { return failures_; }
  IpcCoreTransport& transport() { return transport_; }
  // The pid of the live core, when one is running.
  std::optional<qint64> livePid() const;

 private:
  enum class Goal { running, stopped, closed };
  struct Intent {
    int64_t revision = 0;
    Goal goal = Goal::stopped;
    bool fresh = false;
  };
  struct Command {
    Intent intent;
    rt::Completer<CoreLifecycleResult> done;
  };
  enum class SlotKind { absent, live, leftover };
  struct Slot {
    SlotKind kind = SlotKind::absent;
    std::shared_ptr<CoreProcessLease> lease;
    int64_t generation = 0;
    int64_t launchRevision = 0;
  };

  rt::Future<CoreLifecycleResult> submit(Goal goal, bool fresh);
  void wake();
  QCoro::Task<> work();
  // Takes the intent by value: the coroutine frame has its own copy, so a change of wanted_ during
  // a suspension does not alter it.
  QCoro::Task<> pursue(Intent intent);
  QCoro::Task<> reconcile(Intent intent);
  bool satisfied(const Intent& intent) const;
  void settle(const Intent& intent);
  void failCommands(int64_t revision, const DesktopCoreFailure& failure);
  QCoro::Task<> startCore(int64_t revision);
  // The lease is a shared copy in the coroutine frame, so it stays alive across waits even if
  // slot_ is overwritten meanwhile.
  QCoro::Task<> release(std::shared_ptr<CoreProcessLease> lease, int64_t revision);
  QCoro::Task<> dropStalePeer();
  QCoro::Task<> shutDown();
  void onTransportEvent(const TransportEvent& e);
  void loseCore(const QString& code, std::exception_ptr cause, QString stack);
  QCoro::Task<> cleanUpAfterCrash();
  void publish(DesktopCorePhase phase);
  // Waits for `f` while the goal stays running; false when the goal changed first.
  template <class T>
  QCoro::Task<bool> raceGoal(rt::Future<T> f);

  std::shared_ptr<CoreLauncherResolver> resolver_;
  IpcCoreTransport& transport_;
  DesktopCoreTimeouts timeouts_;
  std::function<QString()> sessionIds_;
  DesktopCoreStatePtr state_;
  Broadcast<DesktopCoreStatePtr> states_;
  Broadcast<DesktopCoreFailure> failures_;
  std::deque<Command> queue_;
  Slot slot_;
  Intent wanted_;
  rt::Completer<void> wantedChanged_;
  std::optional<rt::Future<CoreLifecycleResult>> closeFuture_;
  int64_t revision_ = 0;
  bool working_ = false;
  bool crashPending_ = false;
  // Members are destroyed in reverse order, so alive_ and this subscription go before the queue,
  // the state and the streams above them.
  Broadcast<TransportEvent>::Subscription transportSubscription_;
  std::shared_ptr<bool> alive_;
};

const DesktopCoreStatePtr& desktopCoreIdle();

}  // namespace ks::core
