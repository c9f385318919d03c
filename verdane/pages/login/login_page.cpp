/*
 * Runs the sign-in page: it checks that the API host can be reached, finds out which captcha the
 * panel wants, and signs the user in. The host check starts with the page and repeats on a growing
 * pause until it succeeds or the retries run out; each success reloads the captcha settings, which
 * decide the fields the form shows. login() goes through host, captcha and credentials in that
 * order, then hands over to completePanelLogin(). These flows share error_, the banner's text, and
 * configError_ records which text came from the host check.
 */
#include "verdane/pages/login/login_page.h"
#include "platform/base/errors.h"
#include "platform/base/throw_stacks.h"
#include "platform/base/logger.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/wrap.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/passport.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/captcha_slot.h"
#include "verdane/pages/login/login_completion.h"
#include "verdane/pages/login/login_toolbar.h"
#include "verdane/pages/login/sign_in_port.h"
#include "verdane/pages/login/sign_in_state.h"
#include "verdane/providers/runtime_state.h"

#include <QDate>

#include <algorithm>

namespace ks::pages {

using tk::mk;

// Doubles the pause from 2 s up to 32 s: counts 0 to 4 give 2, 4, 8, 16 and 32, and count 5 would
// give 64 but is cut to 32. The inner clamp keeps the shift within 0 to 8, so a negative or huge
// count cannot make it undefined or overflow.
int loginRetryPauseSeconds(int count) { return std::clamp(2 << std::clamp(count, 0, 8), 2, 32); }

namespace {

// Automatic retries after the first failed check. Their pauses add up to 2 + 4 + 8 + 16 + 32 = 62
// s, plus the time the checks take.
constexpr int kMaxRetries = 5;

// The coroutines here take the alive flag by value and test it after a wait before touching
// members, since the page can close while they are suspended. A new co_await needs the same test
// after it.
class LoginPageState : public SignInPageState<LoginPage> {
 public:
  void initState() override {
    attachServices();
    if (port_) listener_ = port_->listen([this] { onRemoteConfigChanged(); });
    syncOssUiFromService();
    rt::spawn(prefillSavedCredentials(alive_), QStringLiteral("saved credentials"));
    try {
      // Silent, so a first failure shows the retry pill but no banner. The automatic retries that
      // follow are not silent and do put up the message.
      loadOssConfig(false, true);
    } catch (...) {
      error_ = texts().initFailedWithError(formatPanelError(std::current_exception()));
    }
  }

  void dispose() override {
    *alive_ = false;
    if (port_ && listener_) port_->unlisten(listener_);
    cancelAutoRetry(true);
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // The Consumer watches the mobile-view provider, so the page is rebuilt when the layout
    // switches between mobile and desktop.
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> tk::ViewPtr {
      return buildPage(c, ref.watch(isMobileViewProvider));
    });
  }

 private:

  // Remote configuration

  void syncOssUiFromService() {
    // Runs from initState, before the first build, so the fields are changed without setState.
    if (port_ && port_->isHostReady()) {
      markHostProbeSucceeded();
      rt::spawn(loadLoginCaptchaConfig(alive_), QStringLiteral("login captcha settings"));
    }
  }

  void onRemoteConfigChanged() {
    // A notification counts as a successful probe only when there is a configuration and the host
    // is ready; others are ignored.
    if (!live() || !port_ || !port_->remoteConfig() || !port_->isHostReady()) return;
    setState([this] { markHostProbeSucceeded(); });
    rt::spawn(loadLoginCaptchaConfig(alive_), QStringLiteral("login captcha settings"));
  }

  rt::Future<void> loadOssConfig(bool manual, bool silent) {
    // An automatic call joins the check already running instead of starting a second one. A manual
    // call always starts its own.
    if (!manual && running_ && !running_->isDone()) return *running_;
    rt::Future<void> f = rt::toFuture(loadOssConfigImpl(manual, silent, alive_));
    running_ = f;
    return f;
  }

  QCoro::Task<> loadOssConfigImpl(bool manual, bool silent, std::shared_ptr<bool> alive) {
    // Each call takes a new number. An older check that ends later finds that its number no longer
    // matches and leaves the page alone.
    const int generation = ++generation_;
    if (manual) {
      retryTimer_.cancel();
      // A manual try gets the full set of retries again, starting from the shortest pause.
      retryCount_ = 0;
      autoRetry_ = false;
      countdown_.reset();
    }
    if (!port_) co_return;
    // At start-up with the host already ready there is no need to block on a check; the
    // configuration is refreshed in the background.
    if (silent && !manual && port_->isHostReady()) {
      markHostProbeSucceeded();
      rt::spawn(port_->refreshRemoteConfigSilently(), QStringLiteral("remote configuration refresh"));
      rt::spawn(loadLoginCaptchaConfig(alive), QStringLiteral("login captcha settings"));
      co_return;
    }
    safeSetState([&] {
      configLoading_ = true;
      // A silent check leaves a message that is already on screen.
      if (!silent || manual) error_.reset();
      if (manual) configFailed_ = true;
    });
    std::exception_ptr failure;
    bool ok = false;
    try {
      auto check = port_->checkAvailability(true);
      ok = co_await std::move(check);
    } catch (...) {
      failure = std::current_exception();
    }
    if (*alive && mounted() && generation == generation_) {
      // A failed check is ignored if the host is ready by now, since the configuration listener
      // may have brought it up during the wait.
      if ((failure || !ok) && !port_->isHostReady()) {
        // A check can fail by throwing or by returning false. In the second case the text is built
        // from the port's last failure.
        const QString message = failure ? formatPanelError(failure) : errorMessage();
        setState([&] {
          if (!silent) {
            // Both fields get the same text, which is how markHostProbeSucceeded() later
            // recognises the message as its own.
            error_ = message;
            configError_ = message;
          }
          configFailed_ = true;
        });
        scheduleRetry();
      } else {
        setState([this] {
          markHostProbeSucceeded();
          error_.reset();
        });
        rt::spawn(loadLoginCaptchaConfig(alive), QStringLiteral("login captcha settings"));
      }
    }
    // After a failure this is what ends the loading state; after a success
    // markHostProbeSucceeded() has already done so.
    if (*alive && mounted() && generation == generation_) setState([this] { configLoading_ = false; });
  }

  void scheduleRetry() {
    if (!live()) return;
    retryTimer_.cancel();
    // The first failure comes here with count 0 and waits 2 s, the fifth with count 4 and waits 32
    // s. The sixth arrives with count 5 and ends the automatic retries.
    if (retryCount_ >= kMaxRetries) {
      setState([this] {
        autoRetry_ = false;
        const QString base = error_.value_or(texts().loadingFailed());
        error_ = base + QStringLiteral("\n") + texts().maxRetriesReached();
        // Kept equal to the lengthened message; otherwise a later success would not recognise it
        // and the banner would stay.
        configError_ = error_;
        countdown_.reset();
      });
      return;
    }
    const int pause = loginRetryPauseSeconds(retryCount_);
    setState([this, pause] {
      // Raised after the pause is worked out and before the wait, so the pill names the retry
      // being waited for: 1 of 5 during the first pause.
      ++retryCount_;
      autoRetry_ = true;
      countdown_ = pause;
    });
    std::weak_ptr<bool> alive = alive_;
    // Ticks once a second. The weak pointer lets the callback notice a closed page without keeping
    // the flag alive.
    retryTimer_ = rt::Timer::periodic(1000, [this, alive] {
      auto a = alive.lock();
      // Cancelling and a successful probe both clear autoRetry_, which stops the timer here as
      // well.
      if (!a || !*a || !mounted() || !autoRetry_) {
        retryTimer_.cancel();
        return;
      }
      // A pause of 2 goes to 1 on the first tick and starts the check on the second, so it lasts
      // two ticks.
      if (countdown_.value_or(0) <= 1) {
        retryTimer_.cancel();
        setState([this] { countdown_.reset(); });
        // Not manual, so retryCount_ survives and the next pause is longer.
        loadOssConfig(false, false);
        return;
      }
      setState([this] { countdown_ = *countdown_ - 1; });
    });
  }

  void retryOssConfig() {
    // While a check is running a tap has no effect.
    if (configLoading_) return;
    if (autoRetry_) cancelAutoRetry(false);
    loadOssConfig(true, false);
  }

  void cancelAutoRetry(bool fromDispose) {
    retryTimer_.cancel();
    // While the page is closing the fields are written directly, because a rebuild must no longer
    // be asked for.
    if (fromDispose) {
      countdown_.reset();
      autoRetry_ = false;
      return;
    }
    safeSetState([this] {
      countdown_.reset();
      autoRetry_ = false;
    });
  }

  // Clears only a configuration error; a sign-in error stays.
  void markHostProbeSucceeded() {
    // Compares the texts: if a rejected password replaced the host message in the banner, the two
    // differ and the banner stays. setState is left to the caller.
    if (error_ && configError_ && *error_ == *configError_) error_.reset();
    configError_.reset();
    retryTimer_.cancel();
    countdown_.reset();
    autoRetry_ = false;
    configFailed_ = false;
    configLoading_ = false;
    // The next outage starts again with a pause of 2 s.
    retryCount_ = 0;
  }

  // Builds a headline from the kind of failure and adds one line of detail. For an unknown kind
  // the configuration text is preferred, and the host text is used when that is blank.
  QString errorMessage() const {
    const ConfigFailure f = port_ ? port_->lastFailure() : ConfigFailure{};
    QString headline, detail;
    if (f.kind == QLatin1String("CONFIG_ERROR")) {
      headline = texts().cannotGetConfig();
      detail = f.configError;
    } else if (f.kind == QLatin1String("API_HOST_ERROR")) {
      headline = texts().cannotConnectApiHost();
      detail = f.hostError;
    } else {
      headline = texts().cannotGetConfigError();
      detail = f.configError.trimmed().isEmpty() ? f.hostError : f.configError;
    }
    // Trimmed before the cut so that a leading line break does not yield an empty first line: "\n
    // timed out \nmore" becomes "timed out".
    detail = detail.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    return detail.isEmpty() ? headline : headline + QStringLiteral("\n") + detail;
  }

  tessel::GlyphPtr errorIcon() const {
    const QString kind = port_ ? port_->lastFailure().kind : QString();
    if (kind == QLatin1String("CONFIG_ERROR")) return authGlyphs::gear();
    if (kind == QLatin1String("API_HOST_ERROR")) return authGlyphs::cloudOff();
    return authGlyphs::alertCircle();
  }

  // Captcha

  void applyComm(const Json& map) {
    // A missing key is read as JSON null, so settings without these entries take the same path as
    // ones with null values.
    imageCaptcha_ = account::panelFlagEnabled(map.value("enable_login_local_captcha", Json(nullptr)));
    turnstile_ = account::panelFlagEnabled(map.value("enable_login_turnstile", Json(nullptr)));
    siteKey_ = account::panelSettingText(map.value("turnstile_site_key", Json(nullptr))).trimmed();
    // Without the image captcha its id and picture are dropped, so a leftover id does not outlive
    // the setting.
    if (!imageCaptcha_) {
      captchaId_.reset();
      captchaImage_.reset();
    }
  }

  QCoro::Task<> loadLoginCaptchaConfig(std::shared_ptr<bool> alive) {
    if (!port_) co_return;
    if (!port_->isPpanel(false)) {
      // For other panels the captcha is switched off. The page is rebuilt only if one of the two
      // was on.
      if (imageCaptcha_ || turnstile_)
        safeSetState([this] {
          imageCaptcha_ = turnstile_ = false;
          siteKey_.clear();
          captchaId_.reset();
          captchaImage_.reset();
        });
      co_return;
    }
    try {
      // Cached settings are applied first, so a captcha field can appear before the network
      // answers; the fetched settings then replace them.
      if (auto cached = port_->cachedPpanelComm(); cached && live()) {
        setState([&] { applyComm(*cached); });
        if (imageCaptcha_) rt::spawn(loadCaptcha(alive), QStringLiteral("login captcha"));
      }
      port_->dropCommConfigLacking(QStringLiteral("enable_login_local_captcha"));
      auto fetch = port_->fetchCommConfig();
      const Json map = co_await std::move(fetch);
      if (!*alive || !mounted()) co_return;
      setState([&] { applyComm(map); });
      if (imageCaptcha_) co_await loadCaptcha(alive);
    } catch (...) {
      // A failure is only logged and the flags keep their last values. If both are off, login()
      // loads the settings again before it sends anything.
      commonPrint().log(QStringLiteral("loadLoginCaptchaConfig failed: ") + currentExceptionText() + QStringLiteral("\n") +
                            failureStackTrace(std::current_exception()),
                        LogLevel::warning);
    }
  }

  QCoro::Task<> loadCaptcha(std::shared_ptr<bool> alive) {
    return loadImageCaptcha(std::move(alive), captchaId_, captchaImage_, captchaLoading_, captcha_, error_);
  }

  // Sign-in

  QCoro::Task<> prefillSavedCredentials(std::shared_ptr<bool> alive) {
    if (!port_) co_return;
    try {
      const QString email = port_->readSecret(QStringLiteral("email")).value_or(QString()).trimmed();
      // The password as it was typed: outer blanks may belong to it.
      const QString password = port_->readSecret(QStringLiteral("password")).value_or(QString());
      if (!*alive || !mounted()) co_return;
      // A missing entry and an empty one are treated alike: the field is not touched.
      if (!email.isEmpty()) email_.setText(email);
      if (!password.isEmpty()) password_.setText(password);
    } catch (...) {
      // A damaged entry leaves the field empty.
    }
    co_return;
  }

  void startLogin() { rt::spawn(login(alive_), QStringLiteral("sign-in")); }

  // Three stages, each with its own catch: reach the host, obtain the captcha answer, then sign in
  // and complete. A failed stage shows its message and ends the attempt, so the credentials are
  // not sent unless the first two went through.
  QCoro::Task<> login(std::shared_ptr<bool> alive) {
    tk::FormState* form = formKey_->currentState();
    // The button and the fields' submit action both lead here. signingIn_ is set before the first
    // wait, so a second tap during an attempt returns at once.
    if (signingIn_ || !form || !form->validate()) co_return;
    setState([this] {
      signingIn_ = true;
      error_.reset();
    });
    // Shows the message and releases the button. An exit before the sign-in request must call this
    // unless the page is gone, or the button would stay busy.
    auto fail = [&](const QString& message) {
      safeSetState([&] {
        error_ = message;
        signingIn_ = false;
      });
    };
    try {
      if (!port_) throw std::runtime_error(texts().cannotConnectApiHost().toStdString());
      // A known API base is enough to go on; the host is checked only when there is none.
      if (!port_->hasApiBase()) {
        auto check = port_->checkAvailability(false);
        const bool ok = co_await std::move(check);
        if (!ok) throw panelMessage(texts().cannotConnectApiHost());
      }
    } catch (...) {
      if (!*alive || !mounted()) co_return;
      fail(formatPanelError(std::current_exception()));
      // Fetches a new captcha, so the next attempt does not depend on the one shown during this
      // failure.
      if (imageCaptcha_) rt::spawn(loadCaptcha(alive), QStringLiteral("login captcha"));
      co_return;
    }
    QString captcha, captchaId, cfToken;
    try {
      if (port_->isPpanel(false)) {
        // Both flags off may just mean that the settings have not arrived yet, so they are loaded
        // and awaited. If that turns the image captcha on, its text is still empty and the attempt
        // ends below with the request to fill it in, the field now being visible.
        if (!imageCaptcha_ && !turnstile_) {
          co_await loadLoginCaptchaConfig(alive);
          if (!*alive || !mounted()) co_return;
        }
        // When the panel asks for both kinds, the image captcha is used and the web one is not
        // opened.
        if (imageCaptcha_) {
          captcha = captcha_.text().trimmed();
          if (captcha.isEmpty()) {
            fail(texts().pleaseInputAuthCaptcha());
            co_return;
          }
          if (!captchaId_) {
            co_await loadCaptcha(alive);
            if (!*alive || !mounted()) co_return;
          }
          // Still no id after one more load: the text cannot be matched to a picture, so the
          // attempt stops.
          if (!captchaId_) {
            fail(texts().captchaLoadFailedRefresh());
            co_return;
          }
          captchaId = *captchaId_;
        } else if (turnstile_ && !siteKey_.isEmpty()) {
          const CaptchaViews* views = container_ ? container_->read(captchaViewsProvider) : nullptr;
          auto asked = askCaptcha(views, context(), WebCaptcha::turnstile, siteKey_);
          const std::optional<QString> token = co_await asked;
          if (!*alive || !mounted()) co_return;
          // No token and an empty token both count as a verification that was not completed.
          if (!token || token->isEmpty()) {
            fail(texts().securityVerificationRequired());
            co_return;
          }
          cfToken = *token;
        }
      }
    } catch (...) {
      fail(formatPanelError(std::current_exception()));
      co_return;
    }
    try {
      // The texts as typed: the client trims the address and checks both.
      const QString email = email_.text();
      const QString password = password_.text();
      // The captcha values that do not apply stay empty strings.
      auto signIn = port_->login(email, password, captcha, captchaId, cfToken);
      co_await std::move(signIn);
      try {
        // Stored before the page is checked, so closing the page during the sign-in does not lose
        // the credentials.
        auto e = port_->writeSecret(QStringLiteral("email"), email);
        co_await std::move(e);
        auto p = port_->writeSecret(QStringLiteral("password"), password);
        co_await std::move(p);
      } catch (...) {
        // The silent re-login then asks again; the session itself is good.
      }
      if (!*alive || !mounted()) co_return;
      // Lets the completion ask whether the page is still shown without extending the flag's life.
      std::weak_ptr<bool> weak = alive;
      auto complete = completePanelLogin(&context(), [this, weak] {
        auto a = weak.lock();
        return a && *a && mounted();
      }, *container_);
      // Awaited inside the try, so a failure of the completion shows in the banner like a refused
      // sign-in.
      co_await std::move(complete);
    } catch (...) {
      if (!*alive || !mounted()) co_return;
      const QString message = formatPanelError(std::current_exception());
      setState([&] { error_ = message; });
      if (imageCaptcha_) rt::spawn(loadCaptcha(alive), QStringLiteral("login captcha"));
    }
    // Success and the catch above both arrive here, so the button is released in one place.
    safeSetState([this] { signingIn_ = false; });
  }

  static std::runtime_error panelMessage(const QString& text) { return std::runtime_error(text.toStdString()); }

  // Views

  tk::ViewPtr buildForm(tk::BuildContext& ctx, bool desktop) {
    const AppLocalizations& l = texts();
    const double gap = desktop ? 16 : 14;
    tk::Views col;
    auto email = mk<AuthFormField>(&email_, l.email(), l.pleaseInputYourEmail());
    email->keyboardType = tk::TextInputType::email;
    email->action = tk::TextInputAction::next;
    // On mobile, focusing the field at once would bring up the on-screen keyboard over the page.
    email->autofocus = desktop;
    // Captures nothing and looks the text up when it runs, so the message follows the language in
    // use at that moment.
    email->validator = [](const QString& t) -> std::optional<QString> {
      if (t.isEmpty()) return currentAppLocalizations().pleaseInputEmail();
      return std::nullopt;
    };
    col.push_back(email);
    col.push_back(mk<tk::SizedBox>(-1, gap));
    auto password = mk<AuthPasswordField>(&password_);
    // With an image captcha the password is not the last field, so its key moves on and the code
    // field submits; without one the password submits.
    password->action = imageCaptcha_ ? tk::TextInputAction::next : tk::TextInputAction::done;
    if (!imageCaptcha_) password->onSubmitted = [this] { startLogin(); };
    col.push_back(password);
    if (imageCaptcha_) {
      col.push_back(mk<tk::SizedBox>(-1, gap));
      auto code = mk<AuthFormField>(&captcha_, l.authCaptcha(), l.authCaptchaHint());
      code->action = tk::TextInputAction::done;
      code->onSubmitted = [this] { startLogin(); };
      code->maxLength = 5;
      code->validator = [](const QString& t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return currentAppLocalizations().pleaseInputAuthCaptcha();
        return std::nullopt;
      };
      auto tile = mk<AuthCaptchaImageTile>(captchaImage_, [this] { rt::spawn(loadCaptcha(alive_), QStringLiteral("login captcha")); });
      auto row = mk<tk::Row>(tk::Views{tk::Expanded(code), mk<tk::SizedBox>(8, -1), tile});
      row->crossAxisAlignment = tk::CrossAxisAlignment::end;
      col.push_back(row);
    }
    col.push_back(mk<tk::SizedBox>(-1, desktop ? 24 : 12));
    std::shared_ptr<AuthMainButton> button;
    // Three states: signing in, waiting for a first API base, and ready. A running check blocks
    // the button only while no API base is known; with one, the user can sign in during it.
    if (signingIn_) {
      button = mk<AuthMainButton>(l.login(), nullptr, nullptr);
      button->busy = true;
    } else if (configLoading_ && port_ && !port_->hasApiBase()) {
      button = mk<AuthMainButton>(l.login(), nullptr, nullptr);
      button->busy = true;
      button->busyLabel = l.loadingConfig();
    } else {
      button = mk<AuthMainButton>(l.login(), authGlyphs::signIn(), [this] { startLogin(); });
    }
    col.push_back(button);
    col.push_back(mk<tk::SizedBox>(-1, 15));
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    auto link = [&](const QString& label, tessel::GlyphPtr glyph, std::function<void()> onPressed) {
      auto b = mk<tessel::TextButton>(mk<tk::Text>(label), std::move(onPressed));
      auto i = mk<tessel::GlyphIcon>(std::move(glyph));
      i->size = 18;
      i->color = scheme.primary;
      b->icon = i;
      return b;
    };
    // At the two ends of one line; where the language's texts do not fit side by side (Spanish
    // on a narrow window) the second goes under the first.
    auto links = mk<tk::Wrap>(tk::Views{
        link(l.registerAccount(), authGlyphs::personAdd(), [this] { pushNamed(QStringLiteral("/register")); }),
        link(l.forgotPassword(), authGlyphs::question(), [this] { pushNamed(QStringLiteral("/reset_password")); })});
    links->alignment = tk::WrapAlignment::spaceBetween;
    col.push_back(links);
    return authForm(std::move(col), formKey_);
  }

  void pushNamed(const QString& name) {
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pushNamed(name);
  }

  tk::ViewPtr buildTopRight(tk::BuildContext& ctx) {
    // Nothing to show: buildPage() then adds no overlay and leaves the form's top distance alone.
    if (!configLoading_ && !configFailed_) return nullptr;
    const AppLocalizations& l = texts();
    tk::Views row;
    // The pill needs a running countdown. Once the retries are used up, or while the check itself
    // runs, only the control beside it is left.
    if (configFailed_ && autoRetry_ && countdown_) {
      auto spin = mk<tessel::ActivityIndicator>();
      spin->size = 14;
      spin->color = tk::colors::white;
      tk::TextStyle s = tessel::AppTextStyles::customOf(ctx, 12, 16, 500);
      s.color = tk::colors::white;
      auto text = mk<tk::Text>(l.pleaseWaitSeconds(*countdown_) + QStringLiteral(" · ") + l.retryWithCount(retryCount_, kMaxRetries), s);
      tk::BoxDecoration deco;
      deco.color = tk::Color{0.45, 0, 0, 0};
      deco.borderRadius = tk::BorderRadius::circular(16);
      tk::SemanticsConfiguration sc;
      // A live region has screen readers announce the changing text without it being focused.
      sc.isLiveRegion = true;
      auto pill = mk<tk::DecoratedBox>(deco, mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 8),
                                                             mk<tk::Row>(tk::Views{spin, mk<tk::SizedBox>(8, -1), text})));
      row.push_back(mk<tk::Semantics>(sc, pill));
      row.push_back(mk<tk::SizedBox>(8, -1));
    }
    if (configLoading_) {
      // The control gets no handler while a check is running.
      row.push_back(mk<AuthOssRetryControl>(nullptr, QString()));
    } else {
      row.push_back(mk<AuthOssRetryControl>([this] { retryOssConfig(); },
                                            autoRetry_ ? l.cancelAutoRetryAndRetryNow() : l.tryAgainGetConfig()));
    }
    auto r = mk<tk::Row>(row);
    // Keeps the row as narrow as its contents, so it stays in its corner.
    r->mainAxisSize = tk::MainAxisSize::min;
    return tk::Positioned(tk::PositionedArgs{{}, 16, 16, {}, {}, {}}, r);
  }

  // The year is read once per process, so the line never changes under an open page.
  static int copyrightYear() {
    static const int year = QDate::currentDate().year();
    return year;
  }
  tk::ViewPtr footerLine(tk::BuildContext& ctx, const AppLocalizations& l) {
    tk::TextStyle s = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1);
    s.color = tessel::Theme::of(ctx)->colorScheme()->onSurfaceVariant;
    auto line = mk<tk::Text>(l.copyrightLine(copyrightYear()), s);
    line->textAlign = tk::TextAlign::center;
    return line;
  }

  tk::ViewPtr buildPage(tk::BuildContext& ctx, bool mobile) {
    const AppLocalizations& l = texts();
    AuthPageParts parts;
    parts.emblem = authGlyphs::shield();
    parts.panelTitle = QStringLiteral("Kestrova");
    parts.title = l.login();
    parts.subtitle = l.welcomeBackPleaseLoginYourAccount();
    parts.brandTitle = true;
    parts.brandSubtitle = l.joinUs();
    if (error_) {
      auto banner = mk<AuthFormErrorBanner>(*error_, errorIcon());
      if (port_) {
        const ConfigFailure f = port_->lastFailure();
        // The last configuration or host failure is offered under any error it has a text for.
        banner->detail = configErrorDetail(f.kind, f.configError, f.hostError);
      }
      parts.banner = banner;
    }
    parts.form = buildForm(ctx, !mobile);
    parts.footer = footerLine(ctx, l);
    parts.overlays.push_back(tk::Positioned(tk::PositionedArgs{16, 16, {}, {}, {}, {}}, mk<LoginPageToolbar>(!mobile)));
    if (auto tr = buildTopRight(ctx)) {
      parts.overlays.push_back(tr);
      parts.formTop = 72;  // below the retry pill and button
    }
    return authPage(ctx, mobile, std::move(parts));
  }

  // 0 means that no listener is registered, and dispose() then skips the removal.
  int listener_ = 0;
  // Links the form built in buildForm() with login(), which reaches its validators through this
  // key.
  std::shared_ptr<tk::GlobalKey<tk::FormState>> formKey_ = tk::globalKey<tk::FormState>("login form");
  tk::TextEditingController email_, password_, captcha_;
  bool signingIn_ = false;
  bool configLoading_ = false;
  bool configFailed_ = false;
  // The latest check. It is kept after it ends, hence the isDone() test before it is joined.
  std::optional<rt::Future<void>> running_;
  int generation_ = 0;
  std::optional<QString> error_;
  // The last message of the host check, kept to tell it from a sign-in error in error_.
  std::optional<QString> configError_;
  bool imageCaptcha_ = false, turnstile_ = false;
  QString siteKey_;
  // Empty until a captcha has been loaded; sent together with the typed text.
  std::optional<QString> captchaId_;
  std::optional<QByteArray> captchaImage_;
  bool captchaLoading_ = false;
  // Runs from 0 to kMaxRetries and goes back to 0 on a successful probe or a manual try.
  int retryCount_ = 0;
  bool autoRetry_ = false;
  // Seconds left before the next automatic check; empty when none is being waited for.
  std::optional<int> countdown_;
  rt::Timer retryTimer_;
};

}  // namespace

std::unique_ptr<tk::StateBase> LoginPage::createState() const { return std::make_unique<LoginPageState>(); }

}  // namespace ks::pages
