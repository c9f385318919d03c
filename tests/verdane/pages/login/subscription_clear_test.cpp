/*
 * Runs clearSubscriptionProfile() on a seeded database with a scripted core, then checks the
 * stored profiles, the current one, the core calls and the log. The cases share one fixture, so
 * each round ends by undoing its own state by hand.
 */
#include "tests/verdane/providers/action_support.h"
#include "verdane/database/daos.h"
#include "verdane/pages/login/login_completion.h"
#include "verdane/providers/action_profiles.h"

using namespace ks;

namespace {

class SubscriptionClearTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    core.answers[QStringLiteral("profile.clearEffect")] = [](const Json&) { return Json(); };
  }
  // The id doubles as the sort order, so seeded profiles keep the order of their ids.
  Profile urlProfile(int64_t id) {
    Profile p = Profile::normal(id, QStringLiteral("P") + QString::number(id), server.url(QStringLiteral("/p")));
    p.type = ProfileType::url;
    p.order = id;
    return p;
  }
  // Filters by the "profile-id" key and not by method, so the number of clearEffect calls is
  // checked separately.
  QList<int64_t> clearedEffects() const {
    QList<int64_t> out;
    for (const Json& a : core.arguments)
      if (a.is_object() && a.contains("profile-id")) out << a["profile-id"].get<int64_t>();
    return out;
  }
};

// Sign-in, sign-out and a failed re-login share one clearing: the panel's subscription goes with
// its files and core effects, also when only those outlived its list entry.
TEST_F(SubscriptionClearTest, ThePanelSubscriptionGoesWhetherStoredOrNot) {
  constexpr int64_t sub = Profile::kPanelSubscriptionId;
  struct Case {
    QList<int64_t> stored;
    std::optional<int64_t> current;
    std::optional<int64_t> nextCurrent;
    int clearEffectCalls;
    bool logged;
  };
  const QList<Case> cases{
      {{5}, int64_t(5), int64_t(5), 1, false},     // no subscription stored: its effects are still cleared
      {{5, sub}, sub, int64_t(5), 1, true},        // stored and current: deleted, another one moves in
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.size());
    QList<Profile> seeded;
    for (const int64_t id : c.stored) seeded << urlProfile(id);
    seedProfiles(seeded);
    startActions();
    // Clearing must start from a loaded list, so wait until the seeded profiles have arrived.
    waitForProfiles(c.stored.size());
    container->notifier(currentProfileIdProvider)->setValue(c.current);
    kstest::LogCapture log;
    wait(pages::clearSubscriptionProfile(*container));
    EXPECT_FALSE(profile(sub));
    EXPECT_TRUE(profile(5));
    EXPECT_EQ(container->read(currentProfileIdProvider), c.nextCurrent);
    EXPECT_EQ(core.count(QStringLiteral("profile.clearEffect")), c.clearEffectCalls);
    EXPECT_TRUE(clearedEffects().contains(sub));
    EXPECT_EQ(log.has(QStringLiteral("已清除订阅配置文件")), c.logged);
    // The container goes first and pending work gets time to finish before the rows are deleted
    // beneath it.
    subscriptions.clear();
    container.reset();
    kstest::pump(30);
    onDb([](db::Database& d) {
      for (const auto& p : d.profilesDao().query()) d.deleteProfile(p.id);
    });
    // Without this, counts would add up: the second case would see 2 clearEffect calls instead of
    // 1.
    core.arguments.clear();
    core.calls.clear();
    setup.runs.clear();
    // A fresh GlobalState has lost its package info, so it is set again.
    global = GlobalState();
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"),
                           QStringLiteral("1")});
  }
}

}  // namespace
