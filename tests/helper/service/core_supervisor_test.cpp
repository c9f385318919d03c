#include <gtest/gtest.h>
#include <signal.h>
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
  Response started = f.api->serve(request(verb::post, "/start", f.startBody()));
  ASSERT_EQ(started.result_int(), 200u) << started.body();
  const uint32_t pid = startedPid(started);
  EXPECT_EQ(started.body(), std::string(R"({"sessionId":")") + kSession + R"(","pid":)" + std::to_string(pid) + "}");
  // The core saw only the pipe address, and it ran in its own group with the death signal set.
  EXPECT_TRUE(eventually([&] { return f.logHas(banner()); }));

  Response mismatch = f.api->serve(request(verb::post, "/stop", stopBody(kOtherSession)));
  EXPECT_EQ(mismatch.result_int(), 409u);
  EXPECT_EQ(mismatch.body(),
            std::string(R"({"sessionId":")") + kOtherSession + R"(","stopped":false,"reason":"sessionMismatch"})");
  EXPECT_TRUE(alive(pid));

  Response stopped = f.api->serve(request(verb::post, "/stop", stopBody(kSession)));
  EXPECT_EQ(stopped.result_int(), 200u);
  EXPECT_EQ(stopped.body(), std::string(R"({"sessionId":")") + kSession + R"(","stopped":true})");
  EXPECT_FALSE(alive(pid));
  EXPECT_FALSE(f.cores->running());
}

TEST(CoreSupervision, ANewStartEndsTheCoreOfAnotherSessionFirst) {
  HelperFixture f;
  uint32_t first = startedPid(f.api->serve(request(verb::post, "/start", f.startBody(kOtherSession))));
  Response second = f.api->serve(request(verb::post, "/start", f.startBody(kSession)));
  ASSERT_EQ(second.result_int(), 200u);
  EXPECT_FALSE(alive(first));
  EXPECT_TRUE(alive(startedPid(second)));
  EXPECT_EQ(f.api->serve(request(verb::post, "/stop", stopBody(kOtherSession))).result_int(), 409u);
}

TEST(CoreSupervision, ACoreThatEndsByItselfIsNoticedAndLogged) {
  HelperFixture f;
  f.mode("exit3");
  ASSERT_EQ(f.api->serve(request(verb::post, "/start", f.startBody())).result_int(), 200u);
  EXPECT_TRUE(eventually([&] { return f.logHas("Core exited on its own: exit code: 3"); }));
  EXPECT_FALSE(f.cores->running());
  Response stop = f.api->serve(request(verb::post, "/stop", stopBody(kSession)));
  EXPECT_NE(stop.body().find("notRunning"), std::string::npos);
}

TEST(CoreSupervision, TheRelayKeepsReadingAfterALineThatIsNotUtf8) {
  HelperFixture f;
  f.mode("invalid-utf8");
  ASSERT_EQ(f.api->serve(request(verb::post, "/start", f.startBody())).result_int(), 200u);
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
  Response changed = f.api->serve(request(verb::post, "/start", f.startBody()));
  EXPECT_EQ(changed.result_int(), 409u);
  EXPECT_EQ(changed.body(), R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})");
  EXPECT_TRUE(f.log->lines().empty());
  EXPECT_FALSE(ks::test::fileExists(f.dir / "fake_core.ran"));

  std::filesystem::remove(f.core);
  Response gone = f.api->serve(request(verb::post, "/start", f.startBody()));
  EXPECT_EQ(gone.body(), R"x({"code":"coreVerificationFailed","message":"No such file or directory (os error 2)"})x");
}

TEST(CoreSupervision, ACoreThatCannotBeConfinedIsNeverRun) {
  HelperFixture f([] { return sys::Result<sys::Job>(sys::Job::joiningGroup(0x7ffffff0)); });
  Response res = f.api->serve(request(verb::post, "/start", f.startBody()));
  EXPECT_EQ(res.result_int(), 500u);
  auto j = nlohmann::json::parse(res.body());
  EXPECT_EQ(j["code"], "internalError");
  EXPECT_EQ(j["message"].get<std::string>().rfind("Core confinement failed: ", 0), 0u);
  ASSERT_EQ(f.log->lines().size(), 1u);
  EXPECT_EQ(f.log->lines()[0].rfind("Helper could not confine the Core: ", 0), 0u);
  EXPECT_FALSE(ks::test::fileExists(f.dir / "fake_core.ran"));
  EXPECT_FALSE(f.cores->running());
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
