/*
 * Lays out the shared frame of a detail: a header row over a tab strip over the shown tab's body,
 * plus the small figure card. The tab state holds the selected index; a tap on the strip changes
 * it through setState, and the rebuild calls the builder of the shown tab alone. The frame applies
 * the top inset itself and hands its subtree a zero one. The body's clip and the padding from
 * detailTabPaddingOf share the number 20 and must change together.
 */
#include "verdane/features/connection/detail_frame.h"

#include "verdane/features/connection/connection_views.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace ks::features {

namespace {
namespace Ctx = tessel::BuildContextExtension;
using tessel::TextStyleExtension::toTabular;

// Desktop unless a view scope says the narrow layout.
bool isMobile(tk::BuildContext& ctx) { return ctx.find<tessel::ViewScope>() && tessel::ViewScope::isMobileOf(ctx); }

// `text` on at most `maxLines` lines, cut with an ellipsis.
tk::ViewPtr cutToLines(QString text, tk::TextStyle style, int maxLines) {
  auto t = tk::mk<tk::Text>(std::move(text), std::move(style));
  t->maxLines = maxLines;
  t->overflow = tk::TextOverflow::ellipsis;
  // A two-line title has to wrap to reach its second line, so wrapping goes off for one-line texts
  // alone.
  if (maxLines == 1) t->softWrap = false;
  return t;
}
}  // namespace

double DetailHeader::leadingSizeOf(tk::BuildContext& ctx) { return isMobile(ctx) ? 40 : 48; }

tk::ViewPtr DetailHeader::build(tk::BuildContext& ctx) const {
  const bool mobile = isMobile(ctx);
  const double gap = mobile ? 14 : 16;
  auto titleStyle = tessel::AppTextStyles::of(ctx, mobile ? tessel::AppTextStyle::headline : tessel::AppTextStyle::title3, true);
  // The heading node carries the whole title while the visible text is excluded from semantics. A
  // screen reader thus meets the title once, and in full even where the view cuts it.
  tk::SemanticsConfiguration heading;
  heading.isHeader = true;
  heading.label = title;
  auto titleView = tk::mk<tk::Semantics>(heading, tk::ExcludeSemantics(cutToLines(title, titleStyle, 2)));
  // The subtitle may be null, and an empty box then takes its place. Style, line limit and
  // ellipsis come from this DefaultTextStyle, so they reach texts inside `subtitle` that set none
  // of their own.
  auto sub = tk::mk<tk::DefaultTextStyle>(toTabular(Ctx::listSubtitleStyle(ctx)),
                                         subtitle ? subtitle : tk::ViewPtr(tk::mk<tk::SizedBox>(0, 0)));
  sub->maxLines = 1;
  sub->softWrap = false;
  sub->overflow = tk::TextOverflow::ellipsis;
  tk::ViewPtr subStyled = sub;
  auto texts = tk::mk<tk::Column>(tk::Views{titleView, tk::mk<tk::SizedBox>(-1, 4), subStyled});
  texts->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  texts->mainAxisSize = tk::MainAxisSize::min;
  tk::Views parts;
  // Without a leading builder the gap goes too, so the title starts at the row's edge.
  if (leading) {
    parts.push_back(leading(leadingSizeOf(ctx)));
    parts.push_back(tk::mk<tk::SizedBox>(gap, -1));
  }
  // The texts take the width that the leading well and the actions leave over, which is what makes
  // a long title wrap and then cut instead of pushing the actions out.
  parts.push_back(tk::Expanded(texts));
  if (!actions.empty()) {
    parts.push_back(tk::mk<tk::SizedBox>(gap, -1));
    parts.push_back(tk::mk<tessel::TonalButtonGroup>(tessel::TonalButtonSize::bar, actions));
  }
  auto row = tk::mk<tk::Row>(std::move(parts));
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return row;
}

namespace {
class DetailTabsState : public tk::State<DetailTabs> {
 public:
  // `initialIndex` is read once, when the state is created. A rebuilt DetailTabs with another
  // `initialIndex` keeps the current tab; starting over needs a new state, such as under a new
  // key.
  void initState() override { selected_ = view().initialIndex; }
  tk::ViewPtr build(tk::BuildContext& ctx) override;

 private:
  int selected_ = 0;
};

tk::ViewPtr DetailTabsState::build(tk::BuildContext& ctx) {
  const DetailTabs& v = view();
  const int n = int(v.tabs.size());
  // Clamps for display and leaves `selected_` alone: with 3 tabs and `selected_` at 4, tab 2
  // shows, and tab 4 comes back if the list grows again. Zero tabs are handled apart because
  // std::clamp is undefined when its upper bound, here -1, lies below the lower one.
  const int shown = n == 0 ? 0 : std::clamp(selected_, 0, n - 1);
  const bool mobile = isMobile(ctx);
  const double inset = Ctx::listInsets(ctx).page;
  // Read from the outer context, before the zeroed insets below are put in place.
  const double top = Ctx::contentTopPadding(ctx);

  tk::Views column;
  if (v.header) column.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(inset, 0, inset, mobile ? 16 : 20), v.header));
  if (n > 0) {
    std::vector<std::pair<int, QString>> segments;
    for (int i = 0; i < n; ++i) segments.emplace_back(i, v.tabs[size_t(i)].label);
    // The callback holds `this`, and the mounted check keeps a late tap from calling setState on a
    // state that has left the tree.
    auto control = tk::mk<tessel::SegmentedControl<int>>(std::move(segments), shown, [this](const int& i) {
      if (mounted()) setState([&] { selected_ = i; });
    });
    control->size = tessel::TonalButtonSize::section;
    control->expanded = mobile;
    tk::ViewPtr strip = control;
    // The wide layout keeps the control at its natural width and lets it scroll sideways. A
    // horizontal list takes its height from its parent, so the box supplies the control's extent.
    if (!mobile) {
      auto scroll = tk::ListView::children({control});
      scroll->scrollDirection = tk::Axis::horizontal;
      strip = tk::mk<tk::SizedBox>(-1, tessel::extentOf(tessel::TonalButtonSize::section), scroll);
    }
    column.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(inset, 0, inset, 0), strip));
    // The body, fresh per tab; whatever scrolls into its top 20 is cut off.
    tk::ViewPtr body = tk::mk<tk::KeyedSubtree>(tk::valueKey(shown), v.tabs[size_t(shown)].builder(ctx));
    // For a body 600 high the visible rectangle runs from 20 to 600. The max keeps the height at 0
    // for a body shorter than 20. The 20 equals the top padding of detailTabPaddingOf, so
    // unscrolled content begins exactly at the cut.
    body = tk::ClipPath(
        [](tk::Size s) {
          QPainterPath p;
          p.addRect(QRectF(0, 20, s.width, std::max(0.0, s.height - 20)));
          return p;
        },
        body);
    // Names the panel after its tab, tying the body to the segment that selected it for assistive
    // tools.
    tk::SemanticsConfiguration panel;
    panel.isTabPanel = true;
    panel.label = v.tabs[size_t(shown)].label;
    column.push_back(tk::Expanded(tk::mk<tk::Semantics>(panel, body)));
  }
  auto col = tk::mk<tk::Column>(std::move(column));
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // The body starts under the frame's own top padding, not the page's.
  tk::MediaQueryData media = tk::MediaQuery::of(ctx);
  // `media` is a copy, so the change reaches only the subtree built under the new MediaQuery.
  media.padding.top = 0;
  media.viewPadding.top = 0;
  // The two scopes are zeroed along with the media padding, since `top` is already applied by the
  // outer Padding and a view below that reads any of them would otherwise add an inset again.
  tk::ViewPtr content = tk::mk<tk::MediaQuery>(media, tk::mk<tessel::FloatingBarScope>(0.0, tk::mk<tessel::TopInsetScope>(0.0, col)));
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(0, top, 0, 0), content);
}
}  // namespace

std::unique_ptr<tk::StateBase> DetailTabs::createState() const { return std::make_unique<DetailTabsState>(); }

// With a page inset of 16 and a bottom inset of 34 the bottom padding is 50, which lets the last
// row scroll clear of whatever the bottom inset covers.
tk::EdgeInsets detailTabPaddingOf(tk::BuildContext& ctx) {
  const double inset = Ctx::listInsets(ctx).page;
  return tk::EdgeInsets::only(inset, 20, inset, Ctx::bottomInset(ctx) + inset);
}

tk::ViewPtr FigureCard::build(tk::BuildContext& ctx) const {
  const tk::TextStyle caption = toTabular(Ctx::listCaptionStyle(ctx));
  tk::Views labelParts;
  // The icon follows the caption's colour; without a glyph the 4 gap is dropped too.
  if (glyph) {
    auto icon = tk::mk<tessel::GlyphIcon>(glyph);
    icon->size = 14;
    icon->color = caption.color;
    labelParts.push_back(icon);
    labelParts.push_back(tk::mk<tk::SizedBox>(4, -1));
  }
  // Flexible lets a long label shrink and cut inside the row, while the row itself stays as narrow
  // as its content.
  labelParts.push_back(tk::Flexible(oneLine(label, caption)));
  auto labelRow = tk::mk<tk::Row>(std::move(labelParts));
  labelRow->mainAxisSize = tk::MainAxisSize::min;
  tk::Views lines{labelRow, tk::mk<tk::SizedBox>(-1, 2),
                  oneLine(value, toTabular(tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::headline, true)))};
  for (const auto& e : extra) {
    lines.push_back(tk::mk<tk::SizedBox>(-1, 2));
    lines.push_back(e);
  }
  auto column = tk::mk<tk::Column>(std::move(lines));
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  // The card lays its child out centred; the figure reads from the start edge.
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  auto start = tk::mk<tk::Align>(rtl ? tk::Alignment::topRight() : tk::Alignment::topLeft(), column);
  // Keeps the Align as high as the column; without a factor it would grow to fill whatever bounded
  // height the card offers.
  start->heightFactor = 1;
  auto card = tk::mk<tessel::Card>(start);
  card->shape = tessel::AppShape::all(20);
  card->padding = tk::EdgeInsets::symmetric(16, 12);
  return card;
}

tk::ViewPtr DetailPane::build(tk::BuildContext&) const { return view; }

}  // namespace ks::features
