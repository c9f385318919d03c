#include "platform/runtime/runtime.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/setup_inputs.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

ProxyGroup group(int64_t id, const QString& name, QStringList proxies) {
  ProxyGroup g;
  g.id = id;
  g.name = name;
  g.proxies = std::move(proxies);
  return g;
}

class CustomProfileState : public ::testing::Test {
 protected:
  void SetUp() override { loop = std::make_unique<rt::TestLoop>(); }
  void TearDown() override {
    container.reset();
    loop.reset();
  }
  void open(QList<ProxyGroup> groups, bool dialersLoaded = true) {
    std::vector<sc::Override> o{sc::overrideWithValue(proxyGroupsProvider(1), std::move(groups)),
                                sc::overrideWithValue(customProxiesProvider, QList<CustomProxy>{}),
                                sc::overrideWithValue(profileRulesProvider(1), QList<Rule>{}),
                                sc::overrideWithValue(clashProvidersProvider, QList<ClashProvider>{}),
                                sc::overrideWithValue(profilesProvider, QList<Profile>{}),
                                sc::overrideWithValue(profileProvidersProvider, OrderedMap<QString, int64_t>{})};
    if (dialersLoaded) o.push_back(sc::overrideWithValue(proxyDialersProvider(1), OrderedMap<int64_t, QString>{}));
    // Otherwise the dialer map has no value (its database is missing).
    container = std::make_unique<sc::Container>(std::move(o));
  }
  void settle() {
    for (int quiet = 0; quiet < 2;) {
      loop->waitForWorkers();
      quiet = loop->runUntilIdle() == 0 ? quiet + 1 : 0;
    }
  }
  std::unique_ptr<rt::TestLoop> loop;
  std::unique_ptr<sc::Container> container;
};

}  // namespace

TEST_F(CustomProfileState, LoadingDataMarksNothingInvalid) {
  open({group(1, "G", {"DIRECT"})}, false);
  auto sub = container->listen(customProfileTargetIsValidProvider({1, QStringLiteral("Nowhere")}),
                               [](const std::optional<bool>&, const bool&) {});
  settle();
  EXPECT_FALSE(container->read(customProfileDataProvider(1)));
  EXPECT_TRUE(container->read(customProfileTargetIsValidProvider({1, QStringLiteral("Nowhere")})));
  EXPECT_TRUE(container->read(customProfileRuleProviderIsValidProvider({1, QStringLiteral("none")})));
}

TEST_F(CustomProfileState, SmallProfilesAtOnceLargeOnesInTheBackground) {
  // 1 group + 1998 members = 1999: validated at once.
  QStringList members;
  for (int i = 0; i < 1998; ++i) members << QStringLiteral("m%1").arg(i);
  open({group(1, "G", members)});
  auto sub = container->listen(customProfileIssuesProvider(1), [](const auto&, const auto&) {});
  settle();
  EXPECT_EQ(container->read(customProfileIssuesProvider(1)).proxyGroups.size(), 1);

  // 2000: the first state of a new notifier is empty, the result comes from the worker.
  sub.close();
  settle();
  members << QStringLiteral("m-last");
  open({group(1, "G", members)});
  auto again = container->listen(customProfileIssuesProvider(1), [](const auto&, const auto&) {});
  EXPECT_TRUE(container->read(customProfileIssuesProvider(1)).proxyGroups.isEmpty());
  settle();
  const auto issues = container->read(customProfileIssuesProvider(1));
  ASSERT_EQ(issues.proxyGroups.size(), 1);
  EXPECT_TRUE(std::holds_alternative<MissingProxiesIssue>(issues.proxyGroups.value(1).first()));
}

TEST(CustomEditorScope, ScopedNotifiersMustBeOverridden) {
  rt::TestLoop loop;
  sc::Container root;
  try {
    root.read(proxyGroupProvider);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "proxyGroupProvider must be overridden before it is read");
  }
  auto scope = root.scope({sc::overrideWithValue(proxyGroupProvider, group(3, "Edited", {}))});
  EXPECT_EQ(scope->read(proxyGroupProvider).name, "Edited");
}
