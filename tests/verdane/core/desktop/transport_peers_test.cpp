// Who may talk on the core pipe, with a server that can end one peer and keep listening.
#include "tests/support/log_capture.h"
#include "tests/verdane/core/test_support.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;
using namespace kstest;

namespace {

using Kind = TransportEvent::Kind;

class TransportPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binder.canDrop = true;
    transport.events().subscribe([this](const TransportEvent& e) { seen << e.kind; });
    transport.frames().subscribe([this](const QByteArray& f) { frames << f; });
    auto opened = start(transport.open());
    settle();
    ASSERT_TRUE(opened->done && !opened->error);
    seen.clear();
  }
  void settle() { runUntilIdle(loop); }
  FakePipe& pipe() { return binder.last(); }
  rt::TestLoop loop;  // first: outlives the timers of the objects below
  LogCapture quiet;
  FakeBinder binder;
  IpcCoreTransport transport{"pipe", binder.binder()};
  QList<Kind> seen;
  QList<QByteArray> frames;
};

TEST_F(TransportPeersTest, ARefusedPeerIsDroppedAloneWhileTheServerKeepsListening) {
  struct Case {
    const char* name;
    std::function<void()> before;  // the policy when the peer connects
    std::optional<uint32_t> pid;
    std::function<void()> after;  // what the lifecycle learns next
  };
  const std::vector<Case> cases = {
      {"outside a start", [&] { transport.refuseAllPeers(); }, 5, {}},
      {"another pid", [&] { transport.expectPeer(5); }, 6, {}},
      {"no pid", [&] { transport.expectPeer(5); }, std::nullopt, {}},
      {"held until another pid is launched", [&] { transport.acceptPendingLaunch(); }, 6,
       [&] { transport.expectPeer(5); }},
  };
  int drops = 0;
  for (const auto& c : cases) {
    c.before();
    pipe().connectPeer(c.pid);
    pipe().message("hello");
    if (c.after) c.after();
    EXPECT_EQ(pipe().drops, ++drops) << c.name;
    // What the dropped peer still sends, and its end, come to nothing.
    pipe().message("after the drop");
    pipe().disconnectPeer(QStringLiteral("dropped"));
    settle();
    EXPECT_FALSE(transport.connection()) << c.name;
    EXPECT_EQ(transport.state(), DesktopTransportState::ready) << c.name;
    // A stranger met while the launched core is awaited is published once, to end that wait.
    const bool awaited = QByteArray(c.name) != "outside a start";
    EXPECT_EQ(seen, awaited ? QList<Kind>{Kind::turnedAway} : QList<Kind>{}) << c.name;
    seen.clear();
    EXPECT_TRUE(frames.isEmpty()) << c.name;
    // Refusals further apart than the log's window are each logged in full.
    loop.advance(IpcCoreTransport::refusalLogWindow);
  }
  EXPECT_EQ(quiet.count("IPC refused client"), int(cases.size()));
  EXPECT_EQ(binder.binds, 1);
  // The launched core, next in line at the same server, is admitted.
  pipe().connectPeer(5);
  pipe().message("ready");
  ASSERT_TRUE(transport.connection());
  settle();
  EXPECT_EQ(frames, QList<QByteArray>{"ready"});
}

TEST_F(TransportPeersTest, AnAdmittedPeerThatIsRefusedLaterIsDisconnectedOnce) {
  transport.expectPeer(7);
  pipe().connectPeer(7);
  ASSERT_TRUE(transport.connection());
  transport.expectPeer(8);
  EXPECT_EQ(pipe().drops, 1);
  EXPECT_FALSE(transport.connection());
  pipe().disconnectPeer();
  settle();
  EXPECT_EQ(seen, (QList<Kind>{Kind::connected, Kind::disconnected}));
  EXPECT_TRUE(quiet.has("IPC Disconnected: IPC refused client 7"));
  EXPECT_EQ(binder.binds, 1);
}

TEST_F(TransportPeersTest, APeerHeldBeforeTheLaunchIsKnownMaySendOnlySoMuch) {
  struct Case {
    qsizetype count;
    qsizetype size;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {IpcCoreTransport::maxHeldFrames, 100, true},
      {IpcCoreTransport::maxHeldFrames + 1, 1, false},
      {1, IpcCoreTransport::maxHeldBytes + 1, false},
  };
  for (const auto& c : cases) {
    const int dropsBefore = pipe().drops;
    frames.clear();
    transport.acceptPendingLaunch();
    pipe().connectPeer(11);
    for (qsizetype i = 0; i < c.count; ++i) pipe().message(QByteArray(c.size, 'x'));
    if (!c.admitted) {
      EXPECT_EQ(pipe().drops, dropsBefore + 1);
      pipe().disconnectPeer();
    }
    transport.expectPeer(11);
    EXPECT_EQ(bool(transport.connection()), c.admitted);
    settle();
    EXPECT_EQ(frames.size(), c.admitted ? c.count : 0);
    if (c.admitted) {
      pipe().disconnectPeer();
      settle();
    }
    loop.advance(IpcCoreTransport::refusalLogWindow);
  }
  EXPECT_EQ(quiet.count("IPC refused client 11"), 2);
}

TEST_F(TransportPeersTest, TheServerIsToldWhoMayConnectSoThatItCutsStrangersOffItself) {
  using P = PipeServer;
  // Bound while a launch was pending: anyone may wait to be judged here.
  EXPECT_EQ(pipe().admissions, QList<qint64>{P::anyPeer});
  transport.refuseAllPeers();
  transport.acceptPendingLaunch();
  // Until the launched core has connected, every peer is judged here, so that a stranger is seen.
  transport.expectPeer(5);
  EXPECT_EQ(pipe().admissions, (QList<qint64>{P::anyPeer, P::noPeer, P::anyPeer, P::anyPeer}));
  pipe().connectPeer(5);
  ASSERT_TRUE(transport.connection());
  EXPECT_EQ(pipe().admissions, (QList<qint64>{P::anyPeer, P::noPeer, P::anyPeer, P::anyPeer, 5}));
  // A server bound anew hears the policy in force.
  auto reset = start(transport.reset());
  settle();
  ASSERT_TRUE(reset->done);
  auto reopened = start(transport.open());
  settle();
  ASSERT_TRUE(reopened->done && !reopened->error);
  ASSERT_EQ(binder.servers.size(), 2);
  EXPECT_EQ(pipe().admissions, QList<qint64>{5});
}

TEST_F(TransportPeersTest, APeerThatKeepsConnectingIsLoggedOnceAndThenCounted) {
  transport.expectPeer(5);
  for (int i = 0; i < 1000; ++i) {
    pipe().connectPeer(6);
    pipe().disconnectPeer();
  }
  settle();
  EXPECT_EQ(pipe().drops, 1000);
  EXPECT_EQ(quiet.count("IPC refused"), 1);
  EXPECT_TRUE(quiet.has("IPC refused client 6 (expected Core PID 5)"));
  loop.advance(IpcCoreTransport::refusalLogWindow);
  EXPECT_EQ(quiet.count("IPC refused"), 2);
  EXPECT_TRUE(quiet.has("IPC refused clients: 999 more in the last 5 s"));
  // Refusals that go on are counted once per window; a quiet window ends the count.
  pipe().connectPeer(6);
  pipe().disconnectPeer();
  loop.advance(IpcCoreTransport::refusalLogWindow);
  EXPECT_TRUE(quiet.has("IPC refused clients: 1 more in the last 5 s"));
  loop.advance(3 * IpcCoreTransport::refusalLogWindow);
  EXPECT_EQ(quiet.count("IPC refused"), 3);
  // The next one after the quiet spell is logged in full again.
  pipe().connectPeer(7);
  EXPECT_EQ(quiet.count("IPC refused client 7"), 1);
}

}  // namespace
