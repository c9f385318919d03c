/*
 * Writes the style sheet that litehtml applies to panel content, with colours from the current
 * scheme. richTextStyleSheet joins three layers in a fixed order: the HTML defaults, the rules
 * buildRichHtmlStyles picks for the look, and the rules for alerts, task lists, colour swatches
 * and footnotes that all looks share. Between selectors of equal weight CSS lets the later rule
 * win, so a look overrides a default just by naming the same tag, and a property it does not name
 * keeps its default. Colours are written into the text, so a changed scheme needs a new sheet.
 */
#include "verdane/widgets/rich_text_styles.h"

#include "tessel_ui/theme/text_style.h"

#include <cmath>

namespace ks::widgets {
namespace {

// Channels run from 0 to 1 and are clamped before scaling, so 0.5 becomes 128 and 1.2 becomes 255.
// The opacity multiplies the alpha the colour already has: alpha 0.5 with opacity 0.3 is written
// as 0.150. The fixed format with three decimals keeps small values out of exponent notation.
QString css(tk::Color c, double opacity = 1) {
  const auto ch = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(ch(c.r)).arg(ch(c.g)).arg(ch(c.b)).arg(std::clamp(c.a * opacity, 0.0, 1.0), 0, 'f', 3);
}

// Whole sizes come out without decimals (13 gives "13px") and fractions keep theirs (1.5 gives
// "1.5px").
QString px(double v) { return QString::number(v) + QStringLiteral("px"); }

// litehtml 0.6 takes a weight from its keyword list ("bold", but also "500") as a keyword and
// turns every one but bold, bolder and lighter into normal; a number outside that list it reads
// as a number. So 700 is written "bold" and 500 as "500.0", which CSS reads as the same weight.
const char* kMediumWeight = "font-weight: 500.0;";

// Takes the size from the style's metrics and not from a build context, so the sheet can be made
// without one.
double sizeOf(tessel::AppTextStyle s) { return tessel::AppTextStyles::metricsOf(s).size; }

// HTML's defaults as far as panel content needs them; litehtml knows none of its own.
const char* kDefaults = R"(
html, body, div, p, h1, h2, h3, h4, h5, h6, ul, ol, blockquote, pre, hr, section { display: block; }
li { display: list-item; }
table { display: table; border-collapse: collapse; }
thead { display: table-row-group; }
tbody { display: table-row-group; }
tr { display: table-row; }
td, th { display: table-cell; vertical-align: top; text-align: left; }
td[align=center], th[align=center] { text-align: center; }
td[align=right], th[align=right] { text-align: right; }
br { display: block; }
b, strong, th { font-weight: bold; }
em, i { font-style: italic; }
u { text-decoration: underline; }
del, s { text-decoration: line-through; }
sup { vertical-align: super; font-size: 11px; }
pre { white-space: pre; }
code, pre { font-family: "JetBrains Mono", monospace; }
ul { list-style-type: disc; padding-left: 22px; margin: 0; }
ol { list-style-type: decimal; padding-left: 26px; margin: 0; }
ul ul { list-style-type: circle; }
h1, h2, h3, h4, h5, h6, p, blockquote, pre, table { margin: 0; }
h5, h6 { font-weight: bold; }
img { display: block; }
)";

}  // namespace

// Each branch returns the complete rule list of its look. The article rules are the fall-through,
// so a value added to RichTextLook gets them until it has a branch of its own.
std::vector<StyleRule> buildRichHtmlStyles(const tessel::ColorScheme& s, RichTextLook look) {
  using tessel::AppTextStyle;
  if (isNoticeLook(look)) {
    const QString border = QStringLiteral("1px solid ") + css(s.outline, 0.3);
    // The page's headings have fixed sizes; the pop-up's follow the app's text styles.
    const bool dialog = look == RichTextLook::noticeDialog;
    // Starts with a space because it is appended straight after the last declaration of a heading
    // rule. On the notice page it is empty, and headings inherit the colour of the body.
    const QString heading = dialog ? QStringLiteral(" color: ") + css(s.onSurface) + ";" : QString();
    // In the pop-up h1 and h2 have the same size and differ only in their margins, 16 and 8
    // against 12 and 6; on the page they are 22 and 20.
    const double h1 = dialog ? sizeOf(AppTextStyle::title2) : 22, h2 = dialog ? sizeOf(AppTextStyle::title2) : 20;
    const double h3 = dialog ? sizeOf(AppTextStyle::headline) : 17, h4 = dialog ? sizeOf(AppTextStyle::subheadline) : 15;
    // Margins that a rule does not name stay at the zero of kDefaults: p sets just the one below,
    // so two paragraphs are 8 px apart. Both strong and b are bold, but strong also takes the
    // primary colour. The line of an hr is its top border, as the element has no content to draw.
    std::vector<StyleRule> rules{
        {"body", "margin: 0; padding: 0; font-size: 14px; color: " + css(s.onSurface) + "; line-height: 1.6;"},
        {"div", "margin: 0; padding: 0;"},
        {"a", "color: " + css(s.primary) + "; text-decoration: underline; " + kMediumWeight},
        {"p", "margin-bottom: 8px; line-height: 1.6;"},
        {"strong", "font-weight: bold; color: " + css(s.primary) + ";"},
        {"b", "font-weight: bold;"},
        {"h1", "font-size: " + px(h1) + "; font-weight: bold; margin-top: 16px; margin-bottom: 8px;" + heading},
        {"h2", "font-size: " + px(h2) + "; font-weight: bold; margin-top: 12px; margin-bottom: 6px;" + heading},
        {"h3", "font-size: " + px(h3) + "; font-weight: bold; margin-top: 8px; margin-bottom: 4px;" + heading},
        {"h4", "font-size: " + px(h4) + "; font-weight: bold; margin-top: 8px; margin-bottom: 4px;" + heading},
        {"ul", "margin-top: 4px; margin-bottom: 4px;"},
        {"ol", "margin-top: 4px; margin-bottom: 4px;"},
        {"li", "margin-bottom: 2px; line-height: 1.6;"},
        {"table", "margin-top: 8px; margin-bottom: 8px; border: " + border + ";"},
        {"thead", "background-color: " + css(s.surfaceContainerHighest, 0.5) + ";"},
        {"th", "padding: 4px 6px; border: " + border + "; font-weight: bold; background-color: " + css(s.primaryContainer, 0.3) + ";"},
        {"td", "padding: 4px 6px; border: " + border + ";"},
        {"code", "font-family: \"JetBrains Mono\", monospace; font-size: 13px; background-color: " + css(s.surfaceContainerHighest, 0.5) + ";"},
        {"pre", "margin-top: 8px; margin-bottom: 8px; padding: 8px; background-color: " + css(s.surfaceContainerHighest, 0.3) + "; font-family: \"JetBrains Mono\", monospace;"},
        {"blockquote", "margin: 8px 0 8px 4px; padding-left: 8px; border-left: 3px solid " + css(s.primary, 0.5) + "; color: " + css(s.onSurfaceVariant) + "; font-style: italic;"},
        {"hr", "margin-top: 12px; margin-bottom: 12px; border-top: 1px solid " + css(s.outline, 0.5) + ";"},
    };
    // The pop-up's table gives pictures margins of their own besides their box's 8 px; on the
    // page that box is all the space a picture has above and below.
    if (dialog) rules.push_back({"img", "margin-top: 8px; margin-bottom: 8px;"});
    return rules;
  }
  if (look == RichTextLook::planCard) {
    // Footnote text in the muted colour, tight enough for a card's preview.
    const double size = sizeOf(AppTextStyle::footnote);
    // A line height without a unit is a factor of the font size: 18 / 13 is written as 1.3846,
    // which gives lines of about 18 px for 13 px text.
    const QString lineHeight = QString::number(18.0 / 13.0, 'f', 4);
    // Headings have no rules in this look, so h1 to h4 keep the size and weight of the body, while
    // h5 and h6 are still bold from kDefaults. The list's left margin of 6 adds to the default
    // padding of 22, which puts its text 28 px in.
    return {
        {"body", "margin: 0; padding: 0; color: " + css(s.onSurfaceVariant) + "; font-size: " + px(size) + "; line-height: " + lineHeight + ";"},
        {"p", "margin-bottom: 2px;"},
        {"ul", "margin-left: 6px; margin-top: 2px; margin-bottom: 2px;"},
        {"li", "margin-bottom: 1px; font-size: " + px(size) + ";"},
        {"strong", "font-weight: bold; color: " + css(s.primary) + ";"},
        {"a", "color: " + css(s.primary) + "; text-decoration: underline;"},
    };
  }
  // One translucent tone shared by the info boxes, FAQ items, inline code and code blocks;
  // changing it here changes them all.
  const QString muted = css(s.surfaceContainerHighest, 0.55);
  // Repeated on div, span, p, b and the headings because a rule on the element itself beats an
  // inherited colour. A span inside strong is thus drawn in this colour and not in the primary
  // one.
  const QString on = css(s.onSurface);
  // Class rules outweigh tag rules wherever they stand: a link with the html-btn class gets the
  // onPrimary text, bold weight and no underline, although the rule for a sets all three
  // otherwise. The img margin of 10 comes on top of the 8 in the picture's own box, so an article
  // picture has 18 px above and below.
  return {
      {"body", "margin: 0; padding: 0; font-size: 14px; color: " + on + "; line-height: 1.65;"},
      {"div", "margin: 0; padding: 0; color: " + on + ";"},
      {"span", "color: " + on + ";"},
      {"a", "color: " + css(s.primary) + "; text-decoration: underline; " + kMediumWeight},
      {".html-import-btn", "display: block; margin-top: 12px; margin-bottom: 12px; text-decoration: none;"},
      {".html-btn", "display: block; padding: 12px 20px; background-color: " + css(s.primary) + "; color: " + css(s.onPrimary) + "; font-weight: bold; text-align: center; text-decoration: none;"},
      {".container", "padding: 0; margin: 0;"},
      {".custom-html-style", "margin: 0; padding: 0; width: auto;"},
      {".info-box", "padding: 14px; margin-top: 12px; margin-bottom: 12px; background-color: " + muted + "; border-left: 4px solid " + css(s.primary) + ";"},
      {".oneclick-block", "padding: 16px; margin-top: 16px; margin-bottom: 16px; background-color: " + css(s.primaryContainer, 0.35) + "; border: 1.5px solid " + css(s.primary, 0.5) + "; text-align: center;"},
      {".faq-item", "padding: 14px; margin-top: 10px; margin-bottom: 10px; background-color: " + muted + "; border-left: 4px solid " + css(s.primary) + ";"},
      {".faq-question", "font-weight: bold; font-size: 16px; margin-bottom: 8px; color: " + on + ";"},
      {".faq-answer", "color: " + css(s.onSurfaceVariant) + "; line-height: 1.65;"},
      {".tutorial-image", "margin-top: 12px; margin-bottom: 12px; text-align: center;"},
      {".step-text", "margin-bottom: 12px;"},
      {".step-image", "margin-top: 12px; margin-bottom: 12px;"},
      {"p", "margin-bottom: 12px; line-height: 1.65; color: " + on + ";"},
      {"strong", "font-weight: bold; color: " + css(s.primary) + ";"},
      {"b", "font-weight: bold; color: " + on + ";"},
      {"h1", "font-size: " + px(sizeOf(AppTextStyle::title2)) + "; font-weight: bold; margin-top: 20px; margin-bottom: 12px; color: " + on + ";"},
      {"h2", "font-size: " + px(sizeOf(AppTextStyle::title3)) + "; font-weight: bold; margin-top: 18px; margin-bottom: 10px; color: " + on + ";"},
      {"h3", "font-size: " + px(sizeOf(AppTextStyle::headline)) + "; font-weight: bold; margin-top: 14px; margin-bottom: 8px; color: " + on + ";"},
      {"h4", "font-size: " + px(sizeOf(AppTextStyle::subheadline)) + "; font-weight: bold; margin-top: 12px; margin-bottom: 6px; color: " + on + ";"},
      {"ul", "margin-top: 6px; margin-bottom: 6px;"},
      {"ol", "margin-top: 6px; margin-bottom: 6px;"},
      {"li", "margin-bottom: 8px; line-height: 1.65;"},
      {"hr", "margin-top: 16px; margin-bottom: 16px; border-top: 1px solid " + css(s.outline, 0.45) + ";"},
      {"table", "margin-top: 10px; margin-bottom: 10px; border: 1px solid " + css(s.outline, 0.3) + ";"},
      {"th", "padding: 6px 8px; font-weight: bold; background-color: " + css(s.primaryContainer, 0.35) + ";"},
      {"td", "padding: 6px 8px; border: 1px solid " + css(s.outline, 0.25) + ";"},
      {"code", "background-color: " + muted + "; font-size: 13px;"},
      {"pre", "padding: 10px; margin-top: 10px; margin-bottom: 10px; background-color: " + muted + ";"},
      {"blockquote", "margin-top: 10px; margin-bottom: 10px; padding-left: 10px; border-left: 3px solid " + css(s.primary, 0.6) + "; color: " + css(s.onSurfaceVariant) + "; font-style: italic;"},
      {"img", "margin-top: 10px; margin-bottom: 10px;"},
  };
}

// The result is plain CSS text and depends on nothing but the scheme and the look, so equal
// arguments give an equal sheet.
QString richTextStyleSheet(const tessel::ColorScheme& s, RichTextLook look) {
  QString out = QString::fromUtf8(kDefaults);
  // Keeps the order of the list, which matters where two selectors of equal weight match the same
  // element.
  for (const auto& [selector, declarations] : buildRichHtmlStyles(s, look))
    out += selector + QStringLiteral(" { ") + declarations + QStringLiteral(" }\n");
  using tessel::ColorSchemeExtension::success;
  using tessel::ColorSchemeExtension::warning;
  // Writes the two rules that set one kind of alert apart, its side line and its title colour.
  // Padding, background and title weight come from the shared rules added below. The kind becomes
  // part of the class name, so it must match the class in the HTML exactly.
  const auto alert = [&](const char* kind, tk::Color c) {
    out += QStringLiteral(".markdown-alert-%1 { border-left: 4px solid %2; }\n"
                          ".markdown-alert-%1 .markdown-alert-title { color: %2; }\n")
               .arg(QString::fromUtf8(kind), css(c));
  };
  // Added after the rules of the look, so alerts have the same spacing and background in an
  // article, a notice and a plan card.
  out += QStringLiteral(".markdown-alert { padding: 8px 12px; margin-top: 8px; margin-bottom: 12px; background-color: %1; }\n"
                        ".markdown-alert-title { font-weight: bold; margin-bottom: 4px; }\n")
             .arg(css(s.surfaceContainerHighest, 0.4));
  alert("note", s.primary);
  // success and warning are helper functions that take the scheme, while the other three kinds use
  // colours stored in it.
  alert("tip", success(s));
  alert("important", s.tertiary);
  alert("warning", warning(s));
  alert("caution", s.error);
  // The colours fill the markers %1 to %5 by position, so a marker added in the middle shifts
  // those after it. A checkbox is drawn by CSS alone: an outlined square of 10 px that is filled
  // with the primary colour when checked. A task item has no bullet and moves back by 18 px, so in
  // a ul with its padding of 22 the checkbox starts 4 px in, and in an ol with 26 it starts 8 px
  // in.
  out += QStringLiteral("input { display: inline-block; width: 10px; height: 10px; margin-right: 6px; border: 2px solid %1; border-radius: 3px; }\n"
                        "input[checked] { background-color: %2; border-color: %2; }\n"
                        ".task-list-item { list-style-type: none; margin-left: -18px; }\n"
                        ".color-swatch { display: inline-block; width: 10px; height: 10px; margin-left: 4px; border: 1px solid %3; border-radius: 2px; }\n"
                        ".footnotes { margin-top: 16px; padding-top: 8px; border-top: 1px solid %4; font-size: 12px; color: %5; }\n")
             .arg(css(s.outline), css(s.primary), css(s.outline, 0.5), css(s.outlineVariant), css(s.onSurfaceVariant));
  return out;
}

}  // namespace ks::widgets
