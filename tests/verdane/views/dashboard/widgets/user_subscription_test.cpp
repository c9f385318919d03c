// The user subscription card: its figures and header actions, and each state on screen.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/theme.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/dashboard/widgets/user_subscription.h"
#include "verdane/widgets/dialogs.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::Tester;
using K = SubscriptionActionKind;

constexpr int64_t kDay = 86'400;
constexpr int64_t kGB = int64_t(1) << 30;

SubscribeInfo plan(std::optional<int64_t> expiresIn, int64_t usedGB, int64_t totalGB, int64_t id = 3) {
  SubscribeInfo s;
  s.plan.id = id;
  s.plan.name = id ? QStringLiteral("Pro") : QString();
  if (expiresIn) s.expiredAt = *expiresIn == 0 ? 0 : QDateTime::currentSecsSinceEpoch() + *expiresIn;
  s.u = usedGB * kGB / 4;
  s.d = usedGB * kGB - s.u;
  s.transferEnable = totalGB * kGB;
  return s;
}

TEST(SubscriptionFigures, DaysToneAndResetLine) {
  struct Case {
    const char* name;
    std::optional<SubscribeInfo> info;
    int64_t days;
    bool soon, expired;
    SubscriptionTone traffic, expiry;
  };
  const std::vector<Case> cases{
      {"none", std::nullopt, 0, false, false, SubscriptionTone::normal, SubscriptionTone::error},
      {"no plan", plan(30 * kDay, 50, 100, 0), 0, false, false, SubscriptionTone::normal, SubscriptionTone::error},
      {"infinite", plan(0, 10, 100), 0, false, false, SubscriptionTone::normal, SubscriptionTone::normal},
      {"70 %", plan(30 * kDay + 600, 70, 100), 30, false, false, SubscriptionTone::normal, SubscriptionTone::normal},
      {"80 %", plan(30 * kDay + 600, 80, 100), 30, false, false, SubscriptionTone::warning, SubscriptionTone::normal},
      {"95 %", plan(30 * kDay + 600, 95, 100), 30, false, false, SubscriptionTone::error, SubscriptionTone::normal},
      {"no quota", plan(30 * kDay + 600, 0, 0), 30, false, false, SubscriptionTone::normal, SubscriptionTone::normal},
      {"3 days", plan(3 * kDay + 600, 1, 100), 3, true, false, SubscriptionTone::normal, SubscriptionTone::error},
      {"12 h ago", plan(-12 * 3600, 1, 100), 0, true, false, SubscriptionTone::normal, SubscriptionTone::error},
      {"2 days ago", plan(-2 * kDay - 600, 1, 100), -2, false, true, SubscriptionTone::normal, SubscriptionTone::error},
  };
  const QDateTime now = QDateTime::currentDateTime();
  for (const auto& c : cases) {
    const SubscriptionFigures f = subscriptionFiguresOf(c.info, now);
    EXPECT_EQ(f.days, c.days) << c.name;
    EXPECT_EQ(f.expiringSoon, c.soon) << c.name;
    EXPECT_EQ(f.expired, c.expired) << c.name;
    EXPECT_EQ(subscriptionTrafficTone(f.ratio), c.traffic) << c.name;
    EXPECT_EQ(subscriptionExpiryTone(f), c.expiry) << c.name;
    if (!f.hasPlan) EXPECT_EQ(f.total + f.used, 0) << c.name;
  }
  // The reset line: mobile only, with an expiry and a reset day, not while expiring soon.
  SubscribeInfo month = plan(30 * kDay, 10, 100);
  month.resetDay = 12;
  const auto fm = subscriptionFiguresOf(month, now);
  EXPECT_TRUE(subscriptionResetLineShown(fm, month, DashboardDensity::mobile));
  EXPECT_FALSE(subscriptionResetLineShown(fm, month, DashboardDensity::standard));
  SubscribeInfo soon = plan(3 * kDay, 10, 100);
  soon.resetDay = 12;
  EXPECT_FALSE(subscriptionResetLineShown(subscriptionFiguresOf(soon, now), soon, DashboardDensity::mobile));
  SubscribeInfo unlimited = plan(0, 10, 100);
  unlimited.resetDay = 12;
  EXPECT_FALSE(subscriptionResetLineShown(subscriptionFiguresOf(unlimited, now), unlimited, DashboardDensity::mobile));
}

TEST(SubscriptionActions, OfferWhatSuitsTheAccount) {
  SubscribeInfo low = plan(3 * kDay, 95, 100);
  low.allowNewPeriod = true;
  SubscribeInfo lowLater = plan(30 * kDay, 95, 100);
  lowLater.allowNewPeriod = true;
  struct Case {
    const char* name;
    std::optional<SubscribeInfo> info;
    bool store;
    std::vector<SubscriptionAction> want;
  };
  const std::vector<Case> cases{
      {"no plan", plan(30 * kDay, 0, 0, 0), true, {{K::buy, false}}},
      {"no plan, no store", plan(30 * kDay, 0, 0, 0), false, {}},
      {"no information", std::nullopt, true, {{K::buy, false}}},
      {"infinite", plan(0, 95, 100), true, {}},
      {"3 days", plan(3 * kDay, 1, 100), true, {{K::renew, true}}},
      {"expired", plan(-2 * kDay - 600, 1, 100), true, {{K::renew, true}}},
      {"month left", plan(30 * kDay, 1, 100), true, {}},
      {"low traffic, no store", lowLater, false, {{K::resetTraffic, false}}},
      {"low traffic", lowLater, true, {{K::resetTraffic, false}, {K::nextPeriod, false}}},
      {"three", low, true, {{K::renew, true}, {K::resetTraffic, false}, {K::nextPeriod, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(subscriptionActionsOf(subscriptionFiguresOf(c.info, QDateTime::currentDateTime()), c.info, c.store), c.want)
        << c.name;
  }
}

// The account client the card loads through: signed in or not, the fetch pending, failing or
// answering with the given information.
class FakePanel final : public AccountPanel {
 public:
  bool signedInNow = true;
  bool userFails = false, subscribeFails = false;
  std::optional<rt::Completer<void>> gate;  // holds the user fetch while set
  SubscribeInfo answer;
  bool signedIn() const override { return signedInNow; }
  // The account state keeps fetch failures to itself; a failing session wait fails the refresh.
  QCoro::Task<> awaitStartupSessionReady(qint64) override {
    if (userFails) throw std::runtime_error("Exception: SocketException: no route");
    co_return;
  }
  QCoro::Task<UserInfo> fetchUserInfo() override {
    if (gate) {
      auto f = gate->future();
      co_await f;
    }
    UserInfo u;
    u.email = QStringLiteral("a@example.com");
    co_return u;
  }
  QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool) override {
    if (subscribeFails) throw std::runtime_error("subscribe failed");
    co_return answer;
  }
  QCoro::Task<Json> fetchClientNotices(bool) override { co_return Json::object(); }
  QCoro::Task<Json> fetchWithdrawConfig() override { co_return Json::object(); }
  bool isSessionInvalid(const std::exception_ptr&) const override { return false; }
  void showExpiredLogin(std::exception_ptr) override {}
  storage::SecurePreferences* secureStore() override { return nullptr; }
  storage::Preferences* plainStore() override { return nullptr; }
};

struct Shown {
  std::unique_ptr<sc::Container> root;
  std::unique_ptr<Tester> t;
  QImage img;
};

void show(Shown& s, FakePanel& panel, const QString& name, tessel::Brightness b, DashboardDensity d = DashboardDensity::standard,
          std::optional<RemoteConfig> remote = std::nullopt, std::vector<sc::Override> more = {},
          std::shared_ptr<tk::GlobalKeyBase> navigatorKey = nullptr) {
  std::vector<sc::Override> overrides{sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(&panel)),
                                      sc::overrideWithValue(profilesProvider, QList<Profile>{}),
                                      sc::overrideWithValue(remoteConfigProvider, remote)};
  for (auto& m : more) overrides.push_back(std::move(m));
  s.root = std::make_unique<sc::Container>(std::move(overrides));
  testing::HostOptions o;
  o.navigatorKey = navigatorKey;
  o.brightness = b;
  o.density = d;
  s.t = std::make_unique<Tester>(tk::Size{440, 240});
  s.t->binding().enableSemantics(true);
  s.t->pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(20), mk<tk::SizedBox>(400, -1, mk<UserSubscriptionSection>())),
                              s.root.get(), o));
  for (int i = 0; i < 6; ++i) s.t->pump(tk::ms(100));
  s.img = s.t->renderToImage();
  testing::saveToGallery(s.img, QStringLiteral("subscription-%1-%2").arg(name, b == tessel::Brightness::dark ? "dark" : "light"));
  for (auto& e : s.t->takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
}

// Whether the text is drawn at least partly in `color`.
bool drawnIn(Shown& s, const QString& text, const tk::Color& color) {
  const tk::Rect r = s.t->globalRect(tk::test::byText(text));
  return tk::test::fractionMatching(s.img, r, color, 0.08) > 0.03;
}

TEST(UserSubscriptionCard, ShowsEachStateInItsTextsAndColours) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const auto scheme = testing::pinnedTheme(b)->colorScheme();
    {
      FakePanel panel;
      panel.signedInNow = false;
      Shown s;
      show(s, panel, "signed-out", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Unknown plan")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("No subscription")));
      EXPECT_TRUE(drawnIn(s, "No subscription", scheme->error));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Buy plan")));
    }
    {
      FakePanel panel;
      panel.gate.emplace();
      Shown s;
      show(s, panel, "loading", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Loading…")));
      EXPECT_FALSE(s.t->exists(tk::test::byText("Used traffic")));
      panel.answer = plan(30 * kDay, 10, 100);
      panel.gate->complete();
      for (int i = 0; i < 4; ++i) s.t->pump(tk::ms(100));
      EXPECT_FALSE(s.t->exists(tk::test::byText("Loading…")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Pro")));
    }
    {
      FakePanel panel;
      panel.answer = plan(40 * kDay, 85, 100);
      Shown s;
      show(s, panel, "active", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Pro")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("85 GB")));
      EXPECT_TRUE(s.t->exists(tk::test::byText(" / 100 GB")));
      const tk::Color warning = DashboardColors::fromScheme(*scheme).warning;
      EXPECT_TRUE(drawnIn(s, "85 GB", warning));
      const QString date = QDateTime::fromSecsSinceEpoch(*panel.answer.expiredAt).toString("yyyy-MM-dd");
      EXPECT_TRUE(s.t->exists(tk::test::byText(date)));
      EXPECT_FALSE(drawnIn(s, date, scheme->error));
      EXPECT_FALSE(s.t->exists(tk::test::byText("Renew Plan")));
      EXPECT_EQ(s.root->read(subscriptionStatusProvider).active, true);
    }
    {
      FakePanel panel;
      panel.answer = plan(-2 * kDay - 600, 10, 100);
      Shown s;
      show(s, panel, "expired", b);
      EXPECT_TRUE(drawnIn(s, "Expired", scheme->error));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Renew Plan")));
      EXPECT_TRUE(drawnIn(s, "Renew Plan", scheme->onErrorContainer));
      EXPECT_EQ(s.root->read(subscriptionStatusProvider).active, false);
    }
    {
      FakePanel panel;
      panel.answer = plan(30 * kDay, 0, 0, 0);
      Shown s;
      show(s, panel, "no-plan", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Unknown plan")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("0 B")));
      EXPECT_TRUE(drawnIn(s, "No subscription", scheme->error));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Buy plan")));
    }
    {
      FakePanel panel;
      panel.userFails = true;
      Shown s;
      show(s, panel, "error", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Failed to load user info")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Retry")));
    }
  }
}

TEST(UserSubscriptionCard, AFailureAfterTheUserInformationShowsTheHeldContent) {
  FakePanel panel;
  panel.subscribeFails = true;
  Shown s;
  show(s, panel, "held", tessel::Brightness::light);
  EXPECT_FALSE(s.t->exists(tk::test::byText("Failed to load user info")));
  EXPECT_FALSE(s.t->exists(tk::test::byText("Loading…")));
  EXPECT_TRUE(s.t->exists(tk::test::byText("Used traffic")));
}

TEST(UserSubscriptionCard, TheResetLineShowsOnlyOnTheMobileDensity) {
  for (auto d : {DashboardDensity::mobile, DashboardDensity::standard}) {
    FakePanel panel;
    panel.answer = plan(30 * kDay, 10, 100);
    panel.answer.resetDay = 12;
    Shown s;
    show(s, panel, d == DashboardDensity::mobile ? "reset-mobile" : "reset-standard", tessel::Brightness::light, d);
    EXPECT_EQ(s.t->exists(tk::test::byText("Traffic will reset in 12 days")), d == DashboardDensity::mobile);
  }
}

TEST(UserSubscriptionCard, TheHeaderShowsTheFirstActionAndTheRestInTheMoreMenu) {
  {
    FakePanel panel;
    panel.answer = plan(3 * kDay, 95, 100);
    panel.answer.allowNewPeriod = true;
    Shown s;
    show(s, panel, "three-actions", tessel::Brightness::light);
    EXPECT_TRUE(s.t->exists(tk::test::byText("Renew Plan")));
    EXPECT_FALSE(s.t->exists(tk::test::byText("Reset traffic")));
    s.t->tap(tk::test::bySemanticsLabel("More"));
    for (int i = 0; i < 6; ++i) s.t->pump(tk::ms(100));
    testing::saveToGallery(s.t->renderToImage(), "subscription-more-menu-light");
    EXPECT_TRUE(s.t->exists(tk::test::byText("Reset traffic")));
    EXPECT_TRUE(s.t->exists(tk::test::byText("Start next period early")));
  }
  {
    // One action: no "more" button; a tap on "Buy plan" switches to the plans page.
    FakePanel panel;
    panel.answer = plan(30 * kDay, 0, 0, 0);
    Shown s;
    show(s, panel, "buy", tessel::Brightness::light);
    EXPECT_FALSE(s.t->exists(tk::test::bySemanticsLabel("More")));
    s.t->tap(tk::test::byText("Buy plan"));
    s.t->pump(tk::ms(100));
    EXPECT_EQ(s.root->read(currentPageLabelProvider), PageLabel::plans);
  }
  {
    // The store switched off: no buy action.
    FakePanel panel;
    panel.answer = plan(30 * kDay, 0, 0, 0);
    RemoteConfig noStore;
    noStore.store = 0;
    Shown s;
    show(s, panel, "no-store", tessel::Brightness::light, DashboardDensity::standard, noStore);
    EXPECT_FALSE(s.t->exists(tk::test::byText("Buy plan")));
  }
}

TEST(SubscriptionActions, TheNextPeriodStartsAfterAConfirmationAndZeroesTheUsedTraffic) {
  const AppLocalizations& l = lookupAppLocalizations(AppLocale("en"));
  EXPECT_EQ(nextPeriodFailureText(l, "Exception: Operation failed, please try again later.: quota locked"), "quota locked");
  EXPECT_EQ(nextPeriodFailureText(l, "Exception: TimeoutException after 30s"), l.networkConnectionTimeout());
  EXPECT_EQ(nextPeriodFailureText(l, "SocketException: refused"), l.networkConnectionFailed());

  FakePanel panel;
  panel.answer = plan(30 * kDay, 95, 100);
  panel.answer.allowNewPeriod = true;
  auto nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs(nav, {});
  int starts = 0;
  auto ports = std::make_shared<SubscriptionPorts>();
  ports->startNextPeriod = [&](sc::Container&) -> QCoro::Task<void> {
    ++starts;
    co_return;
  };
  Shown s;
  show(s, panel, "next-period", tessel::Brightness::light, DashboardDensity::standard, std::nullopt,
       {sc::overrideWithValue(subscriptionPortsProvider, SubscriptionPortsPtr(ports)),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))},
       nav);
  s.t->tap(tk::test::bySemanticsLabel("More"));
  for (int i = 0; i < 4; ++i) s.t->pump(tk::ms(100));
  s.t->tap(tk::test::byText("Start next period early"));
  for (int i = 0; i < 4; ++i) s.t->pump(tk::ms(100));
  ASSERT_TRUE(s.t->exists(tk::test::byText("Start the next traffic period?")));
  EXPECT_EQ(starts, 0);
  panel.answer.u = 0;
  panel.answer.d = 0;
  panel.answer.allowNewPeriod = false;
  s.t->tap(tk::test::byText("Confirm"));
  for (int i = 0; i < 6; ++i) {
    s.t->loop().checkpoint();
    s.t->pump(tk::ms(100));
  }
  EXPECT_EQ(starts, 1);
  const std::optional<SubscribeInfo> now = s.root->read(subscribeInfoProvider);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->u + now->d, 0);
  EXPECT_FALSE(now->allowNewPeriod);
  EXPECT_TRUE(s.t->exists(tk::test::byText("New period started; traffic updated")));
  testing::saveToGallery(s.t->renderToImage(), "subscription-next-period-done");
  s.t->takeErrors();
}

}  // namespace
}  // namespace ks::views
