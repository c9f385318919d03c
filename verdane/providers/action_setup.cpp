/*
 * Runs and stops the proxy core's listener and turns the selected profile into the configuration
 * that the core loads. A start or stop becomes a RunRequest: the local state changes at once, the
 * listener call goes through listenerScheduler_, and a request that is no longer current leaves
 * the shared state alone. Applies go through setupScheduler_: setupConfig gathers the inputs,
 * getProfile builds the YAML, the core loads it, and the MD5 and inputs are then recorded so that
 * an unchanged apply can be skipped. A first start loads the configuration before it opens the
 * listener. Many coroutines take a guard before they suspend and test it afterwards, as the action
 * may be disposed meanwhile.
 */
#include "verdane/providers/action_setup.h"
#include "platform/base/throw_stacks.h"

#include "platform/base/errors.h"
#include "platform/base/json.h"
#include "platform/base/logger.h"
#include "platform/base/text_utils.h"
#include "platform/runtime/timing.h"
#include "verdane/common/panel/embedded_proxy.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/script_eval.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/providers/custom_graph.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/database/build/profile_build.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/landing_proxy.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/models/config/references.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_proxies.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

namespace ks {

namespace {

constexpr int64_t kReservedSubscriptionId = 999999;
constexpr rt::Millis kRunTimeTick = 1000;
// Half a tick. An additional refresh 100 ms after a tick is dropped, as nextRunTime would
// otherwise add another whole second for it, while a tick that comes early, after 900 ms, still
// publishes.
constexpr rt::Millis kRunTimePublishGap = 500;


// Counts a refusal by the service as no answer from the core. Rethrowing is the way to look at the
// type behind an exception_ptr, so error must not be null; other exception types end in the empty
// handler and give false.
bool isUnanswered(std::exception_ptr error) {
  if (core::isUnansweredCoreError(error)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const core::CoreMethodException& e) {
    return e.code() == QStringLiteral("service_refused");
  } catch (...) {
  }
  return false;
}

// Compares the exact text. setupConfig relies on it to recognise "not initialized" and try again,
// so a change of wording in the core would switch that retry off.
bool isCoreMethodMessage(std::exception_ptr error, const QString& message) {
  try {
    std::rethrow_exception(error);
  } catch (const core::CoreMethodException& e) {
    return e.message() == message;
  } catch (...) {
  }
  return false;
}

// Gives the core's message for a refused configuration and nothing for any other failure, which
// setupConfig then rethrows as it came.
std::optional<QString> coreRejection(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const core::CoreMethodException& e) {
    if (e.code() == QStringLiteral("config_rejected")) return e.message();
  } catch (...) {
  }
  return std::nullopt;
}

// The core's own words reach the user unchanged.
class CoreMessageException : public AppException {
 public:
  explicit CoreMessageException(QString message) : AppException(QStringLiteral("message"), std::move(message)) {}
};

// An absent script and a file that cannot be opened give the same empty result. getProfile treats
// both, and an empty file too, as a profile without a script.
std::optional<QString> scriptText(const std::optional<Script>& script) {
  if (!script) return std::nullopt;
  QFile file(storage::appPath().getScriptPath(QString::number(script->id)));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

// Lets ids and ports written as 7 or "7" compare as the same text. Integers are tested first
// because is_number is also true for them and would send them through a double. Null, booleans,
// lists and objects give an empty string.
QString landingText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number_integer()) return QString::number(v.get<int64_t>());
  if (v.is_number()) return QString::number(v.get<double>());
  return {};
}

AppDialogs* dialogsOf(sc::Ref ref) { return ref.read(appDialogsProvider); }

}  // namespace

// ---- library functions ----

rt::Millis applyDebounceDelay(rt::Millis lastSetupDuration) { return std::clamp<rt::Millis>(lastSetupDuration, 2000, 10000); }

// Steps the shown time by one whole second so that timer jitter does not make it skip. With ticks
// at 4490 and 5510 ms plain rounding gives 4000 and then 6000; here previous 4000 leads to 5000,
// which is 510 ms off and is kept. After a long pause, previous 3000 and 60200 ms elapsed, the
// step to 4000 is too far off and the rounded 60000 is used.
int64_t nextRunTime(std::optional<int64_t> previous, int64_t elapsedMicros) {
  const int64_t ms = elapsedMicros / 1000;
  const int64_t snapped = int64_t(std::llround(double(ms) / 1000.0)) * 1000;
  if (!previous) return snapped;
  const int64_t next = *previous + 1000;
  return std::llabs(next - ms) <= 1000 ? next : snapped;
}

// Adds a second entry for each named proxy that reaches the landing server through the original,
// then points the groups at the new entries. With the label "L", proxy "A" gains "A → L" whose
// dialer-proxy is "A", and a group ["A", "DIRECT"] becomes ["A → L", "DIRECT"]. The originals stay
// in the list because the new entries dial through them.
Json injectLandingProxy(Json config, const Json& landing) {
  auto text = [&](const char* key) -> QString {
    auto it = landing.find(key);
    return it == landing.end() ? QString() : landingText(*it);
  };
  // The label counts only when it is a string, unlike the other fields, where landingText also
  // accepts numbers. A missing, non-string or empty label gets the default one.
  QString label = landing.contains("label") && landing["label"].is_string() ? text("label") : QString();
  if (label.isEmpty()) label = QStringLiteral("落地代理");
  const QString username = text("username");
  const QString password = text("password");
  // A port stored as text is trimmed and parsed, so " 1081 " gives 1081. Text that does not parse,
  // or a value of another type, leaves 1080.
  int64_t port = 1080;
  if (auto it = landing.find("port"); it != landing.end()) {
    if (it->is_number()) {
      port = it->get<int64_t>();
    } else if (it->is_string()) {
      bool ok = false;
      const int64_t parsed = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
      if (ok) port = parsed;
    }
  }
  const QString protocol = landing.contains("protocol") && !landing["protocol"].is_null() ? text("protocol")
                                                                                             : QStringLiteral("socks5");
  // Both lists are taken out of the configuration and put back: a profile's lists are large.
  auto take = [&config](const char* key) {
    // What stays behind in config is a moved-from value until both lists are assigned back at the
    // end, so nothing in between may read them from config. A missing list, or a value that is not
    // a list, starts as an empty one.
    auto it = config.find(key);
    return it != config.end() && it->is_array() ? std::move(*it) : Json::array();
  };
  Json proxies = take("proxies");
  Json groups = take("proxy-groups");
  OrderedMap<QString, QString> chained;
  // The loop appends to the list it walks. The count taken beforehand keeps it to the original
  // proxies; with a live size it would chain the new entries again and not end.
  const size_t originalCount = proxies.size();
  for (size_t i = 0; i < originalCount; ++i) {
    // This reference must not be used after the push_back below, which can move the array's
    // storage. The name is copied into a string of its own, so it can still be used for the map
    // afterwards.
    const Json& p = proxies[i];
    if (!p.is_object() || !p.contains("name")) continue;
    const QString name = landingText(p["name"]);
    const QString newName = name + QStringLiteral(" → ") + label;
    Json entry = Json::object();
    entry["name"] = newName.toStdString();
    entry["type"] = protocol.toStdString();
    entry["server"] = text("ip").toStdString();
    entry["port"] = port;
    entry["dialer-proxy"] = name.toStdString();
    if (!username.isEmpty()) entry["username"] = username.toStdString();
    if (!password.isEmpty()) entry["password"] = password.toStdString();
    proxies.push_back(std::move(entry));
    chained.insert(name, newName);
  }
  // One member per proxy name, in the order the names first came.
  Json members = Json::array();
  for (const auto& e : chained.entries()) members.push_back(e.second.toStdString());
  members.push_back("DIRECT");
  bool hasGlobal = false;
  for (auto& g : groups) {
    if (!g.is_object()) continue;
    // The name is compared without regard to case, so "Global" is the GLOBAL group as well.
    const bool global = landingText(g.value("name", Json())).toUpper() == QStringLiteral("GLOBAL");
    // A GLOBAL group of providers only is still the GLOBAL group: none is added beside it.
    if (global) hasGlobal = true;
    if (!g.contains("proxies") || !g["proxies"].is_array()) continue;
    if (global) {
      // The GLOBAL list is replaced and not renamed entry by entry: it becomes the chained
      // proxies, DIRECT, and whatever REJECT entries it had. With "A" chained, ["A", "Auto",
      // "REJECT"] turns into ["A → L", "DIRECT", "REJECT"].
      Json next = members;
      for (const auto& m : g["proxies"])
        if (landingText(m).toUpper() == QStringLiteral("REJECT")) next.push_back(m);
      g["proxies"] = std::move(next);
      continue;
    }
    for (auto& m : g["proxies"]) {
      const QString name = landingText(m);
      // Names without a chained entry, such as DIRECT or another group's name, stay as they are,
      // so nested groups keep working.
      if (chained.contains(name)) m = chained.value(name).toStdString();
    }
  }
  if (!hasGlobal) groups.push_back(Json{{"name", "GLOBAL"}, {"type", "select"}, {"proxies", members}});
  config["proxies"] = std::move(proxies);
  config["proxy-groups"] = std::move(groups);
  return config;
}

// Finds the item whose id equals activeId. No stored text, no active id and no matching item give
// an empty result, and so does text that cannot be parsed, which is also logged as a warning.
// getProfile then builds without a landing chain.
std::optional<Json> activeLandingProxyOf(const std::optional<QString>& stored) {
  if (!stored) return std::nullopt;
  // The stored item is handed over as it is: its port and protocol are read by the chain
  // builder, which falls back to 1080 and "socks5" where the list page would drop the item.
  try {
    const Json doc = parseJson(stored->toUtf8());
    if (!doc.is_object()) throw FormatError(QStringLiteral("the setting is not an object"));
    const QString activeId = doc.contains("activeId") ? landingText(doc["activeId"]) : QString();
    if (activeId.isEmpty()) return std::nullopt;
    auto items = doc.find("items");
    if (items == doc.end() || items->is_null()) return std::nullopt;
    if (!items->is_array()) throw FormatError(QStringLiteral("the items are not a list"));
    for (const Json& item : *items) {
      // item.value throws on anything but an object, and the handler below would then end the
      // whole search because of one odd entry.
      if (!item.is_object()) continue;
      if (landingText(item.value("id", Json())) != activeId) continue;
      // An item without an address is passed over and the search goes on, so a later item with the
      // same id can still match.
      if (landingText(item.value("ip", Json())).isEmpty()) continue;
      return item;
    }
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("landing proxy read error: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n") +
                          failureStackTrace(std::current_exception()),
                      LogLevel::warning);
  }
  return std::nullopt;
}

const LandingProxySource* noLandingProxySource(sc::Ref) {
  // A static object, so the returned pointer stays valid for the life of the program.
  static const struct None : LandingProxySource {
    std::optional<QString> read() const override { return std::nullopt; }
    void write(const QString&) const override {}
  } none;
  return &none;
}

// Callers have to expect null here; setupConfig tests the pointer before it calls disable().
panel::EmbeddedProxyService* noEmbeddedProxy(sc::Ref) { return nullptr; }

TunAuthorizer* noTunAuthorizer(sc::Ref) {
  static struct Ready : TunAuthorizer {
    // With this code requestAdmin marks TUN as authorized and carries on without a core restart.
    QCoro::Task<AuthorizeCode> authorizeCore() override { co_return AuthorizeCode::none; }
  } ready;
  return &ready;
}

// ---- run and stop ----

Unit SetupAction::build(sc::Ref ref) {
  // The timer's callback holds a bare this, so the timer must be cancelled before the action goes
  // away.
  ref.onDispose([this] { runtimeTicker_.cancel(); });
  ref.listen(appVisibleProvider, [this](const std::optional<bool>&, const bool&) { syncRuntimeTicker(); });
  ref.listen(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.showTrayTitle; }),
             [this](const std::optional<bool>&, const bool&) { syncRuntimeTicker(); });
  return {};
}

QCoro::Task<bool> SetupAction::setRunning(bool run, bool initialize) {
  // A user start before start-up finished does not run, and says so.
  if (run && !initialize && !ref().read(initProvider)) co_return false;
  // A stop drops the initialize mark. In run() it then replaces statusFuture_ only if a start-up
  // future exists and start-up has not finished.
  if (!run) initialize = false;
  auto task = this->run(run, initialize);
  co_return co_await std::move(task);
}

QCoro::Task<bool> SetupAction::run(bool run, bool initialize) {
  // The request keeps the start time from before setLocalRunning changes it. If a stop is asked
  // for while running since T, startTime_ is cleared at once, and should the stop fail,
  // rollbackRunning puts T back and the clock goes on from there.
  auto request = std::make_shared<const RunRequest>(RunRequest{run, initialize, startTime_});
  runRequest_ = request;
  resumeAfterRestart_ = false;
  setLocalRunning(run);
  // A coroutine lambda reads its captures from the lambda object, so body must be a named local
  // that lives past the await at the end. A temporary would be gone after the first suspension.
  auto body = [this, request]() -> QCoro::Task<bool> {
    if (request->run) co_return co_await start(request);
    co_return co_await stop(request);
  };
  rt::Future<bool> future = rt::toFuture(body());
  // initStatus waits on statusFuture_. The start made for start-up is recorded there, and so is
  // any request that arrives before start-up has finished, so the wait covers it too. The wrapper
  // swallows the error: the waiter needs to know that the request has ended, not how.
  if (initialize || (statusFuture_ && !ref().read(initProvider))) {
    auto settled = [](rt::Future<bool> f) -> QCoro::Task<void> {
      try {
        co_await f;
      } catch (...) {
      }
    };
    statusFuture_ = rt::toFuture(settled(future));
  }
  co_return co_await future;
}

// Takes one of two ways. An ordinary start opens the listener on the configuration the core
// already holds and applies changed inputs afterwards. At start-up, during a running apply, or
// while the embedded proxy's configuration is in the core, the profile is applied first and the
// listener opens from preloadInvoke.
QCoro::Task<bool> SetupAction::start(Request request) {
  auto self = guard();
  if (!request->initialize && !isApplyingConfig() && !embeddedProxyActive_) {
    auto nodes = hasProxyNodes();
    const bool hasNodes = co_await std::move(nodes);
    if (!hasNodes) {
      // A newer request may have come in during the await. The state and the banner then belong to
      // that request, so this one just returns false.
      if (self && isCurrent(request)) {
        rollbackRunning(request);
        dialogsOf(ref())->showBanner(currentAppLocalizations().clickToUpdateNodes(), BannerLevel::info);
      }
      co_return false;
    }
    try {
      auto on = startCoreRunning(request);
      co_await std::move(on);
    } catch (...) {
      if (self) rollbackRunning(request);
      throw;
    }
    if (!self) co_return true;
    auto applied = inputsApplied();
    const bool same = co_await std::move(applied);
    // The user is connected first, and a difference between the applied inputs and the present
    // ones is made good by a forced, debounced apply.
    if (self && isCurrent(request) && !same) applyProfileDebounce(true);
    co_return true;
  }
  ApplyOptions options;
  options.force = true;
  options.preloadInvoke = [this, request]() -> QCoro::Task<void> { co_await startCoreRunning(request); };
  bool result = false;
  try {
    auto apply = applyProfile(std::move(options));
    result = co_await std::move(apply);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self && isCurrent(request))
      dialogsOf(ref())->showBanner(userFacingErrorMessage(failure, currentAppLocalizations()), BannerLevel::error);
    result = false;
  }
  // The local state already says running, so a failed apply is undone by a regular stop. The check
  // for the current request matters: without it an old failed start would stop a newer one.
  if (!result && self && isCurrent(request)) {
    GlobalState* global = ref().read(globalStateProvider);
    std::function<QCoro::Task<void>()> off = [this]() -> QCoro::Task<void> {
      auto t = setRunning(false);
      co_await std::move(t);
    };
    auto t = global->safeRunVoid(std::move(off));
    co_await std::move(t);
  }
  co_return result;
}

// If the core does not answer, the stop still counts locally: the traffic figures are cleared and
// the error is rethrown afterwards. Any other error rolls the local state back to running. A
// superseded stop drops the unanswered error and returns true.
QCoro::Task<bool> SetupAction::stop(Request request) {
  auto self = guard();
  std::exception_ptr unanswered;
  try {
    auto off = setCoreRunningFor(request);
    co_await std::move(off);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!isUnanswered(failure)) {
      if (self) rollbackRunning(request);
      throw;
    }
    unanswered = failure;
  }
  if (self && isCurrent(request)) {
    resetCoreTraffic();
    ref().notifier(trafficsProvider)->clear();
    ref().notifier(totalTrafficProvider)->setValue(Traffic{});
    if (unanswered) std::rethrow_exception(unanswered);
  }
  co_return true;
}

void SetupAction::rollbackRunning(const Request& request) {
  if (!isCurrent(request)) return;
  // The time must be restored before setLocalRunning, which keeps an existing startTime_ when
  // switching on but would begin at the present moment if there were none. After a failed start
  // the call clears it again.
  startTime_ = request->startTime;
  setLocalRunning(!request->run);
}

QCoro::Task<void> SetupAction::setCoreRunningFor(Request request) {
  std::function<QCoro::Task<void>()> step = [this, request]() -> QCoro::Task<void> {
    // Supersession is decided when the step begins: requests made in the same turn count.
    co_await rt::checkpoint();
    if (!isCurrent(request)) co_return;
    // Suspension holds back a start, while a stop still reaches the core. Safe mode holds back
    // both. A step that is skipped ends normally, so callers cannot tell it from one that ran.
    if (request->run && ref().read(suspendProvider)) co_return;
    if (ref().read(safeModeProvider)) co_return;
    auto t = setListening(request->run);
    co_await std::move(t);
  };
  auto queued = listenerScheduler_.run<void>(std::move(step));
  co_await std::move(queued);
}

// Switches the listener and records the VPN options it runs with. The options are read before the
// switch. If the core gives no answer the record is cleared, since its state is unknown; after any
// other error the old record stays.
QCoro::Task<void> SetupAction::setListening(bool on) {
  auto self = guard();
  auto optionsTask = ref().container().future(vpnOptionsProvider);
  VpnOptions options = co_await std::move(optionsTask);
  try {
    auto t = setCoreRunning(on);
    co_await std::move(t);
  } catch (...) {
    if (self && isUnanswered(std::current_exception()))
      ref().notifier(runningVpnOptionsProvider)->setValue(std::nullopt);
    throw;
  }
  if (!self) co_return;
  ref().notifier(runningVpnOptionsProvider)->setValue(on ? std::optional<VpnOptions>(options) : std::nullopt);
}

QCoro::Task<void> SetupAction::setCoreRunning(bool on) {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  if (on) co_await core->handler().startListener();
  else co_await core->handler().stopListener();
}

void SetupAction::resetCoreTraffic() {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  // The reset is spawned and not awaited, so a stop does not wait for it, and a failure is merely
  // logged. The controller is passed as a parameter, which keeps it in the coroutine's frame and
  // frees the task from this.
  auto reset = [](core::CoreController* c) -> QCoro::Task<void> {
    try {
      co_await c->handler().resetTraffic();
    } catch (...) {
      commonPrint().log(QStringLiteral("resetTraffic failed: ") + core::compactError(std::current_exception()),
          core::coreFailureLogLevel(std::current_exception()));
    }
  };
  rt::spawn(reset(core), QStringLiteral("reset traffic"));
}

QCoro::Task<void> SetupAction::startCoreRunning(Request request) {
  try {
    auto t = setCoreRunningFor(request);
    co_await std::move(t);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // When a start is overtaken by another request, the lack of an answer to it no longer matters.
    // Both conditions must hold: a current request reports the failure, and other errors are
    // passed on even from an old one.
    if (!isCurrent(request) && isUnanswered(failure)) co_return;
    throw;
  }
}

bool SetupAction::groupsHaveNodes() {
  if (!mounted()) return false;
  for (const auto& g : ref().read(groupsProvider))
    if (!g.all.isEmpty()) return true;
  return false;
}

QCoro::Task<bool> SetupAction::hasProxyNodes() {
  // Groups that are already loaded answer without a call. Otherwise they are refreshed once and
  // looked at again, so a start is refused only after that refresh found no nodes either.
  if (groupsHaveNodes()) co_return true;
  if (!mounted()) co_return false;
  auto self = guard();
  auto proxies = ref().notifier(proxiesActionProvider);
  auto t = proxies->updateGroups(1);
  co_await std::move(t);
  if (!self) co_return false;
  co_return groupsHaveNodes();
}

void SetupAction::setLocalRunning(bool on) {
  // syncRuntimeTicker returns early while the timer is active, so without this cancel a new start
  // would keep the old tick phase and skip its immediate refresh.
  runtimeTicker_.cancel();
  if (on) {
    // A start while already running keeps the first start time, so the clock does not jump back to
    // zero.
    if (!startTime_) startTime_ = rt::Clock::now();
    updateRunTime();
    syncRuntimeTicker();
    return;
  }
  startTime_.reset();
  // A pending debounced apply is dropped along with its force mark; otherwise the mark would turn
  // the next ordinary apply into a forced one.
  rt::debouncer().cancel(FunctionTag::applyProfile);
  pendingForce_ = false;
  updateRunTime();
  ref().notifier(connectionsSnapshotProvider)->clear();
  ref().notifier(commonActionProvider)->clearTrafficPush();
}

// The ticker runs while there is a start time and the app is visible. Calling this again with
// nothing changed has no effect, so every listener can call it freely.
void SetupAction::syncRuntimeTicker() {
  if (!startTime_ || !ref().read(appVisibleProvider)) {
    runtimeTicker_.cancel();
    return;
  }
  if (runtimeTicker_.isActive()) return;
  // Refreshes at once so that a returning user does not look at an old time for a second. If 5000
  // was shown and 15300 ms have passed, nextRunTime goes straight to 15000.
  refreshRunningState();
  runtimeTicker_ = rt::Timer::periodic(kRunTimeTick, [this] { refreshRunningState(); });
}

void SetupAction::refreshRunningState() {
  auto common = ref().notifier(commonActionProvider);
  // The shared pointer, the guard and the action are parameters, so the coroutine's frame holds
  // them after this method returns. me may be used only once the guard has been tested. A failed
  // traffic update is ignored and the clock still moves on.
  auto refresh = [](std::shared_ptr<CommonAction> c, sc::Guard self, SetupAction* me) -> QCoro::Task<void> {
    try {
      co_await c->updateTraffic();
    } catch (...) {
    }
    if (self) me->updateRunTime();
  };
  rt::spawn(refresh(common, guard(), this), QStringLiteral("run clock"));
}

void SetupAction::updateRunTime() {
  auto runTime = ref().notifier(runTimeProvider);
  if (!startTime_) {
    // Forgetting the last update lets the next start publish its time at once, even within the 500
    // ms gap.
    lastRunTimeUpdate_.reset();
    runTime->setValue(std::nullopt);
    return;
  }
  const rt::Millis now = rt::Clock::now();
  if (lastRunTimeUpdate_ && now - *lastRunTimeUpdate_ < kRunTimePublishGap) return;
  lastRunTimeUpdate_ = now;
  runTime->setValue(nextRunTime(runTime->state(), (now - *startTime_) * 1000));
}

// Closes the listener during suspension and opens it again afterwards, without touching
// startTime_, so the session counts as running throughout. The debounced step reads the suspend
// state when it runs, so several quick changes end in the latest one. A missing answer from the
// core is ignored here.
void SetupAction::syncSuspend() {
  auto self = guard();
  rt::ScheduledTask step = [this, self]() -> QCoro::Task<> {
    if (!self) co_return;
    std::function<QCoro::Task<void>()> body = [this]() -> QCoro::Task<void> {
      if (!ref().read(isStartProvider) || ref().read(safeModeProvider)) co_return;
      try {
        auto t = setListening(!ref().read(suspendProvider));
        co_await std::move(t);
      } catch (...) {
        if (!isUnanswered(std::current_exception())) throw;
      }
    };
    auto queued = listenerScheduler_.run<void>(std::move(body));
    co_await std::move(queued);
  };
  rt::debouncer().call(FunctionTag::suspend, std::move(step));
}

// Puts the local state to stopped without calling the core, which is gone. Dropping runRequest_
// keeps a start or stop still in flight from changing the state later. The resume mark remains set
// until the next explicit run or stop clears it in run().
void SetupAction::onCoreLost() {
  if (!startTime_) return;
  resumeAfterRestart_ = true;
  runRequest_.reset();
  setLocalRunning(false);
  ref().notifier(runningVpnOptionsProvider)->setValue(std::nullopt);
}

QCoro::Task<void> SetupAction::initStatus() {
  if (!statusFuture_) {
    auto t = restoreStatus();
    co_await std::move(t);
  }
  std::optional<rt::Future<void>> seen;
  // A request made during start-up replaces statusFuture_, so waiting once is not enough. The loop
  // ends when the future it has just awaited is still the stored one.
  while (statusFuture_ && !(seen && seen->sameAs(*statusFuture_))) {
    seen = statusFuture_;
    co_await *seen;
  }
}

// With autoRun this is a full start marked as initialize; without it the profile is loaded and the
// listener stays closed. If a request has already set statusFuture_, that request decides and
// nothing is restored.
QCoro::Task<void> SetupAction::restoreStatus() {
  if (statusFuture_) co_return;
  startTime_.reset();
  if (ref().read(appSettingProvider).autoRun) {
    auto t = setRunning(true, true);
    co_await std::move(t);
    co_return;
  }
  GlobalState* global = ref().read(globalStateProvider);
  std::function<QCoro::Task<bool>()> apply = [this]() -> QCoro::Task<bool> {
    ApplyOptions o;
    o.force = true;
    co_return co_await applyProfile(std::move(o));
  };
  auto t = global->safeRun<bool>(std::move(apply), RunOptions{});
  co_await std::move(t);
}

// ---- apply ----

core::SetupParams SetupAction::setupParams() {
  core::SetupParams p;
  p.selectedMap = ref().read(selectedMapProvider);
  p.options = ref().read(coreOptionsProvider);
  return p;
}

core::SetupParams SetupAction::appliedParams() {
  core::SetupParams p = setupParams();
  // The chosen nodes are left out of the comparison, so picking another node does not make the
  // applied profile look out of date.
  p.selectedMap = {};
  return p;
}

// Runs setupConfig through setupScheduler_ and maps its result to a bool. The restart after a new
// TUN authorization happens here, once the setup task has returned, so it does not run inside that
// task.
QCoro::Task<bool> SetupAction::applyProfile(ApplyOptions options) {
  auto self = guard();
  std::function<QCoro::Task<SetupTaskResult>()> task = [this, options]() -> QCoro::Task<SetupTaskResult> {
    co_return co_await setupConfig(options);
  };
  auto queued = setupScheduler_.run<SetupTaskResult>(std::move(task));
  SetupTaskResult result = co_await std::move(queued);
  if (result == SetupTaskResult::handoffToCoreRestart) {
    if (!self) co_return false;
    // A restart that another start superseded did not apply this profile.
    auto restart = restartCoreAfterAuthorization();
    result = co_await std::move(restart) ? SetupTaskResult::completed : SetupTaskResult::failed;
  }
  co_return result != SetupTaskResult::failed;
}

QCoro::Task<void> SetupAction::onApplied() {
  auto self = guard();
  auto proxies = ref().notifier(proxiesActionProvider);
  auto groups = proxies->updateGroups();
  co_await std::move(groups);
  if (!self) co_return;
  auto sync = ref().notifier(providersProvider)->syncProviders();
  co_await std::move(sync);
}

// Goes through fixed stages: connect the core, make sure of a profile and its file, settle TUN
// authorization, build, compare, load, record. Each stage uses what the one before it settled, so
// the order matters.
QCoro::Task<SetupTaskResult> SetupAction::setupConfig(ApplyOptions options) {
  auto self = guard();
  GlobalState* global = ref().read(globalStateProvider);
  // Without a selected profile there is nothing to build, but a start still needs its listener, so
  // preloadInvoke runs and the setup counts as completed.
  if (!ref().read(currentProfileIdProvider)) {
    if (options.preloadInvoke) {
      auto t = options.preloadInvoke();
      co_await std::move(t);
    }
    co_return SetupTaskResult::completed;
  }
  auto coreAction = ref().notifier(coreActionProvider);
  auto ensure = coreAction->ensureConnectedAndInitialized();
  co_await std::move(ensure);
  if (!self) co_return SetupTaskResult::failed;

  std::optional<Profile> profile = ref().read(currentProfileProvider);
  if (!profile) profile = recoverMissingProfile();
  // A subscription whose file went missing is downloaded again before it is built; the panel's
  // subscription profile is the subscription sync's to restore.
  if (profile && profile->id != Profile::kPanelSubscriptionId) {
    auto profiles = ref().notifier(profilesActionProvider);
    std::function<QCoro::Task<std::optional<Profile>>()> refresh = [profiles, current = *profile]() {
      return profiles->refreshMissingFile(current);
    };
    auto refreshing = global->safeRun<std::optional<Profile>>(std::move(refresh), RunOptions{});
    const std::optional<std::optional<Profile>> refreshed = co_await std::move(refreshing);
    if (!self) co_return SetupTaskResult::failed;
    // The outer optional comes from safeRun and the inner one from refreshMissingFile. Only when
    // both hold a value is the profile replaced; otherwise the known one is used.
    if (refreshed && *refreshed) {
      profile = **refreshed;
      ref().notifier(profilesProvider)->put(*profile);
    }
  }
  if (profile) commonPrint().log(QStringLiteral("setup ===> ") + profile->realLabel());

  const PatchClashConfig patch = ref().read(patchClashConfigProvider);
  // Must come before effectivePatchConfig, which reads the authorization state that this call
  // sets. A false answer means the core has to restart first, so nothing is built yet.
  auto admin = requestAdmin(patch.tun.enable);
  const bool ready = co_await std::move(admin);
  if (!ready) co_return SetupTaskResult::handoffToCoreRestart;
  if (!self) co_return SetupTaskResult::failed;

  QElapsedTimer stopwatch;
  // Started after the authorization, so that time spent on a prompt does not lengthen the debounce
  // delay derived from lastSetupDuration_.
  stopwatch.start();
  const PatchClashConfig effective = effectivePatchConfig(patch);
  const NetworkProps network = ref().read(networkSettingProvider);
  const std::optional<int64_t> profileId = profile ? std::optional<int64_t>(profile->id) : std::nullopt;

  // Carries the state that the build really used out of the step, so the inputs recorded later
  // match the result even if the providers change meanwhile. It stays empty if reading the state
  // failed.
  auto state = std::make_shared<std::optional<SetupState>>();
  RunOptions buildOptions;
  buildOptions.title = QStringLiteral("build profile");
  std::function<QCoro::Task<ProfileBuild>()> buildStep = [this, profileId, effective, state]() -> QCoro::Task<ProfileBuild> {
    auto read = ref().container().future(setupStateProvider(profileId));
    SetupState s = co_await std::move(read);
    *state = s;
    auto b = getProfile(effective, std::move(s));
    co_return co_await std::move(b);
  };
  auto buildTask = global->safeRun<ProfileBuild>(std::move(buildStep), std::move(buildOptions));
  const std::optional<ProfileBuild> built = co_await std::move(buildTask);
  if (!self) co_return SetupTaskResult::failed;

  core::SetupParams params = setupParams();
  if (built) params.base = built->base;
  std::optional<AppliedInputs> applied;
  if (*state && built) applied = AppliedInputs{**state, effective, network, appliedParams()};
  const QString yaml = built ? built->yaml : QString();
  const QString md5 = built ? built->md5 : QString();

  // The same text is not loaded again unless forced. Different inputs can lead to the same output,
  // so the recorded inputs are still renewed, and preloadInvoke still runs because a start may be
  // waiting for it.
  if (built && md5 == global->appliedConfigMd5.value_or(QString()) && !options.force) {
    appliedInputs_ = applied;
    global->appliedConfigCounts = AppliedConfigCounts{built->counts.groups, built->counts.proxies, built->counts.rules};
    if (options.preloadInvoke) {
      auto t = options.preloadInvoke();
      co_await std::move(t);
    }
    co_return SetupTaskResult::completed;
  }
  // An empty YAML is acceptable with a base, since the base holds the profile itself. On this way
  // out the earlier records stay, because the core has not been touched.
  if (!built || (!built->base && yaml.trimmed().isEmpty())) {
    commonPrint().log(QStringLiteral("setup skip config persist: profile unavailable or empty yaml"), LogLevel::debug);
    co_return SetupTaskResult::failed;
  }
  // The records are cleared before the core is called. If the load fails halfway, the next apply
  // finds no MD5 to match and cannot be skipped as unchanged.
  appliedInputs_.reset();
  global->appliedConfigMd5.reset();
  global->appliedConfigCounts.reset();
  ref().notifier(proxiesActionProvider)->cancelDelayTests();

  // loadingRun hands back just an optional, so the exception itself travels in this pointer and is
  // rethrown at the end. That is done for a setup with preloadInvoke, where start() shows the
  // error.
  auto captured = std::make_shared<std::exception_ptr>();
  const bool hasPreload = bool(options.preloadInvoke);
  const ProfileBuild result = *built;
  std::function<QCoro::Task<bool>()> body = [this, self, params, yaml, md5, result, applied, profileId, options,
                                             captured, hasPreload, global]() -> QCoro::Task<bool> {
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    try {
      // With a base the core gets a path and the text to lay over it, so no running configuration
      // is written.
      if (!params.base) {
        auto write = core::CoreController::writeRunningConfig(yaml);
        co_await std::move(write);
      }
      if (profileId) {
        try {
          storage::appPath().ensureProviderDirs(*profileId);
        } catch (...) {
          commonPrint().log(QStringLiteral("provider directories unavailable: ") + core::compactError(std::current_exception()),
              LogLevel::warning);
        }
      }
      // The failure is kept in a variable because co_await is not allowed inside a catch block,
      // and the handling below has to await.
      std::exception_ptr failure;
      try {
        co_await core->setupConfig(params);
      } catch (...) {
        failure = std::current_exception();
      }
      // The core is initialized and the load is tried once more. A second failure, even with the
      // same message, goes to the handling below.
      if (failure && isCoreMethodMessage(failure, QStringLiteral("not initialized"))) {
        failure = nullptr;
        auto init = ref().notifier(coreActionProvider)->initCore();
        co_await std::move(init);
        try {
          co_await core->setupConfig(params);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      if (failure) {
        // After a refused configuration the groups are still refreshed so that the lists follow
        // the core, and then its message is thrown for the user to see.
        if (const std::optional<QString> rejected = coreRejection(failure)) {
          global->appliedConfigCounts = AppliedConfigCounts{};
          std::function<QCoro::Task<void>()> refresh = [this]() -> QCoro::Task<void> { co_await onApplied(); };
          auto t = global->safeRunVoid(std::move(refresh));
          co_await std::move(t);
          throw CoreMessageException(*rejected);
        }
        std::rethrow_exception(failure);
      }
    } catch (...) {
      if (hasPreload) *captured = std::current_exception();
      throw;
    }
    if (!self) co_return true;
    embeddedProxyActive_ = false;
    // The profile replaced the tunnel's configuration: panel requests stop going through it.
    if (panel::EmbeddedProxyService* tunnel = ref().read(embeddedProxyProvider)) tunnel->disable();
    // Recorded only now that the core has accepted the configuration. If preloadInvoke fails
    // further down the records stay, because the configuration is loaded all the same.
    global->appliedConfigMd5 = md5;
    ref().invalidate(activeRulesProvider);
    global->appliedConfigCounts = AppliedConfigCounts{result.counts.groups, result.counts.proxies, result.counts.rules};
    appliedInputs_ = applied;
    std::function<QCoro::Task<void>()> refresh = [this]() -> QCoro::Task<void> { co_await onApplied(); };
    auto t = global->safeRunVoid(std::move(refresh));
    co_await std::move(t);
    // The listener opens last, on the new configuration and with the groups already refreshed.
    if (options.preloadInvoke) {
      try {
        auto p = options.preloadInvoke();
        co_await std::move(p);
      } catch (...) {
        *captured = std::current_exception();
        throw;
      }
    }
    co_return true;
  };
  std::optional<LoadingTag> tag;
  if (!options.silence) tag = LoadingTag::proxies;
  RunOptions loadingOptions;
  loadingOptions.silence = true;
  auto run = global->loadingRun<bool>(std::move(body), tag, std::move(loadingOptions));
  const std::optional<bool> ok = co_await std::move(run);
  if (self) lastSetupDuration_ = stopwatch.elapsed();
  if (*captured) std::rethrow_exception(*captured);
  // This tests whether the body finished, not the bool inside; the body returns nothing but true.
  co_return ok ? SetupTaskResult::completed : SetupTaskResult::failed;
}

void SetupAction::reapplyIfSubscribeUaChanged(const QString& subscribeUa) {
  // getProfile stores the value that a build used. Before the first such build there is nothing to
  // compare, so no apply is scheduled.
  if (lastSubscribeUa_ && *lastSubscribeUa_ != subscribeUa.trimmed()) applyProfileDebounce();
}

void SetupAction::applyProfileDebounce(bool force) {
  // One forced call makes the whole batch forced: a forced call followed by an ordinary one within
  // the delay still ends in a forced apply. The step reads and clears the mark when it runs.
  pendingForce_ = pendingForce_ || force;
  auto self = guard();
  rt::ScheduledTask step = [this, self]() -> QCoro::Task<> {
    if (!self) co_return;
    ApplyOptions o;
    o.force = pendingForce_;
    o.silence = true;
    pendingForce_ = false;
    auto t = applyProfile(std::move(o));
    co_await std::move(t);
  };
  // The delay follows the last setup within limits: 300 ms gives 2000, 4500 stays 4500 and 25000
  // gives 10000. Slow profiles are thus rebuilt less often during a run of edits.
  rt::debouncer().call(FunctionTag::applyProfile, std::move(step), applyDebounceDelay(lastSetupDuration_));
}

// Compares what the core was given with what a build would use now. Every doubtful case, such as
// no record, a failed read or a disposed action, answers false, which makes callers apply again.
QCoro::Task<bool> SetupAction::inputsApplied() {
  if (!appliedInputs_) co_return false;
  auto self = guard();
  const std::optional<int64_t> id = ref().read(currentProfileIdProvider);
  SetupState state;
  try {
    auto read = ref().container().future(setupStateProvider(id));
    state = co_await std::move(read);
  } catch (...) {
    co_return false;
  }
  // The record is tested a second time because another setup or runEmbeddedProxy can clear it
  // during the await.
  if (!self || !appliedInputs_) co_return false;
  const AppliedInputs now{state, effectivePatchConfig(ref().read(patchClashConfigProvider)),
                          ref().read(networkSettingProvider), appliedParams()};
  co_return *appliedInputs_ == now;
}

// Selects the first profile of the list and stores that choice, so later reads agree with it. With
// an empty list the selection stays and the result is empty.
std::optional<Profile> SetupAction::recoverMissingProfile() {
  const std::optional<int64_t> id = ref().read(currentProfileIdProvider);
  const QList<Profile> profiles = ref().read(profilesProvider);
  if (!id || profiles.isEmpty()) return std::nullopt;
  commonPrint().log(QStringLiteral("profile %1 is missing, falling back to %2").arg(*id).arg(profiles.first().id), LogLevel::warning);
  ref().notifier(currentProfileIdProvider)->setValue(profiles.first().id);
  return profiles.first();
}

QCoro::Task<bool> SetupAction::fullSetup() {
  if (!ref().read(initProvider)) co_return true;
  ref().notifier(proxiesActionProvider)->cancelDelayTests();
  ref().notifier(delayDataSourceProvider)->setValue(DelayMap{});
  ApplyOptions o;
  o.force = true;
  // Held as a future so that the lists below are cleared without waiting for the setup. Clearing
  // them after the await would also remove what was logged during it.
  rt::Future<bool> apply = rt::toFuture(applyProfile(std::move(o)));
  ref().notifier(logsProvider)->setValue(FixedList<LogPtr>(Logs::kLimit));
  ref().notifier(requestsProvider)->setValue(ConnectionLog{});
  ref().notifier(dnsQueriesProvider)->setValue(FixedList<DnsQuery>(DnsQueries::kLimit));
  ref().notifier(dnsQueryCountProvider)->setValue(0);
  ref().notifier(requestCountProvider)->setValue(0);
  try {
    co_return co_await apply;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    commonPrint().log(QStringLiteral("fullSetup ===> ") + core::compactError(failure) + QStringLiteral(", ") +
                          failureStackTrace(failure),
                      LogLevel::warning);
    co_return false;
  }
}

// Waits for the frame to finish and applies only if the inputs differ. The apply is not forced, so
// an identical build is still skipped by its MD5.
void SetupAction::autoApplyProfile() {
  auto self = guard();
  rt::runAfterFrame([this, self] {
    if (!self) return;
    auto step = [](SetupAction* me, sc::Guard g) -> QCoro::Task<void> {
      auto applied = me->inputsApplied();
      const bool same = co_await std::move(applied);
      if (!g || same) co_return;
      auto apply = me->applyProfile(ApplyOptions{});
      co_await std::move(apply);
    };
    rt::spawn(step(this, self), QStringLiteral("auto apply"));
  });
}

void SetupAction::applyIfGlobalRulesUsed() {
  const std::optional<Profile> p = ref().read(currentProfileProvider);
  if (p && p->type != ProfileType::custom) applyProfileDebounce();
}

QCoro::Task<bool> SetupAction::prepareForDelayTest() {
  // A setup still under way may change embeddedProxyActive_, so the flag is read after the
  // scheduler has become idle.
  auto idle = setupScheduler_.waitForIdle();
  co_await std::move(idle);
  if (!embeddedProxyActive_) co_return true;
  // The core holds the embedded proxy's configuration and there is no profile to replace it with,
  // so the test cannot go ahead.
  if (!ref().read(currentProfileIdProvider)) co_return false;
  ApplyOptions o;
  o.force = true;
  o.silence = true;
  co_return co_await applyProfile(std::move(o));
}

// Shares setupScheduler_ with the profile applies, as both replace the core's configuration. It
// gives false without running the task if the start time has already been reached.
QCoro::Task<bool> SetupAction::runEmbeddedProxy(std::function<QCoro::Task<bool>()> task) {
  std::function<QCoro::Task<bool>()> step = [this, task]() -> QCoro::Task<bool> {
    if (startTime_ && *startTime_ <= rt::Clock::now()) co_return false;
    ref().notifier(proxiesActionProvider)->cancelDelayTests();
    ref().notifier(delayDataSourceProvider)->setValue(DelayMap{});
    // The task replaces what the core has loaded, so the records of the last profile go first; a
    // later apply of the same profile would otherwise be skipped as unchanged. The flag is set
    // before the task runs, so after a failed task the next start still takes the full apply.
    appliedInputs_.reset();
    GlobalState* global = ref().read(globalStateProvider);
    global->appliedConfigMd5.reset();
    global->appliedConfigCounts.reset();
    embeddedProxyActive_ = true;
    co_return co_await task();
  };
  auto queued = setupScheduler_.run<bool>(std::move(step));
  co_return co_await std::move(queued);
}

// ---- build ----

PatchClashConfig SetupAction::effectivePatchConfig(const PatchClashConfig& patch) {
  // Works on a copy, so the user's settings stay as they are. TUN needs both the setting and an
  // authorization, and the external controller is closed when there is no secret. Safe mode turns
  // both off.
  PatchClashConfig out = patch;
  if (ref().read(safeModeProvider)) {
    out.tun.enable = false;
    out.externalController = ExternalControllerStatus::close;
    return out;
  }
  out.tun.enable = patch.tun.enable && ref().read(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
  if (patch.secret.isEmpty()) out.externalController = ExternalControllerStatus::close;
  return out;
}

QCoro::Task<OrderedMap<QString, Json>> SetupAction::injectedRuleProviders(const SetupState& state,
                                                                          const QList<Rule>& rules) {
  // Gathers the rule sets that are really referred to, so that providers nobody uses are not
  // prepared. The references to state and rules are used across awaits, so the caller must keep
  // both alive until the task ends; getProfile holds them in its own frame.
  OrderedSet<QString> used;
  for (const auto& r : rules)
    for (const auto& s : RuleReferences::ruleSets(r)) used.insert(s);
  if (state.profileType == ProfileType::custom)
    for (const auto& s : ProfileOverridesReferences::ruleSets(state.overrides)) used.insert(s);
  OrderedMap<QString, Json> out;
  // A missing file is fetched and compiled first; the core's behaviour and format win.
  auto providers = ref().notifier(clashProvidersActionProvider);
  for (const auto& p : state.clashProviders) {
    if (!used.contains(p.label)) continue;
    auto preparing = providers->prepare(p);
    const ClashProvider prepared = co_await std::move(preparing);
    const QString cache = storage::appPath().getProviderCachePath(prepared.fileName());
    out.insert(prepared.label, prepared.definition(prepared.corePath(cache)));
  }
  co_return out;
}

QCoro::Task<OrderedSet<QString>> SetupAction::outboundNamesOf(int64_t profileId, QString digest) {
  // Keeps the names of one profile, keyed by the digest of its content. The same digest spares the
  // call to the core, and another digest replaces the entry.
  if (outboundNamesCache_ && outboundNamesCache_->first == digest) co_return outboundNamesCache_->second;
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  auto read = core->getProfileOutbounds(profileId);
  const Json answer = co_await std::move(read);
  OrderedSet<QString> names;
  for (const auto& n : build::outboundNamesOf(answer)) names.insert(n);
  outboundNamesCache_ = std::make_pair(digest, names);
  co_return names;
}

QCoro::Task<ProfileBuild> SetupAction::getProfile(PatchClashConfig patch, SetupState state) {
  const NetworkProps network = ref().read(networkSettingProvider);
  const QStringList credentials = network.authentication.credentials();
  // Without a profile the result is just the inbound settings, written in a worker, and its MD5 is
  // taken from the text itself.
  if (!state.profileId) {
    auto encode = rt::inWorker(
        [credentials](PatchClashConfig p) {
          const std::string text = writeYamlUtf8(build::inboundConfigOf(p, credentials));
          return QString::fromUtf8(text.data(), qsizetype(text.size()));
        },
        patch);
    ProfileBuild out;
    out.yaml = co_await std::move(encode);
    out.md5 = toMd5(out.yaml);
    co_return out;
  }
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  GlobalState* global = ref().read(globalStateProvider);
  const std::optional<RemoteConfig> remote = ref().read(remoteConfigProvider);
  lastSubscribeUa_ = remote ? remote->subscribeUa.trimmed() : QString();
  const int64_t profileId = *state.profileId;
  const bool custom = state.profileType == ProfileType::custom;
  const std::optional<QString> script = custom ? std::nullopt : scriptText(state.script);
  const bool hasScript = script && !script->isEmpty();
  const std::optional<QString> testUrlOverride = ref().read(ossTestUrlProvider);
  std::optional<Json> landing;
  if (!custom) landing = activeLandingProxyOf(ref().read(landingProxySourceProvider)->read());

  std::optional<core::CoreController::ProfileBaseWithPath> base;
  // The base lets the core keep the profile's body and takes only a text to lay over it. A script,
  // a landing chain and a test URL override have to work on the whole configuration, so any of
  // them leads to readConfig instead. A custom profile is put together from the stored lists.
  if (!custom && !hasScript && !landing && !testUrlOverride) {
    auto b = core->getProfileBase(profileId);
    base = co_await std::move(b);
  }
  Json raw = Json::object();
  if (custom) {
    Json list = Json::array();
    for (auto& p : appProxiesPayload(state.appProxies, state.proxyDialers, state.proxyGroups)) list.push_back(std::move(p));
    raw["proxies"] = std::move(list);
  } else if (base) {
    // Only config is moved out; the digest, the counts and the match rules of the base are still
    // needed further down.
    raw = std::move(base->base.config);
  } else {
    auto r = core->readConfig(profileId);
    raw = co_await std::move(r);
  }
  const QList<ProxyGroup> groups = custom ? state.proxyGroups : QList<ProxyGroup>{};
  const QList<Rule> rules = custom ? state.rules : QList<Rule>{};
  if (hasScript) {
    const storage::ScriptRunner* runner = ref().read(scriptRunnerProvider);
    // The script sees the profile before the landing chain and the build, so both work on what the
    // script returns.
    auto evaluate = runner->handleEvaluate(*script, std::move(raw));
    raw = co_await std::move(evaluate);
  }

  MakeRealProfileState input;
  input.profilesPath = storage::appPath().profilesPath();
  input.profileId = profileId;
  input.realPatchConfig = patch;
  input.overrides = state.overrides;
  input.bypassPrivateRoute = network.bypassPrivateRoute;
  input.appendSystemDns = network.appendSystemDns;
  input.proxyGroups = groups;
  input.rules = rules;
  input.addedRules = state.addedRules;
  input.defaultUA = global->subscriptionAgent();
  input.testUrlOverride = testUrlOverride;
  input.authentication = credentials;
  // Proxy providers: the profiles the custom groups use, with their stored options on top.
  OrderedSet<QString> usedProviders;
  for (const auto& g : groups)
    for (const auto& u : g.use.value_or(QStringList{})) usedProviders.insert(u);
  for (const auto& [name, id] : state.profileProviders) {
    if (!usedProviders.contains(name)) continue;
    Json def = Json::object();
    def["type"] = "file";
    def["path"] = storage::appPath().getProfilePathForId(id).toStdString();
    if (state.overrides.proxyProviders.contains(name))
      for (const auto& [k, v] : state.overrides.proxyProviders.value(name).definition().items()) def[k] = v;
    input.injectedProxyProviders.insert(name, def);
  }
  if (custom) {
    auto rp = injectedRuleProviders(state, rules);
    input.injectedRuleProviders = co_await std::move(rp);
  }
  input.exitTargets = state.exitTargets;
  bool customExit = false;
  for (const auto& r : state.addedRules)
    if (r.customExit) customExit = true;
  // Asking the core for the outbound names costs a call, so it is made only when an added rule has
  // an exit of its own and the build runs on a base.
  if (base && customExit) {
    auto names = outboundNamesOf(profileId, base->base.digest);
    input.outboundNames = co_await std::move(names);
  }
  if (base) input.defaultExitTarget = build::lastMatchTarget(base->base.matchRules);
  input.safeMode = ref().read(safeModeProvider);
  input.mitmModules = state.mitmModules;
  input.rawConfig = std::move(raw);

  // The landing chain walks every proxy: it runs in the build's worker. The input travels behind a
  // pointer and the worker takes its contents, so neither copying nor freeing the whole profile
  // falls to the UI thread.
  auto task = rt::inWorker(
      [landing](std::shared_ptr<MakeRealProfileState> shared) {
        MakeRealProfileState s = std::move(*shared);
        if (landing) s.rawConfig = injectLandingProxy(std::move(s.rawConfig), *landing);
        return build::buildRealProfile(s);
      },
      std::make_shared<MakeRealProfileState>(std::move(input)));
  const build::ProfileBuildResult result = co_await std::move(task);
  ProfileBuild out;
  out.yaml = result.yaml;
  if (base) {
    out.base = core::SetupBase{base->path, result.yaml};
    // With a base the build counts only its own part, so both are added: 400 proxies in the base
    // and 2 from the build make 402.
    out.counts = BuildCounts{base->base.proxyGroups + result.counts.groups, base->base.proxies + result.counts.proxies,
                             base->base.rules + result.counts.rules};
    // The digest is mixed in because the text laid over the base can stay the same while the
    // profile changes. Without it such a change would be skipped as already applied.
    out.md5 = toMd5(result.md5 + base->base.digest);
  } else {
    out.counts = BuildCounts{result.counts.groups, result.counts.proxies, result.counts.rules};
    out.md5 = result.md5;
  }
  co_return out;
}

// Returns the whole configuration as text. When the build rests on a base, the core joins the two
// parts first. The stored patch settings are passed directly, without effectivePatchConfig. An
// error is shown in a banner and gives an empty string.
QCoro::Task<QString> SetupAction::getProfileWithId(int64_t id) {
  try {
    auto read = ref().container().future(setupStateProvider(std::optional<int64_t>(id)));
    SetupState state = co_await std::move(read);
    auto b = getProfile(ref().read(patchClashConfigProvider), std::move(state));
    ProfileBuild built = co_await std::move(b);
    if (!built.base) co_return built.yaml;
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    auto text = core->buildProfile(*built.base);
    co_return co_await std::move(text);
  } catch (const std::exception& e) {
    dialogsOf(ref())->showBanner(QString::fromUtf8(e.what()), BannerLevel::error);
  }
  co_return QString();
}

// ---- TUN, live updates, mode ----

QCoro::Task<bool> SetupAction::requestAdmin(bool tunEnabled) {
  auto tun = ref().notifier(authorizedTunEnableProvider);
  // True tells the caller to go on, false that the core must restart first. Any state other than
  // none goes on, so while one request is open a second caller does not ask again.
  if (!tunEnabled || ref().read(safeModeProvider) || tun->state() != TunAuthorizationState::none) co_return true;
  auto self = guard();
  // Set before the await, as this is what the test above sees while the request is open.
  tun->setValue(TunAuthorizationState::unauthorized);
  TunAuthorizer* authorizer = ref().read(tunAuthorizerProvider);
  AuthorizeCode code = AuthorizeCode::error;
  try {
    auto t = authorizer->authorizeCore();
    code = co_await std::move(t);
  } catch (...) {
    commonPrint().log(QStringLiteral("authorizeCore failed: ") + core::compactError(std::current_exception()), LogLevel::warning);
  }
  if (!self) co_return true;
  switch (code) {
    case AuthorizeCode::error: {
      // The state goes back to none and the TUN setting is turned off, so the present setup
      // continues without TUN and switching it on again asks anew.
      tun->setValue(TunAuthorizationState::none);
      ref().notifier(patchClashConfigProvider)->update([](PatchClashConfig p) {
        p.tun.enable = false;
        return p;
      });
      dialogsOf(ref())->showBanner(currentAppLocalizations().tunAuthorizationFailed(), BannerLevel::error);
      co_return true;
    }
    case AuthorizeCode::none:
      tun->setValue(TunAuthorizationState::authorized);
      co_return true;
    case AuthorizeCode::success:
      tun->setValue(TunAuthorizationState::authorized);
      // The authorization is new, so a restart is needed. The state is already authorized, so the
      // setup after the restart passes the first test and does not ask for another one.
      co_return false;
  }
  co_return true;
}

QCoro::Task<bool> SetupAction::authorizeTunBeforeRestart() {
  auto t = requestAdmin(ref().read(patchClashConfigProvider).tun.enable);
  const bool ready = co_await std::move(t);
  // Turns the answer round: true here means that an authorization was just granted and a restart
  // is due.
  co_return !ready;
}

void SetupAction::forgetTunAuthorization() {
  ref().notifier(authorizedTunEnableProvider)->setValue(TunAuthorizationState::none);
}

QCoro::Task<bool> SetupAction::restartCoreAfterAuthorization() {
  auto self = guard();
  try {
    auto t = ref().notifier(coreActionProvider)->restartCore();
    co_return co_await std::move(t);
  } catch (...) {
    // A failed restart withdraws the authorization, so the next attempt asks again. A restart that
    // returns false leaves it in place.
    if (self) forgetTunAuthorization();
    throw;
  }
}

void SetupAction::updateConfigDebounce() {
  auto self = guard();
  rt::ScheduledTask step = [this, self]() -> QCoro::Task<> {
    if (self) co_await updateConfig();
  };
  rt::debouncer().call(FunctionTag::updateConfig, std::move(step));
}

// Sends the changed settings to the running core without building the profile again. If the
// authorization has just been granted, the core is restarted and no update is sent.
QCoro::Task<void> SetupAction::updateConfig() {
  GlobalState* global = ref().read(globalStateProvider);
  std::function<QCoro::Task<void>()> op = [this]() -> QCoro::Task<void> {
    const PatchClashConfig patch = ref().read(patchClashConfigProvider);
    auto admin = requestAdmin(patch.tun.enable);
    const bool ready = co_await std::move(admin);
    if (ready) {
      const QStringList credentials = ref().read(networkSettingProvider).authentication.credentials();
      const UpdateParams params = effectivePatchConfig(patch).toUpdateParams(credentials, ref().read(coreOptionsProvider));
      core::CoreController* core = ref().read(core::coreHandlerProvider);
      co_await core->handler().updateConfig(params);
      co_return;
    }
    auto restart = restartCoreAfterAuthorization();
    co_await std::move(restart);
  };
  auto t = global->safeRunVoid(std::move(op));
  co_await std::move(t);
}

QCoro::Task<void> SetupAction::changeMode(Mode mode) {
  ref().notifier(patchClashConfigProvider)->update([mode](PatchClashConfig p) {
    p.mode = mode;
    return p;
  });
  if (mode != Mode::global) co_return;
  // Read before fixGlobalGroupProxySelection, which may choose another node. The old name serves
  // to see whether the choice changed and as the name to roll back to.
  const std::optional<QString> current = ref().read(proxyNameProvider(QStringLiteral("GLOBAL")));
  auto proxies = ref().notifier(proxiesActionProvider);
  const std::optional<QString> fixed = proxies->fixGlobalGroupProxySelection();
  proxies->updateCurrentGroupName(QStringLiteral("GLOBAL"));
  // The core is told about the node only while running and only if a different, non-empty one was
  // chosen.
  if (ref().read(isStartProvider) && fixed && !fixed->isEmpty() && fixed != current) {
    ChangeProxyOptions o;
    o.resetConnections = false;
    o.rollbackName = current.value_or(QString());
    auto t = proxies->changeProxy(QStringLiteral("GLOBAL"), *fixed, std::move(o));
    co_await std::move(t);
  }
}

}  // namespace ks
