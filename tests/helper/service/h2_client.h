// HTTP/2 prior-knowledge clients on loopback for the server's tests: a raw connection that
// writes whatever bytes a hostile program would, and a blocking client framed by nghttp2.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ks::helper::test {

using namespace std::chrono_literals;

// A TCP connection to 127.0.0.1 with blocking sends and reads that wait a bounded time.
class Loopback {
 public:
  explicit Loopback(uint16_t port) {
#ifdef _WIN32
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Loopback() {
#ifdef _WIN32
    ::closesocket(fd_);
    WSACleanup();
#else
    ::close(fd_);
#endif
  }
  Loopback(const Loopback&) = delete;
  bool connected() const { return connected_; }

  // False once the server has closed the connection.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
      const int n = ::send(fd_, bytes.data(), static_cast<int>(bytes.size()), 0);
#else
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
#endif
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  enum class Got { bytes, ended, nothing };
  // Waits up to `wait` for bytes, appended to `into`; ended when the server closed or reset
  // the connection.
  Got receive(std::string& into, std::chrono::milliseconds wait) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd_, &readable);
    timeval tv{static_cast<long>(wait.count() / 1000), static_cast<long>(wait.count() % 1000 * 1000)};
    if (::select(static_cast<int>(fd_) + 1, &readable, nullptr, nullptr, &tv) <= 0) return Got::nothing;
    char buf[16384];
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return Got::ended;
    into.append(buf, static_cast<size_t>(n));
    return Got::bytes;
  }

  // Sends what `next` gives every `tick` (its argument counts the ticks) until it gives nothing
  // or `ticks` have passed, reading and dropping what comes; whether the server closed the
  // connection while there was still something to send.
  template <class Next>
  bool closedWhileSending(Next next, std::chrono::milliseconds tick, int ticks) {
    for (int i = 0; i < ticks; ++i) {
      const std::string bytes = next(i);
      if (bytes.empty()) return false;
      if (!send(bytes)) return true;
      const auto until = std::chrono::steady_clock::now() + tick;
      for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        std::string dropped;
        if (receive(dropped, std::chrono::duration_cast<std::chrono::milliseconds>(until - now) + 1ms) == Got::ended)
          return true;
      }
    }
    return false;
  }

 private:
#ifdef _WIN32
  SOCKET fd_;
#else
  int fd_;
#endif
  bool connected_ = false;
};

// One frame: its 9-byte header and `payload`.
inline std::string h2Frame(uint8_t type, uint8_t flags, uint32_t stream, std::string_view payload) {
  const size_t n = payload.size();
  std::string f{static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n), static_cast<char>(type),
                static_cast<char>(flags),   static_cast<char>(stream >> 24), static_cast<char>(stream >> 16),
                static_cast<char>(stream >> 8), static_cast<char>(stream)};
  return f.append(payload);
}

inline constexpr std::string_view kClientPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
inline constexpr uint8_t kData = 0, kHeaders = 1, kSettings = 4, kPing = 6;
inline constexpr uint8_t kEndStream = 1, kEndHeaders = 4;

// A SETTINGS frame of (identifier, value) pairs.
inline std::string h2Settings(const std::vector<std::pair<uint16_t, uint32_t>>& entries) {
  std::string payload;
  for (auto [id, v] : entries)
    payload += {static_cast<char>(id >> 8), static_cast<char>(id),       static_cast<char>(v >> 24),
                static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  return h2Frame(kSettings, 0, 0, payload);
}

// A header block of literal fields without indexing or Huffman coding (each name and value
// shorter than 127 bytes).
inline std::string hpackLiterals(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string block;
  for (const auto& [name, value] : fields) {
    block += '\0';
    block += static_cast<char>(name.size());
    block += name;
    block += static_cast<char>(value.size());
    block += value;
  }
  return block;
}

struct H2Reply {
  unsigned status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

using H2Headers = std::vector<std::pair<std::string, std::string>>;

class H2Client {
 public:
  explicit H2Client(uint16_t port) : socket_(port) {
    nghttp2_session_callbacks* cb = nullptr;
    nghttp2_session_callbacks_new(&cb);
    nghttp2_session_callbacks_set_on_header_callback(cb, &H2Client::onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, &H2Client::onData);
    nghttp2_session_callbacks_set_on_stream_close_callback(cb, &H2Client::onClose);
    nghttp2_session_callbacks_set_on_frame_recv_callback(cb, &H2Client::onFrame);
    nghttp2_session_client_new(&session_, cb, this);
    nghttp2_session_callbacks_del(cb);
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
  }
  ~H2Client() { nghttp2_session_del(session_); }
  H2Client(const H2Client&) = delete;

  // Sends a whole request (":authority" 127.0.0.1 unless `headers` names one, or "-authority"
  // leaves it out) and waits for its reply; none when the connection ends first. Without
  // `endStream` the request's end is never sent.
  std::optional<H2Reply> request(const std::string& method, const std::string& path, H2Headers headers = {},
                                 const std::string& body = "", bool endStream = true) {
    const int32_t id = submit(method, path, std::move(headers), body, endStream);
    if (id < 0 || !flush()) return std::nullopt;
    while (!done_.count(id))
      if (!receive(10s)) break;
    return replyOf(id);
  }

  // Sends a request whose body never ends, as fast as the server's windows let it, and reads
  // until the server ends the connection or `wait` has passed; the reply, if one came.
  std::optional<H2Reply> pour(const std::string& method, const std::string& path, H2Headers headers,
                              std::chrono::milliseconds wait) {
    endless_ = true;
    const int32_t id = submit(method, path, std::move(headers), "", true);
    const auto until = std::chrono::steady_clock::now() + wait;
    while (id >= 0 && flush() && std::chrono::steady_clock::now() < until)
      if (!receive(50ms) && ended_) break;
    return replyOf(id);
  }
  // Body bytes sent so far.
  size_t poured() const { return sentBody_; }

  // Reads until the server ends the connection; true when that happens without a reply to
  // any request and within the wait.
  bool endsWithoutReply() {
    while (receive(10s)) {
    }
    return ended_ && !answered_;
  }
  // Whether the server sent nothing at all before it closed (not even its settings).
  bool closedWithoutAByte() {
    flush();
    std::string got;
    // Closed with the preface unread, the socket may be reset rather than ended.
    return socket_.receive(got, 10s) == Loopback::Got::ended && received_ == 0;
  }
  // The connection ends (after the replies already read) rather than staying open.
  bool ends() {
    while (receive(10s)) {
    }
    return ended_;
  }
  bool goaway() const { return goaway_; }
  bool ended() const { return ended_; }
  bool connected() const { return socket_.connected(); }

 private:
  int32_t submit(const std::string& method, const std::string& path, H2Headers headers, const std::string& body,
                 bool endStream) {
    std::vector<std::pair<std::string, std::string>> fields{{":method", method}, {":scheme", "http"}, {":path", path}};
    bool authority = true;
    for (const auto& [k, v] : headers)
      if (k == ":authority" || k == "-authority") authority = false;
    if (authority) fields.emplace_back(":authority", "127.0.0.1");
    for (const auto& h : headers)
      if (h.first != "-authority") fields.push_back(h);
    std::vector<nghttp2_nv> nva;
    for (auto& [k, v] : fields)
      nva.push_back({reinterpret_cast<uint8_t*>(k.data()), reinterpret_cast<uint8_t*>(v.data()), k.size(), v.size(),
                     NGHTTP2_NV_FLAG_NONE});
    body_ = body;
    sentBody_ = 0;
    nghttp2_data_provider provider{};
    provider.read_callback = &H2Client::readBody;
    int32_t id = 0;
    if (!endStream) {
      id = nghttp2_submit_headers(session_, NGHTTP2_FLAG_NONE, -1, nullptr, nva.data(), nva.size(), nullptr);
    } else {
      const bool hasBody = endless_ || !body.empty();
      id = nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), hasBody ? &provider : nullptr, this);
    }
    if (id >= 0) replies_[id];
    return id;
  }
  std::optional<H2Reply> replyOf(int32_t id) {
    if (id < 0 || !done_.count(id) || replies_[id].status == 0) return std::nullopt;
    return replies_[id];
  }
  bool flush() {
    for (;;) {
      const uint8_t* data = nullptr;
      const auto n = nghttp2_session_mem_send(session_, &data);
      if (n < 0) return false;
      if (n == 0) return true;
      if (!socket_.send({reinterpret_cast<const char*>(data), size_t(n)})) {
        ended_ = true;  // the server has closed the connection
        return false;
      }
    }
  }
  // False when nothing came within `wait` or the connection ended.
  bool receive(std::chrono::milliseconds wait) {
    if (ended_) return false;
    std::string got;
    switch (socket_.receive(got, wait)) {
      case Loopback::Got::nothing:
        return false;
      case Loopback::Got::ended:
        ended_ = true;
        return false;
      case Loopback::Got::bytes:
        break;
    }
    received_ += got.size();
    if (nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(got.data()), got.size()) < 0) return false;
    return flush();
  }
  static int onHeader(nghttp2_session*, const nghttp2_frame* f, const uint8_t* n, size_t nl, const uint8_t* v,
                      size_t vl, uint8_t, void* u) {
    auto& self = *static_cast<H2Client*>(u);
    std::string name(reinterpret_cast<const char*>(n), nl), value(reinterpret_cast<const char*>(v), vl);
    auto& r = self.replies_[f->hd.stream_id];
    if (name == ":status") r.status = unsigned(std::stoul(value));
    else r.headers[name] = value;
    self.answered_ = true;
    return 0;
  }
  static int onData(nghttp2_session*, uint8_t, int32_t id, const uint8_t* d, size_t l, void* u) {
    static_cast<H2Client*>(u)->replies_[id].body.append(reinterpret_cast<const char*>(d), l);
    return 0;
  }
  static int onClose(nghttp2_session*, int32_t id, uint32_t, void* u) {
    static_cast<H2Client*>(u)->done_[id] = true;
    return 0;
  }
  static int onFrame(nghttp2_session*, const nghttp2_frame* f, void* u) {
    auto& self = *static_cast<H2Client*>(u);
    if (f->hd.type == NGHTTP2_GOAWAY) self.goaway_ = true;
    // A reply may end while the request has not: it is whole all the same.
    if ((f->hd.type == NGHTTP2_DATA || f->hd.type == NGHTTP2_HEADERS) && (f->hd.flags & NGHTTP2_FLAG_END_STREAM))
      self.done_[f->hd.stream_id] = true;
    return 0;
  }
  static ssize_t readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source*, void* u) {
    auto& self = *static_cast<H2Client*>(u);
    if (self.endless_) {
      std::fill_n(buf, length, uint8_t{' '});
      self.sentBody_ += length;
      return ssize_t(length);
    }
    size_t n = std::min(length, self.body_.size() - self.sentBody_);
    std::copy_n(self.body_.data() + self.sentBody_, n, buf);
    self.sentBody_ += n;
    if (self.sentBody_ == self.body_.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return ssize_t(n);
  }

  Loopback socket_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, H2Reply> replies_;
  std::map<int32_t, bool> done_;  // the reply is whole, or the stream closed
  std::string body_;
  size_t sentBody_ = 0;
  size_t received_ = 0;
  bool endless_ = false, ended_ = false, goaway_ = false, answered_ = false;
};

}  // namespace ks::helper::test
