/*
 * Draws the suggestion list and keeps its selected row in view. A build measures the labels and
 * details first, then a layout builder fits the popup's width between a minimum and the space on
 * offer, and rows are made from the stored label widths. When the selected index changes, a
 * callback after the frame moves the scroll position by as little as needed. That arithmetic
 * depends on the fixed row height and on the list padding, so the layout constants and the
 * scrolling have to change together.
 */
#include "verdane/features/editor/completion_popup.h"

#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/theme.h"
#include <algorithm>
#include <cmath>

namespace ks::features {

namespace {

constexpr double kListPaddingH = 8, kListPaddingV = 6;
constexpr double kRowPaddingH = 10, kRowPaddingV = 2;
// The list's and the row's side padding, on both sides. It is added to the measured content and
// taken off again to get the width inside a row, so both uses must follow the real padding.
constexpr double kRowChrome = 2 * (kListPaddingH + kRowPaddingH);  // 36
constexpr double kDetailGap = 16;
constexpr double kMinWidth = 160;
constexpr double kRevealSlack = 2 * kListPaddingV;  // the list's top and bottom padding
constexpr double kShapeRadius = 16, kRowRadius = 8;
constexpr double kScrollbarInset = 8;

// One-line widths of labels and details, rounded up.
struct Widths {
  // Indexed like the suggestions; the row builder looks up its label width by row number.
  std::vector<double> labels;
  double content = 0;  // the widest row with its chrome
};

// Measures with the text direction and text scaler of the context. With an unscaled measurement,
// enlarged text would not fit the width computed for it and would be cut with an ellipsis.
Widths measureWidths(tk::BuildContext& ctx, const QList<scrivane::ScrivaneSuggestion>& suggestions,
                     const tk::TextStyle& style, const tk::TextStyle& detailStyle) {
  const tk::TextDirection direction = tk::WidgetsLocalizations::of(ctx).textDirection;
  const tk::TextScaler scaler = tk::MediaQuery::textScalerOf(ctx);
  auto widthOf = [&](const QString& text, const tk::TextStyle& s) {
    tk::TextPainter p(tk::TextSpan(text, s), tk::TextAlign::start, direction);
    p.setTextScaler(scaler);
    p.setMaxLines(1);
    p.layout();
    // Rounding up keeps a box of this width from being a fraction narrower than its text.
    return std::ceil(p.width());
  };
  Widths w;
  double widest = 0;
  w.labels.reserve(size_t(suggestions.size()));
  for (const auto& s : suggestions) {
    const double label = widthOf(s.label, style);
    w.labels.push_back(label);
    double needed = label;
    // The gap counts only when there is a detail. A label of 80 with a detail of 60 needs 80 + 60
    // + 16 = 156, or 192 with the chrome.
    if (s.detail && !s.detail->isEmpty()) needed += widthOf(*s.detail, detailStyle) + kDetailGap;
    widest = std::max(widest, needed);
  }
  w.content = widest + kRowChrome;
  return w;
}

// Owns the scroll controller, which therefore survives rebuilds with new suggestions, and the flag
// that tells a pending frame callback whether this object still exists.
class EditorCompletionPopupState : public tk::State<EditorCompletionPopup> {
 public:
  ~EditorCompletionPopupState() override { *alive_ = false; }

  // Cleared here as well as in the destructor, so a callback that runs between the two does
  // nothing.
  void dispose() override { *alive_ = false; }

  void didUpdateView(const tk::View& old) override {
    // Compares the selection alone: new suggestions with the same selected index do not scroll the
    // list.
    if (static_cast<const EditorCompletionPopup&>(old).details.selectedIndex != view().details.selectedIndex)
      revealSelectedAfterFrame();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const EditorCompletionPopup& v = view();
    const tk::TextStyle style = v.textStyle;
    const tk::TextStyle detailStyle = EditorCompletionPopup::detailStyleOf(style);
    const double extent = EditorCompletionPopup::itemExtentFor(style);
    // Measured here and not in the layout builder, so a layout under other constraints reuses the
    // widths.
    const Widths widths = measureWidths(ctx, v.details.suggestions, style, detailStyle);
    const auto theme = tessel::Theme::of(ctx);
    const tessel::ColorScheme& scheme = *theme->colorScheme();
    const tessel::Color fill = tessel::surfaceLevelColorOf(
        scheme.isDark() ? tessel::SurfaceLevel::block : tessel::SurfaceLevel::card, scheme);
    const tk::ScrollBehavior behavior =
        tessel::baseScrollBehavior(theme->platform(), tk::EdgeInsets::only(0, kScrollbarInset, 0, kScrollbarInset));
    auto* self = this;

    return tk::mk<tk::LayoutBuilder>([self, widths, extent, style, detailStyle, fill, behavior](
                                         tk::BuildContext&, const tk::BoxConstraints& box) -> tk::ViewPtr {
      const double available = box.maxWidth;
      // The lower bound is capped by the space on offer because std::clamp needs its bounds in
      // order. Content of 90 widens to 160, content of 500 in a space of 400 narrows to 400, and
      // in a space of 120 the popup is 120 wide.
      const double width = std::clamp(widths.content, std::min(kMinWidth, available), available);
      const double rowWidth = std::max(0.0, width - kRowChrome);
      const auto& details = self->view().details;
      // The fixed extent is what lets revealSelectedAfterFrame find a row by multiplication; both
      // take it from itemExtentFor.
      auto list = tk::ListView::builder(
          int(details.suggestions.size()),
          [self, widths, rowWidth, style, detailStyle](tk::BuildContext& rc, int i) {
            return self->buildRow(rc, i, widths.labels[size_t(i)], rowWidth, style, detailStyle);
          },
          extent, &self->scroll_, tk::EdgeInsets::symmetric(kListPaddingH, kListPaddingV));
      // Lets a short list end after its last row instead of filling the height on offer.
      list->shrinkWrap = true;
      auto surface = tk::mk<tessel::Surface>(tk::mk<tk::ScrollConfiguration>(behavior, list));
      surface->color = fill;
      surface->shape = tessel::AppShape::all(kShapeRadius);
      surface->clipBehavior = tk::Clip::antiAlias;
      surface->elevation = 8;
      surface->textStyle = style;
      return tk::mk<tk::SizedBox>(width, -1, surface);
    });
  }

 private:
  tk::ViewPtr buildRow(tk::BuildContext& ctx, int i, double labelWidth, double rowWidth, const tk::TextStyle& style,
                       const tk::TextStyle& detailStyle) {
    const auto& details = view().details;
    const scrivane::ScrivaneSuggestion& s = details.suggestions[i];
    const bool selected = details.selectedIndex == i;
    const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();

    tk::TextStyle labelStyle = style;
    labelStyle.color = selected ? scheme.onPrimaryContainer : scheme.onSurface;
    auto label = tk::mk<tk::Text>(s.label, labelStyle);
    label->maxLines = 1;
    label->overflow = tk::TextOverflow::ellipsis;
    // The label gets its measured width, or the whole row if it is wider; a detail shares what is
    // left.
    tk::Views parts{tk::mk<tk::SizedBox>(std::min(labelWidth, rowWidth), -1, label)};
    // The detail needs room beyond the gap. In a row of 200, a label of 180 leaves 20 and so 4 for
    // the detail, while a label of 184 leaves exactly the gap and the detail is dropped.
    if (s.detail && !s.detail->isEmpty() && rowWidth - labelWidth > kDetailGap) {
      tk::TextStyle d = detailStyle;
      d.color = selected ? scheme.onPrimaryContainer : scheme.onSurfaceVariant;
      auto detail = tk::mk<tk::Text>(*s.detail, d);
      detail->maxLines = 1;
      detail->overflow = tk::TextOverflow::ellipsis;
      detail->textAlign = tk::TextAlign::end;
      parts.push_back(tk::mk<tk::SizedBox>(kDetailGap, -1));
      parts.push_back(tk::Expanded(detail));
    }
    auto row = tk::mk<tk::Row>(parts);
    auto region = tk::mk<tessel::PressRegion>(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(kRowPaddingH, 0), row));
    region->shape = tessel::AppShape::all(kRowRadius);
    if (selected) region->color = scheme.primaryContainer;
    region->overlay = tessel::StateOverlay::all();
    region->focusable = false;  // the editor keeps the keyboard
    // Built from the full texts, so it also carries a detail that the row had no room for.
    region->semanticsLabel = s.detail && !s.detail->isEmpty() ? s.label + QStringLiteral(", ") + *s.detail : s.label;
    // Copies the callback and the index, so a tap reads nothing from this state. The callback may
    // be empty.
    region->onTap = [accept = details.accept, i] {
      if (accept) accept(i);
    };
    return tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(0, kRowPaddingV), region);
  }

  // Scrolls just enough that the selected row shows, after the frame that lays out the list.
  void revealSelectedAfterFrame() {
    // Waits for the frame because the viewport and the scroll range of the changed list are known
    // only after layout. The copied flag lives on with the callback, even when the state does not.
    tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_](tk::Duration) {
      // The flag must be tested first: scroll_ is a member and is gone once the state is
      // destroyed.
      if (!*alive || !scroll_.hasClients()) return;
      const auto index = view().details.selectedIndex;
      if (!index) return;
      tk::ScrollPosition& p = scroll_.position();
      if (!p.hasContentDimensions()) return;
      const double extent = EditorCompletionPopup::itemExtentFor(view().textStyle);
      const double top = *index * extent;
      const double cur = p.pixels();
      // Keeps the position if the row shows already. With extent 32, viewport 200 and position 0,
      // row 7 has its top at 224 and needs 224 + 32 + 12 - 200 = 68, so the list moves to 68. From
      // position 100, row 2 with its top at 64 moves the list back to 64.
      const double target = std::max(std::min(cur, top), top + extent + kRevealSlack - p.viewportDimension());
      // The clamp holds the target inside the scroll range, and an unchanged target causes no
      // jump.
      if (target != cur) scroll_.jumpTo(std::clamp(target, p.minScrollExtent(), p.maxScrollExtent()));
    });
  }

  tk::ScrollController scroll_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

double EditorCompletionPopup::itemExtentFor(const tk::TextStyle& style) {
  // Font size 14 gives 32, the same as no size at all; 13 gives 30.
  return style.fontSize ? 2 * *style.fontSize + 4 : 32;
}

tk::TextStyle EditorCompletionPopup::detailStyleOf(const tk::TextStyle& style) {
  tk::TextStyle d = style;
  // Font size 14 gives 11.9. The other properties, the font family among them, stay those of the
  // label.
  d.fontSize = 0.85 * style.sizeOr();
  return d;
}

std::unique_ptr<tk::StateBase> EditorCompletionPopup::createState() const {
  return std::make_unique<EditorCompletionPopupState>();
}

std::function<tk::ViewPtr(tk::BuildContext&, const scrivane::ScrivaneSuggestionDetails&)> completionPopupBuilder(
    tk::TextStyle codeStyle) {
  // The style is copied into the builder, so a changed code style needs a new builder.
  return [codeStyle](tk::BuildContext&, const scrivane::ScrivaneSuggestionDetails& details) -> tk::ViewPtr {
    return tk::mk<EditorCompletionPopup>(details, codeStyle);
  };
}

}  // namespace ks::features
