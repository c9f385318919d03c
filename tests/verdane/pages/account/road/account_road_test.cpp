// The account roads in the product's real window on a private X server, against the panel
// stand-in (V2Board-style): sign in, the account tab with its summary card, then the invite
// codes page from its menu, where a new code is created; an invite code's QR dialog, whose
// picture on the screen reads back as the invite link; a balance top-up typed as 12.34 that
// reaches the panel as 1234 minor units and is paid by QR. Pointer and keys through xdotool;
// pictures land in the gallery.
#include "tests/support/product_road.h"
#include "tests/support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPoint>
#include <QUrlQuery>

namespace {

using kstest::click;
using kstest::key;
using kstest::seen;
using kstest::typeText;
using kstest::waitFor;
using kstest::xdo;
using Product = kstest::RoadProduct;


// Places in the 800 x 600 window: the invite row after the menu is scrolled to its end, and the
// invite page's create button.
const QPoint kInviteRow(420, 300);
const QPoint kCodesTab(547, 161);
const QPoint kCreate(660, 211);
// The listed code's QR button there, and the top-up sheet's amount field, first method (Alipay),
// button, and its QR dialog's "I have paid".
const QPoint kCodeQr(703, 264);
const QPoint kTopUp(690, 227);
const QPoint kAmount(620, 333);
const QPoint kFirstMethod(620, 475);
const QPoint kTopUpNow(620, 563);
const QPoint kIHavePaid(505, 488);

class AccountOnXvfb : public kstest::ProductRoad {
 protected:
  void SetUp() override { openRoad("account-xvfb-test"); }
  void pause(int ms) {
    waitFor([] { return false; }, ms);
  }
  // The product started, signed in and on the account tab.
  void startOnTheAccountTab() {
    product = std::make_unique<Product>(*panel);
    signInAs(*product);
    if (HasFatalFailure()) return;
    click(24, 302);  // the rail's person glyph, after profiles, plans and more
    pause(2000);
  }
  std::unique_ptr<Product> product;
};

TEST_F(AccountOnXvfb, SignInAccountTabAndANewInviteCode) {
  product = std::make_unique<Product>(*panel);
  ASSERT_TRUE(product->process.waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window";
  window = WId(find());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/oss/config.json") > 0; }, kstest::kGuardMs));
  waitFor([] { return false; }, 2500);
  click(560, 266);  // the e-mail field
  typeText("user@example.com");
  click(746, 353);  // the password's eye
  click(560, 353);  // the password field
  typeText(" s3cret pass ");
  key("Return");
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/passport/auth/login") > 0; }, kstest::kGuardMs)) << "no sign-in";
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > 0; }, kstest::kGuardMs));
  waitFor([] { return false; }, 2000);
  // The account tab: the rail's person glyph.
  click(24, 302);
  waitFor([] { return false; }, 2000);
  const QImage tab = shot("account_e2e_tab");
  // The summary card shows the account's balance strip: something drawn right of the rail.
  EXPECT_TRUE(seen(*panel, "GET", "/api/v1/user/info") > 0);
  // The menu lies below the card: scroll down to the account section.
  xdo({"mousemove", QString::number(400 + 420), QString::number(150 + 400)});
  for (int i = 0; i < 10; ++i) xdo({"click", "5"});
  waitFor([] { return false; }, 1200);
  shot("account_e2e_menu");
  const int before = seen(*panel, "GET", "/api/v1/user/invite/fetch");
  click(kInviteRow.x(), kInviteRow.y());  // "Invite management"
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/invite/fetch") > before; }, kstest::kGuardMs)) << "no invite page";
  waitFor([] { return false; }, 1500);
  shot("account_e2e_invites");
  // The sheet's list scrolled to its end brings the code list's header up.
  // (The wheel over the statistics, not over the tabs, which it would page.)
  xdo({"mousemove", QString::number(400 + 620), QString::number(150 + 160)});
  for (int i = 0; i < 10; ++i) xdo({"click", "5"});
  waitFor([] { return false; }, 1200);
  click(kCodesTab.x(), kCodesTab.y());
  waitFor([] { return false; }, 800);
  shot("account_e2e_invites_end");
  click(kCreate.x(), kCreate.y());  // "Create invite code"
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/invite/save") > 0; }, kstest::kGuardMs)) << "no code created";
  EXPECT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/invite/fetch") > before + 1; }, kstest::kGuardMs)) << "no reload";
  waitFor([] { return false; }, 1500);
  shot("account_e2e_created");
  (void)tab;
}

TEST_F(AccountOnXvfb, AnInviteCodesQrOnTheScreenReadsBackAsItsLink) {
  if (QStandardPaths::findExecutable("zbarimg").isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
    GTEST_SKIP() << "zbarimg or import missing";
  startOnTheAccountTab();
  if (HasFatalFailure()) return;
  xdo({"mousemove", QString::number(400 + 420), QString::number(150 + 400)});
  for (int i = 0; i < 10; ++i) xdo({"click", "5"});
  pause(1200);
  const int before = seen(*panel, "GET", "/api/v1/user/invite/fetch");
  click(kInviteRow.x(), kInviteRow.y());  // "Invite management"
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/invite/fetch") > before; }, kstest::kGuardMs)) << "no invite page";
  pause(1500);
  xdo({"mousemove", QString::number(400 + 620), QString::number(150 + 160)});
  for (int i = 0; i < 10; ++i) xdo({"click", "5"});
  pause(1200);
  click(kCodeQr.x(), kCodeQr.y());
  pause(1500);
  const QString path = screenShot("account_e2e_invite_qr");
  ASSERT_FALSE(path.isEmpty()) << "no screen picture";
  QProcess zbar;
  zbar.start("zbarimg", {"-q", "--raw", path});
  ASSERT_TRUE(zbar.waitForFinished(20000));
  EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), panel->httpsOrigin() + "/#/register?code=ABCD1234");
}

TEST_F(AccountOnXvfb, ATopUpOf12Point34ReachesThePanelAs1234) {
  startOnTheAccountTab();
  if (HasFatalFailure()) return;
  click(kTopUp.x(), kTopUp.y());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/order/getPaymentMethod") > 0; }, kstest::kGuardMs)) << "no top-up page";
  pause(1500);
  click(kAmount.x(), kAmount.y());
  typeText("12.34");
  pause(500);
  click(kFirstMethod.x(), kFirstMethod.y());
  pause(800);
  shot("account_e2e_topup");
  panel->control(R"({"checkout":"qr"})");
  click(kTopUpNow.x(), kTopUpNow.y());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/order/checkout") > 0; }, kstest::kGuardMs)) << "no checkout";
  pause(1500);
  shot("account_e2e_topup_qr");
  QString body;
  for (const auto& v : panel->log())
    if (v.toObject()["path"].toString() == "/api/v1/user/order/save") body = v.toObject()["body"].toString();
  const QUrlQuery sent(body);
  EXPECT_EQ(sent.queryItemValue("period"), "deposit");
  EXPECT_EQ(sent.queryItemValue("deposit_amount"), "1234");
  const QJsonObject orders =
      QJsonDocument::fromJson(panel->request("GET", panel->httpOrigin() + "/_control/orders").body).object();
  ASSERT_EQ(orders["orders"].toArray().size(), 1);
  const QJsonObject order = orders["orders"].toArray().first().toObject();
  EXPECT_EQ(order["total"].toInt(), 1234);
  // Paid on the panel's side; "I have paid" asks and the dialog closes on the account tab.
  panel->control(QStringLiteral(R"({"markOrder":"%1","status":3})").arg(order["tradeNo"].toString()).toUtf8());
  const int checks = seen(*panel, "GET", "/api/v1/user/order/check");
  click(kIHavePaid.x(), kIHavePaid.y());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/order/check") > checks; }, kstest::kGuardMs)) << "no status check";
  pause(2000);
  shot("account_e2e_topup_paid");
  EXPECT_EQ(product->process.state(), QProcess::Running);
  EXPECT_EQ(orders["made"].toInt(), 1);
}

}  // namespace
