#pragma once
// The human-verification views of the sign-in pages: reCAPTCHA v2 and Turnstile inline in a form,
// the invisible reCAPTCHA v3 and the Turnstile dialogs, all in the in-app web view. The views never
// call the panel: tokens go back to the page. (The panel's image captcha is the sign-in kit's tile.)
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>

namespace ks::widgets {

// The web captchas; each loads its own small page and hands tokens through one named handler.
enum class CaptchaKind { recaptchaV2, recaptchaV3, turnstile };

// The key as the views use it: trimmed (an empty key shows nothing and asks for nothing).
QString captchaSiteKey(const QString& raw);

// The handler a kind's page hands its token through: "recaptchaToken" or "cfToken".
QString captchaHandlerName(CaptchaKind kind);

// The page of a kind for a key already trimmed by captchaSiteKey; key and action go into the
// page JSON-encoded. The v3 page waits for "runRecaptcha();" from the host.
QString captchaPageHtml(CaptchaKind kind, const QString& siteKey, const QString& action = {});
// The page builders of each kind, through captchaPageHtml.
QString panelRecaptchaV2Html(const QString& siteKey);
QString panelRecaptchaV3Html(const QString& siteKey, const QString& action);
QString ppanelTurnstileHtml(const QString& siteKey);

// Receives each token a solved challenge yields (never an empty one).
using CaptchaTokenCallback = std::function<void(const QString& token)>;

// reCAPTCHA v2 inside a form: full width, 78 high; hands every token to `onToken` while shown.
// A changed key loads a new page. Its state owns the web view and removes the handler on release.
class PanelRecaptchaV2Inline : public tk::StatefulView {
 public:
  PanelRecaptchaV2Inline(QString siteKey, CaptchaTokenCallback onToken) : siteKey(std::move(siteKey)), onToken(std::move(onToken)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString siteKey;
  CaptchaTokenCallback onToken;
};

// Turnstile inside a form: full width, 72 high; otherwise as PanelRecaptchaV2Inline.
class PpanelTurnstileInline : public tk::StatefulView {
 public:
  PpanelTurnstileInline(QString siteKey, CaptchaTokenCallback onToken) : siteKey(std::move(siteKey)), onToken(std::move(onToken)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString siteKey;
  CaptchaTokenCallback onToken;
};

// The "Security verification" dialog with Turnstile, not dismissible by a tap outside; completes
// with the token, or none when cancelled or when the key is empty (then no dialog opens).
// `context` is only read before the call returns.
rt::Future<std::optional<QString>> showPpanelTurnstileDialog(tk::BuildContext& context, const QString& siteKey);

// The invisible reCAPTCHA v3 check in a "Security verification" dialog, run once for `action`
// after the page first loads; completes like showPpanelTurnstileDialog.
rt::Future<std::optional<QString>> showPanelRecaptchaV3Dialog(tk::BuildContext& context, const QString& siteKey,
                                                        const QString& action = QStringLiteral("register"));

}  // namespace ks::widgets
