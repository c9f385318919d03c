#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <mutex>

#include "helper/service/peer/server.h"
#include "platform/system/account.h"
#include "tests/helper/service/server_harness.h"

namespace ks::helper {
namespace {

using namespace test;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

const char* kGetLogs = "GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Connects from a child process running as `uid`; answers whether the server closed the
// connection without sending a byte.
bool refusedForUid(uint16_t port, uid_t uid) {
  pid_t child = fork();
  if (child == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(3);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
    (void)!write(fd, kGetLogs, strlen(kGetLogs));
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    _exit(n <= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HelperServer, ServesTheOwnerAndRefusesOtherAccountsBeforeReadingAnything) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ServerHarness h;
  h.start();
  Client owner(h.port);
  owner.send(kGetLogs);
  auto first = owner.read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->result_int(), 200u);

  // The refusal is logged once per process; a repeated run has had its line already.
  const bool firstRefusal = !refusalLogged();
  EXPECT_TRUE(refusedForUid(h.port, 65534));
  EXPECT_TRUE(refusedForUid(h.port, 65534));
  EXPECT_TRUE(refusalLogged());
  auto lines = h.f.log->lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Helper refused a connection from an account other than its owner"),
            firstRefusal ? 1 : 0);

  // A kept-alive connection is checked once.
  const int before = h.admits;
  owner.send(kGetLogs);
  auto second = owner.read();
  ASSERT_TRUE(second);
  if (firstRefusal) {
    EXPECT_NE(second->body().find("Helper refused"), std::string::npos);
  }
  EXPECT_EQ(h.admits, before);
}

// What a program other than this one, run by this account, reads back from GET "/logs".
std::string readBackByAnotherProgram(uint16_t port) {
  std::string command = "/bin/bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
                        " && printf \"GET /logs HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\nConnection: close\\r\\n\\r\\n\" >&3"
                        " && cat <&3' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(HelperServer, TheOwnersOtherProgramsAreRefusedLikeOtherAccounts) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "needs /bin/bash";
  ServerHarness h;
  h.start();
  // Such as the core passing on a proxy request of another account: same owner, other program.
  // One refusal line a process, whichever check refused first.
  const bool firstRefusal = !refusalLogged();
  EXPECT_EQ(readBackByAnotherProgram(h.port), "");
  EXPECT_EQ(readBackByAnotherProgram(h.port), "");
  EXPECT_TRUE(refusalLogged());
  auto lines = h.f.log->lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "Helper refused a connection from a program other than the application"),
      firstRefusal ? 1 : 0);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Helper refused", 0) == 0; }),
            firstRefusal ? 1 : 0);
  Client app(h.port);
  app.send(kGetLogs);
  auto res = app.read();
  ASSERT_TRUE(res) << "the application itself is served";
  EXPECT_EQ(res->result_int(), 200u);
}

TEST(HelperServer, PublishesBeforeRunningAndShutsDownInOrder) {
  ServerHarness h;
  h.start();
  Client c(h.port);
  c.send(std::string("POST /start HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: ") +
         std::to_string(h.f.startBody().size()) + "\r\n\r\n" + h.f.startBody());
  auto started = c.read();
  ASSERT_TRUE(started);
  ASSERT_EQ(started->result_int(), 200u) << started->body();
  ASSERT_TRUE(h.f.cores->running());
  h.stop();
  ASSERT_TRUE(h.result && h.result->ok());
  EXPECT_EQ(h.eventsSoFar(), (std::vector<std::string>{"publish", "report 4", "report 3", "delete key"}));
  EXPECT_FALSE(h.f.cores->running()) << "the managed core is stopped after the key is gone";
  EXPECT_TRUE(c.closedSilently()) << "the kept-alive connection was closed";
}

TEST(HelperServer, AStopWhileARequestIsServedStillSendsItsReply) {
  ServerHarness h;
  std::atomic<bool> entered{false}, release{false};
  *h.f.onCorePath = [&] {
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  h.start();
  Client c(h.port);
  c.send(std::string("POST /start HTTP/1.1\r\nHost: localhost\r\nContent-Length: ") +
         std::to_string(h.f.startBody().size()) + "\r\n\r\n" + h.f.startBody());
  ASSERT_TRUE(eventually([&] { return entered.load(); }));
  std::thread stopper([&] { h.stop(); });
  ASSERT_TRUE(eventually([&] {
    auto e = h.eventsSoFar();
    return std::find(e.begin(), e.end(), "report 3") != e.end();
  }));
  EXPECT_EQ(h.eventsSoFar().back(), "report 3") << "the key stays while the request is served";
  release = true;
  stopper.join();
  auto reply = c.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_FALSE(reply->keep_alive());
  EXPECT_TRUE(c.closedSilently());
  EXPECT_EQ(h.eventsSoFar().back(), "delete key");
  EXPECT_FALSE(h.f.cores->running()) << "the core started by that request is stopped at the end";
}

TEST(HelperServer, IdleAndSlowConnectionsAreClosed) {
  ServerHarness h;
  h.options.idleLimit = std::chrono::milliseconds(100);
  h.options.readLimit = std::chrono::milliseconds(200);
  h.start();
  Client idle(h.port);
  Client slow(h.port);
  slow.send("GET /logs HTTP/1.1\r\n");
  EXPECT_TRUE(idle.closedSilently());
  EXPECT_TRUE(slow.closedSilently());
  Client fresh(h.port);
  fresh.send(kGetLogs);
  EXPECT_TRUE(fresh.read()) << "the service is still answering";
}

TEST(HelperServer, ShutdownWaitsForOpenConnectionsOnlyForABoundedTime) {
  ServerHarness h;
  h.options.readLimit = std::chrono::hours(1);
  h.options.drainLimit = std::chrono::milliseconds(100);
  h.start();
  Client stuck(h.port);
  stuck.send("GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // a request that never completes
  ASSERT_TRUE(eventually([&] { return h.admits == 1; }));
  h.stop();
  ASSERT_TRUE(h.result && h.result->ok());
  EXPECT_TRUE(stuck.closedSilently());
}

TEST(HelperServer, AnAcceptFailureIsLoggedOnceAndAcceptingResumesAfterAPause) {
  ServerHarness h;
  h.options.acceptPause = std::chrono::milliseconds(300);
  h.start();
  rlimit saved;
  getrlimit(RLIMIT_NOFILE, &saved);
  // One descriptor short: the next accept fails with "too many open files".
  int probe = dup(0);
  close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);
  // The client socket takes the last free descriptor; it connects only once the limit is
  // down, so the server cannot accept the connection before that.
  Client waiting;
  waiting.open();
  setrlimit(RLIMIT_NOFILE, &tight);
  waiting.connect(h.port);
  const bool logged = eventually([&] {
    for (const auto& l : h.f.log->lines())
      if (l.rfind("Helper could not accept a connection: ", 0) == 0) return true;
    return false;
  });
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(logged);
  waiting.send(kGetLogs);
  auto res = waiting.read();
  ASSERT_TRUE(res) << "the pending connection is accepted after the pause";
  EXPECT_EQ(res->result_int(), 200u);
  auto lines = h.f.log->lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Helper could not accept", 0) == 0; }),
            1);
}

TEST(HelperServer, BodyLengthRulesOnTheWire) {
  const char* kBadHeader = R"({"code":"invalidRequest","message":"invalid request header"})";
  ServerHarness h;
  h.start();
  struct Case {
    const char* name;
    std::string raw;
    unsigned status;
    bool closes;
    const char* body = nullptr;  // exact body, when it matters
  } cases[] = {
      {"too large", "POST /start HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4097\r\n\r\n", 413, true},
      {"conflicting", "POST /stop HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 411,
       true},
      {"chunked", "POST /stop HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       411, true},
      {"exactly 4096", "POST /stop HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4096\r\n\r\n" + std::string(4096, ' '),
       400, false},
      {"small body on an unknown path", "POST /nope HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\n{}", 404,
       false},
      {"origin", "GET /logs HTTP/1.1\r\nHost: localhost\r\nOrigin: http://a\r\n\r\n", 403, true},
      {"host byte above 126", "GET /logs HTTP/1.1\r\nHost: local\xc3\xa9\r\n\r\n", 400, false, kBadHeader},
      // The parser refuses these itself; the reply is still the guard's, then the connection closes.
      {"host control byte", "GET /logs HTTP/1.1\r\nHost: local\x01host\r\n\r\n", 400, true, kBadHeader},
      {"origin with DEL", "GET /logs HTTP/1.1\r\nHost: localhost\r\nOrigin: http://a\x7f\r\n\r\n", 400, true, kBadHeader},
      {"http/1.0 without keep-alive", "GET /logs HTTP/1.0\r\n\r\n", 200, true},
  };
  for (const auto& c : cases) {
    Client client(h.port);
    client.send(c.raw);
    auto res = client.read();
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->result_int(), c.status) << c.name;
    if (c.body) {
      EXPECT_EQ(res->body(), c.body) << c.name;
    }
    if (c.closes) {
      if (res->version() == 11) {
        EXPECT_EQ(std::string((*res)[http::field::connection]), "close") << c.name;
      }
      EXPECT_TRUE(client.closedSilently()) << c.name;
    } else {
      client.send(kGetLogs);
      EXPECT_TRUE(client.read()) << "the connection stays usable: " << c.name;
    }
  }
}

TEST(HelperServer, ASignalAlreadyRaisedOrADroppedSenderEndsTheRun) {
  for (bool drop : {false, true}) {
    ServerHarness h;
    if (drop) h.sender->drop();
    else h.sender->send(true);
    h.thread = std::thread([&h] {
      h.result = runHelperServer(h.runtime, h.f.api, h.f.cores, std::move(*h.receiver), h.hooks, h.options);
    });
    h.thread.join();
    ASSERT_TRUE(h.result && h.result->ok());
    EXPECT_EQ(h.eventsSoFar(), (std::vector<std::string>{"publish", "report 4", "report 3", "delete key"}));
  }
}

TEST(HelperServer, StartUpFailures) {
  {
    ServerHarness h;
    h.hooks.publishPort = [](uint16_t) { return sys::Status(sys::Error::os(EACCES)); };
    h.hooks.report = [&h](const sys::ServiceStatus&) {
      h.record("report");
      return sys::Status{};
    };
    h.sender->send(true);
    auto result = runHelperServer(h.runtime, h.f.api, h.f.cores, std::move(*h.receiver), h.hooks, h.options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "publish helper server port: Permission denied (os error 13)");
    EXPECT_TRUE(h.eventsSoFar().empty()) << "never reported running";
  }
  {
    ServerHarness h;
    h.hooks.report = [](const sys::ServiceStatus&) { return sys::Status(sys::winapiError(6)); };
    auto result = runHelperServer(h.runtime, h.f.api, h.f.cores, std::move(*h.receiver), h.hooks, h.options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "report helper service running");
    EXPECT_EQ(h.eventsSoFar(), (std::vector<std::string>{"publish", "delete key"}));
  }
}

TEST(OwnerCheck, EveryFailureRefuses) {
  const uint32_t lo = htonl(INADDR_LOOPBACK);
  std::vector<sys::TcpOwnerRow> rows = {
      {0, lo, 48480, 0, 0},          // the listener
      {7, lo, 48480, lo, 50000},     // the helper's own end
      {42, lo, 50000, lo, 48480},    // the client
      {0, lo, 50001, lo, 48480},     // a client that already closed
  };
  OwnerCheckDeps deps;
  deps.findOwner = [&](uint32_t la, uint16_t lp, uint32_t ra, uint16_t rp) -> sys::TcpOwnerLookup {
    return sys::findOwnerInRows(rows, la, lp, ra, rp);
  };
  deps.accountSid = [](uint32_t pid) -> sys::Result<std::string> {
    if (pid == 42) return std::string("S-1-5-21-1-1001");
    if (pid == 7) return std::string("S-1-5-18");
    return sys::Error::os(5);
  };
  deps.verifyImage = [](uint32_t pid, const std::string& path, const std::string& sha256) -> sys::Status {
    if (pid == 42 && path == "/opt/k/Kestrova" && sha256 == std::string(64, 'a')) return {};
    return sys::Error("process 42 does not run " + path);
  };
  const CallerImage app{"/opt/k/Kestrova", std::string(64, 'a')};
  Ipv4Endpoint helper{lo, 48480};
  struct Case {
    const char* name;
    std::optional<Ipv4Endpoint> peer;
    std::optional<Ipv4Endpoint> local;
    std::string owner;
    CallerImage caller;
    bool admitted;
    bool otherProgram;
  } cases[] = {
      {"owner's client", Ipv4Endpoint{lo, 50000}, helper, "S-1-5-21-1-1001", app, true, false},
      {"case of letters differs", Ipv4Endpoint{lo, 50000}, helper, "s-1-5-21-1-1001", app, true, false},
      {"another account", Ipv4Endpoint{lo, 50000}, helper, "S-1-5-21-1-1002", app, false, false},
      {"length differs", Ipv4Endpoint{lo, 50000}, helper, "S-1-5-21-1-10010", app, false, false},
      {"row with pid 0", Ipv4Endpoint{lo, 50001}, helper, "S-1-5-21-1-1001", app, false, false},
      {"no row", Ipv4Endpoint{lo, 50002}, helper, "S-1-5-21-1-1001", app, false, false},
      {"not ipv4", std::nullopt, helper, "S-1-5-21-1-1001", app, false, false},
      {"the owner's other program", Ipv4Endpoint{lo, 50000}, helper, "S-1-5-21-1-1001",
       CallerImage{"/opt/k/KestrovaCore", std::string(64, 'a')}, false, true},
      {"no digest set for the application", Ipv4Endpoint{lo, 50000}, helper, "S-1-5-21-1-1001",
       CallerImage{"/opt/k/Kestrova", ""}, false, true},
  };
  for (const auto& c : cases) {
    Admission a = ownerCheck(c.peer, c.local, c.owner, c.caller, deps);
    EXPECT_EQ(a.pid, c.admitted ? std::optional<uint32_t>(42) : std::nullopt) << c.name;
    EXPECT_EQ(a.otherProgram, c.otherProgram) << c.name;
  }
  deps.findOwner = [](uint32_t, uint16_t, uint32_t, uint16_t) -> sys::TcpOwnerLookup {
    return sys::Error("the TCP table kept growing");
  };
  EXPECT_FALSE(ownerCheck(Ipv4Endpoint{lo, 50000}, helper, "S-1-5-21-1-1001", app, deps));
}

}  // namespace
}  // namespace ks::helper
