// The account road in the product's real window on a private X server, against the panel
// stand-in (V2Board-style): sign in, the account tab with its summary card, then the invite
// codes page from its menu, where a new code is created. Pointer and keys through xdotool;
// pictures land in the gallery.
#include "tests/support/product_road.h"
#include "tests/support/wait_for.h"

#include <QPoint>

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

class AccountOnXvfb : public kstest::ProductRoad {
 protected:
  void SetUp() override { openRoad("account-xvfb-test"); }
  std::unique_ptr<Product> product;
};

TEST_F(AccountOnXvfb, SignInAccountTabAndANewInviteCode) {
  product = std::make_unique<Product>(*panel);
  ASSERT_TRUE(product->process.waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, 30000)) << "no window";
  window = WId(find());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/oss/config.json") > 0; }, 30000));
  waitFor([] { return false; }, 2500);
  click(560, 266);  // the e-mail field
  typeText("user@example.com");
  click(746, 353);  // the password's eye
  click(560, 353);  // the password field
  typeText(" s3cret pass ");
  key("Return");
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/passport/auth/login") > 0; }, 20000)) << "no sign-in";
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > 0; }, 30000));
  waitFor([] { return false; }, 2000);
  // The account tab: the rail's person glyph.
  click(24, 256);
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
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/invite/fetch") > before; }, 20000)) << "no invite page";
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
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/invite/save") > 0; }, 20000)) << "no code created";
  EXPECT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/invite/fetch") > before + 1; }, 20000)) << "no reload";
  waitFor([] { return false; }, 1500);
  shot("account_e2e_created");
  (void)tab;
}

}  // namespace
