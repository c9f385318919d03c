#include "verdane/providers/state_global.h"
#include "platform/base/logger.h"
#include "platform/base/throw_stacks.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/settings/settings_providers.h"

namespace ks {

QCoro::Task<std::optional<bool>> AppDialogs::askConfirm(QString title, QString text) {
  commonPrint().log(QStringLiteral("unanswered question: ") + title + QStringLiteral(": ") + text, LogLevel::warning);
  co_return std::nullopt;
}

void AppDialogs::showFailures(const QList<UpdatingMessage>& failures) {
  if (failures.isEmpty()) return;
  const AppLocalizations& texts = currentAppLocalizations();
  if (failures.size() == 1) {
    showBanner(texts.failedItem(failures[0].label, failures[0].message), BannerLevel::error);
    return;
  }
  showBanner(texts.failedCount(failures.size()), BannerLevel::error);
}

void AppDialogs::showMixedPortReset(const QString& oldValue, int newPort) {
  // Joined, not through arg(): the stored value may itself hold a place marker.
  commonPrint().log(QStringLiteral("mixed-port ") + oldValue + QStringLiteral(" reset to ") + QString::number(newPort),
                    LogLevel::warning);
  showBanner(currentAppLocalizations().mixedPortReset(oldValue, newPort), BannerLevel::warning);
}

AppDialogs* requireAppDialogs(sc::Ref) {
  throw StateError(QStringLiteral("appDialogsProvider must be overridden before it is read"));
}
GlobalState* requireGlobalState(sc::Ref) {
  throw StateError(QStringLiteral("globalStateProvider must be overridden before it is read"));
}

bool Loading::build(sc::Ref ref) {
  ref.onDispose([this] { off_.cancel(); });
  return false;
}

void Loading::start() {
  off_.cancel();
  startedAt_ = rt::Clock::now();
  setValue(true);
}

void Loading::stop() {
  const rt::Millis shown = rt::Clock::now() - startedAt_;
  if (shown >= kMinimumOn) {
    off_.cancel();
    setValue(false);
    return;
  }
  auto self = guard();
  off_ = rt::Timer::once(kMinimumOn - shown, [this, self] {
    if (self) setValue(false);
  });
}

bool isUnreadySubscriptionError(const QString& message) {
  static const char* const kMarks[] = {"getconfig has no proxies", "getconfig returned empty config",
                                       "refuse to persist non-yaml", "refuse to persist sn2",
                                       "profile file not found"};
  const QString lower = message.toLower();
  for (const char* m : kMarks)
    if (lower.contains(QLatin1String(m))) return true;
  return false;
}

void GlobalState::setAppEnv(QString env) {
  if (appEnv_) throw StateError(QStringLiteral("appEnv is set once"));
  appEnv_ = std::move(env);
}
const QString& GlobalState::appEnv() const {
  if (!appEnv_) throw StateError(QStringLiteral("appEnv read before it was set"));
  return *appEnv_;
}
void GlobalState::setPackageInfo(PackageInfo info) {
  if (packageInfo_) throw StateError(QStringLiteral("packageInfo is set once"));
  packageInfo_ = std::move(info);
}
const PackageInfo& GlobalState::packageInfo() const {
  if (!packageInfo_) throw StateError(QStringLiteral("packageInfo read before it was set"));
  return *packageInfo_;
}
void GlobalState::setContainer(sc::Container* container) {
  if (container_) throw StateError(QStringLiteral("container is set once"));
  container_ = container;
}
sc::Container& GlobalState::container() const {
  if (!container_) throw StateError(QStringLiteral("container read before it was set"));
  return *container_;
}

QString GlobalState::ua() const {
  const auto global = container().read(
      sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.globalUa; }));
  if (global && !global->trimmed().isEmpty()) return global->trimmed();
  return subscriptionAgent();
}

QString GlobalState::subscriptionAgent() const {
  const QString version = packageInfo_ ? packageInfo_->version : QString();
  return subscriptionUserAgent ? subscriptionUserAgent(version).trimmed() : QString();
}

QString GlobalState::browserUserAgent() const {
  const QString version = packageInfo_ ? packageInfo_->version : QString();
  return browserAgentOf ? browserAgentOf(version) : QString();
}

void GlobalState::reportFailure(std::exception_ptr error, const RunOptions& options) const {
  const QString failure = core::compactError(error) + QStringLiteral(", ") + failureStackTrace(error);
  commonPrint().log(options.title ? *options.title + QStringLiteral(" ===> ") + failure : failure, LogLevel::warning);
  const AppLocalizations& texts = currentAppLocalizations();
  const QString message = userFacingErrorMessage(error, texts);
  if (isUnreadySubscriptionError(message)) return;
  AppDialogs* dialogs = container().read(appDialogsProvider);
  if (options.silence) {
    if (!message.isEmpty()) dialogs->showBanner(message, BannerLevel::error);
    return;
  }
  dialogs->showAlert(options.title.value_or(texts.tip()), message);
}

QCoro::Task<bool> GlobalState::safeRunVoid(std::function<QCoro::Task<void>()> op, RunOptions options) {
  auto run = safeRun<bool>(
      [op = std::move(op)]() -> QCoro::Task<bool> {
        co_await op();
        co_return true;
      },
      std::move(options));
  const std::optional<bool> done = co_await std::move(run);
  co_return done.value_or(false);
}

RunOptions GlobalState::withLoading(RunOptions options, std::optional<LoadingTag> tag) {
  if (!tag) return options;
  sc::Container* c = &container();
  const LoadingTag t = *tag;
  options.onStart = [c, t] { c->notifier(loadingProvider(t))->start(); };
  options.onEnd = [c, t] { c->notifier(loadingProvider(t))->stop(); };
  return options;
}

}  // namespace ks
