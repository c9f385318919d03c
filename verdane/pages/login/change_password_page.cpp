/*
 * Shows the password form and carries a change through to one of two ends. Submitting validates
 * the fields, asks the panel for the change, stores the address and new password, and signs in
 * with them. If that leaves a usable token the page closes with a success banner; otherwise the
 * local session is cleared and the root navigator goes to the sign-in page. The submit coroutine
 * can outlive the page, so it works from copies taken before its first wait and tests the shared
 * alive flag before touching the page again.
 */
#include "verdane/pages/login/change_password_page.h"
#include "platform/base/errors.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/login_completion.h"
#include "verdane/pages/login/sign_in_port.h"
#include "verdane/pages/login/sign_in_state.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"

namespace ks::pages {

using tk::mk;

namespace {
class ChangePasswordPageState : public SignInPageState<ChangePasswordPage> {
 public:
  void initState() override {
    attachServices();
  }
  // Tells a submit that is still running that the page is gone. The coroutine holds its own
  // reference to the flag, so it can read it after this state is destroyed.
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = texts();
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::BoxDecoration badge;
    badge.shape = tk::BoxShape::circle;
    badge.color = scheme.primaryContainer;
    auto lockIcon = mk<tessel::GlyphIcon>(authGlyphs::lock());
    lockIcon->size = 48;
    lockIcon->color = scheme.primary;
    tk::TextStyle title = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::title2, true);
    title.color = scheme.onSurface;
    tk::TextStyle sub = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    sub.color = scheme.onSurfaceVariant;
    auto field = [&](tk::TextEditingController* c, QString label, QString hint, tk::TextInputAction a) {
      auto f = mk<AuthPasswordField>(c);
      f->filled = true;
      f->leading = authGlyphs::lock();
      f->label = std::move(label);
      f->hint = std::move(hint);
      f->action = a;
      // Only the field with the done action submits from the keyboard; the other two get an empty
      // callback.
      f->onSubmitted = a == tk::TextInputAction::done ? std::function<void()>([this] { startSubmit(); }) : std::function<void()>{};
      return f;
    };
    // No minimum length is set for this one, so a current password shorter than today's limit can
    // still be entered.
    auto current = field(&current_, l.currentPassword(), l.pleaseInputCurrentPassword(), tk::TextInputAction::next);
    current->emptyMessage = l.pleaseInputCurrentPassword();
    auto next = field(&new_, l.newPassword(), l.pleaseInputNewPassword(), tk::TextInputAction::next);
    next->emptyMessage = l.pleaseInputNewPassword();
    // With 6, "abcde" gives the short message and "abcdef" passes.
    next->minLength = 6;
    next->shortMessage = l.passwordLengthCannotBeLessThan6();
    auto confirm = field(&confirm_, l.confirmNewPassword(), l.inputNewPasswordAgain(), tk::TextInputAction::done);
    // Replaces the length rule of the field: a match with the new password is enough, since that
    // field checks its own length. The comparison reads new_ when validation runs, so later edits
    // there count.
    confirm->validator = [this](const QString& t) -> std::optional<QString> {
      if (t.isEmpty()) return texts().confirmNewPassword();
      if (t != new_.text()) return texts().inputNewPasswordAgainError();
      return std::nullopt;
    };
    auto button = mk<AuthMainButton>(l.confirmModify(), authGlyphs::lock(), [this] { startSubmit(); });
    button->busy = submitting_;
    button->height = 56;
    button->gradient = true;
    auto form = authForm(tk::Views{
        mk<tk::Center>(mk<tk::DecoratedBox>(badge, mk<tk::SizedBox>(88, 88, mk<tk::Center>(lockIcon)))), mk<tk::SizedBox>(-1, 16),
        mk<tk::Text>(l.changePassword(), title), mk<tk::SizedBox>(-1, 4), mk<tk::Text>(l.pleaseInputCurrentAndNewPassword(), sub),
        mk<tk::SizedBox>(-1, 24), current, mk<tk::SizedBox>(-1, 16), next, mk<tk::SizedBox>(-1, 16), confirm,
        mk<tk::SizedBox>(-1, 28), button}, formKey_);
    // The side padding lies inside the limit, so the form itself is at most 480 - 24 - 24 = 432
    // wide.
    auto limited = mk<tk::Center>(mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 480, 0, tk::kInfinity},
                                                         mk<tk::Padding>(tk::EdgeInsets::only(24, 0, 24, 24), form)));
    // The bar floats over the body: the form starts below it, read from the body's own context.
    auto body = mk<tk::Builder>([limited](tk::BuildContext& c) -> tk::ViewPtr {
      namespace cx = tessel::BuildContextExtension;
      return mk<tk::Padding>(tk::EdgeInsets::only(0, cx::contentTopPadding(c), 0, cx::bottomInset(c)), limited);
    });
    return ui::baseScaffold(l.changePassword(), tk::ListView::children({body}));
  }

 private:

  // Passes the flag by value, which keeps it in the coroutine's frame for as long as the work
  // runs.
  void startSubmit() { rt::spawn(submit(alive_), QStringLiteral("password change")); }

  QCoro::Task<> submit(std::shared_ptr<bool> alive) {
    tk::FormState* form = formKey_->currentState();
    // The busy test comes first, so a second Enter during a request neither validates nor sends
    // again. A failed validation leaves submitting_ untouched.
    if (submitting_ || !form || !form->validate() || !port_) co_return;
    setState([this] { submitting_ = true; });
    // Held here: the sign-out path goes on, and ends on the root navigator, even when this page
    // is closed meanwhile.
    SignInPort* port = port_;
    sc::Container* container = container_;
    tk::NavigatorState* root = tk::Navigator::maybeOf(context(), true);
    // The navigator is held as a plain pointer; this token is what later tells whether it still
    // exists.
    const std::weak_ptr<const bool> rootLife = root ? root->lifeToken() : std::weak_ptr<const bool>();
    try {
      // Copied before the first wait, because the controllers go away with the page and the field
      // could be edited meanwhile. The panel, the stored secret and the new sign-in thus all get
      // the same text.
      const QString newPassword = new_.text();
      auto change = port->changePassword(current_.text(), newPassword);
      const bool changed = co_await std::move(change);
      // A refusal becomes an exception, so it takes the same way out as a failed call: an error
      // banner and an unlocked form.
      if (!changed) throw std::runtime_error(texts().changePasswordFailed().toStdString());
      QString email = port->readSecret(QStringLiteral("email")).value_or(QString()).trimmed();
      // The stored address wins; the account state is asked only when that is missing or blank.
      // With neither, no sign-in is tried and the session ends below.
      if (email.isEmpty() && container) {
        if (const auto info = container->read(userInfoStateProvider)) email = info->email.trimmed();
      }
      bool again = false;
      if (!email.isEmpty()) {
        // Both secrets are written before the sign-in, so they already match the changed password
        // when that call throws.
        auto e = port->writeSecret(QStringLiteral("email"), email);
        co_await std::move(e);
        auto p = port->writeSecret(QStringLiteral("password"), newPassword);
        co_await std::move(p);
        const QString before = port->token();
        try {
          auto signIn = port->login(email, newPassword, {}, {}, {});
          co_await std::move(signIn);
          again = !port->token().isEmpty();
        } catch (...) {
          // A sign-in may throw after it has obtained a token, so a changed token still counts as
          // success. If the token was "A" and is still "A", it belongs to the old session and
          // again stays false; "B" makes it true.
          again = !port->token().isEmpty() && port->token() != before;
        }
      }
      if (again) {
        if (*alive && mounted()) {
          banner(texts().changePasswordSuccess(), BannerLevel::success);
          submitting_ = false;
          if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->maybePop();
        }
        co_return;
      }
      // No way to continue the session: sign out and show the sign-in page.
      {
        // The session is cleared before the state that depends on it is reset and before the
        // sign-in page appears.
        auto clearing = port->clearLocalSession();
        co_await std::move(clearing);
      }
      if (container) {
        container->notifier(ticketUnreadProvider)->reset();
        co_await clearSubscriptionProfile(*container);
        // The tray catches up by itself: the sign-out does not wait for it.
        rt::spawn(container->notifier(systemActionProvider)->updateTray(), QStringLiteral("tray after sign-out"));
      }
      // The predicate refuses every route, so the whole stack is removed and no signed-in page is
      // left to go back to.
      if (root && !rootLife.expired()) root->pushNamedAndRemoveUntil(QStringLiteral("/login"), [](tk::Route&) { return false; });
      co_return;
    } catch (...) {
      // Failures after the panel accepted the change also land here, such as a secret that could
      // not be written, so this banner does not prove that the old password still holds.
      if (*alive && mounted()) banner(rt::errorText(std::current_exception()), BannerLevel::error);
    }
    // Reached only after a failure, since both successful ends return earlier; it frees the button
    // for another try.
    if (*alive && mounted()) setState([this] { submitting_ = false; });
  }

  std::shared_ptr<tk::GlobalKey<tk::FormState>> formKey_ = tk::globalKey<tk::FormState>("change password form");
  tk::TextEditingController current_, new_, confirm_;
  // Serves both as the guard against a second submit and as the button's busy state.
  bool submitting_ = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> ChangePasswordPage::createState() const { return std::make_unique<ChangePasswordPageState>(); }

}  // namespace ks::pages
