#include "verdane/models/app/settings/settings_providers.h"
#include "platform/runtime/runtime.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {
class SettingsProviders : public ::testing::Test {
 protected:
  void SetUp() override {
    loop = std::make_unique<rt::TestLoop>();
    commonPrint().setConsoleLevel(LogLevel::silent);
    commonPrint().setSink([this](LogLevel level, const QString& line) {
      if (level >= LogLevel::warning) warnings << line;
    });
  }
  void TearDown() override {
    loop.reset();
    commonPrint().setSink({});
  }
  std::unique_ptr<rt::TestLoop> loop;
  QStringList warnings;
};

// The result of a task that ends without waiting on anything.
bool endedWith(QCoro::Task<bool> task) {
  std::optional<bool> out;
  [](QCoro::Task<bool> t, std::optional<bool>* o) -> QCoro::Task<> { *o = co_await std::move(t); }(std::move(task), &out);
  EXPECT_TRUE(out.has_value()) << "the task waits";
  return out.value_or(false);
}

Config seeded() {
  Config c;
  c.currentProfileId = 5;
  c.excludeSSIDs = {QStringLiteral("home")};
  c.patchClashConfig.mixedPort = 7000;
  return c;
}
}  // namespace

TEST_F(SettingsProviders, SeededGroupsRebuildTheRecord) {
  const Config c = seeded();
  sc::Container container(buildConfigOverrides(c));
  EXPECT_EQ(buildConfigOverrides(c).size(), 11u);
  EXPECT_EQ(container.read(currentProfileIdProvider), 5);
  EXPECT_FALSE(container.read(davSettingProvider).has_value());
  EXPECT_EQ(container.read(configProvider), c);
}

TEST_F(SettingsProviders, UnseededStartStates) {
  sc::Container container;
  EXPECT_FALSE(container.read(themeSettingProvider).primaryColor.has_value());
  EXPECT_TRUE(Config{}.themeProps.primaryColor.has_value());
  EXPECT_EQ(container.read(networkSettingProvider).bypassDomain.size(), 29);
  EXPECT_EQ(container.read(windowSettingProvider), WindowProps{});
}

TEST_F(SettingsProviders, EqualStatesNotifyNobodyAndNothingIsSaved) {
  sc::Container container(buildConfigOverrides(seeded()));
  QStringList written;
  ConfigSaver saver(container, [&](QString t) -> QCoro::Task<bool> { written << t; co_return true; });
  int heard = 0, lists = 0;
  auto sub = container.listen(themeSettingProvider, [&](const auto&, const auto&) { ++heard; });
  auto ssids = container.listen(excludeSSIDsProvider, [&](const auto&, const auto&) { ++lists; });
  auto keys = container.listen(hotKeyActionsProvider, [&](const auto&, const auto&) { ++lists; });
  container.notifier(themeSettingProvider)->setValue(container.read(themeSettingProvider));
  // A list is told by its items: the very same list and an equal one in new storage are no news.
  const QStringList same = container.read(excludeSSIDsProvider);
  container.notifier(excludeSSIDsProvider)->setValue(same);
  container.notifier(excludeSSIDsProvider)->setValue(QStringList{QStringLiteral("home")});
  EXPECT_EQ(lists, 0);
  loop->advance(rt::Millis(1000));
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(written.isEmpty());  // the settings record itself is equal
  auto* hotKeys = container.notifier(hotKeyActionsProvider).get();
  hotKeys->setValue(QList<HotKeyAction>{HotKeyAction{}});
  hotKeys->setValue(QList<HotKeyAction>{HotKeyAction{}});
  EXPECT_EQ(lists, 1);
  container.notifier(excludeSSIDsProvider)->setValue(QStringList{QStringLiteral("home"), QStringLiteral("work")});
  EXPECT_EQ(lists, 2);
}

TEST_F(SettingsProviders, ChangesAreSavedOnceAfterTheQuietPeriod) {
  sc::Container container(buildConfigOverrides(seeded()));
  QStringList written;
  ConfigSaver saver(container, [&](QString t) -> QCoro::Task<bool> { written << t; co_return true; });
  for (int i = 1; i <= 3; ++i) {
    container.notifier(appSettingProvider)->update([i](AppSettingProps a) { a.delayTestTimeout = 1000 * i; return a; });
    loop->checkpoint();
    loop->advance(rt::Millis(200));
  }
  EXPECT_TRUE(written.isEmpty());
  loop->advance(rt::Millis(600));
  ASSERT_EQ(written.size(), 1);
  EXPECT_TRUE(written[0].contains(QStringLiteral("\"delayTestTimeout\":3000")));
  EXPECT_TRUE(endedWith(saver.saveNow()));  // same text: nothing written, success
  EXPECT_EQ(written.size(), 1);

  saver.setClearing(true);
  container.notifier(appSettingProvider)->update([](AppSettingProps a) { a.autoRun = true; return a; });
  loop->checkpoint();
  loop->advance(rt::Millis(2000));
  EXPECT_EQ(written.size(), 1);
}

// While all data is being cleared no save writes, whoever asks (the window's saves call `save`
// directly); once the clearing ends the next save writes again.
TEST_F(SettingsProviders, NothingIsWrittenWhileTheDataIsCleared) {
  sc::Container container(buildConfigOverrides(seeded()));
  QStringList written;
  ConfigSaver saver(container, [&](QString t) -> QCoro::Task<bool> { written << t; co_return true; });
  saver.setClearing(true);
  Config changed = seeded();
  changed.currentProfileId = 6;
  EXPECT_FALSE(endedWith(saver.save(changed)));
  EXPECT_FALSE(endedWith(saver.saveNow()));
  EXPECT_TRUE(written.isEmpty());
  EXPECT_EQ(saver.writes(), 0);

  saver.setClearing(false);
  EXPECT_TRUE(endedWith(saver.save(changed)));
  ASSERT_EQ(written.size(), 1);
  EXPECT_TRUE(written[0].contains(QStringLiteral("\"currentProfileId\":6")));
}

// A save of the record written before, asked while another one is on its way, is written: the
// file ends with the last record asked for, and once it holds it the same record writes nothing.
TEST_F(SettingsProviders, TheRecordBeforeAWriteOnItsWayIsWrittenAgain) {
  sc::Container container(buildConfigOverrides(seeded()));
  QStringList written;
  ConfigSaver saver(container, [&](QString t) -> QCoro::Task<bool> {
    co_await rt::sleep(100);
    written << t;
    co_return true;
  });
  auto save = [&](Config c) {
    auto run = [](ConfigSaver* s, Config c) -> QCoro::Task<void> { co_await s->save(std::move(c)); };
    rt::spawn(run(&saver, std::move(c)), QStringLiteral("save"));
    loop->checkpoint();
  };
  Config changed = seeded();
  changed.currentProfileId = 6;
  save(seeded());
  loop->advance(rt::Millis(200));
  save(changed);
  save(seeded());
  loop->advance(rt::Millis(200));
  ASSERT_EQ(written.size(), 3);
  EXPECT_EQ(written[2], written[0]);
  save(seeded());
  loop->advance(rt::Millis(200));
  EXPECT_EQ(written.size(), 3);
}

// A write on its way when the clearing of all data begins lands in a file that is then deleted:
// it is not remembered, so the same record after the clearing writes again.
TEST_F(SettingsProviders, AWriteThatLandsAfterTheClearingBeganIsNotRemembered) {
  for (bool stillClearing : {false, true}) {
    SCOPED_TRACE(stillClearing);
    sc::Container container(buildConfigOverrides(seeded()));
    QStringList written;
    ConfigSaver saver(container, [&](QString t) -> QCoro::Task<bool> {
      co_await rt::sleep(100);
      written << t;
      co_return true;
    });
    Config changed = seeded();
    changed.currentProfileId = 6;
    auto run = [](ConfigSaver* s, Config c) -> QCoro::Task<void> { co_await s->save(std::move(c)); };
    rt::spawn(run(&saver, changed), QStringLiteral("save"));
    loop->checkpoint();
    loop->advance(rt::Millis(50));
    saver.setClearing(true);
    if (!stillClearing) saver.setClearing(false);
    loop->advance(rt::Millis(100));
    ASSERT_EQ(written.size(), 1);
    saver.setClearing(false);
    rt::spawn(run(&saver, changed), QStringLiteral("save"));
    loop->checkpoint();
    loop->advance(rt::Millis(200));
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[1], written[0]);
  }
}

// A write that fails is not counted: the next save of the same record writes it again.
TEST_F(SettingsProviders, AFailedWriteIsWrittenAgain) {
  sc::Container container(buildConfigOverrides(seeded()));
  QStringList tried;
  bool works = false;
  ConfigSaver saver(container, [&](QString t) -> QCoro::Task<bool> { tried << t; co_return works; });
  container.notifier(appSettingProvider)->update([](AppSettingProps a) { a.autoRun = true; return a; });
  loop->checkpoint();
  loop->advance(rt::Millis(600));
  ASSERT_EQ(tried.size(), 1);
  EXPECT_EQ(saver.writes(), 0);
  works = true;
  EXPECT_TRUE(endedWith(saver.saveNow()));
  ASSERT_EQ(tried.size(), 2);
  EXPECT_EQ(tried[1], tried[0]);
  EXPECT_EQ(saver.writes(), 1);
}

TEST_F(SettingsProviders, RefusedMixedPortKeepsTheOldOne) {
  sc::Container container(buildConfigOverrides(seeded()));
  auto p = container.read(patchClashConfigProvider);
  p.mixedPort = 0;
  p.allowLan = true;
  container.notifier(patchClashConfigProvider)->setValue(p);
  EXPECT_EQ(container.read(patchClashConfigProvider).mixedPort, 7000);
  EXPECT_TRUE(container.read(patchClashConfigProvider).allowLan);
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_TRUE(warnings.last().contains(QStringLiteral("mixed-port 0 refused, kept 7000")));
}

TEST_F(SettingsProviders, MixedPortBoundsHoldForSetsAndUpdates) {
  struct Case {
    int64_t port;
    bool accepted;
    bool throughUpdate;
  };
  const Case cases[] = {{0, false, false}, {65536, false, true}, {1, true, false}, {65535, true, true}};
  for (const Case& c : cases) {
    sc::Container container(buildConfigOverrides(seeded()));
    warnings.clear();
    auto* patch = container.notifier(patchClashConfigProvider).get();
    auto change = [&c](PatchClashConfig p) {
      p.mixedPort = c.port;
      p.allowLan = true;
      return p;
    };
    if (c.throughUpdate) patch->update(change);
    else patch->setValue(change(container.read(patchClashConfigProvider)));
    EXPECT_EQ(container.read(patchClashConfigProvider).mixedPort, c.accepted ? c.port : 7000) << c.port;
    EXPECT_TRUE(container.read(patchClashConfigProvider).allowLan) << c.port;
    EXPECT_EQ(warnings.size(), c.accepted ? 0 : 1) << c.port;
    if (!c.accepted) {
      EXPECT_TRUE(warnings.last().endsWith(QStringLiteral("mixed-port %1 refused, kept 7000").arg(c.port)));
    }
  }
}

TEST_F(SettingsProviders, UpdatesThatChangeNothingTellNobody) {
  sc::Container container(buildConfigOverrides(seeded()));
  int told = 0;
  auto sub = container.listen(patchClashConfigProvider, [&](const auto&, const auto&) { ++told; });
  auto* patch = container.notifier(patchClashConfigProvider).get();
  patch->update([](const PatchClashConfig&) { return std::optional<PatchClashConfig>{}; });
  patch->update([](PatchClashConfig p) { return p; });
  patch->setValue(container.read(patchClashConfigProvider));
  EXPECT_EQ(told, 0);
  EXPECT_EQ(container.read(patchClashConfigProvider).mixedPort, 7000);
}
