/*
 * Shows the proxy groups as a horizontally scrolling row of pills tied to a TabController, with a
 * menu button beside it when the row overflows. All tab widths are measured before layout, so the
 * offset that centres a tab is known even if the list has not built it. A tap or a menu item only
 * asks the controller to animate; its animation listener then updates the selected index, which
 * the pills listen to, and scrolls the new tab to the middle. Scroll metrics drive the fade at the
 * edge and the overflow flag.
 */
#include "verdane/views/proxies/list/group_tabs.h"

#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/shader_mask.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/shell/tab_view.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/views/proxies/list/list_glyphs.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

// The label is capped, rounded up, padded and then raised to the minimum. Labels of 40.2 and 10,
// both under the cap, with a padding of 32 and a minimum of 48 give widths of 73 and 48 and starts
// of 0 and 81.
TabExtents TabExtents::of(const QList<double>& labelWidths, double padding, double minWidth) {
  TabExtents e;
  double start = 0;
  for (double w : labelWidths) {
    const double width = std::max(std::ceil(std::min(w, tessel::PopupMenu::labelMaxWidth)) + padding, minWidth);
    e.starts.append(start);
    e.widths.append(width);
    // The gap of 8 counts towards the next start and not towards the width. The item builder below
    // uses the same 8, and the two must agree.
    start += width + 8;
  }
  return e;
}

// The 16 is the list's leading padding. A tab that starts at 81 and is 48 wide, in a viewport of
// 100, gives 81 + 16 + 24 - 50 = 71, which a largest extent of 45 cuts to 45. An index outside the
// tabs gives minExtent. minExtent must not be above maxExtent, as std::clamp requires.
double centredTabOffset(const TabExtents& e, int i, double viewport, double minExtent, double maxExtent) {
  if (i < 0 || i >= e.widths.size()) return minExtent;
  const double target = e.starts[i] + 16 + e.widths[i] / 2 - viewport / 2;
  return std::clamp(target, minExtent, maxExtent);
}

namespace {

// What the tab widths depend on; equal keys measure alike.
struct MeasureKey {
  // Anything new that affects a tab's width needs a field here, or measure would go on returning
  // widths taken under the old value.
  QStringList labels;
  double fontSize = 0;
  int fontWeight = 0;
  QStringList families;
  double textScale = 1;
  bool boldText = false;
  tk::TextDirection direction = tk::TextDirection::ltr;
  QString locale;
  double minWidth = 0, padding = 0;
  bool operator==(const MeasureKey&) const = default;
};

// One pill. Listens to the selected index and rebuilds only when its own selection flips.
class GroupTab : public tk::StatefulView {
 public:
  GroupTab(QString label, int index, tk::ValueNotifier<int>* selected, std::function<void()> onTap)
      : label(std::move(label)), index(index), selected(selected), onTap(std::move(onTap)) {}
  QString label;
  int index;
  // Borrowed from GroupTabsState, which owns it. A null notifier leaves the pill unselected.
  tk::ValueNotifier<int>* selected;
  std::function<void()> onTap;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class GroupTabState : public tk::State<GroupTab> {
 public:
  void initState() override { follow(view().selected); }
  void didUpdateView(const tk::View& old) override {
    auto* before = static_cast<const GroupTab&>(old).selected;
    if (before != view().selected) {
      // token_ still belongs to the old notifier here, so it has to be used before follow
      // overwrites it.
      if (before) before->removeListener(token_);
      follow(view().selected);
    }
    // The index can change under the same notifier, so the flag is taken again even when follow
    // did not run. The listener reads view() on each call and needs no renewal.
    isSelected_ = view().selected && view().selected->value() == view().index;
  }
  void dispose() override {
    if (view().selected) view().selected->removeListener(token_);
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    const auto& s = ctxx::colorScheme(ctx);
    const tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, true);
    const QString label = view().label;
    // The label's colour follows the selection over 200 ms.
    auto text = mk<tk::TweenAnimationBuilder<tk::Color>>(
        isSelected_ ? s.onPrimary : s.onSurfaceVariant, tk::ms(200),
        [style, label](tk::BuildContext&, const tk::Color& color, const ViewPtr&) -> ViewPtr {
          tk::TextStyle shown = style;
          shown.color = color;
          auto t = mk<tessel::EmojiText>(label);
          t->style = shown;
          t->maxLines = 1;
          t->overflow = tk::TextOverflow::ellipsis;
          return t;
        });
    auto card = mk<tessel::Card>(mk<tk::Center>(text));
    card->radius = 1000;
    // measure passes the same insets to Card::paddingOf. If only one of the two changed, the pills
    // would no longer fit their measured widths.
    card->padding = tk::EdgeInsets{16, 0, 16, 0};
    card->selected = isSelected_;
    card->filledWhenSelected = true;
    card->onPressed = view().onTap;
    return card;
  }

 private:
  void follow(tk::ValueNotifier<int>* n) {
    isSelected_ = n && n->value() == view().index;
    if (!n) return;
    token_ = n->addListener([this] {
      // When the index goes from 2 to 5 each built pill gets this call, but only pills 2 and 5
      // find a difference and rebuild.
      const bool now = view().selected->value() == view().index;
      if (now != isSelected_) setState([&] { isSelected_ = now; });
    });
  }
  bool isSelected_ = false;
  int token_ = -1;
};

std::unique_ptr<tk::StateBase> GroupTab::createState() const { return std::make_unique<GroupTabState>(); }

// Owns the notifiers and the scroll controller that the built views borrow by address. extents_
// and key_ cache the last measurement and what it was made from.
class GroupTabsState : public tk::State<GroupTabs> {
 public:
  void initState() override { follow(view().controller); }
  void didUpdateView(const tk::View& old) override {
    auto* before = static_cast<const GroupTabs&>(old).controller;
    if (before != view().controller) {
      // animToken_ was given out by the old controller's animation, so that one is released before
      // follow stores a new token.
      unfollow(before);
      follow(view().controller);
    }
  }
  void dispose() override {
    // The animation listener captures this state and the controller belongs to the view, so
    // without this a later tick could call into a state that is gone.
    unfollow(view().controller);
    scroll_.dispose();
  }
  ViewPtr build(tk::BuildContext& ctx) override;

 private:
  // Takes over the controller's index at once and moves the row to it after the frame. A
  // controller without an animation supplies only this first index.
  void follow(tessel::TabController* c) {
    if (!c) return;
    selected_.setValue(c->index());
    if (c->animation()) animToken_ = c->animation()->addListener([this] { handleAnimation(); });
    revealAfterFrame();
  }
  void unfollow(tessel::TabController* c) {
    // After a release the token is -1, so a second call removes nothing.
    if (c && c->animation() && animToken_ >= 0) c->animation()->removeListener(animToken_);
    animToken_ = -1;
  }
  // The list tells its metrics only when it scrolls; after each build they are read directly,
  // so an overflow is seen before the user scrolls.
  void syncAfterFrame() {
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      // The captured copy keeps the flag itself alive after the state is destroyed. It must be
      // tested first, because mounted() and scroll_ belong to an object that may no longer exist.
      if (!*alive || !mounted() || !scroll_.hasClients()) return;
      const auto& p = scroll_.position();
      tk::ScrollMetrics m;
      m.pixels = p.pixels();
      m.minScrollExtent = p.minScrollExtent();
      m.maxScrollExtent = p.maxScrollExtent();
      m.viewportDimension = p.viewportDimension();
      handleMetrics(m);
    });
  }
  // Waits for the frame because reveal needs the widths from build and a scroll position that has
  // been laid out.
  void revealAfterFrame() {
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (*alive) reveal(true);
    });
  }
  void handleAnimation() {
    tessel::TabController* c = view().controller;
    if (!c || !c->animation()) return;
    // While the controller is changing its index the target counts, so a tap that goes from 0 to 4
    // selects 4 at once and the pills between do not light up. Otherwise the animation's position
    // is rounded: 1.4 stays on 1 and 1.6 gives 2.
    const int index = c->indexIsChanging() ? c->index() : int(std::lround(c->animation()->value()));
    // The animation calls on many ticks. Without this return each of them would start the scroll
    // to the same tab again.
    if (index == selected_.value()) return;
    selected_.setValue(index);
    reveal(false);
  }
  // Leaves selected_ alone; the change comes back through handleAnimation once the controller
  // moves.
  void select(int i) {
    if (view().controller) view().controller->animateTo(i);
  }
  // Does nothing before the first measurement, without an attached scroll position, or when the
  // index lies outside the tabs, as it can after the group list has shrunk. The jump places the
  // row after a layout change, and the animated way follows a new selection.
  void reveal(bool jump) {
    if (!mounted() || !extents_ || !scroll_.hasClients()) return;
    auto& p = scroll_.position();
    const int i = selected_.value();
    if (i < 0 || i >= extents_->widths.size()) return;
    const double target = centredTabOffset(*extents_, i, p.viewportDimension(), p.minScrollExtent(), p.maxScrollExtent());
    if (jump) scroll_.jumpTo(target);
    else scroll_.animateTo(target, tk::ms(300), tk::curves::easeOutCubic);
  }
  bool handleMetrics(const tk::ScrollMetrics& m) {
    // What counts is the distance left to the end: an extent of 300 at position 280 leaves 20.
    // Scrolling past the end counts as 0.
    fade_.setValue(edgeFadeOf(std::max(0.0, m.maxScrollExtent - m.pixels)));
    const bool over = m.maxScrollExtent > 0;
    // A flip shows or hides the menu button and so changes the viewport, which is why the tab is
    // centred again. The row cannot flip back through its own change: the button's spacing alone
    // takes 24 from the viewport, while the list gives up only 16 of trailing padding.
    if (over != overflowing_.value()) {
      overflowing_.setValue(over);
      revealAfterFrame();
    }
    return false;
  }
  const TabExtents& measure(tk::BuildContext& ctx, const QStringList& labels);
  ViewPtr moreButton(tk::BuildContext& ctx, const QStringList& labels);

  tk::ValueNotifier<int> selected_{0};
  tk::ScrollController scroll_;
  tk::ValueNotifier<bool> overflowing_{false};
  tk::ValueNotifier<double> fade_{0};
  std::optional<TabExtents> extents_;
  std::optional<MeasureKey> key_;
  int animToken_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  // Frame callbacks cannot be withdrawn here, so any still waiting learn from this flag that they
  // must not touch the state.
  ~GroupTabsState() override { *alive_ = false; }
};

// Returns a reference into the cache, which the next measurement with a different key overwrites;
// build therefore takes a copy.
const TabExtents& GroupTabsState::measure(tk::BuildContext& ctx, const QStringList& labels) {
  // Has to be the style in which GroupTabState draws its label, or the text would be cut or leave
  // empty room.
  const tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, true);
  const double minWidth = tessel::Card::minimumOf(ctx).minWidth;
  const double pad = tessel::Card::paddingOf(ctx, tk::EdgeInsets{16, 0, 16, 0}).horizontal();
  MeasureKey k{labels,
               style.fontSize.value_or(0),
               style.fontWeight.value_or(400),
               style.families.value_or(QStringList()),
               tk::MediaQuery::of(ctx).textScaler.scale(1),
               tk::MediaQuery::of(ctx).boldText,
               tk::WidgetsLocalizations::of(ctx).textDirection,
               tk::Localizations::localeOf(ctx).name(),
               minWidth,
               pad};
  if (extents_ && key_ && *key_ == k) return *extents_;
  QList<double> widths;
  for (const QString& l : labels) widths.append(tessel::EmojiText::widthOf(ctx, l, style));
  extents_ = TabExtents::of(widths, pad, minWidth);
  key_ = k;
  return *extents_;
}

ViewPtr GroupTabsState::moreButton(tk::BuildContext& ctx, const QStringList& labels) {
  const auto& l = *tk::Localizations::of<AppLocalizations>(ctx);
  tessel::TabController* controller = view().controller;
  auto anchor = mk<tessel::PopupAnchor>(
      [tip = l.proxyGroup()](std::function<void()> open) -> ViewPtr {
        auto b = mk<tessel::IconButton>(mk<tessel::GlyphIcon>(listGlyphs::chevronDown()), [open] { open(); });
        b->tooltip = tip;
        return b;
      },
      [this, labels, controller](tk::BuildContext&) -> ViewPtr {
        std::vector<tessel::PopupMenuItemPtr> items;
        for (int i = 0; i < labels.size(); ++i) {
          auto item = std::make_shared<tessel::PopupMenuItem>();
          item->label = labels[i];
          // Read from the controller when the menu is built, so the mark does not depend on when
          // the button was made.
          item->checked = controller && controller->index() == i;
          // Takes the same path as a tap on a pill, so the row also scrolls to the choice.
          item->onTap = [this, i] { select(i); };
          items.push_back(item);
        }
        auto menu = mk<tessel::PopupMenu>(std::move(items));
        menu->maxVisibleItems = 7;
        return menu;
      });
  return mk<tessel::TonalButtonTheme>(tessel::TonalButtonSize::section, mk<tessel::ElasticPress>(anchor));
}

ViewPtr GroupTabsState::build(tk::BuildContext& ctx) {
  QStringList labels;
  for (const Group& g : view().groups) labels.append(groupDisplayName(g.name));
  // Measured outside the builder below, so a change of overflow rebuilds the row without
  // measuring. The closures keep their own copies of the labels and widths, so the two always
  // match in length.
  const TabExtents extents = measure(ctx, labels);
  const int count = int(labels.size());
  return mk<tk::SizedBox>(-1, 36, mk<tk::ListenableBuilder>(&overflowing_, [this, labels, extents, count](tk::BuildContext& c, const ViewPtr&) -> ViewPtr {
    const bool over = overflowing_.value();
    syncAfterFrame();
    tk::SliverChildBuilderDelegate d;
    d.childCount = count;
    d.addAutomaticKeepAlives = false;
    d.builder = [this, labels, extents, count](tk::BuildContext&, int i) -> ViewPtr {
      // The item's box includes the gap and the padding takes it off again, which leaves the pill
      // its measured width and puts item i at starts[i]. The last tab has no gap.
      const double w = extents.widths[i] + (i == count - 1 ? 0 : 8);
      auto tab = mk<GroupTab>(labels[i], i, &selected_, [this, i] { select(i); });
      return mk<tk::SizedBox>(w, -1, mk<tk::Padding>(tk::EdgeInsets{0, 0, i == count - 1 ? 0.0 : 8.0, 0}, tab));
    };
    const double total = extents.total();
    // Gives the list the total from the measured widths instead of a guess from the tabs built so
    // far, so the scroll range fits a centred tab far down the row.
    d.estimateMaxScrollOffset = [total](int, int, double, double) { return std::optional<double>(total); };
    // With the button shown the trailing 16 is dropped, because the button brings its own spacing.
    // The leading 16 is the one that centredTabOffset adds.
    auto list = mk<tk::CustomScrollView>(tk::Views{mk<tk::SliverPadding>(tk::EdgeInsets{16, 0, over ? 0.0 : 16.0, 0}, mk<tk::SliverList>(d))});
    list->scrollDirection = tk::Axis::horizontal;
    list->controller = &scroll_;
    const bool rtl = tk::WidgetsLocalizations::of(c).textDirection == tk::TextDirection::rtl;
    ViewPtr masked = mk<tk::ListenableBuilder>(&fade_, [this, list, rtl](tk::BuildContext&, const ViewPtr&) -> ViewPtr {
      // Always masked, also unfaded: a wrapper that came and went would remount the list and lose
      // its scroll position.
      const double fade = fade_.value();
      return mk<tk::ShaderMask>(
          [fade, rtl](tk::Rect r) {
            // The fade covers the last 24: a width of 240 gives a stop at 0.9, and anything
            // narrower than 24 fades from its start. The inner max keeps a width of 0 from
            // dividing by zero.
            const double stop = std::max(0.0, 1 - 24 / std::max(r.width(), 1.0));
            // The gradient runs in reading direction, so the fade lies on the side where the row
            // goes on.
            const tk::Offset a = rtl ? tk::Offset(r.right, 0) : tk::Offset(r.left, 0);
            const tk::Offset b = rtl ? tk::Offset(r.left, 0) : tk::Offset(r.right, 0);
            // Only the alpha differs between the two colours. A fade of 0 makes them equal, and
            // the mask then changes nothing along the row.
            return tk::Gradient::linear(a, b, std::vector<tk::Color>{tk::Color(1, 0, 0, 0), tk::Color(1 - fade, 0, 0, 0)}, std::vector<double>{stop, 1.0});
          },
          list);
    });
    auto listener = mk<tk::NotificationListener<tk::ScrollNotification>>(
        [this](tk::ScrollNotification& n) { return handleMetrics(n.metrics); }, masked);
    tk::Views parts{tk::Expanded(listener)};
    if (over) {
      parts.push_back(mk<tk::SizedBox>(8, -1));
      parts.push_back(moreButton(c, labels));
      parts.push_back(mk<tk::SizedBox>(16, -1));
    }
    // The parts are put in visual order by hand, so in a right-to-left layout the button stands at
    // the left.
    if (rtl) std::reverse(parts.begin(), parts.end());
    return mk<tk::Row>(std::move(parts));
  }));
}

}  // namespace

std::unique_ptr<tk::StateBase> GroupTabs::createState() const { return std::make_unique<GroupTabsState>(); }

}  // namespace ks::views
