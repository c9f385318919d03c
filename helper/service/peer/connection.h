// One admitted connection and what its two protocols (HTTP/1.1 and HTTP/2) share.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>
#include <string_view>

#include "helper/service/hub/api.h"
#include "helper/service/peer/server.h"

namespace ks::helper {

struct Connection {
  Connection(asio::ip::tcp::socket s, uint32_t caller) : stream(std::move(s)), callerPid(caller) {}
  boost::beast::tcp_stream stream;
  const uint32_t callerPid;  // the admitted client process
  bool idle = false;           // waiting for a request, none in progress: shutdown closes it at once
  bool stopRequested = false;  // shutdown: finish what is in progress, then close
};

// The answer to a request that passed `HelperApi::preflight` and has its whole body. Hashing,
// process start and termination waits run on `blocking`.
asio::awaitable<Response> answerRequest(std::shared_ptr<HelperApi> api, Route route, Request request,
                                        uint32_t callerPid, asio::thread_pool::executor_type blocking);

// The first bytes of an HTTP/2 prior-knowledge connection.
inline constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

#ifdef KS_HELPER_HTTP2
// Serves a connection whose first bytes (in `buffer`, not consumed yet) are the HTTP/2 preface,
// with the same guard, routes and time limits as HTTP/1.1.
asio::awaitable<void> serveHttp2(std::shared_ptr<Connection> conn, boost::beast::flat_buffer& buffer,
                                 std::shared_ptr<HelperApi> api, asio::thread_pool::executor_type blocking,
                                 ServerOptions options);
#endif

}  // namespace ks::helper
