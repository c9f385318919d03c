/*
 * Shows a captcha service's page in a web view and passes the token it yields back to the app. The
 * HTML is generated here, and its script calls a named handler over the web view's bridge;
 * HandlerHold registers that handler once the controller arrives. From there the token goes to the
 * form's onToken callback for an inline widget, or closes the dialog as its result, which
 * awaitToken turns into an optional. Site keys are trimmed first, and an empty one leads to no web
 * view at all.
 */
#include "verdane/widgets/captcha.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"

#include <QUrl>

namespace ks::widgets {

QString captchaSiteKey(const QString& raw) { return raw.trimmed(); }

// The generated page and the native registration both take the name from here, so the two sides
// agree. Both reCAPTCHA kinds share one name, which works because each web view has its own
// controller and handler.
QString captchaHandlerName(CaptchaKind kind) {
  return kind == CaptchaKind::turnstile ? QStringLiteral("cfToken") : QStringLiteral("recaptchaToken");
}

namespace {

// The script host of a service: KESTROVA_RECAPTCHA_HOST or KESTROVA_TURNSTILE_HOST when set to an
// http(s) address, else the service's own. Only scheme, host and port are kept.
QString scriptHost(CaptchaKind kind) {
  const bool turnstile = kind == CaptchaKind::turnstile;
  const QUrl fallback(turnstile ? QStringLiteral("https://challenges.cloudflare.com") : QStringLiteral("https://www.google.com"));
  QUrl url(qEnvironmentVariable(turnstile ? "KESTROVA_TURNSTILE_HOST" : "KESTROVA_RECAPTCHA_HOST").trimmed());
  // An unset variable reads as empty text, and a bare host name without a scheme parses as a path
  // with no host, so both end at the service's own address.
  if (!url.isValid() || url.host().isEmpty() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
    url = fallback;
  // Dropping the path also drops a trailing slash, so callers can append a path that begins with
  // one.
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}

}  // namespace

// Builds one of two page shapes. The v3 page shows no widget and only defines runRecaptcha, which
// the dialog calls after loading; the other kinds place a widget element whose callback sends the
// token. The action is used by the v3 page alone.
QString captchaPageHtml(CaptchaKind kind, const QString& siteKey, const QString& action) {
  const QString key = captchaSiteKey(siteKey);
  const QString host = scriptHost(kind);
  const QString handler = captchaHandlerName(kind);
  QString script, style, body;
  // Hands a token to the app; a page without the bridge, or a failing call, hands nothing.
  const QString send = QStringLiteral(
      "function sendToken(token) { try { if (window.kestrova && typeof window.kestrova.callHandler === 'function') "
      "window.kestrova.callHandler(%1, token).catch(function () {}); } catch (e) {} }\n").arg(tk::jsStringLiteral(handler));
  // The key enters the script as an escaped string literal, so a quote or backslash in it stays
  // part of the value.
  const QString keyLine = QStringLiteral("var SITE_KEY = %1;\n").arg(tk::jsStringLiteral(key));
  if (kind == CaptchaKind::recaptchaV3) {
    QUrl src(host + QStringLiteral("/recaptcha/api.js"));
    // Percent-encoding keeps a character such as & or # inside the render value, where it would
    // otherwise end the parameter or the query. The finished address is then escaped again for the
    // HTML attribute.
    src.setQuery(QStringLiteral("render=") + QString::fromUtf8(QUrl::toPercentEncoding(key)));
    script = QStringLiteral("<script src=\"%1\"></script>").arg(src.toString(QUrl::FullyEncoded).toHtmlEscaped());
    style = QStringLiteral("body { margin: 0; background: transparent; }");
    body = QStringLiteral("<script>\n") + keyLine + QStringLiteral("var ACTION = %1;\n").arg(tk::jsStringLiteral(action.trimmed())) + send +
           QStringLiteral(
               "function runRecaptcha() {\n"
               "  try {\n"
               "    grecaptcha.ready(function () {\n"
               "      grecaptcha.execute(SITE_KEY, { action: ACTION }).then(function (token) { sendToken(token); }, function () {});\n"
               "    });\n"
               "  } catch (e) {}\n"
               "}\n</script>");
  } else {
    const bool turnstile = kind == CaptchaKind::turnstile;
    const QString path = turnstile ? QStringLiteral("/turnstile/v0/api.js") : QStringLiteral("/recaptcha/api.js");
    const QString cls = turnstile ? QStringLiteral("cf-turnstile") : QStringLiteral("g-recaptcha");
    // The name is used twice below, for the global function and for the data-callback attribute.
    // The service looks the function up by that name, so the two have to stay equal.
    const QString callback = turnstile ? QStringLiteral("onTsOk") : QStringLiteral("onRcOk");
    script = QStringLiteral("<script src=\"%1\" async defer></script>").arg((host + path).toHtmlEscaped());
    style = QStringLiteral("body { margin: 0; background: transparent; padding: 0.5rem; font-family: system-ui; }");
    // The widget element is made by script so that the key goes in only as a JSON string.
    body = QStringLiteral("<div id=\"captcha\"></div>\n<script>\n") + keyLine + send +
           QStringLiteral("function %1(token) { sendToken(token); }\n"
                          "var el = document.createElement('div');\n"
                          "el.className = '%2';\n"
                          "el.setAttribute('data-sitekey', SITE_KEY);\n"
                          "el.setAttribute('data-callback', '%1');\n"
                          "document.getElementById('captcha').appendChild(el);\n"
                          "</script>")
               .arg(callback, cls);
  }
  // The three-argument form of arg replaces the markers in one pass, so a sequence like %2 inside
  // the script or body is left alone. Chained single calls would substitute into text already
  // inserted.
  return QStringLiteral(
             "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n%1\n<style>%2</style>\n</head>\n"
             "<body>\n%3\n</body>\n</html>\n")
      .arg(script, style, body);
}

QString panelRecaptchaV2Html(const QString& siteKey) { return captchaPageHtml(CaptchaKind::recaptchaV2, siteKey); }
QString panelRecaptchaV3Html(const QString& siteKey, const QString& action) {
  return captchaPageHtml(CaptchaKind::recaptchaV3, siteKey, action);
}
QString ppanelTurnstileHtml(const QString& siteKey) { return captchaPageHtml(CaptchaKind::turnstile, siteKey); }

namespace {

QString pageHtml(CaptchaKind kind, const QString& key, const QString& action) {
  switch (kind) {
    case CaptchaKind::recaptchaV2: return panelRecaptchaV2Html(key);
    case CaptchaKind::recaptchaV3: return panelRecaptchaV3Html(key, action);
    case CaptchaKind::turnstile: return ppanelTurnstileHtml(key);
  }
  // Reached only by a value that none of the cases names.
  return captchaPageHtml(kind, key, action);
}

tk::WebViewConfig pageConfig(CaptchaKind kind, const QString& key, const QString& action = {}) {
  tk::WebViewConfig c;
  c.html = pageHtml(kind, key, action);
  // Goes with the transparent body background in the page's style, so that the app's own surface
  // shows behind the widget.
  c.settings.transparentBackground = true;
  return c;
}

// The token a handler call carries: the text of its first argument (none when empty).
std::optional<QString> tokenOf(const Json& args) {
  // The bridge passes the arguments as an array, so [\"abc\"] gives abc, while [], [null] and
  // [\"\"] give no token. A first argument of another type is converted to text.
  if (!args.is_array() || args.empty()) return std::nullopt;
  const Json& first = args[0];
  QString text;
  if (first.is_string()) text = toQ(first.get<std::string>());
  else if (!first.is_null()) text = jsonText(first);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

tk::ViewPtr labelled(tk::BuildContext& ctx, tk::ViewPtr child) {
  tk::SemanticsConfiguration sc;
  sc.isSemanticBoundary = true;
  sc.label = AppContextExtension::appLocalizations(ctx).securityVerification();
  return tk::mk<tk::Semantics>(sc, std::move(child));
}

// Holds a web view's controller with the one handler it registered; removing it on release.
class HandlerHold {
 public:
  // Lets go of an earlier controller before holding the new one, so at most one registration is
  // held. The name is also cleared on the new controller first, so the added handler replaces one
  // already there under that name.
  void take(std::shared_ptr<tk::WebViewController> c, const QString& name, tk::WebViewController::Handler h) {
    release();
    controller_ = std::move(c);
    name_ = name;
    controller_->removeHandler(name_);
    controller_->addHandler(name_, std::move(h));
  }
  // Null before the first take and after release, so callers test it.
  tk::WebViewController* get() const { return controller_.get(); }
  // Can be called repeatedly: without a controller it returns at once. The reset comes after the
  // catch, so a removal that throws still drops the controller.
  void release() {
    if (!controller_) return;
    try {
      controller_->removeHandler(name_);
    } catch (...) {
      // The page may be gone already.
    }
    controller_.reset();
  }

 private:
  std::shared_ptr<tk::WebViewController> controller_;
  QString name_;
};

// Shared state of the inline widgets. The view type V has to provide siteKey and onToken; the
// kind, height and identity prefix come from createState.
template <class V>
class InlineCaptchaState : public tk::State<V> {
 public:
  InlineCaptchaState(CaptchaKind kind, double height, QString identityPrefix)
      : kind_(kind), height_(height), prefix_(std::move(identityPrefix)) {}
  void dispose() override {
    *alive_ = false;
    hold_.release();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const QString key = captchaSiteKey(this->view().siteKey);
    // No key means nothing to verify with, so the field takes no space and no page is loaded.
    if (key.isEmpty()) return tk::SizedBox::shrink();
    std::weak_ptr<bool> alive = alive_;
    auto web = tk::mk<tk::WebView>(pageConfig(kind_, key), tk::WebViewEvents{},
                                   [this, alive](std::shared_ptr<tk::WebViewController> c) {
                                     if (alive.expired()) return;
                                     // The handler runs without a co_await, so its captures are
                                     // used only while the call is in progress. A suspension added
                                     // here would need those captures to outlive the lambda object
                                     // that holds them.
                                     hold_.take(std::move(c), captchaHandlerName(kind_), [this, alive](Json args) -> QCoro::Task<Json> {
                                       // Only while shown: after release no token reaches the form.
                                       std::optional<QString> token = tokenOf(args);
                                       // The callback is read from the view when a token arrives,
                                       // not captured at build time, so a rebuilt view's newer
                                       // callback is the one called. The token can come more than
                                       // once, as nothing here closes after the first.
                                       if (token && !alive.expired() && this->mounted() && this->view().onToken) this->view().onToken(*token);
                                       co_return Json();
                                     });
                                   });
    // A new key is a new identity: a new web view and page.
    web->key = std::make_shared<tk::ValueKey<QString>>(prefix_ + key);
    return labelled(ctx, tk::mk<tk::SizedBox>(tk::kInfinity, height_, web));
  }

 private:
  CaptchaKind kind_;
  double height_;
  QString prefix_;
  HandlerHold hold_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The compact "Security verification" dialog around a captcha page; pops with the token.
class CaptchaDialog : public tk::StatefulView {
 public:
  CaptchaDialog(CaptchaKind kind, QString siteKey, QString action) : kind(kind), siteKey(std::move(siteKey)), action(std::move(action)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  CaptchaKind kind;
  QString siteKey;
  QString action;
};

// Runs one verification and closes once, by token or by Cancel. The closed_ flag is shared by both
// ways out, and started_ belongs to the invisible check alone.
class CaptchaDialogState : public tk::State<CaptchaDialog> {
 public:
  void dispose() override {
    *alive_ = false;
    hold_.release();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = AppContextExtension::appLocalizations(ctx);
    const bool v3 = view().kind == CaptchaKind::recaptchaV3;
    std::weak_ptr<bool> alive = alive_;
    tk::WebViewEvents events;
    // Only the v3 page defines runRecaptcha, so the load hook is set for that kind alone. The
    // other kinds leave the events empty and report through their widget's callback.
    if (v3)
      events.onLoadStop = [this, alive](const QUrl&) {
        if (alive.expired() || started_) return;
        // The invisible check runs once, after the first load.
        started_ = true;
        if (auto* c = hold_.get()) {
          try {
            // A failing call is swallowed and the dialog stays open, leaving Cancel as the way
            // out.
            c->runScript(QStringLiteral("runRecaptcha();"));
          } catch (...) {
          }
        }
      };
    auto web = tk::mk<tk::WebView>(pageConfig(view().kind, view().siteKey, view().action), events,
                                   [this, alive](std::shared_ptr<tk::WebViewController> c) {
                                     if (alive.expired()) return;
                                     hold_.take(std::move(c), captchaHandlerName(view().kind), [this, alive](Json args) -> QCoro::Task<Json> {
                                       std::optional<QString> token = tokenOf(args);
                                       if (token && !alive.expired() && mounted() && !closed_) {
                                         // Set before the pop, so that a second token or a press
                                         // on Cancel while the dialog is leaving cannot pop the
                                         // route beneath it.
                                         closed_ = true;
                                         if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop(*token);
                                       }
                                       co_return Json();
                                     });
                                   });
    // The v3 page has no widget of its own to fit, so it gets 280 by 72, while a visible widget
    // gets 320 by 120.
    auto content = tk::mk<tk::Center>(labelled(ctx, tk::mk<tk::SizedBox>(v3 ? 280 : 320, v3 ? 72 : 120, web)));
    content->heightFactor = 1;
    auto dialog = tk::mk<tessel::AlertDialog>(l.securityVerification(), content);
    dialog->compact = true;
    dialog->actions = {tk::mk<tessel::TextButton>(tk::mk<tk::Text>(l.cancel()), [this] {
      if (closed_) return;
      closed_ = true;
      // Pops without a value, which awaitToken reports as no token.
      if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop();
    })};
    return dialog;
  }

 private:
  HandlerHold hold_;
  bool started_ = false;
  bool closed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> CaptchaDialog::createState() const { return std::make_unique<CaptchaDialogState>(); }

// Reduces each way the dialog can end to a token or nothing: an error, a close without a value and
// an empty token look the same to the caller. The future is taken by value so that the coroutine
// frame keeps it across the wait.
QCoro::Task<std::optional<QString>> awaitToken(rt::Future<std::any> shown) {
  std::any result;
  try {
    result = co_await shown;
  } catch (...) {
    co_return std::nullopt;
  }
  // The pointer form of any_cast gives null instead of throwing when the value is missing or of
  // another type. The dialog therefore has to pop exactly a QString; a different string type would
  // read as no token.
  if (const auto* token = std::any_cast<QString>(&result); token && !token->isEmpty()) co_return *token;
  co_return std::nullopt;
}

rt::Future<std::optional<QString>> showCaptchaDialog(tk::BuildContext& context, CaptchaKind kind, const QString& siteKey,
                                                     const QString& action) {
  const QString key = captchaSiteKey(siteKey);
  // Answers with an already completed future, so the caller can await it as usual and no dialog
  // appears.
  if (key.isEmpty()) {
    rt::Completer<std::optional<QString>> none;
    none.complete(std::optional<QString>());
    return none.future();
  }
  auto dialog = tk::mk<CaptchaDialog>(kind, key, action);
  Dialogs* dialogs = nullptr;
  if (sc::Container* c = tk::ProviderScope::containerOf(context)) dialogs = dialogsOf(*c);
  // The app's dialog service is preferred. Without a provider scope around the context, or without
  // a service in it, the pointer stays null and the toolkit's floating dialog is used directly.
  rt::Future<std::any> shown = dialogs ? dialogs->showCommonDialog(dialog, &context, false) : tessel::showFloatingDialog(dialog, context, false);
  return rt::toFuture(awaitToken(std::move(shown)));
}

}  // namespace

// The two inline widgets differ just in kind, height and identity prefix: 78 high here and 72 for
// Turnstile.
std::unique_ptr<tk::StateBase> PanelRecaptchaV2Inline::createState() const {
  return std::make_unique<InlineCaptchaState<PanelRecaptchaV2Inline>>(CaptchaKind::recaptchaV2, 78, QStringLiteral("recaptcha-v2-"));
}
std::unique_ptr<tk::StateBase> PpanelTurnstileInline::createState() const {
  return std::make_unique<InlineCaptchaState<PpanelTurnstileInline>>(CaptchaKind::turnstile, 72, QString());
}

// The action is left empty because the Turnstile page does not read it.
rt::Future<std::optional<QString>> showPpanelTurnstileDialog(tk::BuildContext& context, const QString& siteKey) {
  return showCaptchaDialog(context, CaptchaKind::turnstile, siteKey, {});
}

rt::Future<std::optional<QString>> showPanelRecaptchaV3Dialog(tk::BuildContext& context, const QString& siteKey, const QString& action) {
  return showCaptchaDialog(context, CaptchaKind::recaptchaV3, siteKey, action);
}

}  // namespace ks::widgets
