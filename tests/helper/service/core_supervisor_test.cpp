#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/helper/service/helper_fixture.h"

namespace ks::helper {
namespace {

using namespace test;
using http::verb;

std::string banner() { return std::string("fake core ") + kAddress + " own-group=1 pdeathsig=9"; }

uint32_t startedPid(const Response& res) {
  auto j = nlohmann::json::parse(res.body());
  return j.at("pid").get<uint32_t>();
}

bool alive(uint32_t pid) {
  std::string stat = ks::test::readText("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  auto close = stat.rfind(')');
  return stat[close + 2] != 'Z';
}

std::string stopBody(const char* session) { return std::string(R"({"sessionId":")") + session + "\"}"; }

TEST(CoreSupervision, StartsAConfinedCoreAndStopsItOnlyForItsSession) {
  HelperFixture f;
  Response started = f.serve(request(verb::post, "/start", f.startBody()));
  ASSERT_EQ(started.result_int(), 200u) << started.body();
  const uint32_t pid = startedPid(started);
  EXPECT_EQ(started.body(), std::string(R"({"sessionId":")") + kSession + R"(","pid":)" + std::to_string(pid) + "}");
  // The core saw only the pipe address, and it ran in its own group with the death signal set.
  EXPECT_TRUE(eventually([&] { return f.logHas(banner()); }));

  Response mismatch = f.serve(request(verb::post, "/stop", stopBody(kOtherSession)));
  EXPECT_EQ(mismatch.result_int(), 409u);
  EXPECT_EQ(mismatch.body(),
            std::string(R"({"sessionId":")") + kOtherSession + R"(","stopped":false,"reason":"sessionMismatch"})");
  EXPECT_TRUE(alive(pid));

  Response stopped = f.serve(request(verb::post, "/stop", stopBody(kSession)));
  EXPECT_EQ(stopped.result_int(), 200u);
  EXPECT_EQ(stopped.body(), std::string(R"({"sessionId":")") + kSession + R"(","stopped":true})");
  EXPECT_FALSE(alive(pid));
  EXPECT_FALSE(f.cores->running());
}

TEST(CoreSupervision, ANewStartEndsTheCoreOfAnotherSessionFirst) {
  HelperFixture f;
  uint32_t first = startedPid(f.serve(request(verb::post, "/start", f.startBody(kOtherSession))));
  Response second = f.serve(request(verb::post, "/start", f.startBody(kSession)));
  ASSERT_EQ(second.result_int(), 200u);
  EXPECT_FALSE(alive(first));
  EXPECT_TRUE(alive(startedPid(second)));
  EXPECT_EQ(f.serve(request(verb::post, "/stop", stopBody(kOtherSession))).result_int(), 409u);
}

TEST(CoreSupervision, ACoreThatEndsByItselfIsNoticedAndLogged) {
  HelperFixture f;
  f.mode("exit3");
  ASSERT_EQ(f.serve(request(verb::post, "/start", f.startBody())).result_int(), 200u);
  EXPECT_TRUE(eventually([&] { return f.logHas("Core exited on its own: exit code: 3"); }));
  EXPECT_FALSE(f.cores->running());
  Response stop = f.serve(request(verb::post, "/stop", stopBody(kSession)));
  EXPECT_NE(stop.body().find("notRunning"), std::string::npos);
}

TEST(CoreSupervision, TheRelayKeepsReadingAfterALineThatIsNotUtf8) {
  HelperFixture f;
  f.mode("invalid-utf8");
  ASSERT_EQ(f.serve(request(verb::post, "/start", f.startBody())).result_int(), 200u);
  EXPECT_TRUE(eventually([&] { return f.logHas("after"); }));
  auto lines = f.log->lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "before");
  EXPECT_EQ(lines[2], "bad \xef\xbf\xbd\xef\xbf\xbd line") << "shown with replacement characters, CR dropped";
  EXPECT_EQ(lines[3], "after");
}

TEST(CoreSupervision, VerificationGuardsWhatIsStarted) {
  HelperFixture f;
  ks::test::writeText(f.core, ks::test::readText(f.core) + "x");  // one byte more
  Response changed = f.serve(request(verb::post, "/start", f.startBody()));
  EXPECT_EQ(changed.result_int(), 409u);
  EXPECT_EQ(changed.body(), R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})");
  EXPECT_TRUE(f.log->lines().empty());
  EXPECT_FALSE(ks::test::fileExists(f.dir / "fake_core.ran"));

  std::filesystem::remove(f.core);
  Response gone = f.serve(request(verb::post, "/start", f.startBody()));
  EXPECT_EQ(gone.body(), R"x({"code":"coreVerificationFailed","message":"No such file or directory (os error 2)"})x");
}

TEST(CoreSupervision, ACoreThatCannotBeConfinedIsNeverRun) {
  HelperFixture f([] { return sys::Result<sys::Job>(sys::Job::joiningGroup(0x7ffffff0)); });
  Response res = f.serve(request(verb::post, "/start", f.startBody()));
  EXPECT_EQ(res.result_int(), 500u);
  auto j = nlohmann::json::parse(res.body());
  EXPECT_EQ(j["code"], "internalError");
  EXPECT_EQ(j["message"].get<std::string>().rfind("Core confinement failed: ", 0), 0u);
  ASSERT_EQ(f.log->lines().size(), 1u);
  EXPECT_EQ(f.log->lines()[0].rfind("Helper could not confine the Core: ", 0), 0u);
  EXPECT_FALSE(ks::test::fileExists(f.dir / "fake_core.ran"));
  EXPECT_FALSE(f.cores->running());
}

TEST(CoreSupervision, ACoreThatOthersCanChangeIsNeverRun) {
  struct Case {
    const char* name;
    bool folder;  // loosen the folder, else the core file
    mode_t mode;  // 0: give it to another user instead
    const char* why;
  } cases[] = {
      {"folder writable by everyone", true, 0777, " can be written by every user"},
      {"sticky folder writable by everyone", true, 01777, " can be written by every user"},
      {"folder writable by its group", true, 0770, " can be written by its group"},
      {"core writable by everyone", false, 0757, " can be written by every user"},
      {"core owned by another user", false, 0, " is owned by uid 65534, not by an administrator"},
  };
  for (const auto& c : cases) {
    if (c.mode == 0 && geteuid() != 0) continue;  // giving a file away needs root
    HelperFixture f;
    const std::string loosened = c.folder ? f.dir.path() : f.core;
    if (c.mode) chmod(loosened.c_str(), c.mode);
    else ASSERT_EQ(chown(loosened.c_str(), 65534, 65534), 0);
    Response res = f.serve(request(verb::post, "/start", f.startBody()));
    EXPECT_EQ(res.result_int(), 409u) << c.name;
    EXPECT_EQ(nlohmann::json::parse(res.body()),
              (nlohmann::json{{"code", "coreVerificationFailed"},
                              {"message", "refuse to start the Core from " + f.core + ": " + loosened + c.why}}))
        << c.name;
    EXPECT_FALSE(ks::test::fileExists(f.dir / "fake_core.ran")) << c.name;
    EXPECT_FALSE(f.cores->running()) << c.name;
  }
}

// A child process that listens at `path` until the object goes.
struct ForeignListener {
  pid_t pid = -1;
  explicit ForeignListener(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      // Nothing of the parent's, its listener included, stays in this process.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != ready[1]) close(fd);
      // Takes the name even while another socket is bound to it.
      unlink(addr.sun_path);
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      char ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0;
      (void)!write(ready[1], &ok, 1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
  }
  ~ForeignListener() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST(CoreSupervision, StartsOnlyForAPipeThatTheCallerItselfServes) {
  struct Case {
    const char* name;
    bool ownListener;      // this process keeps listening at the pipe
    bool foreignListener;  // another process listens there (beside it, or alone)
    bool otherCaller;      // the request comes from another process
    std::string why;       // after the pipe socket path
  } cases[] = {
      {"nobody listens", false, false, false, "nothing listens at "},
      {"another process listens", false, true, false, ""},
      {"another process listens beside the caller", true, true, false, ""},
      {"another caller", true, false, true, ""},
  };
  for (const auto& c : cases) {
    HelperFixture f;
    // A core of an earlier session runs: a refused start leaves it alone.
    Response earlier = f.serve(request(verb::post, "/start", f.startBody(kOtherSession)));
    ASSERT_EQ(earlier.result_int(), 200u) << c.name << ": " << earlier.body();
    const uint32_t running = startedPid(earlier);
    ASSERT_TRUE(eventually([&] { return ks::test::fileExists(f.dir / "fake_core.ran"); }));
    std::filesystem::remove(f.dir / "fake_core.ran");
    if (!c.ownListener) f.pipe->close();
    std::optional<ForeignListener> foreign;
    if (c.foreignListener) foreign.emplace(f.pipeSocket);
    std::optional<ForeignListener> other;
    uint32_t caller = static_cast<uint32_t>(getpid());
    if (c.otherCaller) {
      other.emplace(f.dir / "other.sock");
      caller = static_cast<uint32_t>(other->pid);
    }
    Response res = f.api->serve(request(verb::post, "/start", f.startBody()), caller);
    EXPECT_EQ(res.result_int(), 400u) << c.name;
    const std::string why = c.why.empty()
                                ? f.pipeSocket + " is served by a process other than " + std::to_string(caller)
                                : c.why + f.pipeSocket;
    EXPECT_EQ(nlohmann::json::parse(res.body()),
              (nlohmann::json{{"code", "invalidRequest"},
                              {"message", "Core address is not served by the caller: " + why}}))
        << c.name;
    EXPECT_FALSE(ks::test::fileExists(f.dir / "fake_core.ran")) << c.name;
    EXPECT_TRUE(alive(running)) << c.name;
  }
}

TEST(LineSplitter, SplitsAtLineFeedsAndKeepsALastLineWithoutOne) {
  std::vector<std::string> got;
  auto sink = [&](std::string l) { got.push_back(std::move(l)); };
  LineSplitter s;
  s.feed("a\r\nb", 4, sink);
  s.feed("c\n\nlast", 7, sink);
  s.finish(sink);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "bc", "", "last"}));
  std::string big(LineSplitter::kMaxLine + 5, 'z');
  got.clear();
  s.feed(big.data(), big.size(), sink);
  s.finish(sink);
  ASSERT_EQ(got.size(), 2u) << "an endless line is cut so memory stays bounded";
  EXPECT_EQ(got[1].size(), 5u);
}

}  // namespace
}  // namespace ks::helper
