#pragma once
// The app-wide state object, the guarded runs through which user-started operations report
// their failures, the dialogs they report to, and the named loading flags.
#include "platform/state/container.h"
#include "verdane/models/app/app_enums.h"
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <optional>

namespace tessel {
class Measure;
}  // namespace tessel

namespace ks {

struct UpdatingMessage;

enum class BannerLevel { info, success, warning, error };
KS_ENUM(BannerLevel, KS_E(info), KS_E(success), KS_E(warning), KS_E(error))

// Where app state shows a message; the app shell implements it, tests record it.
class AppDialogs {
 public:
  virtual ~AppDialogs() = default;
  // An empty message shows nothing.
  virtual void showBanner(const QString& message, BannerLevel level) = 0;
  virtual void showAlert(const QString& title, const QString& text) = 0;
  // A banner whose tap runs onTap (the default shows it without).
  virtual void showBanner(const QString& message, BannerLevel level, std::function<void()> onTap) {
    (void)onTap;
    showBanner(message, level);
  }
  // An alert whose confirm button reads confirmText and runs onConfirm (the default shows the
  // plain alert).
  virtual void showAlert(const QString& title, const QString& text, const QString& confirmText,
                         std::function<void()> onConfirm) {
    (void)confirmText;
    (void)onConfirm;
    showAlert(title, text);
  }
  // Cancel and confirm: true confirmed, false cancelled, none dismissed or nowhere to ask (then
  // logged, the default).
  virtual QCoro::Task<std::optional<bool>> askConfirm(QString title, QString text);
  // The failures of a batch: none nothing, one as "label: message", several as the count banner
  // (the app shell's opens the list of them when tapped).
  virtual void showFailures(const QList<UpdatingMessage>& failures);
  // Pops the root navigator back to its first route when it can pop (the default has none).
  virtual void popToFirstRoute() {}
  // The stored mixed port could not be used and was set back: logged, then a warning banner.
  void showMixedPortReset(const QString& oldValue, int newPort);
};

AppDialogs* requireAppDialogs(sc::Ref ref);
// Overridden by the start-up object; reading it without an override fails.
inline constexpr sc::Provider<AppDialogs*> appDialogsProvider{"appDialogsProvider", sc::keepAlive, &requireAppDialogs};

// The busy flag of one tag: on at start(), off at stop() but no earlier than one second after
// the latest start().
class Loading final : public sc::Notifier<bool> {
 public:
  static constexpr rt::Millis kMinimumOn{1000};
  bool build(sc::Ref ref) override;
  void start();
  void stop();

 private:
  rt::Millis startedAt_{0};
  rt::Timer off_;
};
inline constexpr sc::NotifierFamily<Loading, LoadingTag> loadingProvider{"loadingProvider", sc::keepAlive};

// The configuration counts the core last accepted.
struct AppliedConfigCounts {
  int64_t groups = 0;
  int64_t proxies = 0;
  int64_t rules = 0;
  KS_RECORD(AppliedConfigCounts, KS_F(groups), KS_F(proxies), KS_F(rules))
};

// The platform's facts about the running app.
struct PackageInfo {
  QString appName;
  QString packageName;
  QString version;
  QString buildNumber;
  KS_RECORD(PackageInfo, KS_F(appName), KS_F(packageName), KS_F(version), KS_F(buildNumber))
};

// How a guarded run reports a failure.
struct RunOptions {
  bool silence = true;              // a banner; false: an alert dialog
  std::optional<QString> title;     // heads the log line and titles the alert
  std::function<void()> onStart;    // a failure here counts as the operation's
  std::function<void()> onEnd;      // runs once on every path
};

// The failures of a subscription profile that is not downloaded or written yet: logged, never
// shown.
bool isUnreadySubscriptionError(const QString& message);

// The one app-wide state object. The start-up object owns it and fills the set-once fields in
// start-up order; code reaches it through globalStateProvider. It does not own the container.
class GlobalState {
 public:
  // The kit's text measure of the root view, handed over by the theme manager on every build so
  // that code without a view context can measure text (the kit owns the type; none before the
  // first build).
  std::shared_ptr<const tessel::Measure> measure;

  // Set once each; reading one before it is set is a programming error (StateError).
  void setAppEnv(QString env);
  const QString& appEnv() const;
  void setPackageInfo(PackageInfo info);
  const PackageInfo& packageInfo() const;
  bool hasPackageInfo() const { return packageInfo_.has_value(); }
  void setContainer(sc::Container* container);
  sc::Container& container() const;
  bool hasContainer() const { return container_ != nullptr; }

  std::optional<QString> appliedConfigMd5;
  std::optional<AppliedConfigCounts> appliedConfigCounts;

  // True after the first frame's start-up work; never cleared.
  bool isAttached() const { return attached_; }
  void markAttached() { attached_ = true; }

  // The subscription user agent of the remote configuration for an app version (the account
  // client installs it; without it the fallback is empty).
  std::function<QString(const QString& version)> subscriptionUserAgent;
  // The browser user agent for an app version (the account client installs it).
  std::function<QString(const QString& version)> browserAgentOf;

  // The global user agent of the patch configuration when not blank, else the subscription one.
  QString ua() const;
  // The subscription agent alone (subscription downloads and the profile build's default agent),
  // with an empty version while the package information is unset.
  QString subscriptionAgent() const;
  // The browser user agent, with an empty version while the package information is unset.
  QString browserUserAgent() const;
  bool canCrashCore() const { return false; }

  // Runs op; a failure is logged at warning, turned into its user-facing text and shown (a
  // banner, or an alert when silence is false); the caller then gets none. Only a failure of
  // the report itself propagates, after onEnd.
  template <class T>
  QCoro::Task<std::optional<T>> safeRun(std::function<QCoro::Task<T>()> op, RunOptions options = {});
  // The same for an operation without a result: true when it succeeded.
  QCoro::Task<bool> safeRunVoid(std::function<QCoro::Task<void>()> op, RunOptions options = {});
  // safeRun with a loading flag for the tag (none: no flag); failures show as an alert unless
  // options.silence is set.
  template <class T>
  QCoro::Task<std::optional<T>> loadingRun(std::function<QCoro::Task<T>()> op, std::optional<LoadingTag> tag,
                                           RunOptions options = loadingDefaults());
  static RunOptions loadingDefaults() {
    RunOptions o;
    o.silence = false;
    return o;
  }

  // Logs and shows one failure as safeRun does; throws when the report fails.
  void reportFailure(std::exception_ptr error, const RunOptions& options) const;

 private:
  RunOptions withLoading(RunOptions options, std::optional<LoadingTag> tag);
  std::optional<QString> appEnv_;
  std::optional<PackageInfo> packageInfo_;
  sc::Container* container_ = nullptr;
  bool attached_ = false;
};

GlobalState* requireGlobalState(sc::Ref ref);
// Overridden by the start-up object with its GlobalState.
inline constexpr sc::Provider<GlobalState*> globalStateProvider{"globalStateProvider", sc::keepAlive,
                                                                &requireGlobalState};

// ---- template parts ----

template <class T>
QCoro::Task<std::optional<T>> GlobalState::safeRun(std::function<QCoro::Task<T>()> op, RunOptions options) {
  std::exception_ptr failure;
  std::optional<T> result;
  try {
    if (options.onStart) options.onStart();
    auto task = op();
    result.emplace(co_await std::move(task));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      reportFailure(failure, options);
    } catch (...) {
      if (options.onEnd) options.onEnd();
      throw;
    }
    result.reset();
  }
  if (options.onEnd) options.onEnd();
  co_return result;
}

template <class T>
QCoro::Task<std::optional<T>> GlobalState::loadingRun(std::function<QCoro::Task<T>()> op,
                                                      std::optional<LoadingTag> tag, RunOptions options) {
  auto run = safeRun<T>(std::move(op), withLoading(std::move(options), tag));
  co_return co_await std::move(run);
}

}  // namespace ks
