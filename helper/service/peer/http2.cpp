// HTTP/2 on an admitted connection (prior knowledge, no TLS), with nghttp2 doing the framing.
// Every request goes through the same preflight and answers as over HTTP/1.1.
#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <array>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <chrono>
#include <deque>
#include <map>

#include "helper/service/peer/connection.h"

namespace ks::helper {
namespace h2 {
namespace {

namespace beast = boost::beast;
using Clock = std::chrono::steady_clock;

// The HTTP/1.1 parser's header limit, and a bound on streams open at once.
constexpr size_t kHeaderListLimit = 16 * 1024;
constexpr uint32_t kStreamLimit = 16;

struct Stream {
  int32_t id = 0;
  Clock::time_point began;  // its first header frame: the read limit runs from here
  Request request;
  std::string authority;
  bool hasAuthority = false;
  size_t headerBytes = 0;
  size_t dropped = 0;       // body bytes of a refused request, read and not kept
  bool complete = false;    // the client ended the stream
  bool queued = false;      // waiting for its answer
  bool answered = false;
  bool bodyUnread = false;  // answered without its body: the reply ends the connection
  bool replySent = false;   // the reply's last frame is out
  std::optional<Clock::time_point> replied;  // the write limit runs from here
  std::optional<Route> route;
  std::optional<Response> rejection;
  std::string out;  // the reply's body
  size_t sent = 0;
};

struct Session {
  nghttp2_session* session = nullptr;
  std::shared_ptr<HelperApi> api;
  std::map<int32_t, std::unique_ptr<Stream>> streams;
  std::deque<int32_t> ready;
  Clock::time_point idleSince = Clock::now();  // no request open since; frames without one do not count
  bool goawayQueued = false;
  bool closing = false;  // shutdown: the open streams are finished, then the connection ends
  bool ending = false;   // a reply ended the connection: nothing more is answered or read into a body
  ~Session() {
    if (session) nghttp2_session_del(session);
  }
  Stream* find(int32_t id) {
    auto it = streams.find(id);
    return it == streams.end() ? nullptr : it->second.get();
  }
  void queue(Stream& s) {
    if (s.queued || s.answered) return;
    s.queued = true;
    ready.push_back(s.id);
  }
  void goaway() {
    if (goawayQueued) return;
    goawayQueued = true;
    nghttp2_submit_goaway(session, NGHTTP2_FLAG_NONE, nghttp2_session_get_last_proc_stream_id(session),
                          NGHTTP2_NO_ERROR, nullptr, 0);
  }
  // GOAWAY, and every request not answered yet is refused unprocessed; bodies still coming are
  // never taken, so their windows stay closed.
  void end() {
    if (ending) return;
    ending = true;
    goaway();
    for (const auto& [id, st] : streams)
      if (!st->answered) nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_REFUSED_STREAM);
    ready.clear();
  }
};

beast::string_view text(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// The declared Content-Length (nghttp2 has checked that it is one number).
std::optional<uint64_t> declaredLength(const Request& request) {
  auto it = request.find(http::field::content_length);
  if (it == request.end()) return std::nullopt;
  uint64_t n = 0;
  const auto v = it->value();
  auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (err != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

// The header block is whole: the guard and the route are judged before any body byte.
void headersDone(Session& s, Stream& st) {
  std::optional<Response> rejected;
  if (st.hasAuthority) {
    // Both the authority and a Host header must pass the guard.
    auto host = st.request.find(http::field::host);
    if (host != st.request.end() && std::string_view(host->value().data(), host->value().size()) != st.authority) {
      http::request_header<> other = st.request.base();
      auto pre = s.api->preflight(other);
      if (auto* r = std::get_if<Response>(&pre)) rejected = std::move(*r);
    }
    if (!rejected) st.request.set(http::field::host, st.authority);
  }
  if (!rejected) {
    auto pre = s.api->preflight(st.request.base());
    if (auto* r = std::get_if<Response>(&pre)) rejected = std::move(*r);
    else st.route = std::get<Route>(pre);
  }
  if (rejected) {
    // A refusal that ends the connection goes at once, without the body; one that keeps it
    // reads a small body first and drops it, as over HTTP/1.1.
    st.rejection = std::move(rejected);
    if (st.complete || !st.rejection->keep_alive()) s.queue(st);
    return;
  }
  if (!st.complete) {
    // A declared body longer than any route takes is not awaited: answered at once, as over HTTP/1.1.
    if (auto length = declaredLength(st.request); length && *length > kBodyLimit) {
      st.bodyUnread = true;
      s.queue(st);
    }
    return;
  }
  s.queue(st);
}

int onBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
  auto& s = *static_cast<Session*>(user);
  if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
  auto st = std::make_unique<Stream>();
  st->id = frame->hd.stream_id;
  st->began = Clock::now();
  st->request.version(11);
  s.streams[st->id] = std::move(st);
  return 0;
}

int onHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen, const uint8_t* value,
             size_t valuelen, uint8_t, void* user) {
  auto& s = *static_cast<Session*>(user);
  Stream* st = s.find(frame->hd.stream_id);
  // Trailers come after the request was judged: they are not part of it.
  if (!st || frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
  st->headerBytes += namelen + valuelen + 32;
  // Over the limit the stream is reset, as the HTTP/1.1 parser drops such a request.
  if (st->headerBytes > kHeaderListLimit) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
  const beast::string_view n = text(name, namelen), v = text(value, valuelen);
  if (n == ":method") {
    st->request.method_string(v);
  } else if (n == ":path") {
    st->request.target(v);
  } else if (n == ":authority") {
    st->authority.assign(v.data(), v.size());
    st->hasAuthority = true;
  } else if (n.empty() || n.front() != ':') {
    st->request.insert(n, v);
  }
  return 0;
}

int onFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* user) {
  auto& s = *static_cast<Session*>(user);
  Stream* st = s.find(frame->hd.stream_id);
  if (!st || s.ending) return 0;
  const bool ends = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
  if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
    st->complete = ends;
    headersDone(s, *st);
  } else if ((frame->hd.type == NGHTTP2_DATA || frame->hd.type == NGHTTP2_HEADERS) && ends) {
    st->complete = true;
    s.queue(*st);
  }
  return 0;
}

int onFrameSend(nghttp2_session*, const nghttp2_frame* frame, void* user) {
  auto& s = *static_cast<Session*>(user);
  if ((frame->hd.type == NGHTTP2_DATA || frame->hd.type == NGHTTP2_HEADERS) &&
      (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0)
    if (Stream* st = s.find(frame->hd.stream_id)) st->replySent = true;
  return 0;
}

// Windows are reopened only for body bytes that are taken (kept, or dropped within the limit).
int onDataChunk(nghttp2_session* session, uint8_t, int32_t id, const uint8_t* data, size_t len, void* user) {
  auto& s = *static_cast<Session*>(user);
  Stream* st = s.find(id);
  if (!st || s.ending || st->queued || st->answered) return 0;
  if (st->rejection) {
    st->dropped += len;
    if (st->dropped > kBodyLimit) {
      st->rejection->keep_alive(false);  // too long to skip: answered, then the connection ends
      s.queue(*st);
      return 0;
    }
    nghttp2_session_consume(session, id, len);
    return 0;
  }
  std::string& body = st->request.body();
  if (body.size() + len > kBodyLimit) {
    // More came than the limit (a length left out or exceeded): judged as if declared so.
    http::request_header<> declared = st->request.base();
    declared.set(http::field::content_length, std::to_string(body.size() + len));
    auto pre = s.api->preflight(declared);
    if (auto* rejected = std::get_if<Response>(&pre)) {
      st->rejection = std::move(*rejected);
      st->rejection->keep_alive(false);
    } else {
      st->bodyUnread = true;
    }
    body.clear();
    s.queue(*st);
    return 0;
  }
  body.append(reinterpret_cast<const char*>(data), len);
  nghttp2_session_consume(session, id, len);
  return 0;
}

int onStreamClose(nghttp2_session*, int32_t id, uint32_t, void* user) {
  auto& s = *static_cast<Session*>(user);
  s.streams.erase(id);
  if (s.streams.empty()) s.idleSince = Clock::now();
  return 0;
}

ssize_t readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags, nghttp2_data_source* source,
                 void*) {
  auto& st = *static_cast<Stream*>(source->ptr);
  const size_t n = std::min(length, st.out.size() - st.sent);
  std::copy_n(st.out.data() + st.sent, n, buf);
  st.sent += n;
  if (st.sent == st.out.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(n);
}

// Fields of HTTP/1.1 connections, which HTTP/2 forbids; `name` in lower case.
bool isConnectionHeader(std::string_view name) {
  for (std::string_view h : {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade"})
    if (name == h) return true;
  return false;
}

// Queues the reply; a reply that would close an HTTP/1.1 connection ends this one after it.
void submit(Session& s, Stream& st, Response res) {
  st.answered = true;
  st.replied = Clock::now();
  const std::string status = std::to_string(res.result_int());
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& f : res) {
    std::string name(f.name_string().data(), f.name_string().size());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (isConnectionHeader(name)) continue;
    fields.emplace_back(std::move(name), std::string(f.value().data(), f.value().size()));
  }
  auto nv = [](std::string_view n, std::string_view v) {
    return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(n.data())),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(v.data())), n.size(), v.size(),
                      NGHTTP2_NV_FLAG_NONE};
  };
  std::vector<nghttp2_nv> nva{nv(":status", status)};
  for (const auto& [n, v] : fields) nva.push_back(nv(n, v));
  st.out = std::move(res.body());
  st.sent = 0;
  nghttp2_data_provider body{};
  body.source.ptr = &st;
  body.read_callback = readBody;
  nghttp2_submit_response(s.session, st.id, nva.data(), nva.size(), st.out.empty() ? nullptr : &body);
  if (!res.keep_alive() || st.bodyUnread) s.end();
}

// Whether every reply given is wholly out.
bool repliesOut(const Session& s) {
  return std::all_of(s.streams.begin(), s.streams.end(),
                     [](const auto& e) { return !e.second->answered || e.second->replySent; });
}

// When the connection must have moved on: the read limit of each request still coming in, the
// write limit of each reply not yet out, and the idle limit when neither is open. Frames that
// carry no request move none of them.
Clock::time_point deadline(const Session& s, const ServerOptions& options) {
  std::optional<Clock::time_point> due;
  auto sooner = [&due](Clock::time_point t) {
    if (!due || t < *due) due = t;
  };
  for (const auto& [id, st] : s.streams) {
    if (!st->complete && !st->answered) sooner(st->began + options.readLimit);
    if (st->answered && !st->replySent) sooner(*st->replied + options.writeLimit);
  }
  return due ? *due : s.idleSince + options.idleLimit;
}

// After a reply that ends the connection: what the client has in flight is read and dropped,
// for a bounded time, so that closing does not reset the connection under the reply.
asio::awaitable<void> lingerClose(Connection& conn, size_t inFlight, std::chrono::milliseconds limit) {
  beast::error_code ec;
  conn.stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  conn.stream.expires_after(limit);
  std::array<char, 16 * 1024> sink;
  while (inFlight > 0 && !ec) {
    const size_t n = co_await conn.stream.async_read_some(asio::buffer(sink.data(), std::min(inFlight, sink.size())),
                                                          asio::redirect_error(asio::use_awaitable, ec));
    inFlight -= std::min(inFlight, n);
  }
}

}  // namespace
}  // namespace h2

asio::awaitable<void> serveHttp2(std::shared_ptr<Connection> conn, boost::beast::flat_buffer& buffer,
                                 std::shared_ptr<HelperApi> api, asio::thread_pool::executor_type blocking,
                                 ServerOptions options) {
  auto& stream = conn->stream;
  boost::beast::error_code ec;
  h2::Session s;
  s.api = api;
  {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) co_return;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, h2::onBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, h2::onHeader);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, h2::onFrameRecv);
    nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, h2::onFrameSend);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, h2::onDataChunk);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, h2::onStreamClose);
    nghttp2_option* option = nullptr;
    if (nghttp2_option_new(&option) != 0) {
      nghttp2_session_callbacks_del(callbacks);
      co_return;
    }
    // Windows reopen only for body bytes the helper takes (onDataChunk).
    nghttp2_option_set_no_auto_window_update(option, 1);
    const int made = nghttp2_session_server_new2(&s.session, callbacks, &s, option);
    nghttp2_option_del(option);
    nghttp2_session_callbacks_del(callbacks);
    if (made != 0) co_return;
  }
  const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, h2::kStreamLimit},
                                             {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, h2::kHeaderListLimit}};
  nghttp2_submit_settings(s.session, NGHTTP2_FLAG_NONE, settings, std::size(settings));

  auto feed = [&]() -> bool {
    const auto data = buffer.data();
    const auto used = nghttp2_session_mem_recv(s.session, static_cast<const uint8_t*>(data.data()), data.size());
    buffer.consume(buffer.size());
    return used >= 0;
  };
  bool fed = feed();
  bool linger = false;
  std::string pending;
  for (;;) {
    if (fed && conn->stopRequested && !s.closing) {
      s.closing = true;
      s.goaway();
    }
    // Requests are answered one at a time, in the order they became whole.
    while (fed && !s.ending && !s.ready.empty()) {
      const int32_t id = s.ready.front();
      s.ready.pop_front();
      h2::Stream* st = s.find(id);
      if (!st) continue;
      st->queued = false;
      Response res;
      if (st->rejection) {
        res = std::move(*st->rejection);
      } else if (st->route) {
        Request req = std::move(st->request);
        res = co_await answerRequest(api, *st->route, std::move(req), conn->callerPid, blocking);
        st = s.find(id);
        if (!st) continue;
      } else {
        continue;
      }
      h2::submit(s, *st, std::move(res));
    }
    // Everything nghttp2 has to send, GOAWAY after a protocol error included.
    pending.clear();
    for (;;) {
      const uint8_t* out = nullptr;
      const auto n = nghttp2_session_mem_send(s.session, &out);
      if (n <= 0) break;
      pending.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    }
    if (!pending.empty()) {
      stream.expires_after(options.writeLimit);
      co_await asio::async_write(stream, asio::buffer(pending), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
    }
    if (!fed) break;
    if (s.ending && h2::repliesOut(s)) {
      linger = true;
      break;
    }
    if (s.closing && s.streams.empty() && s.ready.empty()) break;
    if (!nghttp2_session_want_read(s.session) && !nghttp2_session_want_write(s.session)) {
      linger = s.ending;
      break;
    }
    const bool idle = s.streams.empty();
    if (idle && conn->stopRequested) break;
    conn->idle = idle;
    stream.expires_at(h2::deadline(s, options));
    const size_t n =
        co_await stream.async_read_some(buffer.prepare(16 * 1024), asio::redirect_error(asio::use_awaitable, ec));
    conn->idle = false;
    if (ec) break;
    buffer.commit(n);
    fed = feed();
  }
  if (linger) {
    // No more than the connection's window can be in flight, and a few frames around it.
    const auto window = nghttp2_session_get_local_window_size(s.session);
    co_await h2::lingerClose(*conn, static_cast<size_t>(std::max(window, 0)) + 16 * 1024, options.endLinger);
  }
}

}  // namespace ks::helper
