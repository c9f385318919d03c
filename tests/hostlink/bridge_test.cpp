#include "hostlink/bridge.h"
#include "hostlink/ipc.h"
#include "hostlink/platform.h"
#include "hostlink/records.h"
#include "native/hostlink/function_ids.h"
#include "native/hostlink/pipe_path.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QFile>
#include <cstdio>
#include <QtEndian>
#include <map>
#include "tests/support/pipe_lurkers.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/core/test_support.h"
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <cstring>
#include <thread>

using namespace ks;
using namespace ks::hostlink;

namespace {

using kstest::app;
using kstest::pumpUntil;
using kstest::allCutOff;
using kstest::killAll;
using kstest::lurk;

QByteArray written(Writer& w) {
  auto f = w.finish();
  QByteArray out(reinterpret_cast<const char*>(f.ptr), f.length);
  free(f.ptr);
  return out;
}

TEST(BridgeWire, EncodingsOfValues) {
  struct Case {
    std::function<void(Writer&)> write;
    QByteArray bytes;
  };
  std::vector<Case> cases = {
      {[](Writer& w) { w.text(""); }, QByteArray(4, '\0')},
      {[](Writer& w) { w.optU32(std::nullopt); }, QByteArray(1, '\0')},
      {[](Writer& w) { w.optU32(7); }, QByteArray::fromHex("0107000000")},
      {[](Writer& w) { w.textList({"a", "bc"}); }, QByteArray::fromHex("02000000" "01000000" "61" "02000000" "6263")},
      {[](Writer& w) { w.text(QString::number(123456)); }, QByteArray::fromHex("06000000") + "123456"},
      {[](Writer& w) { w.bytes(QList<int>{1, 2, 255}); }, QByteArray::fromHex("03000000" "0102ff")},
  };
  for (auto& c : cases) {
    Writer w(heapAllocator());
    c.write(w);
    EXPECT_EQ(written(w).toHex(), c.bytes.toHex());
  }
  Writer grows(heapAllocator());
  for (int i = 0; i < 100; ++i) grows.u32(uint32_t(i));
  EXPECT_EQ(grows.length(), 400);
  EXPECT_GE(grows.capacity(), 400);
  (void)grows.finish();
  EXPECT_THROW(grows.finish(), StateError);
}

// Counts per native object, as the library keeps them.
std::map<const void*, int>& nativeCounts() {
  static std::map<const void*, int> counts;
  return counts;
}

TEST(BridgeWire, AHandleCountTakenForACallThatIsNeverMadeIsGivenBack) {
  auto type = std::make_shared<HandleType>(HandleType{QStringLiteral("RopeBridge"),
                                                      [](const void* a) { ++nativeCounts()[a]; },
                                                      [](const void* a) { --nativeCounts()[a]; }});
  int objects[2];
  struct Case {
    const char* name;
    std::function<void(Writer&, NativeHandle& rope, NativeHandle& released)> encode;
    int countAfter;  // the rope's count once the writer is gone
  };
  const std::vector<Case> cases = {
      {"a later argument is a released handle",
       [](Writer& w, NativeHandle& rope, NativeHandle& released) {
         rope.writeArgument(w);
         EXPECT_THROW(released.writeArgument(w), HostLinkDisposedError);
       },
       1},
      {"the call is dropped before it is made", [](Writer& w, NativeHandle& rope, NativeHandle&) { rope.writeArgument(w); },
       1},
      {"the buffer is handed over",
       [](Writer& w, NativeHandle& rope, NativeHandle&) {
         rope.writeArgument(w);
         free(w.finish().ptr);
       },
       2},  // the library's to consume
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nativeCounts().clear();
    nativeCounts()[&objects[0]] = 1;  // the application's own count
    NativeHandle rope(type, &objects[0], 0);
    NativeHandle released(type, &objects[1], 0);
    released.dispose();
    {
      Writer w(heapAllocator());
      c.encode(w, rope, released);
    }
    EXPECT_EQ(nativeCounts()[&objects[0]], c.countAfter);
  }
}

TEST(BridgeWire, ReplyEnvelopes) {
  auto check = [](const QByteArray& reply, ErrorType et) {
    Reader r(reply);
    HostLink::checkEnvelope(r, et, reinterpret_cast<const uint8_t*>(reply.constData()), size_t(reply.size()));
    return r.remaining();
  };
  EXPECT_EQ(check(QByteArray::fromHex("0001"), ErrorType::none), 1u);
  try {
    check(QByteArray::fromHex("010100000078"), ErrorType::text);
    FAIL();
  } catch (const HostLinkTextError& e) {
    EXPECT_EQ(e.message(), "x");
  }
  EXPECT_THROW(check(QByteArray::fromHex("010100000078"), ErrorType::none), HostLinkUnexpectedError);
  EXPECT_THROW(check(QByteArray::fromHex("0301000000" "78"), ErrorType::text), HostLinkPanic);
  try {
    check(QByteArray::fromHex("05"), ErrorType::none);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "Unsupported message (action=5)");
  }
  try {
    check(QByteArray::fromHex("01" "01000000" "02000000" "6e66"), ErrorType::editorOpen);
    FAIL();
  } catch (const EditorOpenError& e) {
    EXPECT_EQ(e.kind(), EditorOpenErrorKind::notUtf8);
  }
  const QByteArray badBytes = QByteArray::fromHex("02000000ff");
  Reader bad(badBytes);
  EXPECT_THROW(bad.text(), FormatError);
  // A text that starts with a byte-order mark keeps it: the library counts it as a character.
  const QByteArray bomBytes = QByteArray::fromHex("04000000" "efbbbf61");
  Reader withBom(bomBytes);
  EXPECT_EQ(withBom.text(), QStringLiteral("\uFEFFa"));
}

// Every list of texts in a reply (the editor's cached lines, extracted words, bypass lists) is
// read by one decoder; its count is a signed number, so a negative one is refused before
// anything is reserved for it.
TEST(BridgeWire, ListsOfTextsInRepliesTakeTheirCountAsASignedNumber) {
  struct Case {
    const char* name;
    QByteArray reply;
    std::optional<QList<QString>> decoded;  // none: refused as malformed
  };
  const std::vector<Case> cases = {
      {"two texts", QByteArray::fromHex("02000000" "01000000" "61" "02000000" "6263"), QList<QString>{"a", "bc"}},
      {"no texts", QByteArray::fromHex("00000000"), QList<QString>{}},
      {"a count negative as a signed number", QByteArray::fromHex("ffffffff" "01000000" "61"), std::nullopt},
      {"the lowest negative count", QByteArray::fromHex("00000080"), std::nullopt},
      {"fewer texts than the count", QByteArray::fromHex("03000000" "01000000" "61"), std::nullopt},
  };
  for (const Case& c : cases) {
    Reader r(c.reply);
    if (c.decoded) {
      EXPECT_EQ(readTextList(r), *c.decoded) << c.name;
      EXPECT_EQ(r.remaining(), 0u) << c.name;
    } else {
      EXPECT_THROW(readTextList(r), FormatError) << c.name;
    }
  }
}

TEST(BridgeInit, WrappersRefuseBeforeInitAndInitRunsOnce) {
  app();
  EXPECT_FALSE(isHostLinkInitialized());
  try {
    readLocalMachineDword("k", "v");
    FAIL();
  } catch (const StateError& e) {
    EXPECT_TRUE(e.message().contains("has not been initialised"));
  }
  kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  EXPECT_TRUE(isHostLinkInitialized());
  EXPECT_THROW(kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH))), StateError);
  EXPECT_TRUE(isHostLinkInitialized());
}

TEST(BridgeInit, ALibraryOfAnotherInterfaceIsRefused) {
  app();
  try {
    kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_BADHASH_PATH)));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_TRUE(e.message().contains("279494019"));
    EXPECT_TRUE(e.message().contains("12345"));
  }
  EXPECT_FALSE(isHostLinkInitialized());
}

// A missing function says the library was likely not loaded right, names it and carries the stack
// of the lookup.
TEST(BridgeInit, AFailedLookupNamesTheLibraryAndCarriesTheStackOfTheLookup) {
  auto wire = HostLinkWire::fromExternalLibrary([](const char*) -> void* { return nullptr; },
                                                QStringLiteral("/opt/kestrova/hostlink.so"));
  try {
    wire->lookup("hostlink_missing");
    FAIL() << "found";
  } catch (const ArgumentError& e) {
    const QString head = QStringLiteral(
        "Failed to lookup symbol 'hostlink_missing'. This often means that the native library was not loaded "
        "correctly (by open(/opt/kestrova/hostlink.so))\n#0 ");
    EXPECT_TRUE(e.message().startsWith(head)) << e.message().toStdString();
    EXPECT_GE(e.message().count(QStringLiteral("\n#")), 2) << "a trace of one frame";
  }
}

TEST(HostlinkLibrary, PlatformFunctionsAndStubs) {
  app();
  QTemporaryDir dir;
  QString registry = dir.filePath("registry.json");
  QFile f(registry);
  f.open(QIODevice::WriteOnly);
  f.write(R"({"SYSTEM\\Runtime": {"Port": 50001, "Text": "x"}})");
  f.close();
  qputenv("KESTROVA_REGISTRY_FILE", registry.toLocal8Bit());
  kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  EXPECT_EQ(readLocalMachineDword("SYSTEM\\Runtime", "Port"), 50001u);
  EXPECT_FALSE(readLocalMachineDword("SYSTEM\\Runtime", "Missing"));
  EXPECT_FALSE(readLocalMachineDword("SYSTEM\\Runtime", "Text"));
  EXPECT_GT(kstest::syncWait(osMajorVersion()), 0u);
  try {
    auto& link = HostLink::instance();
    kstest::syncWait(link.callAsync(32, link.newWriter(), ErrorType::none));
    FAIL();
  } catch (const HostLinkPanic& e) {
    EXPECT_EQ(e.message(), "hostlink: function 32 is not available in this build");
  }
  // A failure of another kind while the arguments are written or finished is the bridge's panic:
  // "EXECUTE_SYNC_ABORT ", the failure, a blank and the stack trace where it was met.
  struct Case {
    const char* name;
    std::function<Writer()> arguments;
    const char* text;  // the panic's text before the trace; empty: any failure text
  };
  const char dummy = 0;
  const std::vector<Case> cases = {
      {"a spent buffer",
       [] {
         Writer spent = HostLink::instance().newWriter();
         free(spent.finish().ptr);
         return spent;
       },
       ""},
      {"a value the buffer cannot hold",
       [&dummy] {
         Writer w = HostLink::instance().newWriter();
         w.u32(7).raw(&dummy, size_t(1) << 31).u32(8);
         EXPECT_EQ(w.length(), 4) << "a value after the failed one was written";
         return w;
       },
       "EXECUTE_SYNC_ABORT Argument buffer exceeds 2 GiB "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      HostLink::instance().callSync(32, c.arguments(), ErrorType::none, [](Reader&) { return 0; });
      ADD_FAILURE() << "called";
    } catch (const HostLinkPanic& e) {
      const QString text = e.message();
      EXPECT_TRUE(text.startsWith("EXECUTE_SYNC_ABORT ")) << text.toStdString();
      const qsizetype trace = text.indexOf(QStringLiteral(" #0 "));
      ASSERT_GT(trace, 20) << "no trace after the failure: " << text.toStdString();
      EXPECT_GE(text.count(QStringLiteral("\n#")), 2) << text.toStdString();
      if (*c.text) {
        EXPECT_EQ(text.left(trace + 1), c.text);
      }
    }
  }
}

TEST(HostlinkLibrary, ScriptEvaluationRunsTheUserScriptInTheSandbox) {
  app();
  kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  // The script goes first and the configuration second; text crosses as UTF-8 both ways.
  const QString script = QStringLiteral(
      "function main(c) { c.proxies.push({name: 'Zürich ' + c.proxies.length}); c.mode = 'rule'; return c; }");
  QString out = kstest::syncWait(evaluateScript(script, QStringLiteral(R"({"proxies":[{"name":"東京"}]})")));
  EXPECT_EQ(out, QStringLiteral(R"({"proxies":[{"name":"東京"},{"name":"Zürich 1"}],"mode":"rule"})"));

  struct Case {
    QString script;
    QString config;
    QString fragment;
  };
  const std::vector<Case> failures = {
      {QStringLiteral("function main(c) { throw new Error('no proxies here'); }"), QStringLiteral("{}"),
       QStringLiteral("no proxies here")},
      {QStringLiteral("function main(c) { return c; }"), QStringLiteral("{not json"), QString()},
      {QStringLiteral("var x = ;"), QStringLiteral("{}"), QString()},
      {QStringLiteral("function main(c) { return require('fs'); }"), QStringLiteral("{}"), QString()},
  };
  for (const auto& c : failures) {
    try {
      kstest::syncWait(evaluateScript(c.script, c.config));
      ADD_FAILURE() << c.script.toStdString();
    } catch (const HostLinkTextError& e) {
      EXPECT_FALSE(e.message().isEmpty());
      if (!c.fragment.isEmpty()) { EXPECT_TRUE(e.message().contains(c.fragment)) << e.message().toStdString(); }
    }
  }
}

TEST(HostlinkLibrary, PipeServerReportsThePeerPidAndCarriesWholeFrames) {
  app();
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  const QString name = QStringLiteral("\\\\.\\pipe\\KestrovaCore_bridgetest");
  auto server = kstest::syncWait(IpcServerImpl::bind(name));
  QList<IpcEvent> events;
  bool ended = false;
  auto stream = server->events();
  stream->listen([&](Reader& r) { events << IpcEvent::read(r); }, [](std::exception_ptr) {}, [&] { ended = true; });

  QLocalSocket client;
  client.connectToServer(QString::fromStdString(::hostlink::localSocketPathForPipe(name.toStdString())));
  ASSERT_TRUE(client.waitForConnected(2000));
  ASSERT_TRUE(pumpUntil([&] { return !events.isEmpty(); }));
  EXPECT_EQ(events[0].kind, IpcEventKind::connected);
  EXPECT_EQ(events[0].pid, uint32_t(::getpid()));

  // A frame split over several writes arrives whole.
  QByteArray frame(100000, 'z');
  QByteArray head(4, '\0');
  qToLittleEndian<quint32>(quint32(frame.size()), head.data());
  client.write(head + frame.left(10));
  client.flush();
  client.write(frame.mid(10));
  client.flush();
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[1].kind, IpcEventKind::message);
  EXPECT_EQ(events[1].data, frame);

  // Several frames in one write arrive one by one, an empty one among them.
  auto framed = [](const QByteArray& body) {
    QByteArray h(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), h.data());
    return h + body;
  };
  client.write(framed("a") + framed("") + framed("bb"));
  client.flush();
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 5; }));
  EXPECT_EQ(events[2].data, "a");
  EXPECT_EQ(events[3].data, "");
  EXPECT_EQ(events[4].data, "bb");
  events.remove(2, 3);

  server->send("pong");
  ASSERT_TRUE(pumpUntil([&] { return client.waitForReadyRead(10) || client.bytesAvailable() >= 8; }));
  QByteArray reply = client.readAll();
  while (reply.size() < 8 && client.waitForReadyRead(100)) reply += client.readAll();
  EXPECT_EQ(reply.mid(4), "pong");

  client.disconnectFromServer();
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 3; }));
  EXPECT_EQ(events[2].kind, IpcEventKind::disconnected);
  EXPECT_FALSE(events[2].message);
  try {
    server->send("nobody");
    FAIL();
  } catch (const HostLinkTextError& e) {
    EXPECT_EQ(e.message(), "no pipe client is connected");
  }
  kstest::syncWait(server->close());
  ASSERT_TRUE(pumpUntil([&] { return ended; }));
  server->dispose();
  server->dispose();
  EXPECT_THROW(server->send("x"), HostLinkDisposedError);
  EXPECT_THROW(server->dropClient(1), HostLinkDisposedError);
}

// The app's thread may take the client's next frame in place of its post (the core pipe's
// answer to a call just sent): it comes whole, never overtakes a frame already posted, and a
// client gone in the middle of a frame hands nothing over.
TEST(HostlinkLibrary, TheNextFrameIsTakenWholeInPlaceOfItsPostAndNeverOvertakesOne) {
  using namespace std::chrono_literals;
  app();
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  const QString name = QStringLiteral("\\\\.\\pipe\\KestrovaCore_take");
  auto server = kstest::syncWait(IpcServerImpl::bind(name));
  uint64_t seen = 0;
  QList<IpcEvent> events;
  auto stream = server->events();
  stream->listen([&](Reader& r) {
    ++seen;
    events << IpcEvent::read(r);
  }, [](std::exception_ptr) {}, [] {});
  const std::string path = ::hostlink::localSocketPathForPipe(name.toStdString());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
  auto put = [fd](const QByteArray& b) { ASSERT_EQ(::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL), b.size()); };
  auto head = [](qsizetype n) {
    QByteArray h(4, '\0');
    qToLittleEndian<quint32>(quint32(n), h.data());
    return h;
  };

  // Nothing sent: the take gives up after its limit.
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(server->take(seen, 200us));
  EXPECT_LT(clock.elapsed(), 1000);

  // A frame whose second part comes while the app looks: taken whole (or, should it come
  // between two looks, posted whole), and only once.
  const QByteArray body(3000, 'q');
  put(head(body.size()) + body.left(100));
  std::thread rest([&] {
    std::this_thread::sleep_for(2ms);
    put(body.mid(100));
  });
  std::optional<QByteArray> taken;
  for (int i = 0; i < 100000 && !taken && clock.elapsed() < 3000; ++i) taken = server->take(seen, 200us);
  rest.join();
  if (taken) {
    ++seen;
    EXPECT_EQ(*taken, body);
    kstest::pump(50);
    EXPECT_EQ(events.size(), 1);
  } else {
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1].data, body);
    events.removeLast();
  }

  // A frame already posted and not yet received comes first: no take passes it.
  put(head(1) + "a");
  std::this_thread::sleep_for(50ms);
  put(head(1) + "b");
  EXPECT_FALSE(server->take(seen, 200us));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events[1].data, "a");
  EXPECT_EQ(events[2].data, "b");

  // The client leaves inside a frame: nothing is taken, the stream reports the broken frame.
  put(head(100) + "only ten b");
  ::close(fd);
  EXPECT_FALSE(server->take(seen, 200us));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 4; }));
  EXPECT_EQ(events[3].kind, IpcEventKind::disconnected);
  EXPECT_EQ(events[3].message.value_or(QString()), "connection ended inside a frame");
  EXPECT_FALSE(server->take(seen, 200us));
  kstest::syncWait(server->close());
  server->dispose();
  EXPECT_FALSE(server->take(seen, 200us));
}

TEST(HostlinkLibrary, ClientsWaitTheirTurnAndTheServedOneCanBeDroppedAlone) {
  app();
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  const QString name = QStringLiteral("\\\\.\\pipe\\KestrovaCore_waiting");
  const QString path = QString::fromStdString(::hostlink::localSocketPathForPipe(name.toStdString()));
  auto server = kstest::syncWait(IpcServerImpl::bind(name));
  QList<IpcEvent> events;
  auto stream = server->events();
  stream->listen([&](Reader& r) { events << IpcEvent::read(r); }, [](std::exception_ptr) {}, [] {});
  auto kinds = [&] {
    QList<IpcEventKind> k;
    for (const auto& e : events) k << e.kind;
    return k;
  };
  auto framed = [](const QByteArray& body) {
    QByteArray h(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), h.data());
    return h + body;
  };
  using K = IpcEventKind;

  QLocalSocket first, second, third;
  first.connectToServer(path);
  ASSERT_TRUE(first.waitForConnected(2000));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
  // The next client of this process waits, and says something meanwhile; one more of the same
  // process is turned away at once.
  second.connectToServer(path);
  ASSERT_TRUE(second.waitForConnected(2000));
  second.write(framed("early"));
  second.flush();
  third.connectToServer(path);
  ASSERT_TRUE(pumpUntil([&] {
    third.waitForDisconnected(10);
    return third.state() == QLocalSocket::UnconnectedState;
  }));
  EXPECT_EQ(kinds(), QList<K>{K::connected});

  // The app drops the client it serves, named by the count of connected events; the server
  // keeps listening and serves the waiting one, with what it sent while it waited.
  EXPECT_TRUE(server->dropClient(1));
  ASSERT_TRUE(pumpUntil([&] {
    first.waitForDisconnected(10);
    return first.state() == QLocalSocket::UnconnectedState;
  }));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 4; }));
  EXPECT_EQ(kinds(), (QList<K>{K::connected, K::disconnected, K::connected, K::message}));
  EXPECT_EQ(events[2].pid, uint32_t(::getpid()));
  EXPECT_EQ(events[3].data, "early");

  // A stale number drops nothing.
  EXPECT_TRUE(server->dropClient(1));
  second.write(framed("still here"));
  second.flush();
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 5; }));
  EXPECT_EQ(events[4].data, "still here");
  server->send("to second");
  ASSERT_TRUE(second.waitForReadyRead(2000));
  EXPECT_TRUE(pumpUntil([&] { return second.bytesAvailable() >= 13 || second.waitForReadyRead(10); }));
  EXPECT_EQ(second.readAll().mid(4), "to second");

  // A later client is served once the second one goes.
  EXPECT_TRUE(server->dropClient(2));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 6; }));
  QLocalSocket fourth;
  fourth.connectToServer(path);
  ASSERT_TRUE(fourth.waitForConnected(2000));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 7; }));
  EXPECT_EQ(kinds().mid(5), (QList<K>{K::disconnected, K::connected}));
  kstest::syncWait(server->close());
  server->dispose();
}

TEST(HostlinkLibrary, StrangersAreCutOffAsTheyConnectAndClientsThatLeftGiveUpTheirPlace) {
  app();
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  const QString name = QStringLiteral("\\\\.\\pipe\\KestrovaCore_strangers");
  const QString path = QString::fromStdString(::hostlink::localSocketPathForPipe(name.toStdString()));
  using K = IpcEventKind;
  const uint32_t self = uint32_t(::getpid());
  const int waiting = kstest::pipeQueue;

  ::testing::internal::CaptureStderr();
  auto server = kstest::syncWait(IpcServerImpl::bind(name));
  QList<IpcEvent> events;
  auto stream = server->events();
  stream->listen([&](Reader& r) { events << IpcEvent::read(r); }, [](std::exception_ptr) {}, [] {});
  // This process plays the launched core.
  ASSERT_TRUE(server->admit(self));
  QLocalSocket core;
  core.connectToServer(path);
  ASSERT_TRUE(core.waitForConnected(2000));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0].pid, self);

  // Strangers, more than may wait, connect while the core is served: each is cut off at once,
  // and never reported.
  std::vector<pid_t> strangers;
  for (int i = 0; i <= waiting; ++i) strangers.push_back(lurk(path));
  EXPECT_TRUE(allCutOff(strangers, kstest::kGuardMs));
  killAll(strangers);
  // The core leaves and comes back: it is served at once, nobody before it.
  core.disconnectFromServer();
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
  QLocalSocket again;
  again.connectToServer(path);
  ASSERT_TRUE(again.waitForConnected(2000));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events[2].kind, K::connected);
  EXPECT_EQ(events[2].pid, self);

  // While anyone may connect, a full queue of clients that then go away gives up its places:
  // the next client waits its turn, and is served after the one served now.
  ASSERT_TRUE(server->admit(IpcServerImpl::anyClient));
  std::vector<pid_t> leavers;
  for (int i = 0; i < waiting; ++i) leavers.push_back(lurk(path));
  EXPECT_FALSE(allCutOff(leavers, 300));  // they wait
  killAll(leavers);
  QLocalSocket next;
  next.connectToServer(path);
  ASSERT_TRUE(next.waitForConnected(2000));
  next.waitForDisconnected(300);
  EXPECT_EQ(next.state(), QLocalSocket::ConnectedState);
  EXPECT_TRUE(server->dropClient(2));
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 5; }));
  EXPECT_EQ(events[3].kind, K::disconnected);
  EXPECT_EQ(events[4].kind, K::connected);
  EXPECT_EQ(events[4].pid, self);
  kstest::syncWait(server->close());
  server->dispose();

  // The refusals were logged once, then counted.
  const QString log = QString::fromStdString(::testing::internal::GetCapturedStderr());
  EXPECT_EQ(log.count(QStringLiteral("hostlink: refused a pipe client (pid ")), 1) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("hostlink: refused %1 more pipe clients").arg(waiting))) << log.toStdString();
}

// What this process writes to stderr while it lives: fd 2 goes to a file that can be read at any time.
class StderrTap {
 public:
  StderrTap() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    file_.open();
    ::dup2(file_.handle(), 2);
  }
  ~StderrTap() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QString text() {
    std::fflush(stderr);
    QFile f(file_.fileName());
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }

 private:
  QTemporaryFile file_;
  int saved_ = -1;
};

TEST(HostlinkLibrary, ABurstOfRefusedClientsIsSummedUpWhenItsWindowClosesNamingThem) {
  app();
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  const QString name = QStringLiteral("\\\\.\\pipe\\KestrovaCore_burst");
  const QString path = QString::fromStdString(::hostlink::localSocketPathForPipe(name.toStdString()));
  StderrTap tap;
  auto server = kstest::syncWait(IpcServerImpl::bind(name));
  ASSERT_TRUE(server->admit(IpcServerImpl::noClient));
  std::vector<pid_t> burst;
  for (int i = 0; i < 4; ++i) burst.push_back(lurk(path));
  const std::vector<pid_t> pids = burst;
  EXPECT_TRUE(allCutOff(burst, kstest::kGuardMs));
  // No later refusal and no close: the window's own end writes the summary.
  const QString summary = QStringLiteral("hostlink: refused 3 more pipe clients in 5 s");
  EXPECT_TRUE(pumpUntil([&] { return tap.text().contains(summary); }, kstest::kGuardMs)) << tap.text().toStdString();
  const QString log = tap.text();
  EXPECT_EQ(log.count(QStringLiteral("hostlink: refused a pipe client (pid ")), 1) << log.toStdString();
  const QString line = log.mid(log.indexOf(summary)).section('\n', 0, 0);
  int named = 0;
  for (pid_t p : pids) named += line.contains(QStringLiteral("pid %1").arg(p)) ? 1 : 0;
  EXPECT_EQ(named, 3) << line.toStdString();
  kstest::syncWait(server->close());
  server->dispose();
  // Nothing was left for the close to write.
  EXPECT_EQ(tap.text().count(QStringLiteral(" more pipe clients")), 1) << tap.text().toStdString();
}

}  // namespace
