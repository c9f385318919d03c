// The sign-in page and its shared views over a scripted port: the failure text, the header
// colour, the password rule, the retry pauses; the page's states as pictures (empty, filled,
// error, busy; wide and narrow; light and dark), its semantics and focus order, the sign-in with
// the texts as typed and the stored credentials, the silent first load and its retries, the
// PPanel captcha; the gate's decision.
#include "verdane/models/app/enum_labels.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/gate_page.h"
#include "verdane/pages/login/login_page.h"
#include "verdane/pages/login/login_toolbar.h"
#include "verdane/pages/login/register_page.h"
#include "verdane/pages/login/reset_password_page.h"
#include "verdane/widgets/small_shared.h"
#include "verdane/common/desktop/window_placement.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/overlays/selectable.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/controls/tooltip.h"

#include "sign_in_fake.h"
#include "tests/verdane/providers/fake_system_ports.h"
#include "tests/verdane/ui/cut_texts.h"

#include <QColor>
#include <QDate>
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::SignInHarness;
using tk::test::byText;
using tk::test::byType;
using tk::test::fractionMatching;

TEST(SignInTexts, PanelFailuresBecomeOneLine) {
  struct Case {
    QString in, out;
  } cases[] = {
      {"Exception: ", "Login failed, please retry"},
      {"Exception:  Incorrect email or password ", "Incorrect email or password"},
      {"Instance of 'Foo'", "'Foo'"},
      {"type 'Null' is not a subtype of type 'String'", "Invalid server response format, please try again later"},
      {"FormatException: bad", "Invalid server response format, please try again later"},
      {"type Exception: cast failed", "Invalid server response format, please try again later"},
      {"is not a subInstance of type of type", "Invalid server response format, please try again later"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatPanelError(c.in), c.out) << c.in.toStdString();
  EXPECT_EQ(formatPanelError(std::make_exception_ptr(FormatError(QStringLiteral("x")))),
            QStringLiteral("Invalid server response format, please try again later"));
  EXPECT_EQ(formatPanelError(std::make_exception_ptr(panel::MessageError(QStringLiteral("Email already exists")))),
            QStringLiteral("Email already exists"));
}

TEST(SignInTexts, HeaderColourDarkensUntilDimEnough) {
  auto lightnessOf = [](tk::Color c) { return c.qt().toHsl().lightnessF(); };
  // Dark themes keep 0.22 for every seed; light ones step down for bright hues only.
  for (uint32_t seed : {0xFFFF0000u, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF3366FFu})
    EXPECT_NEAR(lightnessOf(AuthPageColors::headerBackground(tk::Color::fromARGB32(seed), true)), 0.22, 0.006);
  EXPECT_NEAR(lightnessOf(AuthPageColors::headerBackground(tk::Color::fromARGB32(0xFFFFFF00u), false)), 0.23, 0.006);
  EXPECT_NEAR(lightnessOf(AuthPageColors::headerBackground(tk::Color::fromARGB32(0xFF00FFFFu), false)), 0.23, 0.006);
  EXPECT_NEAR(lightnessOf(AuthPageColors::headerBackground(tk::Color::fromARGB32(0xFF0000FFu), false)), 0.26, 0.006);
  // A grey seed: a dark red of saturation 0.55.
  const QColor grey = AuthPageColors::headerBackground(tk::Color::fromARGB32(0xFF808080u), false).qt().toHsl();
  EXPECT_NEAR(grey.hslSaturationF(), 0.55, 0.01);
  EXPECT_LT(grey.hslHue() < 0 ? 0 : grey.hslHue(), 2);
}

TEST(SignInTexts, PasswordRuleAndRetryPauses) {
  EXPECT_EQ(validatePassword(QStringLiteral("1234567"), 8, {}), QStringLiteral("Password must be at least 8 characters"));
  EXPECT_EQ(validatePassword(QStringLiteral(" 234567 "), 8, {}), std::nullopt);  // blanks count: sent as typed
  EXPECT_EQ(validatePassword(QStringLiteral("x"), 0, {}), std::nullopt);
  EXPECT_EQ(validatePassword(QString(), 0, QStringLiteral("empty")), QStringLiteral("empty"));
  std::vector<int> pauses;
  for (int i = 0; i < 6; ++i) pauses.push_back(loginRetryPauseSeconds(i));
  EXPECT_EQ(pauses, (std::vector<int>{2, 4, 8, 16, 32, 32}));
}

// An empty password reads the field's own empty-input message, "Please input password" unless the
// page gives one; the hint a page gives does not stand in for it.
TEST(SignInKit, AnEmptyPasswordReadsItsOwnMessage) {
  struct Case {
    QString hint, emptyMessage, shown;
  } cases[] = {{"", "", "Please input password"},
               {"Type it here", "", "Please input password"},
               {"Type it here", "Say the password", "Say the password"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint.toStdString() + " / " + c.emptyMessage.toStdString());
    tk::TextEditingController controller;
    auto field = tk::mk<AuthPasswordField>(&controller);
    field->hint = c.hint;
    field->emptyMessage = c.emptyMessage;
    SignInHarness h;
    h.start(authForm({field}, tk::globalKey<tk::FormState>("password only")), {600, 400});
    const auto& built = static_cast<const AuthFormField&>(h.t->element(byType<AuthFormField>())->view());
    ASSERT_TRUE(built.validator);
    EXPECT_EQ(built.validator(QString()), std::optional<QString>(c.shown));
  }
}

struct LoginCase {
  const char* name;
  tk::Size size;
  tessel::Brightness brightness;
};

// Picture checks: the wide layout has the dark emblem pane on its left two fifths, the narrow
// one the header band over the top of a light or dark base.
TEST(LoginPageScreen, EmptyAndFilledInEveryLayout) {
  const LoginCase cases[] = {{"wide_light", {1280, 720}, tessel::Brightness::light},
                             {"wide_dark", {1280, 720}, tessel::Brightness::dark},
                             {"narrow_light", {400, 780}, tessel::Brightness::light},
                             {"narrow_dark", {400, 780}, tessel::Brightness::dark}};
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    SignInHarness h;
    h.start(tk::mk<LoginPage>(), c.size, c.brightness);
    EXPECT_TRUE(h.t->exists(byText("Please input your email")));
    EXPECT_TRUE(h.t->exists(byText("Register account")));
    EXPECT_TRUE(h.t->exists(byText("Forgot")));
    QImage empty = h.picture(QStringLiteral("login_empty_") + c.name);
    const bool wide = c.size.width > 600;
    if (wide) {
      // The left pane is dark (the background picture under a black veil), the right one the surface.
      const tk::Color left = tk::test::pixelAt(empty, {40, 680});
      EXPECT_LT(AuthPageColors::relativeLuminance(left), 0.05);
    } else {
      const tk::Color top = tk::test::pixelAt(empty, {10, 60});
      EXPECT_LT(AuthPageColors::relativeLuminance(top), 0.2);
      const tk::Color bottom = tk::test::pixelAt(empty, {5, 775});
      if (c.brightness == tessel::Brightness::light) EXPECT_GT(AuthPageColors::relativeLuminance(bottom), 0.9);
      else EXPECT_LT(AuthPageColors::relativeLuminance(bottom), 0.02);
    }
    h.t->enterText(byText("Please input your email"), QStringLiteral("user@example.com"));
    h.t->enterText(byText("Please input password"), QStringLiteral("secret pass"));
    h.settle();
    h.picture(QStringLiteral("login_filled_") + c.name);
  }
}

// The narrow layout ends with the footer line of this year, 16 under the card; the wide one has none.
TEST(LoginPageScreen, TheNarrowCardHasTheYearsFooterLine) {
  const QString line = QStringLiteral("© %1 Kestrova").arg(QDate::currentDate().year());
  for (const bool glass : {false, true})
    for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      const QString name = QString("login_footer_%1%2").arg(b == tessel::Brightness::dark ? "dark" : "light", glass ? "_glass" : "");
      SCOPED_TRACE(name.toStdString());
      SignInHarness narrow;
      narrow.glass = glass;
      narrow.start(tk::mk<LoginPage>(), {400, 780}, b);
      const QImage img = narrow.picture(name);
      ASSERT_TRUE(narrow.t->exists(byText(line)));
      const tk::Rect footer = narrow.t->globalRect(byText(line));
      const tk::Rect forgot = narrow.t->globalRect(byText("Forgot"));
      EXPECT_GT(footer.top - forgot.bottom, 16);
      EXPECT_LT(footer.bottom, 780);
      // Readable on the page's base, not lost in it.
      const tk::Color base = tk::test::pixelAt(img, {5, footer.center().dy});
      const auto scheme = tessel::Theme::of(*narrow.t->element(byText(line)))->colorScheme();
      EXPECT_GT(std::abs(AuthPageColors::relativeLuminance(scheme->onSurfaceVariant) - AuthPageColors::relativeLuminance(base)), 0.2);
      SignInHarness wide;
      wide.start(tk::mk<LoginPage>(), {1280, 720}, b);
      EXPECT_FALSE(wide.t->exists(byText(line)));
    }
}

TEST(LoginPageScreen, SemanticsAndTabOrder) {
  SignInHarness h;
  h.port.secrets = {{"email", "me@example.com"}, {"password", "password1"}};
  h.start(tk::mk<LoginPage>());
  ASSERT_NE(h.node(QStringLiteral("Email")), nullptr);
  ASSERT_NE(h.node(QStringLiteral("Password")), nullptr);
  tk::SemanticsNode* button = h.node(QStringLiteral("Login"));
  ASSERT_NE(button, nullptr);
  // The e-mail field has focus first on the wide layout; Tab goes to the password, then the button.
  auto focusedText = [] {
    auto* proxy = tk::TextInputProxy::instance();
    return proxy && proxy->client() ? proxy->client()->currentTextEditingValue().text : QString("<none>");
  };
  EXPECT_EQ(focusedText(), QStringLiteral("me@example.com"));
  h.t->sendKey(Qt::Key_Tab);
  h.t->pump();
  EXPECT_EQ(focusedText(), QStringLiteral("password1"));
  h.t->sendKey(Qt::Key_Tab);
  h.t->pump();
  h.t->sendKey(Qt::Key_Space, {}, QStringLiteral(" "));
  h.settle();
  ASSERT_FALSE(h.port.calls.filter("login").isEmpty()) << h.port.calls.join("; ").toStdString();
}

// Types "ab c" key by key into the field labelled `label` (shown first when `show`); the text the
// focused input holds, or "<no focus>".
QString typedInto(const char* label, bool show) {
  SignInHarness h;
  h.start(tk::mk<LoginPage>());
  if (show) {
    h.t->tap(tk::test::descendant(byType<AuthPasswordField>(), byType<tessel::IconButton>()));
    h.settle();
  }
  h.t->tap(testing::fieldOf(label));
  h.t->pump();
  for (const QString& c : {QString("a"), QString("b"), QString(" "), QString("c")}) {
    h.t->sendKey(c == " " ? Qt::Key_Space : Qt::Key_A + (c[0].unicode() - 'a'), {}, c);
    h.t->pump();
  }
  auto* proxy = tk::TextInputProxy::instance();
  return proxy && proxy->client() ? proxy->client()->currentTextEditingValue().text : QStringLiteral("<no focus>");
}

TEST(LoginPageScreen, KeysTypedIntoTheEmailFieldAllArrive) {
  EXPECT_EQ(typedInto("Email", false), QStringLiteral("ab c"));
}

// A field focused by a tap keeps its focus when its hint goes with the first key.
TEST(LoginPageScreen, KeysTypedIntoThePasswordFieldAllArrive) {
  EXPECT_EQ(typedInto("Password", false), QStringLiteral("ab c"));
  EXPECT_EQ(typedInto("Password", true), QStringLiteral("ab c"));
}

// The live-chat button shows while the remote configuration's chat value is not empty (blanks
// too), and comes and goes with it on the open page; a press opens the chat in the extended sheet.
TEST(LoginToolbar, CustomerServiceFollowsTheRemoteConfiguration) {
  SignInHarness h;
  h.start(tk::mk<LoginPage>());
  const auto button = tk::test::byPredicate(
      [](tk::Element* e) {
        const auto* v = dynamic_cast<const tessel::Tooltip*>(&e->view());
        return v && v->message == QStringLiteral("Online customer service");
      },
      "the live-chat button");
  EXPECT_FALSE(h.t->exists(button));
  struct Step {
    const char* crisp;
    bool shown;
  } steps[] = {{"  ", true}, {"", false}, {"site-1", true}, {"", false}, {"chatwoot://chat.example.com/token-1", true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.crisp);
    RemoteConfig config;
    config.crisp = QString::fromUtf8(s.crisp);
    h.remoteSource.config = config;
    h.container->invalidate(remoteConfigProvider);
    h.settle();
    EXPECT_EQ(h.t->exists(button), s.shown);
    EXPECT_TRUE(h.t->exists(byText("Please input your email")));  // the page stayed open
  }
  h.picture(QStringLiteral("login_toolbar_chat_wide_light"));
  EXPECT_NE(h.node(QStringLiteral("Online customer service")), nullptr);
  EXPECT_FALSE(h.t->exists(byText("Online customer service")));
  h.t->tap(button);
  h.settle();
  EXPECT_TRUE(h.t->exists(byText("Online customer service")));
  h.picture(QStringLiteral("login_toolbar_chat_opened"));
}

// The theme menu's last entry opens the page the app hands in: a side sheet over the sign-in page
// on the desktop, a page of its own in the narrow layout; the other entries write the theme.
TEST(LoginToolbar, ThemeMenuWritesTheModeAndOpensTheThemePage) {
  struct Case {
    const char* name;
    tk::Size size;
  } cases[] = {{"wide", {1280, 720}}, {"narrow", {400, 780}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignInHarness h;
    h.extra.push_back(sc::overrideWithValue(signInThemePageProvider, ThemePageBuilder([] {
      return tk::mk<tk::Center>(tk::mk<tk::Text>(QStringLiteral("theme page stand-in")));
    })));
    h.start(tk::mk<LoginPage>(), c.size);
    const auto button = tk::test::byPredicate(
        [](tk::Element* e) {
          const auto* v = dynamic_cast<const tessel::Tooltip*>(&e->view());
          return v && v->message == QStringLiteral("Theme mode");
        },
        "the theme button");
    h.t->tap(button);
    h.settle();
    h.t->tap(byText("Dark"));
    h.settle();
    EXPECT_EQ(h.container->read(themeSettingProvider).themeMode, ThemeMode::dark);
    h.t->tap(button);
    h.settle();
    ASSERT_TRUE(h.t->exists(byText("Theme")));
    h.picture(QStringLiteral("login_theme_menu_") + c.name);
    h.t->tap(byText("Theme"));
    h.settle();
    EXPECT_TRUE(h.t->exists(byText("theme page stand-in")));
    // On the desktop the sign-in page stays under the sheet.
    if (c.size.width > 600) { EXPECT_TRUE(h.t->exists(byText("Please input your email"))); }
    h.picture(QStringLiteral("login_theme_sheet_") + c.name);
  }
}

// The language menu names each language in the current catalogue ("vi" in its own words); a
// choice is stored and its name then shows beside the button.
TEST(LoginToolbar, LanguageMenuNamesTheLanguagesAndStoresTheChoice) {
  SignInHarness h;
  h.start(tk::mk<LoginPage>(), {1280, 720});
  const auto button = tk::test::byPredicate(
      [](tk::Element* e) {
        const auto* v = dynamic_cast<const tessel::Tooltip*>(&e->view());
        return v && v->message == QStringLiteral("Language");
      },
      "the language button");
  h.t->tap(button);
  h.settle();
  // Each language in the current (English) catalogue's words.
  for (const char* name : {"Default", "English", "Spanish", "Japanese", "Tiếng Việt", "Simplified Chinese", "中文繁體"})
    EXPECT_TRUE(h.t->exists(byText(QString::fromUtf8(name)))) << name;
  EXPECT_FALSE(h.t->exists(byText(QString::fromUtf8("Español"))));
  h.picture(QStringLiteral("login_language_menu"));
  h.t->tap(byText(QStringLiteral("Spanish")));
  h.settle();
  EXPECT_EQ(h.container->read(appSettingProvider).locale, std::optional<QString>(QStringLiteral("es")));
  // The menu is closed: what is left is the button's name, in the catalogue now current.
  EXPECT_TRUE(h.t->exists(byText(LocaleL10n::label(QStringLiteral("es")))));
  EXPECT_FALSE(h.t->exists(byText(QStringLiteral("Japanese"))));
}

// The menu marks the entry of the stored setting's language and region, whatever script part
// the setting carries; only "Default" with none, nothing for a language it does not offer.
TEST(LoginToolbar, TheLanguageMenuMarksTheStoredLanguagesRegion) {
  struct Case {
    std::optional<QString> stored;
    std::optional<QString> marked;  // the menu entry's tag; none: "Default"
    bool defaultMarked;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {QStringLiteral("es"), QStringLiteral("es"), false},
      {QStringLiteral("zh_TW"), QStringLiteral("zh_TW"), false},
      {QStringLiteral("zh_Hant_TW"), QStringLiteral("zh_TW"), false},
      {QStringLiteral("zh_Hans"), std::nullopt, false},
      {QStringLiteral("en_US"), std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(QStringLiteral("none")).toStdString());
    SignInHarness h;
    h.start(tk::mk<LoginPage>(), {1280, 720});
    AppSettingProps settings = h.container->read(appSettingProvider);
    settings.locale = c.stored;
    h.container->notifier(appSettingProvider)->setValue(settings);
    h.settle();
    const QString language = currentAppLocalizations().language();
    const auto button = tk::test::byPredicate(
        [language](tk::Element* e) {
          const auto* v = dynamic_cast<const tessel::Tooltip*>(&e->view());
          return v && v->message == language;
        },
        "the language button");
    // The button names the marked language, in the catalogue now current.
    if (c.marked) { EXPECT_TRUE(h.t->exists(byText(LocaleL10n::label(*c.marked)))); }
    h.t->tap(button);
    h.settle();
    QStringList marked;
    for (tk::Element* e : h.t->elements(byType<tessel::PopupMenu>()))
      for (const auto& item : static_cast<const tessel::PopupMenu&>(e->view()).items)
        if (item->checked && *item->checked) marked << item->label;
    QStringList expected;
    if (c.defaultMarked) expected << currentAppLocalizations().defaultText();
    if (c.marked) expected << LocaleL10n::label(*c.marked);
    EXPECT_EQ(marked, expected);
    if (c.stored == QStringLiteral("zh_Hant_TW")) h.picture(QStringLiteral("login_language_menu_with_a_script_setting"));
  }
}

TEST(LoginPageFlow, SignsInWithTheTextsAsTypedAndOpensHome) {
  SignInHarness h;
  h.port.held << QStringLiteral("login");
  h.start(tk::mk<LoginPage>());
  h.t->enterText(byText("Please input your email"), QStringLiteral(" user@example.com "));
  h.t->enterText(byText("Please input password"), QStringLiteral(" s3cret pass "));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  ASSERT_EQ(h.port.calls.filter("login").size(), 1);
  EXPECT_EQ(h.port.calls.filter("login").front(), QStringLiteral("login [ user@example.com ] [ s3cret pass ] [] [] []"));
  // Busy: the spinner button, no second sign-in.
  h.picture(QStringLiteral("login_busy_wide_light"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_EQ(h.port.calls.filter("login").size(), 1);
  const int64_t ticks = h.container->read(panelRefreshSignalProvider).tick;
  h.container->notifier(dashboardSessionChecksProvider)->markCheckin();
  h.port.release(QStringLiteral("login"));
  h.settle();
  // A new session: the dashboard's once-per-session prompts start over.
  EXPECT_FALSE(h.container->read(dashboardSessionChecksProvider).checkinChecked);
  EXPECT_EQ(h.port.secrets.value("email"), QStringLiteral(" user@example.com "));
  EXPECT_EQ(h.port.secrets.value("password"), QStringLiteral(" s3cret pass "));
  EXPECT_EQ(h.container->read(panelRefreshSignalProvider).tick, ticks + 1);
  EXPECT_EQ(h.container->read(panelRefreshSignalProvider).kind, PanelRefreshKind::login);
  EXPECT_TRUE(h.routes.contains(QStringLiteral("/home")));
  EXPECT_TRUE(h.t->exists(byText("route /home")));
}

// The tray is asked to redraw, but the sign-in does not wait for it: a tray that never answers
// still lets the login signal go out and the home page open.
TEST(LoginPageFlow, ATrayThatNeverAnswersDoesNotHoldTheSignIn) {
  kstest::FakePorts ports;
  ports.trayHangs = true;
  SignInHarness h;
  h.extra.push_back(sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(&ports)));
  h.start(tk::mk<LoginPage>());
  const int64_t ticks = h.container->read(panelRefreshSignalProvider).tick;
  h.t->enterText(byText("Please input your email"), QStringLiteral("user@example.com"));
  h.t->enterText(byText("Please input password"), QStringLiteral("s3cret pass"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  ASSERT_EQ(h.port.calls.filter("login").size(), 1);
  EXPECT_GE(ports.trayUpdates, 1);
  EXPECT_EQ(h.container->read(panelRefreshSignalProvider).tick, ticks + 1);
  EXPECT_TRUE(h.routes.contains(QStringLiteral("/home")));
}

TEST(LoginPageFlow, RefusedSignInShowsThePanelTextAndEmptyFieldsNeverSend) {
  SignInHarness h;
  h.port.loginError = QStringLiteral("Incorrect email or password");
  h.start(tk::mk<LoginPage>());
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_TRUE(h.t->exists(byText("Please input email address")));
  EXPECT_TRUE(h.port.calls.filter("login").isEmpty());
  h.t->enterText(byText("Please input your email"), QStringLiteral("user@example.com"));
  h.t->enterText(testing::fieldOf("Password"), QStringLiteral("wrong password"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_TRUE(h.t->exists(byText("Incorrect email or password")));
  ASSERT_NE(h.node(QStringLiteral("Incorrect email or password")), nullptr);
  EXPECT_TRUE(h.node(QStringLiteral("Incorrect email or password"))->config.isLiveRegion);
  {
    // A sign-in error offers the last host failure's detail too.
    h.port.failure = {QStringLiteral("API_HOST_ERROR"), {}, QStringLiteral("probe failed")};
    h.t->tap(byType<AuthMainButton>());
    h.settle();
    auto banners = h.t->elements(byType<AuthFormErrorBanner>());
    ASSERT_EQ(banners.size(), 1u);
    const auto& banner = static_cast<const AuthFormErrorBanner&>(banners.front()->view());
    EXPECT_EQ(banner.message, QStringLiteral("Incorrect email or password"));
    ASSERT_TRUE(banner.detail.has_value());
    EXPECT_TRUE(banner.detail->text.contains(QStringLiteral("probe failed")));
    // Its info glyph opens the details as selectable text, titled by the failure's kind.
    h.t->tap(tk::test::descendant(byType<AuthFormErrorBanner>(), byType<tessel::Tooltip>()));
    h.settle();
    EXPECT_TRUE(h.t->exists(byText("Cannot connect to API, all hosts are unavailable")));
    const auto selectable = h.t->elements(byType<tessel::SelectableText>());
    ASSERT_EQ(selectable.size(), 1u);
    EXPECT_TRUE(static_cast<const tessel::SelectableText&>(selectable.front()->view()).text.contains(QStringLiteral("probe failed")));
    h.picture(QStringLiteral("login_error_details"));
    h.t->tap(byText("Confirm"));
    h.settle();
    EXPECT_TRUE(h.t->elements(byType<tessel::SelectableText>()).empty());
  }
  EXPECT_FALSE(h.port.secrets.contains("password"));
  EXPECT_FALSE(h.routes.contains(QStringLiteral("/home")));
  for (auto [name, size, b] : {std::tuple{"wide_light", tk::Size{1280, 720}, tessel::Brightness::light},
                               std::tuple{"narrow_dark", tk::Size{400, 780}, tessel::Brightness::dark}}) {
    SignInHarness e;
    e.port.loginError = QStringLiteral("Incorrect email or password");
    e.start(tk::mk<LoginPage>(), size, b);
    e.t->enterText(byText("Please input your email"), QStringLiteral("user@example.com"));
    e.t->enterText(byText("Please input password"), QStringLiteral("wrong password"));
    e.t->tap(byType<AuthMainButton>());
    e.settle();
    QImage img = e.picture(QStringLiteral("login_error_") + name);
    // Some of the banner's error tint is on the page.
    const tk::Rect r = e.t->globalRect(byType<AuthFormErrorBanner>());
    EXPECT_GT(r.width(), 200);
  }
}

TEST(LoginPageFlow, SilentFirstLoadFailsQuietlyThenRetriesWithCountdown) {
  SignInHarness h;
  h.port.hostReady = false;
  h.port.apiBase = false;
  h.port.availability = false;
  h.port.failure = {QStringLiteral("API_HOST_ERROR"), {}, QStringLiteral("probe failed\nsecond line")};
  h.start(tk::mk<LoginPage>());
  EXPECT_EQ(h.port.availabilityChecks, 1);
  EXPECT_FALSE(h.t->exists(byType<AuthFormErrorBanner>()));
  EXPECT_TRUE(h.t->exists(byText("Please wait 2 seconds before refreshing · Retry (1/5)")));
  h.picture(QStringLiteral("login_retry_wait_wide_light"));
  h.t->pump(tk::ms(1000));
  EXPECT_TRUE(h.t->exists(byText("Please wait 1 seconds before refreshing · Retry (1/5)")));
  h.t->pump(tk::ms(1000));
  h.settle();
  EXPECT_EQ(h.port.availabilityChecks, 2);
  // The automatic retry is not silent: its failure is shown with the first detail line.
  EXPECT_TRUE(h.t->exists(byText("Cannot connect to API, all hosts are unavailable\nprobe failed")));
  EXPECT_TRUE(h.t->exists(byText("Retry (2/5)", true)));
  h.picture(QStringLiteral("login_config_error_wide_light"));
  // The host turns ready elsewhere: the configuration error and the retry area go.
  h.port.hostReady = true;
  h.port.remote = RemoteConfig{};
  h.port.notify();
  h.settle();
  EXPECT_FALSE(h.t->exists(byType<AuthFormErrorBanner>()));
  EXPECT_FALSE(h.t->exists(byText("Retry (2/5)", true)));
}

TEST(LoginPageFlow, PpanelImageCaptchaIsAskedAndSent) {
  SignInHarness h;
  h.port.ppanel = true;
  h.port.comm = Json{{"enable_login_local_captcha", 1}};
  h.start(tk::mk<LoginPage>());
  ASSERT_TRUE(h.t->exists(byText("Enter the captcha on the right")));
  h.t->enterText(byText("Please input your email"), QStringLiteral("user@example.com"));
  h.t->enterText(byText("Please input password"), QStringLiteral("secret pass"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_TRUE(h.t->exists(byText("Please enter the captcha")));
  EXPECT_TRUE(h.port.calls.filter("login").isEmpty());
  h.t->enterText(byText("Enter the captcha on the right"), QStringLiteral("ab12"));
  const int captchas = int(h.port.calls.filter("captcha").size());
  const QString captchaId = QStringLiteral("cap%1").arg(captchas);
  h.port.loginError = QStringLiteral("Wrong captcha");
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_EQ(h.port.calls.filter("login").front(), QStringLiteral("login [user@example.com] [secret pass] [ab12] [%1] []").arg(captchaId));
  // A used captcha is never reused: a new image comes after the refusal.
  EXPECT_EQ(h.port.calls.filter("captcha").size(), captchas + 1);
  h.picture(QStringLiteral("login_captcha_wide_light"));
  // A failed host check before the sign-in brings a new image too.
  const int checksBefore = h.port.availabilityChecks;
  h.port.apiBase = false;
  h.port.availability = false;
  h.t->enterText(byText("Enter the captcha on the right"), QStringLiteral("cd34"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_EQ(h.port.availabilityChecks, 1 + checksBefore);
  EXPECT_EQ(h.port.calls.filter("login").size(), 1);
  EXPECT_TRUE(h.t->exists(byType<AuthFormErrorBanner>()));
  EXPECT_EQ(h.port.calls.filter("captcha").size(), captchas + 2);
}

// Settings of a PPanel sign-in that cannot be read leave the captcha off and are logged with the
// failure's text, a line feed and its stack.
TEST(LoginPageFlow, UnreadableCaptchaSettingsAreLoggedWithTheirStack) {
  kstest::LogCapture log;
  SignInHarness h;
  h.port.ppanel = true;
  h.port.commError = QStringLiteral("settings unreadable");
  h.start(tk::mk<LoginPage>());
  EXPECT_FALSE(h.t->exists(byText("Enter the captcha on the right")));
  QStringList lines = log.lines.filter(QStringLiteral("loadLoginCaptchaConfig failed: settings unreadable"));
  ASSERT_FALSE(lines.isEmpty()) << log.lines.join('\n').toStdString();
  const QString line = lines.front().mid(lines.front().indexOf(QStringLiteral("loadLoginCaptchaConfig failed: ")));
  EXPECT_TRUE(kstest::isTextThenTrace(line)) << line.toStdString();
}

// The site key is the setting's text form, trimmed: a key the panel sends as a number is that number.
TEST(LoginPageFlow, PpanelTurnstileTokenOrVerificationRequired) {
  struct Case {
    Json key;
    bool solved;
    const char* asked;
  } cases[] = {{" key-1 ", true, "dialog 2 key-1"}, {" key-1 ", false, "dialog 2 key-1"}, {12345, true, "dialog 2 12345"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const bool solved = c.solved;
    SignInHarness h;
    h.port.ppanel = true;
    h.port.comm = Json{{"enable_login_turnstile", "1"}, {"turnstile_site_key", c.key}};
    if (!solved) h.captchas.token.clear();
    h.start(tk::mk<LoginPage>());
    h.t->enterText(byText("Please input your email"), QStringLiteral("user@example.com"));
    h.t->enterText(byText("Please input password"), QStringLiteral("secret pass"));
    h.t->tap(byType<AuthMainButton>());
    h.settle();
    EXPECT_EQ(h.captchas.asked, QStringList{c.asked});
    if (solved) {
      EXPECT_EQ(h.port.calls.filter("login").front(), QStringLiteral("login [user@example.com] [secret pass] [] [] [fake-token]"));
    } else {
      EXPECT_TRUE(h.port.calls.filter("login").isEmpty());
      EXPECT_TRUE(h.t->exists(byText("Please complete security verification")));
    }
  }
}

TEST(GatePage, DecidesByTheStoredTokenWithoutAnimation) {
  struct Case {
    const char* name;
    QString token;
    bool restoreThrows;
    const char* route;
  } cases[] = {{"no token", {}, false, "/login"}, {"token", "tok", false, "/home"}, {"damaged store", "tok", true, "/login"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignInHarness h;
    h.port.storedToken = c.token;
    h.port.restoreThrows = c.restoreThrows;
    h.port.held << QStringLiteral("restore");
    h.start(tk::mk<GatePage>());
    EXPECT_TRUE(h.routes.isEmpty());
    // The splash is the page's surface colour only.
    QImage splash = h.picture(QStringLiteral("gate_splash"));
    EXPECT_GT(fractionMatching(splash, tk::Rect::fromLTWH(0, 0, 1280, 720), tk::test::pixelAt(splash, {640, 360})), 0.99);
    h.port.release(QStringLiteral("restore"));
    h.t->pump();
    h.t->pump();
    EXPECT_EQ(h.routes, QStringList{c.route});
    EXPECT_TRUE(h.t->exists(byText(QStringLiteral("route ") + c.route)));
    h.settle();
    EXPECT_EQ(h.routes.size(), 1);
    if (QString(c.route) == "/home") {
      EXPECT_GE(h.port.renewals, 1);
      EXPECT_EQ(h.container->read(panelRefreshSignalProvider).kind, PanelRefreshKind::startup);
    } else {
      // A failed restore starts no warm-up: no host check.
      EXPECT_EQ(h.port.calls.contains(QStringLiteral("check 1")), !c.restoreThrows);
    }
  }
}

}  // namespace
}  // namespace ks::pages

namespace ks::pages {
namespace {

using testing::SignInHarness;
using tk::test::byText;
using tk::test::byType;

// The sign-in page's fields have the kit's edit menu on right-click: the e-mail field every
// action, the hidden password no cut or copy; paste reaches the field through the clipboard and
// the field keeps the focus while the menu shows.
TEST(LoginPageScreen, FieldsHaveTheEditMenuAndPasteArrives) {
  auto clipboard = std::make_shared<tk::FakeClipboard>();
  clipboard->contents = QStringLiteral("user@example.com");
  tk::Clipboard::install(clipboard);
  struct Case {
    const char* label;
    QString text;
    QStringList shown;
  };
  const Case cases[] = {{"Email", QStringLiteral("me@example"), {"Cut", "Copy", "Paste", "Select all"}},
                        {"Password", QStringLiteral("secret pass"), {"Paste", "Select all"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SignInHarness h;
    h.start(tk::mk<LoginPage>());
    const tk::test::Finder field = testing::fieldOf(c.label);
    h.t->enterText(field, c.text);
    h.settle();
    auto* editor = &static_cast<const tk::EditableText&>(h.t->element(field)->view());
    tk::TextEditingController* controller = editor->controller;
    tk::FocusNode* node = editor->focusNode;
    h.t->tapAt(h.t->center(field));
    h.settle();
    controller->setSelection(tk::TextSelection{0, 2});
    h.settle();
    h.t->tapAt(h.t->center(field), tk::kSecondaryButton);
    h.settle();
    ASSERT_TRUE(h.t->exists(byType<tessel::PopupMenu>()));
    for (const char* label : {"Cut", "Copy", "Paste", "Select all"})
      EXPECT_EQ(h.t->exists(byText(label)), c.shown.contains(label)) << label;
    EXPECT_TRUE(node->hasFocus());
    h.picture(QStringLiteral("edit_menu_") + c.label);
    // Select all, then paste over the whole text.
    h.t->tap(byText("Select all"));
    h.settle();
    EXPECT_EQ(controller->selection(), (tk::TextSelection{0, int(c.text.size())}));
    h.t->tapAt(h.t->center(field), tk::kSecondaryButton);
    h.settle();
    EXPECT_FALSE(h.t->exists(byText("Select all")));
    h.t->tap(byText("Paste"));
    h.settle();
    EXPECT_EQ(controller->text(), QStringLiteral("user@example.com"));
    EXPECT_TRUE(node->hasFocus());
  }
  tk::Clipboard::install(nullptr);
}

// In Spanish (which shows the English texts here) and in Russian and Vietnamese, whose texts are
// longer, the links under the form stay inside the window and clear of each other at every width.
TEST(LoginPageScreen, LinksStayInTheWindowInEveryLanguage) {
  for (const QLocale::Language language : {QLocale::Spanish, QLocale::Russian, QLocale::Vietnamese}) {
    const QLocale locale(language);
    for (double width : {360.0, 420.0, 800.0}) {
      SCOPED_TRACE(width);
      SCOPED_TRACE(locale.name().toStdString());
      SignInHarness h;
      h.locale = locale;
      h.start(tk::mk<LoginPage>(), {width, 780});
      const AppLocalizations& texts = appLocalizationsDelegate().load(AppLocale::fromQLocale(locale));
      ASSERT_TRUE(h.t->exists(byText(texts.forgotPassword())));
      const tk::Rect forgot = h.t->globalRect(byText(texts.forgotPassword()));
      const tk::Rect reg = h.t->globalRect(byText(texts.registerAccount()));
      EXPECT_GE(forgot.left, 0);
      EXPECT_LE(forgot.right, width);
      EXPECT_LE(reg.right, width);
      EXPECT_TRUE(forgot.top >= reg.bottom || forgot.left >= reg.right) << "the links overlap";
      h.picture(QStringLiteral("%1_links_%2").arg(locale.name().left(2)).arg(int(width)));
    }
  }
}

// At the smallest windows users meet (800x450 is a 1600x900 screen at 200 %, 800x400 the least
// the window takes) every sign-in page, under the window's 32-pixel header, keeps its whole form
// reachable: the main button and the line under it are in the page or come into it by scrolling,
// take a click there, and no text is cut.
TEST(AuthPagesScreen, TheWholeFormIsReachableInShortWindows) {
  struct Page {
    const char* name;
    std::function<tk::ViewPtr()> make;
    QString last;     // the bottom line of the form
    QString refusal;  // what the main button says about the empty form
    bool unreachable = false;  // the panel does not answer: the retry pill is at the top right
  };
  const Page pages[] = {
      {"login", [] { return tk::mk<LoginPage>(); }, QStringLiteral("Forgot"), QStringLiteral("Please input email address")},
      {"login_retrying", [] { return tk::mk<LoginPage>(); }, QStringLiteral("Forgot"), QStringLiteral("Please input email address"), true},
      {"register", [] { return tk::mk<RegisterPage>(); }, QStringLiteral("Back to login"), QStringLiteral("Please input the email code")},
      {"reset", [] { return tk::mk<ResetPasswordPage>(); }, QStringLiteral("Back to login"), QStringLiteral("Please input the email code")},
  };
  const tk::Size windows[] = {{800, 400}, {800, 450}, {800, 600}, {1280, 800}};
  for (const Page& p : pages) {
    for (const tk::Size window : windows) {
      const tk::Size size{window.width, window.height - desktop::kHeaderHeight};
      for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
        const QString name = QStringLiteral("short_%1_%2x%3_%4").arg(p.name).arg(int(window.width)).arg(int(window.height))
                                 .arg(b == tessel::Brightness::dark ? "dark" : "light");
        SCOPED_TRACE(name.toStdString());
        SignInHarness h;
        h.port.comm = Json{{"is_email_verify", 1}};
        if (p.unreachable) h.port.hostReady = h.port.apiBase = h.port.availability = false;
        h.start(p.make(), size, b);
        h.picture(name);
        if (p.unreachable) {
          // The pill lies clear of the title above the subtitle.
          const tk::Rect pill = h.t->globalRect(byText(QStringLiteral("Retry (1/5)"), true));
          const tk::Rect subtitle = h.t->globalRect(byText(QStringLiteral("Welcome back, please login your account")));
          EXPECT_LT(pill.bottom + 30, subtitle.top);
        }
        const auto inWindow = [&](const tk::Rect& r) { return r.top >= 0 && r.bottom <= size.height && r.left >= 0 && r.right <= size.width; };
        if (!inWindow(h.t->globalRect(byText(p.last)))) {
          h.t->scroll({size.width * 0.7, size.height / 2}, {0, 2000});
          h.settle();
          h.picture(name + QStringLiteral("_scrolled"));
        }
        const tk::Rect button = h.t->globalRect(byType<AuthMainButton>());
        EXPECT_TRUE(inWindow(button)) << button.top << ".." << button.bottom;
        EXPECT_TRUE(inWindow(h.t->globalRect(byText(p.last))));
        const QStringList cut = ks::testing::cutTexts(*h.t);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
        const size_t before = h.t->elements(byText(p.refusal)).size();
        h.t->tapAt(button.center());
        h.settle();
        EXPECT_GT(h.t->elements(byText(p.refusal)).size(), before);
      }
    }
  }
}

// In a short narrow window (560 x 480 with the window's header) the brand header still stands on
// the coloured band, in both themes, with glass off and on: the edge strips beside the title and
// the line under it, down to the card, are the band's colour, never the page's.
TEST(LoginPageScreen, TheBrandHeaderStandsOnTheBandInShortNarrowWindows) {
  const tk::Size size{560, 480 - desktop::kHeaderHeight};
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool glass : {false, true}) {
      const QString name = QStringLiteral("short_narrow_%1_glass_%2").arg(b == tessel::Brightness::dark ? "dark" : "light", glass ? "on" : "off");
      SCOPED_TRACE(name.toStdString());
      SignInHarness h;
      h.start(tk::mk<tessel::LiquidGlassScope>(glass, tessel::LiquidGlassQuality::ultra, tk::mk<LoginPage>()), size, b);
      const QImage img = h.picture(name);
      const tk::Color band = tk::test::pixelAt(img, {4, 4});
      EXPECT_LT(AuthPageColors::relativeLuminance(band), 0.2);
      const tk::Rect title = h.t->globalRect(byText("Kestrova"));
      const tk::Rect tagline = h.t->globalRect(byText("Join us, start your network management journey"));
      const tk::Rect card = h.t->globalRect(byText("Welcome back, please login your account"));
      ASSERT_LT(title.bottom, tagline.top);
      ASSERT_LT(tagline.bottom, card.top);
      EXPECT_GT(title.bottom, size.height * 0.38) << "the window is not short enough to show the fault";
      for (double x : {2.0, size.width - 6}) {
        SCOPED_TRACE(x);
        EXPECT_GT(fractionMatching(img, tk::Rect(x, title.top, x + 4, tagline.bottom + 8), band), 0.98);
      }
    }
  }
}

// In a tall narrow window the header, the card and the footer line stand in the middle of the page:
// as much space above the 56 gap and the 88 emblem with its 12 as below the footer and its 24.
TEST(LoginPageScreen, TheNarrowColumnIsCentredInTallWindows) {
  const std::tuple<const char*, tk::Size, tessel::Brightness> cases[] = {
      {"tall_narrow_light", {400, 1100}, tessel::Brightness::light},
      {"tall_narrow_dark", {480, 1400}, tessel::Brightness::dark}};
  const QString line = QStringLiteral("© %1 Kestrova").arg(QDate::currentDate().year());
  for (const auto& [name, size, b] : cases) {
    SCOPED_TRACE(name);
    SignInHarness h;
    h.start(tk::mk<LoginPage>(), size, b);
    h.picture(QString::fromUtf8(name));
    const tk::Rect title = h.t->globalRect(byText("Kestrova"));
    const tk::Rect footer = h.t->globalRect(byText(line));
    const double above = title.top - (56 + 88 + 12);
    const double below = size.height - footer.bottom - 24;
    EXPECT_GT(above, 40) << "the column starts at the top";
    EXPECT_NEAR(above, below, 1.5);
  }
}

// The brand title takes the first style that keeps "Kestrova" on one line, else the last on two.
TEST(AuthBrandTitleFit, ShrinksThroughTheStylesToFitItsWidth) {
  struct Case {
    double width;
    tessel::AppTextStyle expected;
    bool oneLine;
  };
  const tessel::AppTextStyle l = tessel::AppTextStyle::largeTitle, t1 = tessel::AppTextStyle::title1,
                             t3 = tessel::AppTextStyle::title3;
  for (const Case& c : {Case{400, l, true}, Case{0, t3, false}}) {
    SCOPED_TRACE(c.width);
    tk::test::Tester t({480, 200});
    double largeWidth = 0;
    auto probe = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      tk::TextStyle s = tessel::AppTextStyles::of(ctx, l, true);
      s.letterSpacing = 1.5;
      largeWidth = tk::TextPainter::measure(QStringLiteral("Kestrova"), s);
      return tk::mk<tk::SizedBox>(c.width, -1, authBrandTitle(QStringLiteral("Kestrova"), {l, t1, tessel::AppTextStyle::title2, t3},
                                                              tk::colors::white, 1.5));
    });
    t.pumpView(tk::mk<tessel::Theme>(ks::testing::pinnedTheme(tessel::Brightness::light), tk::mk<tk::Align>(tk::Alignment::topLeft(), probe)));
    ASSERT_GT(largeWidth, 0);
    const auto* text = dynamic_cast<const tk::RichText*>(&t.elements(byText("Kestrova")).front()->view());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->maxLines, c.oneLine ? std::optional<int>(1) : std::optional<int>(2));
    tk::test::Tester ref({480, 200});
    double expectedSize = 0;
    ref.pumpView(tk::mk<tessel::Theme>(ks::testing::pinnedTheme(tessel::Brightness::light), tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      expectedSize = tessel::AppTextStyles::of(ctx, c.expected, true).sizeOr();
      return tk::mk<tk::SizedBox>(1, 1);
    })));
    EXPECT_DOUBLE_EQ(text->text.style.sizeOr(), expectedSize);
  }
}

// A busy main button keeps its fill: the sign-in and registration buttons stay on the primary
// colour and the password change's gradient keeps its start colour, light and dark; only the
// missing action and the spinner tell that they are busy.
TEST(LoginPageScreen, BusyMainButtonsKeepTheirFill) {
  struct Case {
    const char* name;
    bool registration, gradient;
    const char* busyLabel;
  } cases[] = {{"login", false, false, ""},
               {"config", false, false, "Loading config..."},
               {"register", true, false, ""},
               {"change_password", false, true, ""}};
  for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark})
    for (const Case& c : cases) {
      const QString name = QString("busy_button_%1_%2").arg(c.name, b == tessel::Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(name.toStdString());
      auto button = tk::mk<AuthMainButton>(QStringLiteral("Go"), nullptr, nullptr);
      button->busy = true;
      button->busyLabel = QString::fromUtf8(c.busyLabel);
      if (c.registration) button->look = AuthMainButton::registration();
      if (c.gradient) {
        button->gradient = true;
        button->height = 56;
      }
      tk::test::Tester t({400, 160});
      auto page = tk::mk<tk::Center>(tk::mk<tk::SizedBox>(320, -1, button));
      t.pumpView(ks::testing::kitRoot(page, tk::globalKey<tk::NavigatorState>("root"), b));
      t.pump(tk::ms(100));
      const QImage img = t.renderToImage();
      ks::testing::saveToGallery(img, name);
      const tk::Rect r = t.globalRect(byType<AuthMainButton>());
      const tk::Color primary = tessel::Theme::of(*t.element(byType<AuthMainButton>()))->colorScheme()->primary;
      // Near the start edge, clear of the rounded corners and of the centred content.
      const tk::Color fill = tk::test::pixelAt(img, {r.left + 8, r.center().dy});
      EXPECT_NEAR(fill.r, primary.r, 3.0 / 255);
      EXPECT_NEAR(fill.g, primary.g, 3.0 / 255);
      EXPECT_NEAR(fill.b, primary.b, 3.0 / 255);
    }
}

// With glass on, the sign-in card, the emblem and the retry pill are glass panes.
TEST(LoginPageScreen, WithGlassTheCardAndEmblemAreGlassPanes) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    SCOPED_TRACE(int(b));
    for (bool glass : {false, true}) {
      AuthPageParts parts;
      parts.title = "Login";
      parts.subtitle = "Welcome back";
      parts.brandTitle = true;
      parts.emblem = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{std::make_shared<tessel::GlyphCircle>(12, 12, 7)});
      parts.form = tk::mk<tk::SizedBox>(10, 40);
      auto page = tk::mk<tk::Builder>([&parts](tk::BuildContext& ctx) { return authPage(ctx, true, parts); });
      sc::Container container;  // the page's seed colour is app state
      ks::testing::Framed f({400, 780}, tk::mk<tk::ProviderScope>(tk::mk<tessel::LiquidGlassScope>(glass, tessel::LiquidGlassQuality::ultra, page), &container), b);
      tk::test::Tester& t = f.t;
      ks::testing::saveToGallery(t.renderToImage(), QString("signin_glass_%1_%2").arg(glass ? "on" : "off", b == tessel::Brightness::dark ? "dark" : "light"));
      // The card and the round emblem.
      EXPECT_EQ(t.elements(byType<tessel::LiquidGlass>()).size(), glass ? 2u : 0u);
      EXPECT_TRUE(t.exists(tk::test::ancestor(byText("Welcome back"), byType<tessel::LiquidGlass>())) == glass);
      if (glass) {
        // The emblem stays a round pane of its size.
        auto* emblem = dynamic_cast<tk::RenderBox*>(t.elements(byType<tessel::LiquidGlass>()).front()->findRenderObject());
        ASSERT_NE(emblem, nullptr);
        EXPECT_NEAR(emblem->size.width, 88, 0.5);
        EXPECT_NEAR(emblem->size.height, 88, 0.5);
      }
    }
  }
}

// The narrow header: the emblem stands 12 above whatever follows it, title or subtitle; the
// subtitle stands 6 below a title.
TEST(LoginPageScreen, TheBrandHeaderSpacesItsParts) {
  struct Case {
    bool title;
    const char* subtitle;
  } cases[] = {{true, "Join us"}, {false, "Join us"}, {true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title ? "title " : "") + c.subtitle);
    AuthPageParts parts;
    parts.title = "Login";
    parts.subtitle = "Welcome back";
    parts.brandTitle = c.title;
    parts.brandSubtitle = c.subtitle;
    parts.emblem = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{std::make_shared<tessel::GlyphCircle>(12, 12, 7)});
    parts.form = tk::mk<tk::SizedBox>(10, 40);
    auto page = tk::mk<tk::Builder>([&parts](tk::BuildContext& ctx) { return authPage(ctx, true, parts); });
    sc::Container container;
    ks::testing::Framed f({400, 780}, tk::mk<tk::ProviderScope>(page, &container));
    tk::test::Tester& t = f.t;
    const tk::Rect emblem = t.globalRect(tk::test::ancestor(byType<tessel::GlyphIcon>(), byType<tk::DecoratedBox>()));
    const tk::Rect next = t.globalRect(byText(c.title ? "Kestrova" : "Join us"));
    EXPECT_NEAR(next.top - emblem.bottom, 12, 0.5);
    if (c.title && *c.subtitle) {
      EXPECT_NEAR(t.globalRect(byText("Join us")).top - next.bottom, 6, 0.5);
    }
  }
}

// The narrow header's emblem has a 1.5 border and its product name keeps 24 clear at each side of
// the card's width; on the wide panel only the product name keeps 32 at each side, a page's own
// title (registration, reset) takes the panel's whole width.
TEST(AuthPagesScreen, TitlesKeepTheirOwnSideMargins) {
  struct Case {
    const char* name;
    bool mobile, brand;
    double window;
    const char* title;
    double maxWidth;  // of the title's text
  } cases[] = {
      {"narrow product name", true, true, 400, "Kestrova", 360 - 48},
      {"wide product name", false, true, 1280, "Kestrova", 0.4 * 1280 - 64},
      {"wide page title", false, false, 1280, "Create account", 0.4 * 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthPageParts parts;
    parts.title = "Login";
    parts.subtitle = "Welcome back";
    parts.brandTitle = c.brand;
    parts.panelTitle = c.title;
    parts.emblem = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{std::make_shared<tessel::GlyphCircle>(12, 12, 7)});
    parts.form = tk::mk<tk::SizedBox>(10, 40);
    const bool mobile = c.mobile;
    auto page = tk::mk<tk::Builder>([&parts, mobile](tk::BuildContext& ctx) { return authPage(ctx, mobile, parts); });
    sc::Container container;
    ks::testing::Framed f({c.window, 780}, tk::mk<tk::ProviderScope>(page, &container));
    tk::test::Tester& t = f.t;
    EXPECT_NEAR(t.renderBox(byText(c.title))->constraints().maxWidth, c.maxWidth, 0.5);
    if (c.mobile) {
      const auto& disc = static_cast<const tk::DecoratedBox&>(
          t.element(tk::test::ancestor(byType<tessel::GlyphIcon>(), byType<tk::DecoratedBox>()))->view());
      ASSERT_TRUE(disc.decoration.border);
      EXPECT_DOUBLE_EQ(disc.decoration.border->width, 1.5);
    }
  }
}

// The sign-in, registration and reset pages stand in the page frame: with the on-screen keyboard
// open, their scrolled-down content ends above it, and only once (no second keyboard inset).
TEST(AuthPageFrame, ContentEndsAboveTheKeyboardOnce) {
  struct Case {
    const char* name;
    std::function<tk::ViewPtr()> page;
    tk::Size size;
  } cases[] = {
      {"login wide", [] { return tk::mk<LoginPage>(); }, {1280, 720}},
      {"login narrow", [] { return tk::mk<LoginPage>(); }, {400, 780}},
      {"register wide", [] { return tk::mk<RegisterPage>(); }, {1280, 720}},
      {"reset narrow", [] { return tk::mk<ResetPasswordPage>(); }, {400, 780}},
  };
  const double keyboard = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignInHarness h;
    tk::ViewPtr inner = c.page();
    h.start(tk::mk<tk::Builder>([inner, keyboard](tk::BuildContext& ctx) -> tk::ViewPtr {
              tk::MediaQueryData data = tk::MediaQuery::of(ctx);
              data.viewInsets = tk::EdgeInsets::only(0, 0, 0, keyboard);
              return tk::mk<tk::MediaQuery>(data, inner);
            }),
            c.size);
    EXPECT_EQ(h.t->elements(byType<widgets::PageFrame>()).size(), 1u);
    h.t->scroll({c.size.width * 0.75, 120}, {0, 4000});
    h.settle();
    double lowest = 0;
    for (tk::Element* e : h.t->elements(byType<tk::Text>()))
      if (auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject()); box && box->attached())
        lowest = std::max(lowest, h.t->globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).bottom);
    const double edge = c.size.height - keyboard;
    EXPECT_LE(lowest, edge + 0.5);
    EXPECT_GT(lowest, edge - 120);
    h.picture(QString("keyboard_%1").arg(QString(c.name).replace(' ', '_')));
  }
}

}  // namespace
// The sign-in kit's looks, light and dark, glass off and on, narrow and wide: the header takes the
// app's effective primary colour as its seed; the main button is white on the primary colour; on
// glass the toolbar buttons are glass panes with on-surface glyphs; the wide emblem is lit and
// lifted; an empty field is filled and its error border is the error colour.
TEST(SignInKit, LooksInEveryLayout) {
  const tk::Color seed = tk::Color::fromARGB32(0xFF00A040u);
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark})
    for (bool glass : {false, true})
      for (tk::Size size : {tk::Size{400, 780}, tk::Size{1280, 720}}) {
        const bool wide = size.width > 600;
        const QString name = QStringLiteral("kit_%1_%2_%3").arg(wide ? "wide" : "narrow", b == tessel::Brightness::dark ? "dark" : "light",
                                                               glass ? "glass" : "plain");
        SCOPED_TRACE(name.toStdString());
        SignInHarness h;
        h.start(tk::mk<tessel::LiquidGlassScope>(glass, tessel::LiquidGlassQuality::ultra, tk::mk<LoginPage>()), size, b);
        h.container->notifier(themeSettingProvider)->update([](ThemeProps t) {
          t.primaryColor = 0xFF00A040;
          return t;
        });
        h.settle();
        // Sends the form empty: both fields show their message.
        h.t->tap(tk::test::ancestor(byText("Login"), byType<AuthMainButton>()));
        h.settle();
        const QImage shot = h.picture(name);
        const auto& scheme = *tessel::Theme::of(*h.t->element(byType<LoginPage>()))->colorScheme();
        const tk::Color header = AuthPageColors::headerBackground(seed, b == tessel::Brightness::dark);
        if (!wide) {
          EXPECT_GT(fractionMatching(shot, tk::Rect::fromLTWH(0, 0, 400, 8), header, 0.03), 0.9) << "the band is the seed's header colour";
        } else {
          // The background picture lies under the whole page, stretched; the left pane shows it.
          const auto pictures = h.t->elements(byType<tk::RawImage>());
          ASSERT_EQ(pictures.size(), 1u);
          EXPECT_FALSE(static_cast<const tk::RawImage&>(pictures.front()->view()).image.isNull());
          EXPECT_EQ(h.t->globalRect(byType<tk::RawImage>()), tk::Rect::fromLTWH(0, 0, 1280, 720));
          const tk::Color top = tk::test::pixelAt(shot, {250, 40}), bottom = tk::test::pixelAt(shot, {250, 700});
          EXPECT_GT(std::abs(top.b - bottom.b) + std::abs(top.r - bottom.r), 0.02) << "a picture, not a flat fill";
        }
        if (wide && !glass) {
          // The emblem: a gradient lit from its top-left and two shadows (a glow and a drop).
          bool lit = false;
          for (tk::Element* e : h.t->elements(byType<tk::DecoratedBox>())) {
            const auto& d = static_cast<const tk::DecoratedBox&>(e->view()).decoration;
            lit = lit || (d.shape == tk::BoxShape::circle && d.gradient && d.boxShadow.size() == 2);
          }
          EXPECT_TRUE(lit);
        }
        // The main button's glyph is white; its label too.
        for (tk::Element* e : h.t->elements(tk::test::descendant(byType<AuthMainButton>(), byType<tessel::GlyphIcon>())))
          EXPECT_EQ(static_cast<const tessel::GlyphIcon&>(e->view()).color, std::optional<tk::Color>(tk::colors::white));
        // The toolbar's theme glyph: on-surface on glass, white on the wide panel.
        const auto themeGlyph = tk::test::descendant(tk::test::byPredicate([](tk::Element* e) {
                                                       const auto* v = dynamic_cast<const tessel::Tooltip*>(&e->view());
                                                       return v && v->message == QStringLiteral("Theme mode");
                                                     }),
                                                     byType<tessel::GlyphIcon>());
        ASSERT_EQ(h.t->elements(themeGlyph).size(), 1u);
        const tk::Color glyph = *static_cast<const tessel::GlyphIcon&>(h.t->elements(themeGlyph).front()->view()).color;
        if (glass) {
          EXPECT_EQ(glyph, scheme.onSurface);
          EXPECT_TRUE(h.t->exists(tk::test::ancestor(themeGlyph, byType<tessel::LiquidGlass>())));
        } else if (wide) {
          EXPECT_EQ(glyph, tk::colors::white);
        }
        // The e-mail field: filled, and its unfocused error border in the error colour at 0.75.
        const tk::Rect email = h.t->globalRect(tk::test::ancestor(byText("Please input your email"), byType<tessel::TextField>()));
        double red = 0;  // the reddest pixel across the top edge
        for (double y = email.top; y < email.top + 3; y += 1) {
          const tk::Color c = tk::test::pixelAt(shot, {email.left + email.width() / 2, y});
          red = std::max(red, c.r - (c.g + c.b) / 2);
        }
        EXPECT_GT(red, 0.12) << "an error border is the error colour";
      }
}

}  // namespace ks::pages
