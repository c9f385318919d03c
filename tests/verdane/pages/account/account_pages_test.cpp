// The account tab and its pages over a scripted panel on the kit root: what each shows in its
// states, the throttles and validations of their actions, and pictures of every state in light
// and dark, glass off and on.
#include "tests/support/gallery.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/testing/pictures.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "verdane/pages/account/account_page.h"
#include "verdane/pages/account/balance_recharge_page.h"
#include "verdane/pages/account/invite_code_page.h"
#include "verdane/pages/account/traffic_detail_page.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/state_global.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/l10n/ui_localizations.h"
#include "platform/toolkit/widgets/localizations.h"
#include "verdane/widgets/subscription_info_view.h"

#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tests/verdane/ui/cut_texts.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/pages/shop/shop_pages.h"

#include "../shop/shop_fake.h"
#include "../support_fake.h"
#include "account_fake.h"
#include "tests/verdane/providers/fake_system_ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ks::pages {
namespace {

using testing::FakeAccount;
using testing::PageRig;
using tk::test::byText;

struct FixedRemoteSource final : RemoteConfigSource {
  std::optional<RemoteConfig> config;
  std::optional<RemoteConfig> current() const override { return config; }
};

// The page rig with the scripted account panel above the root navigator, so that sheets and
// dialogs the pages open reach it too.
// The checkout's screens are the shop's; here the scripted panel answers the checkout itself.
AccountPagesPtr testPages() {
  auto pages = std::make_shared<AccountPages>();
  pages->checkoutScreen = [](tk::BuildContext&) { return account::CheckoutScreen{}; };
  pages->orders = [] { return tk::mk<OrdersSheet>(); };
  return pages;
}

std::vector<sc::Override> withOverrides(std::vector<sc::Override> base, std::vector<sc::Override> extra) {
  for (auto& e : extra) base.push_back(std::move(e));
  return base;
}

struct AccountRig : PageRig {
  GlobalState global;  // reports the failures of guarded steps
  FakeAccount account;
  testing::FakeShop shop;  // the orders sheet's panel
  QLocale locale{QLocale::English};
  FixedRemoteSource source;
  std::shared_ptr<tk::FakeClipboard> clipboard = std::make_shared<tk::FakeClipboard>();

  explicit AccountRig(tk::Size size = {1100, 760}, std::optional<RemoteConfig> config = std::nullopt,
                      std::vector<sc::Override> extra = {})
      : PageRig(size, withOverrides({sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(&source)),
                                     sc::overrideWithValue(accountPagesProvider, testPages()),
                                     sc::overrideWithValue(globalStateProvider, &global)},
                                    std::move(extra))) {
    global.setContainer(container.get());
    source.config = std::move(config);
    tk::Clipboard::install(clipboard);
  }
  ~AccountRig() { tk::Clipboard::install(nullptr); }

  void showPage(tk::ViewPtr page, tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    FakeAccount* api = &account;
    ShopApi* shopApi = &shop;
    // A fresh tree: the same page type again starts a new state.
    t.pumpView(tk::mk<tk::SizedBox>(0, 0));
    t.loop().checkpoint();
    page = tk::mk<tessel::LiquidGlassScope>(glass, tessel::LiquidGlassQuality::ultra, page);
    t.pumpView(tk::mk<tk::ProviderScope>(
        ks::testing::kitRoot(
            page, nav, b, [](const QString& name) -> tk::ViewPtr { return tk::mk<tk::Text>(QStringLiteral("route ") + name); },
            [api, shopApi](tk::ViewPtr child) {
              return ks::testing::viewScoped(tk::mk<AccountApiScope>(api, tk::mk<ShopApiScope>(shopApi, std::move(child))));
            },
            locale),
        container.get()));
    settle();
  }
  void signedIn(SubscribeInfo sub) {
    container->notifier(userInfoStateProvider)->updateUserInfo(account.user);
    container->notifier(subscribeInfoStateProvider)->updateSubscribeInfo(sub);
  }
  QString shot(const QString& name) {
    const QString path = (kstest::galleryFolder("account") + "/") + name + QStringLiteral(".png");
    t.renderToImage().save(path);
    return path;
  }
  // Every brightness and glass setting of one state.
  void shots(const QString& name, const std::function<tk::ViewPtr()>& page, const std::function<void()>& reach = {}) {
    for (const bool dark : {false, true})
      for (const bool glass : {false, true}) {
        showPage(page(), dark ? tessel::Brightness::dark : tessel::Brightness::light, glass);
        if (reach) reach();
        shot(name + (dark ? "-dark" : "-light") + (glass ? "-glass" : ""));
      }
  }
};

SubscribeInfo activeSubscription(int64_t days = 30) {
  SubscribeInfo s;
  s.plan.id = 1;
  s.plan.name = QStringLiteral("Pro");
  s.u = 3LL << 30;
  s.d = 2LL << 30;
  s.transferEnable = 10LL << 30;
  s.expiredAt = QDateTime::currentSecsSinceEpoch() + days * 86400 + 3600;
  s.resetDay = 12;
  s.deviceLimit = 3;
  s.aliveIp = 1;
  return s;
}

// --- Account tab ---------------------------------------------------------------------------

TEST(ProfileFragment, CachedRecordsShowAtOnceWithTheDefaultMenu) {
  AccountRig rig;
  rig.signedIn(activeSubscription());
  rig.showPage(tk::mk<ProfileFragment>());
  EXPECT_TRUE(rig.hasText("abc@uvw.xy.z"));
  EXPECT_TRUE(rig.hasText("Pro"));
  EXPECT_TRUE(rig.hasText("5.00 GB / 10.00 GB"));
  EXPECT_TRUE(rig.hasText("1 / 3"));
  EXPECT_TRUE(rig.hasText("¥12.34"));
  EXPECT_TRUE(rig.hasText("Traffic will reset in 12 days"));
  // No configuration: log, tickets and documentation; no chat, links or gift card.
  for (const char* shown : {"Orders", "Traffic detail", "My tickets", "Usage documentation", "Invite management",
                            "Change password", "Settings", "Log out"})
    EXPECT_TRUE(rig.hasText(shown)) << shown;
  for (const char* hidden : {"Online customer service", "Official website", "Join group", "Redeem gift card"})
    EXPECT_FALSE(rig.hasText(hidden)) << hidden;
  // The invite entry's value: the label directly followed by the amount.
  EXPECT_TRUE(rig.hasText("Commission balance¥5.00"));
  // Not due, not low: no store button.
  EXPECT_FALSE(rig.hasText("Buy a plan"));
  EXPECT_NE(rig.node("Balance top-up"), nullptr);
  // The e-mail's eye hides it.
  rig.t.tap(testing::byTooltip("Email"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("a****w.xy.z"));
  rig.shots("account-data", [] { return tk::mk<ProfileFragment>(); });
}

// The plan pill names the subscription's plan as the panel gave it: a held plan never reads as no
// subscription, not even with an empty name; a reply without a plan shows the placeholder's name.
TEST(ProfileFragment, ThePlanPillShowsThePlansOwnName) {
  struct Case {
    const char* reply;
    const char* shown;
  } cases[] = {{R"({"plan":{"id":1,"name":"Pro"}})", "Pro"},
               {R"({"plan":{"id":4}})", ""},
               {R"({})", "Unknown plan name"}};
  for (const Case& c : cases) {
    AccountRig rig;
    SubscribeInfo sub = SubscribeInfo::fromJson(Json::parse(c.reply));
    sub.transferEnable = 10LL << 30;
    rig.signedIn(sub);
    rig.showPage(tk::mk<ProfileFragment>());
    EXPECT_TRUE(rig.hasText("abc@uvw.xy.z")) << c.reply;
    if (*c.shown) {
      EXPECT_TRUE(rig.hasText(c.shown)) << c.reply;
    }
    EXPECT_FALSE(rig.hasText("No subscription")) << c.reply;
  }
}

// The usage bar fills from the reading start: from the left left to right, from the right right
// to left, with the percentage 10 px inside the other end.
TEST(ProfileFragment, TheUsageBarFillsFromTheReadingStart) {
  for (const bool rtl : {false, true})
    for (const bool dark : {false, true}) {
      AccountRig rig;
      rig.signedIn(activeSubscription());
      tk::ViewPtr page = tk::mk<ProfileFragment>();
      // Arabic reads right to left (its texts fall back to English).
      if (rtl)
        page = tk::mk<tk::Localizations>(
            QLocale(QLocale::Arabic),
            std::vector<tk::DelegatePtr>{std::make_shared<ks::testing::AppMessagesDelegate>(),
                                         tessel::uiLocalizationsDelegate([](const QLocale&) { return kitLabelsFor(QLocale(QLocale::English)); }),
                                         tk::widgetsLocalizationsDelegate()},
            page);
      rig.showPage(page, dark ? tessel::Brightness::dark : tessel::Brightness::light);
      // The bar's two boxes, 13 px high: the whole track and the fill over half of it (5 of 10 GB).
      std::vector<tk::Rect> boxes;
      for (tk::Element* e : rig.t.elements(tk::test::byType<tk::ColoredBox>())) {
        const tk::Rect r = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
        if (std::abs(r.bottom - r.top - 13) < 0.5) boxes.push_back(r);
      }
      ASSERT_EQ(boxes.size(), 2u) << rtl;
      std::sort(boxes.begin(), boxes.end(), [](const tk::Rect& a, const tk::Rect& b) { return a.width() > b.width(); });
      const tk::Rect& track = boxes[0];
      const tk::Rect& fill = boxes[1];
      EXPECT_NEAR(fill.width(), track.width() / 2, 1) << rtl;
      if (rtl) EXPECT_NEAR(fill.right, track.right, 0.5);
      else EXPECT_NEAR(fill.left, track.left, 0.5);
      // The percentage stands over the track at the other end, where its colour (the fill's) shows.
      const tk::Rect percent = rig.t.globalRect(byText("50%"));
      EXPECT_TRUE(rtl ? percent.right <= fill.left : percent.left >= fill.right) << rtl;
      EXPECT_NEAR(rtl ? percent.left - track.left : track.right - percent.right, 10, 0.5) << rtl;
      rig.shot(QStringLiteral("account-usage-bar-%1-%2").arg(rtl ? "rtl" : "ltr", dark ? "dark" : "light"));
    }
}

// A user record whose balance the panel did not give readably still has its wallet strip, at 0.
TEST(ProfileFragment, AnUnreadableBalanceDrawsTheWalletStripAtZero) {
  AccountRig rig;
  rig.account.user = ks::UserInfo::fromJson(ks::Json::parse(R"({"email":"abc@uvw.xy.z","balance":"many"})"));
  rig.signedIn(activeSubscription());
  rig.showPage(tk::mk<ProfileFragment>());
  EXPECT_TRUE(rig.hasText("abc@uvw.xy.z"));
  EXPECT_NE(rig.node("Balance top-up"), nullptr);
  EXPECT_TRUE(rig.hasText("¥0.00"));
}

// The account page opens the password change in a side sheet whose bar floats over the sheet's
// top: the lock badge and the heading start below the bar, drawn whole, in every look.
TEST(ProfileFragment, ThePasswordChangeSheetStartsBelowItsBar) {
  for (const bool dark : {false, true})
    for (const bool glass : {false, true}) {
      const QString look = QString(dark ? "dark" : "light") + (glass ? "-glass" : "");
      SCOPED_TRACE(look.toStdString());
      AccountRig rig;
      rig.signedIn(activeSubscription());
      rig.showPage(tk::mk<ProfileFragment>(), dark ? tessel::Brightness::dark : tessel::Brightness::light, glass);
      rig.t.scroll({550, 380}, {0, 2000});
      rig.settle();
      rig.tapFirst(byText("Change password"));
      rig.settle();
      ASSERT_TRUE(rig.hasText("Please input the current and new password"));
      const QImage img = rig.t.renderToImage();
      rig.shot("change-password-sheet-" + look);
      // The sheet's bar: the bar whose title is the sheet's.
      std::optional<tk::Rect> bar;
      for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::AppBar>())) {
        const tk::Rect r = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
        if (r.left > 550) bar = r;
      }
      ASSERT_TRUE(bar);
      std::optional<tk::Rect> lock;
      for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::GlyphIcon>())) {
        const tk::Rect r = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
        if (r.left > bar->left && r.width() == 48) lock = r;
      }
      ASSERT_TRUE(lock);
      // The badge is an 88 circle around the 48 lock: its top lies below the bar, on the badge's colour.
      const double badgeTop = lock->center().dy - 44;
      EXPECT_GE(badgeTop, bar->bottom);
      const tk::Color badge = tk::test::pixelAt(img, {lock->center().dx, badgeTop + 4});
      const tk::Color sheet = tk::test::pixelAt(img, {bar->left + 8, lock->center().dy});
      EXPECT_FALSE(tk::test::colorsClose(badge, sheet, 0.02));
      const tk::Rect heading = rig.t.globalRect(byText("Please input the current and new password"));
      EXPECT_GT(heading.top, badgeTop + 88);
    }
}

TEST(ProfileFragment, BadgesAndTheTicketsEntry) {
  AccountRig rig;
  rig.signedIn(activeSubscription());
  TicketUnread unread;
  unread.unread = true;
  unread.openTickets = 100;
  unread.pendingOrders = 5;
  rig.container->notifier(ticketUnreadProvider)->setValue(unread);
  rig.showPage(tk::mk<ProfileFragment>());
  EXPECT_TRUE(rig.hasText("5"));
  EXPECT_TRUE(rig.hasText("99+"));
  rig.tapFirst(byText("My tickets"));
  rig.settle();
  EXPECT_FALSE(rig.container->read(ticketUnreadProvider).unread);
  EXPECT_GE(rig.t.elements(byText("My tickets")).size(), 2u);
  EXPECT_EQ(rig.panel.listCalls, 1);
}

// The buy button shrinks from 1.0 to 0.95 on an ease-in-out curve: slow at both ends, through the
// middle at the middle, never outside the range.
TEST(ProfileFragment, TheBuyPressScaleEasesInAndOut) {
  const tk::CurvePtr curve = buyPressCurve();
  EXPECT_DOUBLE_EQ(curve->transform(0.95), 0.95);
  EXPECT_DOUBLE_EQ(curve->transform(1.0), 1.0);
  EXPECT_NEAR(curve->transform(0.975), 0.975, 1e-6);
  EXPECT_LT(curve->transform(0.9625), 0.9625);  // a quarter of the way: behind the straight line
  EXPECT_GT(curve->transform(0.9875), 0.9875);  // three quarters: ahead of it
  for (double v = 0.95; v <= 1.0; v += 0.005) {
    EXPECT_GE(curve->transform(v), 0.95);
    EXPECT_LE(curve->transform(v), 1.0);
  }
}

TEST(ProfileFragment, StoreButtonsFollowThePlanAndTheSwitch) {
  {
    AccountRig rig;
    SubscribeInfo none = activeSubscription();
    none.plan.id = 0;
    rig.signedIn(none);
    rig.showPage(tk::mk<ProfileFragment>());
    EXPECT_TRUE(rig.hasText("Buy a plan"));
    rig.tapFirst(byText("Buy a plan"));
    rig.settle();
    EXPECT_EQ(rig.container->read(currentPageLabelProvider), PageLabel::plans);
    rig.shots("account-no-plan", [] { return tk::mk<ProfileFragment>(); });
  }
  {
    RemoteConfig closed;
    closed.store = 0;
    AccountRig rig({1100, 760}, closed);
    SubscribeInfo none = activeSubscription();
    none.plan.id = 0;
    rig.signedIn(none);
    rig.showPage(tk::mk<ProfileFragment>());
    EXPECT_FALSE(rig.hasText("Buy a plan"));
  }
  {
    AccountRig rig;
    SubscribeInfo soon = activeSubscription(3);
    soon.u = (19LL << 30) / 2;  // 9.5 of 10 GB: little left, so the reset is offered too
    soon.d = 0;
    rig.signedIn(soon);
    rig.showPage(tk::mk<ProfileFragment>());
    EXPECT_TRUE(rig.hasText("Remaining 3 days,renew now"));
    EXPECT_TRUE(rig.hasText("Reset traffic"));
    EXPECT_FALSE(rig.hasText("Traffic will reset in 12 days"));
    rig.shots("account-renew", [] { return tk::mk<ProfileFragment>(); });
  }
}

// The website and group entries: a web address opens at once, another scheme once the user said
// go, and one that cannot be opened names itself in the banner.
TEST(ProfileFragment, WebsiteAndGroupLinksOpenByTheirScheme) {
  struct Case {
    const char* entry;
    const char* link;
    bool asks;
    bool browser;
    bool opened;
  } cases[] = {{"Official website", "https://example.com", false, true, true},
               {"Join group", "tg://join?invite=abc", true, true, true},
               {"Join group", "tg://join?invite=abc", true, false, false},
               {"Official website", "example.com", false, true, false},
               {"Official website", "   ", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    RemoteConfig config;
    (QLatin1String(c.entry) == QLatin1String("Join group") ? config.customer : config.hostSource) = QString::fromUtf8(c.link);
    AccountRig rig({1100, 1400}, config);
    rig.browserOpens = c.browser;
    rig.signedIn(activeSubscription());
    rig.showPage(tk::mk<ProfileFragment>());
    rig.tapFirst(byText(c.entry));
    rig.settle();
    ASSERT_EQ(rig.hasText("External link"), c.asks);
    if (c.asks) {
      EXPECT_TRUE(rig.opened.isEmpty());
      rig.t.tap(byText("Go"));
      rig.settle();
    }
    const bool handed = c.opened || c.asks;
    ASSERT_EQ(rig.opened.size(), handed ? 1 : 0);
    if (handed) {
      EXPECT_EQ(rig.opened[0], QUrl(c.link));
    }
    EXPECT_EQ(rig.banners.contains(QStringLiteral("Unable to open link:") + QString::fromUtf8(c.link)), !c.opened);
  }
}

TEST(ProfileFragment, GiftCardsBySwitchAndRoute) {
  RemoteConfig config;
  config.exchange = 2;
  config.crisp = QStringLiteral("site-1");
  config.hostSource = QStringLiteral("https://example.com");
  AccountRig rig({1100, 1400}, config);
  rig.signedIn(activeSubscription());
  rig.showPage(tk::mk<ProfileFragment>());
  EXPECT_TRUE(rig.hasText("Online customer service"));
  EXPECT_TRUE(rig.hasText("Official website"));
  rig.tapFirst(byText("Official website"));
  rig.settle();
  ASSERT_EQ(rig.opened.size(), 1);
  EXPECT_EQ(rig.opened[0].toString(), QStringLiteral("https://example.com"));

  const int64_t tick = rig.container->read(panelRefreshSignalProvider).tick;
  rig.tapFirst(byText("Redeem gift card"));
  rig.settle();
  rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("   "));
  rig.settle();
  rig.tapFirst(byText("Submit"));
  rig.settle();
  EXPECT_TRUE(rig.account.gifts.isEmpty());  // refused by the dialog, nothing sent
  rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral(" GIFT "));
  rig.settle();
  rig.tapFirst(byText("Submit"));
  rig.settle();
  EXPECT_EQ(rig.account.gifts, QStringList{QStringLiteral("GIFT|xboard")});
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("Gift card redeemed")));
  EXPECT_EQ(rig.container->read(panelRefreshSignalProvider).tick, tick + 1);
}

// A refused or failed redemption is reported as the app's guarded steps report a failure: an
// alert titled "Redeem gift card" with the user-facing message, and a log line with the title.
TEST(ProfileFragment, AGiftCardFailureShowsTheUserFacingMessage) {
  const AppLocalizations& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English)));
  struct Case {
    const char* name;
    std::exception_ptr failure;
    QString shown;
  } cases[] = {
      {"panel message", std::make_exception_ptr(AppException("test", QStringLiteral("Invalid gift card"))), QStringLiteral("Invalid gift card")},
      {"request error", std::make_exception_ptr(AppException(error_codes::kRequestError, QStringLiteral("connection reset"))),
       l.networkRequestFailed(QStringLiteral("connection reset"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteConfig config;
    config.exchange = 1;
    AccountRig rig({1100, 1400}, config);
    QStringList lines;
    commonPrint().setSink([&lines](LogLevel, const QString& line) { lines << line; });
    rig.account.giftFailure = c.failure;
    rig.signedIn(activeSubscription());
    rig.showPage(tk::mk<ProfileFragment>());
    rig.tapFirst(byText("Redeem gift card"));
    rig.settle();
    rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("GIFT"));
    rig.settle();
    rig.tapFirst(byText("Submit"));
    rig.settle();
    EXPECT_EQ(rig.account.gifts, QStringList{QStringLiteral("GIFT|v2board")});
    EXPECT_TRUE(rig.hasText(c.shown)) << c.shown.toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& line) { return line.contains(QStringLiteral("Redeem gift card ===> ")); }));
    if (QString(c.name) == QStringLiteral("panel message")) rig.shot("account-gift-card-failure");
  }
}

TEST(ProfileFragment, LogoutAsksThenSignsOut) {
  AccountRig rig({1100, 1400});
  rig.signedIn(activeSubscription());
  rig.showPage(tk::mk<ProfileFragment>());
  rig.tapFirst(byText("Log out"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("Are you sure you want to log out?"));
  rig.shot("account-logout-question");
  rig.tapFirst(byText("Cancel"));
  rig.settle();
  EXPECT_EQ(rig.account.clearCalls, 0);
  rig.tapFirst(byText("Log out"));
  rig.settle();
  rig.tapFirst(byText("OK"));
  rig.settle();
  EXPECT_EQ(rig.account.clearCalls, 1);
  EXPECT_EQ(rig.container->read(ticketUnreadProvider).openTickets, -1);
  EXPECT_TRUE(rig.hasText("route /login"));
}

// The tray is asked to redraw, but the sign-out does not wait for it: a tray that never answers
// still lets the sign-in page open.
TEST(ProfileFragment, ATrayThatNeverAnswersDoesNotHoldTheLogout) {
  kstest::FakePorts ports;
  ports.trayHangs = true;
  AccountRig rig({1100, 1400}, std::nullopt, {sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(&ports))});
  rig.signedIn(activeSubscription());
  rig.showPage(tk::mk<ProfileFragment>());
  rig.tapFirst(byText("Log out"));
  rig.settle();
  rig.tapFirst(byText("OK"));
  rig.settle();
  EXPECT_EQ(rig.account.clearCalls, 1);
  EXPECT_GE(ports.trayUpdates, 1);
  EXPECT_TRUE(rig.hasText("route /login"));
}

TEST(ProfileFragment, MissingRecordsAfterALoadShowTheErrorWithLogout) {
  AccountRig rig;
  rig.showPage(tk::mk<ProfileFragment>());
  // Without a panel nothing arrives: the check fails and the page says so.
  EXPECT_TRUE(rig.hasText("Log out"));
  EXPECT_TRUE(rig.hasText("Retry"));
  rig.shots("account-error", [] { return tk::mk<ProfileFragment>(); });
}

// --- Traffic log ---------------------------------------------------------------------------

TEST(TrafficDetailPage, RecordsEmptyAndFailure) {
  AccountRig rig({900, 700});
  TrafficLog a;
  a.u = 1024;
  a.d = 1048576;
  a.recordAt = 1'700'000'000;
  TrafficLog b;
  b.u = 1023;
  b.d = 0;
  b.recordAt = 1'700'086'400'000;
  rig.account.logs = {a, b};
  rig.showPage(tk::mk<TrafficDetailPage>());
  EXPECT_TRUE(rig.hasText("1.00 KB"));
  EXPECT_TRUE(rig.hasText("1.00 MB"));
  EXPECT_TRUE(rig.hasText("1023 B"));
  EXPECT_TRUE(rig.hasText("Magnification:1.0x"));
  EXPECT_NE(rig.node("Upload 1.00 KB"), nullptr);
  rig.shots("traffic-list", [] { return tk::mk<TrafficDetailPage>(); });

  // Two presses while one refresh runs make one fetch; the action stays busy 500 ms after it.
  const int before = rig.account.logCalls;
  rig.showPage(tk::mk<TrafficDetailPage>());
  const int shown = rig.account.logCalls;
  EXPECT_EQ(shown, before + 1);
  rig.t.tap(testing::byTooltip("Refresh"));
  rig.t.tap(testing::byTooltip("Refresh"));
  rig.settle();
  EXPECT_EQ(rig.account.logCalls, shown + 1);

  rig.account.logs.clear();
  rig.showPage(tk::mk<TrafficDetailPage>());
  EXPECT_TRUE(rig.hasText("No traffic record"));
  rig.shots("traffic-empty", [] { return tk::mk<TrafficDetailPage>(); });

  rig.account.logsError = QStringLiteral("Exception: ");
  rig.showPage(tk::mk<TrafficDetailPage>());
  EXPECT_TRUE(rig.hasText("Failed to get traffic log"));
  EXPECT_TRUE(rig.hasText("Retry"));
  {
    // The retry button is padded 24 on both sides (a kit button with a glyph starts at 16); the
    // 12 above and below go with the desktop's compact density, as every button's padding does.
    const auto buttonFinder = tk::test::ancestor(byText("Retry"), tk::test::byType<tessel::FilledButton>());
    const tk::Rect button = rig.t.globalRect(buttonFinder);
    const tk::Rect label = rig.t.globalRect(byText("Retry"));
    const tk::Rect glyph = rig.t.globalRect(tk::test::descendant(buttonFinder, tk::test::byType<tessel::GlyphIcon>()));
    EXPECT_NEAR(glyph.left - button.left, 24, 1.5);
    EXPECT_NEAR(button.right - label.right, 24, 1.5);
    EXPECT_NEAR(label.top - button.top, button.bottom - label.bottom, 1);
  }
  rig.shots("traffic-error", [] { return tk::mk<TrafficDetailPage>(); });
}

// On a narrow window the date yields width to the rate chip, which stays on the date's line.
TEST(TrafficDetailPage, TheRateChipStaysBesideTheDate) {
  AccountRig rig({300, 700});
  TrafficLog a;
  a.u = 1024;
  a.d = 1048576;
  a.recordAt = 1'700'000'000;
  a.serverRate = QStringLiteral("1.5");
  rig.account.logs = {a};
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    rig.showPage(tk::mk<TrafficDetailPage>(), b);
    const tk::Rect chip = rig.t.globalRect(byText("Magnification:1.5x"));
    const tk::Rect date = rig.t.globalRect(tk::test::byText("2023", true));
    EXPECT_NEAR(chip.center().dy, date.center().dy, 2);
    EXPECT_LT(date.right, chip.left);
    rig.shot(b == tessel::Brightness::dark ? "traffic-narrow-dark" : "traffic-narrow-light");
  }
}

// --- Invite codes --------------------------------------------------------------------------

InviteCodeResponse invites(int count) {
  InviteCodeResponse r;
  for (int i = 1; i <= count; ++i) {
    InviteCode c;
    c.id = i;
    c.code = QStringLiteral("CODE%1").arg(i);
    c.createdAt = 1'700'000'000 + i;
    r.codes.append(c);
  }
  r.stat = {2, 500, 120, 10};
  return r;
}

TEST(InviteCodePage, CreatingIsThrottledAndCappedAtTen) {
  AccountRig rig({900, 1000});
  rig.account.invites = invites(1);
  rig.showPage(tk::mk<InviteCodePage>());
  EXPECT_TRUE(rig.hasText("Invite codes (1)"));
  EXPECT_TRUE(rig.hasText("¥5.00"));   // the commission balance
  EXPECT_TRUE(rig.hasText("10%"));     // the rate
  EXPECT_TRUE(rig.hasText("¥1.20"));   // pending
  rig.shots("invite-codes", [] { return tk::mk<InviteCodePage>(); });
  rig.showPage(tk::mk<InviteCodePage>());
  rig.tapFirst(byText("Create invite code"));
  rig.settle();
  EXPECT_EQ(rig.account.createCalls, 1);
  EXPECT_TRUE(rig.hasText("Invite codes (2)"));
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("Invite code created")));
  rig.tapFirst(byText("Create invite code"));
  rig.settle();
  EXPECT_EQ(rig.account.createCalls, 1);
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("Do not create invitation codes frequently")));
  rig.advance(3100);
  rig.tapFirst(byText("Create invite code"));
  rig.settle();
  EXPECT_EQ(rig.account.createCalls, 2);

  rig.account.invites = invites(10);
  rig.showPage(tk::mk<InviteCodePage>());
  EXPECT_TRUE(rig.hasText("Invite codes (10)"));
  EXPECT_FALSE(rig.hasText("Create invite code"));
}

TEST(InviteCodePage, CopyUsesTheConfiguredLinkOnly) {
  RemoteConfig config;
  config.inviteLink = QStringLiteral("https://go.example/r?x=");
  AccountRig rig({900, 1000}, config);
  rig.account.invites = invites(1);
  rig.showPage(tk::mk<InviteCodePage>());
  rig.t.tap(testing::byTooltip("Copy"));
  rig.settle();
  EXPECT_EQ(rig.clipboard->contents, QStringLiteral("https://go.example/r?x=CODE1"));
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("Invitation code copied to clipboard")));

  // Without a configuration copying fails and says why.
  rig.source.config.reset();
  rig.banners.clear();
  rig.t.tap(testing::byTooltip("Copy"));
  rig.settle();
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("Failed to copy invitation code: Cannot get config, please try again later")));

  // The QR code shows the API-base link and saves a 696 px picture.
  rig.t.tap(testing::byTooltip("QR code"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("QR code"));
  rig.shot("invite-qr-light");
  rig.tapFirst(byText("Save"));
  rig.advance(150);
  rig.settle();
  ASSERT_EQ(rig.account.saved.size(), 1);
  EXPECT_TRUE(rig.account.saved[0].startsWith(QStringLiteral("invite_code_CODE1.png|")));
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("Saved")));
}

// The QR save: its outcome in the shown language's words (a cancel is a failed save too), and a
// file name that keeps only the safe characters of the panel's code.
TEST(InviteCodePage, TheQrSaveTellsItsOutcomeAndSuggestsASafeName) {
  struct Case {
    const char* name;
    const char* locale;
    QString code;
    std::optional<QUrl> to;
    std::optional<QString> error;
    QString file;
    QStringList banners;
  } cases[] = {
      {"saved", "en_US", "CODE1", QUrl::fromLocalFile("/tmp/x.png"), std::nullopt, "invite_code_CODE1.png", {"Saved"}},
      {"cancelled", "en_US", "CODE1", std::nullopt, std::nullopt, "invite_code_CODE1.png", {"Save failed"}},
      {"failed", "en_US", "CODE1", std::nullopt, QString("disk full"), "invite_code_CODE1.png", {"Save failed: disk full"}},
      {"saved in Chinese", "zh_CN", "CODE1", QUrl::fromLocalFile("/tmp/x.png"), std::nullopt, "invite_code_CODE1.png", {"保存成功"}},
      {"cancelled in Chinese", "zh_CN", "CODE1", std::nullopt, std::nullopt, "invite_code_CODE1.png", {"保存失败"}},
      {"failed in Chinese", "zh_CN", "CODE1", std::nullopt, QString("disk full"), "invite_code_CODE1.png", {"保存失败: disk full"}},
      {"path in the code", "en_US", "../a b/c:d_e-F", QUrl::fromLocalFile("/tmp/x.png"), std::nullopt, "invite_code_abcd_e-F.png", {"Saved"}},
      {"nothing safe", "en_US", "../:/", QUrl::fromLocalFile("/tmp/x.png"), std::nullopt, "invite_code.png", {"Saved"}},
  };
  for (const Case& c : cases) {
    const AppLocalizations& texts = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(c.locale)));
    AccountRig rig({900, 1000});
    rig.locale = QLocale(c.locale);
    rig.account.invites = invites(1);
    rig.account.invites.codes[0].code = c.code;
    rig.account.savedTo = c.to;
    rig.account.saveError = c.error;
    rig.showPage(tk::mk<InviteCodePage>());
    rig.banners.clear();
    rig.t.tap(testing::byTooltip(texts.qrcode()));
    rig.settle();
    rig.tapFirst(byText(texts.save()));
    rig.advance(150);
    rig.settle();
    ASSERT_EQ(rig.account.saved.size(), 1) << c.name;
    EXPECT_EQ(rig.account.saved[0].section('|', 0, 0), c.file) << c.name;
    EXPECT_EQ(rig.banners, c.banners) << c.name;
  }
}

// Every panel offers to create a code while fewer than ten are listed (a PPanel account's call
// answers with its refer code).
TEST(InviteCodePage, EveryPanelGetsTheCreateButton) {
  for (const char* type : {"ppanel", "v2board"}) {
    RemoteConfig config;
    config.type = QString(type);
    AccountRig rig({900, 1000}, config);
    rig.account.invites = invites(1);
    rig.showPage(tk::mk<InviteCodePage>());
    EXPECT_TRUE(rig.hasText("Invite codes (1)"));
    EXPECT_TRUE(rig.hasText("Create invite code")) << type;
  }
}

// In a narrow sheet the card and list titles keep one line, cut with an ellipsis, and transfer
// and withdraw stay two equal buttons side by side.
TEST(InviteCodePage, NarrowTitlesKeepOneLineAndTheButtonsSitSideBySide) {
  for (const bool dark : {false, true})
    for (const bool glass : {false, true}) {
      AccountRig rig({340, 1000});
      rig.account.invites = invites(2);
      rig.showPage(tk::mk<InviteCodePage>(), dark ? tessel::Brightness::dark : tessel::Brightness::light, glass);
      rig.shot(QString("invite-narrow") + (dark ? "-dark" : "-light") + (glass ? "-glass" : ""));
      const tk::Rect transfer = rig.t.globalRect(tk::test::ancestor(byText("Transfer"), tk::test::byType<tessel::OutlinedButton>()));
      const tk::Rect withdraw = rig.t.globalRect(tk::test::ancestor(byText("Withdraw"), tk::test::byType<tessel::FilledButton>()));
      EXPECT_NEAR(transfer.top, withdraw.top, 0.5);
      EXPECT_NEAR(transfer.width(), withdraw.width(), 0.5);
      EXPECT_LT(transfer.right, withdraw.left);
      for (const QString& title : {QStringLiteral("Account info"), QStringLiteral("Invite codes (2)")}) {
        const auto found = rig.t.elements(byText(title));
        const auto* text = found.empty() ? nullptr : dynamic_cast<const tk::RichText*>(&found.front()->view());
        ASSERT_NE(text, nullptr) << title.toStdString();
        EXPECT_EQ(text->maxLines, 1) << title.toStdString();
        EXPECT_EQ(text->overflow, tk::TextOverflow::ellipsis) << title.toStdString();
      }
    }
}

// Both commission dialogs open on the balance line: the label, a colon and the amount, no space.
TEST(InviteCodePage, TheCommissionDialogsShowTheBalanceLine) {
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (const char* button : {"Withdraw", "Transfer"}) {
      AccountRig rig({900, 1000});
      rig.account.invites = invites(0);
      rig.showPage(tk::mk<InviteCodePage>(), b);
      rig.tapFirst(byText(button));
      rig.settle();
      EXPECT_TRUE(rig.hasText("Current commission balance:¥5.00")) << button;
      rig.shot(QStringLiteral("invite-%1-line-%2").arg(QString(button).toLower(), b == tessel::Brightness::dark ? "dark" : "light"));
    }
  }
}

// A balance below zero (a commission the panel took back) is written as the symbol and then the
// signed amount, on the account tab and on the invite page alike.
TEST(AccountPages, ANegativeAmountKeepsItsSignAfterTheSymbol) {
  AccountRig rig({900, 1000});
  rig.account.user.balance = -200;
  rig.account.user.commissionBalance = -150;
  rig.signedIn(activeSubscription());
  rig.showPage(tk::mk<ProfileFragment>());
  for (const char* text : {"¥-2.00", "Commission balance¥-1.50"}) EXPECT_TRUE(rig.hasText(text)) << text;
  rig.shot(QStringLiteral("account-negative-amounts"));
  rig.account.invites = invites(0);
  rig.showPage(tk::mk<InviteCodePage>());
  EXPECT_TRUE(rig.hasText("¥-1.50"));
  rig.tapFirst(byText("Transfer"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("Current commission balance:¥-1.50"));
  rig.shot(QStringLiteral("invite-negative-transfer"));
  for (const char* text : {"-¥1.50", "-¥2.00"}) EXPECT_FALSE(rig.hasText(text)) << text;
}

TEST(InviteCodePage, TransferChecksTheAmountAgainstTheCommission) {
  AccountRig rig({900, 1000});
  rig.account.invites = invites(0);
  rig.showPage(tk::mk<InviteCodePage>());
  EXPECT_TRUE(rig.hasText("No invite codes"));
  rig.tapFirst(byText("Transfer"));
  rig.settle();
  rig.shot("invite-transfer-light");
  // The balance line: the label, a colon and the amount, with no space between.
  EXPECT_TRUE(rig.hasText("Current commission balance:¥5.00"));
  // The field's label stands above it, not as a hint that goes once typing starts.
  rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("1"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("Amount to transfer"));
  // The amount field has the keyboard as the dialog opens.
  EXPECT_TRUE(static_cast<const tk::EditableText&>(rig.t.element(tk::test::byType<tk::EditableText>())->view()).focusNode->hasPrimaryFocus());
  struct Case {
    const char* typed;
    const char* banner;
  } refused[] = {{"", "Please input the amount"},
                 {"0", "Please input the amount"},
                 {"-1", "Please input the amount"},
                 {"abc", "Please input the amount"},
                 {"5.01", "Amount to transfer cannot be greater than the current commission balance"},
                 // Compared before rounding to cents.
                 {"5.004", "Amount to transfer cannot be greater than the current commission balance"}};
  for (const Case& c : refused) {
    rig.banners.clear();
    rig.t.enterText(tk::test::byType<tk::EditableText>(), QString::fromUtf8(c.typed));
    rig.settle();
    rig.tapFirst(byText("Confirm transfer"));
    rig.settle();
    EXPECT_TRUE(rig.banners.contains(QString::fromUtf8(c.banner))) << c.typed;
  }
  EXPECT_TRUE(rig.account.transfers.isEmpty());
  rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("5"));
  rig.settle();
  rig.tapFirst(byText("Confirm transfer"));
  rig.settle();
  EXPECT_EQ(rig.account.transfers, QList<int64_t>{500});
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("Transfer successful")));
}

// An amount of exactly the balance is allowed, whatever binary rounding makes of it times 100.
TEST(InviteCodePage, TheWholeCommissionBalanceCanBeTransferred) {
  for (const auto& [typed, cents] : {std::pair{"1.1", 110}, {"0.07", 7}, {"0.55", 55}, {"0.28", 28}}) {
    AccountRig rig({900, 1000});
    rig.account.invites = invites(0);
    rig.account.invites.stat = {2, cents, 120, 10};
    rig.showPage(tk::mk<InviteCodePage>());
    rig.tapFirst(byText("Transfer"));
    rig.settle();
    rig.t.enterText(tk::test::byType<tk::EditableText>(), QString::fromLatin1(typed));
    rig.settle();
    rig.tapFirst(byText("Confirm transfer"));
    rig.settle();
    EXPECT_EQ(rig.account.transfers, QList<int64_t>{cents}) << typed;
  }
}

// Any amount above 0 goes to the panel, in cents rounded half away from zero, even one that
// rounds to no cent at all: the panel answers for that.
TEST(InviteCodePage, EveryAmountAboveZeroGoesToThePanelInRoundedCents) {
  for (const auto& [typed, cents] : {std::pair{"0.004", 0}, {"0.005", 1}, {"4.995", 500}, {".5", 50}}) {
    AccountRig rig({900, 1000});
    rig.account.invites = invites(0);
    rig.showPage(tk::mk<InviteCodePage>());
    rig.tapFirst(byText("Transfer"));
    rig.settle();
    rig.t.enterText(tk::test::byType<tk::EditableText>(), QString::fromLatin1(typed));
    rig.settle();
    rig.tapFirst(byText("Confirm transfer"));
    rig.settle();
    EXPECT_EQ(rig.account.transfers, QList<int64_t>{cents}) << typed;
    EXPECT_FALSE(rig.banners.contains(QStringLiteral("Please input the amount"))) << typed;
  }
}

// After a transfer the page shows the panel's figures; the page keeps them for itself and leaves
// the app's user information as it was.
TEST(InviteCodePage, ATransferShowsThePanelsFiguresOnThePageOnly) {
  AccountRig rig({900, 1000});
  rig.account.invites = invites(0);
  rig.showPage(tk::mk<InviteCodePage>());
  rig.tapFirst(byText("Transfer"));
  rig.settle();
  rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("5"));
  rig.settle();
  rig.tapFirst(byText("Confirm transfer"));
  rig.settle();
  ASSERT_EQ(rig.account.transfers, QList<int64_t>{500});
  // The page reloaded its own figures.
  EXPECT_TRUE(rig.hasText("¥17.34"));
  // The app's user information stays as it was: none.
  EXPECT_FALSE(rig.container->read(userInfoProvider).has_value());
}

TEST(InviteCodePage, CommissionTabLoadsOnFirstVisit) {
  AccountRig rig({900, 1000});
  rig.account.invites = invites(2);
  CommissionRecord r;
  r.id = 7;
  r.orderAmount = 1000;
  r.getAmount = 100;
  r.createdAt = 1'700'000'000;
  rig.account.commission.data = {r};
  rig.showPage(tk::mk<InviteCodePage>());
  EXPECT_EQ(rig.account.commissionCalls, 0);
  auto shownSegment = [&]() -> std::optional<int> {
    const std::vector<tk::Element*> found = rig.t.elements(tk::test::byType<tessel::SegmentedControlCore>());
    if (found.empty()) return -1;
    return static_cast<const tessel::SegmentedControlCore&>(found.front()->view()).selected;
  };
  EXPECT_EQ(shownSegment(), std::optional<int>(0));
  rig.tapFirst(byText("Commission records"));
  // Two frames on: the tabs are still sliding, and the control already shows the chosen segment.
  rig.t.pump(tk::Duration(std::chrono::milliseconds(16)));
  rig.t.pump(tk::Duration(std::chrono::milliseconds(16)));
  EXPECT_EQ(shownSegment(), std::optional<int>(1));
  EXPECT_EQ(rig.account.commissionCalls, 0) << "the first load waits until the tab has settled";
  rig.settle();
  EXPECT_EQ(shownSegment(), std::optional<int>(1));
  EXPECT_EQ(rig.account.commissionCalls, 1);
  EXPECT_TRUE(rig.hasText("Commission records (1)"));
  EXPECT_TRUE(rig.hasText("¥10.00"));
  EXPECT_TRUE(rig.hasText("¥1.00"));
  rig.shot("invite-commission-light");
}

// --- Balance top-up ------------------------------------------------------------------------

PaymentMethod method(int64_t id, QString name, QString payment, std::optional<QString> percent = {},
                     std::optional<QString> fixed = {}) {
  PaymentMethod m;
  m.id = id;
  m.name = std::move(name);
  m.payment = std::move(payment);
  m.handlingFeePercent = std::move(percent);
  m.handlingFeeFixed = std::move(fixed);
  return m;
}

TEST(BalanceRechargePage, AmountMethodFeesAndPayment) {
  AccountRig rig({800, 900});
  rig.account.methods = {method(1, "Wallet funds", "balance"), method(2, "Alipay", "AlipayF2F", "2.50", "100"),
                         method(3, "Card", "Stripe")};
  rig.showPage(tk::mk<BalanceRechargePage>());
  EXPECT_FALSE(rig.hasText("Wallet funds"));  // the balance method is not offered
  EXPECT_TRUE(rig.hasText("Alipay"));
  EXPECT_TRUE(rig.hasText("Handling amount:2.50% + ¥1.00"));
  EXPECT_TRUE(rig.hasText("¥12.34"));
  rig.shots("recharge-form", [] { return tk::mk<BalanceRechargePage>(); });

  rig.showPage(tk::mk<BalanceRechargePage>());
  rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("0.99"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("Top up now"));
  EXPECT_FALSE(rig.hasText("Top-up amount", false) && rig.hasText("¥0.99"));
  rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("12.345"));
  rig.settle();
  EXPECT_TRUE(rig.hasText("Top up now ¥12.34"));  // the third decimal was kept out
  rig.tapFirst(byText("Top up now ¥12.34"));
  rig.settle();
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("Select payment method")));
  EXPECT_TRUE(rig.account.orders.isEmpty());
  rig.tapFirst(byText("Alipay"));
  rig.settle();
  // 1234 + 2.5 % (30.85 -> 31) + 100
  EXPECT_TRUE(rig.hasText("¥13.65"));
  EXPECT_TRUE(rig.hasText("Top up now ¥13.65"));
  rig.shot("recharge-fee-light");
  const int64_t tick = rig.container->read(panelRefreshSignalProvider).tick;
  rig.tapFirst(byText("Top up now ¥13.65"));
  rig.settle();
  EXPECT_EQ(rig.account.orders, QStringList{QStringLiteral("1234|2")});
  EXPECT_EQ(rig.account.checkouts, QStringList{QStringLiteral("T1|2")});
  EXPECT_EQ(rig.container->read(panelRefreshSignalProvider).tick, tick + 1);
}

// The balance shown is the one its load read: a newer user record waits for the next load.
TEST(BalanceRechargePage, TheBalanceIsTheOneItsLoadRead) {
  AccountRig rig({800, 900});
  rig.account.methods = {method(2, "Alipay", "AlipayF2F")};
  rig.signedIn(activeSubscription());
  rig.showPage(tk::mk<BalanceRechargePage>());
  ASSERT_TRUE(rig.hasText("¥12.34"));
  UserInfo next = rig.account.user;
  next.balance = 2234;
  rig.container->notifier(userInfoStateProvider)->updateUserInfo(next);
  rig.settle();
  EXPECT_TRUE(rig.hasText("¥12.34"));
  EXPECT_FALSE(rig.hasText("¥22.34"));
  rig.showPage(tk::mk<BalanceRechargePage>());
  EXPECT_TRUE(rig.hasText("¥22.34"));
}

TEST(BalanceRechargePage, OnlyTheBalanceMethodShowsTheNotice) {
  AccountRig rig({800, 900});
  rig.account.methods = {method(1, "Balance", "balance")};
  rig.showPage(tk::mk<BalanceRechargePage>());
  EXPECT_TRUE(rig.hasText("No payment methods"));
  rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("5"));
  rig.settle();
  rig.tapFirst(byText("Top up now ¥5.00"));
  rig.settle();
  EXPECT_TRUE(rig.banners.contains(QStringLiteral("No payment methods")));
  rig.shots("recharge-no-method", [] { return tk::mk<BalanceRechargePage>(); });
  rig.account.methodsError = QStringLiteral("Exception: Failed to get payment methods");
  rig.showPage(tk::mk<BalanceRechargePage>());
  EXPECT_TRUE(rig.hasText("Failed to get payment methods"));
  rig.shots("recharge-error", [] { return tk::mk<BalanceRechargePage>(); });
}

// A panel call that finds the session ended hands it to the app, which shows the sign-in; the
// page shows nothing of the failure, neither as its error view nor as a banner.
TEST(AccountPages, AnEndedSessionLeadsToTheSignInAndShowsNoFailure) {
  const AppLocalizations& l = currentAppLocalizations();
  auto invitePage = [](AccountRig& rig) {
    rig.account.invites = invites(1);
    rig.showPage(tk::mk<InviteCodePage>());
  };
  // The traffic log and the commission records leave an ended session to the panel client:
  // they show the failure like any other.
  struct Case {
    const char* name;
    std::function<void(AccountRig&)> run;
    bool handedOver = true;
  } cases[] = {
      {"traffic log",
       [](AccountRig& rig) {
         rig.account.sessionOver = true;
         rig.showPage(tk::mk<TrafficDetailPage>());
       },
       false},
      {"commission records",
       [&](AccountRig& rig) {
         invitePage(rig);
         rig.account.sessionOver = true;
         rig.tapFirst(byText(l.commissionRecords()));
       },
       false},
      {"new invite code",
       [&](AccountRig& rig) {
         invitePage(rig);
         rig.account.sessionOver = true;
         rig.tapFirst(byText(l.createInviteCode()));
       }},
      {"withdrawal settings",
       [&](AccountRig& rig) {
         invitePage(rig);
         rig.account.sessionOver = true;
         rig.tapFirst(byText(l.withdraw()));
       }},
      {"withdrawal",
       [&](AccountRig& rig) {
         invitePage(rig);
         rig.tapFirst(byText(l.withdraw()));
         rig.settle();
         rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("me@example.com"));
         rig.settle();
         rig.account.sessionOver = true;
         rig.tapFirst(byText(l.confirmWithdraw()));
       }},
      {"transfer",
       [&](AccountRig& rig) {
         invitePage(rig);
         rig.tapFirst(byText(l.transfer()));
         rig.settle();
         rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("1"));
         rig.settle();
         rig.account.sessionOver = true;
         rig.tapFirst(byText(l.confirmTransfer()));
       }},
      {"top-up",
       [](AccountRig& rig) {
         rig.account.methods = {method(2, "Card", "Stripe")};
         rig.showPage(tk::mk<BalanceRechargePage>());
         rig.t.enterText(tk::test::byType<tk::EditableText>(), QStringLiteral("5"));
         rig.settle();
         rig.tapFirst(byText("Card"));
         rig.settle();
         rig.account.sessionOver = true;
         rig.tapFirst(byText("Top up now ¥5.00"));
       }},
  };
  for (const Case& c : cases) {
    AccountRig rig({900, 1000});
    c.run(rig);
    rig.settle();
    EXPECT_EQ(rig.account.sessionEnds, c.handedOver ? 1 : 0) << c.name;
    EXPECT_EQ(rig.hasText(FakeAccount::kEnded, true), !c.handedOver) << c.name;
    EXPECT_TRUE(rig.banners.isEmpty()) << c.name << ": " << rig.banners.join(" | ").toStdString();
  }
}

// --- Every language -----------------------------------------------------------------------

// An account with every menu row on and records on every page: invite codes and commission,
// traffic, payment methods with fees and orders in each state.
RemoteConfig everyRow() {
  RemoteConfig c;
  c.crisp = QStringLiteral("site-1");
  c.hostSource = QStringLiteral("https://example.com");
  c.customer = QStringLiteral("https://t.example/group");
  c.exchange = 2;
  c.trafficDetails = 1;
  c.onlineTicket = 1;
  c.knowledgeCenter = 1;
  c.inviteLink = QStringLiteral("https://go.example/r?x=");
  return c;
}

void fillEveryPage(AccountRig& rig) {
  rig.account.user.balance = 123456;
  rig.account.user.commissionBalance = 98765;
  rig.account.invites = invites(3);
  rig.account.invites.stat = {12, 456700, 12300, 20};
  for (int i = 1; i <= 3; ++i) {
    CommissionRecord r;
    r.id = i;
    r.orderAmount = 10000 * i;
    r.getAmount = 2000 * i;
    r.tradeNo = QStringLiteral("2024061500%1").arg(i);
    r.createdAt = 1'700'000'000 + i * 86400;
    rig.account.commission.data.append(r);
  }
  for (int i = 0; i < 4; ++i) {
    TrafficLog l;
    l.u = (300LL << 20) * (i + 1);
    l.d = (2LL << 30) * (i + 1);
    l.serverRate = i % 2 ? QStringLiteral("1.5") : QStringLiteral("1.0");
    l.recordAt = 1'700'000'000 + i * 86400;
    rig.account.logs.append(l);
  }
  rig.account.methods = {method(2, "Alipay", "AlipayF2F", "2.50", "100"), method(3, "Credit card", "Stripe", "3.00")};
  for (int status : {0, 1, 2, 3, 4}) {
    Order o;
    o.tradeNo = QStringLiteral("20240000%1").arg(status);
    o.period = status % 2 ? QStringLiteral("year_price") : QStringLiteral("month_price");
    o.totalAmount = 12900 + status;
    o.status = status;
    o.createdAt = 1'700'000'000 + status * 3600;
    o.plan = testing::plan(1, QStringLiteral("Pro"), 12900);
    rig.shop.orders.append(o);
  }
  rig.signedIn(activeSubscription());
}

// No text is cut or ellipsised at the short window of a 1600x900 screen at 200 %, the default
// window and a wider one in every language: the account page with its card, wallet strip and
// menu, and the side sheets its entries open with their tabs and dialogs. Bar titles are cut
// where they do not fit.
TEST(AccountPages, NoTextIsCutAtTheWindowSizesUsersMeetInEveryLanguage) {
  using Texts = AppLocalizations;
  struct Case {
    const char* name;
    std::function<tk::ViewPtr()> sheet;  // none: the account page alone
    std::function<QString(const Texts&)> tap;  // then in the sheet
    bool scrolled = false;  // the account page's lower menu rows
  };
  const auto invitePage = [] { return tk::mk<InviteCodePage>(); };
  const std::vector<Case> cases{
      {"account", {}, {}},
      {"account-menu", {}, {}, true},
      {"traffic", [] { return tk::mk<TrafficDetailPage>(); }, {}},
      {"invite", invitePage, {}},
      {"invite-commission", invitePage, [](const Texts& x) { return x.commissionRecords(); }},
      {"invite-transfer", invitePage, [](const Texts& x) { return x.transfer(); }},
      {"invite-withdraw", invitePage, [](const Texts& x) { return x.withdraw(); }},
      {"recharge", [] { return tk::mk<BalanceRechargePage>(); }, {}},
      {"orders", [] { return tk::mk<OrdersSheet>(); }, {}},
  };
  const char* locales[] = {"en_US", "es_ES", "fr_FR", "ja_JP", "ko_KR", "ru_RU", "vi_VN", "zh_CN", "zh_TW"};
  const tk::Size sizes[] = {{800, 450}, {800, 600}, {1280, 800}};
  for (const char* locale : locales) {
    const Texts& texts = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(locale)));
    for (const tk::Size size : sizes) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << locale << " " << size.width << "x" << size.height);
        AccountRig rig(size, everyRow());
        rig.locale = QLocale(locale);
        fillEveryPage(rig);
        rig.showPage(tk::mk<ProfileFragment>());
        if (c.sheet) {
          auto at = rig.t.elements(tk::test::byType<ProfileFragment>());
          ASSERT_FALSE(at.empty());
          auto opened = showSupportExtend(*at.front(), c.sheet());
          (void)opened;
          rig.settle();
        }
        if (c.tap) {
          rig.tapFirst(byText(c.tap(texts)));
          rig.settle();
        }
        if (c.scrolled) {
          rig.t.scroll({size.width / 2, size.height / 2}, {0, 2000});
          rig.settle();
        }
        QStringList cut = ks::testing::cutTexts(rig.t);
        // The invite tabs' segmented control spans its card and cuts a label longer than its
        // segment with an ellipsis: the selected one, in its bolder weight, at 800 wide (the
        // chosen tab shows at once, so its label is drawn bold by the time the tabs settle), and
        // in Russian at 800 wide either one.
        if (c.sheet && QString(c.name).startsWith("invite")) {
          const bool commission = QString(c.name) == "invite-commission";
          const QString selected = commission ? texts.commissionRecords() : texts.inviteCodeList();
          const QString other = commission ? texts.inviteCodeList() : texts.commissionRecords();
          const bool selectedCut = cut.removeAll(selected) > 0;
          const bool otherCut = cut.removeAll(other) > 0;
          EXPECT_TRUE(!selectedCut || size.width < 1000) << "the selected tab's label cut";
          EXPECT_TRUE(!otherCut || (QString(locale) == "ru_RU" && size.width < 1000)) << "the other tab's label cut";
        }
        // The invite page's titles and its two side-by-side buttons keep one line and may end in
        // an ellipsis where a language's words are long.
        const QStringList oneLineForms{texts.accountInfo(), texts.inviteStatistics(), texts.inviteCodeList(),
                                       texts.commissionRecords(), texts.transfer(), texts.withdraw()};
        if (QString(c.name).startsWith("invite"))
          cut.removeIf([&](const QString& x) {
            return std::any_of(oneLineForms.begin(), oneLineForms.end(), [&](const QString& f) { return x.startsWith(f); });
          });
        for (const QString& title : ks::testing::barTitles(rig.t)) cut.removeAll(title);
        rig.shot(QStringLiteral("text-%1-%2-%3x%4").arg(c.name, locale).arg(int(size.width)).arg(int(size.height)));
        EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
      }
    }
  }
}

// --- Subscription info view ----------------------------------------------------------------

TEST(SubscriptionInfoView, DrawsUsageAndExpiryWhenItFits) {
  SubscriptionInfo info;
  info.upload = 1LL << 30;
  info.download = 1LL << 29;
  info.total = 10LL << 30;
  info.expire = 0;
  EXPECT_EQ(widgets::subscriptionUsageText(info), QStringLiteral("1.5GB / 10GB"));
  EXPECT_DOUBLE_EQ(widgets::subscriptionProgress(info), 0.15);
  SubscriptionInfo over = info;
  over.download = 20LL << 30;
  EXPECT_DOUBLE_EQ(widgets::subscriptionProgress(over), 1.0);
  auto framed = [](SubscriptionInfo i, double width) {
    return tk::mk<tk::Center>(tk::mk<tk::SizedBox>(width, -1, tk::mk<widgets::SubscriptionInfoView>(i)));
  };
  AccountRig rig({600, 200});
  rig.showPage(framed(info, 400));
  EXPECT_TRUE(rig.hasText("1.5GB / 10GB"));
  EXPECT_TRUE(rig.hasText("Never expires"));
  rig.shot("subscription-info-light");
  rig.showPage(framed(info, 120));
  EXPECT_TRUE(rig.hasText("1.5GB / 10GB"));
  EXPECT_FALSE(rig.hasText("Never expires"));
  rig.showPage(framed(info, 400), tessel::Brightness::dark);
  rig.shot("subscription-info-dark");
  SubscriptionInfo none = info;
  none.total = 0;
  rig.showPage(framed(none, 400));
  EXPECT_FALSE(rig.hasText("1.5GB", true));
}

}  // namespace
}  // namespace ks::pages
