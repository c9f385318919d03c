#pragma once
// A scripted account panel for the account state and panel action tests: answers from fields and
// queued completers, so a test decides when and how each fetch ends, and counts the calls.
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "tests/support/state_test.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/providers/account_state.h"
#include <QFile>
#include <QTemporaryDir>

namespace kstest {

using namespace ks;

class SessionEnded : public AppException {
 public:
  SessionEnded() : AppException(QStringLiteral("session"), QStringLiteral("login expired")) {}
};

// Answers from queued completers, so a test decides when and how each fetch ends.
class ScriptedPanel : public AccountPanel {
 public:
  ScriptedPanel(storage::Preferences& plain, storage::SecurePreferences& secure) : plain_(plain), secure_(secure) {}
  bool token = true;
  int userCalls = 0, subscribeCalls = 0, noticeCalls = 0, withdrawCalls = 0, expired = 0;
  QList<bool> forcedRefreshes;
  std::optional<rt::Completer<SubscribeInfo>> subscribeGate;  // set: the next fetch waits for it
  std::optional<rt::Completer<Json>> withdrawGate;
  std::exception_ptr userFailure, noticeFailure;
  UserInfo user{QStringLiteral("user@example.com"), QStringLiteral("uuid-1"), 500, 20};
  SubscribeInfo subscribe = SubscribeInfo::empty();
  Json withdraw = Json{{"currency_symbol", "$"}};
  Json notices = Json::array({Json{{"id", 1}, {"title", "Hello"}}});

  bool signedIn() const override { return token; }
  QCoro::Task<UserInfo> fetchUserInfo() override {
    ++userCalls;
    if (userFailure) std::rethrow_exception(userFailure);
    UserInfo copy = user;  // a co_return of a member would move it out
    co_return copy;
  }
  QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool forceRefresh) override {
    ++subscribeCalls;
    forcedRefreshes << forceRefresh;
    if (subscribeGate) {
      auto gate = subscribeGate->future();
      subscribeGate.reset();
      co_return co_await gate;
    }
    SubscribeInfo copy = subscribe;
    co_return copy;
  }
  QCoro::Task<Json> fetchClientNotices(bool) override {
    ++noticeCalls;
    if (noticeFailure) std::rethrow_exception(noticeFailure);
    Json copy = notices;
    co_return copy;
  }
  QCoro::Task<Json> fetchWithdrawConfig() override {
    ++withdrawCalls;
    if (withdrawGate) {
      auto gate = withdrawGate->future();
      co_return co_await gate;
    }
    Json copy = withdraw;
    co_return copy;
  }
  bool isSessionInvalid(const std::exception_ptr& error) const override {
    try {
      std::rethrow_exception(error);
    } catch (const SessionEnded&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  void showExpiredLogin(std::exception_ptr) override { ++expired; }
  storage::SecurePreferences* secureStore() override { return &secure_; }
  storage::Preferences* plainStore() override { return &plain_; }
  // The background refresh's calls.
  bool apiBase = true;
  int statCalls = 0, renewCalls = 0, reloadCalls = 0, hostChecks = 0;
  QList<qint64> readyWaits;
  std::optional<QList<int64_t>> stat = QList<int64_t>{2, 5, 0};
  std::optional<rt::Completer<std::optional<QList<int64_t>>>> statGate;
  std::exception_ptr statFailure;  // the statistics fetch fails with it
  QList<bool> hostAnswers;  // consumed in order; empty: up
  bool hasApiBase() const override { return apiBase; }
  QCoro::Task<> awaitStartupSessionReady(qint64 timeoutMs) override {
    readyWaits << timeoutMs;
    co_return;
  }
  QCoro::Task<std::optional<QList<int64_t>>> fetchUserStat() override {
    ++statCalls;
    if (statFailure) std::rethrow_exception(statFailure);
    if (statGate) {
      auto gate = statGate->future();
      statGate.reset();
      co_return co_await gate;
    }
    std::optional<QList<int64_t>> copy = stat;
    co_return copy;
  }
  QCoro::Task<bool> refreshTokenOnAppStartup(bool) override {
    ++renewCalls;
    co_return true;
  }
  QCoro::Task<> reloadRemoteConfig() override {
    ++reloadCalls;
    co_return;
  }
  QCoro::Task<bool> checkApiHost() override {
    ++hostChecks;
    const bool up = hostAnswers.isEmpty() ? true : hostAnswers.takeFirst();
    co_return up;
  }

 private:
  storage::Preferences& plain_;
  storage::SecurePreferences& secure_;
};

// Preference files in a temporary directory, the scripted panel and a container over it, on
// virtual time; restart() is a new run of the app over the same files.
class AccountFixture : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x5a'), "disk-label1", "xor-label1"));
    restart();
  }
  void TearDown() override {
    container.reset();
    panel.reset();
    if (prefs) prefs->flush().waitForFinished();
    secure.reset();
    prefs.reset();
    StateTest::TearDown();
  }
  // A new run of the app over the same preference file.
  void restart() {
    container.reset();
    panel.reset();
    if (prefs) prefs->flush().waitForFinished();
    secure.reset();
    prefs = std::make_unique<storage::Preferences>(dir.filePath("shared_preferences.json"));
    prefs->open();
    secure = std::make_unique<storage::SecurePreferences>(*prefs);
    panel = std::make_unique<ScriptedPanel>(*prefs, *secure);
    container = std::make_unique<sc::Container>(
        std::vector<sc::Override>{sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(panel.get()))});
  }
  template <class T>
  void run(QCoro::Task<T> task) {
    rt::spawn(std::move(task), QStringLiteral("test step"));
    loop->runUntilIdle();
  }
  QByteArray fileText() {
    prefs->flush().waitForFinished();
    QFile f(dir.filePath("shared_preferences.json"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }

  QTemporaryDir dir;
  std::unique_ptr<storage::Preferences> prefs;
  std::unique_ptr<storage::SecurePreferences> secure;
  std::unique_ptr<ScriptedPanel> panel;
  std::unique_ptr<sc::Container> container;
};

}  // namespace kstest
