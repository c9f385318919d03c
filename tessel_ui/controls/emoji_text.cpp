/*
 * Builds the text and selection marks of list rows out of toolkit elements. Names are cut into
 * spans by emojiSpanOf, which drawing and width measurement share, so both use the same font runs.
 * The emoji font is looked up through the build context, as are the theme colours of the marks.
 */
#include "tessel_ui/controls/emoji_text.h"

#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

#include <QRegularExpression>

namespace tessel {

tk::TextSpan emojiSpanOf(const QString& text, const std::optional<tk::TextStyle>& style, const EmojiFont* font) {
  if (!font || !font->pattern) return tk::TextSpan(text, style.value_or(tk::TextStyle{}));
  // With "ab", an emoji of two UTF-16 units and "c", the match covers 2 to 4 and the children are
  // "ab", the emoji and "c".
  tk::TextSpan out;
  qsizetype at = 0;
  auto it = font->pattern->globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    // An empty match leaves `at` alone, so the text around it stays in one stretch.
    if (m.capturedLength() == 0) continue;
    if (m.capturedStart() > at) out.children.emplace_back(text.mid(at, m.capturedStart() - at), style.value_or(tk::TextStyle{}));
    tk::TextStyle emoji = style.value_or(tk::TextStyle{});
    // Only the families are replaced; the rest of `style` carries over to the emoji.
    emoji.families = QStringList{font->family};
    out.children.emplace_back(m.captured(), emoji);
    at = m.capturedEnd();
  }
  if (at < text.size()) out.children.emplace_back(text.mid(at), style.value_or(tk::TextStyle{}));
  return out;
}

tk::ViewPtr EmojiText::build(tk::BuildContext& ctx) const {
  auto t = tk::Text::rich(emojiSpanOf(text, style, EmojiFont::of(ctx)));
  if (style) t->style = *style;
  t->overflow = overflow.value_or(tk::TextOverflow::clip);
  t->maxLines = maxLines;
  return t;
}

double EmojiText::widthOf(tk::BuildContext& ctx, const QString& text, const tk::TextStyle& style) {
  tk::TextStyle s = style;
  if (tk::MediaQuery::of(ctx).boldText) s.fontWeight = 700;
  // The parent span holds the size and weight; the pieces below are made without a style of their
  // own.
  tk::TextSpan span(QString(), s);
  span.children.push_back(emojiSpanOf(text, std::nullopt, EmojiFont::of(ctx)));
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  tk::TextPainter p(span, tk::TextAlign::start, rtl ? tk::TextDirection::rtl : tk::TextDirection::ltr);
  // Held to one line, so the intrinsic width read below is that of the whole text unwrapped.
  p.setMaxLines(1);
  p.setTextScaler(tk::MediaQuery::textScalerOf(ctx));
  p.layout();
  return p.maxIntrinsicWidth();
}

tk::ViewPtr SelectionBadge::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  tk::BoxDecoration d;
  d.color = tonal ? s.primary.withOpacity(0.14) : s.primary;
  d.shape = tk::BoxShape::circle;
  auto icon = tk::mk<GlyphIcon>(glyph);
  // Centred, the glyph leaves 3 free on each side: a badge of 22 holds a glyph of 16.
  icon->size = size - 6;
  icon->fill = 1;
  icon->color = tonal ? s.primary : s.onPrimary;
  return tk::mk<tk::SizedBox>(size, size, tk::mk<tk::DecoratedBox>(d, tk::mk<tk::Center>(icon)));
}

const GlyphPtr& SelectionCheck::glyph() {
  // Built on first use and shared by later calls, so check marks reuse one glyph object.
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphPolyline>(
      std::vector<GlyphVertex>{{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}, false)});
  return g;
}

tk::ViewPtr SelectionCheck::build(tk::BuildContext& ctx) const {
  auto icon = tk::mk<GlyphIcon>(glyph());
  icon->size = 24;
  icon->fill = 1;
  icon->color = Theme::of(ctx)->colorScheme()->primary;
  return icon;
}

}  // namespace tessel
