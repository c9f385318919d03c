// The captcha views over a scripted web view: the pages they load, the tokens their handlers
// take and the dialogs' results.
#include "tests/support/fake_web_platform.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/captcha.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// Checks the captcha pages and views without a browser. The page builders are read as strings,
// while the views and dialogs run over a FakeWebPlatform that records a page's config, handlers
// and scripts. A test plays the service by calling a page's handler with a JSON argument list,
// then pumps frames to see what the form or dialog made of it. Page wraps the tested view in the
// fake platform and a navigator, whose context is what the dialogs are opened from.
TEST(CaptchaPage, AKeyIsTrimmedAndOnlyABlankOneIsEmpty) {
  struct Case { QString raw, key; } cases[] = {
      {"6LcAbc_-09", "6LcAbc_-09"}, {"  0x4AAA  ", "0x4AAA"}, {"   ", ""}, {"a'b", "a'b"}, {"a b", "a b"},
      {"k\";alert(1)//", "k\";alert(1)//"}, {"<k>", "<k>"}, {"ключ", "ключ"}, {"", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(captchaSiteKey(k.raw), k.key) << k.raw.toStdString();
}

TEST(CaptchaPage, EachKindLoadsItsServiceAndHandsTokensToItsHandler) {
  qputenv("KESTROVA_RECAPTCHA_HOST", "http://127.0.0.1:4100/ignored/path");
  qputenv("KESTROVA_TURNSTILE_HOST", "javascript:alert(1)");
  const QString v2 = panelRecaptchaV2Html("key_1");
  EXPECT_TRUE(v2.contains("<script src=\"http://127.0.0.1:4100/recaptcha/api.js\" async defer>"));
  EXPECT_TRUE(v2.contains("var SITE_KEY = \"key_1\";"));
  EXPECT_TRUE(v2.contains("el.className = 'g-recaptcha'"));
  EXPECT_TRUE(v2.contains("function onRcOk(token)"));
  EXPECT_TRUE(v2.contains("callHandler(\"recaptchaToken\", token)"));
  EXPECT_TRUE(v2.contains("padding: 0.5rem; font-family: system-ui;"));
  // A host that is not an http(s) address gives way to the service's own.
  const QString ts = ppanelTurnstileHtml("0x4AAA");
  EXPECT_TRUE(ts.contains("<script src=\"https://challenges.cloudflare.com/turnstile/v0/api.js\" async defer>"));
  EXPECT_TRUE(ts.contains("el.className = 'cf-turnstile'"));
  EXPECT_TRUE(ts.contains("callHandler(\"cfToken\", token)"));
  EXPECT_FALSE(ts.contains("javascript:"));
  const QString v3 = panelRecaptchaV3Html("key_1", " register ");
  // v3 names the key in the script address, where v2 ends at api.js and keeps the key in the page.
  EXPECT_TRUE(v3.contains("http://127.0.0.1:4100/recaptcha/api.js?render=key_1"));
  // The action was passed as " register ", so it is trimmed like a key.
  EXPECT_TRUE(v3.contains("var ACTION = \"register\";"));
  EXPECT_TRUE(v3.contains("function runRecaptcha()"));
  EXPECT_FALSE(v3.contains("padding"));
  // Key and action go into the page as JSON strings that cannot close the script element, and
  // the key into the script address percent-encoded.
  const QString odd = panelRecaptchaV3Html(" k'1\"</script>& ", "a\"</script><b>&");
  EXPECT_TRUE(odd.contains("var SITE_KEY = \"k'1\\\"\\u003c/script\\u003e\\u0026\";"));
  EXPECT_TRUE(odd.contains("var ACTION = \"a\\\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\";"));
  EXPECT_TRUE(odd.contains("api.js?render=k"));
  EXPECT_FALSE(odd.contains("render=k'1\""));
  // The page has two script elements of its own, the service's and the inline one. A third closing
  // tag would mean that the key or the action had ended one early.
  EXPECT_EQ(odd.count("</script>"), 2);
  const QString quoted = ppanelTurnstileHtml("k'1");
  EXPECT_TRUE(quoted.contains("var SITE_KEY = \"k'1\";"));
  EXPECT_EQ(quoted.count("</script>"), 2);
  // The environment belongs to the whole process, so a host left set would change the pages of
  // later tests.
  qunsetenv("KESTROVA_RECAPTCHA_HOST");
  qunsetenv("KESTROVA_TURNSTILE_HOST");
}

namespace {

// The scope in around() is given the address of web, so a Page has to outlive the Tester that
// shows it. The tests declare it first for that reason, as locals are destroyed in reverse order.
struct Page {
  tk::FakeWebPlatform web;
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
  tk::ViewPtr around(tk::ViewPtr child) { return tk::mk<tk::WebPlatformScope>(&web, wt::appAround(std::move(child), tessel::Brightness::light, nav)); }
  // Needs the view from around() to be pumped first, because the key has no state before the
  // navigator is mounted.
  tk::BuildContext& context() { return nav->currentState()->context(); }
};

// What a page hands to a handler, as one JSON array: args({"t1"}) stands for a call with the
// single argument "t1".
ks::Json args(std::initializer_list<ks::Json> a) { return ks::Json(a); }

}  // namespace

TEST(CaptchaInline, HandsEachTokenWhileShownAndLetsGoOfThePageOnRelease) {
  Page p;
  std::vector<QString> tokens;
  Tester t({400, 200});
  // The form: a column with the view for the current key, or nothing.
  tk::ValueNotifier<QString> key(" key_1 ");
  // The builder runs again when key changes, which is how the test swaps the key and finally takes
  // the view away.
  t.pumpView(p.around(tk::mk<tk::ListenableBuilder>(&key, [&](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    tk::Views kids;
    if (!key.value().isEmpty()) kids.push_back(tk::mk<PanelRecaptchaV2Inline>(key.value(), [&](const QString& tok) { tokens.push_back(tok); }));
    return tk::mk<tk::Column>(kids);
  })));
  auto page = p.web.last();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->config.html.contains("var SITE_KEY = \"key_1\";"));
  EXPECT_TRUE(page->config.url.isEmpty());
  EXPECT_TRUE(page->config.settings.transparentBackground);
  // Takes the full 400 of the surface's width at a fixed height of 78.
  EXPECT_EQ(t.renderBox(byType<tk::PlatformViewSlot>())->size, (tk::Size{400, 78}));
  ASSERT_EQ(page->handlers.count("recaptchaToken"), 1u);
  // Two tokens in a row both reach the form; empty or missing ones do not.
  for (ks::Json a : {args({"t1"}), args({""}), ks::Json::array(), args({nullptr}), args({"t2"})}) page->call("recaptchaToken", a);
  t.pump();
  // Five calls, two tokens: the empty string, the empty argument list and the null are dropped
  // without an error, and the view goes on listening after the first token.
  EXPECT_EQ(tokens, (std::vector<QString>{"t1", "t2"}));

  // A new key is a new page; the old one is let go.
  key.setValue("key_2");
  t.pump();
  auto second = p.web.last();
  ASSERT_NE(second, page);
  EXPECT_TRUE(second->config.html.contains("\"key_2\""));
  // The test still holds the old page, so an empty handler map shows that the view unregistered
  // itself and did not merely drop the page.
  EXPECT_TRUE(page->handlers.empty());
  page.reset();
  // With the test's own reference gone, just the page of key_2 is left, so the view kept no hold
  // on the old one.
  EXPECT_EQ(p.web.alive(), 1);

  // Gone from the form: the handler is removed, and the page goes with the view.
  auto kept = std::move(second);
  key.setValue("");
  t.pump();
  // kept holds the page alive so that its state can be read after the view has gone.
  EXPECT_TRUE(kept->handlers.empty());
  EXPECT_EQ(kept->placement, std::nullopt);
  kept.reset();
  EXPECT_EQ(p.web.alive(), 0);
}

// Only a key of blanks shows nothing; any other key, odd characters included, shows its page.
TEST(CaptchaInline, OnlyABlankKeyShowsNothing) {
  struct Case { QString key; bool shown; } cases[] = {{"   ", false}, {"bad key", true}, {"0x4AAA", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    Page p;
    Tester t({400, 200});
    t.pumpView(p.around(tk::mk<tk::Column>(tk::Views{tk::mk<PpanelTurnstileInline>(c.key, [](const QString&) {})})));
    ASSERT_EQ(p.web.surfaces.size(), c.shown ? 1u : 0u);
    // The height goes with the page, so a form without a key shows no gap.
    EXPECT_EQ(t.renderBox(byType<PpanelTurnstileInline>())->size.height, c.shown ? 72 : 0);
    if (!c.shown) continue;
    EXPECT_EQ(p.web.last()->handlers.count("cfToken"), 1u);
    EXPECT_TRUE(p.web.last()->config.html.contains("var SITE_KEY = " + tk::jsStringLiteral(c.key) + ";"));
  }
}

TEST(CaptchaDialog, TurnstileClosesWithTheTokenOrNothing) {
  struct Case { const char* name; bool solve; std::optional<QString> result; } cases[] = {
      {"solved", true, QString("tok-1")}, {"cancelled", false, std::nullopt}};
  for (const auto& k : cases) {
    Page p;
    Tester t({600, 500});
    t.pumpView(p.around(tk::mk<tk::SizedBox>(10, 10)));
    auto result = showPpanelTurnstileDialog(p.context(), " 0x4AAA ");
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(byText("Security verification"))) << k.name;
    auto page = p.web.last();
    ASSERT_TRUE(page) << k.name;
    EXPECT_TRUE(page->config.html.contains("cf-turnstile"));
    // 320 wide as far as the compact dialog's content allows.
    EXPECT_EQ(t.renderBox(byType<tk::PlatformViewSlot>())->size.height, 120);
    EXPECT_GE(t.renderBox(byType<tk::PlatformViewSlot>())->size.width, 300);
    wt::saveToGallery(t.renderToImage(), "captcha_turnstile_dialog");
    if (k.solve) page->call("cfToken", args({""}));  // empty: ignored
    t.pumpAndSettle();
    // The empty token has left the dialog open, and the real one can still complete it.
    EXPECT_FALSE(result.isDone());
    if (k.solve) page->call("cfToken", args({"tok-1"}));
    else t.tap(byText("Cancel"));
    t.pumpAndSettle();
    ASSERT_TRUE(result.isDone()) << k.name;
    EXPECT_EQ(result.get(), k.result) << k.name;
    EXPECT_FALSE(t.exists(byText("Security verification"))) << k.name;
    EXPECT_TRUE(page->handlers.empty()) << k.name;
  }
}

TEST(CaptchaDialog, OnlyABlankKeyOpensNoDialog) {
  Page p;
  Tester t({600, 500});
  t.pumpView(p.around(tk::mk<tk::SizedBox>(10, 10)));
  for (auto r : {showPpanelTurnstileDialog(p.context(), "   "), showPanelRecaptchaV3Dialog(p.context(), "", "register")}) {
    // Done before any frame is pumped, so the caller does not wait for a dialog that will not
    // open.
    ASSERT_TRUE(r.isDone());
    EXPECT_EQ(r.get(), std::nullopt);
  }
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("Security verification")));
  EXPECT_EQ(p.web.surfaces.size(), 0u);
  // A key with a quote is a key like any other: its dialog opens.
  auto quoted = showPanelRecaptchaV3Dialog(p.context(), " a'b ", "register");
  t.pumpAndSettle();
  EXPECT_FALSE(quoted.isDone());
  EXPECT_TRUE(t.exists(byText("Security verification")));
  ASSERT_EQ(p.web.surfaces.size(), 1u);
  EXPECT_TRUE(p.web.last()->config.html.contains("var SITE_KEY = \"a'b\";"));
}

TEST(CaptchaDialog, RecaptchaV3RunsOnceAfterTheFirstLoad) {
  Page p;
  Tester t({600, 500});
  t.pumpView(p.around(tk::mk<tk::SizedBox>(10, 10)));
  auto result = showPanelRecaptchaV3Dialog(p.context(), "key_3");
  t.pumpAndSettle();
  auto page = p.web.last();
  ASSERT_TRUE(page);
  // No action was passed to the dialog, so this is its default.
  EXPECT_TRUE(page->config.html.contains("var ACTION = \"register\";"));
  EXPECT_EQ(t.renderBox(byType<tk::PlatformViewSlot>())->size, (tk::Size{280, 72}));
  // runRecaptcha() is defined by the page itself, so nothing may be run before the load has ended.
  EXPECT_TRUE(page->scripts.empty());
  page->answerScript = [](const QString&) -> ks::Json { throw ks::StateError("no grecaptcha"); };  // ignored
  page->finishLoad();
  // A second end of loading must not start a second run, hence the single script expected below.
  page->finishLoad();
  t.pump();
  EXPECT_EQ(page->scripts, (std::vector<QString>{"runRecaptcha();"}));
  wt::saveToGallery(t.renderToImage(), "captcha_v3_dialog");
  // The token comes through the handler and not as the script's result, so the script error above
  // does not stop the dialog from closing with it.
  page->call("recaptchaToken", args({"v3-token"}));
  t.pumpAndSettle();
  ASSERT_TRUE(result.isDone());
  EXPECT_EQ(result.get(), QString("v3-token"));
}
