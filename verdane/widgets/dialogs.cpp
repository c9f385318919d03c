/*
 * Shows messages, questions, inputs, banners and the failure details, and hands links to the
 * opener given at construction. Dialogs go through showCommonDialog, which uses the caller's
 * context or the one placementContext finds from the keyboard focus; message() builds the
 * yes-or-no ones. Answers come back as std::any and are turned into optionals, empty when the
 * dialog closed without one. Banners go to the host found from the root navigator instead. With
 * nowhere to show them, alerts and banners are just logged, while dialog futures fail with a
 * StateError.
 */
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/qr_code_view.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/base/text_utils.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/selectable_text.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/banner.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/selectable.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/nested_sheets.h"

#include <QRegularExpression>

namespace ks::widgets {

namespace {

// `info` leaves the switch for the final return, which also covers a value outside the enum.
tessel::BannerLevel kitLevel(BannerLevel level) {
  switch (level) {
    case BannerLevel::success: return tessel::BannerLevel::success;
    case BannerLevel::warning: return tessel::BannerLevel::warning;
    case BannerLevel::error: return tessel::BannerLevel::error;
    case BannerLevel::info: break;
  }
  return tessel::BannerLevel::info;
}

// An empty result, or one of another type, becomes nullopt, so callers can tell a dialog closed
// without an answer from an explicit false.
std::optional<bool> asBool(const std::any& v) {
  if (const bool* b = std::any_cast<bool>(&v)) return *b;
  return std::nullopt;
}

std::optional<QString> asText(const std::any& v) {
  if (const QString* s = std::any_cast<QString>(&v)) return *s;
  return std::nullopt;
}

// A text the enclosing selection area can select, in the inherited style; one line cut with an
// ellipsis (its whole text in a tooltip when cut) when `oneLine`.
tk::ViewPtr selectable(const tk::TextSpan& text, bool oneLine = false) {
  auto t = text.children.empty() ? tk::mk<tk::SelectableText>(text.text, text.style) : tk::mk<tk::SelectableText>(text);
  if (!oneLine) return t;
  // The inherited style can be read only from a context inside the tree, hence the Builder. The
  // line limits are put on the default style around the text, not on the text itself.
  auto scoped = tk::mk<tk::Builder>([t](tk::BuildContext& ctx) -> tk::ViewPtr {
    auto d = tk::mk<tk::DefaultTextStyle>(tk::DefaultTextStyle::of(ctx).style, t);
    d->maxLines = 1;
    d->softWrap = false;
    d->overflow = tk::TextOverflow::ellipsis;
    return d;
  });
  auto tip = tk::mk<tessel::TooltipText>(scoped);
  tip->message = text.toPlainText();
  return tip;
}

// The failure details page: one section per message (its labels as rows, the message as the
// caption), all of it selectable together.
class FailureDetails : public tk::StatelessView {
 public:
  explicit FailureDetails(QList<FailureGroup> groups) : groups(std::move(groups)) {}
  QList<FailureGroup> groups;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    namespace cx = tessel::BuildContextExtension;
    // The item builder is kept by the list and called later, so it captures its own copy of the
    // groups rather than this view.
    const QList<FailureGroup> g = groups;
    tessel::TesselListConfig config;
    config.itemCount = int(g.size());
    config.itemBuilder = [g](tk::BuildContext& c, int i) -> tk::ViewPtr {
      tk::Views rows;
      for (const QString& label : g[i].labels) {
        auto row = tk::mk<tessel::DecorationListItem>(tk::DefaultTextStyle::merge(c, cx::listTitleStyle(c), selectable(label, true)));
        rows.push_back(row);
      }
      return tessel::generateSection(std::move(rows), std::nullopt, false, g[i].message, i + 1 == g.size());
    };
    auto list = tk::mk<tessel::TesselListView>(config);
    list->physics = tk::alwaysScrollablePhysics();
    list->padding = tessel::listPageInsets(ctx, cx::sectionsTopPadding(ctx), cx::bottomInset(ctx) + 20);
    return tk::mk<tessel::SelectionArea>(list);
  }
};

}  // namespace

QString withoutUrlQueries(const QString& text) {
  // The first group stops at '?', '#' or a space, so a '?' inside a fragment is left alone. The
  // match ends before '#': an address ending in "x?a=1#top" keeps "x#top". Text outside http and
  // https addresses is not touched.
  static const QRegularExpression query(QStringLiteral("(\\bhttps?://[^\\s?#]*)\\?[^\\s#]*"),
                                        QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(query, QStringLiteral("\\1"));
  return out;
}

std::optional<QUrl> openableUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // A strict parse can still succeed without a host, as for a bare path or a mail address; those
  // are refused here, before the scheme is compared.
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  return url;
}

// Null when the provider holds another implementation of the dialogs, so callers test the result
// before use.
Dialogs* dialogsOf(sc::Container& container) { return dynamic_cast<Dialogs*>(container.read(appDialogsProvider)); }

QList<FailureGroup> groupFailures(const QList<UpdatingMessage>& failures) {
  QList<FailureGroup> groups;
  for (const UpdatingMessage& f : failures) {
    // Groups keep the order in which their messages first appear. Failures A "timeout", B
    // "refused", C "timeout" give "timeout" with A and C, then "refused" with B. The comparison is
    // exact, so messages that differ in one character stay apart.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const FailureGroup& g) { return g.message == f.message; });
    if (it == groups.end()) groups.push_back({f.message, {f.label}});
    else it->labels << f.label;
  }
  return groups;
}

Dialogs::Dialogs(NavigatorKey rootNavigator, UrlOpener openUrl, PageScaffold pageScaffold)
    : root_(std::move(rootNavigator)), openUrl_(std::move(openUrl)), pageScaffold_(std::move(pageScaffold)) {}

// Finds where a dialog belongs: from the focused node it climbs navigator by navigator and stops
// at the first route that is an AlertHostRoute, answering with the context of the navigator
// holding it. Otherwise the root navigator's context is used. The result is null when no focus
// leads to a host and the root navigator has no state yet.
tk::BuildContext* Dialogs::placementContext() const {
  tk::BuildContext* rootContext = nullptr;
  if (tk::NavigatorState* nav = root_ ? root_->currentState() : nullptr) rootContext = &nav->context();
  tk::BuildContext* ctx = nullptr;
  if (tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus()) ctx = focus->context;
  if (!ctx) return rootContext;
  // Climb out of nested navigators until an alert host or the root.
  for (int guard = 0; guard < 64; ++guard) {
    tk::ModalRoute* route = tk::ModalRoute::of(*ctx);
    if (!route || !route->navigator()) return rootContext;
    tk::BuildContext* holder = &route->navigator()->context();
    if (dynamic_cast<tessel::AlertHostRoute*>(route)) return holder ? holder : rootContext;
    // The navigator's own context came back, so a further step would make no progress.
    if (holder == ctx) return rootContext;
    ctx = holder;
  }
  return rootContext;
}

rt::Future<std::any> Dialogs::showCommonDialog(tk::ViewPtr view, tk::BuildContext* context, bool dismissible) {
  tk::BuildContext* ctx = context ? context : placementContext();
  // The failure travels in the future instead of being thrown here, so a coroutine that awaits the
  // dialog sees it at its co_await.
  if (!ctx) {
    rt::Completer<std::any> failed;
    failed.completeError(std::make_exception_ptr(StateError(QStringLiteral("no navigator to show a dialog on"))));
    return failed.future();
  }
  return tessel::showFloatingDialog(std::move(view), *ctx, dismissible);
}

// Completes with true for the confirm button, false for the cancel button and nullopt when the
// dialog closes without a value. Empty title and button texts in `options` are replaced by the
// localized defaults.
QCoro::Task<std::optional<bool>> Dialogs::message(bool showCancel, bool dismissible, tk::TextSpan content,
                                                  MessageOptions options) {
  const AppLocalizations& texts = currentAppLocalizations();
  // The message can be selected and copied.
  auto dialog = tk::mk<tessel::AlertDialog>(options.title.isEmpty() ? texts.tip() : options.title,
                                            tk::mk<tessel::SelectionArea>(selectable(content)));
  auto popWith = [](bool value) {
    return [value](tk::BuildContext& ctx) { tk::Navigator::of(ctx)->pop(value); };
  };
  tk::Views actions;
  const QString cancel = options.cancelText.isEmpty() ? texts.cancel() : options.cancelText;
  const QString confirm = options.confirmText.isEmpty() ? texts.confirm() : options.confirmText;
  // An alert's one button takes the keyboard, so Enter closes it; a question waits to be answered.
  auto action = [popWith](QString label, bool value, bool autofocus) -> tk::ViewPtr {
    // The button needs a context beneath the dialog, so that Navigator::of starts its search from
    // inside the dialog and not from the page that opened it.
    return tk::mk<tk::Builder>([label, value, popWith, autofocus](tk::BuildContext& ctx) -> tk::ViewPtr {
      tk::BuildContext* at = &ctx;
      return tessel::alertActionButton(label, [at, value, popWith] { popWith(value)(*at); }, autofocus);
    });
  };
  if (showCancel) actions.push_back(action(cancel, false, false));
  actions.push_back(action(confirm, true, !showCancel));
  dialog->actions = std::move(actions);
  dialog->destructive = options.destructive;
  auto shown = showCommonDialog(dialog, options.context, dismissible);
  const std::any result = co_await std::move(shown);
  co_return asBool(result);
}

QCoro::Task<std::optional<bool>> Dialogs::showMessage(tk::TextSpan content, MessageOptions options) {
  auto shown = message(true, true, std::move(content), std::move(options));
  co_return co_await std::move(shown);
}

QCoro::Task<std::optional<bool>> Dialogs::showAlertDialog(tk::TextSpan content, QString title, bool dismissible) {
  MessageOptions options;
  options.title = std::move(title);
  auto shown = message(false, dismissible, std::move(content), std::move(options));
  co_return co_await std::move(shown);
}

QCoro::Task<std::optional<bool>> Dialogs::askConfirm(QString title, QString text) {
  // Tested up front because message() would fail with a StateError here; the base class gives the
  // answer instead.
  if (!placementContext()) {
    auto logged = AppDialogs::askConfirm(std::move(title), std::move(text));
    co_return co_await std::move(logged);
  }
  MessageOptions options;
  options.title = std::move(title);
  auto shown = message(true, true, std::move(text), std::move(options));
  co_return co_await std::move(shown);
}

void Dialogs::popToFirstRoute() {
  tk::NavigatorState* nav = root_ ? root_->currentState() : nullptr;
  if (nav && nav->canPop()) nav->popUntil([](tk::Route& r) { return r.isFirst(); });
}

// Being dismissible, the question has a third outcome: nullopt when it is closed without a button.
// Callers must not read that as "leave without saving".
QCoro::Task<std::optional<bool>> Dialogs::showSaveChanges(QString title) {
  // "Confirm" saves, "Cancel" leaves without saving.
  MessageOptions options;
  options.title = std::move(title);
  auto shown = message(true, true, currentAppLocalizations().saveChanges(), std::move(options));
  co_return co_await std::move(shown);
}

void Dialogs::showBanner(const QString& text, BannerLevel level, std::function<void()> onTap) {
  if (text.isEmpty()) return;
  // A query may carry a token, so it is cut before the text reaches either the log or the screen.
  // Logging comes before the navigator lookup, which keeps a record of banners that have no place
  // to appear.
  const QString shown = withoutUrlQueries(text);
  commonPrint().log(QStringLiteral("banner: ") + shown, LogLevel::info);
  tk::NavigatorState* nav = root_ ? root_->currentState() : nullptr;
  if (!nav) return;
  if (tessel::BannerHostState* host = tessel::BannerHost::maybeOf(nav->context()))
    host->show(shown, kitLevel(level), std::move(onTap));
}

void Dialogs::showAlert(const QString& title, const QString& text) {
  if (!placementContext()) {
    commonPrint().log(QStringLiteral("alert: ") + withoutUrlQueries(title + QStringLiteral(": ") + text),
                      LogLevel::warning);
    return;
  }
  // This call returns at once; the spawned task waits for the dialog and its answer is dropped.
  rt::spawn(showAlertDialog(text, title, true), QStringLiteral("alert"));
}

void Dialogs::showAlert(const QString& title, const QString& text, const QString& confirmText,
                        std::function<void()> onConfirm) {
  // Falls back to the shorter overload, which logs the text. `onConfirm` is then not called, since
  // nobody confirmed anything.
  if (!placementContext()) {
    showAlert(title, text);
    return;
  }
  MessageOptions options;
  options.title = title;
  options.confirmText = confirmText;
  // The lambda captures nothing on purpose: its coroutine outlives this function, and captures
  // would die with the lambda object. The task and the callback are parameters, so they are moved
  // into the coroutine's own frame.
  auto answer = [](QCoro::Task<std::optional<bool>> shown, std::function<void()> then) -> QCoro::Task<void> {
    const std::optional<bool> confirmed = co_await std::move(shown);
    // An empty optional does not equal true, so closing the alert by other means does not run the
    // callback.
    if (confirmed == true && then) then();
  };
  rt::spawn(answer(message(false, true, text, std::move(options)), std::move(onConfirm)), QStringLiteral("alert"));
}

void Dialogs::showFailures(const QList<UpdatingMessage>& failures) {
  if (failures.isEmpty()) return;
  const AppLocalizations& texts = currentAppLocalizations();
  // One failure is told in full in the banner. Several give a count, and a tap on that banner
  // opens the grouped details.
  if (failures.size() == 1) {
    showBanner(texts.failedItem(failures[0].label, failures[0].message), BannerLevel::error, {});
    return;
  }
  // The list is copied into the tap handler, but `this` is a bare pointer: the object has to stay
  // alive as long as the banner can be tapped.
  showBanner(texts.failedCount(int(failures.size())), BannerLevel::error, [this, failures] { showFailureDetails(failures); });
}

rt::Future<std::any> Dialogs::showFailureDetails(const QList<UpdatingMessage>& failures) {
  tk::BuildContext* ctx = placementContext();
  // Both a place and a page frame are needed; the error text names the one that is lacking, the
  // place first.
  if (!ctx || !pageScaffold_) {
    rt::Completer<std::any> failed;
    failed.completeError(std::make_exception_ptr(StateError(
        ctx ? QStringLiteral("no page frame for the failure details") : QStringLiteral("no navigator to show the failures on"))));
    return failed.future();
  }
  const QList<FailureGroup> groups = groupFailures(failures);
  const QString title = currentAppLocalizations().errorDetails();
  // The frame, groups and title are captured by value because the builder belongs to the sheet and
  // may run again after this call has returned.
  return ui::showNestedSheet(*ctx, [frame = pageScaffold_, groups, title](tk::BuildContext&) -> tk::ViewPtr {
    return frame(title, tk::mk<FailureDetails>(groups));
  });
}

QCoro::Task<void> Dialogs::copy(QString text) {
  auto written = tk::Clipboard::instance().setText(text);
  // A write the system refused is not told as copied.
  if (co_await std::move(written)) showBanner(currentAppLocalizations().copySuccess(), BannerLevel::info, {});
}

QCoro::Task<void> Dialogs::showQrCode(QString data, QString caption, QString title) {
  const AppLocalizations& texts = currentAppLocalizations();
  tk::Views column;
  // Data too long for a code gets an explanation in its place; the caption is left out as well,
  // since it would describe a code that is not there.
  if (QrCodeView::fits(data)) {
    column.push_back(tk::mk<QrCodeView>(data, 240));
    column.push_back(tk::mk<tk::SizedBox>(0, 16));
    auto text = tk::mk<tk::Text>(caption);
    text->textAlign = tk::TextAlign::center;
    column.push_back(text);
  } else {
    auto text = tk::mk<tk::Text>(texts.qrcodeTooLongTip());
    text->textAlign = tk::TextAlign::center;
    column.push_back(text);
  }
  auto content = tk::mk<tk::Column>(std::move(column));
  content->mainAxisSize = tk::MainAxisSize::min;
  content->crossAxisAlignment = tk::CrossAxisAlignment::center;
  auto dialog = tk::mk<tessel::AlertDialog>(title, content);
  const QString close = texts.close();
  dialog->actions = {tk::mk<tk::Builder>([close](tk::BuildContext& ctx) -> tk::ViewPtr {
    tk::BuildContext* at = &ctx;
    return tessel::alertActionButton(close, [at] { tk::Navigator::of(*at)->pop(); });
  })};
  auto shown = showCommonDialog(dialog);
  co_await std::move(shown);
}

bool Dialogs::openExternal(const QString& url) {
  const std::optional<QUrl> target = openableUrl(url);
  // The opener is not called for an address openableUrl refused, so false means either a refused
  // address or an opener that could not take it.
  return target && openUrl_(*target);
}

namespace {

// The link as the opener takes it: an absolute address of any scheme.
std::optional<QUrl> parsedLink(const QString& text) {
  // Unlike openableUrl this asks for no host, so a mail or application scheme passes; a relative
  // address without a scheme does not.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return url;
}

}  // namespace

// The three results matter to callers: nullopt when the user declined, false when the address did
// not parse or the opener refused it, true when it was opened.
QCoro::Task<std::optional<bool>> Dialogs::confirmAndOpen(QString url) {
  const AppLocalizations& texts = currentAppLocalizations();
  MessageOptions options;
  options.title = texts.externalLink();
  options.confirmText = texts.go();
  // `url` is copied into the message, not moved, because it is parsed again after the answer.
  auto asked = message(true, true, url, std::move(options));
  const std::optional<bool> confirmed = co_await std::move(asked);
  if (!confirmed.value_or(false)) co_return std::nullopt;
  const std::optional<QUrl> target = parsedLink(url);
  co_return target && openUrl_(*target);
}

QCoro::Task<void> Dialogs::openUrl(QString url) {
  auto asked = confirmAndOpen(std::move(url));
  const std::optional<bool> opened = co_await std::move(asked);
  // Nothing took it (no handler for the scheme, no browser set up): say so, as other failed actions do.
  if (opened && !*opened) showBanner(currentAppLocalizations().unableToOpenLink(), BannerLevel::error);
}

// Sorts a link by its scheme. Blank text and relative links such as "page#part" are ignored, a
// malformed address fails, http and https open without a question, and the rest go through
// confirmAndOpen. The outcome is returned and no failure banner is shown here, unlike in openUrl.
QCoro::Task<LinkOutcome> Dialogs::openContentLink(QString url) {
  const QString text = url.trimmed();
  if (text.isEmpty()) co_return LinkOutcome::ignored;
  const QUrl parsed(text, QUrl::StrictMode);
  if (!parsed.isValid()) co_return LinkOutcome::failed;
  const QString scheme = parsed.scheme().toLower();
  if (scheme.isEmpty()) co_return LinkOutcome::ignored;
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    co_return openUrl_(parsed) ? LinkOutcome::opened : LinkOutcome::failed;
  // Another scheme hands the address to whatever application claims it: the user sees it first.
  auto asked = confirmAndOpen(text);
  const std::optional<bool> opened = co_await std::move(asked);
  // The order matters: `opened` may be dereferenced below only once the declined case has
  // returned.
  if (!opened) co_return LinkOutcome::declined;
  co_return *opened ? LinkOutcome::opened : LinkOutcome::failed;
}

QCoro::Task<std::optional<QString>> Dialogs::showUrlInput(QString title, QString value) {
  const AppLocalizations& texts = currentAppLocalizations();
  auto dialog = tk::mk<tessel::InputDialog>(std::move(title), std::move(value));
  dialog->labelText = texts.url();
  dialog->maxLength = 2048;
  // Both texts are made once and copied into the validator, which the dialog keeps and calls with
  // the entered text. Empty input gets its own message, ahead of the address check.
  const QString empty = texts.emptyTip(texts.value()), notUrl = texts.urlTip(texts.value());
  dialog->validator = [empty, notUrl](const QString& text) -> std::optional<QString> {
    if (text.isEmpty()) return empty;
    if (!ks::isUrl(text)) return notUrl;
    return std::nullopt;
  };
  auto shown = showCommonDialog(dialog);
  const std::any result = co_await std::move(shown);
  co_return asText(result);
}

QCoro::Task<std::optional<QString>> Dialogs::showAgeSecretKeyInput() {
  const AppLocalizations& texts = currentAppLocalizations();
  auto dialog = tk::mk<tessel::InputDialog>(texts.ageEncryptedProfile(), QString());
  dialog->labelText = texts.ageSecretKey();
  dialog->obscureText = true;
  const QString empty = texts.emptyTip(texts.ageSecretKey());
  dialog->validator = [empty](const QString& text) -> std::optional<QString> {
    // Text of spaces alone counts as empty. The trimming serves this test; the result is returned
    // as the dialog delivers it, with its outer spaces if it has them.
    if (text.trimmed().isEmpty()) return empty;
    return std::nullopt;
  };
  auto shown = showCommonDialog(dialog);
  const std::any result = co_await std::move(shown);
  co_return asText(result);
}

tk::ViewPtr infoMessageButton(QString message, double glyphSize) {
  auto button = tk::mk<tessel::InfoMessageButton>(std::move(message), currentAppLocalizations().tip());
  button->glyphSize = glyphSize;
  button->showMessage = [](tk::BuildContext& ctx, const QString& text) {
    // The dialogs are looked up on use, from the button's own context. Without a provider scope,
    // or with another dialogs implementation, the request does nothing.
    sc::Container* container = tk::ProviderScope::containerOf(ctx);
    Dialogs* dialogs = container ? dialogsOf(*container) : nullptr;
    if (dialogs) rt::spawn(dialogs->showAlertDialog(text), QStringLiteral("info message"));
  };
  return button;
}

// Gives true only for an explicit confirmation: a null container, no Dialogs behind the provider,
// "Cancel" and a dismissed question all give false, so a caller can guard its action with this one
// value.
QCoro::Task<bool> confirmDestructive(sc::Container* container, QString message, QString confirmText) {
  widgets::Dialogs* dialogs = container ? widgets::dialogsOf(*container) : nullptr;
  if (!dialogs) co_return false;
  widgets::MessageOptions options;
  options.destructive = true;
  options.confirmText = std::move(confirmText);
  auto asked = dialogs->showMessage(std::move(message), options);
  const std::optional<bool> answer = co_await std::move(asked);
  co_return answer.value_or(false);
}

}  // namespace ks::widgets
