// The chats on the real engine against the stand-in's chat service: a Crisp conversation goes on
// after the page is closed and opened again, even in a browser that forgot its storage, and the
// Chatwoot bridge counts only the widget's own messages.
#include "platform/toolkit/webview/web_engine.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "tests/verdane/pages/chat/chat_rig.h"
#include "verdane/pages/chat/chat_pages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace ks::pages {
namespace {

// The engine works in real time, the page on the rig's clock: both are run until `done` holds.
bool runUntil(testing::ChatRig& rig, const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    rig.t.loop().runUntilIdle();
    rig.t.pump(tk::Duration(std::chrono::milliseconds(16)));
  }
  return true;
}

QString session(const testing::MapStore& store, const QString& key) {
  auto it = store.values.find(key);
  if (it == store.values.end()) return {};
  auto state = chatStateFrom(it->second);
  if (!state) return {};
  return toQ((*state)["localStorage"].value("crisp-client/session/site-1", std::string()));
}

TEST(ChatEndToEnd, ACrispChatKeepsItsConversationAcrossTwoOpenings) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  qputenv("KESTROVA_CRISP_EMBED_URL", (standin.httpOrigin() + "/chat/embed/").toUtf8());
  qputenv("KESTROVA_CRISP_LOADER_URL", (standin.httpOrigin() + "/crisp/l.js").toUtf8());
  testing::ChatRig rig;
  rig.realEngine = true;
  UserInfo user;
  user.email = "ann@example.com";
  const QString key = crispCacheKey("site-1", user.email);

  rig.show(tk::mk<CrispChatPage>(user, std::nullopt));
  ASSERT_TRUE(runUntil(rig, [&] { return !session(rig.store, key).isEmpty(); }));
  const QString first = session(rig.store, key);
  ASSERT_TRUE(runUntil(rig, [&] { return !rig.t.exists(tk::test::bySemanticsLabel(testing::en().loading())); }));
  rig.hide();

  // A browser without the page's storage: only what the app kept can bring the conversation back.
  {
    tk::WebViewConfig c;
    c.url = QUrl(standin.httpOrigin() + "/chat/embed/");
    bool loaded = false;
    tk::WebViewEvents e;
    e.onLoadStop = [&](const QUrl&) { loaded = true; };
    auto clear = tk::qtWebPlatform().create(c, e);
    ASSERT_TRUE(runUntil(rig, [&] { return loaded; }));
    auto cleared = clear->runScript("localStorage.clear(); sessionStorage.clear(); return localStorage.length;");
    ASSERT_TRUE(runUntil(rig, [&] { return cleared.isDone(); }));
    EXPECT_EQ(cleared.get(), 0);
  }

  const QString stored = rig.store.values[key];
  rig.show(tk::mk<CrispChatPage>(user, std::nullopt));
  // The new snapshot the page stores after it started names the same conversation.
  ASSERT_TRUE(runUntil(rig, [&] { return rig.store.values[key] != stored && !session(rig.store, key).isEmpty(); }));
  EXPECT_EQ(session(rig.store, key), first);
  auto seen = QJsonDocument::fromJson(standin.request("GET", standin.httpOrigin() + "/_web").body).object();
  EXPECT_EQ(seen["conversations"].toObject().size(), 1);
  rig.hide();
}

TEST(ChatEndToEnd, TheChatwootBridgeCountsOnlyTheWidgetsOwnMessages) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  testing::ChatRig rig;  // for its clock; the page runs on the real engine
  tk::WebViewConfig c;
  c.url = QUrl(standin.httpOrigin() + "/chat/embed/");
  bool loaded = false;
  tk::WebViewEvents e;
  e.onLoadStop = [&](const QUrl&) { loaded = true; };
  auto page = tk::qtWebPlatform().create(c, e);
  QStringList tokens;
  page->addHandler("persistConversationToken", [&](Json args) -> QCoro::Task<Json> {
    tokens << toQ(args.at(0).get<std::string>());
    co_return Json();
  });
  ASSERT_TRUE(runUntil(rig, [&] { return loaded; }));
  auto run = [&](const QString& body) {
    auto f = page->runScript(body);
    EXPECT_TRUE(runUntil(rig, [&] { return f.isDone(); }));
    return f.isDone() && !f.hasError() ? f.get() : Json();
  };
  run(chatwootBridgeScript(standin.httpOrigin(), "window.__userScriptRan = true;"));
  // A frame of another origin posts a "loaded" event with its own token: not counted.
  run(R"(var f = document.createElement('iframe');
f.src = 'data:text/html,<script>parent.postMessage(' + JSON.stringify('chatwoot-widget:' + JSON.stringify({ event: 'loaded', config: { authToken: 'frame-token' } })) + ', "*")</script>';
document.body.appendChild(f);
await new Promise(function (r) { f.onload = r; });
await new Promise(function (r) { setTimeout(r, 300); });
return true;)");
  EXPECT_TRUE(tokens.isEmpty());
  EXPECT_EQ(run("return window.__userScriptRan === true;"), false);
  // The widget's own message counts, once.
  run(R"(window.postMessage('chatwoot-widget:' + JSON.stringify({ event: 'loaded', config: { authToken: 'widget-token' } }), '*');
await new Promise(function (r) { setTimeout(r, 500); });
return true;)");
  ASSERT_TRUE(runUntil(rig, [&] { return !tokens.isEmpty(); }));
  EXPECT_EQ(tokens, QStringList{"widget-token"});
  EXPECT_EQ(run("return window.__userScriptRan === true;"), true);
  page.reset();
}

}  // namespace
}  // namespace ks::pages

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Test machines may lack the namespaces the engine's sandbox needs.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  tk::prepareWebEngine();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
