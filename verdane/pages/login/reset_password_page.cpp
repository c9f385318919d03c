#include "verdane/pages/login/reset_password_page.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "verdane/common/account/passport.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/captcha_slot.h"
#include "verdane/pages/login/email_countdown.h"
#include "verdane/pages/login/sign_in_port.h"
#include "verdane/pages/login/sign_in_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"

namespace ks::pages {

using tk::mk;

namespace {
class ResetPasswordPageState : public SignInPageState<ResetPasswordPage> {
 public:
  void initState() override {
    attachServices();
    std::weak_ptr<bool> weak = alive_;
    rt::runAfterFrame([this, weak] {
      if (auto a = weak.lock(); a && *a && mounted()) rt::spawn(loadResetCaptchaConfig(a), QStringLiteral("reset captcha settings"));
    });
  }
  void dispose() override {
    *alive_ = false;
    countdown_.dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> tk::ViewPtr {
      return buildPage(c, ref.watch(isMobileViewProvider));
    });
  }

 private:

  QCoro::Task<> loadResetCaptchaConfig(std::shared_ptr<bool> alive) {
    if (port_ && port_->remoteConfig() && port_->isPpanel(true)) {
      try {
        auto fetch = port_->fetchCommConfig();
        const Json map = co_await std::move(fetch);
        if (!*alive || !mounted()) co_return;
        setState([&] {
          localCaptcha_ = account::panelFlagEnabled(map.value("enable_reset_local_captcha", Json(nullptr)));
          turnstile_ = account::panelFlagEnabled(map.value("enable_reset_turnstile", Json(nullptr)));
          siteKey_ = account::panelSettingText(map.value("turnstile_site_key", Json(nullptr))).trimmed();
          loaded_ = true;
        });
        if (localCaptcha_) co_await loadCaptcha(alive);
      } catch (...) {
        safeSetState([this] { loaded_ = true; });
      }
      co_return;
    }
    safeSetState([this] {
      localCaptcha_ = turnstile_ = false;
      siteKey_.clear();
      loaded_ = true;
    });
  }

  QCoro::Task<> loadCaptcha(std::shared_ptr<bool> alive) {
    return loadImageCaptcha(std::move(alive), captchaId_, captchaImage_, captchaLoading_, captchaCode_, error_);
  }

  void sendCode() {
    EmailCodeCallbacks cb;
    std::weak_ptr<bool> weak = alive_;
    cb.mounted = [this, weak] {
      auto a = weak.lock();
      return a && *a && mounted();
    };
    cb.onError = [this](std::optional<QString> e) { safeSetState([&] { error_ = e; }); };
    cb.onSending = [this](bool s) { safeSetState([&] { sendingCode_ = s; }); };
    cb.onSent = [this](QString m) { banner(m, BannerLevel::success); };
    rt::spawn(sendAuthEmailVerificationCode(port_, &countdown_, email_.text(), cb, std::nullopt, true),
              QStringLiteral("e-mail code"));
  }

  void startReset() { rt::spawn(resetPassword(alive_), QStringLiteral("password reset")); }

  QCoro::Task<> resetPassword(std::shared_ptr<bool> alive) {
    tk::FormState* form = formKey_->currentState();
    if (submitting_ || !form || !form->validate()) co_return;
    const AppLocalizations& l = texts();
    setState([this] {
      submitting_ = true;
      error_.reset();
    });
    auto stop = [&](const QString& message) {
      safeSetState([&] {
        submitting_ = false;
        error_ = message;
      });
    };
    account::CaptchaAnswer answer;
    const bool ppanel = port_ && port_->remoteConfig() && port_->isPpanel(true);
    if (ppanel) {
      if (!loaded_) {
        co_await loadResetCaptchaConfig(alive);
        if (!*alive || !mounted()) co_return;
      }
      if (localCaptcha_) {
        answer.provider = account::RegisterCaptchaProvider::localImage;
        answer.code = captchaCode_.text().trimmed();
        if (answer.code.isEmpty()) {
          stop(l.pleaseInputAuthCaptcha());
          co_return;
        }
        if (!captchaId_) {
          co_await loadCaptcha(alive);
          if (!*alive || !mounted()) co_return;
        }
        if (!captchaId_) {
          stop(l.captchaLoadFailedRefresh());
          co_return;
        }
        answer.id = *captchaId_;
      } else if (turnstile_ && !siteKey_.isEmpty()) {
        const CaptchaViews* views = container_ ? container_->read(captchaViewsProvider) : nullptr;
        auto asked = askCaptcha(views, context(), WebCaptcha::turnstile, siteKey_);
        const std::optional<QString> token = co_await asked;
        if (!*alive || !mounted()) co_return;
        if (!token || token->isEmpty()) {
          stop(l.securityVerificationRequired());
          co_return;
        }
        answer.provider = account::RegisterCaptchaProvider::turnstile;
        answer.token = *token;
      }
    }
    try {
      if (!port_) throw std::runtime_error(l.cannotConnectApiHost().toStdString());
      auto call = port_->resetPassword(email_.text(), password_.text(), code_.text(), answer);
      co_await std::move(call);
      if (!*alive || !mounted()) co_return;
      banner(l.resetPasswordSuccess(), BannerLevel::success);
      submitting_ = false;
      if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->maybePop();
      co_return;
    } catch (...) {
      const QString message = formatPanelError(std::current_exception());
      if (!*alive || !mounted()) co_return;
      setState([&] { error_ = message; });
      if (localCaptcha_) rt::spawn(loadCaptcha(alive), QStringLiteral("reset captcha"));
    }
    safeSetState([this] { submitting_ = false; });
  }

  tk::ViewPtr buildForm(tk::BuildContext& ctx, bool desktop) {
    const AppLocalizations& l = texts();
    const double gap = desktop ? 16 : 14;
    tk::Views col;
    auto add = [&](tk::ViewPtr v) {
      if (!col.empty()) col.push_back(mk<tk::SizedBox>(-1, gap));
      col.push_back(std::move(v));
    };
    auto email = mk<AuthFormField>(&email_, l.email(), l.pleaseInputEmail());
    email->keyboardType = tk::TextInputType::email;
    email->autofocus = desktop;
    email->validator = [](const QString& t) -> std::optional<QString> {
      if (t.isEmpty()) return currentAppLocalizations().pleaseInputEmail();
      return std::nullopt;
    };
    add(email);
    add(authVerificationCodeField(&code_, l.emailVerificationCode(), &countdown_, sendingCode_, [this] { sendCode(); },
                                  [](const QString& t) -> std::optional<QString> {
                                    if (t.isEmpty()) return currentAppLocalizations().pleaseInputEmailCode();
                                    return std::nullopt;
                                  },
                                  tk::TextInputAction::next, {}));
    auto password = mk<AuthPasswordField>(&password_);
    password->label = l.newPassword();
    password->hint = l.pleaseInputNewPassword();
    password->emptyMessage = l.pleaseInputNewPassword();
    password->action = localCaptcha_ ? tk::TextInputAction::next : tk::TextInputAction::done;
    if (!localCaptcha_) password->onSubmitted = [this] { startReset(); };
    add(password);
    if (localCaptcha_) {
      auto code = mk<AuthFormField>(&captchaCode_, l.authCaptcha(), l.authCaptchaHint());
      code->maxLength = 5;
      code->action = tk::TextInputAction::done;
      code->onSubmitted = [this] { startReset(); };
      code->validator = [](const QString& t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return currentAppLocalizations().pleaseInputAuthCaptcha();
        return std::nullopt;
      };
      auto tile = mk<AuthCaptchaImageTile>(captchaImage_, [this] { rt::spawn(loadCaptcha(alive_), QStringLiteral("reset captcha")); });
      auto row = mk<tk::Row>(tk::Views{tk::Expanded(code), mk<tk::SizedBox>(8, -1), tile});
      row->crossAxisAlignment = tk::CrossAxisAlignment::end;
      add(row);
    }
    col.push_back(mk<tk::SizedBox>(-1, desktop ? 24 : 12));
    auto button = mk<AuthMainButton>(l.resetPassword(), authGlyphs::lock(), [this] { startReset(); });
    button->busy = submitting_;
    col.push_back(button);
    col.push_back(mk<tk::SizedBox>(-1, 18));
    col.push_back(authFooterRow(ctx, l.rememberPassword(), l.backToLogin(), [this] {
      if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->maybePop();
    }));
    return authForm(std::move(col), formKey_);
  }

  tk::ViewPtr buildPage(tk::BuildContext& ctx, bool mobile) {
    const AppLocalizations& l = texts();
    AuthPageParts parts;
    parts.emblem = authGlyphs::passwordBox();
    parts.panelTitle = l.retrievePassword();
    parts.title = l.retrievePassword();
    parts.subtitle = l.resetPasswordDesc();
    if (error_) parts.banner = mk<AuthFormErrorBanner>(*error_, authGlyphs::alertCircle());
    parts.form = buildForm(ctx, !mobile);
    parts.overlays.push_back(mk<AuthBackButton>(!mobile));
    return authPage(ctx, mobile, std::move(parts));
  }

  std::shared_ptr<tk::GlobalKey<tk::FormState>> formKey_ = tk::globalKey<tk::FormState>("reset form");
  tk::TextEditingController email_, code_, password_, captchaCode_;
  EmailCountdownController countdown_;
  bool submitting_ = false, sendingCode_ = false;
  std::optional<QString> error_;
  bool localCaptcha_ = false, turnstile_ = false, loaded_ = false, captchaLoading_ = false;
  QString siteKey_;
  std::optional<QString> captchaId_;
  std::optional<QByteArray> captchaImage_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ResetPasswordPage::createState() const { return std::make_unique<ResetPasswordPageState>(); }

}  // namespace ks::pages
