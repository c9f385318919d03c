/*
 * Limits how often an e-mail code can be requested and builds the field and button that ask for
 * it. A request goes to the port first; only its success starts the countdown, whose timer lowers
 * the remaining seconds once a second. The button listens to that number, showing it and staying
 * disabled until the run ends. The page learns of progress and errors through callbacks, which
 * after the wait are used only while it is mounted.
 */
#include "verdane/pages/login/email_countdown.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/painting/shape_border.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/login/sign_in_port.h"

namespace ks::pages {

using tk::mk;

void EmailCountdownController::start() {
  // A restart drops the old timer first; otherwise two would tick and the count would fall twice
  // as fast.
  timer_.cancel();
  remaining.setValue(kSeconds);
  active.setValue(true);
  timer_ = rt::Timer::periodic(1000, [this] { tick(); });
}

void EmailCountdownController::tick() {
  // The last second ends the run in the same tick: 2 becomes 1, and the next tick sets 0, clears
  // active and stops the timer. The value therefore never goes below 0.
  if (remaining.value() <= 1) {
    remaining.setValue(0);
    active.setValue(false);
    timer_.cancel();
    return;
  }
  remaining.setValue(remaining.value() - 1);
}

tk::ViewPtr EmailCountdownSendButton::build(tk::BuildContext&) const {
  // The builder runs again on later ticks, so it captures copies of these values and not the view
  // itself.
  EmailCountdownController* c = countdown;
  const bool sendingNow = sending;
  auto send = onSend;
  // Rebuilds on every tick; the label only changes while counting.
  return mk<tk::ListenableBuilder>(&c->remaining, [c, sendingNow, send](tk::BuildContext& ctx, const tk::ViewPtr&) -> tk::ViewPtr {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations* l = tk::Localizations::of<AppLocalizations>(ctx);
    const AppLocalizations& texts = l ? *l : currentAppLocalizations();
    const bool counting = c->isActive();
    // While a request is under way the button is disabled but keeps its "send" label; the seconds,
    // such as "42s", appear only once counting has begun.
    const bool enabled = !counting && !sendingNow && send;
    const QString label = counting ? QString::number(c->remaining.value()) + QStringLiteral("s") : texts.send();
    // The label takes the button's foreground: a colour of its own would hide the state.
    tk::TextStyle s = tessel::AppTextStyles::customOf(ctx, counting ? 13 : 14, 18, 600);
    s.color.reset();
    tessel::ButtonStyleValues v;
    v.foregroundColor = scheme.primary;
    v.disabledForegroundColor = scheme.onSurfaceVariant.withAlphaScaled(0.7);
    v.backgroundColor = scheme.primary.withAlphaScaled(0.06);
    v.disabledBackgroundColor = scheme.surfaceContainerHighest.withAlphaScaled(0.45);
    v.textStyle = s;
    // 46 high beside the 48 of the field, not shrunk by the desktop's compact density.
    v.visualDensity = tessel::VisualDensity::standard();
    v.minimumSize = tk::Size{72, 46};
    v.fixedSize = tk::Size{tk::kInfinity, 46};
    v.padding = tessel::ButtonPadding{tk::EdgeInsets::symmetric(14, 0)};
    v.tapTargetSize = tessel::TapTargetSize::shrinkWrap;
    const tk::BorderSide outline{enabled ? scheme.primary.withAlphaScaled(0.45) : scheme.outlineVariant.withAlphaScaled(0.45), 1, -1,
                                 tk::BorderStyle::solid};
    v.shape = std::make_shared<tk::RoundedSuperellipseBorder>(outline, tk::BorderRadius::circular(12));
    auto text = mk<tk::Text>(label);
    text->softWrap = false;
    text->maxLines = 1;
    auto b = mk<tessel::OutlinedButton>(text, enabled ? tk::Fn<void()>(send) : tk::Fn<void()>{});
    tessel::ButtonStyle style = tessel::ButtonStyle::from(v);
    // The outline's colour was already chosen by enabled above, so one value serves every state.
    style.side = tessel::StateValue<tk::BorderSide>::all(outline);
    b->style = style;
    return b;
  });
}

tk::ViewPtr authVerificationCodeField(tk::TextEditingController* controller, QString label,
                                      EmailCountdownController* countdown, bool sending, std::function<void()> onSend,
                                      FieldValidator validator, tk::TextInputAction action, std::function<void()> onSubmitted) {
  auto field = mk<AuthFormField>(controller, std::move(label), currentAppLocalizations().pleaseInputEmailCode());
  field->validator = std::move(validator);
  field->action = action;
  field->onSubmitted = std::move(onSubmitted);
  auto row = mk<tk::Row>(tk::Views{tk::Expanded(field), mk<tk::SizedBox>(10, -1),
                                   mk<EmailCountdownSendButton>(countdown, sending, std::move(onSend))});
  // Lines the button up with the lower edge of the labelled field, not with the middle of label
  // and input together.
  row->crossAxisAlignment = tk::CrossAxisAlignment::end;
  return row;
}

QCoro::Task<> sendAuthEmailVerificationCode(SignInPort* port, EmailCountdownController* countdown, QString email,
                                           EmailCodeCallbacks cb, std::optional<QString> emptyEmailMessage,
                                           bool forPasswordReset) {
  // Ends silently during a countdown: no callback runs, so an error already shown stays as it is.
  if (countdown->isActive()) co_return;
  const AppLocalizations& l = currentAppLocalizations();
  // Checked before onSending(true), so this early return leaves no busy state behind.
  if (email.isEmpty()) {
    cb.onError(emptyEmailMessage.value_or(l.pleaseInputEmail()));
    co_return;
  }
  // A caller that gives no mounted callback counts as mounted throughout.
  auto mounted = [&cb] { return !cb.mounted || cb.mounted(); };
  cb.onSending(true);
  cb.onError(std::nullopt);
  try {
    // Thrown inside the try so that a missing port is reported like a failed request and still
    // reaches the onSending(false) at the end.
    if (!port) throw std::runtime_error(l.cannotConnectApiHost().toStdString());
    auto request = port->sendEmailVerify(email, forPasswordReset);
    co_await std::move(request);
    // The page may have closed during the wait, so the countdown and the callbacks are left alone
    // unless it is still mounted.
    if (mounted()) {
      // Started only after success, so a failed request can be repeated at once.
      countdown->start();
      if (cb.onSent) cb.onSent(l.emailCodeSendSuccess());
    }
  } catch (...) {
    if (mounted()) cb.onError(formatPanelError(std::current_exception()));
  }
  // Pairs with onSending(true) after success and failure alike, because the catch above swallows
  // the exception.
  if (mounted()) cb.onSending(false);
}

}  // namespace ks::pages
