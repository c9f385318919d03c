// The embedded tunnel on virtual time: the proxy chooser, the proxy list, the minimal
// configuration and the choice of the fastest proxy that reaches the panel.
#include "platform/runtime/runtime.h"
#include "tests/support/state_test.h"
#include "verdane/common/panel/embedded_proxy.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::panel;

namespace {

class EmbeddedProxyTest : public kstest::StateTest {
 protected:
  AppProxyState state{true, false, false, 7890};
  std::map<std::pair<QString, QString>, int> delays;  // (name, url) -> ms; absent: the call fails
  QStringList calls;
  std::optional<Json> ranConfig;
  QString selectAnswer;
  bool userProxyRunning = false;

  EmbeddedProxyHooks hooks() {
    EmbeddedProxyHooks h;
    h.appProxyState = [this] { return state; };
    h.runEmbeddedProxy = [this](std::function<QCoro::Task<bool>()> task) -> QCoro::Task<bool> {
      if (userProxyRunning) co_return false;
      co_return co_await task();
    };
    h.ensureRuntime = [this](Json config, QString, QString) -> QCoro::Task<> {
      ranConfig = config;
      co_return;
    };
    h.testDelay = [this](QString name, QString url, int) -> QCoro::Task<std::optional<int>> {
      calls << name + "@" + url;
      auto it = delays.find({name, url});
      if (it == delays.end()) throw StateError("delay test failed");
      int d = it->second;
      co_return d;
    };
    h.changeProxy = [this](QString group, QString name) -> QCoro::Task<QString> {
      calls << "select " + group + "/" + name;
      QString a = selectAnswer;
      co_return a;
    };
    return h;
  }
  template <class T>
  rt::Future<T> start(QCoro::Task<T> task) {
    auto f = rt::toFuture(std::move(task));
    loop->runUntilIdle();
    return f;
  }
  static QList<Json> proxies(const char* text) {
    QList<Json> out;
    for (const Json& p : parseJson(std::string_view(text))) out << p;
    return out;
  }
};

TEST_F(EmbeddedProxyTest, ChooserRoutesByTunnelThenUserProxy) {
  EmbeddedProxyService svc(hooks());
  struct Case {
    AppProxyState state;
    QString url, proxy;
  } cases[] = {
      {{true, true, false, 7890}, "https://p.example/x", "PROXY localhost:7890"},
      {{true, true, true, 7890}, "https://p.example/x", "DIRECT"},  // suspended on an excluded network
      {{false, true, false, 7890}, "https://p.example/x", "DIRECT"},  // start-up not finished
      {{true, true, false, 7890}, "http://127.0.0.1:5/x", "DIRECT"},
  };
  for (const Case& c : cases) {
    state = c.state;
    EXPECT_EQ(svc.findProxy(QUrl(c.url)), c.proxy) << c.url.toStdString();
  }
  state = {true, true, true, 7890};
  EXPECT_FALSE(svc.isRoutingThroughMixedPort());
}

TEST_F(EmbeddedProxyTest, ProxyListKeepsFirstNamedTypedEntries) {
  const QList<Json> kept = normalizeEmbeddedProxies(
      proxies(R"([{"name":"a","type":"ss"},{"name":"a","type":"vmess"},{"name":"b"},{"name":"c","type":"trojan"}])"));
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(kept[0].dump(), R"({"name":"a","type":"ss"})");
  EXPECT_EQ(kept[1]["name"], "c");
  EXPECT_THROW(normalizeEmbeddedProxies(proxies(R"([1])")), FormatError);
  EXPECT_EQ(embeddedProxyConfig(kept, {"a", "c"}).dump(),
            R"({"mixed-port":7892,"allow-lan":false,"mode":"global","log-level":"silent","ipv6":true,)"
            R"("tcp-concurrent":true,"unified-delay":true,"external-controller":"",)"
            R"("proxies":[{"name":"a","type":"ss"},{"name":"c","type":"trojan"}],)"
            R"("proxy-groups":[{"name":"GLOBAL","type":"select","proxies":["a","c"]}],"rules":["MATCH,GLOBAL"]})");
}

TEST_F(EmbeddedProxyTest, FastestOnTheDefaultUrlWhenThePanelUrlFails) {
  EmbeddedProxyService svc(hooks());
  const QString def = QStringLiteral("http://cp.cloudflare.com/generate_204");
  delays[{"a", def}] = 300;
  delays[{"b", def}] = 120;
  delays[{"c", def}] = 120;
  auto f = start(svc.enableWithProxies(proxies(R"([{"name":"a","type":"ss"},{"name":"b","type":"ss"},{"name":"c","type":"ss"}])"),
                                       "https://p.example/api/v1/guest/comm/config"));
  ASSERT_TRUE(f.get());
  EXPECT_TRUE(svc.enabled());
  EXPECT_EQ(calls.last(), "select GLOBAL/b");  // equal delays: the earlier name stays
  EXPECT_EQ(svc.findProxy(QUrl("https://p.example")), "PROXY localhost:7892");
  EXPECT_EQ(svc.findProxy(QUrl("http://127.0.0.1:1")), "DIRECT");
}

TEST_F(EmbeddedProxyTest, RefusedOrFruitlessEnablingLeavesTheTunnelOff) {
  EmbeddedProxyService svc(hooks());
  const auto list = proxies(R"([{"name":"a","type":"ss"}])");
  userProxyRunning = true;
  EXPECT_FALSE(start(svc.enableWithProxies(list, {})).get());
  EXPECT_FALSE(ranConfig);  // the core is not touched
  userProxyRunning = false;
  delays[{"a", "http://cp.cloudflare.com/generate_204"}] = 0;
  EXPECT_FALSE(start(svc.enableWithProxies(list, {})).get());
  EXPECT_TRUE(ranConfig);
  EXPECT_FALSE(svc.enabled());
  delays[{"a", "http://cp.cloudflare.com/generate_204"}] = 50;
  selectAnswer = "no such proxy";
  EXPECT_FALSE(start(svc.enableWithProxies(list, {})).get());
  EXPECT_FALSE(svc.enabled());
  EXPECT_FALSE(start(svc.enableWithProxies(proxies(R"([{"name":"a"}])"), {})).get());
}

}  // namespace
