// A blocking HTTP/2 prior-knowledge client on loopback, framed by nghttp2, for the server's tests.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <nghttp2/nghttp2.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ks::helper::test {

struct H2Reply {
  unsigned status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

using H2Headers = std::vector<std::pair<std::string, std::string>>;

class H2Client {
 public:
  explicit H2Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{10, 0};  // a server that never answers fails the test instead of hanging it
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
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
  ~H2Client() {
    nghttp2_session_del(session_);
    if (fd_ >= 0) ::close(fd_);
  }
  H2Client(const H2Client&) = delete;

  // Sends a whole request (":authority" 127.0.0.1 unless `headers` names one, or "-authority"
  // leaves it out) and waits for its reply; none when the connection ends first.
  std::optional<H2Reply> request(const std::string& method, const std::string& path, H2Headers headers = {},
                                 const std::string& body = "", bool endStream = true) {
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
      id = nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), body.empty() ? nullptr : &provider, this);
    }
    if (id < 0) return std::nullopt;
    replies_[id];
    if (!flush()) return std::nullopt;
    while (!closed_.count(id))
      if (!receive()) break;
    if (!closed_.count(id) || replies_[id].status == 0) return std::nullopt;
    return replies_[id];
  }

  // Reads until the server ends the connection; true when that happens without a reply to
  // any request and within the socket's wait.
  bool endsWithoutReply() {
    while (receive()) {
    }
    return ended_ && !answered_;
  }
  // Whether the server sent nothing at all before it closed (not even its settings).
  bool closedWithoutAByte() {
    flush();
    char c;
    ssize_t n = ::recv(fd_, &c, 1, 0);
    // Closed with the preface unread, the socket may be reset rather than ended.
    return (n == 0 || (n < 0 && errno == ECONNRESET)) && received_ == 0;
  }
  // The connection ends (after the replies already read) rather than staying open.
  bool ends() {
    while (receive()) {
    }
    return ended_;
  }
  bool goaway() const { return goaway_; }
  bool connected() const { return connected_; }

 private:
  bool flush() {
    for (;;) {
      const uint8_t* data = nullptr;
      ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0) return false;
      if (n == 0) return true;
      if (::send(fd_, data, size_t(n), MSG_NOSIGNAL) != n) return false;
    }
  }
  bool receive() {
    if (ended_) return false;
    uint8_t buf[16384];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      ended_ = n == 0;
      timedOut_ = n < 0;
      return false;
    }
    received_ += size_t(n);
    if (nghttp2_session_mem_recv(session_, buf, size_t(n)) < 0) return false;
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
    static_cast<H2Client*>(u)->closed_[id] = true;
    return 0;
  }
  static int onFrame(nghttp2_session*, const nghttp2_frame* f, void* u) {
    if (f->hd.type == NGHTTP2_GOAWAY) static_cast<H2Client*>(u)->goaway_ = true;
    return 0;
  }
  static ssize_t readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source*, void* u) {
    auto& self = *static_cast<H2Client*>(u);
    size_t n = std::min(length, self.body_.size() - self.sentBody_);
    std::copy_n(self.body_.data() + self.sentBody_, n, buf);
    self.sentBody_ += n;
    if (self.sentBody_ == self.body_.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return ssize_t(n);
  }

  int fd_ = -1;
  bool connected_ = false;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, H2Reply> replies_;
  std::map<int32_t, bool> closed_;
  std::string body_;
  size_t sentBody_ = 0;
  size_t received_ = 0;
  bool ended_ = false, timedOut_ = false, goaway_ = false, answered_ = false;
};

}  // namespace ks::helper::test
