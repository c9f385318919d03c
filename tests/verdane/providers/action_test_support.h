#pragma once
// The actions over a container on virtual time: a core that answers from scripted handlers
// (and can hold a method until released), a core lifecycle that counts its starts, and dialogs
// that record what the user would see.
#include "tests/support/state_test.h"
#include "tests/verdane/providers/scripted_core.h"
#include "verdane/core/core_method.h"
#include "verdane/database/build/group_build.h"
#include <QFuture>
#include "verdane/core/core_provider.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include <map>

namespace kstest {



class CountingLifecycle : public ks::CoreLifecycleControl {
 public:
  int starts = 0;
  int restarts = 0;
  bool running = false;
  std::optional<rt::Completer<void>> gate;  // set: starts and restarts wait for it
  std::optional<QString> failure;           // set: starts and restarts fail with it
  // What a restart answers once it went through (another start may supersede it).
  ks::core::CoreLifecycleOutcome restartOutcome = ks::core::CoreLifecycleOutcome::applied;
  QCoro::Task<ks::core::CoreLifecycleResult> start() override {
    ++starts;
    co_return co_await settle();
  }
  QCoro::Task<ks::core::CoreLifecycleResult> restart() override {
    ++restarts;
    ks::core::CoreLifecycleResult result = co_await settle();
    result.outcome = restartOutcome;
    co_return result;
  }
  bool isRunning() const override { return running; }

 private:
  QCoro::Task<ks::core::CoreLifecycleResult> settle() {
    if (gate) {
      rt::Future<void> f = gate->future();
      co_await f;
    }
    if (failure) throw ks::core::CoreMethodException(ks::core::codes::coreUnavailable, *failure);
    running = true;
    co_return ks::core::CoreLifecycleResult{};
  }
};

struct RecordingActionDialogs : ks::AppDialogs {
  QStringList banners;
  QList<ks::BannerLevel> levels;
  QStringList alerts;
  QList<std::function<void()>> taps;  // of each banner (empty: none)
  QStringList confirmTexts;           // of each alert (empty: the plain one)
  QList<std::function<void()>> confirms;
  void showBanner(const QString& message, ks::BannerLevel level) override { showBanner(message, level, {}); }
  void showBanner(const QString& message, ks::BannerLevel level, std::function<void()> onTap) override {
    banners << message;
    levels << level;
    taps << std::move(onTap);
  }
  void showAlert(const QString& title, const QString& text) override { showAlert(title, text, {}, {}); }
  void showAlert(const QString&, const QString& text, const QString& confirmText, std::function<void()> onConfirm) override {
    alerts << text;
    confirmTexts << confirmText;
    confirms << std::move(onConfirm);
  }
};

// Groups the core reports for "proxy.list", in its wire form.
inline ks::Json proxyList(const std::vector<std::pair<QString, QStringList>>& groups, const QString& now = {}) {
  ks::Json proxies = ks::Json::object();
  ks::Json names = ks::Json::array();
  for (const auto& [name, members] : groups) {
    names.push_back(name.toStdString());
    ks::Json all = ks::Json::array();
    for (const auto& m : members) {
      all.push_back(m.toStdString());
      if (!proxies.contains(m.toStdString()))
        proxies[m.toStdString()] = ks::Json{{"name", m.toStdString()}, {"type", "Shadowsocks"}};
    }
    proxies[name.toStdString()] = ks::Json{{"name", name.toStdString()}, {"type", "Selector"}, {"all", all},
                                           {"now", (now.isEmpty() && !members.isEmpty() ? members.first() : now).toStdString()}};
  }
  return ks::Json{{"proxies", proxies}, {"all", names}};
}

class ActionTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    core.answer(QStringLiteral("listener.start"), nullptr);
    core.answer(QStringLiteral("listener.stop"), nullptr);
    core.answer(QStringLiteral("traffic.reset"), nullptr);
    core.answer(QStringLiteral("traffic.snapshot"), ks::Json{{"up", 0}, {"down", 0}, {"totalUp", 0}, {"totalDown", 0}});
  }
  void TearDown() override {
    container.reset();
    settle();
    StateTest::TearDown();
  }
  void start(std::vector<sc::Override> more = {}) {
    container.reset();
    global = std::make_unique<ks::GlobalState>();  // it takes one container in its life
    std::vector<sc::Override> o{
        sc::overrideWithValue(ks::core::coreHandlerProvider, handler),
        sc::overrideWithValue(ks::appDialogsProvider, static_cast<ks::AppDialogs*>(&dialogs)),
        sc::overrideWithValue(ks::globalStateProvider, global.get()),
        sc::overrideWithValue(ks::coreLifecycleControlProvider, static_cast<ks::CoreLifecycleControl*>(&lifecycle)),
        sc::overrideWithValue(ks::profilesProvider, QList<ks::Profile>{}),
        sc::overrideWithValue(ks::vpnOptionsProvider, ks::VpnOptions{}),
    };
    for (auto& m : more) o.push_back(std::move(m));
    container = std::make_unique<sc::Container>(std::move(o));
    global->setContainer(container.get());
  }
  void settle() {
    for (int quiet = 0; quiet < 2;) {
      loop->waitForWorkers();
      quiet = loop->runUntilIdle() == 0 ? quiet + 1 : 0;
    }
  }
  // Runs the task to its end on virtual time; a failure is rethrown.
  template <class T>
  T run(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr failure;
    auto wrap = [](QCoro::Task<T> t, std::optional<T>* o, std::exception_ptr* e) -> QCoro::Task<void> {
      try {
        o->emplace(co_await std::move(t));
      } catch (...) {
        *e = std::current_exception();
      }
    };
    rt::spawn(wrap(std::move(task), &out, &failure), QStringLiteral("run"));
    settle();
    // Retries and back-offs wait on the virtual clock: move it only while the task waits.
    for (int waited = 0; !out && !failure && waited < 10000; waited += 100) {
      loop->advance(100);
      settle();
    }
    if (failure) std::rethrow_exception(failure);
    if (!out) throw ks::StateError(QStringLiteral("task did not finish"));
    return std::move(*out);
  }
  // The value of a future started earlier (waited for like run()).
  template <class T>
  T result(rt::Future<T> f) {
    auto read = [](rt::Future<T> g) -> QCoro::Task<T> { co_return co_await g; };
    return run<T>(read(std::move(f)));
  }
  void run(QCoro::Task<void> task) {
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
      co_await std::move(t);
      co_return true;
    };
    run<bool>(wrap(std::move(task)));
  }
  const ks::AppLocalizations& texts() const { return ks::currentAppLocalizations(); }

  ScriptedCore core;
  ks::core::CoreController controller{
      core, [](ks::ComputeGroupsState s) { return QtFuture::makeReadyFuture(ks::build::buildGroups(s)); }};
  CountingLifecycle lifecycle;
  ks::core::CoreController* handler = &controller;  // what coreHandlerProvider gives
  RecordingActionDialogs dialogs;
  std::unique_ptr<ks::GlobalState> global;
  std::unique_ptr<sc::Container> container;
};

}  // namespace kstest
