/*
 * Keeps one table of captcha factories for the whole process, which picks the widget by captcha
 * kind, and opens dialogs through whichever table the caller passes in once the site key is known
 * not to be blank.
 */
#include "verdane/pages/login/captcha_slot.h"
#include "verdane/widgets/captcha.h"

namespace ks::pages {

const CaptchaViews* sharedCaptchaViews(sc::Ref) {
  static const CaptchaViews views{
      [](WebCaptcha kind, QString key, std::function<void(QString)> onToken) -> tk::ViewPtr {
        widgets::CaptchaTokenCallback cb = [onToken](const QString& t) { onToken(t); };
        // Kinds other than turnstile share the last return: the v2 view here, the v3 dialog in the
        // factory below.
        if (kind == WebCaptcha::turnstile) return tk::mk<widgets::PpanelTurnstileInline>(std::move(key), cb);
        return tk::mk<widgets::PanelRecaptchaV2Inline>(std::move(key), cb);
      },
      [](tk::BuildContext& ctx, WebCaptcha kind, QString key) -> rt::Future<std::optional<QString>> {
        if (kind == WebCaptcha::turnstile) return widgets::showPpanelTurnstileDialog(ctx, key);
        return widgets::showPanelRecaptchaV3Dialog(ctx, key, QStringLiteral("register"));
      }};
  return &views;
}

rt::Future<std::optional<QString>> askCaptcha(const CaptchaViews* views, tk::BuildContext& ctx, WebCaptcha kind,
                                              const QString& siteKey) {
  if (!views || !views->dialog || siteKey.trimmed().isEmpty()) {
    // Completed before it is returned, so callers await the same type whether or not a dialog
    // opens.
    rt::Completer<std::optional<QString>> none;
    none.complete(std::optional<QString>());
    return none.future();
  }
  return views->dialog(ctx, kind, siteKey.trimmed());
}

}  // namespace ks::pages
