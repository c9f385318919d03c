// The live-chat pages over a scripted web view: what they load and put into the page, what they
// keep between visits, their errors and retries, and the launcher's choice.
#include "tests/support/fake_web_platform.h"
#include "platform/base/logger.h"
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/loading.h"
#include "verdane/pages/common/support_views.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/pages/chat/chat_pages.h"
#include "verdane/pages/chat/chat_shared.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/small_shared.h"

#include "tests/verdane/pages/chat/chat_rig.h"
#include "tests/verdane/ui/fake_panel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace ks::pages {
namespace {

using testing::ChatRig;
using testing::en;
using tk::test::byText;

// The Crisp page's scripts: the probe says not set up; the setup answers `setupOk`.
// The page's answers to the Crisp scripts: not started yet, and the set-up injected (its value
// tells whether the host bridge is there), or failing to run at all.
void scriptCrisp(tk::FakeWebSurface& s, bool runs) {
  s.answerScript = [runs](const QString& body) -> Json {
    if (body.contains("return window.crispInitialized")) return false;
    if (body.contains("setupCrisp")) {
      if (!runs) throw StateError(QStringLiteral("the script did not run"));
      return true;
    }
    return nullptr;
  };
}

TEST(ChatRules, AddressesKeysAndTypes) {
  struct Url { const char* url; bool ok; } urls[] = {{"https://chat.example.com/widget", true}, {"http://chat.example.com/", false},
                                                     {"http://127.0.0.1:4100/chat/embed/", true}, {"http://localhost:9/", true},
                                                     {"http://[::1]:9/", true}, {"ftp://chat.example.com/", false}, {"https:///x", false}};
  for (const auto& u : urls) EXPECT_EQ(chatAddressAllowed(QUrl(u.url)), u.ok) << u.url;
  // No user: the key ends in the encoding of "site|".
  EXPECT_EQ(crispCacheKey("site", ""), "crisp_chat_state_" + QString::fromLatin1(QByteArray("site|").toBase64(QByteArray::Base64UrlEncoding)));
  EXPECT_EQ(chatwootCacheKey("https://cw.example", "tok", "anonymous"),
            "chatwoot_conversation_" + QString::fromLatin1(QByteArray("https://cw.example|tok|anonymous").toBase64(QByteArray::Base64UrlEncoding)));
  struct Mime { const char* name; const char* type; } mimes[] = {{"a.JPG", "image/jpeg"}, {"b.png", "image/png"}, {"c.pdf", "application/pdf"},
                                                                 {"d.tiff", "application/octet-stream"}, {"noext", "application/octet-stream"}};
  for (const auto& m : mimes) EXPECT_EQ(chatMimeType(m.name), m.type) << m.name;
  EXPECT_FALSE(chatStateFrom(QString("[1,2]")));
  EXPECT_FALSE(chatStateFrom(QString("not json")));
  EXPECT_TRUE(chatStateFrom(QString("{\"localStorage\":{}}")));
  struct Loc { const char* tag; const char* chat; } locs[] = {{"zh_Hant_TW", "zh_CN"}, {"zh-TW", "zh_TW"}, {"fr", "en"}, {"ja_JP", "ja"}, {"", "en"}};
  for (const auto& l : locs) EXPECT_EQ(chatwootLocale(l.tag), l.chat) << l.tag;
}

// The chat opens in the locale the app's texts were loaded for, its script included.
TEST(ChatRules, TheChatLocaleIsTheLoadedLocalesTag) {
  struct Case { AppLocale locale; const char* chat; } cases[] = {
      {AppLocale(QStringLiteral("en")), "en"},
      {AppLocale(QStringLiteral("zh")), "zh_CN"},
      {AppLocale(QStringLiteral("zh"), QStringLiteral("TW")), "zh_TW"},
      {AppLocale::withScript(QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")), "zh_CN"},
      {AppLocale(QStringLiteral("ja")), "ja"},
  };
  for (const Case& c : cases) {
    loadAppLocalizations(c.locale);
    EXPECT_EQ(chatwootLocaleNow(), c.chat) << c.locale.toString().toStdString();
  }
  loadAppLocalizations(AppLocale(QStringLiteral("en")));
}

TEST(ChatRules, FileSelectionAnswersThePage) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Shot.PNG");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\x89PNG-bytes");
  f.close();
  auto pick = [](std::optional<QUrl> chosen) -> ChatFilePicker {
    return [chosen](QStringList extensions) -> QCoro::Task<std::optional<QUrl>> {
      EXPECT_EQ(extensions, (QStringList{"jpg", "jpeg", "png", "gif", "webp", "bmp", "pdf"}));
      co_return chosen;
    };
  };
  tk::test::Tester t({10, 10});
  auto answer = [&](ChatFilePicker p) {
    auto f = rt::toFuture(selectChatFile(std::move(p), "chat: "));
    t.loop().runUntilIdle();
    return f.get();
  };
  Json ok = answer(pick(QUrl::fromLocalFile(path)));
  EXPECT_EQ(ok["success"], true);
  EXPECT_EQ(ok["fileName"], "Shot.PNG");
  EXPECT_EQ(ok["mimeType"], "image/png");
  EXPECT_EQ(ok["fileSize"], 10);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(ok["fileData"].get<std::string>())), QByteArray("\x89PNG-bytes"));
  EXPECT_EQ(answer(pick(std::nullopt)), (Json{{"success", false}}));
  EXPECT_EQ(answer(pick(QUrl("https://example.com/a.png"))), (Json{{"success", false}}));
  Json failed = answer(pick(QUrl::fromLocalFile(dir.filePath("gone.pdf"))));
  EXPECT_EQ(failed["success"], false);
  EXPECT_TRUE(failed.contains("error"));
}

TEST(ChatRules, SessionDataOfTheSubscription) {
  Json bare = crispSessionData(std::nullopt, "1.2.3", "Never");
  EXPECT_EQ(bare, (Json{{"platform", "Windows"}, {"app_version", "1.2.3"}}));
  SubscribeInfo s;
  s.plan.id = 7;
  s.plan.name = "Pro";
  s.transferEnable = 0;
  Json d = crispSessionData(s, "1.2.3", "Never");
  EXPECT_EQ(d["plan_id"], "7");
  EXPECT_EQ(d["expired_at"], "Never");
  EXPECT_EQ(d["usage_percentage"], "0.00%");
  EXPECT_FALSE(d.contains("reset_day"));
}

TEST(CrispChat, KeepsTheConversationAcrossTwoOpenings) {
  ChatRig rig(" site-1 ");
  UserInfo user;
  user.email = "ann@example.com";
  rig.show(tk::mk<CrispChatPage>(user, std::nullopt));
  auto page = rig.web.last();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->config.url.path(), "/chat/embed/");
  // Its own scheme, served by no handler, is declared to the engine before any page is shown.
  EXPECT_EQ(page->config.settings.customSchemes, QStringList{"crisp"});
  EXPECT_TRUE(tk::declaredWebSchemes().contains("crisp"));
  EXPECT_TRUE(page->config.initialScripts.value(0).contains("_crispXhrPatched"));
  for (const char* h : {"UploadInfo", "onLoad", "onAgentMessage", "persistChatState", "selectFile"}) EXPECT_EQ(page->handlers.count(h), 1u) << h;
  EXPECT_TRUE(rig.t.exists(tk::test::bySemanticsLabel(en().onlineCustomerService())));
  // Loading: the white cover; then the chat reports itself ready.
  EXPECT_TRUE(rig.t.exists(tk::test::bySemanticsLabel(en().loading())));
  rig.save("chat-crisp-loading");
  scriptCrisp(*page, true);
  page->finishLoad();
  rig.settle();
  ASSERT_EQ(page->scripts.size(), 2u);
  EXPECT_TRUE(page->scripts[1].contains("\"webid\":\"site-1\""));
  EXPECT_TRUE(page->scripts[1].contains("\"state_cache\":{}"));
  page->call("onLoad");
  rig.settle();
  EXPECT_FALSE(rig.t.exists(tk::test::bySemanticsLabel(en().loading())));
  auto info = page->call("UploadInfo");
  rig.settle();
  EXPECT_EQ(parseJson(info.get().get<std::string>())["email"], "ann@example.com");

  // The page stores snapshots; closing asks for a last one.
  page->call("persistChatState", Json::array({Json{{"localStorage", {{"crisp-client/session", "s1"}}}, {"updatedAt", 1}}}));
  page->call("persistChatState", Json::array({"not an object"}));
  rig.settle();
  const QString key = crispCacheKey("site-1", "ann@example.com");
  ASSERT_EQ(rig.store.values.count(key), 1u);
  page->answerScript = [](const QString& body) -> Json {
    if (body.contains("kestrovaSnapshot()")) return Json{{"localStorage", {{"crisp-client/session", "s2"}}}, {"crispTokenId", "tok"}, {"updatedAt", 2}};
    return nullptr;
  };
  page.reset();
  rig.hide();
  EXPECT_EQ(rig.web.alive(), 0);
  EXPECT_TRUE(rig.store.values[key].contains("\"s2\""));

  // Opened again: the stored state goes back into the page before the chat client starts.
  rig.show(tk::mk<CrispChatPage>(user, std::nullopt));
  auto again = rig.web.last();
  ASSERT_TRUE(again);
  scriptCrisp(*again, true);
  again->finishLoad();
  rig.settle();
  ASSERT_EQ(again->scripts.size(), 2u);
  EXPECT_TRUE(again->scripts[1].contains("\"state_cache\":{\"localStorage\":{\"crisp-client/session\":\"s2\"},\"crispTokenId\":\"tok\""));
}

// The chat starts inside the page without the app waiting for it: a start that fails there (the
// client script does not load) leaves the loading cover, with no error view and no restart.
TEST(CrispChat, AStartThatFailsInThePageLeavesTheCover) {
  ChatRig rig;
  rig.show(tk::mk<CrispChatPage>(std::nullopt, std::nullopt));
  auto page = rig.web.last();
  ASSERT_TRUE(page);
  page->answerScript = [](const QString& body) -> Json {
    if (body.contains("setupCrisp")) {
      EXPECT_TRUE(body.contains("throw new Error('Crisp initialization failed')"));
    }
    return false;  // not started, and no bridge in the page
  };
  page->finishLoad();
  rig.settle();
  ASSERT_EQ(page->scripts.size(), 2u);
  EXPECT_TRUE(rig.t.exists(tk::test::bySemanticsLabel(en().loading())));
  EXPECT_FALSE(rig.hasText(en().loadingFailed()));
  rig.advance(20000);
  EXPECT_EQ(rig.web.surfaces.size(), 1u);
  EXPECT_TRUE(rig.t.exists(tk::test::bySemanticsLabel(en().loading())));
}

TEST(CrispChat, AScriptThatCannotRunReachesTheErrorViewUntilTheRestartsAreSpent) {
  ChatRig rig;
  rig.show(tk::mk<CrispChatPage>(std::nullopt, std::nullopt));
  int created = int(rig.web.surfaces.size());
  ASSERT_EQ(created, 1);
  auto fail = [&] {
    auto page = rig.web.last();
    ASSERT_TRUE(page);
    scriptCrisp(*page, false);
    page->finishLoad();
    rig.settle();
  };
  fail();
  EXPECT_TRUE(rig.hasText("加载失败: the script did not run"));
  EXPECT_TRUE(rig.hasText(en().retryWithCount(2, 3)));
  rig.save("chat-crisp-error");
  // Automatic retries after 2, 4 and 6 s, each a new page.
  for (int n = 1; n <= 3; ++n) {
    rig.advance(2000 * n - 400);
    EXPECT_EQ(int(rig.web.surfaces.size()), n) << n;
    rig.advance(500);
    EXPECT_EQ(int(rig.web.surfaces.size()), n + 1) << n;
    fail();
  }
  rig.advance(20000);
  EXPECT_EQ(int(rig.web.surfaces.size()), 4);
  // After the automatic ones the view stays without a button until the page is closed.
  EXPECT_TRUE(rig.hasText("加载失败: the script did not run"));
  EXPECT_FALSE(rig.t.exists(tk::test::byType<tessel::FilledButton>()));
  rig.save("chat-crisp-error-final");
  rig.advance(20000);
  EXPECT_EQ(int(rig.web.surfaces.size()), 4);
}

// The button offered before the restarts are spent starts the count again from 0.
TEST(CrispChat, RetryBeforeTheRestartsAreSpentStartsAfresh) {
  ChatRig rig;
  rig.show(tk::mk<CrispChatPage>(std::nullopt, std::nullopt));
  auto page = rig.web.last();
  ASSERT_TRUE(page);
  scriptCrisp(*page, false);
  page->finishLoad();
  rig.settle();
  ASSERT_TRUE(rig.hasText(en().retryWithCount(2, 3)));
  rig.t.tap(byText(en().retryWithCount(2, 3)));
  rig.settle();
  EXPECT_EQ(int(rig.web.surfaces.size()), 2);
  EXPECT_TRUE(rig.t.exists(tk::test::bySemanticsLabel(en().loading())));
  page = rig.web.last();
  ASSERT_TRUE(page);
  scriptCrisp(*page, false);
  page->finishLoad();
  rig.settle();
  EXPECT_TRUE(rig.hasText(en().retryWithCount(2, 3)));
}

// Without a website id in the held configuration the page fetches it: the fetched id, or the
// fetch's own failure, or "no found subscription" when that has none either.
TEST(CrispChat, AMissingWebsiteIdIsFetched) {
  struct Case {
    const char* name;
    bool withPanel;
    QString fetched;
    std::exception_ptr failure;
    QString error;  // empty: the chat opens with site-2
  } cases[] = {
      {"no panel", false, {}, {}, en().loadingFailed() + ": " + en().noFoundSubscription()},
      {"fetched blank", true, "  ", {}, en().loadingFailed() + ": " + en().noFoundSubscription()},
      {"fetch failed", true, {}, std::make_exception_ptr(StateError("Cannot reach the panel")), en().loadingFailed() + ": Cannot reach the panel"},
      {"fetched", true, " site-2 ", {}, {}},
  };
  for (const Case& c : cases) {
    ks::testing::FakePanel panel;
    panel.fetchedConfig.crisp = c.fetched;
    panel.configFailure = c.failure;
    ChatRig rig("   ", {800, 640}, c.withPanel ? &panel : nullptr);
    rig.show(tk::mk<CrispChatPage>(std::nullopt, std::nullopt));
    EXPECT_EQ(panel.configFetches, c.withPanel ? 1 : 0) << c.name;
    if (c.error.isEmpty()) {
      auto page = rig.web.last();
      ASSERT_TRUE(page) << c.name;
      scriptCrisp(*page, true);
      page->finishLoad();
      rig.settle();
      ASSERT_EQ(page->scripts.size(), 2u) << c.name;
      EXPECT_TRUE(page->scripts[1].contains("\"webid\":\"site-2\"")) << c.name;
      continue;
    }
    EXPECT_TRUE(rig.hasText(c.error)) << c.name;
    EXPECT_EQ(rig.web.surfaces.size(), 0u) << c.name;
    if (!c.withPanel) rig.save("chat-crisp-no-id");
  }
}

// The chat's session data names the app's version as the package information holds it.
TEST(CrispChat, TheSessionDataCarriesThePackagesVersion) {
  GlobalState global;
  PackageInfo info;
  info.version = "9.8.7";
  global.setPackageInfo(info);
  ChatRig rig("site-1", {800, 640}, nullptr, &global);
  rig.show(tk::mk<CrispChatPage>(std::nullopt, std::nullopt));
  auto page = rig.web.last();
  ASSERT_TRUE(page);
  scriptCrisp(*page, true);
  page->finishLoad();
  rig.settle();
  ASSERT_EQ(page->scripts.size(), 2u);
  EXPECT_TRUE(page->scripts[1].contains("\"app_version\":\"9.8.7\"")) << page->scripts[1].toStdString();
}

TEST(CrispChat, AMissingRuntime) {
  ChatRig rig;
  rig.web.engineRuns = false;
  rig.show(tk::mk<CrispChatPage>(std::nullopt, std::nullopt));
  EXPECT_TRUE(rig.hasText(en().webView2NotInstalled()));
  {
    // The download button carries its download glyph.
    auto found = rig.t.elements(tk::test::ancestor(byText(en().downloadWebView2()), tk::test::byType<tessel::FilledButton>()));
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(static_cast<const tessel::FilledButton&>(found.front()->view()).icon);
  }
  rig.save("chat-runtime-missing");
  // Only the button asks again.
  rig.web.engineRuns = true;
  rig.t.tap(byText(en().iHaveInstalledRetry()));
  rig.settle();
  EXPECT_EQ(rig.web.asked, 2);
  EXPECT_FALSE(rig.hasText(en().webView2NotInstalled()));
}

TEST(ChatwootChat, ResumesTheConversationAndCountsOnlyTheWidgetsMessages) {
  ChatRig rig;
  UserInfo user;
  user.email = "ann@example.com";
  // Chatted before signing in: the anonymous conversation is taken up.
  rig.store.values[chatwootCacheKey("https://cw.example.com", "web-tok", "anonymous")] = "conv-anon-1";
  rig.show(tk::mk<ChatwootChatPage>("https://cw.example.com", "web-tok", user, std::nullopt));
  auto page = rig.web.last();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->config.url.toString(), "https://cw.example.com/widget?website_token=web-tok&locale=en&cw_conversation=conv-anon-1");
  EXPECT_EQ(page->config.environment->folder(), rig.dataDir.path() + "/chatwoot_webview2");
  EXPECT_TRUE(page->config.initialScripts.value(0).startsWith("window.ReactNativeWebView = window.ReactNativeWebView || {"));
  rig.save("chat-chatwoot-loading");
  // The cover's "Loading…" stands 16 below its spinner.
  const tk::test::Finder spinner = tk::test::byType<tessel::ActivityIndicator>();
  ASSERT_TRUE(rig.t.exists(spinner));
  EXPECT_DOUBLE_EQ(rig.t.globalRect(byText(en().loading())).top - rig.t.globalRect(spinner).bottom, 16);
  page->finishLoad();
  rig.settle();
  ASSERT_GE(page->scripts.size(), 2u);
  const QString bridge = page->scripts[0];
  EXPECT_TRUE(bridge.contains("var WIDGET_ORIGIN = \"https://cw.example.com\""));
  EXPECT_TRUE(bridge.contains("e.origin !== WIDGET_ORIGIN"));
  EXPECT_TRUE(bridge.contains("set-user") && bridge.contains("ann@example.com"));
  EXPECT_FALSE(rig.t.exists(tk::test::bySemanticsLabel(en().loading())));
  // A token the page reveals is kept under the user's key.
  page->call("persistConversationToken", Json::array({"conv-ann-2"}));
  page->call("persistConversationToken", Json::array({""}));
  rig.settle();
  EXPECT_EQ(rig.store.values[chatwootCacheKey("https://cw.example.com", "web-tok", "ann@example.com")], "conv-ann-2");
  // A page that leaves the chat's origin: a web address opens in the system browser at once, any
  // other scheme once the user saw the whole address and said go.
  page->events.onOpenOutside(QUrl("https://help.example.com/article"));
  rig.settle();
  EXPECT_FALSE(rig.t.exists(byText(en().go())));
  EXPECT_EQ(rig.opened, QList<QUrl>{QUrl("https://help.example.com/article")});
  page->events.onOpenOutside(QUrl("mailto:help@example.com"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("mailto:help@example.com"));
  rig.t.tap(byText(en().go()));
  rig.settle();
  EXPECT_EQ(rig.opened, (QList<QUrl>{QUrl("https://help.example.com/article"), QUrl("mailto:help@example.com")}));
  // The second token search runs 1.2 s later.
  const size_t scripts = page->scripts.size();
  rig.advance(1300);
  EXPECT_EQ(page->scripts.size(), scripts + 1);
}

// The bridge takes the messages whose origin is the widget page's own, as the browser writes it:
// no port of the scheme's own, no user information, an IPv6 host in brackets.
TEST(ChatwootChat, TheWidgetOriginIsTheOneThePageReports) {
  const struct { const char* base; const char* origin; } cases[] = {
      {"https://cw.example.com", "https://cw.example.com"},
      {"https://cw.example.com:443/", "https://cw.example.com"},
      {"http://cw.example.com:80", "http://cw.example.com"},
      {"https://cw.example.com:8443/app", "https://cw.example.com:8443"},
      {"https://agent:secret@cw.example.com", "https://cw.example.com"},
      {"http://[2001:db8::1]:3000", "http://[2001:db8::1]:3000"},
      {"HTTPS://CW.Example.com", "https://cw.example.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(chatwootWidgetOrigin(c.base), QString(c.origin)) << c.base;
  // The page's bridge is built with it.
  ChatRig rig;
  rig.show(tk::mk<ChatwootChatPage>("https://cw.example.com:443", "web-tok", std::nullopt, std::nullopt));
  auto page = rig.web.last();
  ASSERT_TRUE(page);
  page->finishLoad();
  rig.settle();
  ASSERT_FALSE(page->scripts.empty());
  EXPECT_TRUE(page->scripts[0].contains("var WIDGET_ORIGIN = \"https://cw.example.com\"")) << page->scripts[0].left(200).toStdString();
}

TEST(ChatwootChat, ReloadsThreeTimesThenShowsTheError) {
  ChatRig rig;
  rig.show(tk::mk<ChatwootChatPage>("https://cw.example.com", "web-tok", std::nullopt, std::nullopt));
  auto page = rig.web.last();
  ASSERT_TRUE(page);
  page->failLoad("other", "not the main frame", false);
  rig.advance(10000);
  EXPECT_EQ(page->reloads, 0);
  for (int n = 1; n <= 3; ++n) {
    page->failLoad("connection", "refused");
    rig.advance(2000 * n + 100);
    EXPECT_EQ(page->reloads, n);
  }
  page->failLoad("connection", "refused");
  rig.settle();
  EXPECT_TRUE(rig.hasText(en().loadingFailed() + ": refused"));
  rig.save("chat-chatwoot-error");
  // Retry: a new chat view.
  rig.t.tap(byText(en().retry(), true));
  rig.settle();
  EXPECT_NE(rig.web.last(), page);
}

TEST(SalesmartlyChat, RestartsKeepTheirCountAndTheStateComesBack) {
  ChatRig rig;
  const QString address = "https://chat.example.com/room?id=1";
  rig.store.values[buildCustomerServiceCacheKey(address, std::nullopt)] = "{\"localStorage\":{\"sales-id\":\"x1\"},\"updatedAt\":1}";
  rig.show(tk::mk<SalesmartlyChatPage>(address, std::nullopt));
  auto page = rig.web.last();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->config.url.toString(), address);
  for (const char* h : {"onLoad", "selectFile", "persistChatState"}) EXPECT_EQ(page->handlers.count(h), 1u) << h;
  page->answerScript = [](const QString& body) -> Json { return body.contains("return window._salesmartly") ? Json(false) : Json(true); };
  page->finishLoad();
  rig.settle();
  ASSERT_EQ(page->scripts.size(), 2u);
  EXPECT_TRUE(page->scripts[1].contains("})({\"localStorage\":{\"sales-id\":\"x1\"},\"updatedAt\":1});"));
  EXPECT_FALSE(rig.t.exists(tk::test::bySemanticsLabel(en().loading())));

  // Errors: restarts after 2, 4 and 6 s, then the error view stays, without a button.
  auto failCurrent = [&] {
    auto p = rig.web.last();
    ASSERT_TRUE(p);
    p->failLoad("connection", "refused");
    rig.settle();
  };
  failCurrent();
  EXPECT_TRUE(rig.hasText("加载错误 (connection): refused"));
  rig.save("chat-salesmartly-error");
  for (int n = 1; n <= 3; ++n) {
    const size_t before = rig.web.surfaces.size();
    rig.advance(2000 * n + 100);
    EXPECT_EQ(rig.web.surfaces.size(), before + 1) << n;
    failCurrent();
  }
  const size_t before = rig.web.surfaces.size();
  rig.advance(20000);
  EXPECT_EQ(rig.web.surfaces.size(), before);
  EXPECT_TRUE(rig.hasText("加载错误 (connection): refused"));
  EXPECT_FALSE(rig.t.exists(tk::test::byType<tessel::FilledButton>()));
}

// The Chatwoot and SaleSmartly pages open the operator's address as it is written: plain http on
// any host, and for SaleSmartly an address without a scheme too.
TEST(ChatPages, ChatwootAndSalesmartlyOpenTheOperatorsAddressAsWritten) {
  for (const char* address : {"http://chat.example.com/", "chat.example.com/sales", "http://127.0.0.1:4100/sales/"}) {
    ChatRig rig;
    rig.show(tk::mk<SalesmartlyChatPage>(address, std::nullopt));
    ASSERT_EQ(rig.web.surfaces.size(), 1u) << address;
    EXPECT_EQ(rig.web.last()->config.url, QUrl(address)) << address;
    EXPECT_FALSE(rig.hasText(en().loadingFailed())) << address;
  }
  for (const char* base : {"http://cw.example.com", "https://cw.example.com"}) {
    ChatRig cw;
    cw.show(tk::mk<ChatwootChatPage>(base, "web-tok", std::nullopt, std::nullopt));
    ASSERT_EQ(cw.web.surfaces.size(), 1u) << base;
    EXPECT_EQ(cw.web.last()->config.url.toString(), QString(base) + "/widget?website_token=web-tok&locale=en") << base;
    EXPECT_FALSE(cw.hasText(en().loadingFailed())) << base;
  }
}

TEST(ChatPages, TheConfigurationPicksThePage) {
  struct Case { const char* crisp; bool page; const char* banner; } cases[] = {
      {"site-1", true, nullptr}, {"chatwoot://cw.example.com/tok", true, nullptr}, {"chatwoot://cw.example.com", false, "chatwoot"},
      {"salesmartly://https://chat.example.com/x", true, nullptr}, {"salesmartly://", false, "salesmartly"}, {"", false, nullptr}};
  for (const auto& k : cases) {
    ChatRig rig(k.crisp);
    rig.show(tk::mk<tk::SizedBox>(10, 10));
    tk::BuildContext& ctx = rig.nav->currentState()->context();
    EXPECT_EQ(customerServicePage(ctx, std::nullopt, std::nullopt) != nullptr, k.page) << k.crisp;
  }
}

TEST(ChatPages, OpeningWithoutAChatShowsWhereHelpComesFrom) {
  for (const char* crisp : {"", "   "}) {
    ChatRig rig(crisp);
    rig.show(tk::mk<tk::SizedBox>(10, 10));
    openCustomerService(rig.nav->currentState()->context());
    rig.settle();
    EXPECT_TRUE(rig.hasText(en().onlineCustomerServiceDesc())) << '"' << crisp << '"';
    EXPECT_FALSE(rig.hasText(en().onlineCustomerService())) << '"' << crisp << '"';
  }
}

// Each chat page stands in the page frame on white, also beside the Crisp chat's narrower column.
TEST(ChatPages, StandInAWhitePageFrame) {
  struct Case {
    const char* name;
    std::function<tk::ViewPtr()> page;
  } cases[] = {
      {"crisp", [] { return tk::mk<CrispChatPage>(std::nullopt, std::nullopt); }},
      {"chatwoot", [] { return tk::mk<ChatwootChatPage>("https://cw.example.com", "web-tok", std::nullopt, std::nullopt); }},
      {"salesmartly", [] { return tk::mk<SalesmartlyChatPage>("https://chat.example.com/room?id=1", std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatRig rig;
    rig.show(c.page());
    auto frames = rig.t.elements(tk::test::byType<widgets::PageFrame>());
    ASSERT_EQ(frames.size(), 1u);
    auto* frame = dynamic_cast<const widgets::PageFrame*>(&frames.front()->view());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->background, std::optional<tk::Color>(tk::colors::white));
    const QImage img = rig.t.renderToImage();
    EXPECT_EQ(tk::test::pixelAt(img, {10, 600}), tk::colors::white);
  }
}

}  // namespace
}  // namespace ks::pages
