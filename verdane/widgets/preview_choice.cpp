/*
 * Builds the section header, the grouped sections and the small screen pictures used by choice
 * lists. A choice list arrives as parallel lists of labels, pictures and marks, and a tap goes
 * back as a row index, which keeps the row code free of the value's type. Group and section
 * building and the page insets are passed straight on to the shared list code.
 */
#include "verdane/widgets/preview_choice.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/overflow_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

#include <QPainterPath>

namespace ks::widgets {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

ViewPtr InfoHeader::build(tk::BuildContext& ctx) const {
  const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
  const double m = tessel::ContextMetrics::mAp(16, ctx);
  // With actions, the vertical padding shrinks by this much and the button box grows by the same
  // amount, so the header keeps its height. Unscaled with a line of 24: 24 + 2 * 16 = 56 without
  // actions, and (24 + 2 * 8) + 2 * 8 = 56 with them.
  const double cut = actions.empty() ? 0 : tessel::ContextMetrics::mAp(8, ctx);
  tk::TextStyle style = ctxx::cardHeaderStyle(ctx);
  auto label = mk<tk::Text>(info.label, style);
  label->maxLines = 1;
  label->softWrap = false;
  label->overflow = tk::TextOverflow::ellipsis;
  tk::Views left;
  double lineHeight = tessel::MeasureScope::of(ctx).cardHeaderHeight();
  if (info.glyph) {
    auto icon = mk<tessel::GlyphIcon>(info.glyph);
    icon->color = scheme.onSurfaceVariant;
    icon->size = 24;
    left.push_back(tk::ExcludeSemantics(icon));
    left.push_back(mk<tk::SizedBox>(12, -1));
    // The icon may be taller than the title line, so the taller of the two sets the height of the
    // button box.
    lineHeight = std::max(lineHeight, 24.0);
  }
  // Flexible lets the label shrink to the space left by the icon and the actions, which is what
  // makes the ellipsis take effect.
  left.push_back(tk::Flexible(mk<tessel::TooltipText>(label)));
  auto leftRow = mk<tk::Row>(left);
  tk::SemanticsConfiguration headerSem;
  headerSem.isHeader = true;
  tk::Views row{tk::Expanded(mk<tk::Semantics>(headerSem, leftRow)), mk<tk::SizedBox>(8, -1)};
  if (!actions.empty()) {
    auto buttons = mk<tk::Row>(actions);
    buttons->spacing = 4;
    buttons->mainAxisSize = tk::MainAxisSize::min;
    buttons->mainAxisAlignment = tk::MainAxisAlignment::end;
    row.push_back(mk<tk::SizedBox>(-1, lineHeight + 2 * cut, mk<tk::Center>(buttons)));
  }
  auto line = mk<tk::Row>(row);
  line->mainAxisAlignment = tk::MainAxisAlignment::spaceBetween;
  return mk<tk::Padding>(tk::EdgeInsets{m, m - cut, m, m - cut}, line);
}

tk::EdgeInsets pageInsets(tk::BuildContext& ctx, double top, double bottom) { return tessel::listPageInsets(ctx, top, bottom); }

ViewPtr generateGroup(tk::Views items) { return tessel::generateGroup(std::move(items)); }

ViewPtr generateSection(tk::Views items, std::optional<QString> title, bool atTop, std::optional<QString> footer, bool last) {
  return tessel::generateSection(std::move(items), std::move(title), atTop, std::move(footer), last);
}

ViewPtr MiniScreenThumb::build(tk::BuildContext&) const {
  // The overflow box keeps the screen at its full 128 height inside the strip of 66, which would
  // otherwise squeeze it. Bottom alignment pushes the upper 62 out of the strip, where the clip
  // cuts them off.
  auto laidOut = mk<tk::OverflowBox>(mk<tk::SizedBox>(96, 128, screen));
  laidOut->minWidth = laidOut->maxWidth = 96;
  laidOut->minHeight = laidOut->maxHeight = 128;
  laidOut->alignment = tk::Alignment::bottomCenter();
  auto strip = tk::ClipRect(mk<tk::SizedBox>(96, 66, laidOut));
  // Fill scales each axis separately, but 43.64 / 96 and 30 / 66 are both about 0.4545, so the
  // picture is not visibly distorted. The corners are clipped outside the scaling, so their radius
  // stays 8.
  auto fitted = mk<tk::FittedBox>(tk::BoxFit::fill, strip);
  return mk<tk::SizedBox>(43.64, 30, tk::ClipRSuperellipse(tk::BorderRadius::circular(8), fitted));
}

ViewPtr MiniSplitScreen::build(tk::BuildContext&) const {
  auto darkHalf = tk::ClipPath(
      [](tk::Size s) {
        QPainterPath p;
        // The edge runs from 0.7 of the width at the top to 0.3 at the bottom: on a screen 96
        // wide, from x 67.2 to 28.8.
        p.moveTo(0.7 * s.width, 0);
        p.lineTo(s.width, 0);
        p.lineTo(s.width, s.height);
        p.lineTo(0.3 * s.width, s.height);
        p.closeSubpath();
        return p;
      },
      dark);
  // Both screens fill the same area, so their contents line up across the edge.
  auto stack = mk<tk::Stack>(tk::Views{tk::PositionedFill(light), tk::PositionedFill(darkHalf)});
  stack->fit = tk::StackFit::expand;
  return stack;
}

ViewPtr previewChoiceSection(const Info& info, const std::vector<QString>& labels,
                             const std::vector<std::shared_ptr<MiniScreenThumb>>& thumbnails,
                             std::vector<bool> selected, std::function<void(size_t)> onTap) {
  // Captures copies, because the builder runs after this function has returned and its reference
  // parameters may be gone.
  return mk<tk::Builder>([=](tk::BuildContext& ctx) -> ViewPtr {
    tk::Views rows;
    for (size_t i = 0; i < labels.size(); ++i) {
      // The labels decide the number of rows; a shorter list of marks or pictures leaves the
      // remaining rows unmarked or without a picture.
      const bool marked = i < selected.size() && selected[i];
      auto row = mk<tessel::DecorationListItem>(mk<tk::Text>(labels[i]));
      if (i < thumbnails.size() && thumbnails[i]) row->leading = tk::ExcludeSemantics(thumbnails[i]);
      if (marked) {
        row->trailing = tk::ExcludeSemantics(mk<tessel::SelectionCheck>());
        row->selected = true;
      }
      // Each row keeps its own index and calls the callback without testing it, so a callable one
      // must be passed in.
      row->onTap = tk::Fn<void()>([onTap, i] { onTap(i); });
      tk::SemanticsConfiguration sem;
      // The check mark is hidden from accessibility, so the selected state is reported here
      // instead.
      sem.isSelected = marked;
      sem.isButton = true;
      rows.push_back(mk<tk::Semantics>(sem, row));
    }
    tk::Views parts{mk<InfoHeader>(info), mk<tk::Padding>(pageInsets(ctx, 8), generateGroup(rows))};
    auto column = mk<tk::Column>(parts);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  });
}

}  // namespace ks::widgets
