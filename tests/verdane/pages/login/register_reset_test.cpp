// Registration and password reset over the scripted port: the guest settings that shape the
// form, the e-mail code with its 60-second countdown, the invitation code from a link, the
// submission with the texts as typed and the stored credentials, the sign-in that replaces the
// stack by "/home"; pictures of their states.
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/opacity.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/pages/login/change_password_page.h"
#include "verdane/pages/login/email_countdown.h"
#include "verdane/pages/login/register_page.h"
#include "verdane/pages/login/reset_password_page.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/providers/fake_system_ports.h"

#include "sign_in_fake.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::SignInHarness;
using tk::test::byText;
using tk::test::byType;

TEST(EmailCountdown, CountsSixtyTicksAndRestartsWithOneTimer) {
  rt::TestLoop loop;
  EmailCountdownController c;
  c.start();
  EXPECT_TRUE(c.isActive());
  EXPECT_EQ(c.remaining.value(), 60);
  loop.advance(1000);
  EXPECT_EQ(c.remaining.value(), 59);
  loop.advance(10'000);
  c.start();  // restart: 60 again, one timer
  EXPECT_EQ(c.remaining.value(), 60);
  loop.advance(59'000);
  EXPECT_TRUE(c.isActive());
  EXPECT_EQ(c.remaining.value(), 1);
  loop.advance(1000);
  EXPECT_FALSE(c.isActive());
  EXPECT_EQ(c.remaining.value(), 0);
  loop.advance(5000);
  EXPECT_EQ(c.remaining.value(), 0);
}

TEST(InviteCodes, FromFragmentsAndQueries) {
  struct Case {
    QString in;
    std::optional<QString> out;
  } cases[] = {{"https://panel.example/#/register?code=AB12", QString("AB12")},
               {"https://panel.example/#/register?invite=CD34", QString("CD34")},
               {"https://panel.example/#/register?invite=X&code=Y", QString("Y")},
               {"https://panel.example/?code=Q1#/register", QString("Q1")},
               {"https://panel.example/#/register?code=&invite=Z", std::nullopt},
               {"https://panel.example/#/register?code=A1&code=B%2B2+x", QString("B+2 x")},
               {"https://panel.example/?invite=I1&invite=I2", QString("I2")},
               {"AB12", std::nullopt},
               {"hello world", std::nullopt},
               {"https://panel.example/register", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(extractInviteCode(c.in), c.out) << c.in.toStdString();
  // Taken as the panel client hands them over ("@" in front already): not trimmed, not prefixed again.
  EXPECT_EQ(whitelistSuffixes(Json::array({"@a.com", "", nullptr, "@b.org ", "  "})), (QStringList{"@a.com", "@b.org ", "  "}));
  EXPECT_TRUE(whitelistSuffixes(Json("x")).isEmpty());
  EXPECT_EQ(validateRegisterEmail("name", {"@a.com"}, QString("@a.com")), std::nullopt);
  EXPECT_EQ(validateRegisterEmail("name@a.com", {"@a.com"}, QString("@a.com")), std::nullopt);
  EXPECT_EQ(validateRegisterEmail("   ", {"@a.com"}, QString("@a.com")), QStringLiteral("Please input email"));
  EXPECT_EQ(validateRegisterEmail("not-an-address", {}, std::nullopt), QStringLiteral("Please input email address"));
}

// With whitelist suffixes the e-mail field edits the name part only: a typed or pasted address
// leaves what comes before its first "@", the caret at its end; other edits pass unchanged.
TEST(AuthUsernameFormatter, KeepsTheNamePartOfAnAddress) {
  const tk::FormatterPtr f = authUsernameFormatter();
  tk::TextEditingValue old;
  tk::TextEditingValue pasted;
  pasted.text = "user@example.com@x";
  pasted.selection = tk::TextSelection::collapsed(18);
  pasted.composing = {0, 4};
  const tk::TextEditingValue kept = f->formatEditUpdate(old, pasted);
  EXPECT_EQ(kept.text, "user");
  EXPECT_EQ(kept.selection, tk::TextSelection::collapsed(4));
  EXPECT_FALSE(kept.composing.isValid());
  tk::TextEditingValue plain;
  plain.text = "us";
  plain.selection = tk::TextSelection::collapsed(1);
  EXPECT_EQ(f->formatEditUpdate(old, plain), plain);
}

// The whitelist field: the suffix picker keeps a slot of its own at the field's end, so a long
// name stops before it; it fades in with the first character and lists the suffixes.
TEST(RegisterPageFlow, WhitelistFieldKeepsTheSuffixClearOfTheName) {
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    SignInHarness h;
    h.port.comm = Json{{"email_whitelist_suffix", Json::array({"@example.com", "@mail.example.org"})}};
    h.start(tk::mk<RegisterPage>(), {1280, 1000}, b);
    const auto opacityOfPicker = [&] {
      // The outermost: the picker's fade (the popup anchor inside hides behind its picture).
      const auto fade = tk::test::descendant(byType<AuthEmailSuffixPicker>(), byType<tk::Opacity>());
      return static_cast<const tk::Opacity&>(h.t->elements(fade).front()->view()).opacity;
    };
    EXPECT_EQ(opacityOfPicker(), 0.0);
    h.t->enterText(testing::fieldOf("Email"), QStringLiteral("a.rather.long.user.name.for.the.field"));
    h.settle();
    EXPECT_EQ(opacityOfPicker(), 1.0);
    const tk::Rect input = h.t->globalRect(testing::fieldOf("Email"));
    const tk::Rect picker = h.t->globalRect(byType<AuthEmailSuffixPicker>());
    EXPECT_LE(input.right, picker.left + 1);
    h.picture(b == tessel::Brightness::dark ? QStringLiteral("register_whitelist_dark") : QStringLiteral("register_whitelist_light"));
    h.t->tap(byType<AuthEmailSuffixPicker>());
    h.settle();
    h.t->tap(byText("@mail.example.org"));
    h.settle();
    EXPECT_TRUE(h.t->exists(tk::test::descendant(byType<AuthEmailSuffixPicker>(), byText("@mail.example.org"))));
  }
}

// A picker made while its field already holds a name (the form built again in the other layout)
// is shown, and fades out when the name is cleared.
TEST(RegisterPageFlow, ASuffixPickerOverATypedNameHidesWhenTheNameGoes) {
  SignInHarness h;
  tk::TextEditingController name;
  name.setText(QStringLiteral("user"));
  h.start(tk::mk<AuthEmailSuffixPicker>(&name, QStringLiteral("@example.com"), 120,
                                        [](tk::BuildContext&) { return tk::SizedBox::shrink(); }),
          {400, 200});
  const auto opacity = [&] {
    const auto fade = tk::test::descendant(byType<AuthEmailSuffixPicker>(), byType<tk::Opacity>());
    return static_cast<const tk::Opacity&>(h.t->elements(fade).front()->view()).opacity;
  };
  EXPECT_EQ(opacity(), 1.0);
  name.setText({});
  h.settle();
  EXPECT_EQ(opacity(), 0.0);
  name.setText(QStringLiteral("u"));
  h.settle();
  EXPECT_EQ(opacity(), 1.0);
}

// While the panel's settings are read the page shows only its loading view, in the middle of its
// background (no card, no side panel); then the form.
TEST(RegisterPageFlow, TheSettingsLoadInTheMiddleOfThePage) {
  for (const tk::Size size : {tk::Size{1280, 720}, tk::Size{420, 760}})
    for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      SignInHarness h;
      h.port.held << QStringLiteral("comm");
      h.start(tk::mk<RegisterPage>(), size, b);
      const tk::Rect loading = h.t->globalRect(byText(texts().loadingConfig()));
      EXPECT_NEAR(loading.center().dx, size.width / 2, 1) << size.width;
      EXPECT_FALSE(h.t->exists(byText(texts().createAccount()))) << size.width;
      h.picture(QString("register_loading_%1_%2").arg(size.width > 600 ? "wide" : "narrow", b == tessel::Brightness::dark ? "dark" : "light"));
      h.port.release(QStringLiteral("comm"));
      h.settle();
      EXPECT_FALSE(h.t->exists(byText(texts().loadingConfig()))) << size.width;
      EXPECT_TRUE(h.t->exists(byText(texts().joinUs()))) << size.width;
    }
}

// An invitation link on the clipboard fills an empty invitation field half a second after the
// page opens, with a banner; a code typed before then is kept.
TEST(RegisterPageFlow, ClipboardInvitationFillsOnlyAnEmptyField) {
  auto clipboard = std::make_shared<tk::FakeClipboard>();
  tk::Clipboard::install(clipboard);
  const struct Case {
    QString typed;
    QString kept;
    bool banner;
  } cases[] = {{QString(), QStringLiteral("AB12"), true}, {QStringLiteral("MINE"), QStringLiteral("MINE"), false}};
  for (const Case& c : cases) {
    clipboard->contents = QStringLiteral("  https://panel.example/#/register?code=AB12  ");
    SignInHarness h;
    h.start(tk::mk<RegisterPage>(), {1280, 1000}, tessel::Brightness::light, false);
    for (int i = 0; i < 6; ++i) h.t->pump(tk::ms(16));  // the settings arrive; the clipboard wait runs
    const tk::test::Finder field = testing::fieldOf("Invitation code (optional)");
    ASSERT_TRUE(h.t->exists(field));
    if (!c.typed.isEmpty()) h.t->enterText(field, c.typed);
    h.settle();
    auto* editor = &static_cast<const tk::EditableText&>(h.t->element(field)->view());
    EXPECT_EQ(editor->controller->text(), c.kept);
    EXPECT_EQ(h.dialogs.banners.contains("info: Invite code auto-filled: AB12"), c.banner) << h.dialogs.banners.join("|").toStdString();
  }
  // A clipboard that fails is only logged: the page opens as usual.
  clipboard->failNext = true;
  SignInHarness h;
  h.start(tk::mk<RegisterPage>(), {1280, 1000});
  EXPECT_TRUE(h.t->exists(testing::fieldOf("Invitation code (optional)")));
  EXPECT_TRUE(h.dialogs.banners.isEmpty());
  tk::Clipboard::install(nullptr);
}

TEST(RegisterPageFlow, EmailCodeThenRegisterSignsInAndResetsTheStack) {
  SignInHarness h;
  h.port.comm = Json{{"is_email_verify", 1}, {"is_invite_force", 1}};
  h.start(tk::mk<RegisterPage>(), {1280, 1000});
  ASSERT_TRUE(h.t->exists(byText("Invitation code (required)")));
  ASSERT_TRUE(h.t->exists(byText("Email verification code")));
  h.picture(QStringLiteral("register_empty_wide_light"));
  // Sending without an address: the page's own empty-address text, no request.
  h.t->tap(byType<EmailCountdownSendButton>());
  h.settle();
  EXPECT_TRUE(h.t->exists(byText("Please input email")));
  EXPECT_TRUE(h.port.calls.filter("code").isEmpty());
  h.t->enterText(byText("Please input the full email address"), QStringLiteral("new@example.com"));
  h.t->tap(byType<EmailCountdownSendButton>());
  h.settle();
  EXPECT_EQ(h.port.calls.filter("code"), QStringList{"code [new@example.com] 0"});
  EXPECT_TRUE(h.t->exists(byText("60s")) || h.t->exists(byText("59s")));
  EXPECT_TRUE(h.dialogs.banners.contains("success: Email code sent successfully, please check your email"));
  h.t->tap(byType<EmailCountdownSendButton>());  // disabled while counting
  h.settle();
  EXPECT_EQ(h.port.calls.filter("code").size(), 1);
  // A short password and a missing invitation stop the submission.
  h.t->enterText(testing::fieldOf("Password"), QStringLiteral("short"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_TRUE(h.t->exists(byText("Password must be at least 8 characters")));
  EXPECT_TRUE(h.t->exists(byText("Please input the invitation code")));
  EXPECT_TRUE(h.port.calls.filter("register").isEmpty());
  h.picture(QStringLiteral("register_invalid_wide_light"));
  h.t->enterText(testing::fieldOf("Password"), QStringLiteral(" new pass 1 "));
  h.t->enterText(testing::fieldOf("Invitation code (required)"), QStringLiteral("INV1"));
  h.t->enterText(testing::fieldOf("Email verification code"), QStringLiteral("123456"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_EQ(h.port.calls.filter("register"), QStringList{"register [new@example.com] [ new pass 1 ] [INV1] [123456] []"});
  EXPECT_EQ(h.port.calls.filter("login"), QStringList{"login [new@example.com] [ new pass 1 ] [] [] []"});
  EXPECT_EQ(h.port.secrets.value("password"), QStringLiteral(" new pass 1 "));
  EXPECT_TRUE(h.t->exists(byText("route /home")));
}

// A refused registration, or credentials that could not be stored after it, keep the page with
// the error and no sign-in; the token was good for one attempt.
TEST(RegisterPageFlow, RefusalKeepsThePageAndAskedCaptchas) {
  struct Case {
    const char* name;
    std::optional<QString> registerError, writeError;
    const char* shown;
  } cases[] = {{"refused", QStringLiteral("Email already exists"), std::nullopt, "Email already exists"},
               {"not stored", std::nullopt, QStringLiteral("The secure store is locked"), "The secure store is locked"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignInHarness h;
    h.port.comm = Json{{"is_recaptcha", 1}, {"captcha_type", "recaptcha_v3"}, {"recaptcha_v3_site_key", "v3key"}};
    h.port.registerError = c.registerError;
    h.port.writeError = c.writeError;
    h.start(tk::mk<RegisterPage>(), {400, 1100}, tessel::Brightness::dark);
    h.t->enterText(byText("Please input the full email address"), QStringLiteral("user@example.com"));
    h.t->enterText(testing::fieldOf("Password"), QStringLiteral("password1"));
    h.t->tap(byType<AuthMainButton>());
    h.settle();
    EXPECT_EQ(h.captchas.asked, QStringList{"dialog 1 v3key"});
    EXPECT_EQ(h.port.calls.filter("register"), QStringList{"register [user@example.com] [password1] [] [] [fake-token]"});
    EXPECT_TRUE(h.t->exists(byText(c.shown)));
    EXPECT_TRUE(h.port.calls.filter("login").isEmpty());
    EXPECT_FALSE(h.t->exists(byText("route /home")));
    if (c.registerError) h.picture(QStringLiteral("register_error_narrow_dark"));
    // The token was good for one attempt: the next submission asks again.
    h.t->tap(byType<AuthMainButton>());
    h.settle();
    EXPECT_EQ(h.captchas.asked.size(), 2);
  }
}

// A refused registration with the panel's image captcha loads a new image; the typed code stays
// in its field for the user to replace.
TEST(RegisterPageFlow, RefusalWithTheImageCaptchaLoadsANewImage) {
  SignInHarness h;
  h.port.comm = Json{{"enable_register_local_captcha", 1}};
  h.port.registerError = QStringLiteral("Wrong captcha");
  h.start(tk::mk<RegisterPage>(), {400, 1100});
  const int images = int(h.port.calls.filter("captcha").size());
  ASSERT_EQ(images, 1);
  h.t->enterText(byText("Please input the full email address"), QStringLiteral("user@example.com"));
  h.t->enterText(testing::fieldOf("Password"), QStringLiteral("password1"));
  const tk::test::Finder code = testing::fieldOf("Registration captcha");
  ASSERT_TRUE(h.t->exists(code));
  h.t->enterText(code, QStringLiteral("ab12"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  ASSERT_EQ(h.port.calls.filter("register").size(), 1);
  EXPECT_TRUE(h.t->exists(byText("Wrong captcha")));
  EXPECT_EQ(h.port.calls.filter("captcha").size(), images + 1);
  EXPECT_EQ(static_cast<const tk::EditableText&>(h.t->element(code)->view()).controller->text(), QStringLiteral("ab12"));
}

// In the wide layout the form's side lies on the page's background colour, light and dark.
TEST(AuthPagesScreen, TheWideFormSideLiesOnThePagesBackground) {
  const std::vector<std::pair<const char*, std::function<tk::ViewPtr()>>> pages{
      {"register", [] { return tk::mk<RegisterPage>(); }}, {"reset", [] { return tk::mk<ResetPasswordPage>(); }}};
  for (const auto& [name, page] : pages) {
    for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      SignInHarness h;
      h.start(page(), {1280, 720}, b);
      const std::vector<tk::Element*> fields = h.t->elements(byType<AuthFormField>());
      ASSERT_FALSE(fields.empty()) << name;
      const QColor want = tessel::Theme::of(*fields.front())->scaffoldBackgroundColor().qt();
      const QImage shot = h.t->renderToImage();
      ks::testing::saveToGallery(shot, QString("auth_wide_%1_%2").arg(name, b == tessel::Brightness::dark ? "dark" : "light"));
      const double ratio = double(shot.width()) / 1280.0;
      // Low at the right edge, clear of the centred column.
      const QColor at = shot.pixelColor(int(1270 * ratio), int(700 * ratio));
      const int off = std::abs(at.red() - want.red()) + std::abs(at.green() - want.green()) + std::abs(at.blue() - want.blue());
      EXPECT_LE(off, 6) << name << (b == tessel::Brightness::dark ? " dark " : " light ") << at.name().toStdString() << " on "
                        << want.name().toStdString();
    }
  }
}

// The e-mail code field of both pages is a plain text field, as every sign-in field is: an
// on-screen keyboard offers letters too.
TEST(EmailCodeField, IsAPlainTextFieldOnBothPages) {
  const std::vector<std::pair<const char*, std::function<tk::ViewPtr()>>> pages{
      {"register", [] { return tk::mk<RegisterPage>(); }}, {"reset", [] { return tk::mk<ResetPasswordPage>(); }}};
  for (const auto& [name, page] : pages) {
    SignInHarness h;
    h.port.comm = Json{{"is_email_verify", 1}};
    h.start(page());
    int found = 0;
    for (tk::Element* e : h.t->elements(byType<AuthFormField>())) {
      const auto& field = static_cast<const AuthFormField&>(e->view());
      if (field.label != texts().emailVerificationCode()) continue;
      ++found;
      EXPECT_EQ(field.keyboardType, tk::TextInputType::text) << name;
    }
    EXPECT_EQ(found, 1) << name;
  }
}

TEST(ResetPasswordFlow, CodeAndNewPasswordAsTypedThenBackWithBanner) {
  SignInHarness h;
  h.start(tk::mk<ResetPasswordPage>());
  h.picture(QStringLiteral("reset_empty_wide_light"));
  h.t->enterText(byText("Please input email address"), QStringLiteral("user@example.com"));
  h.t->tap(byType<EmailCountdownSendButton>());
  h.settle();
  EXPECT_EQ(h.port.calls.filter("code"), QStringList{"code [user@example.com] 1"});
  h.t->enterText(byText("Please input the email code"), QStringLiteral("654321"));
  // The page asks for no minimum; the panel client refuses under 8 characters and the text shows.
  h.port.resetError = QStringLiteral("Password must be at least 8 characters");
  h.t->enterText(testing::fieldOf("New password"), QStringLiteral("1234567"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_EQ(h.port.calls.filter("reset").size(), 1);
  EXPECT_TRUE(h.t->exists(byText("Password must be at least 8 characters")));
  h.picture(QStringLiteral("reset_error_wide_light"));
  h.port.resetError.reset();
  h.t->enterText(testing::fieldOf("New password"), QStringLiteral(" new secret "));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_EQ(h.port.calls.filter("reset").back(), QStringLiteral("reset [user@example.com] [ new secret ] [654321] []"));
  EXPECT_TRUE(h.dialogs.banners.contains("success: Password reset successfully, please login again"));
}

// On PPanel the reset asks for Turnstile with the site key's text form, trimmed: a key the panel
// sends as a number is that number, and the token goes out with the reset.
TEST(ResetPasswordFlow, PpanelTurnstileUsesTheSiteKeysTextForm) {
  for (const Json& key : {Json(" key-1 "), Json(12345)}) {
    const QString expected = key.is_string() ? QStringLiteral("key-1") : QStringLiteral("12345");
    SCOPED_TRACE(expected.toStdString());
    SignInHarness h;
    h.port.remote = RemoteConfig{};
    h.port.ppanel = true;
    h.port.comm = Json{{"enable_reset_turnstile", true}, {"turnstile_site_key", key}};
    h.start(tk::mk<ResetPasswordPage>());
    h.t->enterText(byText("Please input email address"), QStringLiteral("user@example.com"));
    h.t->enterText(byText("Please input the email code"), QStringLiteral("654321"));
    h.t->enterText(testing::fieldOf("New password"), QStringLiteral("new secret"));
    h.t->tap(byType<AuthMainButton>());
    h.settle();
    EXPECT_EQ(h.captchas.asked, QStringList{QStringLiteral("dialog 2 ") + expected});
    EXPECT_EQ(h.port.calls.filter("reset").back(), QStringLiteral("reset [user@example.com] [new secret] [654321] [fake-token]"));
  }
}

TEST(ChangePasswordFlow, RefusesANewPasswordUnderSixUnits) {
  const QString astral = QString::fromUtf8("\xF0\x9F\x94\x91");  // two UTF-16 units
  struct Case {
    QString next;
    bool sent;
  } cases[] = {{"12345", false}, {" 1234", false}, {astral + astral + "a", false},
               {"123456", true}, {astral + astral + astral, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next.toStdString());
    SignInHarness h;
    h.port.storedToken = QStringLiteral("old");
    h.start(tk::mk<ChangePasswordPage>(), {1280, 900});
    h.t->enterText(testing::fieldOf("Current password"), QStringLiteral("old password"));
    h.t->enterText(testing::fieldOf("New password"), c.next);
    h.t->enterText(testing::fieldOf("Confirm new password"), c.next);
    h.t->tap(byType<AuthMainButton>());
    h.settle();
    EXPECT_EQ(h.t->exists(byText("Password length cannot be less than 6")), !c.sent);
    EXPECT_EQ(h.port.calls.filter("change [").size(), c.sent ? 1 : 0);
  }
}

// Each of the three fields has its own eye: showing one password leaves the others hidden.
TEST(ChangePasswordFlow, EveryFieldShowsItsOwnPassword) {
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const bool dark = b == tessel::Brightness::dark;
    SignInHarness h;
    h.port.storedToken = QStringLiteral("old");
    h.start(tk::mk<ChangePasswordPage>(), {1280, 900}, b);
    const auto eyes = [&](const char* tip) {
      return h.t->elements(tk::test::byPredicate(
                               [tip](tk::Element* e) {
                                 const auto* v = dynamic_cast<const tessel::Tooltip*>(&e->view());
                                 return v && v->message == QString::fromUtf8(tip);
                               },
                               tip))
          .size();
    };
    EXPECT_EQ(eyes("Show password"), 3u);
    const QImage shot = h.picture(dark ? QStringLiteral("change_password_wide_dark") : QStringLiteral("change_password_wide_light"));
    // Each field sits on a rounded fill with a lock before its text.
    for (const char* label : {"Current password", "New password", "Confirm new password"}) {
      const auto field = tk::test::ancestor(byText(label), byType<AuthFormField>());
      EXPECT_EQ(h.t->elements(tk::test::descendant(field, byType<tessel::FilledInputTheme>())).size(), 1u) << label;
      const auto glyphs = h.t->elements(tk::test::descendant(field, byType<tessel::GlyphIcon>()));
      EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [](tk::Element* e) {
        return static_cast<const tessel::GlyphIcon&>(e->view()).glyph == authGlyphs::lock();
      })) << label;
    }
    // The button runs from the primary colour to more blue, left to right.
    const tk::Rect button = h.t->globalRect(byType<AuthMainButton>());
    const double ratio = double(shot.width()) / 1280.0;
    const QColor start = shot.pixelColor(int((button.left + 8) * ratio), int((button.top + 8) * ratio));
    const QColor end = shot.pixelColor(int((button.right - 8) * ratio), int((button.top + 8) * ratio));
    EXPECT_NEAR(start.red(), end.red(), 2);
    EXPECT_NEAR(start.green(), end.green(), 2);
    if (!dark) {
      EXPECT_GE(end.blue() - start.blue(), 30) << start.name().toStdString() << " " << end.name().toStdString();
    }
    const auto confirmEye = tk::test::descendant(tk::test::ancestor(byText("Confirm new password"), byType<AuthFormField>()),
                                                 byType<tessel::IconButton>());
    h.t->tap(confirmEye);
    h.settle();
    EXPECT_EQ(eyes("Show password"), 2u);
    EXPECT_EQ(eyes("Hide password"), 1u);
  }
}

TEST(ChangePasswordFlow, SignsInAgainWithTheStoredAddressOrSignsOut) {
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored address" : "no address");
    SignInHarness h;
    h.port.storedToken = QStringLiteral("old");
    if (stored) h.port.secrets["email"] = QStringLiteral(" user@example.com ");
    h.start(tk::mk<ChangePasswordPage>(), {1280, 900});
    h.t->enterText(testing::fieldOf("Current password"), QStringLiteral("old password"));
    h.t->enterText(testing::fieldOf("New password"), QStringLiteral("new pass 12"));
    h.t->enterText(testing::fieldOf("Confirm new password"), QStringLiteral("new pass 1"));
    h.t->tap(byType<AuthMainButton>());
    h.settle();
    EXPECT_TRUE(h.t->exists(byText("Two input passwords do not match")));
    h.t->enterText(testing::fieldOf("Confirm new password"), QStringLiteral("new pass 12"));
    h.t->tap(byType<AuthMainButton>());
    h.settle();
    if (stored) {
      EXPECT_EQ(h.port.calls.filter("login"), QStringList{"login [user@example.com] [new pass 12] [] [] []"});
      EXPECT_EQ(h.port.secrets.value("password"), QStringLiteral("new pass 12"));
      EXPECT_TRUE(h.dialogs.banners.contains("success: Password changed successfully, please log in again"));
    } else {
      EXPECT_TRUE(h.port.calls.filter("login").isEmpty());
      EXPECT_TRUE(h.port.calls.contains("clear session"));  // the whole local session, not only the token
      EXPECT_FALSE(h.port.signedIn());
      EXPECT_TRUE(h.t->exists(byText("route /login")));
      EXPECT_TRUE(h.dialogs.banners.isEmpty());
    }
  }
}

// The tray is asked to redraw on the sign-out path, but the page does not wait for it: a tray
// that never answers still lets the sign-in page open.
TEST(ChangePasswordFlow, ATrayThatNeverAnswersDoesNotHoldTheSignOut) {
  kstest::FakePorts ports;
  ports.trayHangs = true;
  SignInHarness h;
  h.extra.push_back(sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(&ports)));
  h.port.storedToken = QStringLiteral("old");
  h.start(tk::mk<ChangePasswordPage>(), {1280, 900});
  h.t->enterText(testing::fieldOf("Current password"), QStringLiteral("old password"));
  h.t->enterText(testing::fieldOf("New password"), QStringLiteral("new pass 12"));
  h.t->enterText(testing::fieldOf("Confirm new password"), QStringLiteral("new pass 12"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  EXPECT_GE(ports.trayUpdates, 1);
  EXPECT_TRUE(h.t->exists(byText("route /login")));
}

// The sign-out path ends on the sign-in page of the root navigator even when the page was
// closed while the local session was being cleared.
TEST(ChangePasswordFlow, TheSignOutReachesTheSignInPageAfterThePageClosed) {
  SignInHarness h;
  h.port.storedToken = QStringLiteral("old");
  h.port.held << QStringLiteral("clear session");
  h.start(tk::mk<tk::SizedBox>(10, 10), {1280, 900});
  h.nav->currentState()->push(
      std::make_shared<tessel::CardPageRoute>([](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<ChangePasswordPage>(); }));
  h.settle();
  h.t->enterText(testing::fieldOf("Current password"), QStringLiteral("old password"));
  h.t->enterText(testing::fieldOf("New password"), QStringLiteral("new pass 12"));
  h.t->enterText(testing::fieldOf("Confirm new password"), QStringLiteral("new pass 12"));
  h.t->tap(byType<AuthMainButton>());
  h.settle();
  ASSERT_TRUE(h.port.calls.contains("clear session"));
  h.nav->currentState()->pop();
  h.settle();
  ASSERT_FALSE(h.t->exists(byType<ChangePasswordPage>()));
  h.port.release(QStringLiteral("clear session"));
  // The sign-out's last steps run off the UI thread: on a busy machine they take real time.
  QElapsedTimer waited;
  waited.start();
  do h.settle();
  while (!h.t->exists(byText("route /login")) && waited.elapsed() < kstest::kGuardMs);
  EXPECT_TRUE(h.t->exists(byText("route /login")));
  EXPECT_TRUE(h.dialogs.banners.isEmpty());
}

// The code button stands 46 high beside the field (not shrunk by the desktop's density), at
// least 72 wide, and shows its state in its label and outline: the primary colour while it can
// send, muted while it counts down.
TEST(EmailCodeField, TheSendButtonShowsItsStateAtItsSize) {
  struct Case {
    bool counting;
    QString label;
  } cases[] = {{false, "Send"}, {true, "60s"}};
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label.toStdString() + (b == tessel::Brightness::dark ? " dark" : " light"));
      SignInHarness h;
      h.start(tk::mk<ResetPasswordPage>(), {1280, 900}, b);
      if (c.counting) {
        h.t->enterText(byText("Please input email address"), QStringLiteral("user@example.com"));
        h.t->tap(byType<EmailCountdownSendButton>());
        // The look's change runs its short fade; the first tick is a second away.
        for (int i = 0; i < 5; ++i) h.t->pump(tk::ms(100));
      }
      ASSERT_TRUE(h.t->exists(byText(c.label)));
      const auto& scheme = *tessel::Theme::of(*h.t->element(byType<ResetPasswordPage>()))->colorScheme();
      const tk::Rect button = h.t->globalRect(byType<EmailCountdownSendButton>());
      const tk::Rect field = h.t->globalRect(tk::test::ancestor(byText("Please input the email code"), byType<tessel::TextField>()));
      EXPECT_DOUBLE_EQ(button.height(), 46);
      EXPECT_GE(button.width(), 72);
      EXPECT_NEAR(button.bottom, field.bottom, 0.5) << "the row stands on its bottom edge";
      const auto& surface = static_cast<const tessel::PressSurface&>(
          h.t->element(tk::test::descendant(byType<EmailCountdownSendButton>(), byType<tessel::PressSurface>()))->view());
      const tk::Color ink = c.counting ? scheme.onSurfaceVariant.withAlphaScaled(0.7) : scheme.primary;
      const tk::Color outline = c.counting ? scheme.outlineVariant.withAlphaScaled(0.45) : scheme.primary.withAlphaScaled(0.45);
      EXPECT_EQ(surface.side.color, outline);
      // The label's darkest-or-lightest pixel is the foreground over the fill, not the page's text colour.
      const QImage shot = h.picture(QStringLiteral("reset_code_button_") + (c.counting ? "counting_" : "idle_") +
                                    (b == tessel::Brightness::dark ? "dark" : "light"));
      const tk::Rect text = h.t->globalRect(byText(c.label));
      const tk::Color fill = tk::test::pixelAt(shot, {button.left + 6, button.top + 6});
      auto distance = [](tk::Color x, tk::Color y) { return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b); };
      tk::Color strongest = fill;
      for (double y = text.top; y < text.bottom; y += 1)
        for (double x = text.left; x < text.right; x += 1) {
          const tk::Color p = tk::test::pixelAt(shot, {x, y});
          if (distance(p, fill) > distance(strongest, fill)) strongest = p;
        }
      const tk::Color expected{1, fill.r + (ink.r - fill.r) * ink.a, fill.g + (ink.g - fill.g) * ink.a, fill.b + (ink.b - fill.b) * ink.a};
      EXPECT_LT(distance(strongest, expected), 0.25) << "label ink " << strongest.r << "," << strongest.g << "," << strongest.b;
      EXPECT_LT(distance(strongest, expected), distance(strongest, scheme.onSurface));
    }
}

}  // namespace
}  // namespace ks::pages
