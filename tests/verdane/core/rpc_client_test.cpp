#include "test_support.h"
#include "tests/support/log_capture.h"
#include "platform/base/logger.h"
#include "verdane/core/events.h"
#include "verdane/core/rpc_client.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;
using namespace kstest;
using namespace std::chrono_literals;

namespace {

using Logs = kstest::LogCapture;

// The names of the "loaded" pushes the event manager hands on.
struct LoadedNames : CoreEventListener {
  QStringList names;
  void onLoaded(const QString& n) override { names << n; }
};

// On the virtual loop: the clock moves only when a test advances it.
class RpcClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport = std::make_unique<IpcCoreTransport>("test-pipe", binder.binder());
    transport->expectPeer(42);
    // The fake pipe answers a look at once: a long window and budget keep a busy (or
    // instrumented) machine from missing it; the budget's own test sets the product's.
    client = std::make_unique<CoreRpcClient>(*transport, RpcTiming{1000ms, 1000ms, 300ms, 10s, 10s});
  }
  void settle() { runUntilIdle(loop); }
  void connect() {
    auto opened = start(transport->open());
    settle();
    ASSERT_TRUE(opened->done);
    binder.last().connectPeer(42);
    settle();  // the connect reaches the client in a later turn
  }
  Json lastRequest() { return parseJson(binder.last().sent.last()); }
  void answer(const Json& reply) { binder.last().message(jsonBytes(reply)); }

  rt::TestLoop loop;  // first: outlives the timers of the objects below
  Logs logs;
  FakeBinder binder;
  std::unique_ptr<IpcCoreTransport> transport;
  std::unique_ptr<CoreRpcClient> client;
};

TEST_F(RpcClientTest, IdsCountUpAndRepliesMatchById) {
  connect();
  auto a = start(client->invoke(CoreMethod::coreGc));
  auto b = start(client->invoke(CoreMethod::coreInitialized));
  auto c = start(client->invoke(CoreMethod::proxyList, Json{{"x", 1}}));
  settle();
  ASSERT_EQ(binder.last().sent.size(), 3);
  QStringList ids;
  for (const auto& f : binder.last().sent) ids << toQ(parseJson(f)["id"].get<std::string>());
  EXPECT_EQ(ids, QStringList({"1", "2", "3"}));
  // Replies out of order still find their calls.
  answer(Json{{"id", "3"}, {"result", "three"}});
  answer(Json{{"id", "1"}, {"result", nullptr}});
  answer(Json{{"id", "2"}, {"result", true}});
  settle();
  ASSERT_TRUE(a->done && b->done && c->done);
  EXPECT_EQ(c->value->json, "three");
  EXPECT_EQ(b->value->json, true);
  EXPECT_TRUE(a->value->json.is_null());
  EXPECT_EQ(client->pendingCount(), 0u);
}

// The request bytes are those of the frame record, whatever the arguments hold.
TEST_F(RpcClientTest, RequestsAreTheBytesOfTheirFrameRecords) {
  connect();
  const std::vector<std::pair<CoreMethod, Json>> calls = {
      {CoreMethod::coreInitialized, nullptr},
      {CoreMethod::proxySelect, Json{{"group", "Ünïcode \"quoted\"\n"}, {"name", "a\\b"}}},
      {CoreMethod::connectionClose, Json::array({1, 2.5, true, Json::object()})},
      {CoreMethod::configSetup, Json(std::string("bad \xff byte"))},
      {CoreMethod::message, Json::object()},
  };
  for (const auto& [method, args] : calls) {
    auto call = start(client->invoke(method, args));
    settle();
    ASSERT_FALSE(binder.last().sent.isEmpty());
    Json sent = parseJson(binder.last().sent.last());
    EXPECT_EQ(binder.last().sent.last(), encodeFrame(CoreMethodCall{toQ(sent["id"].get<std::string>()), method, args}));
    answer(Json{{"id", sent["id"]}, {"result", nullptr}});
    settle();
    EXPECT_TRUE(call->done);
  }
}

// Answers of the plain shape are read the short way; look-alikes take the general way with the
// same outcome as any other frame.
TEST_F(RpcClientTest, PlainAnswersAndTheirLookAlikesEndCallsAsTheGeneralReaderWould) {
  connect();
  struct Case {
    QByteArray tail;  // after {"id":"<id>","result":
    bool answered;
    Json result;
    QString code;
  };
  const std::vector<Case> cases = {
      {"true}", true, true, {}},
      {"false}", true, false, {}},
      {"null}", true, nullptr, {}},
      {"12.5}", true, 12.5, {}},
      {R"("a}\"b")" "}", true, "a}\"b", {}},
      {R"({"k":[1,{"x":null}]})" "}", true, Json{{"k", Json::array({1, Json{{"x", nullptr}}})}}, {}},
      {R"(1,"error":{"code":"config_rejected","message":"no"}})", true, nullptr, "config_rejected"},
      {R"(2,"file":null})", true, 2, {}},
      {"tru}", false, nullptr, {}},
      {"\"\xff\"}", false, nullptr, {}},
      {"}", false, nullptr, {}},
  };
  for (const auto& c : cases) {
    auto call = start(client->invoke(CoreMethod::configSetup, nullptr, nullptr, 100ms));
    settle();
    const QByteArray frame = R"({"id":")" + QByteArray::fromStdString(lastRequest()["id"].get<std::string>()) + R"(","result":)" + c.tail;
    binder.last().message(frame);
    settle();
    EXPECT_EQ(call->done, c.answered) << frame.toStdString();
    if (c.answered && c.code.isEmpty()) {
      ASSERT_FALSE(call->error) << frame.toStdString() << " " << call->message().toStdString();
      EXPECT_EQ(call->value->json, c.result) << frame.toStdString();
    } else if (c.answered) {
      EXPECT_EQ(call->code(), c.code) << frame.toStdString();
    } else {
      loop.advance(100);
      EXPECT_TRUE(call->done);
    }
  }
  // An id with a leading zero is no call's.
  auto call = start(client->invoke(CoreMethod::coreGc, nullptr, nullptr, 100ms));
  settle();
  binder.last().message(R"({"id":"0)" + QByteArray::fromStdString(lastRequest()["id"].get<std::string>()) + R"(","result":true})");
  settle();
  EXPECT_FALSE(call->done);
  loop.advance(100);
  EXPECT_EQ(call->code(), "timeout");
}

// The only call in flight looks for its answer on the pipe before it waits for the event loop.
class RpcClientTakeTest : public RpcClientTest {
 protected:
  // The next take finds the answer to the call just sent.
  void answerOnTake(Json result = true) {
    binder.last().beforeTake = [this, result] {
      binder.last().takeable << jsonBytes(Json{{"id", lastRequest()["id"]}, {"result", result}});
      binder.last().beforeTake = nullptr;
    };
  }
};

TEST_F(RpcClientTakeTest, AnAnswerTakenOffThePipeEndsTheCallBeforeAnyTurn) {
  connect();
  answerOnTake("now");
  auto call = start(client->invoke(CoreMethod::coreInitialized));
  ASSERT_TRUE(call->done);  // no turn of the loop ran
  ASSERT_FALSE(call->error) << call->message().toStdString();
  EXPECT_EQ(call->value->json, "now");
  EXPECT_EQ(client->pendingCount(), 0u);
  EXPECT_EQ(binder.last().takes, 1);
  settle();
}

TEST_F(RpcClientTakeTest, OtherFramesTakenMeanwhileKeepTheirOrderAndPushesReachListenersInLaterTurns) {
  LoadedNames listener;
  coreEventManager().addListener(&listener);
  connect();
  // A late answer to a call that timed out and a push come before the answer: the call ends
  // with its own, the push's listeners hear it in a later turn.
  auto early = start(client->invoke(CoreMethod::coreGc, nullptr, nullptr, 100ms));
  loop.advance(100);
  ASSERT_TRUE(early->done);
  binder.last().takeable << jsonBytes(Json{{"id", "1"}, {"result", 0}})
                         << jsonBytes(Json{{"method", "message"}, {"arguments", Json::array({Json{{"type", "loaded"}, {"data", "p"}}})}});
  answerOnTake("mine");
  auto call = start(client->invoke(CoreMethod::coreMemory));
  ASSERT_TRUE(call->done);
  EXPECT_EQ(call->value->json, "mine");
  EXPECT_TRUE(binder.last().takeable.isEmpty());
  EXPECT_TRUE(listener.names.isEmpty());
  settle();
  EXPECT_EQ(listener.names, QStringList({"p"}));
  // A large frame taken meanwhile decodes in a worker: the look ends, and what comes later
  // through the loop waits behind it.
  Json conns = Json::array();
  for (int i = 0; i < 900; ++i)
    conns.push_back(Json{{"id", std::to_string(i)}, {"start", "2025-03-01T10:00:00.000Z"}, {"metadata", Json::object()},
                         {"chains", Json::array({"DIRECT"})}, {"rule", "Match"}, {"rulePayload", ""}});
  const QByteArray big = jsonBytes(Json{{"id", "1"}, {"result", Json{{"connections", conns}}}});
  ASSERT_GE(big.size(), CoreRpcClient::largeFrameThreshold);
  binder.last().takeable << big;
  answerOnTake("after");
  auto third = start(client->invoke(CoreMethod::proxyList));
  EXPECT_FALSE(third->done);
  ASSERT_EQ(binder.last().takeable.size(), 1);
  binder.last().message(binder.last().takeable.takeFirst());
  settle();
  ASSERT_TRUE(third->done);
  EXPECT_EQ(third->value->json, "after");
  coreEventManager().removeListener(&listener);
}

TEST_F(RpcClientTakeTest, ALookThatFindsNothingFallsBackToTheLoopAndPausesForThatMethod) {
  connect();
  auto missed = start(client->invoke(CoreMethod::proxyList));
  EXPECT_FALSE(missed->done);
  EXPECT_EQ(binder.last().takes, 1);
  answer(Json{{"id", lastRequest()["id"]}, {"result", 1}});
  settle();
  ASSERT_TRUE(missed->done);
  EXPECT_EQ(missed->value->json, 1);
  // That method goes without a look for a while; another one still looks.
  for (int i = 0; i < CoreRpcClient::missedAnswerPause; ++i) {
    auto call = start(client->invoke(CoreMethod::proxyList));
    answer(Json{{"id", lastRequest()["id"]}, {"result", i}});
    settle();
    ASSERT_TRUE(call->done);
  }
  EXPECT_EQ(binder.last().takes, 1);
  answerOnTake();
  auto other = start(client->invoke(CoreMethod::coreGc));
  EXPECT_TRUE(other->done);
  EXPECT_EQ(binder.last().takes, 2);
  answerOnTake();
  auto again = start(client->invoke(CoreMethod::proxyList));
  EXPECT_TRUE(again->done);
  EXPECT_EQ(binder.last().takes, 3);
  // With another call in flight nothing is looked for.
  auto first = start(client->invoke(CoreMethod::coreGc));
  auto second = start(client->invoke(CoreMethod::coreMemory));
  EXPECT_FALSE(second->done);
  EXPECT_EQ(binder.last().takes, 4);  // the first looked, alone
  const auto& sent = binder.last().sent;
  answer(Json{{"id", parseJson(sent[sent.size() - 2])["id"]}, {"result", 1}});
  answer(Json{{"id", lastRequest()["id"]}, {"result", 2}});
  settle();
  ASSERT_TRUE(first->done && second->done);
  EXPECT_EQ(first->value->json, 1);
  EXPECT_EQ(second->value->json, 2);
}

// Calls answered on the pipe one after the other stop looking once the budget of a turn is
// spent, and look again after the loop has had its turn.
TEST_F(RpcClientTakeTest, TakenAnswersLeaveTheLoopItsTurns) {
  client.reset();
  client = std::make_unique<CoreRpcClient>(*transport, RpcTiming{1000ms, 1000ms, 300ms, 10s, RpcTiming{}.takenPerTurn});
  connect();
  int taken = 0;
  std::function<void()> slowAnswer = [&] {
    // Each look costs real time, as a slow machine's would.
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < 300'000) {
    }
    binder.last().takeable << jsonBytes(Json{{"id", lastRequest()["id"]}, {"result", true}});
    ++taken;
  };
  binder.last().beforeTake = slowAnswer;
  bool missed = false;
  for (int i = 0; i < 10 && !missed; ++i) {
    auto call = start(client->invoke(CoreMethod::coreInitialized));
    if (!call->done) {
      missed = true;
      binder.last().beforeTake = nullptr;
      answer(Json{{"id", lastRequest()["id"]}, {"result", true}});
      settle();  // the answer comes through the loop, and the turn gives the budget back
      ASSERT_TRUE(call->done);
    }
  }
  EXPECT_TRUE(missed) << "the budget of a turn ran out";
  EXPECT_GE(taken, 1);
  EXPECT_LE(taken, 4);
  binder.last().beforeTake = slowAnswer;
  auto after = start(client->invoke(CoreMethod::coreInitialized));
  EXPECT_TRUE(after->done);
  binder.last().beforeTake = nullptr;
  settle();
}

TEST_F(RpcClientTest, CoreErrorsAndErrorShapes) {
  connect();
  struct Case {
    Json reply;
    bool fails;
    QString code;
  };
  std::vector<Case> cases = {
      {Json{{"result", 1}, {"error", "oops"}}, false, {}},  // only an object is an error
      {Json{{"result", 1}, {"error", Json{{"code", "config_rejected"}, {"message", "bad"}}}}, true, "config_rejected"},
      {Json{{"result", nullptr}, {"error", Json{{"code", "no_response"}, {"message", "x"}, {"details", Json{{"a", 1}}}}}}, true, "no_response"},
  };
  for (auto& c : cases) {
    auto call = start(client->invoke(CoreMethod::configSetup));
    settle();
    ASSERT_FALSE(binder.last().sent.isEmpty());
    Json reply = c.reply;
    reply["id"] = lastRequest()["id"];
    binder.last().sent.clear();
    answer(reply);
    settle();
    ASSERT_TRUE(call->done);
    EXPECT_EQ(bool(call->error), c.fails) << reply.dump();
    if (c.fails) EXPECT_EQ(call->code(), c.code);
    else EXPECT_EQ(call->value->json, 1);
  }
}

TEST_F(RpcClientTest, UnreadableFramesAreDroppedAndLoggedWithoutFailingCalls) {
  connect();
  auto call = start(client->invoke(CoreMethod::coreMemory, nullptr, nullptr, 200ms));
  settle();
  ASSERT_FALSE(binder.last().sent.isEmpty());
  QString id = toQ(lastRequest()["id"].get<std::string>());
  for (const QByteArray& bad : {QByteArray("\xff\xfe not utf8"), QByteArray("{broken"), QByteArray("[1,2]"),
                                QByteArray("\"text\""),
                                jsonBytes(Json{{"id", toStd(id)}, {"error", Json{{"code", 5}, {"message", "m"}}}}),
                                jsonBytes(Json{{"id", 7}, {"result", 1}}), jsonBytes(Json{{"method", "no.such"}})}) {
    binder.last().message(bad);
  }
  settle();
  EXPECT_FALSE(call->done);
  EXPECT_TRUE(logs.has("Failed to parse transport data: "));
  EXPECT_TRUE(logs.has("Core transport data is not an object"));
  EXPECT_TRUE(logs.has("Unknown Core method"));
  // The call's own limit ends it, not a moment before.
  loop.advance(199);
  EXPECT_FALSE(call->done);
  loop.advance(1);
  ASSERT_TRUE(call->done);
  EXPECT_EQ(call->message(), "Core method core.memory timed out");
  EXPECT_TRUE(logs.has("Core method core.memory timed out after 200ms"));
}

TEST_F(RpcClientTest, BrokenPipeFailsOutstandingCallsWithTheirCodes) {
  struct Case {
    std::function<void(FakePipe&)> breakIt;
    QString code;
    QString message;
  };
  std::vector<Case> cases = {
      {[](FakePipe& p) { p.disconnectPeer(); }, "transport_disconnected", "Core transport disconnected"},
      {[](FakePipe& p) { p.failServer("boom"); }, "transport_error", "Core transport failed"},
  };
  for (auto& c : cases) {
    if (transport->state() == DesktopTransportState::failed || transport->state() == DesktopTransportState::idle) {
      auto reopened = start(transport->open());
      settle();
      ASSERT_TRUE(reopened->done);
    }
    if (!transport->connection()) binder.last().connectPeer(42);
    auto call = start(client->invoke(CoreMethod::proxyList));
    settle();
    ASSERT_FALSE(binder.last().sent.isEmpty());
    c.breakIt(binder.last());
    settle();
    ASSERT_TRUE(call->done);
    EXPECT_EQ(call->code(), c.code);
    EXPECT_EQ(call->message(), c.message);
  }
}

TEST_F(RpcClientTest, CallsAfterCloseFailAtOnceAndPendingOnesAreFailed) {
  connect();
  auto pending = start(client->invoke(CoreMethod::proxyList));
  settle();
  ASSERT_FALSE(binder.last().sent.isEmpty());
  auto f1 = client->close();
  auto f2 = client->close();
  EXPECT_TRUE(f1.sameAs(f2));
  settle();
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(pending->message(), "Core RPC client is closed");
  auto after = start(client->invoke(CoreMethod::coreGc));
  settle();
  ASSERT_TRUE(after->done);
  EXPECT_EQ(after->code(), "transport_disconnected");
  EXPECT_EQ(after->message(), "Core RPC client is closed");
}

TEST_F(RpcClientTest, SendFailuresAndMissingConnection) {
  // No connection within the wait, which the call's shorter limit cuts: the wait's own timeout error.
  auto opened = start(transport->open());
  settle();
  ASSERT_TRUE(opened->done);
  auto waiting = start(client->invoke(CoreMethod::coreGc, nullptr, nullptr, 100ms));
  loop.advance(99);
  EXPECT_FALSE(waiting->done);
  loop.advance(1);
  ASSERT_TRUE(waiting->done);
  EXPECT_EQ(waiting->code(), "timeout");
  EXPECT_EQ(waiting->message(), "Timed out waiting for the Core to connect");
  // A send that throws: "Unable to send ...".
  binder.last().connectPeer(42);
  binder.last().failSend = true;
  auto broken = start(client->invoke(CoreMethod::coreGc));
  settle();
  ASSERT_TRUE(broken->done);
  EXPECT_EQ(broken->code(), "transport_error");
  EXPECT_EQ(broken->message(), "Unable to send core.gc to Core");
}

TEST_F(RpcClientTest, LargeFramesKeepTheirOrderWithALaterDisconnect) {
  connect();
  auto big = start(client->invoke(CoreMethod::connectionList));
  auto other = start(client->invoke(CoreMethod::coreGc));
  settle();
  ASSERT_EQ(binder.last().sent.size(), 2);
  Json conns = Json::array();
  for (int i = 0; i < 900; ++i)
    conns.push_back(Json{{"id", std::to_string(i)}, {"start", "2025-03-01T10:00:00.000Z"}, {"metadata", Json::object()},
                         {"chains", Json::array({"DIRECT"})}, {"rule", "Match"}, {"rulePayload", ""}, {"upload", 1.9}});
  QByteArray frame = jsonBytes(Json{{"id", "1"}, {"result", Json{{"connections", conns}}}});
  ASSERT_GE(frame.size(), CoreRpcClient::largeFrameThreshold);
  binder.last().message(frame);
  binder.last().disconnectPeer();
  settle();
  ASSERT_TRUE(big->done && other->done);
  ASSERT_FALSE(big->error) << big->message().toStdString();
  ASSERT_TRUE(big->value->hasModel);
  auto list = std::any_cast<QList<TrackerInfo>>(big->value->modelled);
  ASSERT_EQ(list.size(), 900);
  EXPECT_EQ(list[5].upload, 1);
  EXPECT_EQ(other->code(), "transport_disconnected");
}

// The client goes while work it started is still out: a large reply decoding in a worker, a call
// waiting for its reply. The calls fail as closed and nothing resumes on the gone client (the
// sanitizer build reads freed memory otherwise).
TEST_F(RpcClientTest, AClientDestroyedMidDecodeFailsItsCallsAndIsNeverResumed) {
  connect();
  auto big = start(client->invoke(CoreMethod::connectionList));
  auto waiting = start(client->invoke(CoreMethod::coreGc, nullptr, nullptr, 500ms));
  settle();
  ASSERT_EQ(binder.last().sent.size(), 2);
  Json conns = Json::array();
  for (int i = 0; i < 900; ++i)
    conns.push_back(Json{{"id", std::to_string(i)}, {"start", "2025-03-01T10:00:00.000Z"}, {"metadata", Json::object()},
                         {"chains", Json::array({"DIRECT"})}, {"rule", "Match"}, {"rulePayload", ""}});
  const QByteArray frame = jsonBytes(Json{{"id", "1"}, {"result", Json{{"connections", conns}}}});
  ASSERT_GE(frame.size(), CoreRpcClient::largeFrameThreshold);
  binder.last().message(frame);
  binder.last().message(jsonBytes(Json{{"id", "2"}, {"result", nullptr}}));  // queued behind the decode
  loop.checkpoint();
  loop.waitForWorkers();  // the decoded frame waits as a posted turn
  client.reset();
  settle();
  loop.advance(2000);  // past the waiting call's limits
  ASSERT_TRUE(big->done && waiting->done);
  EXPECT_EQ(big->message(), "Core RPC client is closed");
  EXPECT_EQ(waiting->message(), "Core RPC client is closed");
}

TEST_F(RpcClientTest, PushesReachTheEventManagerAndUnknownCallbacksAreLogged) {
  LoadedNames listener;
  coreEventManager().addListener(&listener);
  connect();
  binder.last().message(jsonBytes(Json{{"method", "message"}, {"arguments", Json::array({Json{{"type", "loaded"}, {"data", "a"}}, 3, Json{{"type", "loaded"}, {"data", "b"}}})}}));
  binder.last().message(jsonBytes(Json{{"id", "9"}, {"method", "core.init"}, {"arguments", nullptr}}));
  settle();
  EXPECT_EQ(listener.names, QStringList({"a", "b"}));
  EXPECT_TRUE(logs.has("Unknown core callback method: core.init"));
  EXPECT_TRUE(binder.last().sent.isEmpty());  // pushes are never answered
  coreEventManager().removeListener(&listener);
}

TEST_F(RpcClientTest, LateRepliesAreDroppedQuietly) {
  connect();
  answer(Json{{"id", "42"}, {"result", 1}});
  answer(Json{{"result", 1}});
  settle();
  EXPECT_FALSE(logs.has("Failed to parse"));
}

// Without the virtual loop, on a plain QCoreApplication event loop as the stand-alone tools run
// it: a reply still resumes the call (the runtime drains its microtasks from a posted turn).
TEST(RpcClientOnQtLoop, AReplyResumesTheCallOnAPlainEventLoop) {
  app();
  Logs logs;
  FakeBinder binder;
  IpcCoreTransport transport("test-pipe", binder.binder());
  transport.expectPeer(42);
  CoreRpcClient client(transport);
  syncWait(rt::toTask(transport.open()));
  binder.last().connectPeer(42);
  auto call = start(client.invoke(CoreMethod::coreInitialized));
  ASSERT_TRUE(pumpUntil([&] { return !binder.last().sent.isEmpty(); }));
  binder.last().message(jsonBytes(Json{{"id", "1"}, {"result", true}}));
  ASSERT_TRUE(pumpUntil([&] { return call->done; }));
  ASSERT_FALSE(call->error) << call->message().toStdString();
  EXPECT_EQ(call->value->json, true);
}

}  // namespace
