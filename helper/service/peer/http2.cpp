// HTTP/2 on an admitted connection (prior knowledge, no TLS), with nghttp2 doing the framing.
// Every request goes through the same preflight and answers as over HTTP/1.1.
#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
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
  Clock::time_point began;
  Request request;
  std::string authority;
  bool hasAuthority = false;
  size_t headerBytes = 0;
  bool complete = false;   // the client ended the stream
  bool queued = false;     // waiting for its answer
  bool answered = false;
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
  bool closing = false;  // GOAWAY is queued: end once the open streams are done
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
};

beast::string_view text(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// The header block is whole: the guard and the route are judged before any body byte.
void headersDone(Session& s, Stream& st) {
  if (st.hasAuthority) {
    // Both the authority and a Host header must pass the guard.
    auto host = st.request.find(http::field::host);
    if (host != st.request.end() && std::string_view(host->value().data(), host->value().size()) != st.authority) {
      http::request_header<> other = st.request.base();
      auto pre = s.api->preflight(other);
      if (auto* rejected = std::get_if<Response>(&pre)) {
        st.rejection = std::move(*rejected);
        s.queue(st);
        return;
      }
    }
    st.request.set(http::field::host, st.authority);
  }
  auto pre = s.api->preflight(st.request.base());
  if (auto* rejected = std::get_if<Response>(&pre)) {
    st.rejection = std::move(*rejected);
    s.queue(st);
    return;
  }
  st.route = std::get<Route>(pre);
  if (st.complete) s.queue(st);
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
  if (!st || st->answered || st->queued) return 0;  // trailers of a stream already judged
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
  if (!st) return 0;
  const bool ends = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
  if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
    st->complete = ends;
    headersDone(s, *st);
  } else if ((frame->hd.type == NGHTTP2_DATA || frame->hd.type == NGHTTP2_HEADERS) && ends) {
    st->complete = true;
    if (st->route) s.queue(*st);
  }
  return 0;
}

int onDataChunk(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t len, void* user) {
  auto& s = *static_cast<Session*>(user);
  Stream* st = s.find(id);
  if (!st || !st->route || st->queued || st->answered) return 0;
  std::string& body = st->request.body();
  if (body.size() + len > kBodyLimit) {
    // More came than the limit (a length left out or exceeded): judged as if declared so.
    http::request_header<> declared = st->request.base();
    declared.set(http::field::content_length, std::to_string(body.size() + len));
    auto pre = s.api->preflight(declared);
    if (auto* rejected = std::get_if<Response>(&pre)) st->rejection = std::move(*rejected);
    st->route.reset();
    body.clear();
    s.queue(*st);
    return 0;
  }
  body.append(reinterpret_cast<const char*>(data), len);
  return 0;
}

int onStreamClose(nghttp2_session*, int32_t id, uint32_t, void* user) {
  static_cast<Session*>(user)->streams.erase(id);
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
  if (!res.keep_alive() && !s.closing) {
    s.closing = true;
    nghttp2_submit_goaway(s.session, NGHTTP2_FLAG_NONE, nghttp2_session_get_last_proc_stream_id(s.session),
                          NGHTTP2_NO_ERROR, nullptr, 0);
  }
}

// When the next read must have arrived: the idle limit with no request open, else the read
// limit of the oldest request still coming in.
Clock::time_point readDeadline(const Session& s, const ServerOptions& options, bool& idle) {
  std::optional<Clock::time_point> oldest;
  for (const auto& [id, st] : s.streams)
    if (!st->complete && !st->answered && (!oldest || st->began < *oldest)) oldest = st->began;
  idle = s.streams.empty();
  if (oldest) return *oldest + options.readLimit;
  return Clock::now() + (idle ? options.idleLimit : options.writeLimit);
}

}  // namespace
}  // namespace h2

asio::awaitable<void> serveHttp2(std::shared_ptr<Connection> conn, boost::beast::flat_buffer& buffer,
                                 std::shared_ptr<HelperApi> api, asio::thread_pool::executor_type blocking,
                                 ServerOptions options) {
  using h2::Clock;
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
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, h2::onDataChunk);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, h2::onStreamClose);
    const int made = nghttp2_session_server_new(&s.session, callbacks, &s);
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
  std::string pending;
  for (;;) {
    if (fed && conn->stopRequested && !s.closing) {
      s.closing = true;
      nghttp2_submit_goaway(s.session, NGHTTP2_FLAG_NONE, nghttp2_session_get_last_proc_stream_id(s.session),
                            NGHTTP2_NO_ERROR, nullptr, 0);
    }
    // Requests are answered one at a time, in the order they became whole.
    while (fed && !s.ready.empty()) {
      const int32_t id = s.ready.front();
      s.ready.pop_front();
      h2::Stream* st = s.find(id);
      if (!st) continue;
      st->queued = false;
      Response res;
      if (st->rejection) {
        res = std::move(*st->rejection);
      } else {
        Request req = std::move(st->request);
        res = co_await answerRequest(api, *st->route, std::move(req), conn->callerPid, blocking);
        st = s.find(id);
        if (!st) continue;
      }
      if (conn->stopRequested) res.keep_alive(false);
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
    if (!fed || (s.closing && s.streams.empty() && s.ready.empty())) break;
    if (!nghttp2_session_want_read(s.session) && !nghttp2_session_want_write(s.session)) break;
    bool idle = false;
    const Clock::time_point deadline = h2::readDeadline(s, options, idle);
    if (idle && conn->stopRequested) break;
    conn->idle = idle;
    stream.expires_at(deadline);
    const size_t n =
        co_await stream.async_read_some(buffer.prepare(16 * 1024), asio::redirect_error(asio::use_awaitable, ec));
    conn->idle = false;
    if (ec) break;
    buffer.commit(n);
    fed = feed();
  }
}

}  // namespace ks::helper
