// Speed of the core pipe: small calls over the real pipe to the stand-in core, and decoding a
// 10 MB reply off the UI thread while the UI thread keeps ticking.
#include "hostlink/bridge.h"
#include "native/hostlink/pipe_path.h"
#include "tests/verdane/core/test_support.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/core_service.h"
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ks;
using namespace ks::core;

namespace {

struct RealCore {
  QTemporaryDir home;
  std::unique_ptr<CoreService> service;
  RealCore() {
    kstest::app();
    commonPrint().setConsoleLevel(LogLevel::warning);
    QByteArray secret(32, '\x5b');
    auto secrets = storage::CipherSecrets::fromBaseSecret(secret, "disk-label1", "xor-label1");
    storage::setCipherSecrets(secrets);
    storage::appPath().setHomeDirOverride(home.path());
    if (!ks::hostlink::isHostLinkInitialized()) kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
    auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId());
    auto resolver = std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(QStringLiteral(KS_CORE_PATH)));
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
    auto client = std::make_unique<CoreRpcClient>(*transport);
    service = std::make_unique<CoreService>(CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)});
    kstest::syncWait(rt::toTask(service->start()));
  }
  ~RealCore() {
    kstest::syncWait(rt::toTask(service->close()));
  }
};

RealCore& realCore() {
  static RealCore* core = new RealCore();
  return *core;
}

// One call after the other: each waits for its reply.
void BM_PipeRoundTripSequential(benchmark::State& state) {
  auto& core = realCore();
  const int batch = 2000;
  for (auto _ : state) {
    kstest::syncWait([](CoreService* s, int n) -> QCoro::Task<> {
      for (int i = 0; i < n; ++i) co_await s->client().invoke(CoreMethod::coreInitialized);
    }(core.service.get(), batch));
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PipeRoundTripSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

// A client over the fake pipe, its peer connected.
struct OverFakePipe {
  // The peer is named before the client is made, as the service does.
  static IpcCoreTransport& expectingPeer(IpcCoreTransport& t) {
    t.expectPeer(1);
    return t;
  }
  kstest::FakeBinder binder;
  IpcCoreTransport transport{"bench", binder.binder()};
  CoreRpcClient client{expectingPeer(transport)};
  OverFakePipe() {
    kstest::syncWait(rt::toTask(transport.open()));
    binder.last().connectPeer(1);
  }
};

// The client's own part of a call, without a pipe or a core: the fake pipe hands the answer
// over at the first look, so one call is the UI thread's work alone (request written, answer
// taken, decoded and handed to the caller).
void BM_ClientCallWithoutPipe(benchmark::State& state) {
  kstest::app();
  commonPrint().setConsoleLevel(LogLevel::warning);
  OverFakePipe over;
  CoreRpcClient& client = over.client;
  auto& pipe = over.binder.last();
  int64_t id = 0;
  std::function<QByteArray()> answer = [&id] { return QByteArray(R"({"id":")") + QByteArray::number(++id) + QByteArray(R"(","result":true})"); };
  pipe.beforeTake = [&] {
    pipe.takeable << answer();
    pipe.sent.clear();
  };
  const int batch = 2000;
  int viaLoop = 0;
  for (auto _ : state) {
    kstest::syncWait([](CoreRpcClient* c, kstest::FakePipe* pipe, std::function<QByteArray()>* answer, int* viaLoop,
                        int n) -> QCoro::Task<> {
      for (int i = 0; i < n; ++i) {
        QCoro::Task<CoreValue> call = c->invoke(CoreMethod::coreInitialized);
        // Not looked for (the budget of the turn is spent): the answer comes through the loop,
        // posted as the pipe posts it.
        if (!pipe->sent.isEmpty()) {
          pipe->sent.clear();
          QMetaObject::invokeMethod(&kstest::app(), [pipe, frame = (*answer)()] { pipe->message(frame); }, Qt::QueuedConnection);
          ++*viaLoop;
        }
        co_await std::move(call);
      }
    }(&client, &pipe, &answer, &viaLoop, batch));
  }
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["via_loop"] = double(viaLoop) / double(state.iterations() * batch);
}
BENCHMARK(BM_ClientCallWithoutPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// Several calls in flight at once, as screens polling together do.
void BM_PipeRoundTripPipelined(benchmark::State& state) {
  auto& core = realCore();
  const int inFlight = int(state.range(0));
  const int batch = 4000;
  for (auto _ : state) {
    int done = 0;
    const int total = (batch / inFlight) * inFlight;
    QEventLoop loop;
    for (int w = 0; w < inFlight; ++w)
      [](CoreService* s, int n, int* done, int total, QEventLoop* loop) -> QCoro::Task<> {
        for (int i = 0; i < n; ++i) {
          co_await s->client().invoke(CoreMethod::coreInitialized);
          if (++*done == total) loop->quit();
        }
      }(core.service.get(), batch / inFlight, &done, total, &loop);
    if (done < total) loop.exec();
  }
  state.SetItemsProcessed(state.iterations() * ((batch / inFlight) * inFlight));
}
BENCHMARK(BM_PipeRoundTripPipelined)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit the pipe is measured against, in the same run and with the pipe's own frame sizes
// (the encoded "core.initialized" call and its reply): two processes passing one frame at a time
// over a local socket, each either polling its socket without ever sleeping (range 1) or blocking
// in recv (range 0). Nothing but the two system calls and the wake-ups is in it.
namespace pingpong {

bool readFrame(int fd, std::vector<uint8_t>& buf, bool spin) {
  size_t want = 4, have = 0;
  buf.resize(4);
  bool body = false;
  for (;;) {
    const ssize_t r = ::recv(fd, buf.data() + have, want - have, spin ? MSG_DONTWAIT : 0);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    have += size_t(r);
    if (have < want) continue;
    if (body) return true;
    uint32_t len = 0;
    std::memcpy(&len, buf.data(), 4);
    buf.resize(4 + len);
    want = 4 + len;
    body = true;
    if (len == 0) return true;
  }
}

bool writeFrame(int fd, const std::vector<uint8_t>& frame) {
  size_t off = 0;
  while (off < frame.size()) {
    const ssize_t w = ::send(fd, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    off += size_t(w);
  }
  return true;
}

std::vector<uint8_t> frameOf(const QByteArray& body) {
  std::vector<uint8_t> f(4 + size_t(body.size()));
  const uint32_t len = uint32_t(body.size());
  std::memcpy(f.data(), &len, 4);
  std::memcpy(f.data() + 4, body.constData(), size_t(body.size()));
  return f;
}

}  // namespace pingpong

void BM_LocalSocketPingPongLimit(benchmark::State& state) {
  const bool spin = state.range(0) != 0;
  const auto request = pingpong::frameOf(jsonBytes(CoreMethodCall{QStringLiteral("1234"), CoreMethod::coreInitialized, nullptr}.toJson()));
  CoreMethodResponse reply;
  reply.id = QStringLiteral("1234");
  reply.result = true;
  const auto answer = pingpong::frameOf(jsonBytes(reply.toJson()));
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(sv[0]);
    std::vector<uint8_t> buf;
    while (pingpong::readFrame(sv[1], buf, spin) && pingpong::writeFrame(sv[1], answer)) {
    }
    ::_exit(0);
  }
  ::close(sv[1]);
  const int batch = 20000;
  std::vector<uint8_t> buf;
  for (auto _ : state)
    for (int i = 0; i < batch; ++i)
      if (!pingpong::writeFrame(sv[0], request) || !pingpong::readFrame(sv[0], buf, spin)) {
        state.SkipWithError("the echo process went away");
        break;
      }
  ::close(sv[0]);
  ::waitpid(child, nullptr, 0);
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["request_bytes"] = double(request.size());
  state.counters["reply_bytes"] = double(answer.size());
}
BENCHMARK(BM_LocalSocketPingPongLimit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stand-in core's own part of a round trip: the same request frames sent to it by a client
// that does nothing else, on its own socket, polling for each answer without sleeping. What the
// pipe's one-at-a-time figure costs beyond this is the app's side (client, pipe server thread).
void BM_StandinCoreWithBareClient(benchmark::State& state) {
  const std::string pipe = "KestrovaCore_bare" + std::to_string(::getpid());
  const std::string path = ::hostlink::localSocketPathForPipe(pipe);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0) {
    state.SkipWithError("cannot listen");
    return;
  }
  const pid_t core = ::fork();
  if (core == 0) {
    ::execl(KS_CORE_PATH, KS_CORE_PATH, pipe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  const auto request = pingpong::frameOf(encodeFrame(CoreMethodCall{QStringLiteral("1234"), CoreMethod::coreInitialized, nullptr}));
  const int batch = 20000;
  std::vector<uint8_t> buf;
  for (auto _ : state)
    for (int i = 0; i < batch; ++i)
      if (fd < 0 || !pingpong::writeFrame(fd, request) || !pingpong::readFrame(fd, buf, true)) {
        state.SkipWithError("the core went away");
        break;
      }
  state.SetItemsProcessed(state.iterations() * batch);
  if (fd >= 0) ::close(fd);
  ::close(listener);
  ::unlink(path.c_str());
  ::kill(core, SIGTERM);
  ::waitpid(core, nullptr, 0);
}
BENCHMARK(BM_StandinCoreWithBareClient)->Unit(benchmark::kMillisecond)->UseRealTime();

QByteArray tenMegabyteReply() {
  Json conns = Json::array();
  QByteArray out;
  for (int i = 0;; ++i) {
    conns.push_back(Json{{"id", std::to_string(i)}, {"upload", i}, {"download", 2 * i}, {"start", "2025-03-01T10:00:00.000Z"},
                         {"metadata", Json{{"network", "tcp"}, {"host", "host" + std::to_string(i) + ".example.com"},
                                           {"sourceIP", "127.0.0.1"}, {"destinationPort", "443"}, {"process", "browser"}}},
                         {"chains", Json::array({"node-a", "Proxy"})}, {"rule", "DomainSuffix"}, {"rulePayload", "example.com"}});
    if (i % 1000 == 999) {
      out = jsonBytes(Json{{"id", "1"}, {"result", Json{{"connections", conns}}}});
      if (out.size() >= 10 * 1024 * 1024) return out;
    }
  }
}

// The reply is decoded and turned into connection records in a worker; a 1 ms UI timer measures
// how long the UI thread was ever kept from running.
void BM_DecodeTenMegabyteFrameOffUiThread(benchmark::State& state) {
  kstest::app();
  commonPrint().setConsoleLevel(LogLevel::warning);
  static const QByteArray frame = tenMegabyteReply();
  double worstGapMs = 0;
  size_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OverFakePipe over;
    kstest::FakeBinder& binder = over.binder;
    CoreRpcClient& client = over.client;
    auto call = kstest::start(client.invoke(CoreMethod::connectionList));
    kstest::pumpUntil([&] { return !binder.last().sent.isEmpty(); });
    QElapsedTimer gap;
    double worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      worst = std::max(worst, gap.nsecsElapsed() / 1e6);
      gap.restart();
    });
    state.ResumeTiming();
    tick.start(1);
    gap.start();
    binder.last().message(frame);
    kstest::pumpUntil([&] { return call->done; }, 60000);
    state.PauseTiming();
    tick.stop();
    worstGapMs = std::max(worstGapMs, worst);
    if (call->value) records = std::any_cast<QList<TrackerInfo>>(call->value->modelled).size();
    state.ResumeTiming();
  }
  state.counters["frame_MB"] = frame.size() / 1048576.0;
  state.counters["records"] = double(records);
  state.counters["worst_ui_gap_ms"] = worstGapMs;
}
BENCHMARK(BM_DecodeTenMegabyteFrameOffUiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
