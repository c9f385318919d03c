/*
 * Builds the views that record lists and detail panes share, taking colours and text styles from
 * the context on each build. Selection is watched per row: a small state object listens to the
 * holder and rebuilds its row only when the flag flips. Copying goes through a single callback
 * factory, used by both the menu entry and the tappable detail rows, which prefers the app's
 * dialogs and otherwise writes straight to the clipboard.
 */
#include "verdane/widgets/record_rows.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/models/app/colors/record_colors.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/app_context.h"

namespace ks::widgets {

namespace {

tk::TextStyle colored(tk::TextStyle s, tessel::Color c) {
  s.color = c;
  return s;
}
}  // namespace

RecordTextStyles RecordTextStyles::of(tk::BuildContext& ctx) {
  const auto& scheme = schemeOf(ctx);
  using tessel::AppTextStyle;
  namespace S = tessel::AppTextStyles;
  return {colored(S::of(ctx, AppTextStyle::subheadline, true), scheme.onSurface),
          colored(S::of(ctx, AppTextStyle::subheadline), scheme.onSurface),
          colored(S::of(ctx, AppTextStyle::footnote), scheme.onSurfaceVariant)};
}

tk::ViewPtr RecordHeader::build(tk::BuildContext& ctx) const {
  auto wrap = tk::mk<tk::Wrap>(parts);
  wrap->spacing = 8;
  wrap->runSpacing = 4;
  wrap->crossAxisAlignment = tk::WrapCrossAlignment::center;
  // Taken from the locale, so that in right-to-left languages the parts begin at the right.
  wrap->textDirection = tk::WidgetsLocalizations::of(ctx).textDirection;  // from the start edge
  tk::TextStyle style = tessel::TextStyleExtension::toTabular(
      colored(tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1), schemeOf(ctx).onSurfaceVariant));
  // The merged style is only a default that the parts inherit. The infinite width makes the line
  // fill its row instead of shrinking to its parts.
  return tk::mk<tk::SizedBox>(tk::kInfinity, -1, tk::DefaultTextStyle::merge(ctx, style, wrap));
}

tk::ViewPtr RecordTimestamp::build(tk::BuildContext&) const {
  auto t = tk::mk<tk::Text>(text);
  t->maxLines = 1;
  t->softWrap = false;
  return t;
}

tk::ViewPtr RecordLabel::build(tk::BuildContext& ctx) const {
  const auto& scheme = schemeOf(ctx);
  // The chip's container colour is worked out against the surface level one step up, so it follows
  // the surface the chip sits on.
  const tessel::Color raised = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
  auto chip = tk::mk<tessel::TonalChip>(text, RecordToneExt::labelContainerColor(tone, scheme, raised),
                                        RecordToneExt::labelColor(tone, scheme));
  chip->onPressed = onTap;
  return chip;
}

namespace detail {
namespace {
// Caches the last flag so that notifications can be compared with what was built. When the
// selection moves from one row to another, all listening rows evaluate their flag but only those
// two rebuild.
class RecordSelectedState : public tk::State<RecordSelectedBase> {
 public:
  void initState() override { subscribe(); }
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const RecordSelectedBase&>(old).listenable() != view().listenable()) {
      unsubscribe();
      subscribe();
    }
    // The new view may carry another predicate even with the same holder, so the old flag can't be
    // trusted for it.
    selected_.reset();  // recomputed on every rebuild from above
  }
  void dispose() override { unsubscribe(); }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    if (!selected_) selected_ = view().selected();
    return view().buildRow(ctx, *selected_);
  }

 private:
  void subscribe() {
    // Remembers the listenable itself, because by the time didUpdateView runs view() is already
    // the new one, and the token must be returned to the old one. The listener captures this, so
    // dispose has to unsubscribe.
    listening_ = view().listenable();
    if (listening_) token_ = listening_->addListener([this] { changed(); });
  }
  void unsubscribe() {
    if (listening_) listening_->removeListener(token_);
    listening_ = nullptr;
  }
  void changed() {
    if (!mounted()) return;
    const bool now = view().selected();
    // An empty cache means no build has read the flag since the last update, so the notification
    // is then not filtered out.
    if (selected_ && *selected_ == now) return;
    setState([&] { selected_ = now; });
  }
  tk::Listenable* listening_ = nullptr;
  int token_ = 0;
  std::optional<bool> selected_;
};
}  // namespace

std::unique_ptr<tk::StateBase> RecordSelectedBase::createState() const { return std::make_unique<RecordSelectedState>(); }
}  // namespace detail

tk::ViewPtr RecordSelectedRow::build(tk::BuildContext& ctx) const {
  const auto& scheme = schemeOf(ctx);
  tk::BoxDecoration pill;
  pill.color = scheme.primary;
  // Half of the 3-pixel width, which rounds the ends fully.
  pill.borderRadius = tk::BorderRadius::circular(1.5);
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  auto marker = tk::mk<tk::DecoratedBox>(pill, tk::mk<tk::SizedBox>(3.0, 16.0));
  tk::PositionedArgs place;
  // Pinning top and bottom stretches the slot to the row's height, and Align then centres the
  // 16-high marker in it.
  place.top = 0;
  place.bottom = 0;
  if (rtl) place.right = 0;
  else place.left = 0;
  // The marker comes second so that it paints over the row. The scope makes views inside the row,
  // such as label chips, resolve their colours one level higher.
  auto stack = tk::mk<tk::Stack>(tk::Views{
      tk::mk<tessel::SurfaceScope>(tessel::SurfaceScope::raisedOf(ctx), row),
      tk::Positioned(place, tk::mk<tk::Align>(rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft(), marker)),
  });
  stack->clip = tk::Clip::hardEdge;
  return stack;
}

tk::ViewPtr RecordMinuteHeader::build(tk::BuildContext& ctx) const {
  const tessel::Color c = schemeOf(ctx).onSurfaceVariant;
  namespace S = tessel::AppTextStyles;
  using tessel::TextStyleExtension::toTabular;
  tk::TextSpan span;
  span.children.push_back(tk::TextSpan(label, toTabular(colored(S::of(ctx, tessel::AppTextStyle::footnote, true), c))));
  span.children.push_back(
      tk::TextSpan(QStringLiteral("  ") + NumExt::grouped(count), toTabular(colored(S::of(ctx, tessel::AppTextStyle::footnote), c))));
  auto text = tk::Text::rich(span);
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  const double inset = tessel::BuildContextExtension::listInsets(ctx).item;
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(inset, 14, inset, 6), text);
}

// The container is looked up now but the dialogs only when the callback runs. The callback holds a
// plain pointer, so it must not be used after the container is gone.
std::function<void(const QString&)> copyTextOf(tk::BuildContext& ctx) {
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  return [container](const QString& text) {
    if (Dialogs* dialogs = container ? dialogsOf(*container) : nullptr) {
      // Started without waiting, so the callback returns before the copy has necessarily finished.
      rt::spawn(dialogs->copy(text), QStringLiteral("copy"));
    } else {
      tk::Clipboard::instance().setText(text);
    }
  };
}

tessel::PopupMenuItemPtr copyMenuItem(tk::BuildContext& ctx, QString label, QString value,
                                      std::optional<tessel::PopupMenuSection> section) {
  return tessel::copyMenuItem(std::move(label), std::move(value), copyTextOf(ctx), std::move(section));
}

std::shared_ptr<DetailRow> DetailRow::text(QString label, QString value, bool copyable) {
  std::optional<QString> copy;
  // Must come before the value is moved into the text view below. The same holds in stacked.
  if (copyable) copy = value;
  return std::make_shared<DetailRow>(std::move(label), tk::mk<tk::Text>(std::move(value)), std::move(copy));
}

std::shared_ptr<DetailRow> DetailRow::stacked(QString label, QString value, bool copyable, tessel::GlyphPtr leading) {
  std::optional<QString> copy;
  if (copyable) copy = value;
  auto t = tk::mk<tk::Text>(std::move(value));
  t->maxLines = 3;
  t->overflow = tk::TextOverflow::ellipsis;
  auto row = std::make_shared<DetailRow>(std::move(label), t, std::move(copy));
  row->leading = std::move(leading);
  row->isStacked = true;
  return row;
}

tk::ViewPtr DetailRow::build(tk::BuildContext& ctx) const {
  auto title = tk::mk<tk::Text>(label);
  auto item = tk::mk<tessel::DecorationListItem>(title);
  if (copyText) {
    auto copy = copyTextOf(ctx);
    // The tap handler gets its own copy of the string, so it does not depend on this view staying
    // alive. Rows without copyText get no handler.
    QString text = *copyText;
    item->onTap = [copy, text] { copy(text); };
  }
  // Stacked rows return early, so their label is not held to one line and the gap and trailing
  // style do not apply.
  if (isStacked) {
    item->subtitle = value;
    if (leading) {
      auto icon = tk::mk<tessel::GlyphIcon>(leading);
      icon->color = schemeOf(ctx).error;
      item->leading = icon;
    }
    return item;
  }
  // The item already holds this same title object, so limits set here still take effect. They
  // apply to side-by-side rows, where label and value share one line.
  title->maxLines = 1;
  title->softWrap = false;
  title->overflow = tk::TextOverflow::ellipsis;
  // Supplies defaults for whatever view was passed as the value, so a value that sets its own
  // style keeps it.
  auto style = tk::mk<tk::DefaultTextStyle>(
      tessel::TextStyleExtension::toTabular(tessel::BuildContextExtension::listValueStyle(ctx)), value);
  style->textAlign = tk::TextAlign::end;
  style->softWrap = false;
  style->maxLines = 1;
  style->overflow = tk::TextOverflow::ellipsis;
  item->trailing = style;
  item->gap = 24;
  return item;
}

}  // namespace ks::widgets
