#include "helper/service/peer/server.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <limits>
#include <map>
#include <mutex>

#include "helper/service/peer/connection.h"
#include "platform/system/registry.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace ks::helper {
namespace {

namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using asio::use_awaitable;
using Strand = asio::strand<asio::io_context::executor_type>;
using Clock = std::chrono::steady_clock;

std::atomic<bool> gRefused{false};

std::optional<Ipv4Endpoint> v4(const tcp::endpoint& e) {
  if (!e.address().is_v4()) return std::nullopt;
  auto bytes = e.address().to_v4().to_bytes();
  uint32_t stored;
  std::memcpy(&stored, bytes.data(), 4);  // network order, as stored
  return Ipv4Endpoint{stored, e.port()};
}

// Open connections and a wake-up for the shutdown's wait on them.
struct Connections {
  std::mutex mutex;
  std::map<uint64_t, std::shared_ptr<Connection>> open;
  uint64_t next = 0;
  std::shared_ptr<asio::steady_timer> drainWake;

  uint64_t add(std::shared_ptr<Connection> c) {
    std::lock_guard lock(mutex);
    open.emplace(next, std::move(c));
    return next++;
  }
  void remove(uint64_t id) {
    std::shared_ptr<asio::steady_timer> wake;
    {
      std::lock_guard lock(mutex);
      open.erase(id);
      wake = drainWake;
    }
    if (wake) asio::post(wake->get_executor(), [wake] { wake->cancel(); });
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return open.size();
  }
  // Asks every connection to finish: idle ones close now, busy ones after their reply.
  void finishAll(bool force) {
    std::lock_guard lock(mutex);
    for (auto& [id, c] : open) {
      asio::post(c->stream.get_executor(), [c, force] {
        c->stopRequested = true;
        if (c->idle || force) {
          beast::error_code ec;
          c->stream.socket().close(ec);
        }
      });
    }
  }
};

// The port publication; deletes the key when it ends.
struct RuntimeKeyGuard {
  std::function<void()> deletePort;
  ~RuntimeKeyGuard() {
    if (deletePort) deletePort();
  }
};

asio::awaitable<Response> handleOnPool(std::shared_ptr<HelperApi> api, Route route, Request req, uint32_t callerPid) {
  co_return api->handle(route, req, callerPid);
}

}  // namespace

asio::awaitable<Response> answerRequest(std::shared_ptr<HelperApi> api, Route route, Request request,
                                        uint32_t callerPid, asio::thread_pool::executor_type blocking) {
  if (route == Route::logs) co_return api->handle(route, request, callerPid);
  // Hashing, process start and termination waits run on the blocking pool.
  try {
    co_return co_await asio::co_spawn(blocking, handleOnPool(api, route, std::move(request), callerPid), use_awaitable);
  } catch (const std::exception& e) {
    co_return api->taskFailed(route, e.what());
  }
}

namespace {

// `firstByte`: when the bytes already in `buffer` began to arrive.
asio::awaitable<void> serveHttp1(std::shared_ptr<Connection> conn, beast::flat_buffer& buffer,
                                 std::shared_ptr<HelperApi> api, asio::thread_pool::executor_type blocking,
                                 ServerOptions options, std::optional<Clock::time_point> firstByte) {
  auto& stream = conn->stream;
  beast::error_code ec;
  for (;;) {
    if (buffer.size() == 0) {
      // Between requests: an idle connection is closed after the idle limit, or at shutdown.
      if (conn->stopRequested) break;
      conn->idle = true;
      stream.expires_after(options.idleLimit);
      size_t n = co_await stream.async_read_some(buffer.prepare(4096), asio::redirect_error(use_awaitable, ec));
      conn->idle = false;
      if (ec) break;
      buffer.commit(n);
    }
    // The read limit runs from the request's first byte.
    stream.expires_at(firstByte.value_or(Clock::now()) + options.readLimit);
    firstByte.reset();
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    // Lengths are judged after the header, so that an oversized body gets its own reply.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    Response res;
    if (ec == http::error::bad_content_length) {
      // Malformed or conflicting lengths: the framing is unknown, so answer and close.
      http::request_header<> h;
      h.version(11);
      res = Response{http::status::length_required, 11};
      res.set(http::field::content_type, "application/json");
      res.body() = R"({"code":"invalidRequest","message":"request body length is required"})";
      res.keep_alive(false);
      res.prepare_payload();
    } else if (ec == http::error::bad_value) {
      // A header value with a control byte or DEL: the parser stops before the guard sees it, so
      // the guard's answer is given here; the rest of the request cannot be framed, so close.
      res = Response{http::status::bad_request, parser.get().version() == 10 ? 10u : 11u};
      res.set(http::field::content_type, "application/json");
      res.body() = R"({"code":"invalidRequest","message":"invalid request header"})";
      res.keep_alive(false);
      res.prepare_payload();
    } else if (ec) {
      break;
    } else {
      auto pre = api->preflight(parser.get().base());
      if (auto* rejected = std::get_if<Response>(&pre)) {
        res = std::move(*rejected);
        // Keep the framing: read a small declared body, else close after the reply.
        auto& h = parser.get();
        if (!parser.is_done()) {
          if (!parser.chunked() && parser.content_length() && *parser.content_length() <= kBodyLimit) {
            co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
            if (ec) res.keep_alive(false);
          } else {
            res.keep_alive(false);
          }
        }
        (void)h;
      } else {
        Route route = std::get<Route>(pre);
        bool unreadBody = false;
        if (!parser.is_done() && (parser.chunked() || !parser.content_length() || *parser.content_length() > kBodyLimit)) {
          // A body that the route does not take and that is too long to skip: answer, then close.
          unreadBody = true;
        } else if (!parser.is_done()) {
          co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
          if (ec == beast::error::timeout || ec == asio::error::eof || ec == http::error::end_of_stream ||
              ec == asio::error::operation_aborted || ec == asio::error::connection_reset)
            break;
        }
        if (ec) {
          res = Response{http::status::internal_server_error, parser.get().version()};
          res.set(http::field::content_type, "application/json");
          res.body() = R"({"code":"internalError","message":"unhandled Helper request rejection"})";
          res.keep_alive(false);
          res.prepare_payload();
        } else {
          Request req = parser.release();
          if (unreadBody) req.keep_alive(false);
          res = co_await answerRequest(api, route, std::move(req), conn->callerPid, blocking);
        }
      }
    }
    if (conn->stopRequested) res.keep_alive(false);
    stream.expires_after(options.writeLimit);
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
    if (ec || !res.keep_alive()) break;
  }
}

// Whether the connection opens with the HTTP/2 preface; false once its bytes differ. Reads no
// further than the preface's length; `firstByte` is when its first byte came.
asio::awaitable<bool> opensWithHttp2(Connection& conn, beast::flat_buffer& buffer, const ServerOptions& options,
                                     std::optional<Clock::time_point>& firstByte, beast::error_code& ec) {
  for (;;) {
    const std::string_view got(static_cast<const char*>(buffer.data().data()), buffer.size());
    const size_t n = std::min(got.size(), kHttp2Preface.size());
    if (got.substr(0, n) != kHttp2Preface.substr(0, n)) co_return false;
    if (n == kHttp2Preface.size()) co_return true;
    if (conn.stopRequested) {
      ec = asio::error::operation_aborted;
      co_return false;
    }
    // Before the first byte the idle limit holds, after it the read limit, from that byte on.
    conn.idle = !firstByte;
    if (firstByte) conn.stream.expires_at(*firstByte + options.readLimit);
    else conn.stream.expires_after(options.idleLimit);
    size_t read = co_await conn.stream.async_read_some(buffer.prepare(kHttp2Preface.size() - n),
                                                       asio::redirect_error(use_awaitable, ec));
    conn.idle = false;
    if (ec) co_return false;
    if (!firstByte) firstByte = Clock::now();
    buffer.commit(read);
  }
}

asio::awaitable<void> serveConnection(std::shared_ptr<Connection> conn, uint64_t id,
                                      std::shared_ptr<Connections> conns, std::shared_ptr<HelperApi> api,
                                      asio::thread_pool::executor_type blocking, ServerOptions options) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  std::optional<Clock::time_point> firstByte;
  const bool http2 = co_await opensWithHttp2(*conn, buffer, options, firstByte, ec);
  if (!ec) {
#ifdef KS_HELPER_HTTP2
    if (http2) co_await serveHttp2(conn, buffer, api, blocking, options);
    else co_await serveHttp1(conn, buffer, api, blocking, options, firstByte);
#else
    (void)http2;  // without HTTP/2 the preface is an HTTP/1 request the parser refuses
    co_await serveHttp1(conn, buffer, api, blocking, options, firstByte);
#endif
  }
  conn->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  conn->stream.socket().close(ec);
  conns->remove(id);
}

struct SignalWake {
  std::mutex mutex;
  bool active = true;
  std::shared_ptr<asio::steady_timer> timer;
  std::atomic<bool> fired{false};
};

asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, std::shared_ptr<bool> stopping,
                                 std::shared_ptr<asio::steady_timer> pause, std::shared_ptr<Connections> conns,
                                 std::shared_ptr<HelperApi> api, HelperRuntime& runtime, AdmitFn admit,
                                 ServerOptions options) {
  beast::error_code ec;
  while (!*stopping) {
    tcp::socket socket(asio::make_strand(runtime.io()));
    co_await acceptor.async_accept(socket, asio::redirect_error(use_awaitable, ec));
    if (*stopping) break;
    if (ec) {
      if (ec == asio::error::operation_aborted && !acceptor.is_open()) break;
      api->log().append("Helper could not accept a connection: " + ec.message());
      socket.close(ec);
      pause->expires_after(options.acceptPause);
      co_await pause->async_wait(asio::redirect_error(use_awaitable, ec));
      continue;
    }
    beast::error_code pe, le;
    auto peer = socket.remote_endpoint(pe);
    auto local = socket.local_endpoint(le);
    std::optional<Ipv4Endpoint> peerV4 = pe ? std::nullopt : v4(peer);
    std::optional<Ipv4Endpoint> localV4 = le ? std::nullopt : v4(local);
    const Admission caller = peerV4 && localV4 ? admit(peerV4, localV4) : Admission{};
    if (!caller) {
      // Only the first refusal of the process is logged, whichever check refused it.
      if (!gRefused.exchange(true))
        api->log().append(caller.otherProgram ? "Helper refused a connection from a program other than the application"
                                              : "Helper refused a connection from an account other than its owner");
      // Closed at once: nothing is read from it and nothing is sent.
      socket.close(ec);
      continue;
    }
    auto conn = std::make_shared<Connection>(std::move(socket), *caller.pid);
    uint64_t id = conns->add(conn);
    asio::co_spawn(conn->stream.get_executor(),
                   serveConnection(conn, id, conns, api, runtime.blocking().get_executor(), options), asio::detached);
  }
}

asio::awaitable<sys::Status> serverMain(HelperRuntime& runtime, std::shared_ptr<HelperApi> api,
                                        std::shared_ptr<CoreSupervisor> cores, ShutdownSignal::Receiver& shutdown,
                                        ServerHooks hooks, ServerOptions options) {
  auto executor = co_await asio::this_coro::executor;
  tcp::acceptor acceptor(executor);
  beast::error_code ec;
  {
#ifdef _WIN32
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
      co_return sys::Error("bind helper server: " + sys::Error::os(WSAGetLastError()).message());
    u_long one = 1;
    if (ioctlsocket(s, FIONBIO, &one) != 0) {
      auto e = sys::Error::os(WSAGetLastError());
      closesocket(s);
      co_return sys::Error("bind helper server: " + e.message());
    }
#else
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) co_return sys::Error("bind helper server: " + sys::Error::lastOs().message());
#endif
    acceptor.assign(tcp::v4(), s, ec);
    if (ec) {
      // Not adopted: the socket is still ours to close.
#ifdef _WIN32
      closesocket(s);
#else
      ::close(s);
#endif
    }
    if (!ec) acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
    if (!ec) acceptor.listen(128, ec);
    if (ec) {
      beast::error_code ignored;
      acceptor.close(ignored);
      co_return sys::Error("bind helper server: " + ec.message());
    }
  }
  auto bound = acceptor.local_endpoint(ec);
  if (ec) {
    acceptor.close(ec);
    co_return sys::Error("read helper server port: " + ec.message());
  }
  if (auto published = hooks.publishPort(bound.port()); !published) {
    acceptor.close(ec);
    co_return sys::Error("publish helper server port: " + published.error().message());
  }
  RuntimeKeyGuard guard{hooks.deletePort};

  sys::ServiceStatus running;
  running.currentState = sys::scm::kRunning;
  running.controlsAccepted = sys::scm::kAcceptStop;
  if (auto reported = hooks.report(running); !reported) {
    acceptor.close(ec);
    co_return reported.error().context("report helper service running");
  }

  // Serving: the accept loop runs beside the watch on the shutdown signal.
  auto stopping = std::make_shared<bool>(false);
  auto pause = std::make_shared<asio::steady_timer>(executor);
  auto conns = std::make_shared<Connections>();
  auto wake = std::make_shared<SignalWake>();
  wake->timer = std::make_shared<asio::steady_timer>(executor);
  shutdown.watch([wake] {
    wake->fired = true;
    std::lock_guard lock(wake->mutex);
    if (wake->active) {
      auto timer = wake->timer;
      asio::post(timer->get_executor(), [timer] { timer->cancel(); });
    }
  });
  bool acceptDone = false;
  auto acceptEnded = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
  asio::co_spawn(executor, acceptLoop(acceptor, stopping, pause, conns, api, runtime, hooks.admit, options),
                 [&acceptDone, acceptEnded](std::exception_ptr) {
                   acceptDone = true;
                   acceptEnded->cancel();
                 });

  if (!shutdown.value()) {
    while (!wake->fired && !shutdown.poll()) {
      wake->timer->expires_at(asio::steady_timer::time_point::max());
      co_await wake->timer->async_wait(asio::redirect_error(use_awaitable, ec));
    }
  }
  {
    std::lock_guard lock(wake->mutex);
    wake->active = false;
  }

  // Shutdown, in order.
  sys::ServiceStatus stoppingStatus;
  stoppingStatus.currentState = sys::scm::kStopPending;
  stoppingStatus.checkPoint = 1;
  stoppingStatus.waitHint = 10000;
  (void)hooks.report(stoppingStatus);

  *stopping = true;
  acceptor.close(ec);
  pause->cancel();
  while (!acceptDone) co_await acceptEnded->async_wait(asio::redirect_error(use_awaitable, ec));

  auto drainWake = std::make_shared<asio::steady_timer>(executor);
  {
    std::lock_guard lock(conns->mutex);
    conns->drainWake = drainWake;
  }
  conns->finishAll(false);
  // Open connections get a bounded time to finish; then they are closed.
  const auto deadline = std::chrono::steady_clock::now() + options.drainLimit;
  while (conns->count() > 0 && std::chrono::steady_clock::now() < deadline) {
    drainWake->expires_at(deadline);
    co_await drainWake->async_wait(asio::redirect_error(use_awaitable, ec));
  }
  if (conns->count() > 0) conns->finishAll(true);

  guard.deletePort();
  guard.deletePort = nullptr;
  cores->terminateOnShutdown();
  co_return sys::Status{};
}

}  // namespace

bool refusalLogged() { return gRefused.load(); }

HelperRuntime::HelperRuntime(unsigned workers, unsigned blocking) : work_(asio::make_work_guard(io_)), blocking_(blocking) {
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { io_.run(); });
}

HelperRuntime::~HelperRuntime() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
  blocking_.join();
}

sys::Status runHelperServer(HelperRuntime& runtime, std::shared_ptr<HelperApi> api,
                            std::shared_ptr<CoreSupervisor> cores, ShutdownSignal::Receiver shutdown,
                            ServerHooks hooks, ServerOptions options) {
  auto future = asio::co_spawn(asio::make_strand(runtime.io()),
                               serverMain(runtime, std::move(api), std::move(cores), shutdown, std::move(hooks), options),
                               asio::use_future);
  try {
    return future.get();
  } catch (const std::exception& e) {
    return sys::Error(std::string("helper server failed: ") + e.what());
  }
}

ServerHooks serviceHooks(const std::string& ownerSid, CallerImage caller,
                         std::shared_ptr<sys::ServiceStatusHandle> status) {
  ServerHooks hooks;
  hooks.admit = [ownerSid, caller = std::move(caller)](const std::optional<Ipv4Endpoint>& peer,
                                                       const std::optional<Ipv4Endpoint>& local) {
    return ownerCheck(peer, local, ownerSid, caller);
  };
  hooks.publishPort = [](uint16_t port) { return sys::setVolatileMachineDword(kRuntimeKeyPath, kPortValueName, port); };
  hooks.deletePort = [] { (void)sys::deleteMachineKey(kRuntimeKeyPath); };
  hooks.report = [status](const sys::ServiceStatus& s) { return status->report(s); };
  return hooks;
}

}  // namespace ks::helper
