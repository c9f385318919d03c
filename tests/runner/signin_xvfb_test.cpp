// The sign-in road in the product's real window on a private X server, against the panel
// stand-in (V2Board-style): a start without a session passes the gate to the sign-in page; the
// keyboard signs in and "/home" loads the subscription; a registration with the mailed code signs
// the new account in. Keys go to the window through xdotool; pictures land in the gallery.
#include "tests/support/product_road.h"
#include "tests/support/wait_for.h"

namespace {

using kstest::click;
using kstest::key;
using kstest::seen;
using kstest::typeText;
using kstest::waitFor;
using Product = kstest::RoadProduct;

class SignInOnXvfb : public kstest::ProductRoad {
 protected:
  void SetUp() override { openRoad("signin-xvfb-test"); }

  // Starts the product and waits for the sign-in page: its first guest-settings or host probe
  // request and a drawn window.
  void startAtLogin() {
    product = std::make_unique<Product>(*panel);
    ASSERT_TRUE(product->process.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window";
    window = WId(find());
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/oss/config.json") > 0; }, kstest::kGuardMs)) << "no remote configuration read";
    waitFor([] { return false; }, 2500);  // the page settles
    // No window manager here: X focus follows the pointer; a click into the e-mail field also
    // gives it the page's focus (the wide layout's field sits at 350..770 x 242..290, centred
    // below the 32-px window header).
    click(560, 266);
  }

  std::unique_ptr<Product> product;
};

TEST_F(SignInOnXvfb, AStartWithoutASessionOpensTheSignInPage) {
  startAtLogin();
  const QImage img = shot("signin_e2e_login");
  // The wide sign-in page: the dark emblem pane on the left, the light form on the right.
  EXPECT_LT(QColor(img.pixel(100, 550)).lightness(), 120);
  EXPECT_GT(QColor(img.pixel(700, 550)).lightness(), 200);
  waitFor([] { return false; }, 1000);
  EXPECT_EQ(seen(*panel, "POST", "/api/v1/passport/auth/login"), 0) << "nobody signs in by itself";
  // The keyboard reaches "Register account" (password, sign-in button, link) and opens it: the
  // registration page reads the guest settings.
  key("Tab");
  key("Tab");
  key("Tab");
  key("Return");
  EXPECT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/guest/comm/config") > 0; }, kstest::kGuardMs)) << "no registration page";
  waitFor([] { return false; }, 1000);
  const QImage registering = shot("signin_e2e_register");
  // A mouse drag from the window's left edge across the page leaves the registration page where
  // it is: only the back button and the back key take it away.
  kstest::xdo({"mousemove", "402", "710"});
  kstest::xdo({"mousedown", "1"});
  for (int x = 420; x <= 1100; x += 40) {
    kstest::xdo({"mousemove", QString::number(x), "710"});
    QThread::msleep(16);
  }
  kstest::xdo({"mouseup", "1"});
  waitFor([] { return false; }, 1500);
  const QImage dragged = shot("signin_e2e_register_dragged");
  // The page's title, "Create account", in the same place: the sign-in page has another.
  const QRect title(340, 90, 260, 40);
  int changed = 0;
  for (int y = title.top(); y <= title.bottom(); ++y)
    for (int x = title.left(); x <= title.right(); ++x)
      if (registering.pixel(x, y) != dragged.pixel(x, y)) ++changed;
  EXPECT_LT(changed, 20) << "the drag took the registration page away";
}

TEST_F(SignInOnXvfb, GateLoginAndHomeWithTheSubscription) {
  startAtLogin();
  shot("signin_e2e_login");
  EXPECT_EQ(seen(*panel, "POST", "/api/v1/passport/auth/login"), 0) << "nobody signs in by itself";
  // The e-mail field has the focus; the password is typed shown; Enter signs in.
  typeText("user@example.com");
  click(746, 353);  // the eye
  click(560, 353);  // the password field
  typeText(" s3cret pass ");
  waitFor([] { return false; }, 300);
  shot("signin_e2e_login_filled");
  key("Return");
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/passport/auth/login") > 0; }, kstest::kGuardMs)) << "no sign-in";
  // "/home": the loader fetches the subscribe information and downloads the subscription.
  EXPECT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > 0; }, kstest::kGuardMs));
  EXPECT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/client/subscribe") > 0; }, kstest::kGuardMs)) << "no subscription";
  // The core started on the sign-in page counts as connected on the dashboard: the core status
  // button at the toolbar's start shows its green check, not the connecting spinner.
  auto greenCheck = [&] {
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    for (int y = 50; y < 86; ++y)
      for (int x = 72; x < 108; ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.green() > c.red() + 50 && c.green() > c.blue() + 50) return true;
      }
    return false;
  };
  EXPECT_TRUE(waitFor(greenCheck, kstest::kGuardMs)) << "the core never counted as connected";
  waitFor([] { return false; }, 1000);
  shot("signin_e2e_home");
}

TEST_F(SignInOnXvfb, RegistrationWithTheMailedCodeSignsTheNewAccountIn) {
  panel->control(R"({"emailVerify":true})");
  startAtLogin();
  // From the e-mail field: password, the sign-in button, then "Register account".
  key("Tab");
  key("Tab");
  key("Tab");
  key("Return");
  waitFor([] { return false; }, 2500);
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/guest/comm/config") > 0; }, kstest::kGuardMs));
  // The page reads the guest settings itself (a host check may come first): the code row with
  // its "Send" button shows once they are read, and moves the form up.
  // The button's label is drawn in the primary colour: ink is dark or strongly coloured.
  const auto sendShown = [&] {
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    int ink = 0;
    for (int y = 430; y < 458; ++y)
      for (int x = 712; x < 762; ++x) {
        const QColor c(img.pixel(x, y));
        ink += c.lightness() < 80 || (c.hslSaturation() > 80 && c.lightness() < 170);
      }
    return ink > 20;
  };
  ASSERT_TRUE(waitFor(sendShown, kstest::kGuardMs)) << "no e-mail code row";
  shot("signin_e2e_register");
  // E-mail, password (shown), invitation, then the code with its send button; the page starts
  // below the 32-px window header.
  click(560, 178);
  typeText("new@example.com");
  click(746, 265);
  click(560, 265);
  typeText("new password 1");
  shot("signin_e2e_register_typed");
  click(736, 444);  // "Send"
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/passport/comm/sendEmailVerify") > 0; }, kstest::kGuardMs)) << "no code asked";
  QString code;
  ASSERT_TRUE(waitFor([&] {
    code = QJsonDocument::fromJson(panel->request("GET", panel->httpOrigin() + "/_control/mail").body).object()["new@example.com"].toString();
    return !code.isEmpty();
  }, kstest::kGuardMs));
  // The send button counts down, disabled, so the code field is clicked rather than tabbed to.
  click(520, 438);
  typeText(code);
  key("Return");
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/passport/auth/register") > 0; }, kstest::kGuardMs)) << "no registration";
  EXPECT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/passport/auth/login") > 0; }, kstest::kGuardMs)) << "no sign-in after it";
  EXPECT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/client/subscribe") > 0; }, kstest::kGuardMs)) << "no subscription";
  waitFor([] { return false; }, 1500);
  shot("signin_e2e_registered_home");
}

}  // namespace
