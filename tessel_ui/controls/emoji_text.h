#pragma once
// Small text and mark elements of the kit's rows: EmojiText draws the emoji inside names with the
// kit's emoji font; SelectionBadge and SelectionCheck are the marks of chosen rows.
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>
#include <optional>

namespace tessel {

class EmojiFont;

// `text` as spans: stretches in `style`, each emoji match in the emoji font's family; one plain
// span without a font. No empty span stands before or after an emoji.
tk::TextSpan emojiSpanOf(const QString& text, const std::optional<tk::TextStyle>& style, const EmojiFont* font);

// A text whose emoji use the enclosing EmojiFont.
class EmojiText : public tk::StatelessView {
 public:
  explicit EmojiText(QString text) : text(std::move(text)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The one-line width of `text` as an EmojiText draws it (bold when the platform asks for it).
  static double widthOf(tk::BuildContext& ctx, const QString& text, const tk::TextStyle& style);
  QString text;
  std::optional<tk::TextStyle> style;
  std::optional<int> maxLines;
  std::optional<tk::TextOverflow> overflow;  // none: clip
};

// A round `primary` mark (pale when tonal) with a solid glyph of `size` - 6 on it.
class SelectionBadge : public tk::StatelessView {
 public:
  SelectionBadge(double size, GlyphPtr glyph) : size(size), glyph(std::move(glyph)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  double size;
  GlyphPtr glyph;
  bool tonal = false;
};

// The `primary` check mark of selected rows, 24 square.
class SelectionCheck : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  static const GlyphPtr& glyph();
};

}  // namespace tessel
