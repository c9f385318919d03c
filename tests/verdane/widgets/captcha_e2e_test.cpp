// The captcha pages on the real engine against the stand-in's widgets: a solved challenge hands
// the token the service issued to the app, and the panel takes it at sign-in once.
#include "platform/toolkit/webview/web_engine.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "verdane/widgets/captcha.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace ks::widgets;

namespace {

bool runUntil(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace

TEST(CaptchaEndToEnd, ASolvedTurnstileHandsTheIssuedTokenWhichSignsInOnce) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  qputenv("KESTROVA_TURNSTILE_HOST", standin.httpOrigin().toUtf8());
  tk::WebViewConfig c;
  c.html = captchaPageHtml(CaptchaKind::turnstile, "site-key");
  bool loaded = false;
  tk::WebViewEvents e;
  e.onLoadStop = [&](const QUrl&) { loaded = true; };
  auto page = tk::qtWebPlatform().create(c, e);
  std::vector<QString> tokens;
  page->addHandler(captchaHandlerName(CaptchaKind::turnstile), [&](ks::Json args) -> QCoro::Task<ks::Json> {
    tokens.push_back(QString::fromStdString(args.at(0).get<std::string>()));
    co_return ks::Json();
  });
  ASSERT_TRUE(runUntil([&] { return loaded; }));
  // The user solves the challenge: a click in the widget.
  ks::Json clicked;
  ASSERT_TRUE(runUntil([&] {
    auto f = page->runScript("var b = document.getElementById('kestrova-captcha'); if (!b) return false; b.click(); return true;");
    runUntil([&] { return f.isDone(); });
    clicked = f.isDone() && !f.hasError() ? f.get() : ks::Json(false);
    return clicked == ks::Json(true);
  }));
  ASSERT_TRUE(runUntil([&] { return !tokens.empty(); }));
  EXPECT_TRUE(tokens[0].startsWith("tok-turnstile-"));
  const QByteArray form = "email=user%40example.com&password=%20s3cret%20pass%20&recaptcha_data=" + tokens[0].toUtf8();
  const QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/x-www-form-urlencoded"}};
  EXPECT_EQ(standin.request("POST", standin.httpsOrigin() + "/api/v1/passport/auth/login", form, headers).status, 200);
  EXPECT_EQ(standin.request("POST", standin.httpsOrigin() + "/api/v1/passport/auth/login", form, headers).status, 500);
  page.reset();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Test machines may lack the namespaces the engine's sandbox needs.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  tk::prepareWebEngine();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
