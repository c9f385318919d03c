#pragma once
// Where the sign-in pages get their web captchas: the inline views and the dialogs, as a table of
// factories that start-up leaves at the shared captcha views and tests replace with fakes.
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>

namespace ks::pages {

enum class WebCaptcha { recaptchaV2, recaptchaV3, turnstile };

struct CaptchaViews {
  // An inline view of a kind (v2 or Turnstile) that hands each token to onToken while shown.
  std::function<tk::ViewPtr(WebCaptcha, QString siteKey, std::function<void(QString)> onToken)> inlineView;
  // A modal dialog of a kind (v3 with the action "register", or Turnstile); none when cancelled.
  std::function<rt::Future<std::optional<QString>>(tk::BuildContext&, WebCaptcha, QString siteKey)> dialog;
};

// The shared captcha views of verdane/widgets.
const CaptchaViews* sharedCaptchaViews(sc::Ref ref);
inline constexpr sc::Provider<const CaptchaViews*> captchaViewsProvider{"captchaViewsProvider", sc::keepAlive,
                                                                         &sharedCaptchaViews};

// A dialog of the slot; none at once when the trimmed key is empty or there is no slot.
rt::Future<std::optional<QString>> askCaptcha(const CaptchaViews* views, tk::BuildContext& ctx, WebCaptcha kind,
                                              const QString& siteKey);

}  // namespace ks::pages
