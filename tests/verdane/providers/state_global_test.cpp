/*
 * Checks what the global state does around an operation: logging and showing a failure, calling
 * the start and end hooks, and holding a loading flag. The fixture links the global state and the
 * container both ways, since the provider hands out `global` and `global` reads its providers from
 * the container. `runFailing` spawns an operation that throws, drains the loop and leaves the
 * outcome in the recorded dialogs and captured warnings. Two further tests cover the choice of
 * user agent and the message about a replaced port.
 */
#include "tests/support/state_test.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/state_global.h"

using namespace ks;

namespace {

class GuardedRuns : public kstest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(globalStateProvider, &global)});
    global.setContainer(container.get());
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.2.3"), {}});
  }
  void TearDown() override {
    container.reset();
    StateTest::TearDown();
  }
  // Runs a failing operation to its end and answers whether a result came back.
  bool runFailing(const QString& message, RunOptions options, bool loading = false) {
    // Starts with a value, so an empty result at the end proves that the run finished and wrote
    // it.
    std::optional<int> result = 1;
    // The unreachable `co_return` makes this lambda a coroutine. Without it the exception would
    // leave the call itself and not come out of the awaited task.
    auto op = [message]() -> QCoro::Task<int> {
      throw std::runtime_error(message.toStdString());
      co_return 0;
    };
    // Captures nothing and takes its inputs as parameters, which stay in the coroutine frame while
    // the run is suspended. `out` points into the caller, which drains the loop before returning.
    auto body = [](GlobalState* g, std::function<QCoro::Task<int>()> op, RunOptions o, bool loading,
                   std::optional<int>* out) -> QCoro::Task<void> {
      if (loading) *out = co_await g->loadingRun<int>(std::move(op), std::nullopt, std::move(o));
      else *out = co_await g->safeRun<int>(std::move(op), std::move(o));
    };
    rt::spawn(body(&global, op, std::move(options), loading, &result), QStringLiteral("run"));
    loop->runUntilIdle();
    return result.has_value();
  }
  kstest::RecordingDialogs dialogs;
  GlobalState global;
  std::unique_ptr<sc::Container> container;
};

}  // namespace

TEST_F(GuardedRuns, FailuresAreLoggedAndShownAsAsked) {
  // `silence` picks a banner when true and an alert when false. The title heads the alert and also
  // goes before the log line, as in "Import ===> boom".
  struct Case {
    const char* what;
    bool silence;
    std::optional<QString> title;
    QString message;
    int banners;
    QList<std::pair<QString, QString>> alerts;
    QString logLine;
  };
  // A failure with exactly this text is logged but shown nowhere, whichever way `silence` is set.
  const QString unready = QStringLiteral("Profile File Not Found");
  const Case cases[] = {
      {"banner by default", true, std::nullopt, QStringLiteral("boom"), 1, {}, QStringLiteral("boom")},
      {"alert titled", false, QStringLiteral("Import"), QStringLiteral("boom"), 0,
       {{QStringLiteral("Import"), QStringLiteral("boom")}}, QStringLiteral("Import ===> boom")},
      {"alert untitled says Tip", false, std::nullopt, QStringLiteral("boom"), 0,
       {{QStringLiteral("Tip"), QStringLiteral("boom")}}, QStringLiteral("boom")},
      {"an unready subscription stays in the log, no banner", true, std::nullopt, unready, 0, {}, unready},
      {"an unready subscription stays in the log, no alert", false, QStringLiteral("Import"), unready, 0, {},
       QStringLiteral("Import ===> ") + unready},
  };
  for (const auto& c : cases) {
    // Clears the records by assignment, so the object stays where it is and the container's
    // pointer to it remains valid.
    dialogs = {};
    warnings.clear();
    RunOptions o;
    o.silence = c.silence;
    o.title = c.title;
    int ends = 0;
    o.onEnd = [&ends] { ++ends; };
    EXPECT_FALSE(runFailing(c.message, o)) << c.what;
    EXPECT_EQ(dialogs.banners.size(), c.banners) << c.what;
    EXPECT_EQ(dialogs.alerts, c.alerts) << c.what;
    // The end hook runs once although the operation threw.
    EXPECT_EQ(ends, 1) << c.what;
    ASSERT_FALSE(warnings.isEmpty()) << c.what;
    // The line, ", " and the trace of where the failure was thrown.
    const QString& line = warnings.last();
    // Compares from where the expected text begins, so whatever the logger puts in front of it
    // does not matter. For the second case the rest has to start with "Import ===> boom, " and go
    // on with the trace.
    EXPECT_TRUE(kstest::isHeadThenTrace(line.mid(line.indexOf(c.logLine)), c.logLine + QStringLiteral(", ")))
        << c.what << ": " << line.toStdString();
  }
}

TEST_F(GuardedRuns, LoadingRunShowsAnAlertAndAFailingStartCountsAsTheOperations) {
  // The loading defaults lead to an alert, whereas the plain options used further down lead to a
  // banner.
  RunOptions o = GlobalState::loadingDefaults();
  EXPECT_FALSE(runFailing(QStringLiteral("boom"), o, true));
  EXPECT_EQ(dialogs.alerts.size(), 1);

  dialogs = {};
  RunOptions s;
  int ends = 0;
  bool ran = false;
  // The hook throws before the operation is called. The failure takes the same road as one from
  // the operation: empty result, one banner, and the end hook still runs.
  s.onStart = [] { throw std::runtime_error("start failed"); };
  s.onEnd = [&ends] { ++ends; };
  std::optional<int> result;
  auto body = [](GlobalState* g, RunOptions o, bool* ran, std::optional<int>* out) -> QCoro::Task<void> {
    *out = co_await g->safeRun<int>(
        [ran]() -> QCoro::Task<int> {
          *ran = true;
          co_return 1;
        },
        std::move(o));
  };
  rt::spawn(body(&global, s, &ran, &result), QStringLiteral("run"));
  loop->runUntilIdle();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(result);
  EXPECT_EQ(dialogs.banners, QStringList{"start failed"});
  EXPECT_EQ(ends, 1);
}

TEST_F(GuardedRuns, ALoadingFlagStaysOnAtLeastOneSecond) {
  auto body = [](GlobalState* g, std::optional<LoadingTag> tag) -> QCoro::Task<void> {
    co_await g->loadingRun<int>([]() -> QCoro::Task<int> { co_return 1; }, tag);
  };
  rt::spawn(body(&global, LoadingTag::profiles), QStringLiteral("run"));
  loop->runUntilIdle();
  EXPECT_TRUE(container->read(loadingProvider(LoadingTag::profiles)));
  // The operation finished at once, so only the minimum time keeps the flag up: still on at 999
  // ms, off at 1000 ms.
  loop->advance(rt::Millis(999));
  EXPECT_TRUE(container->read(loadingProvider(LoadingTag::profiles)));
  loop->advance(rt::Millis(1));
  EXPECT_FALSE(container->read(loadingProvider(LoadingTag::profiles)));

  // Without a tag there is no flag to raise, so the run leaves these two alone.
  rt::spawn(body(&global, std::nullopt), QStringLiteral("run"));
  loop->runUntilIdle();
  for (LoadingTag t : {LoadingTag::profiles, LoadingTag::proxies})
    EXPECT_FALSE(container->read(loadingProvider(t)));
}

TEST_F(GuardedRuns, UserAgentFallsBackWhenTheGlobalOneIsBlank) {
  // The spaces around the text show that the fallback is trimmed too: " clash.meta/1.2.3 " comes
  // out without them. The version comes from the package info set in `SetUp`.
  global.subscriptionUserAgent = [](const QString& version) { return QStringLiteral(" clash.meta/") + version + ' '; };
  auto patch = container->notifier(patchClashConfigProvider);
  PatchClashConfig p = patch->state();
  p.globalUa = QStringLiteral("   ");
  patch->setValue(p);
  EXPECT_EQ(global.ua(), QStringLiteral("clash.meta/1.2.3"));
  // A setting with visible characters wins over the fallback and is trimmed, while the three
  // blanks above counted as no setting.
  p.globalUa = QStringLiteral(" mine/1 ");
  patch->setValue(p);
  EXPECT_EQ(global.ua(), QStringLiteral("mine/1"));
  EXPECT_FALSE(global.canCrashCore());
}

// The old value is the stored one, written as it was: also a text that looks like a place marker.
TEST(MixedPortReset, TheOldValueIsLoggedAndShownAsStored) {
  // If the port were filled in after the old text, "%1" would itself be replaced. For the last
  // value the log has to read "mixed-port %2 or %1 reset to 7890".
  for (const QString& old : {QStringLiteral("8080"), QStringLiteral("abc"), QStringLiteral("%1"), QStringLiteral("%2 or %1")}) {
    SCOPED_TRACE(old.toStdString());
    kstest::LogCapture log(LogLevel::warning);
    kstest::RecordingDialogs dialogs;
    // The recording class does not override this method, so the base version runs: it writes the
    // log line and reaches the recorded `showBanner`.
    dialogs.showMixedPortReset(old, 7890);
    EXPECT_EQ(log.count(QStringLiteral("mixed-port ") + old + QStringLiteral(" reset to 7890")), 1) << log.lines.join('\n').toStdString();
    ASSERT_EQ(dialogs.banners.size(), 1);
    EXPECT_EQ(dialogs.banners[0], currentAppLocalizations().mixedPortReset(old, 7890));
  }
}
