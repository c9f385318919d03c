// The exports against outside programs: the copied curl command, run by the machine's curl through
// /bin/sh, must send the captured request to a loopback echo server; exported HAR files must pass
// har-validator (HAR 1.2).
#include "module_test_util.h"
#include "tests/tools/har_check/har_check.h"
#include "verdane/common/modules/mitm_export.h"
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace ks;

namespace {

QString b64(const QByteArray& b) { return QString::fromLatin1(b.toBase64()); }

struct Received {
  QByteArray method, target, body;
  QList<std::pair<QByteArray, QByteArray>> headers;
};

// Accepts connections on a loopback port, reads one HTTP/1.1 request from each and answers 200.
class EchoServer {
 public:
  EchoServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0) return;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~EchoServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  QList<Received> take() {
    std::lock_guard g(mutex_);
    return std::exchange(seen_, {});
  }

 private:
  void serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      timeval tv{5, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      if (auto r = readRequest(c)) {
        std::lock_guard g(mutex_);
        seen_.push_back(*r);
      }
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
      ::close(c);
    }
  }
  static bool more(int c, QByteArray& buf) {
    char chunk[65536];
    const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, n);
    return true;
  }
  static std::optional<Received> readRequest(int c) {
    QByteArray buf;
    qsizetype end;
    while ((end = buf.indexOf("\r\n\r\n")) < 0)
      if (!more(c, buf)) return std::nullopt;
    Received r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.front().trimmed().split(' ');
    if (first.size() != 3) return std::nullopt;
    r.method = first[0];
    r.target = first[1];
    qsizetype length = 0;
    bool expectContinue = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].chopped(lines[i].endsWith('\r') ? 1 : 0);
      const qsizetype colon = line.indexOf(':');
      const QByteArray name = line.left(colon), value = line.mid(colon + 1).trimmed();
      r.headers.push_back({name, value});
      if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
      if (name.compare("expect", Qt::CaseInsensitive) == 0) expectContinue = true;
    }
    if (expectContinue) ::send(c, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
    r.body = buf.mid(end + 4);
    while (r.body.size() < length)
      if (!more(c, r.body)) return std::nullopt;
    return r;
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  QList<Received> seen_;
};

// Runs the command as a user pasting it into a POSIX shell. One argument holds less than 128 KiB,
// so a longer command goes in on standard input, as a terminal paste does.
void runInShell(const QString& command) {
  QProcess sh;
  const QByteArray text = command.toUtf8();
  if (text.size() < 128 * 1024) {
    sh.start("/bin/sh", {"-c", command});
    sh.closeWriteChannel();
  } else {
    sh.start("/bin/sh", {"-c", "eval \"$(cat)\""});
    sh.write(text);
    sh.closeWriteChannel();
  }
  ASSERT_TRUE(sh.waitForFinished(30000));
  EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString() << "\n" << command.left(400).toStdString();
}

struct Sent {
  const char* name;
  QByteArray method;
  QByteArray target;  // path and query exactly as captured
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
};

QByteArray bigText() {
  QByteArray t;
  while (t.size() < 200 * 1024) t += "line with 'quotes' and \"more\" $HOME `id`\n";
  return t;
}

TEST(CurlOutside, DebianCurlSendsTheCapturedRequest) {
  if (QStandardPaths::findExecutable("curl").isEmpty()) GTEST_FAIL() << "curl is missing (scripts/packages.txt)";
  EchoServer echo;
  ASSERT_GT(echo.port(), 0);
  const QByteArray binary("\x00\x01\xff'\n\"\\\x7f", 8);
  const QList<Sent> table = {
      {"quotes and globs",
       "POST",
       "/a/../b/it's?q=%22x%22&arr[]=1&set={a,b}",
       {{"Content-Type", "application/json"},
        {"X-Quote", "it's \"here\" $HOME `id` \\ !"},
        {"User-Agent", "Tester/1"},
        {"Accept", "*/*"}},
       R"({"k":"it's \"q\"","arr":[1,2]})"},
      {"empty header", "GET", "/x/./y/../z", {{"X-Empty", ""}, {"User-Agent", "Tester/1"}, {"Accept", "*/*"}}, {}},
      {"binary body", "PUT", "/upload", {{"Content-Type", "application/octet-stream"}, {"User-Agent", "Tester/1"}}, binary},
      {"large text", "POST", "/big", {{"Content-Type", "text/plain"}, {"User-Agent", "Tester/1"}}, bigText()},
      {"byte-order mark", "PATCH", "/bom", {{"Content-Type", "text/plain"}, {"User-Agent", "Tester/1"}}, "\xEF\xBB\xBFhello"},
      {"delete", "DELETE", "/item/1?force=1", {{"User-Agent", "Tester/1"}, {"Accept", "*/*"}}, {}},
  };
  for (const Sent& s : table) {
    SCOPED_TRACE(s.name);
    MitmExchange x;
    x.method = QString::fromLatin1(s.method);
    x.url = QStringLiteral("http://127.0.0.1:%1").arg(echo.port()) + QString::fromLatin1(s.target);
    x.proto = "HTTP/1.1";
    x.requestHeader.insert("Host", {QStringLiteral("127.0.0.1:%1").arg(echo.port())});
    for (const auto& [k, v] : s.headers) x.requestHeader.insert(QString::fromLatin1(k), {QString::fromUtf8(v)});
    if (!s.body.isEmpty()) x.requestHeader.insert("Content-Length", {QString::number(s.body.size())});
    x.requestSize = s.body.size();
    const std::optional<MitmBody> body = s.body.isEmpty() ? std::nullopt : std::optional(MitmBody{b64(s.body), false, {}});
    runInShell(mitmCurl(x, body));
    const QList<Received> got = echo.take();
    ASSERT_EQ(got.size(), 1);
    const Received& r = got.front();
    EXPECT_EQ(r.method, s.method);
    EXPECT_EQ(r.target, s.target);
    EXPECT_EQ(r.body, s.body);
    for (const auto& [name, value] : s.headers) {
      const auto it = std::find_if(r.headers.begin(), r.headers.end(), [&](const auto& h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
      });
      ASSERT_NE(it, r.headers.end()) << name.toStdString();
      EXPECT_EQ(it->second, value) << name.toStdString();
    }
  }
}

MitmExchange harExchange(const char* url, int status) {
  MitmExchange x;
  x.id = 1;
  x.start = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
  x.duration = 80;
  x.ttfb = 30;
  x.method = "GET";
  x.url = QString::fromLatin1(url);
  x.proto = "HTTP/1.1";
  x.status = status;
  x.requestHeader.insert("Host", {QUrl(x.url).host()});
  x.requestHeader.insert("User-Agent", {"Tester/1"});
  return x;
}

TEST(HarOutside, ExportsPassHarValidator) {
  QTemporaryDir dir;
  QStringList files;
  auto save = [&](const char* name, const MitmHarInput& in) {
    QFile f(dir.filePath(QString::fromLatin1(name) + ".har"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(mitmHar(in).toUtf8());
    files << f.fileName();
  };
  MitmExchange plain = harExchange("http://example.com/a?b=1&c=%20d", 200);
  plain.responseHeader.insert("Content-Type", {"text/html; charset=utf-8"});
  plain.responseSize = 5;
  save("plain", {plain, std::nullopt, MitmBody{b64("<p>x</p>"), false, {}}, "1.0.0"});

  MitmExchange binary = harExchange("https://example.com/upload", 201);
  binary.method = "POST";
  binary.requestHeader.insert("Content-Type", {"application/octet-stream"});
  binary.requestSize = 4;
  binary.responseHeader.insert("Content-Encoding", {"br"});
  save("binary", {binary, MitmBody{b64(QByteArray("\x00\x01\xff\xfe", 4)), false, {}},
                  MitmBody{b64(QByteArray("\x1f\x8b\x08", 3)), true, "br"}, "1.0.0"});

  MitmExchange bom = harExchange("https://example.com/bom", 200);
  bom.responseHeader.insert("Content-Type", {"application/json"});
  save("bom", {bom, std::nullopt, MitmBody{b64("\xEF\xBB\xBF{\"k\":1}"), false, {}}, "1.0.0"});

  MitmExchange empty = harExchange("https://example.com/empty", 204);
  empty.requestHeader.insert("X-Empty", {""});
  empty.responseHeader.insert("X-Empty", {""});
  save("empty-header", {empty, std::nullopt, std::nullopt, "1.0.0"});

  MitmExchange redirect = harExchange("https://example.com/old", 302);
  redirect.ttfb = 0;
  redirect.responseHeader.insert("Location", {"https://example.com/new"});
  save("redirect", {redirect, std::nullopt, std::nullopt, {}});

  const QString failure = kstest::harCheckFailure(files);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();

  // The validator is no pass-through: a HAR without its creator fails.
  QFile broken(dir.filePath("broken.har"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(R"({"log":{"version":"1.2","entries":[]}})");
  broken.close();
  EXPECT_FALSE(kstest::harCheckFailure({broken.fileName()}).isEmpty());
}

}  // namespace
