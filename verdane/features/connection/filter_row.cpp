/*
 * Draws the status pill, the add button and the condition block from a ConditionFilterModel and
 * sends taps back through it. The row view rebuilds as a whole when changes() notifies, while the
 * pill and the open status menu also listen to counts(), so new counts redraw them without
 * rebuilding the row. Chips come from rows() as plain texts and callbacks, so the drawing code is
 * the same for every record type. The closures share ownership of the model, but the model only
 * refers to its controller, so the controller must outlive the mounted row and an open menu.
 */
#include "verdane/features/connection/filter_row.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/button_glyphs.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/connection/connection_views.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"

#include <algorithm>
#include <cmath>

namespace ks::features {

namespace {

namespace cx = tessel::BuildContextExtension;

// Built on the first call and shared from then on. The two strokes run from (12, 5) to (12, 19)
// and from (5, 12) to (19, 12), so they cross at (12, 12).
tessel::GlyphPtr plusGlyph() {
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M12 5v14", "M5 12h14"});
  return g;
}

// The radius is far larger than half of the 36 and 32 heights used here, so one shape serves the
// status button, the chips and the press areas inside them.
tk::ShapeBorderPtr pill() { return tessel::AppShape::all(1000); }

// The status menu: every status with its count, a check on the current one; rebuilt while open
// whenever the controller or the counts change.
tk::ViewPtr statusMenu(std::shared_ptr<ConditionFilterModel> m) {
  // Label, count, check and tap of an item all use the same index into the model's status list.
  // The index is captured by value, so each item keeps its own after the loop moves on.
  auto inner = [m](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    std::vector<tessel::PopupMenuItemPtr> items;
    for (int i = 0; i < m->statusCount(); ++i) {
      auto item = std::make_shared<tessel::PopupMenuItem>();
      item->label = m->statusLabel(i);
      item->trailing = conditionCountText(m->statusRecords(i));
      item->checked = i == m->currentStatus();
      item->onTap = [m, i] { m->chooseStatus(i); };
      items.push_back(std::move(item));
    }
    return tk::mk<tessel::PopupMenu>(std::move(items));
  };
  // Two nested listeners run the same item builder. Without the outer one the check would stay on
  // the old status after a change; without the inner one the numbers would stand still while the
  // menu is open.
  return tk::mk<tk::ListenableBuilder>(m->changes(), [m, inner](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<tk::ListenableBuilder>(m->counts(), inner);
  });
}

// The anchor: a 36-high pill with the current status, its count and the up-down marks.
tk::ViewPtr statusButton(tk::BuildContext&, std::shared_ptr<ConditionFilterModel> m) {
  auto anchor = [m](std::function<void()> open) -> tk::ViewPtr {
    // Listening to counts() is enough here: a change of the status itself reaches the pill through
    // the changes() listener in ConditionFilterRowView, which builds the whole row again.
    return tk::mk<tk::ListenableBuilder>(m->counts(), [m, open](tk::BuildContext& ctx, const tk::ViewPtr&) -> tk::ViewPtr {
      const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
      // The index is -1 when the current status is not in the model's list. The pill then shows an
      // empty label and the text for 0 instead of asking the model for an entry that does not
      // exist.
      const int at = m->currentStatus();
      const QString label = at >= 0 ? m->statusLabel(at) : QString();
      const QString count = conditionCountText(at >= 0 ? m->statusRecords(at) : 0);
      tk::TextStyle labelStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, true);
      labelStyle.color = scheme.onSurface;
      tk::TextStyle countStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
      countStyle.color = scheme.onSurfaceVariant;
      // Figures of equal width keep the texts from shifting sideways as the count changes, for
      // example from 111 to 112.
      countStyle.tabularFigures = true;
      auto chevron = tk::mk<tessel::GlyphIcon>(widgets::AppGlyphs::upDown());
      chevron->size = 16;
      chevron->color = scheme.onSurfaceVariant;
      // Only the label is flexible, so in a narrow pill the label gives way and the count keeps
      // its full width.
      auto texts = tk::mk<tk::Row>(tk::Views{tk::Flexible(oneLine(label, labelStyle), 1, tk::FlexFit::loose), tk::mk<tk::Text>(count, countStyle)});
      texts->mainAxisSize = tk::MainAxisSize::min;
      texts->spacing = 8;
      auto row = tk::mk<tk::Row>(tk::Views{tk::Expanded(tk::mk<tk::Align>(tk::Alignment::centerLeft(), texts)), chevron});
      row->spacing = 8;
      auto surface = tk::mk<tessel::PressSurface>(tk::mk<tk::Padding>(tk::EdgeInsets::only(14, 0, 10, 0), row));
      surface->color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
      surface->customBorder = pill();
      surface->childFills = true;
      surface->onPressed = tk::Fn<void()>(open);
      // The drawn content is hidden from assistive technology and replaced by one button node,
      // with the status as its label and the count as its value. Hiding it also hides the
      // surface's own tap, so the open action has to be given again here.
      tk::SemanticsConfiguration sem;
      sem.isButton = true;
      sem.isEnabled = true;
      sem.label = label;
      sem.value = count;
      sem.isMergingSemanticsOfDescendants = true;
      sem.actions[tk::SemanticsAction::tap] = open;
      return tk::mk<tk::Semantics>(sem, tk::mk<tk::SizedBox>(-1, 36, tk::ExcludeSemantics(surface)));
    });
  };
  // The menu callback holds the model itself, so an open menu keeps working when the row is built
  // again with a new model over the same controller.
  return tk::mk<tessel::PopupAnchor>(anchor, [m](tk::BuildContext&) { return statusMenu(m); }, tessel::PopupPlacement::overAnchorStart);
}

// One chip: the operator in the secondary colour, the value, and the remove cross.
tk::ViewPtr conditionChip(tk::BuildContext& ctx, const ConditionChipItem& chip, const QString& removeLabel) {
  const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
  tk::TextStyle valueStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
  valueStyle.color = scheme.onSurface;
  // Copied from the value style before the colour is replaced, so both parts of the chip keep the
  // same size and weight.
  tk::TextStyle operatorStyle = valueStyle;
  operatorStyle.color = scheme.onSurfaceVariant;
  tk::TextSpan span;
  // A facet filter without a condition field has no operator. Leaving the span out also leaves out
  // the space: "is" and "tcp" give "is tcp", an empty operator gives just "tcp".
  if (!chip.operatorLabel.isEmpty()) span.children.push_back(tk::TextSpan(chip.operatorLabel + QLatin1Char(' '), operatorStyle));
  span.children.push_back(tk::TextSpan(chip.value, valueStyle));
  auto text = tk::Text::rich(span);
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  // The same text once more as a plain string, because the rich text below is excluded from the
  // semantics tree.
  const QString label = chip.operatorLabel.isEmpty() ? chip.value : chip.operatorLabel + QLatin1Char(' ') + chip.value;

  // As wide as the text, as high as the chip: the whole body takes the tap.
  auto fitted = tk::mk<tk::Align>(tk::Alignment::centerLeft(), text);
  // Without a width factor the Align would take all the width it is offered, and even a short
  // value would stretch its chip across the line.
  fitted->widthFactor = 1.0;
  // There is no padding on the right because the remove area follows directly: a 16 cross centred
  // in a width of 28 already leaves 6 before it.
  tk::ViewPtr body = tk::mk<tk::SizedBox>(-1, 32, tk::mk<tk::Padding>(tk::EdgeInsets::only(12, 0, 0, 0), fitted));
  if (chip.onTap) {
    auto onTap = chip.onTap;
    auto press = tk::mk<tessel::PressSurface>(body);
    press->customBorder = pill();
    // The callbacks keep the bare address of the chip's build context, so they may run only while
    // this chip is mounted. The Builder in ConditionBlockView gives every chip a context of its
    // own.
    tk::BuildContext* at = &ctx;
    press->onPressed = tk::Fn<void()>([onTap, at] { onTap(*at); });
    tk::SemanticsConfiguration sem;
    sem.isButton = true;
    sem.isEnabled = true;
    sem.label = label;
    sem.isMergingSemanticsOfDescendants = true;
    sem.actions[tk::SemanticsAction::tap] = [onTap, at] { onTap(*at); };
    body = tk::mk<tk::Semantics>(sem, tk::ExcludeSemantics(press));
  } else {
    // A chip that cannot be edited still gets a spoken label, but no button role and no tap; only
    // its cross reacts.
    tk::SemanticsConfiguration sem;
    sem.label = label;
    body = tk::mk<tk::Semantics>(sem, tk::ExcludeSemantics(body));
  }

  auto cross = tk::mk<tessel::GlyphIcon>(tessel::ButtonGlyphs::close());
  cross->size = 16;
  cross->color = scheme.onSurfaceVariant;
  auto removeSurface = tk::mk<tessel::PressSurface>(tk::mk<tk::Center>(cross));
  removeSurface->customBorder = pill();
  removeSurface->childFills = true;
  removeSurface->onPressed = tk::Fn<void()>(chip.onRemove);
  // Removing is a node of its own beside the body, so editing and removing stay two separate
  // actions for assistive technology.
  tk::SemanticsConfiguration removeSem;
  removeSem.isButton = true;
  removeSem.isEnabled = true;
  removeSem.label = removeLabel;
  removeSem.actions[tk::SemanticsAction::tap] = chip.onRemove;
  auto remove = tk::mk<tk::Semantics>(removeSem, tk::mk<tk::SizedBox>(28, 32, tk::ExcludeSemantics(removeSurface)));

  // The cross keeps its fixed 28 and the body takes what is left. In a chip limited to 200 the
  // body gets at most 172, and a longer value ends in an ellipsis.
  auto row = tk::mk<tk::Row>(tk::Views{tk::Flexible(body, 1, tk::FlexFit::loose), remove});
  row->mainAxisSize = tk::MainAxisSize::min;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  tk::ShapeDecoration fill;
  fill.color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
  fill.shape = pill();
  return tk::mk<tk::SizedBox>(-1, 32, tk::mk<tk::ShapeDecoratedBox>(fill, row));
}

// The add button: the bar's action button in the section size, with a plus.
tk::ViewPtr addConditionButton(const QString& tooltip, std::function<void()> onPressed) {
  tessel::IconButtonData d;
  d.glyph = plusGlyph();
  d.tooltip = tooltip;
  d.onPressed = tk::Fn<void()>(std::move(onPressed));
  auto button = tk::mk<tessel::AppBarActionButton>(d);
  button->size = tessel::TonalButtonSize::section;
  return button;
}

// The label column fits the widest label in the label style, whole pixels, at least 32.
double labelWidthOf(tk::BuildContext& ctx, const std::vector<ConditionRowItem>& rows, const tk::TextStyle& style) {
  const tessel::Measure& measure = tessel::MeasureScope::of(ctx);
  double w = 32;
  // Rounded up so that a fraction of a pixel does not cut the text: labels of 41.2 and 58.6 give
  // 59, and without rows the result is 32. The style must be the one the labels are drawn with.
  for (const ConditionRowItem& r : rows) w = std::max(w, std::ceil(measure.computeTextSize({r.label, style, 1, std::nullopt}).width));
  return w;
}

}  // namespace

// Takes one snapshot of the rows and does not listen to the model itself. It stays current because
// ConditionFilterRowView builds it anew on each change.
tk::ViewPtr ConditionBlockView::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
  // One level above the surroundings. The card is painted with it and passes it on as the scope of
  // its content, so that the chips can rise one step further.
  const tessel::SurfaceLevel level = tessel::SurfaceScope::raisedOf(ctx);
  const std::vector<ConditionRowItem> rows = model->rows();
  tk::TextStyle labelStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
  labelStyle.color = scheme.onSurfaceVariant;
  const double labelWidth = labelWidthOf(ctx, rows, labelStyle);
  tk::TextStyle orStyle = labelStyle;

  tk::Views lines;
  for (const ConditionRowItem& r : rows) {
    // Dividers stand only between rows here, and one more follows after the loop. Two rows give
    // row, divider, row, divider, bottom line.
    if (!lines.empty()) lines.push_back(tk::mk<tessel::Divider>(1, 1));
    tk::Views chips;
    for (size_t i = 0; i < r.chips.size(); ++i) {
      // The Builder is needed because conditionChip looks up the surface level from its context.
      // That context has to lie below the SurfaceScope; with the block's own context the chip
      // would get the card's colour and vanish into it.
      auto chip = tk::mk<tessel::SurfaceScope>(level, tk::mk<tk::Builder>([item = r.chips[i], remove = l.remove()](tk::BuildContext& c) {
        return conditionChip(c, item, remove);
      }));
      if (i == 0) {
        chips.push_back(chip);
        continue;
      }
      // The "or" and the chip after it form one child of the Wrap, so a line break never separates
      // them. Chips a, b and c become "a", "or b" and "or c". Exclusions come as rows with a
      // single chip and so get no "or".
      auto orText = tk::mk<tk::SizedBox>(-1, 32, tk::mk<tk::Center>(tk::mk<tk::Text>(l.conditionOr(), orStyle)));
      auto pair = tk::mk<tk::Row>(tk::Views{orText, tk::Flexible(chip, 1, tk::FlexFit::loose)});
      pair->mainAxisSize = tk::MainAxisSize::min;
      pair->spacing = 6;
      chips.push_back(pair);
    }
    auto wrap = tk::mk<tk::Wrap>(std::move(chips));
    wrap->spacing = 6;
    wrap->runSpacing = 6;
    // As high as a chip and aligned to the top of the line, so the label stays level with the
    // first run when the chips wrap onto several.
    auto label = tk::mk<tk::SizedBox>(labelWidth, 32, tk::mk<tk::Align>(tk::Alignment::centerLeft(), oneLine(r.label, labelStyle)));
    auto line = tk::mk<tk::Row>(tk::Views{label, tk::Expanded(wrap)});
    line->spacing = 8;
    line->crossAxisAlignment = tk::CrossAxisAlignment::start;
    lines.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 8), line));
  }
  lines.push_back(tk::mk<tessel::Divider>(1, 1));
  tk::TextStyle caption = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1);
  caption.color = scheme.onSurfaceVariant;
  // The button's callback owns this copy of the model and so does not depend on the view object
  // staying alive.
  auto m = model;
  auto clear = tk::mk<tessel::TextButton>(tk::mk<tk::Text>(l.clearAll()), tk::Fn<void()>([m] { m->clearAll(); }));
  auto bottom = tk::mk<tk::Row>(tk::Views{tk::Expanded(oneLine(l.conditionRows(), caption)), clear});
  bottom->spacing = 8;
  lines.push_back(tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Padding>(tk::EdgeInsets::only(12, 0, 4, 0), bottom)));

  auto column = tk::mk<tk::Column>(std::move(lines));
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  tk::ShapeDecoration card;
  card.color = tessel::surfaceLevelColorOf(level, scheme);
  card.shape = tessel::AppShape::all(20);
  // Explicit child nodes keep the chips and buttons reachable one by one under the card's label
  // instead of being merged into it.
  tk::SemanticsConfiguration sem;
  sem.isSemanticBoundary = true;
  sem.explicitChildNodes = true;
  sem.label = l.condition();
  return tk::mk<tk::Semantics>(sem, tk::mk<tessel::SurfaceScope>(level, tk::mk<tk::ShapeDecoratedBox>(card, column)));
}

tk::ViewPtr ConditionFilterRowView::build(tk::BuildContext&) const {
  auto m = model;
  return tk::mk<tk::ListenableBuilder>(m->changes(), [m](tk::BuildContext& ctx, const tk::ViewPtr&) -> tk::ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    // This is the builder's context, which the add action passes on for opening the form; it is
    // valid while the row is mounted.
    tk::BuildContext* at = &ctx;
    auto addButton = addConditionButton(l.addCondition(), [m, at] { m->openAdd(*at); });
    auto line = tk::mk<tk::Row>(tk::Views{tk::Expanded(statusButton(ctx, m)), addButton});
    line->spacing = 8;
    tk::Views children{line};
    // The block is left out altogether while nothing is active, so the column's spacing leaves no
    // empty gap below the first line.
    if (m->showsBlock()) children.push_back(tk::mk<ConditionBlockView>(m));
    auto column = tk::mk<tk::Column>(std::move(children));
    column->spacing = 8;
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const tessel::ListInsets insets = cx::listInsets(ctx);
    return tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(insets.page, 0), column);
  });
}

}  // namespace ks::features
