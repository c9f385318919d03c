/*
 * Builds a strip that holds either a message card or a box of no height, and lets a size animation
 * carry the change between the two. The helper lays out the card in the colours it is handed,
 * while the build method takes those colours from the theme and decides which content applies. No
 * state is kept here: a rebuild with another text supplies new content and the animated wrapper
 * does the rest.
 */
#include "verdane/widgets/error_banner.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/animated_size.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/widgets/glyphs.h"

namespace ks::widgets {

namespace {

// The forms' issue card: radius 24, padding 16, the list header's top room above and 16 below;
// the alert glyph (20, with the adaptive scale) and the text 8 apart, both in the foreground colour.
tk::ViewPtr issueCard(tk::BuildContext& ctx, const QString& text, tk::Color background, tk::Color foreground) {
  auto glyph = tk::mk<tessel::GlyphIcon>(AppGlyphs::alert());
  glyph->size = 20 * tessel::ContextMetrics::adaptiveScaleOf(ctx);
  glyph->color = foreground;
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
  style.color = foreground;
  auto row = tk::mk<tk::Row>(tk::Views{glyph, tk::mk<tk::SizedBox>(8, -1), tk::Expanded(tk::mk<tk::Text>(text, style))});
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  tk::ShapeDecoration card;
  card.color = background;
  card.shape = tessel::AppShape::all(24);
  auto box = tk::mk<tk::ShapeDecoratedBox>(card, tk::mk<tk::Padding>(tk::EdgeInsets::all(16), row));
  // This room lies outside the coloured box but inside the animated strip, so it folds away
  // together with the card.
  const double top = tessel::ContextMetrics::listHeaderPaddingOf(ctx).top;
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(0, top, 0, 16), box);
}

}  // namespace

tk::ViewPtr ErrorBanner::build(tk::BuildContext& ctx) const {
  const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();
  // Only a missing text gives the empty box; an empty string still builds a card. The infinite
  // width asks for all the parent allows, so that the height is what animates.
  tk::ViewPtr content = text ? issueCard(ctx, *text, scheme.errorContainer, scheme.onErrorContainer)
                             : tk::ViewPtr(tk::mk<tk::SizedBox>(tk::kInfinity, 0));
  auto strip = tk::mk<tk::AnimatedSize>(content, tessel::motionDurationOf(ctx, tk::ms(300)));
  strip->curve = tk::curves::linear;
  strip->alignment = tk::Alignment::topCenter();
  return strip;
}

}  // namespace ks::widgets
