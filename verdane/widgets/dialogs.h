#pragma once
// The app's one service for talking to the user outside a page's own layout: message, alert and
// input dialogs, banners by level, failure reports, copying and confirmed external links. Code
// without a view reaches it through the app dialogs provider; dialogs then go to the root
// navigator (or above the dialog or form sheet that holds the focus).
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/providers/state_global.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ks::widgets {

// `text` with the query string of every http(s) address cut off: banners and status lines never
// show or log the tokens that addresses carry.
QString withoutUrlQueries(const QString& text);

// The address `text` names when it is an http or https link with a host; none otherwise.
std::optional<QUrl> openableUrl(const QString& text);

// How a link from the operator's content went: `ignored` (empty, or without a scheme), `declined`
// (the user cancelled the confirmation), `failed` (it does not parse, or nothing took it).
enum class LinkOutcome { opened, declined, ignored, failed };

// Hands a link to the system browser and says whether one took it. An opener that answers nothing
// counts every link as taken; an empty one takes none.
class UrlOpener {
 public:
  UrlOpener() = default;
  template <class F>
    requires std::invocable<F&, const QUrl&> && (!std::same_as<std::remove_cvref_t<F>, UrlOpener>)
  UrlOpener(F f) {  // NOLINT(google-explicit-constructor): callers pass plain lambdas
    if constexpr (std::is_same_v<std::invoke_result_t<F&, const QUrl&>, bool>)
      open_ = std::function<bool(const QUrl&)>(std::move(f));
    else
      open_ = [f = std::move(f)](const QUrl& url) mutable {
        f(url);
        return true;
      };
  }
  bool operator()(const QUrl& url) const { return open_ && open_(url); }
  explicit operator bool() const { return bool(open_); }

 private:
  std::function<bool(const QUrl&)> open_;
};

// Frames a page titled `title` around `body` as the app's pages are framed (start-up passes the
// app's page scaffold, which sits above this layer).
using PageScaffold = std::function<tk::ViewPtr(QString title, tk::ViewPtr body)>;

// Options of a message dialog; empty texts take the catalogue's defaults.
struct MessageOptions {
  QString title;        // default "Tip"
  QString confirmText;  // default "Confirm"
  QString cancelText;   // default "Cancel"
  bool destructive = false;
  tk::BuildContext* context = nullptr;  // none: the placement rule
};

// Owned by the app's root object; borrows the root navigator's key. Holds no state of its own.
class Dialogs final : public AppDialogs {
 public:
  using NavigatorKey = std::shared_ptr<tk::GlobalKey<tk::NavigatorState>>;
  // `openUrl` hands a confirmed link to the system browser; `pageScaffold` frames the failure
  // details page (without one they cannot be opened).
  Dialogs(NavigatorKey rootNavigator, UrlOpener openUrl, PageScaffold pageScaffold = {});

  // The navigator context a dialog without a given context is pushed on: above the alert or form
  // sheet that holds the focus, else the root navigator's. Null before the root navigator exists.
  tk::BuildContext* placementContext() const;

  // Any view as a floating dialog; completes with what the route is popped with (empty when
  // dismissed). Fails with a StateError when there is nowhere to show it.
  rt::Future<std::any> showCommonDialog(tk::ViewPtr view, tk::BuildContext* context = nullptr, bool dismissible = true);
  // Cancel and confirm: true confirmed, false cancelled, none dismissed. The text of this and the
  // other message dialogs can be selected and copied; the content may be styled spans.
  QCoro::Task<std::optional<bool>> showMessage(tk::TextSpan content, MessageOptions options = {});
  QCoro::Task<std::optional<bool>> showMessage(const QString& content, MessageOptions options = {}) {
    return showMessage(tk::TextSpan(content), std::move(options));
  }
  // The confirm button only.
  QCoro::Task<std::optional<bool>> showAlertDialog(tk::TextSpan content, QString title = {}, bool dismissible = true);
  QCoro::Task<std::optional<bool>> showAlertDialog(const QString& content, QString title = {}, bool dismissible = true) {
    return showAlertDialog(tk::TextSpan(content), std::move(title), dismissible);
  }
  QCoro::Task<std::optional<bool>> showSaveChanges(QString title = {});
  // The app state's question: a message dialog with cancel and confirm.
  QCoro::Task<std::optional<bool>> askConfirm(QString title, QString text) override;
  void popToFirstRoute() override;

  // An in-app banner, logged first; an empty text does nothing, addresses lose their queries.
  void showBanner(const QString& text, BannerLevel level, std::function<void()> onTap) override;
  void showBanner(const QString& text, BannerLevel level) override { showBanner(text, level, {}); }
  // The app state's alert: shown when a navigator exists, else logged.
  void showAlert(const QString& title, const QString& text) override;
  // The alert with its confirm button reading confirmText; confirming runs onConfirm.
  void showAlert(const QString& title, const QString& text, const QString& confirmText,
                 std::function<void()> onConfirm) override;

  // One failure: an error banner with its label and message; several: a count whose tap opens
  // the details.
  void showFailures(const QList<UpdatingMessage>& failures) override;
  // The "Error details" sheet: the failures grouped by message, in the order each message first
  // occurs (the labels as rows, the message as the section's caption), all of it selectable.
  rt::Future<std::any> showFailureDetails(const QList<UpdatingMessage>& failures);

  // Writes the text to the clipboard, then tells so in a banner.
  QCoro::Task<void> copy(QString text);
  // Shows the address and opens it only when confirmed, whatever its scheme. A confirmed link that
  // does not parse or that nothing takes shows the error banner "Unable to open link".
  QCoro::Task<void> openUrl(QString url);
  // A link tapped in the operator's content (notices, articles, banners, the links page): an http
  // or https address opens at once; any other scheme asks first, showing the whole address, as
  // `openUrl` does. Reports nothing itself: the caller says what a failure means.
  QCoro::Task<LinkOutcome> openContentLink(QString url);
  // Hands an http or https link to the system browser without asking (the user already chose
  // it); false for any other text and when no browser took it.
  bool openExternal(const QString& url);

  // The data as a QR code of 240 with the caption under it (a too-long text says so instead);
  // completes when the dialog closes.
  QCoro::Task<void> showQrCode(QString data, QString caption, QString title);

  // Asks for an address (up to 2048 characters); none when cancelled.
  QCoro::Task<std::optional<QString>> showUrlInput(QString title, QString value = {});
  QCoro::Task<std::optional<QString>> showAgeSecretKeyInput();

 private:
  QCoro::Task<std::optional<bool>> message(bool showCancel, bool dismissible, tk::TextSpan content, MessageOptions options);
  // The "External link" question about `url`, then the opener: none when not confirmed, else
  // whether the link parsed and something took it.
  QCoro::Task<std::optional<bool>> confirmAndOpen(QString url);
  NavigatorKey root_;
  UrlOpener openUrl_;
  PageScaffold pageScaffold_;
};

// The app's dialogs service as start-up installed it (app state reaches it as its dialogs);
// null when app state holds other dialogs (the log-only ones, a test's recorder).
Dialogs* dialogsOf(sc::Container& container);

// Asks a destructive question with the app's message dialog (an empty confirm text takes the
// default); true only when confirmed, false without the app's dialogs.
QCoro::Task<bool> confirmDestructive(sc::Container* container, QString message, QString confirmText = {});

// The kit's info button (the solid info glyph, tooltip "Tip") whose press shows `message` in the
// app's alert with its Confirm button; the glyph is `glyphSize` times the adaptive scale.
tk::ViewPtr infoMessageButton(QString message, double glyphSize = 20);

// The groups of the details view: each message with the labels that failed with it.
struct FailureGroup {
  QString message;
  QStringList labels;
  bool operator==(const FailureGroup&) const = default;
};
QList<FailureGroup> groupFailures(const QList<UpdatingMessage>& failures);

}  // namespace ks::widgets
