/*
 * Builds a provider container whose core, HTTP client, global state and setup requests all come
 * from fixture members, on top of the database that StateDbTest supplies. SetUp fixes the home
 * directory, cipher secrets and package info; a test then calls startActions before it touches any
 * provider. Coroutines are driven to their end with wait, or in two halves with begin and finish
 * when the test has to act in between. These helpers pump the Qt loop in real time, so each wait
 * has a limit.
 */
#pragma once
// The actions' test bench: the real database and data directory in a temporary folder, a
// scripted core, a loopback file server through the real download client, and a setup action
// that records what it is asked.
#include "tests/support/log_capture.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/models/app/files/local_http_server.h"
#include "tests/verdane/providers/scripted_core.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/models/app/files/http_fetch.h"

namespace kstest {



struct RecordingSetup : ks::SetupRequests {
  QList<bool> applies;  // the force flag of each re-apply
  QList<bool> runs;
  void applyProfileDebounce(bool force) override { applies << force; }
  // Completes with true for a stop as well as a start; only runs tells which was asked.
  QCoro::Task<bool> setRunning(bool run) override {
    runs << run;
    co_return true;
  }
};

class ActionTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    // The override sits in the object appPath() returns, not in the fixture, so TearDown has to
    // clear it.
    ks::storage::appPath().setHomeDirOverride(dir.path());
    ks::storage::setCipherSecrets(ks::storage::CipherSecrets::fromBaseSecret(
        QByteArray(32, '\x3c'), QStringLiteral("disk-label1"), QStringLiteral("xor-label1")));
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"),
                           QStringLiteral("1")});
    global.subscriptionUserAgent = [](const QString&) { return QStringLiteral("kestrova-test"); };
  }
  void TearDown() override {
    // Subscriptions go first, while the container they came from still exists.
    subscriptions.clear();
    StateDbTest::TearDown();
    ks::storage::appPath().setHomeDirOverride({});
  }
  // Starts the container with the bench's services and keeps the settings it writes alive.
  void startActions(std::vector<sc::Override> more = {}) {
    // The values are raw pointers into this fixture, so the container may use them only while the
    // fixture lives. The casts give each provider the interface pointer it deals in.
    std::vector<sc::Override> o{
        sc::overrideWithValue(ks::core::coreHandlerProvider, &controller),
        sc::overrideWithValue(ks::httpClientProvider, static_cast<ks::files::HttpClient*>(&client)),
        sc::overrideWithValue(ks::globalStateProvider, &global),
        sc::overrideWithValue(ks::setupRequestsProvider, static_cast<ks::SetupRequests*>(&setup)),
        sc::overrideWithValue(ks::initProvider, true)};
    for (auto& m : more) o.push_back(std::move(m));
    start(std::move(o));
    // Only possible after start(), which creates the container.
    global.setContainer(container.get());
    subscriptions.push_back(container->listen(ks::currentProfileIdProvider, [](const auto&, const auto&) {}));
    subscriptions.push_back(container->listen(ks::currentProfileProvider, [](const auto&, const auto&) {}));
  }
  // Runs the task on the Qt loop until it ends; its failure is rethrown.
  template <class T>
  T wait(QCoro::Task<T> task, int maxMs = 8000) {
    bool done = false;
    std::exception_ptr error;
    // An optional cannot hold void, so a bool takes its place for tasks without a value.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    // The lambda captures nothing: parameters are kept in the coroutine's frame, while captures
    // would stay in the lambda object. The value or the error is stored before done is set, so the
    // pump never sees done without an outcome.
    auto runner = [](QCoro::Task<T> t, bool* done, std::exception_ptr* error, auto* value) -> QCoro::Task<void> {
      try {
        if constexpr (std::is_void_v<T>) {
          co_await std::move(t);
          value->emplace(true);
        } else {
          value->emplace(co_await std::move(t));
        }
      } catch (...) {
        *error = std::current_exception();
      }
      *done = true;
    };
    rt::spawn(runner(std::move(task), &done, &error, &value), QStringLiteral("test"));
    EXPECT_TRUE(pumpUntil([&] { return done; }, maxMs)) << "the task did not end";
    // Gives work that the task queued at its end a chance to run before the test looks.
    pump(20);
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
  }
  // A task left running while the test changes things under it.
  struct Running {
    bool done = false;
    std::exception_ptr error;
  };
  std::shared_ptr<Running> begin(QCoro::Task<void> task) {
    // Test and runner share ownership, so the runner still writes to live memory if the test lets
    // go early. An error stays here unseen until finish() rethrows it.
    auto run = std::make_shared<Running>();
    auto runner = [](QCoro::Task<void> t, std::shared_ptr<Running> r) -> QCoro::Task<void> {
      try {
        co_await std::move(t);
      } catch (...) {
        r->error = std::current_exception();
      }
      r->done = true;
    };
    rt::spawn(runner(std::move(task), run), QStringLiteral("test"));
    return run;
  }
  void finish(const std::shared_ptr<Running>& run) {
    // On a timeout the assertion returns from finish() only; the calling test goes on.
    ASSERT_TRUE(pumpUntil([&] { return run->done; }, kstest::kGuardMs)) << "the task did not end";
    pump(20);
    if (run->error) std::rethrow_exception(run->error);
  }
  void seedProfiles(const QList<ks::Profile>& profiles) {
    onDb([profiles](ks::db::Database& d) {
      for (const auto& p : profiles) d.profilesDao().put(p);
    });
  }
  QList<ks::Profile> profiles() const { return container->read(ks::profilesProvider); }
  std::optional<ks::Profile> profile(int64_t id) const {
    for (const auto& p : profiles())
      if (p.id == id) return p;
    return std::nullopt;
  }
  void waitForProfiles(qsizetype n) {
    // Compares the count exactly and not the contents, so a list that jumps past n fails by timing
    // out.
    ASSERT_TRUE(pumpUntil([&] { return profiles().size() == n; })) << profiles().size();
  }
  static QByteArray configText(const QString& proxy = QStringLiteral("a")) {
    // The name enters the YAML flow mapping unquoted, so it must not contain commas, braces or a
    // colon followed by a space.
    return ("proxies:\n  - {name: " + proxy + ", type: socks5, server: 127.0.0.1, port: 1080}\nrules:\n  - MATCH,DIRECT\n")
        .toUtf8();
  }

  QCoreApplication& application = app();  // before any socket is made
  ks::files::test::LocalHttpServer server;
  ks::files::NetworkHttpClient client{std::chrono::seconds(10)};
  ScriptedCore core;
  // Declared after core because it is built from a reference to it.
  ks::core::CoreController controller{core};
  ks::GlobalState global;
  RecordingSetup setup;
  std::vector<sc::Subscription> subscriptions;
};

}  // namespace kstest
