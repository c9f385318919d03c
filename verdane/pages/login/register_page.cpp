/*
 * Runs the registration page from the panel's settings to a signed-in user. Opening the page
 * starts two independent tasks: one loads the settings that shape the form, the other looks for an
 * invitation code in the clipboard. The form takes the spinner's place once the settings task has
 * ended, whether it succeeded or not. Submitting registers the account, stores the credentials,
 * signs in with them and hands over to the login completion; failures on the way end up in error_,
 * which the page shows as a banner. Work that outlives a frame holds the alive_ flag and tests it
 * before it touches the page.
 */
#include "verdane/pages/login/register_page.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/passport.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/captcha_slot.h"
#include "verdane/pages/login/email_countdown.h"
#include "verdane/pages/login/login_completion.h"
#include "verdane/pages/login/sign_in_port.h"
#include "verdane/pages/login/sign_in_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace ks::pages {

using tk::mk;
using account::RegisterCaptchaProvider;

namespace {
// A repeated key counts with its last value, as form decoding reads it.
QString lastValue(const QUrlQuery& q, const QString& key) {
  // FullyDecoded turns percent escapes into characters: "code=a&code=b%20c" gives "b c". A key
  // that is not there gives an empty string.
  const QStringList all = q.allQueryItemValues(key, QUrl::FullyDecoded);
  return all.isEmpty() ? QString() : all.last();
}

// An empty "code" hides a filled "invite": "code=&invite=X" gives nothing, "invite=X" gives "X".
std::optional<QString> codeOf(const QUrlQuery& q) {
  // "code" wins when present, even empty.
  const QString v = lastValue(q, q.hasQueryItem(QStringLiteral("code")) ? QStringLiteral("code") : QStringLiteral("invite"));
  return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

// In form encoding "+" means a space, which QUrlQuery does not translate. The replacement has to
// come before decoding, so that an escaped plus ("%2B") still ends up as a real plus.
QUrlQuery formQuery(QString text) {
  text.replace(QLatin1Char('+'), QLatin1Char(' '));
  return QUrlQuery(text);
}
}  // namespace

// Looks in the fragment first, since single-page sites keep their route there, and in the ordinary
// query second. "/#/register?code=AB12" splits at "#" into "/register?code=AB12" and at "?" into
// "code=AB12", giving "AB12". A bare "AB12" has no query and gives nothing, so plain clipboard
// text is not taken for a code.
std::optional<QString> extractInviteCode(const QString& text) {
  const QStringList pieces = text.split(QLatin1Char('#'));
  if (pieces.size() >= 2) {
    const QStringList parts = pieces[1].split(QLatin1Char('?'));
    if (parts.size() >= 2)
      if (auto c = codeOf(formQuery(parts[1]))) return c;
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || !url.hasQuery()) return std::nullopt;
  // The query is fetched still encoded because formQuery() must see the difference between "+" and
  // "%2B".
  return codeOf(formQuery(url.query(QUrl::FullyEncoded)));
}

std::optional<QString> validateRegisterEmail(const QString& text, const QStringList& suffixes,
                                             const std::optional<QString>& defaultSuffix) {
  if (text.isEmpty()) return texts().emailInput();
  if (suffixes.isEmpty()) {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    if (!pattern.match(text).hasMatch()) return texts().pleaseInputEmail();
    return std::nullopt;
  }
  QString name = text.trimmed();
  // The suffix is removed from the end first; the cut at the first "@" then also drops any other
  // domain.
  if (defaultSuffix && name.endsWith(*defaultSuffix)) name.chop(defaultSuffix->size());
  name = name.section(QLatin1Char('@'), 0, 0).trimmed();
  if (name.isEmpty()) return texts().emailInput();
  return std::nullopt;
}

// A value that is no array gives an empty list, which makes the page ask for a full address. Null
// and empty entries are dropped, and an entry of another type is kept as its JSON text.
QStringList whitelistSuffixes(const Json& value) {
  QStringList out;
  if (!value.is_array()) return out;
  for (const Json& v : value) {
    // The panel client already put "@" in front of each; the texts are taken as they come.
    const QString t = v.is_string() ? QString::fromStdString(v.get<std::string>()) : (v.is_null() ? QString() : QString::fromStdString(v.dump()));
    if (!t.isEmpty()) out << t;
  }
  return out;
}

namespace {

// Only a number equal to 1 switches an option on; true, the string "1" and a missing key (read as
// null) leave it off.
bool isOne(const Json& v) { return v.is_number() && v.get<double>() == 1; }

// Holds the form's contents and the panel's settings across rebuilds. The coroutines take alive_
// as a shared pointer by value, so the flag can still be read after this object is gone; it has to
// be tested before any member is used.
class RegisterPageState : public SignInPageState<RegisterPage> {
 public:
  // The services come first: initConfig() tests port_ before it first suspends.
  void initState() override {
    attachServices();
    rt::spawn(initConfig(alive_), QStringLiteral("registration settings"));
    rt::spawn(checkClipboardForInviteCode(alive_), QStringLiteral("invitation from the clipboard"));
  }
  void dispose() override {
    *alive_ = false;
    // Comes after alive_ is cleared, so that a callback arriving later finds the page closed and
    // leaves the countdown and the fields alone.
    countdown_.dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> tk::ViewPtr {
      return buildPage(c, ref.watch(isMobileViewProvider));
    });
  }

 private:

  // Makes sure there is an API base, then fetches the settings. The base is tested a second time
  // because loading the configuration can end without finding one.
  QCoro::Task<> initConfig(std::shared_ptr<bool> alive) {
    try {
      if (!port_) throw panel_error(texts().cannotConnectApiHost());
      if (!port_->hasApiBase()) {
        auto loading = port_->ensureOssConfigLoaded();
        co_await std::move(loading);
      }
      if (port_->hasApiBase()) {
        auto fetch = port_->fetchCommConfig();
        const Json map = co_await std::move(fetch);
        if (*alive && mounted()) updateConfigFromData(map);
      } else if (*alive && mounted()) {
        // The host check's own error is preferred, with the general message as a fallback when it
        // is blank.
        const QString host = port_->lastFailure().hostError.trimmed();
        setState([&] { error_ = host.isEmpty() ? texts().cannotConnectApiHost() : host; });
      }
    } catch (...) {
      const QString message = formatPanelError(std::current_exception());
      if (*alive && mounted()) setState([&] { error_ = message; });
    }
    // Reached after failures too, so the user gets the form with its default settings beneath the
    // error and not an endless spinner.
    if (*alive && mounted()) setState([this] { loading_ = false; });
  }

  static std::runtime_error panel_error(const QString& t) { return std::runtime_error(t.toStdString()); }

  void updateConfigFromData(const Json& map) {
    const account::RegisterCaptchaConfig captcha = account::resolveRegisterCaptcha(map);
    // The settings change in one step, so no frame shows a mix of old and new ones. A token from
    // the earlier captcha is dropped, and the measured slot width is cleared because it belongs to
    // the old suffixes.
    setState([&] {
      emailVerify_ = isOne(map.value("is_email_verify", Json(nullptr)));
      inviteForce_ = isOne(map.value("is_invite_force", Json(nullptr)));
      captcha_ = captcha;
      token_.reset();
      suffixes_ = whitelistSuffixes(map.value("email_whitelist_suffix", Json(nullptr)));
      suffix_ = suffixes_.isEmpty() ? std::nullopt : std::optional<QString>(suffixes_.front());
      slotWidth_.reset();
    });
    if (captcha.provider == RegisterCaptchaProvider::localImage) {
      std::weak_ptr<bool> alive = alive_;
      // The image is requested once the frame is done. The callback holds the flag weakly and
      // locks it first, since the page may have closed by then.
      rt::runAfterFrame([this, alive] {
        if (auto a = alive.lock(); a && *a) rt::spawn(loadCaptcha(a), QStringLiteral("registration captcha"));
      });
    }
  }

  // Serves the first load, a tap on the image and the reload after a failed registration. For
  // other captcha kinds it returns without doing anything.
  QCoro::Task<> loadCaptcha(std::shared_ptr<bool> alive) {
    if (captcha_.provider != RegisterCaptchaProvider::localImage || !port_) co_return;
    try {
      auto fetch = port_->fetchCaptcha();
      account::CaptchaImage image = co_await std::move(fetch);
      if (!*alive || !mounted()) co_return;
      // The id and the picture are replaced together, so the code the user reads always belongs to
      // the id that is sent. A failed load keeps the previous pair and only shows the error.
      setState([&] {
        captchaId_ = image.id;
        captchaImage_ = image.imageBytes;
      });
    } catch (...) {
      const QString message = formatPanelError(std::current_exception());
      safeSetState([&] { error_ = message; });
    }
  }

  QCoro::Task<> checkClipboardForInviteCode(std::shared_ptr<bool> alive) {
    try {
      auto read = tk::Clipboard::instance().getText();
      const std::optional<QString> held = co_await std::move(read);
      const QString text = held.value_or(QString()).trimmed();
      if (text.isEmpty()) co_return;
      const std::optional<QString> code = extractInviteCode(text);
      if (!code || code->isEmpty()) co_return;
      co_await rt::sleep(500);
      // The field is read again after the pause, so an invitation code typed in the meantime is
      // not overwritten.
      if (!*alive || !mounted() || !invite_.text().trimmed().isEmpty()) co_return;
      invite_.setText(*code);
      banner(texts().inviteCodeAutoFilled() + QStringLiteral(": ") + *code, BannerLevel::info);
    } catch (...) {
      // A clipboard failure is logged and not shown, since the user can still type the code.
      commonPrint().log(QStringLiteral("检查剪贴板失败: ") + currentExceptionText(), LogLevel::warning);
    }
  }

  QString resolvedEmail() const {
    if (suffixes_.isEmpty()) return email_.text().trimmed();
    const QString name = email_.text().section(QLatin1Char('@'), 0, 0).trimmed();
    return name.isEmpty() ? QString() : name + suffix_.value_or(suffixes_.front());
  }

  // A web captcha without a site key cannot be displayed, so no token is demanded for it; the
  // local image uses a code and an id instead of a token.
  bool needsToken() const {
    using P = RegisterCaptchaProvider;
    return (captcha_.provider == P::turnstile || captcha_.provider == P::recaptchaV2 || captcha_.provider == P::recaptchaV3) &&
           !captcha_.siteKey.isEmpty();
  }

  // The callbacks hold the flag weakly, and mounted() lets the sender find out whether the page is
  // still open. The address is worked out at this moment, so later edits to the field do not
  // affect a request under way.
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
    rt::spawn(sendAuthEmailVerificationCode(port_, &countdown_, resolvedEmail(), cb, texts().emailInput(), false),
              QStringLiteral("e-mail code"));
  }

  void startRegister() { rt::spawn(registerAccount(alive_), QStringLiteral("registration")); }

  // Goes through validation, the captcha token, the registration with storing the credentials, and
  // the sign-in. The page can close at each suspension, so the flag is tested again before the
  // state is used.
  QCoro::Task<> registerAccount(std::shared_ptr<bool> alive) {
    tk::FormState* form = formKey_->currentState();
    // submitting_ blocks a second start, which could come from the button as well as from the
    // keyboard action of the code field.
    if (submitting_ || !form || !form->validate()) co_return;
    const AppLocalizations& l = texts();
    const bool local = captcha_.provider == RegisterCaptchaProvider::localImage;
    // Without an id the typed code cannot be matched to a picture. This exit comes before
    // submitting_ is set, so it has nothing to undo.
    if (local && !captchaId_) {
      setState([&] { error_ = l.captchaLoadFailedRefresh(); });
      co_return;
    }
    setState([this] {
      submitting_ = true;
      error_.reset();
    });
    // For the exits after submitting_ was set: it clears the flag along with showing the message,
    // or the button would stay busy.
    auto stop = [&](const QString& message) {
      safeSetState([&] {
        submitting_ = false;
        error_ = message;
      });
    };
    QString token = token_.value_or(QString()).trimmed();
    const CaptchaViews* views = container_ ? container_->read(captchaViewsProvider) : nullptr;
    if (needsToken() && token.isEmpty()) {
      // This kind is solved in the view inside the form, so a missing token means the user has not
      // done it yet. The other kinds are asked for on the spot below.
      if (captcha_.provider == RegisterCaptchaProvider::recaptchaV2) {
        stop(l.securityVerificationRequired());
        co_return;
      }
      const WebCaptcha kind =
          captcha_.provider == RegisterCaptchaProvider::recaptchaV3 ? WebCaptcha::recaptchaV3 : WebCaptcha::turnstile;
      auto asked = askCaptcha(views, context(), kind, captcha_.siteKey);
      const std::optional<QString> got = co_await asked;
      if (!*alive || !mounted()) co_return;
      if (!got || got->isEmpty()) {
        stop(l.securityVerificationRequired());
        co_return;
      }
      token = *got;
      token_ = token;
    }
    // Copies are taken before the request, so edits made while it runs cannot make the stored
    // credentials or the sign-in differ from what was registered.
    const QString email = resolvedEmail();
    const QString password = password_.text();
    // Becomes true only after the registration and both writes. The sign-in stands outside this
    // try block, so its failure leaves the credentials stored and does not ask for a new captcha.
    bool stored = false;
    try {
      account::CaptchaAnswer answer;
      answer.provider = captcha_.provider;
      answer.token = token;
      if (local) {
        answer.code = captchaCode_.text().trimmed();
        answer.id = captchaId_.value_or(QString());
      }
      // The e-mail code is sent only if the panel asks for one; otherwise an empty string goes out
      // whatever the controller holds.
      auto call = port_->registerAccount(email, password, invite_.text(), emailVerify_ ? emailCode_.text() : QString(), answer);
      co_await std::move(call);
      auto e = port_->writeSecret(QStringLiteral("email"), email);
      co_await std::move(e);
      auto p = port_->writeSecret(QStringLiteral("password"), password);
      co_await std::move(p);
      stored = true;
    } catch (...) {
      // Also when only storing the credentials failed: the page stops with the error.
      const QString message = formatPanelError(std::current_exception());
      if (!*alive || !mounted()) co_return;
      // A captcha token is good for one request, so the next attempt has to get a new one.
      setState([&] {
        error_ = message;
        token_.reset();
      });
      // Fetches a new picture and id for the next attempt. It is spawned because C++ does not
      // allow co_await inside a catch handler.
      if (local) rt::spawn(loadCaptcha(alive), QStringLiteral("registration captcha"));
    }
    if (stored) {
      try {
        auto signIn = port_->login(email, password, {}, {}, {});
        co_await std::move(signIn);
        // Tested before context() is used for the completion, as the page may have closed during
        // the sign-in.
        if (!*alive || !mounted()) co_return;
        std::weak_ptr<bool> weak = alive;
        auto complete = completePanelLogin(&context(), [this, weak] {
          auto a = weak.lock();
          return a && *a && mounted();
        }, *container_, PanelLoginNavigation::resetStack);
        co_await std::move(complete);
      } catch (...) {
        const QString message = formatPanelError(std::current_exception());
        safeSetState([&] { error_ = message; });
      }
    }
    // The shared end of a finished and a failed attempt; it changes nothing if the page is gone.
    safeSetState([this] { submitting_ = false; });
  }

  // The menu is built from the current suffixes. Each entry captures its own copy of the text, so
  // a later change to the list cannot invalidate the callback.
  tk::ViewPtr suffixMenu() {
    std::vector<tessel::PopupMenuItemPtr> items;
    for (const QString& s : suffixes_) {
      auto item = std::make_shared<tessel::PopupMenuItem>();
      item->label = s;
      item->checked = suffix_ && *suffix_ == s;
      item->onTap = [this, s] { safeSetState([&] { suffix_ = s; }); };
      items.push_back(item);
    }
    return mk<tessel::PopupMenu>(items);
  }

  tk::ViewPtr buildForm(tk::BuildContext& ctx, bool desktop) {
    const AppLocalizations& l = texts();
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const double gap = desktop ? 16 : 14;
    tk::Views col;
    // Puts the gap before each field except the first, so optional fields can be left out without
    // leaving double gaps.
    auto add = [&](tk::ViewPtr v) {
      if (!col.empty()) col.push_back(mk<tk::SizedBox>(-1, gap));
      col.push_back(std::move(v));
    };
    const QStringList suffixes = suffixes_;
    const std::optional<QString> def = suffix_;
    auto email = mk<AuthFormField>(&email_, l.email(), suffixes.isEmpty() ? l.pleaseInputFullEmail() : l.emailInput());
    email->keyboardType = tk::TextInputType::email;
    email->autofocus = desktop;
    // The validator works on copies from this build; picking another suffix rebuilds the form and
    // with it the validator.
    email->validator = [suffixes, def](const QString& t) { return validateRegisterEmail(t, suffixes, def); };
    if (!suffixes.isEmpty()) {
      // Measured again only when the panel's suffixes change.
      if (!slotWidth_) slotWidth_ = authSuffixSlotWidth(ctx, suffixes);
      email->trailingWidth = *slotWidth_;
      email->trailing = mk<AuthEmailSuffixPicker>(&email_, suffix_.value_or(suffixes.front()), email->trailingWidth,
                                                  [this](tk::BuildContext&) { return suffixMenu(); });
      // The suffix is picked beside the field: a typed or pasted address leaves its name part.
      email->inputFormatters = {authUsernameFormatter()};
    }
    add(email);
    auto password = mk<AuthPasswordField>(&password_);
    password->action = tk::TextInputAction::next;
    password->minLength = 8;
    add(password);
    const bool force = inviteForce_;
    auto invite = mk<AuthFormField>(&invite_, force ? l.inviteCodeInputRequired() : l.inviteCodeInput(),
                                    force ? l.inviteCodeInputRequiredDesc() : l.inviteCodeInputDesc());
    // Whether the code is required is captured by value for this build; an optional invitation
    // passes even when empty.
    invite->validator = [force](const QString& t) -> std::optional<QString> {
      if (force && t.isEmpty()) return currentAppLocalizations().inviteCodeInputRequiredDesc();
      return std::nullopt;
    };
    add(invite);
    if (captcha_.provider == RegisterCaptchaProvider::localImage) {
      auto code = mk<AuthFormField>(&captchaCode_, l.registerCaptcha(), l.registerCaptchaHint());
      code->maxLength = 5;
      code->validator = [](const QString& t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return currentAppLocalizations().pleaseInputRegisterCaptcha();
        return std::nullopt;
      };
      auto tile = mk<AuthCaptchaImageTile>(captchaImage_, [this] { rt::spawn(loadCaptcha(alive_), QStringLiteral("registration captcha")); });
      auto row = mk<tk::Row>(tk::Views{tk::Expanded(code), mk<tk::SizedBox>(8, -1), tile});
      row->crossAxisAlignment = tk::CrossAxisAlignment::end;
      add(row);
    }
    // reCAPTCHA v3 is left out because it has no widget to solve in the form; its token is asked
    // for on submitting.
    const bool inlineCaptcha = (captcha_.provider == RegisterCaptchaProvider::turnstile ||
                                captcha_.provider == RegisterCaptchaProvider::recaptchaV2) &&
                               !captcha_.siteKey.isEmpty();
    const CaptchaViews* views = container_ ? container_->read(captchaViewsProvider) : nullptr;
    // Without an inline view the form shows no captcha here; for Turnstile, registerAccount() then
    // asks for the token itself.
    if (inlineCaptcha && views && views->inlineView) {
      const WebCaptcha kind = captcha_.provider == RegisterCaptchaProvider::turnstile ? WebCaptcha::turnstile : WebCaptcha::recaptchaV2;
      std::weak_ptr<bool> weak = alive_;
      // The token kept here is what registerAccount() looks for first, so a captcha already solved
      // in the form is not asked for again.
      auto view = views->inlineView(kind, captcha_.siteKey, [this, weak](QString t) {
        if (auto a = weak.lock(); a && *a) safeSetState([&] { token_ = t; });
      });
      auto box = mk<tk::SizedBox>(tk::kInfinity, kind == WebCaptcha::turnstile ? 72 : 78, view);
      if (desktop) {
        tk::TextStyle s = tessel::AppTextStyles::customOf(ctx, 15, 20, 500);
        s.color = scheme.onSurface.withAlphaScaled(0.9);
        auto c = mk<tk::Column>(tk::Views{mk<tk::Text>(l.securityVerification(), s), mk<tk::SizedBox>(-1, 6), box});
        c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
        add(c);
      } else {
        add(box);
      }
    }
    // The field and its send button appear only if the panel demands a verified address. The
    // keyboard's done action starts the registration just like the main button.
    if (emailVerify_) {
      add(authVerificationCodeField(&emailCode_, l.emailVerificationCode(), &countdown_, sendingCode_, [this] { sendCode(); },
                                    [](const QString& t) -> std::optional<QString> {
                                      if (t.isEmpty()) return currentAppLocalizations().pleaseInputEmailCode();
                                      return std::nullopt;
                                    },
                                    tk::TextInputAction::done, [this] { startRegister(); }));
    }
    col.push_back(mk<tk::SizedBox>(-1, desktop ? 16 : 12));
    auto button = mk<AuthMainButton>(l.register_(), authGlyphs::personAdd(), [this] { startRegister(); });
    // Follows submitting_, so the button shows the whole attempt, including the captcha and the
    // sign-in.
    button->busy = submitting_;
    button->look = AuthMainButton::registration();
    col.push_back(button);
    col.push_back(mk<tk::SizedBox>(-1, desktop ? 12 : 14));
    col.push_back(authFooterRow(ctx, l.alreadyHaveAccount(), l.backToLogin(), [this] {
      if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->maybePop();
    }));
    return authForm(std::move(col), formKey_);
  }

  tk::ViewPtr buildPage(tk::BuildContext& ctx, bool mobile) {
    const AppLocalizations& l = texts();
    AuthPageParts parts;
    parts.emblem = authGlyphs::personAdd();
    parts.panelTitle = l.createAccount();
    parts.title = l.createAccount();
    parts.subtitle = l.joinUs();
    parts.titleGap = 6;
    parts.subtitleGap = 14;
    if (error_) {
      auto b = mk<AuthFormErrorBanner>(*error_, authGlyphs::alertCircle());
      b->bottomMargin = 12;
      parts.banner = b;
    }
    // While the settings load, only the spinner is shown, since the fields to offer are not known
    // yet. The banner above does not depend on this.
    if (loading_) {
      const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
      auto spin = mk<tessel::ActivityIndicator>();
      spin->color = scheme.primary;
      tk::TextStyle s = tessel::AppTextStyles::customOf(ctx, 16, 22, 400);
      s.color = scheme.onSurfaceVariant;
      auto c = mk<tk::Column>(tk::Views{spin, mk<tk::SizedBox>(-1, 16), mk<tk::Text>(l.loadingConfig(), s)});
      c->mainAxisSize = tk::MainAxisSize::min;
      parts.centred = c;
    } else {
      parts.form = buildForm(ctx, !mobile);
    }
    parts.overlays.push_back(mk<AuthBackButton>(!mobile));
    return authPage(ctx, mobile, std::move(parts));
  }

  std::shared_ptr<tk::GlobalKey<tk::FormState>> formKey_ = tk::globalKey<tk::FormState>("register form");
  tk::TextEditingController email_, password_, invite_, emailCode_, captchaCode_;
  EmailCountdownController countdown_;
  bool submitting_ = false, sendingCode_ = false, loading_ = true;
  std::optional<QString> error_;
  bool emailVerify_ = false, inviteForce_ = false;
  account::RegisterCaptchaConfig captcha_;
  // Set by the inline view or by asking on submit; cleared by new settings and by a failed
  // registration.
  std::optional<QString> token_;
  // Empty until the first image has loaded, which registerAccount() takes as a reason to stop.
  std::optional<QString> captchaId_;
  std::optional<QByteArray> captchaImage_;
  QStringList suffixes_;
  std::optional<double> slotWidth_;  // the suffix slot's width for suffixes_
  // Empty as long as suffixes_ is empty; otherwise the first suffix until the user picks another.
  std::optional<QString> suffix_;
};

}  // namespace

std::unique_ptr<tk::StateBase> RegisterPage::createState() const { return std::make_unique<RegisterPageState>(); }

}  // namespace ks::pages
