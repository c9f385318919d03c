/*
 * Drives an IpcCoreTransport through a FakeBinder, first by itself and then under a
 * DesktopCoreLifecycle whose launcher hands out records instead of processes. A typical step
 * starts a task, plays the native side through binder.last(), and settles the virtual loop.
 * Transport state and connection() change inside the native call, while listeners hear of it after
 * a settle, so a check means something different before and after one. In the lifecycle tests the
 * pid of the newest lease ties the two layers together: a start succeeds once a peer connects with
 * it.
 */
#include "test_support.h"
#include "tests/support/log_capture.h"
#include "platform/base/logger.h"
#include "verdane/core/desktop/lifecycle.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;
using namespace kstest;
using namespace std::chrono_literals;

namespace {

using Quiet = kstest::LogCapture;

// On the virtual loop: the clock moves only when a test advances it.
class TransportTest : public ::testing::Test {
 protected:
  void settle() { runUntilIdle(loop); }
  rt::TestLoop loop;  // first: outlives the timers of the objects below
  Quiet quiet;
  FakeBinder binder;
  IpcCoreTransport transport{"pipe", binder.binder()};
  QList<TransportEvent::Kind> kinds() {
    return seen;
  }
  // The handle that subscribe returns is dropped here and the events still arrive, so a
  // subscription lasts until it is cancelled, not until its handle goes. Call this before open(),
  // or the ready event is missed.
  void record() {
    transport.events().subscribe([this](const TransportEvent& e) { seen << e.kind; });
  }
  QList<TransportEvent::Kind> seen;
};

TEST_F(TransportTest, OpenSharesOneBindAndResetDuringBindDiscardsIt) {
  record();
  // An uncompleted gate keeps the bind in flight, so the reset below lands in the middle of it.
  // Completing the gate before starting the reset would test an ordinary reset of a bound
  // transport instead.
  binder.gate = rt::Completer<void>();
  auto a = transport.open();
  auto b = transport.open();
  EXPECT_TRUE(a.sameAs(b));
  auto reset = start(transport.reset());
  binder.gate->complete();
  auto out = start(a);
  settle();
  ASSERT_TRUE(out->done && reset->done);
  // The open ends with an error, yet the transport is idle rather than failed: a bind given up on
  // purpose publishes no failed event, and the pipe it produced late is closed instead of leaking.
  EXPECT_EQ(out->message(), "IPC transport stopped listening while binding");
  EXPECT_EQ(transport.state(), DesktopTransportState::idle);
  EXPECT_TRUE(binder.last().closed);
  EXPECT_FALSE(seen.contains(TransportEvent::Kind::failed));
}

// Listeners hear of events and frames in a later turn, never inside the step that published them,
// in the order the native events came; a listener gone before then hears nothing.
TEST_F(TransportTest, EventsAndFramesReachListenersInALaterTurnInOrder) {
  QStringList heard;
  auto events = transport.events().subscribe([&](const TransportEvent& e) {
    // The state is read when the event is delivered, not when it was published. That is why the
    // disconnect at the end of this test is paired with idle.
    heard << QString("event %1 %2").arg(int(e.kind)).arg(int(transport.state()));
  });
  transport.frames().subscribe([&](const QByteArray& f) { heard << "frame " + QString::fromUtf8(f); });
  QStringList cancelledHeard;
  auto cancelled = transport.events().subscribe([&](const TransportEvent&) { cancelledHeard << "any"; });
  transport.expectPeer(7);
  auto opened = start(transport.open());
  settle();
  ASSERT_TRUE(opened->done);
  // Opening publishes an event of its own, so both lists are emptied to leave just what the native
  // calls below cause.
  heard.clear();
  cancelledHeard.clear();
  auto& pipe = binder.last();
  pipe.connectPeer(7);
  pipe.message("a");
  pipe.message("b");
  EXPECT_TRUE(heard.isEmpty()) << "nothing is delivered inside the native step";
  EXPECT_EQ(transport.state(), DesktopTransportState::connected);
  // The cancel comes after the connect was published but before the loop has turned, so it must
  // also stop a delivery that is already queued.
  cancelled.cancel();
  settle();
  const QString connected = QString("event %1 %2").arg(int(TransportEvent::Kind::connected)).arg(int(DesktopTransportState::connected));
  EXPECT_EQ(heard, (QStringList{connected, "frame a", "frame b"}));
  EXPECT_TRUE(cancelledHeard.isEmpty());
  // A reset's disconnect arrives after the reset has made the transport idle.
  heard.clear();
  auto reset = start(transport.reset());
  EXPECT_TRUE(heard.isEmpty());
  settle();
  ASSERT_TRUE(reset->done);
  EXPECT_EQ(heard, QStringList{QString("event %1 %2").arg(int(TransportEvent::Kind::disconnected)).arg(int(DesktopTransportState::idle))});
}

// A transport that goes while deliveries are queued drops them.
TEST(TransportDelivery, ATransportGoneBeforeItsDeliveriesDropsThem) {
  rt::TestLoop loop;
  Quiet quiet;
  FakeBinder binder;
  int heard = 0;
  {
    IpcCoreTransport transport{"pipe", binder.binder()};
    transport.events().subscribe([&](const TransportEvent&) { ++heard; });
    transport.frames().subscribe([&](const QByteArray&) { ++heard; });
    transport.expectPeer(3);
    auto opened = start(transport.open());
    runUntilIdle(loop);
    ASSERT_TRUE(opened->done);
    // Drops the count from opening. From here a nonzero value can come only from the two
    // deliveries queued just before the scope ends, which the loop, living longer than the
    // transport, still gets to run.
    heard = 0;
    binder.last().connectPeer(3);
    binder.last().message("late");
  }
  runUntilIdle(loop);
  EXPECT_EQ(heard, 0);
}

TEST_F(TransportTest, SendErrorsByState) {
  // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
  // type. Without the rethrow the outer check would see no exception and fail.
  EXPECT_THROW(
      {
        try {
          transport.send("x");
        } catch (const StateError& e) {
          EXPECT_EQ(e.message(), "IPC transport is not open");
          throw;
        }
      },
      StateError);
  // The transport was never opened, and closing it still changes the error from "not open" to
  // "closed".
  start(transport.close());
  settle();
  try {
    transport.send("x");
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "IPC transport is closed");
  }
}

// Walks one binding through ready, connected, ready again and failed. The state is checked right
// after each native call, without a settle, because it changes inside that call; the recorded
// events are compared at the end, once they have been delivered.
TEST_F(TransportTest, NativeEventsDriveTheStateMachine) {
  record();
  transport.expectPeer(7);
  auto opened = start(transport.open());
  settle();
  ASSERT_TRUE(opened->done);
  auto& pipe = binder.last();
  pipe.connectPeer(7);
  EXPECT_EQ(transport.state(), DesktopTransportState::connected);
  // The generation numbers the connections, so a caller can tell a replaced connection from the
  // present one even when the pid is the same. If the first is 1, the second connect makes it 2.
  int64_t first = transport.connection()->generation;
  pipe.connectPeer(7);  // a second connect replaces the first without a disconnect
  EXPECT_EQ(transport.connection()->generation, first + 1);
  pipe.disconnectPeer();
  EXPECT_EQ(transport.state(), DesktopTransportState::ready);
  pipe.connectPeer(7);
  pipe.disconnectPeer(QStringLiteral("pipe broke"));
  EXPECT_TRUE(quiet.has("IPC Disconnected: IPC error: pipe broke"));
  // A stream that ends without an error is still a failure, since nobody asked the server to stop.
  pipe.endStream();
  EXPECT_EQ(transport.state(), DesktopTransportState::failed);
  // Settling does not move the clock, so the one-second limit cannot run out here. The wait is
  // done because a failed transport ends it at once, with the reason for the failure.
  auto w = start(transport.waitUntilConnected(1s));
  settle();
  ASSERT_TRUE(w->done);
  EXPECT_EQ(w->message(), "IPC server stopped unexpectedly");
  // Three connects but two disconnects: the connect that replaced the first one published no
  // disconnect for it.
  EXPECT_EQ(seen, (QList<TransportEvent::Kind>{TransportEvent::Kind::ready, TransportEvent::Kind::connected,
                                               TransportEvent::Kind::connected, TransportEvent::Kind::disconnected,
                                               TransportEvent::Kind::connected, TransportEvent::Kind::disconnected,
                                               TransportEvent::Kind::failed}));
}

// A failing event stream fails the transport with that error and its stack trace.
TEST_F(TransportTest, AStreamErrorFailsTheTransportWithTheErrorAndItsStack) {
  // The whole event is kept because its error is an exception_ptr, whose message can be read only
  // by rethrowing it below.
  std::optional<TransportEvent> failure;
  auto sub = transport.events().subscribe([&](const TransportEvent& e) {
    if (e.kind == TransportEvent::Kind::failed) failure = e;
  });
  auto opened = start(transport.open());
  settle();
  ASSERT_TRUE(opened->done);
  binder.last().failStream(std::make_exception_ptr(StateError(QStringLiteral("events broke"))));
  settle();
  EXPECT_EQ(transport.state(), DesktopTransportState::failed);
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure->error);
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "events broke");
  }
  EXPECT_TRUE(failure->stackTrace.startsWith(QStringLiteral("#0 "))) << failure->stackTrace.toStdString();
}

TEST_F(TransportTest, OnlyTheLaunchedCoreIsAdmitted) {
  auto opened = start(transport.open());
  settle();
  ASSERT_TRUE(opened->done);
  struct Case {
    std::function<void()> policy;
    std::optional<uint32_t> pid;
    bool admitted;
  };
  // Each row sets its own policy on the same transport, so the latest call decides. An unknown pid
  // is refused just like a wrong one, and only an exact match is let in.
  std::vector<Case> cases = {
      {[&] { transport.refuseAllPeers(); }, 5, false},
      {[&] { transport.expectPeer(5); }, 6, false},
      {[&] { transport.expectPeer(5); }, std::nullopt, false},
      {[&] { transport.expectPeer(5); }, 5, true},
  };
  for (auto& c : cases) {
    c.policy();
    if (transport.state() != DesktopTransportState::ready) {
      auto again = start(transport.open());
      settle();
      ASSERT_TRUE(again->done && transport.state() == DesktopTransportState::ready);
    }
    // Counted after the transport is known to be ready, so that a reopening above is not mistaken
    // for the rebind that a refusal causes.
    int bindsBefore = binder.binds;
    QList<QByteArray> frames;
    auto sub = transport.frames().subscribe([&](const QByteArray& f) { frames << f; });
    binder.last().connectPeer(c.pid);
    binder.last().message("hello");
    // Admission is decided inside connectPeer, so the connection is already there or absent before
    // any settle.
    EXPECT_EQ(bool(transport.connection()), c.admitted);
    EXPECT_TRUE(frames.isEmpty()) << "delivered in a later turn";
    if (c.admitted) settle();
    EXPECT_EQ(frames.isEmpty(), !c.admitted);
    if (!c.admitted) {
      // The refused peer is cut off by rebinding the server.
      settle();
      ASSERT_TRUE(binder.binds > bindsBefore && transport.state() == DesktopTransportState::ready);
      EXPECT_TRUE(quiet.has("IPC refused client"));
    }
    // The listener holds a reference to this round's frames list, which dies with the round. Left
    // subscribed, it would write to a dead list when the next peer's frame arrives.
    sub.cancel();
  }
}

TEST_F(TransportTest, AHeldPeerIsAdmittedOnceItsPidIsKnown) {
  auto opened = start(transport.open());
  settle();
  ASSERT_TRUE(opened->done);
  // With a launch pending, a peer whose pid cannot be judged yet is held instead of refused, along
  // with the frames it sends. The launched core may connect before its launcher has reported the
  // pid.
  transport.acceptPendingLaunch();
  QList<QByteArray> frames;
  transport.frames().subscribe([&](const QByteArray& f) { frames << f; });
  binder.last().connectPeer(11);
  binder.last().message("early");
  EXPECT_FALSE(transport.connection());
  EXPECT_TRUE(frames.isEmpty());
  // Learning the pid admits the held peer inside this call, but its early frame still waits for a
  // later turn like any other.
  transport.expectPeer(11);
  ASSERT_TRUE(transport.connection());
  EXPECT_TRUE(frames.isEmpty());
  settle();
  EXPECT_EQ(frames, QList<QByteArray>{"early"});
}

// A frame taken off the pipe counts only from an admitted peer, as one from the loop does:
// nothing is taken before the launched core is known, nor after the transport closed. The taker
// gets the frame at once; the listeners hear it in a later turn, once, in the pipe's order.
TEST_F(TransportTest, FramesAreTakenOnlyFromAnAdmittedPeer) {
  auto opened = start(transport.open());
  settle();
  ASSERT_TRUE(opened->done);
  QList<QByteArray> frames;
  transport.frames().subscribe([&](const QByteArray& f) { frames << f; });
  auto& pipe = binder.last();
  // These frames sit in the pipe for takeFrame to pull directly, unlike message(), which sends a
  // frame through the loop.
  pipe.takeable << "first" << "second" << "third";
  EXPECT_FALSE(transport.takeFrame(50us));  // nobody connected
  transport.acceptPendingLaunch();
  pipe.connectPeer(11);
  EXPECT_FALSE(transport.takeFrame(50us));  // held until its pid is known
  // The refused takes never reached the pipe, so no frame was pulled and lost; "first" is still
  // there for the admitted peer.
  EXPECT_EQ(pipe.takes, 0);
  transport.expectPeer(11);
  ASSERT_TRUE(transport.connection());
  EXPECT_FALSE(transport.takeFrame(50us)) << "the connect is still on its way to the listeners";
  settle();
  EXPECT_EQ(transport.takeFrame(50us), QByteArray("first"));
  EXPECT_TRUE(frames.isEmpty()) << "no listener is called inside the take";
  EXPECT_EQ(transport.takeFrame(50us), QByteArray("second")) << "a taken frame on its way does not hold the next";
  settle();
  EXPECT_EQ(frames, (QList<QByteArray>{"first", "second"}));
  pipe.message("by the loop");
  // Taking "third" now would let it overtake a frame that listeners have not heard yet. The take
  // gives nothing and leaves "third" in the pipe until the loop has caught up.
  EXPECT_FALSE(transport.takeFrame(50us)) << "a frame on its way through the loop goes first";
  settle();
  EXPECT_EQ(frames, (QList<QByteArray>{"first", "second", "by the loop"}));
  EXPECT_EQ(transport.takeFrame(50us), QByteArray("third"));
  EXPECT_FALSE(transport.takeFrame(50us));  // none left
  settle();
  EXPECT_EQ(frames, (QList<QByteArray>{"first", "second", "by the loop", "third"}));
  pipe.takeable << "late";
  auto closed = start(transport.close());
  settle();
  EXPECT_FALSE(transport.takeFrame(50us));
  EXPECT_EQ(frames.size(), 4);
}

// A launcher whose processes are plain records; the test plays the core's connection.
struct FakeLease : CoreProcessLease {
  QString sid;
  qint64 p;
  // What stop() reports as the confirmation of the exit. Tests flip it between stops to play a
  // process that will not go at first.
  bool confirm = true;
  int stops = 0;
  FakeLease(QString s, qint64 pid) : sid(std::move(s)), p(pid) {}
  QString sessionId() const override { return sid; }
  qint64 pid() const override { return p; }
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  QCoro::Task<CoreProcessStopResult> stop() override {
    ++stops;
    co_return CoreProcessStopResult{true, confirm};
  }
};

// One object is both the resolver and the launcher it resolves to, so a test can arrange and
// inspect everything in one place.
struct FakeLauncher : CoreProcessLauncher, CoreLauncherResolver {
  QList<std::shared_ptr<FakeLease>> leases;
  // Every lease gets a new pid, 100, then 101 and so on, so a core and its replacement can be told
  // apart.
  qint64 nextPid = 100;
  // When set, the lease names a session other than the one asked for, which the lifecycle must
  // reject.
  bool wrongSession = false;
  QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString, QString sessionId) override {
    auto l = std::make_shared<FakeLease>(wrongSession ? QStringLiteral("other") : sessionId, nextPid++);
    leases << l;
    std::shared_ptr<CoreProcessLease> out = l;
    co_return out;
  }
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
    // The deleter does nothing because the fixture's shared_ptr already owns this object. A normal
    // deleter would free it a second time.
    std::shared_ptr<CoreProcessLauncher> self(this, [](CoreProcessLauncher*) {});
    co_return self;
  }
};

// On the virtual loop, like the transport tests.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher = std::make_shared<FakeLauncher>();
    // The aliasing constructor shares ownership with launcher while pointing at its resolver base.
    // Of the two time-outs, the 300 ms one limits the wait for the core to connect, as
    // StartFailuresCarryTheirCodes shows.
    lifecycle = std::make_unique<DesktopCoreLifecycle>(std::shared_ptr<CoreLauncherResolver>(launcher, launcher.get()), transport,
                                                       DesktopCoreTimeouts{1000ms, 300ms});
    lifecycle->states().subscribe([this](const DesktopCoreStatePtr& s) { phases << s->phase; });
    lifecycle->failures().subscribe([this](const DesktopCoreFailure& f) { losses << f.code(); });
  }
  // Plays the launched core: connects with the pid of the newest lease.
  void settle() { runUntilIdle(loop); }
  // Settles first so that the launch has had its turn, then insists on a lease newer than the last
  // one played. After one core, played is 1, so a restart must have made a second lease; otherwise
  // the old pid would be connected again and hide the missing launch.
  void connectLatest(std::optional<qint64> pid = std::nullopt) {
    settle();
    ASSERT_GT(launcher->leases.size(), played);
    played = launcher->leases.size();
    binder.last().connectPeer(uint32_t(pid.value_or(launcher->leases.last()->pid())));
  }
  rt::TestLoop loop;  // first: outlives the timers of the objects below
  Quiet quiet;
  FakeBinder binder;
  IpcCoreTransport transport{"pipe", binder.binder()};
  std::shared_ptr<FakeLauncher> launcher;
  // Declared after the transport, and so destroyed before it.
  std::unique_ptr<DesktopCoreLifecycle> lifecycle;
  QList<DesktopCorePhase> phases;
  QStringList losses;
  qsizetype played = 0;
};

TEST_F(LifecycleTest, TwoStartsShareOneProcess) {
  auto a = start(lifecycle->start());
  auto b = start(lifecycle->start());
  connectLatest();
  settle();
  ASSERT_TRUE(a->done && b->done);
  // The earlier caller is told it was coalesced and the later one that its start was applied,
  // though both end with the same single process. A start on a core already running is applied
  // too, without a launch.
  EXPECT_EQ(a->value->outcome, CoreLifecycleOutcome::coalesced);
  EXPECT_EQ(b->value->outcome, CoreLifecycleOutcome::applied);
  EXPECT_EQ(launcher->leases.size(), 1);
  EXPECT_EQ(lifecycle->state()->phase, DesktopCorePhase::running);
  auto again = start(lifecycle->start());
  settle();
  ASSERT_TRUE(again->done);
  EXPECT_EQ(again->value->outcome, CoreLifecycleOutcome::applied);
  EXPECT_EQ(launcher->leases.size(), 1);
}

TEST_F(LifecycleTest, RestartReplacesTheLiveCore) {
  auto a = start(lifecycle->start());
  connectLatest();
  settle();
  ASSERT_TRUE(a->done);
  phases.clear();
  auto r = start(lifecycle->restart());
  settle();
  ASSERT_EQ(launcher->leases.size(), 2);
  // This disconnect belongs to the core being replaced, so it must not count as a loss: the phases
  // below contain no failed.
  binder.last().disconnectPeer();  // the old core goes away as it is stopped
  connectLatest();
  settle();
  ASSERT_TRUE(r->done);
  EXPECT_EQ(r->value->outcome, CoreLifecycleOutcome::applied);
  EXPECT_EQ(launcher->leases[0]->stops, 1);
  EXPECT_EQ(phases, (QList<DesktopCorePhase>{DesktopCorePhase::stopping, DesktopCorePhase::starting, DesktopCorePhase::running}));
  EXPECT_EQ(*lifecycle->livePid(), launcher->leases[1]->pid());
}

TEST_F(LifecycleTest, ALostCoreIsReportedAndReleasedButNotRestarted) {
  auto a = start(lifecycle->start());
  connectLatest();
  settle();
  ASSERT_TRUE(a->done);
  binder.last().disconnectPeer();
  settle();
  // The lease is stopped although its core has already gone, so that nothing of the process is
  // left held.
  ASSERT_EQ(launcher->leases[0]->stops, 1);
  EXPECT_EQ(losses, QStringList{"unexpected_disconnect"});
  EXPECT_EQ(lifecycle->state()->phase, DesktopCorePhase::failed);
  loop.advance(60000);  // nothing starts a new core, however long the app waits
  EXPECT_EQ(launcher->leases.size(), 1);
  // A foreign process that connects now is turned away.
  binder.last().connectPeer(999);
  EXPECT_FALSE(transport.connection());
  EXPECT_TRUE(quiet.has("IPC refused client 999"));
}

TEST_F(LifecycleTest, APeerOtherThanTheLaunchedCoreFailsTheStartAtOnce) {
  struct Case {
    std::optional<uint32_t> pid;
    QString shown;  // how the failure names the peer
  };
  for (const Case& c : {Case{4242, "4242"}, Case{std::nullopt, "null"}}) {
    SCOPED_TRACE(c.shown.toStdString());
    auto a = start(lifecycle->start());
    settle();
    // The start has launched its core and is now waiting for a connection; the peer below is what
    // ends that wait.
    ASSERT_FALSE(a->done);
    const qint64 launched = launcher->leases.last()->pid();
    binder.last().connectPeer(c.pid);
    settle();
    ASSERT_TRUE(a->done);  // at once, not after the connect time-out
    EXPECT_EQ(a->code(), "peer_pid_mismatch");
    try {
      std::rethrow_exception(a->error);
    } catch (const DesktopCoreFailure& f) {
      EXPECT_EQ(f.pid(), launched);
      EXPECT_TRUE(f.toString().contains(QStringLiteral("Expected Core PID %1, connected %2").arg(launched).arg(c.shown)))
          << f.toString().toStdString();
    }
    EXPECT_FALSE(transport.connection());  // the stranger is never admitted
    EXPECT_TRUE(quiet.has("IPC refused client"));
    EXPECT_EQ(lifecycle->state()->phase, DesktopCorePhase::failed);
    EXPECT_GE(launcher->leases.last()->stops, 1);
  }
  // The next start takes the launched core that connects.
  auto b = start(lifecycle->start());
  settle();
  binder.last().connectPeer(uint32_t(launcher->leases.last()->pid()));
  settle();
  ASSERT_TRUE(b->done);
  EXPECT_FALSE(b->error);
  EXPECT_EQ(lifecycle->state()->phase, DesktopCorePhase::running);
}

TEST_F(LifecycleTest, StartFailuresCarryTheirCodes) {
  struct Case {
    std::function<void()> arrange;
    QString code;
    rt::Millis limit;  // how long the start waits before it fails; 0: it fails at once
  };
  // The order matters, as both rows use the same launcher: the second must undo wrongSession, or
  // it would fail for the first row's reason.
  std::vector<Case> cases = {
      {[&] { launcher->wrongSession = true; }, "session_mismatch", 0},
      {[&] { launcher->wrongSession = false; }, "start_failed", 300},  // nobody connects within the limit
  };
  for (auto& c : cases) {
    c.arrange();
    auto a = start(lifecycle->start());
    settle();
    if (c.limit > 0) {
      // Checks both sides of the limit: at 299 ms the start is still waiting, and at 300 ms it
      // fails.
      loop.advance(c.limit - 1);
      EXPECT_FALSE(a->done);
      loop.advance(1);
      settle();
    }
    ASSERT_TRUE(a->done);
    EXPECT_EQ(a->code(), c.code);
    EXPECT_EQ(lifecycle->state()->phase, DesktopCorePhase::failed);
    EXPECT_GE(launcher->leases.last()->stops, 1);
  }
}

TEST_F(LifecycleTest, CloseWhileStartingSupersedesTheStart) {
  auto a = start(lifecycle->start());
  settle();
  ASSERT_EQ(launcher->leases.size(), 1);
  auto c1 = lifecycle->close();
  auto c2 = lifecycle->close();
  EXPECT_TRUE(c1.sameAs(c2));
  auto closed = start(c1);
  settle();
  ASSERT_TRUE(a->done && closed->done);
  // A start overtaken by a close ends normally with an outcome of its own rather than an error.
  // Its half-started core is still stopped, once, even with two closes.
  EXPECT_EQ(a->value->outcome, CoreLifecycleOutcome::superseded);
  EXPECT_EQ(closed->value->outcome, CoreLifecycleOutcome::applied);
  EXPECT_EQ(lifecycle->state()->phase, DesktopCorePhase::closed);
  EXPECT_EQ(launcher->leases[0]->stops, 1);
  auto late = start(lifecycle->start());
  settle();
  ASSERT_TRUE(late->done);
  EXPECT_EQ(late->code(), "lifecycle_closed");
}

TEST_F(LifecycleTest, UnconfirmedExitFailsAndIsRetriedBeforeTheNextStart) {
  auto a = start(lifecycle->start());
  connectLatest();
  settle();
  ASSERT_TRUE(a->done);
  launcher->leases[0]->confirm = false;
  auto r = start(lifecycle->restart());
  settle();
  ASSERT_TRUE(r->done);
  // The restart gives up without launching a second core, since the old one may still be running.
  // The lifecycle keeps the old lease so that it can stop it again later.
  EXPECT_EQ(r->code(), "process_exit_unconfirmed");
  launcher->leases[0]->confirm = true;
  auto s = start(lifecycle->start());
  settle();
  ASSERT_EQ(launcher->leases.size(), 2);
  // One stop came from the failed restart and one from this start, which launches a new core only
  // after the old exit is confirmed.
  EXPECT_EQ(launcher->leases[0]->stops, 2);
  connectLatest();
  settle();
  ASSERT_TRUE(s->done);
  EXPECT_FALSE(s->error);
}

TEST(DesktopCoreFailureText, WritesAbsentValuesAsNull) {
  DesktopCoreFailure f("lifecycle_closed", DesktopCorePhase::closed, 3);
  EXPECT_EQ(f.toString(), "DesktopCoreFailure(lifecycle_closed, DesktopCorePhase.closed, revision: 3, owner: null, pid: null, "
                          "generation: null, cause: null)");
  QString id = createCoreSessionId();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
  EXPECT_NE(id, createCoreSessionId());
}

}  // namespace
