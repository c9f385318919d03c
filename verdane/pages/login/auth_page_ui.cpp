/*
 * Builds the shared parts of the sign-in pages: failure texts, colours, glyphs, fields, buttons
 * and the page frame. authPage wraps the page in a scope that carries the seed colour, and the
 * header and toolbar colours are derived from it further down. A field is assembled in layers,
 * from decoration to form field to labelled column, with a trailing control stacked on top. Inside
 * a liquid glass scope, glass panes take the place of several plain decorated boxes. The wide
 * layout puts two panes over a picture, the narrow one a scrolling column over a coloured band.
 */
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/small_shared.h"
#include "platform/base/errors.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transitions.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/painting/text_painter.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/text_form_field.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/view_colors.h"
#include "verdane/widgets/dialogs.h"
#include "tessel_ui/overlays/selectable.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>

namespace ks::pages {

using tk::mk;

// For code without a build context. Widgets here use textsOf, which prefers the localizations
// above them.
const AppLocalizations& texts() { return currentAppLocalizations(); }

namespace {

// Falls back to the current texts where no localizations stand above the context, so callers
// always get a usable reference.
const AppLocalizations& textsOf(tk::BuildContext& ctx) {
  const AppLocalizations* l = tk::Localizations::of<AppLocalizations>(ctx);
  return l ? *l : currentAppLocalizations();
}

using tessel::pathGlyph;

tk::TextStyle styled(tk::BuildContext& ctx, double size, int weight, tk::Color color) {
  tk::TextStyle s = tessel::AppTextStyles::customOf(ctx, size, size * 1.3, weight);
  s.color = color;
  return s;
}

tk::ViewPtr icon(tessel::GlyphPtr g, double size, tk::Color color) {
  auto i = mk<tessel::GlyphIcon>(std::move(g));
  i->size = size;
  i->color = color;
  return i;
}

tk::ViewPtr gapV(double h) { return mk<tk::SizedBox>(-1, h); }
tk::ViewPtr gapH(double w) { return mk<tk::SizedBox>(w, -1); }

}  // namespace

// Failure texts

bool isPanelTechnicalParseError(const QString& text) {
  // For failures known only by their text: looks for the wording that type and format errors
  // carry. The match is case-sensitive.
  return text.contains(QLatin1String("is not a subtype of type")) || text.contains(QLatin1String("type cast")) ||
         text.contains(QLatin1String("FormatException"));
}

// The type decides first: a JSON library exception or a FormatError is a parse failure whatever it
// says, and other exceptions are judged by their text. Null is answered before the rethrow,
// because rethrowing a null exception_ptr is undefined.
bool isPanelTechnicalParseError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const nlohmann::json::exception&) {
    return true;
  } catch (const FormatError&) {
    return true;
  } catch (...) {
    return isPanelTechnicalParseError(rt::errorText(error));
  }
}

// Turns a raw failure into what the user reads. "Exception: Wrong password" becomes "Wrong
// password", and text that is empty after the removal becomes the general retry message.
QString formatPanelError(const QString& raw) {
  // Has to run before the removal below: "FormatException: bad" would turn into "Formatbad" and no
  // longer be recognised.
  if (isPanelTechnicalParseError(raw)) return currentAppLocalizations().panelResponseFormatError();
  QString text = raw;
  // Removes each occurrence, wherever it stands in the text, not just one at the front.
  text.remove(QStringLiteral("Exception: "));
  text.remove(QStringLiteral("Instance of "));
  text = text.trimmed();
  if (text.isEmpty()) return currentAppLocalizations().loginFailedRetry();
  // Removing the prefixes can join a parse failure's words ("type Exception: cast").
  if (isPanelTechnicalParseError(text)) return currentAppLocalizations().panelResponseFormatError();
  return text;
}

// An AppException speaks through its own message, other exceptions through rt::errorText, and both
// then pass through the text overload. A null pointer leaves the text empty and so ends as the
// general retry message.
QString formatPanelError(const std::exception_ptr& error) {
  if (isPanelTechnicalParseError(error)) return currentAppLocalizations().panelResponseFormatError();
  QString text;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const AppException& e) {
    text = e.message();
  } catch (...) {
    text = rt::errorText(error);
  }
  return formatPanelError(text);
}

// Colours

double AuthPageColors::relativeLuminance(tk::Color c) {
  // Undoes the sRGB curve for a channel from 0 to 1, since the weights below hold for linear
  // light. White comes out as 1, black as 0 and pure red as 0.2126.
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// Makes a dark tone of the seed: the hue stays, the saturation is raised to at least 0.55, and the
// lightness falls until the luminance is at most 0.18 or the lightness at most 0.12.
tk::Color AuthPageColors::headerBackground(tk::Color seed, bool dark) {
  const QColor q = seed.qt().toHsl();
  // Qt reports a hue of -1 for greys, which have none, while fromHslF needs a value from 0 to 1.
  const double hue = q.hslHueF() < 0 ? 0 : q.hslHueF();
  const double sat = std::max<double>(q.hslSaturationF(), 0.55);
  double l = dark ? 0.22 : 0.26;
  while (true) {
    const tk::Color c = tk::Color::fromQt(QColor::fromHslF(hue, sat, l));
    // The second condition ends the loop for any seed. From 0.26 the lightness can go through
    // 0.23, 0.20, 0.17 and 0.14 to 0.11, five steps at most; from 0.22 it stops at 0.10 after
    // four.
    if (relativeLuminance(c) > 0.18 && l > 0.12) {
      l -= 0.03;
      continue;
    }
    return c;
  }
}

// Says whether white reads better on `c` than a dark or coloured foreground. The limit is on
// luminance, not on channel values: a grey with channels at 0.5 has a luminance of about 0.21 and
// gets white.
bool AuthPageColors::needsLightForeground(tk::Color c) { return relativeLuminance(c) < 0.45; }

// Glyphs (24 x 24 grid)

#define KS_GLYPH(name, ...)          \
  tessel::GlyphPtr authGlyphs::name() { \
    static const auto g = __VA_ARGS__; \
    return g;                          \
  }
// Each use defines an accessor that builds its glyph at the first call and returns the same
// pointer afterwards. Full circles in these paths end 0.01 beside their start, because an SVG arc
// whose ends coincide draws nothing. Dots are strokes 0.2 to 0.4 long.
KS_GLYPH(shield, pathGlyph({"M12 3 L19 6 V11 C19 15.5 16 19 12 21 C8 19 5 15.5 5 11 V6 Z", "M9 12 L11.2 14.2 L15.5 9.8"}))
KS_GLYPH(eye, pathGlyph({"M2.5 12 C5 7.5 8.5 5.5 12 5.5 C15.5 5.5 19 7.5 21.5 12 C19 16.5 15.5 18.5 12 18.5 C8.5 18.5 5 16.5 2.5 12 Z",
                         "M12 9 A3 3 0 1 1 11.99 9 Z"}))
KS_GLYPH(eyeOff, pathGlyph({"M2.5 12 C5 7.5 8.5 5.5 12 5.5 C15.5 5.5 19 7.5 21.5 12 C19 16.5 15.5 18.5 12 18.5 C8.5 18.5 5 16.5 2.5 12 Z",
                            "M4 4 L20 20"}))
KS_GLYPH(personAdd, pathGlyph({"M10 4.5 A3.5 3.5 0 1 1 9.99 4.5 Z", "M3 20 C3.5 15.5 6.5 13.5 10 13.5 C12 13.5 13.5 14 14.5 15",
                               "M18 13 V21", "M14 17 H22"}))
KS_GLYPH(question, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M9.3 9.3 C9.5 7.8 10.6 7 12 7 C13.6 7 14.8 8 14.8 9.4 C14.8 11.6 12 11.6 12 14",
                              "M12 16.8 V17.2"}))
KS_GLYPH(signIn, pathGlyph({"M14 4 H18 C19 4 20 5 20 6 V18 C20 19 19 20 18 20 H14", "M4 12 H14", "M10.5 8.5 L14 12 L10.5 15.5"}))
KS_GLYPH(gear, pathGlyph({"M12 9 A3 3 0 1 1 11.99 9 Z",
                          "M12 2.8 L13.6 5.2 L16.4 4.4 L16.9 7.2 L19.6 8.3 L18.6 11 L20.4 13.2 L18 14.8 L18.3 17.7 L15.4 17.7 L13.9 20.2 L12 18.4 L10.1 20.2 L8.6 17.7 L5.7 17.7 L6 14.8 L3.6 13.2 L5.4 11 L4.4 8.3 L7.1 7.2 L7.6 4.4 L10.4 5.2 Z"}))
KS_GLYPH(cloudOff, pathGlyph({"M7 18 H17.5 C19.5 18 21 16.5 21 14.5 C21 12.5 19.5 11 17.5 11 C17 8 14.8 6 12 6 C9.8 6 8 7.2 7.2 9 C4.9 9.3 3 11.2 3 13.6 C3 16 4.9 18 7 18 Z",
                              "M4 4 L20 20"}))
KS_GLYPH(alertCircle, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M12 7.5 V13", "M12 16.3 V16.7"}))
KS_GLYPH(info, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M12 11 V16.5", "M12 7.3 V7.7"}))
KS_GLYPH(back, pathGlyph({"M20 12 H4.5", "M10.5 6 L4.5 12 L10.5 18"}))
KS_GLYPH(lock, pathGlyph({"M6 10.5 H18 V20 H6 Z", "M8.5 10.5 V7.5 C8.5 5.5 10 4 12 4 C14 4 15.5 5.5 15.5 7.5 V10.5", "M12 14 V16.5"}))
KS_GLYPH(passwordBox, pathGlyph({"M3 7 H21 V17 H3 Z", "M7.5 12 V12.2", "M12 12 V12.2", "M16.5 12 V12.2"}))
KS_GLYPH(language, pathGlyph({"M4 5 H20 V16 H13 L8.5 20 V16 H4 Z", "M9 13.5 L12 7 L15 13.5", "M10.2 11.2 H13.8"}))
KS_GLYPH(palette, pathGlyph({"M12 3 C7 3 3 7 3 12 C3 17 7 21 12 21 C13.2 21 13.8 20 13.2 18.9 C12.6 17.8 13.4 16.5 14.7 16.5 H17 C19.2 16.5 21 14.7 21 12.5 C21 7.3 17 3 12 3 Z",
                             "M7.5 11.5 V11.7", "M10 7.5 V7.7", "M14.5 7.5 V7.7", "M17 11 V11.2"}))
KS_GLYPH(headset, pathGlyph({"M4 15 V12 C4 7.5 7.5 4 12 4 C16.5 4 20 7.5 20 12 V15", "M4 14 H7 V19 H4 Z", "M17 14 H20 V19 H17 Z",
                             "M20 19 C20 20.5 18.5 21 16 21 H13"}))
KS_GLYPH(chevronDown, pathGlyph({"M6.5 9.5 L12 15 L17.5 9.5"}))
KS_GLYPH(sun, pathGlyph({"M12 8 A4 4 0 1 1 11.99 8 Z", "M12 2.5 V4.5", "M12 19.5 V21.5", "M2.5 12 H4.5", "M19.5 12 H21.5",
                         "M5.3 5.3 L6.7 6.7", "M17.3 17.3 L18.7 18.7", "M5.3 18.7 L6.7 17.3", "M17.3 6.7 L18.7 5.3"}))
#undef KS_GLYPH

// Fields

namespace {

// The outlined look's borders, built once per colour scheme and kept for the process.
struct FieldBorders {
  // One border for each state of the field: at rest, focused, with an error, and both at once.
  tessel::AppInputBorder border, focused, error, focusedError;
};
// The returned reference stays valid, because std::map does not move its entries when others are
// added.
const FieldBorders& fieldBordersOf(const tessel::ColorScheme& scheme) {
  using Key = std::tuple<uint32_t, uint32_t, uint32_t, bool>;
  static std::map<Key, FieldBorders> cache;
  // The key has to hold each scheme value that the borders use. With one left out, a scheme would
  // be handed the borders of another.
  const Key key{scheme.outlineVariant.toARGB32(), scheme.primary.toARGB32(), scheme.error.toARGB32(), scheme.isDark()};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const tk::BorderRadius radius = tk::BorderRadius::circular(12);
  FieldBorders b;
  b.border = tessel::AppInputBorder(tk::BorderSide{scheme.outlineVariant.withAlphaScaled(scheme.isDark() ? 0.35 : 0.28), 1}, radius);
  b.focused = tessel::AppInputBorder(tk::BorderSide{scheme.primary, 2}, radius);
  b.error = tessel::AppInputBorder(tk::BorderSide{scheme.error.withAlphaScaled(0.75), 1}, radius);
  b.focusedError = tessel::AppInputBorder(tk::BorderSide{scheme.error, 2}, radius);
  return cache.emplace(key, std::move(b)).first->second;
}

// Collects the look of a field. Hint, label and padding are set for both looks; borders and fill
// are added just for the outlined one, after the early return.
tessel::InputDecoration fieldDecoration(tk::BuildContext& ctx, const QString& label, const QString& hint, tk::ViewPtr trailing,
                                        double trailingWidth, bool filled) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tessel::InputDecoration d;
  d.hintText = hint;
  d.semanticLabel = label;
  d.hintStyle = styled(ctx, 15, 400, scheme.onSurfaceVariant.withAlphaScaled(0.5));
  // Replaced below when a control stands at the end. A control 100 wide reserves 108: its width,
  // the 4 it keeps from the edge and 4 to spare. With no width given, 52 is reserved.
  d.contentPadding = tessel::EdgeInsetsDirectional::symmetric(16, 14);
  // A trailing control sits over the field (AuthFormField), not in the suffix slot: the slot's
  // fade on the first character rebuilt the input and lost its focus.
  // The text stops before the control: a long name never runs under a suffix picker.
  if (trailing) d.contentPadding = tessel::EdgeInsetsDirectional::only(16, 14, trailingWidth > 0 ? trailingWidth + 8 : 52, 14);
  // The filled look's outline and fill come from the FilledInputTheme around the field.
  if (filled) return d;
  const FieldBorders& borders = fieldBordersOf(scheme);
  d.border = borders.border;
  d.enabledBorder = borders.border;
  d.focusedBorder = borders.focused;
  d.errorBorder = borders.error;
  d.focusedErrorBorder = borders.focusedError;
  d.filled = true;
  // Black at 16 % or 3.5 %, so the field darkens whatever lies behind it and needs no colour of
  // its own.
  d.fillColor = tk::Color{scheme.isDark() ? 0.16 : 0.035, 0, 0, 0};
  d.hoverColor = tk::colors::transparent;
  return d;
}

// Puts the label above the field. AuthFormField passes its `filled` flag as `footnote`, so the
// label's style follows the look of the field.
tk::ViewPtr labeled(tk::BuildContext& ctx, const QString& label, tk::ViewPtr field, bool footnote) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle style = styled(ctx, 13, 500, scheme.onSurface.withAlphaScaled(0.75));
  if (footnote) {
    style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
    style.color = scheme.onSurface.withAlphaScaled(0.75);
  }
  auto text = mk<tk::Text>(label, style);
  auto col = mk<tk::Column>(tk::Views{mk<tk::Padding>(tk::EdgeInsets::only(4, 0, 0, 6), text), field});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

}  // namespace

// Keeps just the part before the first '@': typing or pasting "ann@host" leaves "ann" with the
// caret at 3. Text without '@' passes unchanged, selection included. The formatter holds no state,
// so all fields share one instance.
tk::FormatterPtr authUsernameFormatter() {
  static const tk::FormatterPtr f = std::make_shared<tk::FunctionFormatter>([](const tk::TextEditingValue&, const tk::TextEditingValue& n) {
    const int at = int(n.text.indexOf(QLatin1Char('@')));
    if (at < 0) return n;
    tk::TextEditingValue v;
    v.text = n.text.left(at);
    v.selection = tk::TextSelection::collapsed(at);
    return v;
  });
  return f;
}

tk::ViewPtr AuthFormField::build(tk::BuildContext& ctx) const {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  // The decoration gets the trailing control only to reserve room for it; the control itself is
  // placed over the field further down.
  tessel::InputDecoration decoration = fieldDecoration(ctx, label, hint, trailing, trailingWidth, filled);
  if (leading) {
    auto glyph = mk<tessel::GlyphIcon>(leading);
    glyph->size = 20;
    glyph->color = scheme.onSurfaceVariant;
    decoration.prefixIcon = glyph;
  }
  auto f = mk<tessel::TextFormField>(decoration);
  f->controller = controller;
  f->validator = validator;
  f->keyboardType = keyboardType;
  f->textInputAction = action;
  f->autofocus = autofocus;
  f->obscureText = obscure;
  f->autocorrect = false;
  f->enableSuggestions = false;
  f->maxLength = maxLength;
  f->inputFormatters = inputFormatters;
  // Returning no view keeps the length limit from bringing a counter line under the field.
  if (maxLength) f->buildCounter = [](tk::BuildContext&, int, std::optional<int>, bool) -> tk::ViewPtr { return nullptr; };
  f->style = styled(ctx, 15, 400, scheme.onSurface);
  // The callback takes no text, so a page reads the value from its controller. It is copied into
  // the closure and does not depend on this view staying alive.
  if (onSubmitted) f->onFieldSubmitted = [cb = onSubmitted](const QString&) { cb(); };
  tk::ViewPtr body = f;
  // The filled look depends on this wrapper, because fieldDecoration returns before it sets
  // borders or a fill. The padding repeats the field's default of 16 and 14.
  if (filled) body = mk<tessel::FilledInputTheme>(tk::BorderRadius::circular(16), tessel::EdgeInsetsDirectional::symmetric(16, 14), body);
  if (trailing) {
    // At the end edge, where the padding leaves room for it.
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    // 4 from the right edge, at the top, and 48 high, the height of the suffix picker.
    // Right-to-left text swaps the two sides, so the control stands 4 from the left.
    tk::PositionedArgs at{{}, 0, 4, {}, {}, 48};
    if (rtl) std::swap(at.left, at.right);
    if (trailingWidth > 0) at.width = trailingWidth;
    // The control comes second in the stack so that it lies above the field and receives its own
    // presses.
    auto s = mk<tk::Stack>(tk::Views{body, tk::Positioned(at, mk<tk::Center>(trailing))});
    body = s;
  }
  return labeled(ctx, label, body, filled);
}

// Width that holds the longest suffix, so the slot does not change with the selection. The 34
// covers the picker's arrow of 20, its end padding of 8 and 6 to spare: a widest text of 110 gives
// 144.
double authSuffixSlotWidth(tk::BuildContext& ctx, const QStringList& suffixes) {
  if (suffixes.isEmpty()) return 96;
  // Size and weight have to match the picker's text, or the measured width would not fit what is
  // drawn. The colour plays no part in measuring.
  const tk::TextStyle style = styled(ctx, 15, 400, tk::colors::black);
  const tk::TextScaler scaler = tk::MediaQuery::textScalerOf(ctx);
  double widest = 0;
  for (const QString& s : suffixes) widest = std::max(widest, tk::TextPainter::measure(s, style, scaler));
  return widest + 34;
}

namespace {
// Shows the suffix picker while the name field has text and fades it out when the field is
// emptied. It follows the text controller directly and needs no rebuild for that.
class AuthEmailSuffixPickerState : public tk::TickerProviderState<AuthEmailSuffixPicker> {
 public:
  void initState() override {
    fade_ = std::make_unique<tk::AnimationController>(this, tk::ms(167));
    // A picker made over a typed name (the form built again in the other layout) starts shown.
    shown_ = !view().controller->text().isEmpty();
    // Sets the end state at once, so a picker that starts shown does not fade in again.
    fade_->setValue(shown_ ? 1 : 0);
    // The controller belongs to the view, not to this state, and the listener captures `this`. The
    // id is kept so that dispose can take the listener off again.
    listener_ = view().controller->addListener([this] { follow(); });
  }
  void dispose() override {
    // The listener goes first, so no text change can reach fade_ once it is disposed. The base
    // class comes last, after the controller that was created with this state.
    view().controller->removeListener(listener_);
    fade_->dispose();
    TickerProviderState::dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    auto text = mk<tk::Text>(view().selected, styled(ctx, 15, 400, scheme.onSurface.withAlphaScaled(0.85)));
    text->maxLines = 1;
    text->softWrap = false;
    text->overflow = tk::TextOverflow::ellipsis;
    auto row = mk<tk::Row>(tk::Views{tk::Flexible(text), icon(authGlyphs::chevronDown(), 20, scheme.onSurfaceVariant)});
    row->mainAxisAlignment = tk::MainAxisAlignment::end;
    // Width and height match the slot that AuthFormField reserves, so the whole slot can be
    // pressed and not just the text.
    auto body = mk<tk::SizedBox>(view().width, 48, mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 8, 0), row));
    const QString label = view().selected;
    // The anchor hands its open action to the builder, which puts it on the press region. The menu
    // then opens from the place where the suffix stands.
    auto anchor = mk<tessel::PopupAnchor>(
        [body, label](std::function<void()> open) -> tk::ViewPtr {
          auto tap = mk<tessel::PressRegion>(body);
          tap->onTap = tk::Fn<void()>(std::move(open));
          tap->overlay = tessel::StateOverlay::focusOnly();
          tap->semanticsLabel = label;
          return tap;
        },
        view().menu, tessel::PopupPlacement::overAnchorEnd);
    anchor->bare = true;
    return tk::FadeTransition(fade_.get(), anchor);
  }

 private:
  // Runs on each change the controller reports and returns early unless the field went from empty
  // to filled or back. Without that test each key press would start the fade again.
  void follow() {
    const bool shown = !view().controller->text().isEmpty();
    if (shown == shown_) return;
    shown_ = shown;
    if (shown) (void)fade_->forward();
    else (void)fade_->reverse();
  }
  std::unique_ptr<tk::AnimationController> fade_;
  int listener_ = 0;
  bool shown_ = false;
};
}  // namespace

std::unique_ptr<tk::StateBase> AuthEmailSuffixPicker::createState() const { return std::make_unique<AuthEmailSuffixPickerState>(); }

// No value means the password is accepted. Empty text is tested first so that it gets its own
// message, and a minLength of 0 or less turns the length test off. With a minimum of 6, "abc"
// gives the short message. The length counts UTF-16 units.
std::optional<QString> validatePassword(const QString& text, int minLength, const QString& emptyMessage,
                                        const QString& shortMessage) {
  if (text.isEmpty()) return emptyMessage.isEmpty() ? currentAppLocalizations().pleaseInputPassword() : emptyMessage;
  if (minLength > 0 && text.size() < minLength)
    return shortMessage.isEmpty() ? currentAppLocalizations().passwordInputMustBeAtLeast8Characters() : shortMessage;
  return std::nullopt;
}

namespace {
class AuthPasswordFieldState : public tk::State<AuthPasswordField> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = textsOf(ctx);
    const auto& v = view();
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    // Icon and tooltip name what a press will do, not the present state: a hidden password shows
    // the open eye and the text for showing it.
    auto toggle = mk<tessel::IconButton>(icon(obscured_ ? authGlyphs::eye() : authGlyphs::eyeOff(), 22, scheme.primary),
                                         [this] { setState([this] { obscured_ = !obscured_; }); });
    toggle->tooltip = obscured_ ? l.showPassword() : l.hidePassword();
    const QString hint = v.hint.isEmpty() ? l.pleaseInputPassword() : v.hint;
    auto field = mk<AuthFormField>(v.controller, v.label.isEmpty() ? l.password() : v.label, hint);
    field->obscure = obscured_;
    field->filled = v.filled;
    field->leading = v.leading;
    field->action = v.action;
    field->onSubmitted = v.onSubmitted;
    // Tab goes from the password to the form's button; the eye is for the pointer.
    field->trailing = mk<tk::ExcludeFocus>(toggle);
    // The number and both messages are copied into the default validator, so it needs neither this
    // view nor the context later. A validator given by the page replaces it, and these values then
    // go unused.
    const int minLength = v.minLength;
    // A page's own hint does not stand in for the message of an empty password.
    const QString empty = v.emptyMessage.isEmpty() ? l.pleaseInputPassword() : v.emptyMessage;
    if (v.validator)
      field->validator = v.validator;
    else
      field->validator = [minLength, empty, tooShort = v.shortMessage](const QString& t) {
        return validatePassword(t, minLength, empty, tooShort);
      };
    return field;
  }

 private:
  // Kept in the state, so a rebuild of the form does not hide a password the user has just
  // revealed.
  bool obscured_ = true;
};
}  // namespace

std::unique_ptr<tk::StateBase> AuthPasswordField::createState() const { return std::make_unique<AuthPasswordFieldState>(); }

// Error banner

std::optional<ErrorDetail> configErrorDetail(const QString& kind, const QString& configError, const QString& hostError) {
  // The kind picks the source text, the title and the glyph together, so all three describe the
  // same failure.
  const AppLocalizations& l = currentAppLocalizations();
  ErrorDetail d;
  if (kind == QLatin1String("CONFIG_ERROR")) {
    d = {configError, l.cannotGetConfig(), authGlyphs::gear()};
  } else if (kind == QLatin1String("API_HOST_ERROR")) {
    d = {hostError, l.cannotConnectApiHost(), authGlyphs::cloudOff()};
  } else {
    // For any other kind the config error goes first and the host error stands in when it is
    // blank.
    d = {configError.trimmed().isEmpty() ? hostError : configError, l.cannotGetConfigError(), authGlyphs::alertCircle()};
  }
  d.text = d.text.trimmed();
  // Blank details give no value, and AuthFormErrorBanner shows its info icon only when it has a
  // detail.
  if (d.text.isEmpty()) return std::nullopt;
  return d;
}

namespace {
// Shows the raw failure in a monospaced, selectable text, so the user can copy it.
void showDetailDialog(tk::BuildContext& ctx, const ErrorDetail& detail) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  const AppLocalizations& l = textsOf(ctx);
  const tk::TextStyle mono = tessel::FontFamilyTextStyle::toJetBrainsMono(styled(ctx, 13, 400, scheme.onSurface));
  auto text = mk<tessel::SelectableText>(detail.text);
  text->style = mono;
  // The dialog's body scrolls when the details are long.
  auto dialog = mk<tessel::AlertDialog>(detail.title, text);
  dialog->icon = icon(detail.glyph, 20, scheme.error);
  // Looked up before the dialog opens, so the confirm action needs no context. Without a navigator
  // the action does nothing.
  tk::NavigatorState* nav = tk::Navigator::maybeOf(ctx, true);
  dialog->actions = {mk<tessel::TextButton>(mk<tk::Text>(l.confirm()), [nav] {
    if (nav) nav->pop();
  })};
  // The app's dialog service goes first. Without a container or a service the dialog opens through
  // the kit directly; the return keeps it from opening twice.
  if (sc::Container* container = tk::ProviderScope::containerOf(ctx))
    if (widgets::Dialogs* dialogs = widgets::dialogsOf(*container)) {
      (void)dialogs->showCommonDialog(dialog, &ctx);
      return;
    }
  tessel::showFloatingDialog(dialog, ctx, true);
}
}  // namespace

tk::ViewPtr AuthFormErrorBanner::build(tk::BuildContext& ctx) const {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle style = styled(ctx, 13, 400, scheme.onErrorContainer);
  style.height = 1.35;
  // The message is expanded between icons of fixed size, so a long one wraps and does not push the
  // info icon out of the row.
  tk::Views row{icon(glyph ? glyph : authGlyphs::alertCircle(), 18, scheme.error), gapH(8),
                tk::Expanded(mk<tk::Text>(message, style))};
  if (detail) {
    // A copy for the tap handler, so it does not depend on the banner's own member.
    const ErrorDetail d = *detail;
    auto infoTap = mk<tk::GestureDetector>(icon(authGlyphs::info(), 18, scheme.error));
    infoTap->onTap = [&ctx, d] { showDetailDialog(ctx, d); };
    auto tip = mk<tessel::Tooltip>(textsOf(ctx).clickToViewDetails(), infoTap);
    row.push_back(gapH(4));
    row.push_back(tip);
  }
  tk::BoxDecoration deco;
  deco.color = scheme.errorContainer.withAlphaScaled(0.35);
  deco.border = tk::BorderSide{scheme.error.withAlphaScaled(0.25), 1};
  deco.borderRadius = tk::BorderRadius::circular(12);
  auto r = mk<tk::Row>(row);
  r->crossAxisAlignment = tk::CrossAxisAlignment::start;
  tk::SemanticsConfiguration sc;
  // As a live region the banner is read out when it appears, without the focus moving to it.
  sc.isLiveRegion = true;
  sc.label = message;
  auto box = mk<tk::DecoratedBox>(deco, mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 10), r));
  // The space below is part of the banner, so it goes away together with it and the form closes
  // up.
  return mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, bottomMargin), mk<tk::Semantics>(sc, box));
}

// Buttons

tk::ViewPtr AuthMainButton::build(tk::BuildContext& ctx) const {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  const tk::Color fg = look.white ? tk::colors::white : scheme.onPrimary;
  tk::ViewPtr content;
  // Three contents are possible: busy without a text shows a spinner alone, busy with a text shows
  // a smaller spinner beside it, and otherwise the label stands with its optional glyph.
  if (busy && busyLabel.isEmpty()) {
    auto spin = mk<tessel::ActivityIndicator>();
    spin->size = look.spinnerSize;
    spin->color = fg;
    content = spin;
  } else if (busy) {
    auto spin = mk<tessel::ActivityIndicator>();
    spin->size = 16;
    spin->color = fg;
    auto row = mk<tk::Row>(tk::Views{spin, gapH(8), mk<tk::Text>(busyLabel, styled(ctx, 14, 500, fg))});
    row->mainAxisSize = tk::MainAxisSize::min;
    content = row;
  } else {
    tk::TextStyle s = styled(ctx, look.labelSize, int(look.labelWeight), fg);
    s.letterSpacing = look.letterSpacing;
    tk::Views parts{mk<tk::Text>(label, s)};
    if (glyph) {
      parts.push_back(gapH(look.glyphGap));
      parts.push_back(icon(glyph, look.glyphSize, fg));
    }
    auto row = mk<tk::Row>(parts);
    row->mainAxisSize = tk::MainAxisSize::min;
    content = row;
  }
  tessel::ButtonStyleValues values;
  // Busy keeps the button's own colour: only the missing action and the spinner say it is busy.
  values.backgroundColor = scheme.primary;
  values.disabledBackgroundColor = scheme.primary;
  values.foregroundColor = fg;
  values.disabledForegroundColor = fg;
  // With a gradient the button paints nothing of its own. The colour comes from the box put behind
  // it below, and an opaque button would cover that.
  if (gradient) {
    values.backgroundColor = tk::colors::transparent;
    values.disabledBackgroundColor = tk::colors::transparent;
  }
  // The infinite width makes the button take all the room its parent gives; only the height is
  // fixed.
  values.fixedSize = tk::Size{tk::kInfinity, height};
  if (look.white) values.padding = tk::EdgeInsets::symmetric(24, 14);
  values.shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(12));
  const tessel::ButtonStyle style = tessel::ButtonStyle::from(values);
  // An empty action disables the button, so it cannot be pressed again while busy.
  auto b = mk<tessel::FilledButton>(mk<tk::Center>(content), busy ? tk::Fn<void()>{} : tk::Fn<void()>(onPressed));
  b->style = style;
  tk::SemanticsConfiguration sc;
  // A lone spinner has no text, so the label still names the button for screen readers. In the
  // other cases they hear what is on the screen.
  sc.label = busy && busyLabel.isEmpty() ? label : (busy ? busyLabel : label);
  tk::ViewPtr body = mk<tk::Semantics>(sc, b);
  if (gradient) {
    const tk::Color from = scheme.primary;
    tk::Color to = from;
    // The far end is the primary colour with 40 of 255 more blue, capped at full: a blue of 0.90
    // would reach about 1.06 and stays at 1.
    to.b = std::min(1.0, to.b + 40.0 / 255.0);
    // The gradient's end points are lengths, not fractions, so the width has to be known first.
    // Where the width is unbounded, 0 is used.
    body = mk<tk::LayoutBuilder>([from, to, body](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
      tk::BoxDecoration fill;
      const double w = std::isfinite(c.maxWidth) ? c.maxWidth : 0;
      fill.gradient = tk::Gradient::linear({0, 0}, {w, 0}, {from, to});
      fill.borderRadius = tk::BorderRadius::circular(12);
      return mk<tk::DecoratedBox>(fill, body);
    });
  }
  return mk<tk::SizedBox>(tk::kInfinity, height, body);
}

tk::ViewPtr AuthCaptchaImageTile::build(tk::BuildContext& ctx) const {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::ViewPtr content;
  QImage img;
  // Missing bytes and bytes that do not decode both leave the image null, and the tile then shows
  // the refresh icon.
  if (image) img = QImage::fromData(*image);
  if (!img.isNull()) {
    auto raw = mk<tk::RawImage>(img);
    raw->fit = tk::BoxFit::contain;
    content = mk<tk::RepaintBoundary>(mk<tk::Padding>(tk::EdgeInsets::symmetric(6, 4), raw));
  } else {
    content = mk<tk::Center>(icon(widgets::AppGlyphs::refresh(), 22, scheme.primary));
  }
  // The size is fixed, so the form does not move when the picture gives way to the icon or to
  // another picture.
  auto press = mk<tessel::PressSurface>(mk<tk::SizedBox>(156, 48, content));
  press->color = scheme.surfaceContainerHighest.withAlphaScaled(0.45);
  press->side = tk::BorderSide{scheme.outlineVariant.withAlphaScaled(0.55), 1};
  press->customBorder = tessel::AppShape::all(12);
  press->clipsChild = true;
  if (onTap) press->onPressed = tk::Fn<void()>(onTap);
  tk::SemanticsConfiguration sc;
  sc.isButton = true;
  sc.isImage = true;
  sc.label = textsOf(ctx).authCaptcha();
  // The press surface is excluded from semantics below, so the tile's own node has to offer the
  // tap. Without it assistive tools would find a button they cannot press.
  if (onTap) sc.actions[tk::SemanticsAction::tap] = onTap;
  return mk<tk::Semantics>(sc, tk::ExcludeSemantics(press));
}

namespace {
// A sign-in glass pane: `style` under `child`, clipped to the rounded superellipse of `radius`
// (none: a circle), without a glow.
tk::ViewPtr authGlassPane(tessel::LiquidGlassStyle style, std::optional<double> radius, tk::ViewPtr child) {
  // A radius left unset keeps the pane's default shape, which is what the round emblem uses.
  auto pane = mk<tessel::LiquidGlass>(std::move(style), std::move(child));
  if (radius) pane->borderRadius = tk::BorderRadius::circular(*radius);
  return pane;
}

// A pill in the primary colour for white content: tinted glass inside a glass scope, otherwise a
// box at 80 % with a soft shadow. Both use the same radius and insets, so the size does not depend
// on the look.
tk::ViewPtr accentPill(tk::BuildContext& ctx, tk::EdgeInsets insets, tk::ViewPtr child) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  if (tessel::LiquidGlassScope::of(ctx))
    return authGlassPane(tessel::LiquidGlassStyle::tinted(scheme, scheme.primary), 12, mk<tk::Padding>(insets, child));
  tk::BoxDecoration deco;
  deco.color = scheme.primary.withAlphaScaled(0.8);
  deco.borderRadius = tk::BorderRadius::circular(12);
  deco.boxShadow = {tk::BoxShadow{tk::Color{0.1, 0, 0, 0}, {0, 2}, 4, 0}};
  return mk<tk::DecoratedBox>(deco, mk<tk::Padding>(insets, child));
}
}  // namespace

tk::ViewPtr AuthOssRetryControl::build(tk::BuildContext& ctx) const {
  // Having no retry action stands for a load under way. The spinner of 20 with 12 on each side
  // makes a pill 44 square, and its label says what is loading.
  if (!onRetry) {
    auto spin = mk<tessel::ActivityIndicator>();
    spin->size = 20;
    spin->color = tk::colors::white;
    tk::SemanticsConfiguration sc;
    sc.label = textsOf(ctx).loadingConfig();
    return mk<tk::Semantics>(sc, accentPill(ctx, tk::EdgeInsets::all(12), spin));
  }
  auto b = mk<tessel::IconButton>(icon(widgets::AppGlyphs::refresh(), 22, tk::colors::white), onRetry);
  b->tooltip = tooltip;
  return accentPill(ctx, tk::EdgeInsets::all(0), b);
}

namespace {
// Hands the page's seed colour to the toolbar and frames below it.
class AuthSeedScope : public tk::InheritedView {
 public:
  AuthSeedScope(tk::Color seed, tk::ViewPtr child) : tk::InheritedView(std::move(child)), seed(seed) {}
  tk::Color seed;
  // Views that depend on the scope rebuild when the colour changes, not each time the scope itself
  // is built again.
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const AuthSeedScope&>(old).seed == seed);
  }
};
}  // namespace

// A colour that is set wins over the scheme's own primary.
tk::Color AuthPageColors::resolveSeedColor(const tessel::ColorScheme& scheme, std::optional<uint32_t> argb) {
  return argb ? tk::Color::fromARGB32(*argb) : scheme.primary;
}

tk::Color AuthPageColors::seedOf(tk::BuildContext& ctx) {
  // dependOn also registers the calling view, so it is built again when the seed changes. Outside
  // a scope the theme's primary stands in.
  if (const auto* s = ctx.dependOn<AuthSeedScope>()) return s->seed;
  return tessel::Theme::of(ctx)->colorScheme()->primary;
}

// The one place where seed and brightness become the header colour. The band, the emblem and the
// toolbar all ask here and so agree with each other.
tk::Color AuthPageColors::headerOf(tk::BuildContext& ctx) {
  return headerBackground(seedOf(ctx), tessel::Theme::of(ctx)->colorScheme()->isDark());
}

tk::ViewPtr authSeedScope(tk::ViewPtr child) {
  // Watching the provider rebuilds the scope when the chosen colour changes. The child is captured
  // and handed on as it is, so what follows the seed has to read it through seedOf.
  return mk<tk::Consumer>([child](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const std::optional<uint32_t> effective = ref.watch(effectivePrimaryColorProvider);
    return mk<AuthSeedScope>(AuthPageColors::resolveSeedColor(*tessel::Theme::of(ctx)->colorScheme(), effective), child);
  });
}

// The cases run in the same order as in authToolbarButton: glass, wide, narrow. The two have to
// change together, since this colour is drawn on the background chosen there.
tk::Color authToolbarForeground(tk::BuildContext& ctx, bool desktop) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  if (tessel::LiquidGlassScope::of(ctx)) return scheme.onSurface;
  if (desktop) return tk::colors::white;
  return AuthPageColors::needsLightForeground(AuthPageColors::headerOf(ctx)) ? tk::colors::white : scheme.primary;
}

namespace {
tk::BoxDecoration toolbarDecoration(tk::Color fill, double shadowAlpha) {
  tk::BoxDecoration deco;
  deco.color = fill;
  deco.borderRadius = tk::BorderRadius::circular(12);
  deco.boxShadow = {tk::BoxShadow{tk::Color{shadowAlpha, 0, 0, 0}, {0, 2}, 4, 0}};
  return deco;
}
// The desktop background, built once per brightness and primary colour and kept for the process.
const tk::BoxDecoration& desktopToolbarDecoration(const tessel::ColorScheme& scheme) {
  using Key = std::pair<uint32_t, bool>;
  // Entries are added and never removed, so the returned reference stays valid.
  static std::map<Key, tk::BoxDecoration> cache;
  // White at 20 % over the picture is the fill for the wide layout.
  const Key key{scheme.primary.toARGB32(), scheme.isDark()};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  return cache.emplace(key, toolbarDecoration(tk::Color{0.20, 1, 1, 1}, 0.10)).first->second;
}
}  // namespace

// Puts the background under a toolbar button that is already built; the caller colours its icon
// with authToolbarForeground.
tk::ViewPtr authToolbarButton(tk::BuildContext& ctx, bool desktop, tk::ViewPtr iconButton) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  if (tessel::LiquidGlassScope::of(ctx)) return authGlassPane(tessel::LiquidGlassStyle::regular(scheme), 12, std::move(iconButton));
  if (desktop) return mk<tk::DecoratedBox>(desktopToolbarDecoration(scheme), iconButton);
  // The same test as for the icon colour. A dark header gets a faint white fill under a white
  // icon, a light one a nearly opaque surface under a primary icon, with a weaker shadow.
  const bool light = AuthPageColors::needsLightForeground(AuthPageColors::headerOf(ctx));
  return mk<tk::DecoratedBox>(toolbarDecoration(light ? tk::Color{0.22, 1, 1, 1} : scheme.surface.withAlphaScaled(0.92), light ? 0.10 : 0.06),
                              iconButton);
}

tk::ViewPtr AuthBackButton::build(tk::BuildContext& ctx) const {
  auto b = mk<tessel::IconButton>(icon(authGlyphs::back(), 22, authToolbarForeground(ctx, desktop)), [&ctx] {
    // A page without a navigator above it ignores the press.
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(ctx)) nav->maybePop();
  });
  b->tooltip = textsOf(ctx).back();
  // The result is a positioned view and works only as a direct child of a stack. authPageBody puts
  // the page's overlays into one.
  return tk::Positioned(tk::PositionedArgs{16, 16, {}, {}, {}, {}}, authToolbarButton(ctx, desktop, b));
}

// Page frames

namespace {

// `size` is the diameter of the disc and `glyphSize` the icon inside it. The foreground colour,
// both alphas, the border width and `lit` count only without glass.
tk::ViewPtr emblemDisc(tk::BuildContext& ctx, tessel::GlyphPtr glyph, double size, double glyphSize, tk::Color fg, double fillAlpha,
                       double borderAlpha, double borderWidth, bool lit = false) {
  if (tessel::LiquidGlassScope::of(ctx)) {
    // On glass the emblem is a round pane of the regular glass, its glyph in the primary colour.
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    auto pane = authGlassPane(tessel::LiquidGlassStyle::regular(scheme), std::nullopt,
                              mk<tk::SizedBox>(size, size, mk<tk::Center>(icon(std::move(glyph), glyphSize, scheme.primary))));
    return mk<tk::Align>(tk::Alignment::center(), pane);  // round in a column that stretches
  }
  tk::BoxDecoration deco;
  deco.shape = tk::BoxShape::circle;
  deco.color = fg.withAlphaScaled(fillAlpha);
  deco.border = tk::BorderSide{fg.withAlphaScaled(borderAlpha), borderWidth};
  // The shader is static and takes its size from the first lit call. staticInfoPanel is the single
  // lit caller and passes 160; a lit emblem of another size would get the same shader.
  if (lit) {
    // The wide panel's emblem: lit from the top-left corner, glowing, lifted off the panel.
    static const tk::Shader light = tk::Gradient::radial({0, 0}, size, {tk::Color{0.3, 1, 1, 1}, tk::Color{0.1, 1, 1, 1}});
    deco.gradient = light;
    deco.boxShadow = {tk::BoxShadow{tk::Color{0.2, 1, 1, 1}, {0, 0}, 20, 5}, tk::BoxShadow{tk::Color{0.3, 0, 0, 0}, {0, 5}, 15, 2}};
  }
  return mk<tk::DecoratedBox>(deco, mk<tk::SizedBox>(size, size, mk<tk::Center>(icon(std::move(glyph), glyphSize, fg))));
}

// The wide layout's left pane: the emblem and the title over the header colour.
tk::ViewPtr staticInfoPanel(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& title, bool brand) {
  // Everything here is white in both themes, because the veil darkens the picture behind it
  // whatever the brightness.
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle t = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::largeTitle, true);
  t.color = tk::colors::white;
  t.letterSpacing = 1.5;
  // Used for a page title alone; with `brand` set the shrinking title below takes its place.
  auto text = mk<tk::Text>(title, t);
  text->textAlign = tk::TextAlign::center;
  // The product's name shrinks through the title styles until it fits the panel.
  tk::ViewPtr titleText = brand ? authBrandTitle(title, {tessel::AppTextStyle::largeTitle, tessel::AppTextStyle::title1,
                                                         tessel::AppTextStyle::title2, tessel::AppTextStyle::title3},
                                                 tk::colors::white, 1.5)
                                : tk::ViewPtr(text);
  // Only the product's name keeps 32 clear at each side; a page title may use the panel's width.
  if (brand) titleText = mk<tk::Padding>(tk::EdgeInsets::symmetric(32, 0), titleText);
  auto col = mk<tk::Column>(tk::Views{emblemDisc(ctx, std::move(glyph), 160, 80, tk::colors::white, 0.15, 0.3, 2, true), gapV(24),
                                      titleText});
  col->mainAxisAlignment = tk::MainAxisAlignment::center;
  tk::BoxDecoration veil;
  // Black at 60 % or 40 %, so the white title stays readable on bright parts of the picture.
  veil.color = tk::Color{scheme.isDark() ? 0.6 : 0.4, 0, 0, 0};
  // Over the page's background picture.
  return mk<tk::RepaintBoundary>(mk<tk::DecoratedBox>(veil, mk<tk::SizedBox>(tk::kInfinity, tk::kInfinity, col)));
}

// The wide layout's background: the picture stretched over the whole page (the header colour
// where it cannot be read).
tk::ViewPtr authPageBackgroundPicture(tk::BuildContext& ctx) {
  // Read from the Qt resources at the first use and kept, so later builds do not decode it again.
  static const QImage picture(QStringLiteral(":/assets/images/bgm.jpg"));
  tk::ViewPtr fill = mk<tk::ColoredBox>(AuthPageColors::headerOf(ctx));
  if (picture.isNull()) return fill;
  auto image = mk<tk::RawImage>(picture);
  image->fit = tk::BoxFit::fill;
  return mk<tk::RepaintBoundary>(mk<tk::Stack>(tk::Views{tk::PositionedFill(fill), tk::PositionedFill(image)}));
}


// The card of the narrow layout: title, subtitle and form in one column. Glass and plain looks
// share the insets and the radius of 20, so the content keeps its place in both.
tk::ViewPtr formCard(tk::BuildContext& ctx, const QString& title, const QString& subtitle, tk::ViewPtr form) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle ts = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::title2, true);
  ts.color = scheme.primary;
  tk::TextStyle ss = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
  ss.color = scheme.onSurfaceVariant;
  auto t = mk<tk::Text>(title, ts);
  t->textAlign = tk::TextAlign::center;
  auto s = mk<tk::Text>(subtitle, ss);
  s->textAlign = tk::TextAlign::center;
  tk::SemanticsConfiguration header;
  header.isHeader = true;
  auto col = mk<tk::Column>(tk::Views{mk<tk::Semantics>(header, t), gapV(6), s, gapV(20), form});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  if (tessel::LiquidGlassScope::of(ctx))
    return authGlassPane(tessel::LiquidGlassStyle::menu(scheme).copyWith(16), 20, mk<tk::Padding>(tk::EdgeInsets::only(24, 28, 24, 24), col));
  tk::BoxDecoration deco;
  deco.color = scheme.isDark() ? scheme.surface : tk::colors::white;
  deco.borderRadius = tk::BorderRadius::circular(20);
  deco.boxShadow = {tk::BoxShadow{tk::Color{scheme.isDark() ? 0.35 : 0.12, 0, 0, 0}, {0, 8}, 24, 0}};
  return mk<tk::DecoratedBox>(deco, mk<tk::Padding>(tk::EdgeInsets::only(24, 28, 24, 24), col));
}

}  // namespace

// Tries the styles in the given order and takes the first whose text fits on one line. With 200
// available and widths of 260, 215 and 180, the third is used. When none fits, the last style is
// set over two lines and cut with an ellipsis.
tk::ViewPtr authBrandTitle(QString text, std::vector<tessel::AppTextStyle> styles, tk::Color color, double spacing) {
  return mk<tk::LayoutBuilder>([text, styles, color, spacing](tk::BuildContext& ctx, const tk::BoxConstraints& c) -> tk::ViewPtr {
    const tk::TextScaler scaler = tk::MediaQuery::of(ctx).textScaler;
    // The letter spacing is part of the style that is measured, so the spaced width is what has to
    // fit.
    auto styled = [&](tessel::AppTextStyle s) {
      tk::TextStyle t = tessel::AppTextStyles::of(ctx, s, true);
      t.color = color;
      t.letterSpacing = spacing;
      return t;
    };
    for (tessel::AppTextStyle s : styles) {
      const tk::TextStyle t = styled(s);
      // Without a bounded width there is nothing to fit into, and the first style is taken.
      if (std::isfinite(c.maxWidth) && tk::TextPainter::measure(text, t, scaler) > c.maxWidth) continue;
      auto one = mk<tk::Text>(text, t);
      one->textAlign = tk::TextAlign::center;
      one->maxLines = 1;
      one->softWrap = false;
      return one;
    }
    // An empty list of styles ends here too and gets title3, so back() is never called on an empty
    // list.
    auto two = mk<tk::Text>(text, styled(styles.empty() ? tessel::AppTextStyle::title3 : styles.back()));
    two->textAlign = tk::TextAlign::center;
    two->maxLines = 2;
    two->overflow = tk::TextOverflow::ellipsis;
    return two;
  });
}

namespace {
// The narrow layout's page: its base and the header band over the top 38 %.
void narrowBackground(tk::BuildContext& ctx, tk::Views& stack) {
  // Adds its two layers to the caller's stack and so has to run before the content is pushed.
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  const tk::Color header = AuthPageColors::headerOf(ctx);
  auto band = mk<tk::LayoutBuilder>([header](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
    // A page 800 high gets a band of 304; where the height is unbounded the band is 240.
    const double h = std::isfinite(c.maxHeight) ? c.maxHeight * 0.38 : 240;
    return mk<tk::Align>(tk::Alignment::topCenter(), mk<tk::SizedBox>(tk::kInfinity, h, mk<tk::ColoredBox>(header)));
  });
  auto base = mk<tk::ColoredBox>(scheme.isDark() ? tk::Color::fromARGB32(0xFF121214u) : tk::colors::white);
  // The base goes in before the band, since later entries of a stack cover earlier ones.
  stack.push_back(tk::PositionedFill(base));
  stack.push_back(tk::PositionedFill(band));
}

// Builds one of three pages: a centred view, the wide layout or the narrow one. Each fills `stack`
// from back to front, and the overlays and the frame are common to all. It needs a context below
// the seed scope, which authPage provides.
tk::ViewPtr authPageBody(tk::BuildContext& ctx, bool mobile, const AuthPageParts& parts) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::Views stack;
  // With a centred view set, the title, banner, form and footer are not shown.
  if (parts.centred) {
    // In place of both layouts: the page's background and the view in its middle.
    if (mobile) narrowBackground(ctx, stack);
    else stack.push_back(tk::PositionedFill(authPageBackgroundPicture(ctx)));
    stack.push_back(tk::PositionedFill(mk<tk::Center>(parts.centred)));
  } else if (!mobile) {
    tk::TextStyle ts = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::title1, true);
    ts.color = scheme.primary;
    tk::TextStyle ss = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::callout);
    ss.color = scheme.onSurfaceVariant;
    tk::SemanticsConfiguration header;
    header.isHeader = true;
    tk::Views col{mk<tk::Semantics>(header, mk<tk::Text>(parts.title, ts)), gapV(parts.titleGap), mk<tk::Text>(parts.subtitle, ss),
                  gapV(parts.subtitleGap)};
    // The banner stands directly above the form and brings its own space below, so the column
    // needs no gap for it.
    if (parts.banner) col.push_back(parts.banner);
    col.push_back(parts.form);
    auto column = mk<tk::Column>(col);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    // Centred in tall windows, where the retry pill coming and going does not move it; in short
    // ones (a 1600x900 screen at 200 %) the column starts near the top so the whole form fits,
    // and scrolls where it still does not.
    auto right = mk<tk::ColoredBox>(tessel::Theme::of(ctx)->scaffoldBackgroundColor(),
                                    widgets::centredScroll(column, 420, tk::EdgeInsets::symmetric(24, parts.formTop)));
    stack.push_back(tk::PositionedFill(authPageBackgroundPicture(ctx)));
    // The shares are 4 and 6: a page 1000 wide gives the panel 400 and the form 600. The row
    // itself is not positioned and fills the page through the stack's expand fit.
    stack.push_back(mk<tk::Row>(tk::Views{tk::Expanded(staticInfoPanel(ctx, parts.emblem, parts.panelTitle, parts.brandTitle), 4),
                                          tk::Expanded(right, 6)}));
  } else {
    const tk::Color header = AuthPageColors::headerOf(ctx);
    // The same choice as in authToolbarForeground without glass, so the brand header and the
    // toolbar icons match.
    const tk::Color fg = AuthPageColors::needsLightForeground(header) ? tk::colors::white : scheme.primary;
    // This space stays even when no emblem or brand follows, so the card does not start at the
    // very top under the overlays.
    tk::Views head{gapV(56)};
    if (parts.emblem || parts.brandTitle || !parts.brandSubtitle.isEmpty()) {
      if (parts.emblem) {
        head.push_back(emblemDisc(ctx, parts.emblem, 88, 44, fg, 0.18, 0.35, 1.5));
        // A gap is added only when something follows, so a page with the emblem alone does not get
        // two gaps in a row.
        if (parts.brandTitle || !parts.brandSubtitle.isEmpty()) head.push_back(gapV(12));
      }
      if (parts.brandTitle) {
        head.push_back(mk<tk::Padding>(tk::EdgeInsets::symmetric(24, 0),
                                       authBrandTitle(QStringLiteral("Kestrova"),
                                                      {tessel::AppTextStyle::title1, tessel::AppTextStyle::title2, tessel::AppTextStyle::title3},
                                                      fg, 1)));
      }
      if (!parts.brandSubtitle.isEmpty()) {
        auto sub = mk<tk::Text>(parts.brandSubtitle, styled(ctx, 14, 400, fg.withAlphaScaled(0.88)));
        sub->textAlign = tk::TextAlign::center;
        // Needed just between the name and its subtitle; directly after the emblem the 12 from
        // above already separate them.
        if (parts.brandTitle) head.push_back(gapV(6));
        head.push_back(sub);
      }
      head.push_back(gapV(20));
    }
    auto headColumn = mk<tk::Column>(head);
    headColumn->mainAxisSize = tk::MainAxisSize::min;
    headColumn->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    tk::Views form;
    // In the narrow layout the banner goes inside the card, above the fields.
    if (parts.banner) form.push_back(parts.banner);
    form.push_back(parts.form);
    auto formCol = mk<tk::Column>(form);
    formCol->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    formCol->mainAxisSize = tk::MainAxisSize::min;
    tk::ViewPtr card = formCard(ctx, parts.title, parts.subtitle, formCol);
    // The background has to be pushed before the scrolling column, or it would cover the form. It
    // stays in place while the column scrolls.
    narrowBackground(ctx, stack);
    // The column scrolls when the window is short; the card is 0.9 of the width, at most 400.
    // The band also lies behind the brand header and the top of the card wherever they scroll to:
    // in a short window the header reaches below the band's share of the page, and its white
    // texts would stand on the white page.
    tk::ViewPtr footer = parts.footer;
    stack.push_back(tk::PositionedFill(mk<tk::LayoutBuilder>([header, headColumn, card, footer](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
      const double w = std::min(400.0, 0.9 * c.maxWidth);
      // Puts the header colour behind a row of the column, so the colour scrolls along with it.
      // Without a height it fills the whole row; with 48 it covers the top 48 and 2 more above the
      // row.
      auto behind = [header](tk::ViewPtr front, std::optional<double> height) {
        // Reaching up over the band above leaves no seam where the two meet between pixels.
        auto fill = height ? tk::Positioned({.left = 0, .top = -2, .right = 0, .height = *height + 2}, mk<tk::ColoredBox>(header))
                           : tk::PositionedFill(mk<tk::ColoredBox>(header));
        auto s = mk<tk::Stack>(tk::Views{fill, std::move(front)});
        // The strip begins 2 above its own row, and clipping would cut off just that part.
        s->clip = tk::Clip::none;
        return s;
      };
      // The brand header gets the colour behind all of it, the card behind its top 48 only, so the
      // card seems to hang from the band.
      tk::Views rows{behind(mk<tk::Center>(mk<tk::SizedBox>(w, -1, headColumn)), std::nullopt),
                     behind(mk<tk::Center>(mk<tk::SizedBox>(w, -1, card)), 48.0)};
      if (footer) {
        rows.push_back(gapV(16));
        rows.push_back(mk<tk::Center>(mk<tk::SizedBox>(w, -1, footer)));
      }
      rows.push_back(gapV(24));
      auto column = mk<tk::Column>(rows);
      column->mainAxisSize = tk::MainAxisSize::min;
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      // In the middle of a tall window; from the top, and scrolling, in a short one.
      auto fill = mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, std::isfinite(c.maxHeight) ? c.maxHeight : 0, tk::kInfinity},
                                         mk<tk::Center>(column));
      // A list with a single child whose least height is that of the window. A shorter column is
      // centred within it; a taller one makes the child grow and the list scroll.
      return tk::ListView::children({fill});
    })));
  }
  // Pushed last, so back button and toolbar lie above the content and can be pressed in each
  // layout.
  for (auto& o : parts.overlays) stack.push_back(o);
  auto s = mk<tk::Stack>(stack);
  // Children that are not positioned fill the page; the row of the wide layout relies on it.
  s->fit = tk::StackFit::expand;
  return mk<widgets::PageFrame>(mk<tk::SafeArea>(s));
}
}  // namespace

tk::ViewPtr authPage(tk::BuildContext&, bool mobile, AuthPageParts parts) {
  // The builder supplies a context below the new scope. With the context of the caller, headerOf
  // would not see this scope's seed. The parts move into the closure, because the body can be
  // built again later.
  return authSeedScope(mk<tk::Builder>([mobile, parts = std::move(parts)](tk::BuildContext& ctx) { return authPageBody(ctx, mobile, parts); }));
}

// A question with its text button, centred as one row, for the space below a form.
tk::ViewPtr authFooterRow(tk::BuildContext& ctx, QString text, QString action, std::function<void()> onPressed) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle as = styled(ctx, 14, 600, scheme.primary);
  auto button = mk<tessel::TextButton>(mk<tk::Text>(action, as), std::move(onPressed));
  auto row = mk<tk::Row>(tk::Views{mk<tk::Text>(text, styled(ctx, 14, 400, scheme.onSurfaceVariant)), button});
  row->mainAxisAlignment = tk::MainAxisAlignment::center;
  return row;
}

// The rows stretch to the form's width and take only the height they need, so the form can stand
// in a card or a scrolling column.
tk::ViewPtr authForm(tk::Views rows, std::shared_ptr<tk::GlobalKey<tk::FormState>> key) {
  auto column = mk<tk::Column>(std::move(rows));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto form = mk<tk::Form>(column);
  // The page holds the same key and reaches the form's state through it, to validate the fields
  // together.
  form->key = std::move(key);
  return form;
}

}  // namespace ks::pages
