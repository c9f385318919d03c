#pragma once
// The family of views the sign-in, registration and password pages share: the header colour
// from the seed, the labelled fields, the password field, the error banner with its detail
// dialog, the form card, the narrow and wide page frames, the back button, the remote
// configuration's retry control, the main sign-in buttons, and the one-line text of a failure.
// Every view is given its data and callbacks by its page and holds at most its own look's state.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/text_style.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tk {
class TextEditingController;
class FocusNode;
}  // namespace tk

namespace ks {
class AppLocalizations;
}

namespace ks::pages {

// The current language's texts, for the sign-in pages' handlers that run outside a build.
const AppLocalizations& texts();

// The one line a failed panel call shows: the response-format text for parse and type failures,
// else the failure's text without "Exception: " and "Instance of ", else "Login failed, please retry".
QString formatPanelError(const std::exception_ptr& error);
QString formatPanelError(const QString& text);
// A failure's text tells of a reply the client could not read.
bool isPanelTechnicalParseError(const QString& text);
bool isPanelTechnicalParseError(const std::exception_ptr& error);

namespace AuthPageColors {
double relativeLuminance(tk::Color c);
// The narrow layout's header: the seed's hue at saturation >= 0.55, darkened from 0.22 (dark) or
// 0.26 (light) in steps of 0.03 until its luminance is at most 0.18 or the lightness at most 0.12.
tk::Color headerBackground(tk::Color seed, bool dark);
bool needsLightForeground(tk::Color c);
// The seed: the colour of `argb`, else the scheme's primary.
tk::Color resolveSeedColor(const tessel::ColorScheme& scheme, std::optional<uint32_t> argb);
// The seed of the page around `ctx` (the app's effective primary colour), and its header colour.
tk::Color seedOf(tk::BuildContext& ctx);
tk::Color headerOf(tk::BuildContext& ctx);
}  // namespace AuthPageColors

// Gives the views below the seed of the app's effective primary colour; they rebuild when it changes.
tk::ViewPtr authSeedScope(tk::ViewPtr child);

// The glyphs of the sign-in pages, built once.
namespace authGlyphs {
tessel::GlyphPtr shield();
tessel::GlyphPtr eye();
tessel::GlyphPtr eyeOff();
tessel::GlyphPtr personAdd();
tessel::GlyphPtr question();
tessel::GlyphPtr signIn();
tessel::GlyphPtr gear();
tessel::GlyphPtr cloudOff();
tessel::GlyphPtr alertCircle();
tessel::GlyphPtr info();
tessel::GlyphPtr back();
tessel::GlyphPtr lock();
tessel::GlyphPtr passwordBox();
tessel::GlyphPtr language();
tessel::GlyphPtr palette();
tessel::GlyphPtr headset();
tessel::GlyphPtr sun();
tessel::GlyphPtr chevronDown();
}  // namespace authGlyphs

using FieldValidator = std::function<std::optional<QString>(const QString&)>;

// A labelled text field of a sign-in form; the controller and focus node are the page's.
class AuthFormField : public tk::StatelessView {
 public:
  AuthFormField(tk::TextEditingController* controller, QString label, QString hint)
      : controller(controller), label(std::move(label)), hint(std::move(hint)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::TextEditingController* controller;
  QString label, hint;
  FieldValidator validator;
  tk::TextInputType keyboardType = tk::TextInputType::text;
  tk::TextInputAction action = tk::TextInputAction::next;
  bool autofocus = false;
  bool obscure = false;
  std::function<void()> onSubmitted;
  std::optional<int> maxLength;  // no counter shown
  tk::ViewPtr trailing;          // after the input (the password eye, a suffix picker)
  double trailingWidth = 0;      // the room the trailing control takes; 0: an icon's
  std::vector<tk::FormatterPtr> inputFormatters;
  // The change-password look: a footnote label, the field on a rounded fill (radius 16) with no
  // outline until focused, and `leading` before the text.
  bool filled = false;
  tessel::GlyphPtr leading;
};

// The e-mail suffix picker of a whitelist field, in a slot `authSuffixSlotWidth` wide at the
// field's end: the selected suffix and a chevron; a tap lists the suffixes. Transparent while the
// name part is empty, fading in with its first character.
class AuthEmailSuffixPicker : public tk::StatefulView {
 public:
  AuthEmailSuffixPicker(tk::TextEditingController* controller, QString selected, double width,
                        std::function<tk::ViewPtr(tk::BuildContext&)> menu)
      : controller(controller), selected(std::move(selected)), width(width), menu(std::move(menu)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::TextEditingController* controller;
  QString selected;
  double width;
  std::function<tk::ViewPtr(tk::BuildContext&)> menu;  // opened from the picker's place
};
// 96 without suffixes; else the widest suffix on one line at 15 px, plus 34.
double authSuffixSlotWidth(tk::BuildContext& ctx, const QStringList& suffixes);

// Keeps the name part of an address: an edit holding "@" leaves the text before the first one,
// the caret at its end.
tk::FormatterPtr authUsernameFormatter();

// The obscured password field with its show/hide toggle. Empty gives the empty message; a text
// shorter than a positive minimum (in UTF-16 units) gives the short message, "Password must be
// at least 8 characters" when none is given. Its state holds only the obscured flag.
class AuthPasswordField : public tk::StatefulView {
 public:
  explicit AuthPasswordField(tk::TextEditingController* controller) : controller(controller) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::TextEditingController* controller;
  tk::TextInputAction action = tk::TextInputAction::done;
  std::function<void()> onSubmitted;
  int minLength = 0;
  QString label, hint, emptyMessage;  // empty: "Password", "Please input password", "Please input password"
  QString shortMessage;
  // In place of the length rule when set (a confirmation compares with its field instead).
  FieldValidator validator;
  bool filled = false;  // AuthFormField::filled
  tessel::GlyphPtr leading;
};
// The password rule as a validator.
std::optional<QString> validatePassword(const QString& text, int minLength, const QString& emptyMessage,
                                        const QString& shortMessage = {});

// What the error banner's info control opens.
struct ErrorDetail {
  QString text, title;
  tessel::GlyphPtr glyph;
};
// The detail of the last configuration or host failure, by its kind; none when its text is empty.
std::optional<ErrorDetail> configErrorDetail(const QString& kind, const QString& configError, const QString& hostError);

// The error line above a form, in the error colours; a live region.
class AuthFormErrorBanner : public tk::StatelessView {
 public:
  AuthFormErrorBanner(QString message, tessel::GlyphPtr glyph) : message(std::move(message)), glyph(std::move(glyph)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString message;
  tessel::GlyphPtr glyph;
  double bottomMargin = 16;
  std::optional<ErrorDetail> detail;
};

// The full-width main button of a sign-in form, 52 high (`height`) in the primary colour: a spinner while
// busy (no action), else the label with its glyph.
class AuthMainButton : public tk::StatelessView {
 public:
  // The sizes of the button's content. The login look is white on the primary colour; the
  // registration button keeps the on-primary colour and smaller parts.
  struct Look {
    double labelSize = 18, labelWeight = 700, letterSpacing = 1, glyphGap = 8, glyphSize = 20, spinnerSize = 24;
    bool white = true;
  };
  static Look registration() { return {16, 600, 0.5, 6, 18, 22, false}; }
  AuthMainButton(QString label, tessel::GlyphPtr glyph, std::function<void()> onPressed)
      : label(std::move(label)), glyph(std::move(glyph)), onPressed(std::move(onPressed)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString label;
  tessel::GlyphPtr glyph;
  std::function<void()> onPressed;  // none: disabled
  bool busy = false;
  QString busyLabel;  // shown beside a small spinner while busy ("Loading config...")
  double height = 52;
  // A fill from the primary colour at the start to it with more blue at the end (the
  // change-password page's button) instead of the plain primary.
  bool gradient = false;
  Look look;
};

// The captcha image tile: 156 x 48, the image fitted inside or a refresh glyph; a tap asks for
// a new one.
class AuthCaptchaImageTile : public tk::StatelessView {
 public:
  AuthCaptchaImageTile(std::optional<QByteArray> image, std::function<void()> onTap)
      : image(std::move(image)), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<QByteArray> image;
  std::function<void()> onTap;
};

// The retry control of the remote configuration: a spinner pill while loading (no callback),
// else a refresh button with the tooltip.
class AuthOssRetryControl : public tk::StatelessView {
 public:
  AuthOssRetryControl(std::function<void()> onRetry, QString tooltip) : onRetry(std::move(onRetry)), tooltip(std::move(tooltip)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::function<void()> onRetry;
  QString tooltip;
};

// The back button at (16, 16): pops the nearest navigator.
class AuthBackButton : public tk::StatelessView {
 public:
  explicit AuthBackButton(bool desktop) : desktop(desktop) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  bool desktop;
};

// One icon button of the toolbar on its rounded background.
tk::ViewPtr authToolbarButton(tk::BuildContext& ctx, bool desktop, tk::ViewPtr iconButton);
// The colour of toolbar glyphs: white on the wide layout, else by the header colour.
tk::Color authToolbarForeground(tk::BuildContext& ctx, bool desktop);

// A page of the sign-in family: the wide layout (a 4 : 6 row of the emblem panel and the form
// column, at most 420 wide) or the narrow one (the coloured header band, the brand header and
// the form card), with the page's overlays (toolbar, back button, retry pill) on top.
struct AuthPageParts {
  tessel::GlyphPtr emblem;  // of the wide panel and the narrow header
  QString panelTitle;       // the wide panel's title
  QString title, subtitle;
  bool brandTitle = false;  // the narrow header shows the product name
  QString brandSubtitle;
  tk::ViewPtr banner;  // the error banner, or none
  tk::ViewPtr form;
  tk::ViewPtr footer;  // the narrow layout's line under the card, or none
  // When set, shown alone in the middle of the page's background in place of both layouts (the
  // registration page while it reads the panel's settings).
  tk::ViewPtr centred;
  tk::Views overlays;
  // Room the wide layout's form column keeps above and below itself: more while an overlay sits
  // at the top right of the form pane (the login page's retry pill), so the title stays clear.
  double formTop = 24;
  // The wide layout's gaps under its title and under its subtitle.
  double titleGap = 8, subtitleGap = 24;
};
tk::ViewPtr authPage(tk::BuildContext& ctx, bool mobile, AuthPageParts parts);

// The product's name in the first of `styles` (emphasized, in `color`, spaced by `spacing`) that
// keeps it on one line at the width there is; else in the last, centred, on at most two lines.
tk::ViewPtr authBrandTitle(QString text, std::vector<tessel::AppTextStyle> styles, tk::Color color, double spacing);

// The row of a text and a text button under a form ("Already have an account?" "Back to login").
tk::ViewPtr authFooterRow(tk::BuildContext& ctx, QString text, QString action, std::function<void()> onPressed);

// The form of an auth page: its rows stretched to the width, as tall as they are, under `key`.
tk::ViewPtr authForm(tk::Views rows, std::shared_ptr<tk::GlobalKey<tk::FormState>> key);

}  // namespace ks::pages
