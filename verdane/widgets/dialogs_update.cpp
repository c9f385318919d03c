/*
 * Offers a new app version, then carries out the choice. The discovery dialog pops with the user's
 * answer; the link chosen with it leads to a warning banner, a background download or the browser.
 * A download reports through the update download state in the provider container: `startDownload`
 * sets it going, and the forced dialog watches that state and redraws itself, so the two share no
 * other link. `AppUpdatePrompts` puts these steps behind an interface and copes with parts that
 * are not there.
 */
#include "verdane/widgets/dialogs_update.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/desktop/window.h"
#include "verdane/common/panel/app_update.h"
#include "verdane/common/panel/update_check.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/widgets/dialogs.h"

namespace ks::widgets {

namespace {

// Falls back to the app's current texts when `ctx` has no localizations above it, so callers need
// no null check.
const AppLocalizations& textsOf(tk::BuildContext& ctx) {
  const AppLocalizations* t = tk::Localizations::of<AppLocalizations>(ctx);
  return t ? *t : currentAppLocalizations();
}

// A text action that pops the dialog with `value` (none: just pops) or runs `run`.
tk::ViewPtr popAction(QString label, std::any value) {
  // The builder supplies a context inside the dialog, so the pop goes to the navigator that holds
  // it and callers pass no context.
  return tk::mk<tk::Builder>([label, value](tk::BuildContext& ctx) -> tk::ViewPtr {
    tk::BuildContext* at = &ctx;
    return tessel::alertActionButton(label, [at, value] { tk::Navigator::of(*at)->pop(value); });
  });
}

tk::ViewPtr centredText(tk::BuildContext& ctx, const QString& text) {
  auto t = tk::mk<tk::Text>(text, tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline));
  t->textAlign = tk::TextAlign::center;
  return t;
}

// Null while there is no navigator context to start from; `startDownload` then does nothing.
sc::Container* containerOfDialogs(Dialogs& dialogs) {
  tk::BuildContext* ctx = dialogs.placementContext();
  return ctx ? tk::ProviderScope::containerOf(*ctx) : nullptr;
}

// The download of `version`. An installer of another version that is ready is discarded first: the
// download refuses to start beside it, and the forced dialog would offer that stale one.
void startDownload(sc::Container* container, const QString& url, const QString& version) {
  if (!container) return;
  auto action = container->notifier(commonActionProvider);
  const std::optional<panel::UpdateDownload> current = container->read(updateDownloadStateProvider);
  // Versions are compared as plain strings. With 1.4.0 ready and 1.5.0 wanted, 1.4.0 is discarded;
  // with 1.5.0 ready, it is kept. A download still under way is not discarded here.
  if (current && current->ready() && current->version != version) action->discardUpdate();
  auto download = action->downloadUpdate(url, version);
  // Runs on its own: the caller gets no result, and progress or failure shows only through the
  // watched state.
  rt::spawn(std::move(download), QStringLiteral("app update download"));
}

}  // namespace

QString updateVersionLabel(const QString& version, const AppLocalizations& texts) {
  // For display only: " 2.3.1 " gives "v2.3.1" and "V2" stays "V2", while downloads are matched by
  // the version as passed in.
  const QString v = version.trimmed();
  if (v.isEmpty()) return texts.newVersion();
  if (v.startsWith(u'v') || v.startsWith(u'V')) return v;
  return QStringLiteral("v") + v;
}

tk::ViewPtr DiscoverUpdateDialog::build(tk::BuildContext& ctx) const {
  const AppLocalizations& texts = textsOf(ctx);
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle chipStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, true);
  chipStyle.color = scheme->onPrimaryContainer;
  tk::ShapeDecoration chipBox;
  chipBox.color = scheme->primaryContainer;
  chipBox.shape = tessel::AppShape::all(8);
  auto chip = tk::mk<tk::ShapeDecoratedBox>(
      chipBox, tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 4),
                                   tk::mk<tk::Text>(updateVersionLabel(version, texts), chipStyle)));
  // Only the blank test trims; notes with any text are shown as they came.
  const QString notes = body.trimmed().isEmpty() ? texts.newVersionAvailable() : body;
  auto notesText = tk::mk<tk::Text>(notes, tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline));
  notesText->textAlign = tk::TextAlign::start;
  auto scroll = tk::ListView::children(tk::Views{notesText});
  // Shrink wrapping, the loose flex and the minimum column size work together: short notes keep
  // the dialog small, long ones scroll in the space that is left.
  scroll->shrinkWrap = true;
  auto column = tk::mk<tk::Column>(
      tk::Views{tk::mk<tk::Align>(tk::Alignment::centerLeft(), chip), tk::mk<tk::SizedBox>(0, 12),
                tk::Flexible(scroll, 1, tk::FlexFit::loose)});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  auto dialog = tk::mk<tessel::AlertDialog>(texts.discoverNewVersion(), column);
  tk::Views actions;
  // The popped value must be exactly an `AppUpdateDiscoverResult`, because
  // `showAppUpdateDiscoverDialog` casts to that type and takes anything else as dismissed.
  if (!forceUpdate) actions.push_back(popAction(texts.updateLater(), AppUpdateDiscoverResult::later));
  actions.push_back(popAction(texts.update(), AppUpdateDiscoverResult::update));
  dialog->actions = std::move(actions);
  const bool force = forceUpdate;
  // The callback answers whether a back request may close the dialog; barrier taps are governed
  // separately, by the dismissible flag given when it is shown.
  return tk::mk<tk::PopScope>(dialog, [force] { return !force; });
}

tk::ViewPtr ForcedUpdateDialog::build(tk::BuildContext&) const {
  // Copied, because the builder below runs again on each state change and must not depend on this
  // view object still being there.
  const QString link = url, ver = version;
  auto body = tk::mk<tk::Consumer>([link, ver](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& texts = textsOf(ctx);
    // Watching, not just reading, is what makes the dialog move from progress to ready or failed.
    const std::optional<panel::UpdateDownload> state = ref.watch(updateDownloadStateProvider);
    sc::Container* container = tk::ProviderScope::containerOf(ctx);
    // Only this version's installer is offered; another one's counts as not downloaded.
    const bool stale = state && state->ready() && state->version != ver;
    // With 1.4.0 ready and `ver` 1.5.0, `stale` is true and this is false, so the retry branch is
    // drawn and the old installer cannot be started from here.
    const bool ready = state && state->ready() && !stale;
    tk::ViewPtr content;
    tk::Views actions;
    if (!state || stale) {
      content = centredText(ctx, texts.updateFailed());
      // Pops with an empty value; closing is what lets a waiting `handleAppUpdateDownload` finish.
      actions.push_back(popAction(texts.close(), std::any()));
      // Retry leaves the dialog open; the new download's state redraws it in place.
      actions.push_back(tessel::alertActionButton(texts.retry(), [container, link, ver] { startDownload(container, link, ver); }));
    } else if (ready) {
      content = centredText(ctx, texts.exitAppThenInstallTip());
      actions.push_back(tessel::alertActionButton(texts.exitAndInstall(), [container] {
        if (!container) return;
        auto install = container->notifier(commonActionProvider)->installUpdate();
        rt::spawn(std::move(install), QStringLiteral("app update install"));
      }));
    } else {
      auto bar = tk::mk<tessel::LinearProgressIndicator>();
      // 30 of 120 bytes gives 0.25, and more received than announced stops at 1.0. With a total
      // below 1 there is no fraction: the value stays unset and the text asks to wait.
      if (state->total >= 1) bar->value = std::clamp(double(state->received) / double(state->total), 0.0, 1.0);
      bar->minHeight = 4;
      const QString figure = state->total >= 1 ? trafficShowOf(double(state->received)).show() + QStringLiteral(" / ") +
                                                     trafficShowOf(double(state->total)).show()
                                               : texts.pleaseWait();
      tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
      style.color = tessel::Theme::of(ctx)->colorScheme()->onSurfaceVariant;
      auto text = tk::mk<tk::Text>(figure, style);
      text->textAlign = tk::TextAlign::center;
      auto column = tk::mk<tk::Column>(tk::Views{bar, tk::mk<tk::SizedBox>(0, 12), tk::mk<tk::Center>(text)});
      column->mainAxisSize = tk::MainAxisSize::min;
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      content = column;
    }
    auto dialog = tk::mk<tessel::AlertDialog>(ready ? texts.downloadComplete() : texts.downloadingUpdate(), content);
    // Empty while the download runs, so the dialog then has no buttons.
    dialog->actions = std::move(actions);
    return dialog;
  });
  return tk::mk<tk::PopScope>(body, [] { return false; });
}

QCoro::Task<std::optional<AppUpdateDiscoverResult>> showAppUpdateDiscoverDialog(Dialogs& dialogs, QString notes,
                                                                                bool force, QString version) {
  // A forced dialog is not dismissible here and also refuses the back key in its own build; both
  // are needed to keep it up.
  auto shown = dialogs.showCommonDialog(tk::mk<DiscoverUpdateDialog>(version, notes, force), nullptr, !force);
  const std::any answer = co_await std::move(shown);
  // The pointer form of the cast gives null for an empty or differently typed value instead of
  // throwing.
  if (const auto* r = std::any_cast<AppUpdateDiscoverResult>(&answer)) co_return *r;
  co_return std::nullopt;
}

QCoro::Task<> handleAppUpdateDownload(Dialogs& dialogs, QString url, bool force, QString version) {
  const AppLocalizations& texts = currentAppLocalizations();
  const QString link = url.trimmed();
  if (link.isEmpty()) {
    dialogs.showBanner(texts.updateApiNoDownloadLink(), BannerLevel::warning);
    co_return;
  }
  if (panel::isDirectInstallerUrl(link)) {
    // Started before the forced dialog is pushed, since that dialog draws a missing state as a
    // failed update.
    startDownload(containerOfDialogs(dialogs), link, version);
    if (!force) co_return;
    auto shown = dialogs.showCommonDialog(tk::mk<ForcedUpdateDialog>(link, version), nullptr, false);
    co_await std::move(shown);
    co_return;
  }
  // Reached by links that are not direct installers; the banner covers both a scheme other than
  // http(s) and no browser taking the link.
  if (!dialogs.openExternal(link)) dialogs.showBanner(texts.unableToOpenLink(), BannerLevel::error);
}

QCoro::Task<std::optional<Json>> AppUpdatePrompts::checkForUpdate() {
  // Asked for on each check, as the client may appear later; an unset function and a null client
  // both give none.
  panel::UpdateCheck* check = parts_.updateCheck ? parts_.updateCheck() : nullptr;
  if (!check) co_return std::nullopt;
  auto run = check->checkForUpdate(parts_.localVersion);
  std::optional<Json> release = co_await std::move(run);
  co_return release;
}

QCoro::Task<> AppUpdatePrompts::ensureRemoteConfigLoaded() {
  // Without a loader this completes at once, so callers can await it unconditionally.
  if (!parts_.ensureRemoteConfigLoaded) co_return;
  auto load = parts_.ensureRemoteConfigLoaded();
  co_await std::move(load);
}

void AppUpdatePrompts::showWindow() {
  desktop::Window* window = parts_.window ? parts_.window() : nullptr;
  if (!window) return;
  // Through the app's window, so that its task-bar button, its focus and its visible flag come
  // back with it.
  rt::spawn([](desktop::Window* w) -> QCoro::Task<> {
    // The window is a parameter, which is copied into the coroutine's frame; a capture would
    // belong to the temporary lambda, gone once the coroutine suspends.
    try {
      auto show = w->show();
      co_await std::move(show);
    } catch (...) {
      // A failed show is only logged, so it does not stop the update prompt.
      commonPrint().log(QStringLiteral("Window show failed: ") + rt::errorText(std::current_exception()), LogLevel::warning);
    }
  }(window), QStringLiteral("update window show"));
}

QCoro::Task<bool> AppUpdatePrompts::showUpdateDiscovery(QString notes, bool force, QString version) {
  if (!parts_.dialogs) co_return false;
  auto ask = showAppUpdateDiscoverDialog(*parts_.dialogs, std::move(notes), force, std::move(version));
  const std::optional<AppUpdateDiscoverResult> answer = co_await std::move(ask);
  // An empty optional equals no value, so dismissal counts as false, just as "later" does.
  co_return answer == AppUpdateDiscoverResult::update;
}

QCoro::Task<> AppUpdatePrompts::handleAppUpdateDownload(QString url, bool force, QString version) {
  if (!parts_.dialogs) co_return;
  // The `widgets::` prefix is needed: inside the class the member of the same name hides the free
  // function.
  auto handle = widgets::handleAppUpdateDownload(*parts_.dialogs, std::move(url), force, std::move(version));
  co_await std::move(handle);
}

void AppUpdatePrompts::showAlert(QString title, QString message) {
  if (parts_.dialogs) parts_.dialogs->showAlert(title, message);
}

}  // namespace ks::widgets
