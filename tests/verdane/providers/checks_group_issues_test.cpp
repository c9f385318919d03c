/*
 * Checks when and how often the proxy group check answers: at once for small profiles, from a
 * background worker for large ones, and only for the newest request that was not cancelled.
 * profileOf builds profiles of a chosen size whose missing member's name acts as a label, so each
 * entry in answers tells which request it belongs to. settle() has to run before a background
 * answer can be expected.
 */
#include "tests/support/state_test.h"
#include "verdane/providers/checks_group_issues.h"
#include "verdane/providers/custom_issues.h"

using namespace ks;

namespace {

// `groups` groups of `members` members each; group 0 lists `missing` as an unknown member.
CustomProfileData profileOf(int groups, int members, const QString& missing) {
  QList<ProxyGroup> list;
  QList<CustomProxy> proxies;
  for (int m = 0; m < members; ++m) {
    CustomProxy p;
    p.id = m + 1;
    p.definition = Json{{"name", toStd(QStringLiteral("p%1").arg(m))}, {"type", "ss"}};
    proxies << p;
  }
  for (int g = 0; g < groups; ++g) {
    ProxyGroup group;
    group.id = g + 1;
    group.name = QStringLiteral("g%1").arg(g);
    QStringList names;
    for (int m = 0; m < members; ++m) names << QStringLiteral("p%1").arg(m);
    // Replaces the last name instead of adding one, so the group's size stays the same. There must
    // be at least one member, as last() needs a non-empty list.
    if (g == 0) names.last() = missing;
    group.proxies = names;
    list << group;
  }
  return buildCustomProfileData(list, proxies, {}, {}, {});
}

// The missing member the answer names, or "" when it names none.
QString missingOf(const QList<CustomIssue>& issues) {
  for (const auto& i : issues)
    if (auto* m = std::get_if<MissingProxiesIssue>(&i)) return m->names.join(",");
  return {};
}

class GroupIssueCheck : public kstest::StateTest {
 protected:
  void settle() {
    // Two idle rounds in a row are required, because a finished worker can queue loop work and
    // that can start another worker.
    for (int quiet = 0; quiet < 2;) {
      loop->waitForWorkers();
      quiet = loop->runUntilIdle() == 0 ? quiet + 1 : 0;
    }
  }
  QStringList answers;
  // Declared after answers, which its callback writes to, so it is destroyed first.
  ProxyGroupIssueCheck check{[this](QList<CustomIssue> issues) { answers << missingOf(issues); }};
};

}  // namespace

TEST_F(GroupIssueCheck, SmallProfilesAreCheckedAtOnceLargeOnesInTheBackground) {
  struct Case {
    int members;
    bool atOnce;
  };
  // 10 groups of 150 members: work 1510; of 199: work 2000.
  for (const Case& c : {Case{150, true}, Case{199, false}}) {
    answers.clear();
    const CustomProfileData data = profileOf(10, c.members, QStringLiteral("gone"));
    // The figures match members plus one per group: 10 * 151 = 1510 and 10 * 200 = 2000. The
    // switch to the background therefore lies between them.
    ASSERT_EQ(groupWorkOf(data), c.members == 150 ? 1510 : 2000);
    check.run(data.proxyGroups[0], data);
    // Looked at before the loop turns, so a count of 1 means that run() itself delivered the
    // answer.
    EXPECT_EQ(answers.size(), c.atOnce ? 1 : 0) << c.members;
    settle();
    EXPECT_EQ(answers, QStringList{"gone"}) << c.members;
  }
}

TEST_F(GroupIssueCheck, OnlyTheNewestLiveRequestAnswers) {
  const CustomProfileData a = profileOf(10, 199, QStringLiteral("a"));
  const CustomProfileData b = profileOf(10, 199, QStringLiteral("b"));
  const CustomProfileData c = profileOf(10, 199, QStringLiteral("c"));
  check.run(a.proxyGroups[0], a);
  check.run(b.proxyGroups[0], b);
  check.run(c.proxyGroups[0], c);
  settle();
  EXPECT_EQ(answers, QStringList{"c"});

  // A small request after a large one: the large answer, arriving later, is dropped.
  answers.clear();
  const CustomProfileData small = profileOf(2, 3, QStringLiteral("small"));
  check.run(a.proxyGroups[0], a);
  check.run(small.proxyGroups[0], small);
  settle();
  EXPECT_EQ(answers, QStringList{"small"});

  answers.clear();
  check.run(b.proxyGroups[0], b);
  // The work may already be with a worker; cancelling has to keep its answer from being delivered.
  check.cancel();
  settle();
  EXPECT_TRUE(answers.isEmpty());
}

TEST_F(GroupIssueCheck, OneOffCheckLeavesTheLiveCheckAlone) {
  const CustomProfileData live = profileOf(10, 199, QStringLiteral("live"));
  const CustomProfileData saved = profileOf(10, 199, QStringLiteral("saved"));
  check.run(live.proxyGroups[0], live);
  std::optional<QList<CustomIssue>> once;
  // The lambda object is gone after this statement, so the coroutine takes its inputs as
  // parameters, which its frame keeps, and captures nothing.
  rt::spawn([](ProxyGroup g, CustomProfileData d, std::optional<QList<CustomIssue>>* out) -> QCoro::Task<void> {
    out->emplace(co_await ProxyGroupIssueCheck::once(std::move(g), std::move(d)));
  }(saved.proxyGroups[0], saved, &once));
  settle();
  ASSERT_TRUE(once);
  EXPECT_EQ(missingOf(*once), "saved");
  // The result of once() goes to its caller alone, and the live request still answers through the
  // callback.
  EXPECT_EQ(answers, QStringList{"live"});
}
