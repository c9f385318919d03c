/*
 * Lets a test script the answers a sign-in page gets and then read back what the page asked for.
 * SignInHarness passes its fakes to the page as provider overrides, so a call from the page lands
 * in FakeSignIn, which in most methods logs it, waits if the test holds that name, and then throws
 * the scripted error or answers. Errors and answers are read after the wait, so a test can hold a
 * call, change the outcome and release it. Fill the fields first, then call start(), act on the
 * tester, settle and inspect.
 */
#pragma once
// What the sign-in page tests share: a scripted sign-in port (answers, failures, held calls and
// the calls it saw), a recorder of banners, fake captcha views, and a harness that pumps a page
// on the kit root with "/home", "/register" and "/reset_password" as named routes.
#include "tests/support/fake_web_platform.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/common/panel/api_service.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/captcha_slot.h"
#include "verdane/pages/login/sign_in_port.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/state_global.h"

#include "../../ui/app_harness.h"

#include <QMap>
#include <QStringList>
#include <memory>
#include <ostream>

// Readable failures of QString comparisons.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo through argument-dependent lookup, so these overloads have to stay in
// the global namespace, where Qt declares its string types.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

namespace ks::pages::testing {

// Calls wait while `held` names them, until release().
class FakeSignIn : public SignInPort {
 public:
  // Setting this tells nobody; call notify() afterwards when listeners should see the change.
  std::optional<RemoteConfig> remote;
  bool hostReady = true;
  bool apiBase = true;
  ConfigFailure failure;
  bool availability = true;
  int availabilityChecks = 0;
  bool ppanel = false;
  Json comm = Json::object();
  std::optional<QString> commError;  // the panel's settings cannot be read
  std::optional<QString> loginError;
  std::optional<QString> registerError;
  std::optional<QString> resetError;
  std::optional<QString> sendCodeError;
  std::optional<QString> captchaError;
  // Thrown as a StateError, unlike the panel errors above, which arrive as a MessageError.
  std::optional<QString> writeError;  // every secret write fails with it
  bool restoreThrows = false;
  QString storedToken;
  QMap<QString, QString> secrets;
  // An entry is added before the call waits, so a held call is already listed here while it has no
  // result yet.
  QStringList calls;
  // Takes the bare names "check", "comm", "login", "register", "reset", "code", "restore" and
  // "clear session", without the arguments that `calls` shows. Captcha, password change and
  // renewal never wait, so naming them here has no effect.
  QStringList held;
  int renewals = 0;

  std::optional<RemoteConfig> remoteConfig() const override { return remote; }
  // Ids start at 1 and are not reused after unlisten(), so a stale id cannot remove a later
  // listener.
  int listen(std::function<void()> fn) override {
    listeners[++nextId] = std::move(fn);
    return nextId;
  }
  void unlisten(int id) override { listeners.erase(id); }
  // Runs over a copy because a listener may add or remove listeners while it runs, which could
  // invalidate the iteration over the map itself. One that is removed during the round is still
  // called from the copy.
  void notify() {
    auto copy = listeners;
    for (auto& [id, fn] : copy) fn();
  }
  bool isHostReady() const override { return hostReady; }
  bool hasApiBase() const override { return apiBase; }
  ConfigFailure lastFailure() const override { return failure; }
  // `force` is logged as a number, so a forced check reads "check 1". `availability` is read after
  // the wait, so a value set while the call is held is the one returned.
  QCoro::Task<bool> checkAvailability(bool force) override {
    ++availabilityChecks;
    calls << QStringLiteral("check %1").arg(force);
    co_await wait(QStringLiteral("check"));
    const bool out = availability;
    co_return out;
  }
  QCoro::Task<> refreshRemoteConfigSilently() override { co_return; }
  QCoro::Task<> ensureOssConfigLoaded() override { co_return; }
  bool isPpanel(bool) const override { return ppanel; }
  std::optional<Json> cachedPpanelComm() const override { return std::nullopt; }
  void dropCommConfigLacking(const QString&) override {}
  QCoro::Task<Json> fetchCommConfig() override {
    calls << QStringLiteral("comm");
    co_await wait(QStringLiteral("comm"));
    if (commError) throw panel::MessageError(*commError);
    // Copied to a local first: returning the member itself could move it out under g++ 12 and
    // leave nothing for the next fetch.
    Json out = comm;
    co_return out;
  }
  // The number goes up only on success, so the images are "cap1", "cap2" and so on, and a failed
  // fetch leaves no gap. A test can tell a reloaded captcha from the old one by its id.
  QCoro::Task<account::CaptchaImage> fetchCaptcha() override {
    calls << QStringLiteral("captcha");
    if (captchaError) throw panel::MessageError(*captchaError);
    account::CaptchaImage image;
    image.id = QStringLiteral("cap%1").arg(++captchas);
    co_return image;
  }
  // Derived from the token alone: give `storedToken` a value before start() to open the page
  // signed in.
  bool signedIn() const override { return !storedToken.isEmpty(); }
  QString token() const override { return storedToken; }
  QCoro::Task<> login(QString email, QString password, QString captcha, QString captchaId, QString cfToken) override {
    calls << QStringLiteral("login [%1] [%2] [%3] [%4] [%5]").arg(email, password, captcha, captchaId, cfToken);
    co_await wait(QStringLiteral("login"));
    if (loginError) throw panel::MessageError(*loginError);
    storedToken = QStringLiteral("tok");
  }
  // The captcha's token, id and code are joined inside the last bracket: id "cap1" with code "7"
  // gives [cap17]. Success does not touch `storedToken`, so registering alone does not sign in.
  QCoro::Task<> registerAccount(QString email, QString password, QString invite, QString code,
                                account::CaptchaAnswer captcha) override {
    calls << QStringLiteral("register [%1] [%2] [%3] [%4] [%5]").arg(email, password, invite, code, captcha.token + captcha.id + captcha.code);
    co_await wait(QStringLiteral("register"));
    if (registerError) throw panel::MessageError(*registerError);
  }
  QCoro::Task<> resetPassword(QString email, QString password, QString code, account::CaptchaAnswer captcha) override {
    calls << QStringLiteral("reset [%1] [%2] [%3] [%4]").arg(email, password, code, captcha.token + captcha.id + captcha.code);
    co_await wait(QStringLiteral("reset"));
    if (resetError) throw panel::MessageError(*resetError);
  }
  // The trailing number is `forReset`: 1 for a password reset, 0 for a registration.
  QCoro::Task<> sendEmailVerify(QString email, bool forReset) override {
    calls << QStringLiteral("code [%1] %2").arg(email).arg(forReset);
    co_await wait(QStringLiteral("code"));
    if (sendCodeError) throw panel::MessageError(*sendCodeError);
  }
  QCoro::Task<bool> changePassword(QString current, QString next) override {
    calls << QStringLiteral("change [%1] [%2]").arg(current, next);
    co_return true;
  }
  QCoro::Task<bool> refreshTokenOnAppStartup(bool force) override {
    calls << QStringLiteral("renew %1").arg(force);
    ++renewals;
    co_return true;
  }
  // Does not set a token even when it succeeds; a test that wants a restored session sets
  // `storedToken` itself.
  QCoro::Task<> restoreSavedSession() override {
    calls << QStringLiteral("restore");
    co_await wait(QStringLiteral("restore"));
    if (restoreThrows) throw StateError(QStringLiteral("damaged store"));
  }
  QCoro::Task<bool> preferencesReady(int) override { co_return true; }
  // The token goes before the wait, so signedIn() is already false while this call is held.
  QCoro::Task<> clearLocalSession() override {
    storedToken.clear();
    calls << QStringLiteral("clear session");
    co_await wait(QStringLiteral("clear session"));
  }
  // An absent key gives nullopt, while a key stored with an empty text gives that empty text.
  std::optional<QString> readSecret(const QString& key) override {
    if (!secrets.contains(key)) return std::nullopt;
    return secrets.value(key);
  }
  QCoro::Task<> writeSecret(QString key, QString value) override {
    if (writeError) throw StateError(*writeError);
    secrets[key] = value;
    co_return;
  }

  // Completes every waiter of that name. The name leaves `held` and the list is moved out before
  // the loop, so a resumed call that makes the same call again neither waits nor changes the list
  // being walked.
  void release(const QString& name) {
    held.removeAll(name);
    auto waiting = std::move(waiters_[name]);
    waiters_.remove(name);
    for (auto& c : waiting) c.complete();
  }

 private:
  // Parameters are taken by value because the coroutine outlives the caller's temporaries. The
  // completer put in the list shares its state with the local one, so completing it in release()
  // resumes this await.
  QCoro::Task<> wait(QString name) {
    if (!held.contains(name)) co_return;
    rt::Completer<void> c;
    waiters_[name].push_back(c);
    co_await c.future();
  }
  // Ordered by id, so notify() calls the listeners in the order they registered.
  std::map<int, std::function<void()>> listeners;
  int nextId = 0;
  int captchas = 0;
  QMap<QString, QList<rt::Completer<void>>> waiters_;
};

// Alerts share the list with banners and are told apart by their "alert " prefix; a banner starts
// with the name of its level.
class BannerLog final : public AppDialogs {
 public:
  QStringList banners;
  void showBanner(const QString& m, BannerLevel level) override { banners << enumName(level) + ": " + m; }
  void showAlert(const QString& t, const QString& m) override { banners << "alert " + t + ": " + m; }
};

// Captcha views that hand out a fixed token (none when `token` is empty).
struct FakeCaptchas {
  QString token = QStringLiteral("fake-token");
  QStringList asked;
  CaptchaViews views;
  // The views capture `this`, so the object must stay where it was built: a copy or move would
  // leave them pointing at the old one.
  FakeCaptchas() {
    // Shows "captcha " and the key as text a test can find, and leaves the callback uncalled.
    views.inlineView = [this](WebCaptcha, QString key, std::function<void(QString)>) -> tk::ViewPtr {
      asked << "inline " + key;
      return tk::mk<tk::Text>(QStringLiteral("captcha ") + key);
    };
    // The future is complete before it is returned, so the dialog answers without user input.
    // `token` is read at each request; emptied between two requests, it makes the second come back
    // without an answer.
    views.dialog = [this](tk::BuildContext&, WebCaptcha kind, QString key) {
      asked << QStringLiteral("dialog %1 %2").arg(int(kind)).arg(key);
      rt::Completer<std::optional<QString>> c;
      c.complete(token.isEmpty() ? std::optional<QString>() : std::optional<QString>(token));
      return c.future();
    };
  }
};

// The first match of a finder in tree order (a field's hint comes before its error line).
inline tk::test::Finder first(tk::test::Finder f) {
  // The inner finder is copied into the lambda and runs anew at each lookup, so the result follows
  // rebuilds. No match stays an empty list.
  return {[f](tk::Element* root) {
            auto all = f.find(root);
            if (all.size() > 1) all.resize(1);
            return all;
          },
          "first " + f.description};
}

// The input of the sign-in field labelled `label`.
inline tk::test::Finder fieldOf(const QString& label) {
  // Goes up from the label to its form field and down again to the input, since the label does not
  // contain the input.
  return tk::test::descendant(tk::test::ancestor(tk::test::byText(label), tk::test::byType<AuthFormField>()),
                              tk::test::byType<tk::EditableText>());
}

// The remote configuration app state reads; tests change `config` and invalidate its provider.
struct FakeRemoteSource final : RemoteConfigSource {
  std::optional<RemoteConfig> config;
  std::optional<RemoteConfig> current() const override { return config; }
};

// A page over the fake port on the kit root, at `size`, light or dark.
struct SignInHarness {
  FakeSignIn port;
  BannerLog dialogs;
  FakeCaptchas captchas;
  tk::FakeWebPlatform web;  // the chat the toolbar opens
  FakeRemoteSource remoteSource;
  std::unique_ptr<sc::Container> container;
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  std::unique_ptr<tk::test::Tester> t;
  QStringList routes;  // named routes pushed
  // Read once by start(), so fill it before that call.
  std::vector<sc::Override> extra;  // further overrides of the container start() makes
  std::optional<QLocale> locale;    // the page's language (none: English)
  bool glass = false;               // the kit's liquid glass on
  std::vector<tk::DelegatePtr> delegates{std::make_shared<ks::testing::AppMessagesDelegate>(),
                                         tessel::uiLocalizationsDelegate(ks::kitLabelsFor),
                                         tk::widgetsLocalizationsDelegate()};

  // `settleAfter` false leaves the page at its first frame, for steps that race a timer.
  void start(tk::ViewPtr page, tk::Size size = {1280, 720}, tessel::Brightness b = tessel::Brightness::light,
             bool settleAfter = true) {
    // The overrides keep raw pointers to members of this harness, which therefore has to outlive
    // the container. The casts give each value the interface pointer type instead of the fake's
    // own.
    std::vector<sc::Override> o{
        sc::overrideWithValue(signInPortProvider, static_cast<SignInPort*>(&port)),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(captchaViewsProvider, static_cast<const CaptchaViews*>(&captchas.views)),
        sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(&remoteSource))};
    for (const sc::Override& e : extra) o.push_back(e);
    container = std::make_unique<sc::Container>(std::move(o));
    // Set before the first pump, so the first frame already sees the same size as the tester.
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t = std::make_unique<tk::test::Tester>(size);
    // Any pushed name is recorded and drawn, so "/home" can be checked in `routes` or by the text
    // "route /home".
    auto named = [this](const QString& name) -> tk::ViewPtr {
      routes << name;
      return tk::mk<tk::Center>(tk::mk<tk::Text>(QStringLiteral("route ") + name));
    };
    t->pumpView(tk::mk<tk::ProviderScope>(
        tk::mk<tk::WebPlatformScope>(
            &web, ks::testing::kitRoot(page, nav, b, named, [this](tk::ViewPtr c) -> tk::ViewPtr {
              // A nested Localizations replaces the root's English for the page below it only when
              // a test chose a language.
              tk::ViewPtr v = ks::testing::viewScoped(c);
              if (locale) v = tk::mk<tk::Localizations>(*locale, delegates, v);
              return v;
            }, QLocale(QLocale::English), glass)),
        container.get()));
    if (settleAfter) settle();
  }
  // The tree goes before the container its scope points at, and both go before the fakes that the
  // overrides point at.
  ~SignInHarness() {
    t.reset();
    container.reset();
  }
  // Advances 40 frames of 16 ms, 640 ms in total. The fixed count ends even under an endless
  // animation, but a timer longer than that is still pending afterwards.
  void settle() {
    for (int i = 0; i < 40; ++i) t->pump(tk::ms(16));
  }
  // Draws the current state without settling first, and returns the image for pixel checks.
  QImage picture(const QString& name) {
    QImage img = t->renderToImage();
    ks::testing::saveToGallery(img, "signin_" + name);
    return img;
  }
  // Null when the binding has no semantics, so test the result before using it.
  tk::SemanticsNode* node(const QString& label) {
    t->dumpSemanticsTree();
    return t->binding().semantics() ? t->binding().semantics()->findByLabel(label) : nullptr;
  }
};

}  // namespace ks::pages::testing
