/*
 * Lets the user add, remove and reorder dashboard cards and stores each change at once.
 * EditorState keeps a working list, cards_, in which a removed card stays, marked in exiting_,
 * until its leaving animation ends; shown() is that list without the leaving cards and is what
 * gets saved. Each row is a Presence, which animates arrival and departure and reports back
 * through settle(), around a CardSlot, which holds the card or its empty room during a drag. The
 * free functions at the top work out the lists: which kinds can be added, how a move respects
 * pinned cards, and how cards of other platforms survive a save.
 */
#include "verdane/views/dashboard/editor.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/size_reporter.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/rendering/semantics.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/views/dashboard/registry.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/intranet_ip.h"
#include "verdane/views/dashboard/widgets/status_glyphs.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/viewport.h"
#include "tessel_ui/controls/button.h"

#include <QSet>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using W = DashboardWidget;
using namespace tessel;

// Merges the edited list with the stored kinds this platform doesn't offer, which the editor can't
// show and must not lose. A hidden kind goes right behind the stored neighbour before it that is
// still shown, or to the front when there is none. With stored A, X, B, where X is hidden, and
// shown B, A: A is found at 1, so X is inserted at 2 and the result is B, A, X. The shown order is
// never changed, and an offered kind missing from shown is dropped.
QList<W> keepingOtherPlatforms(const QList<W>& stored, const QList<W>& shown, SupportPlatform platform) {
  QList<W> result = shown;
  qsizetype insertAt = 0;
  for (W k : stored) {
    if (!DashboardWidgetView::offeredOn(k, platform)) {
      result.insert(insertAt, k);
      // Moves the insertion point on, so that hidden kinds stored next to each other keep their
      // order.
      ++insertAt;
    } else if (const qsizetype p = result.indexOf(k); p >= 0) {
      insertAt = p + 1;
    }
  }
  return result;
}

// The result follows the order of the enum, not the order in which cards were removed, so a kind
// has a fixed place among the addable rows.
QList<W> addableKinds(const QList<W>& shown, SupportPlatform platform) {
  QList<W> out;
  for (W k : enumValues<W>()) {
    if (DashboardWidgetView::addable(k) && DashboardWidgetView::offeredOn(k, platform) && !shown.contains(k)) out.append(k);
  }
  return out;
}

// Counts the pinned cards at the head of the list and moves a target among them down to the first
// free place. With one pinned card, a drag from 3 to 0 lands at 1. The source index is not
// checked, so a pinned card must be kept from being dragged by the caller.
QList<W> reorderedKeepingPinned(const QList<W>& cards, int from, int to) {
  int pinned = 0;
  while (pinned < cards.size() && DashboardWidgetView::pinned(cards[pinned])) ++pinned;
  return copyAndReorder(cards, from, std::max(to, pinned));
}

namespace {

// Built on first use and shared by the remove buttons from then on.
const GlyphPtr& minusGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(
      std::vector<GlyphShapePtr>{std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{5, 12}, {19, 12}}, false)});
  return g;
}
const GlyphPtr& plusGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(
      std::vector<GlyphShapePtr>{std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{12, 5}, {12, 19}}, false),
                                 std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{5, 12}, {19, 12}}, false)});
  return g;
}

// The glyph a kind's own card shows in its header.
GlyphPtr kindGlyph(W k) {
  // The takeover and landing proxy kinds share one glyph; kinds without a case of their own fall
  // back to the layers glyph.
  switch (k) {
    case W::networkTakeover: return DashboardGlyphs::swapArrows();
    case W::serviceStatus: return DashboardGlyphs::gauge();
    case W::intranetIp: return intranetIpGlyph();
    case W::memoryInfo: return DashboardGlyphs::memoryChip();
    case W::campusNetwork: return StatusGlyphs::wireless();
    case W::landingProxyButton: return DashboardGlyphs::swapArrows();
    case W::addedRulesButton: return DashboardGlyphs::listLines();
    case W::overrideScriptsButton: return DashboardGlyphs::code();
    case W::vpnButton: return DashboardGlyphs::shieldKey();
    default: return DashboardGlyphs::layers();
  }
}

// The kit's icon button, 28 across, in the given colours.
ViewPtr roundButton(GlyphPtr glyph, QString tooltip, Color bg, Color fg, tk::Fn<void()> onPressed) {
  auto icon = mk<GlyphIcon>(std::move(glyph));
  icon->size = 16;
  icon->color = fg;
  auto button = mk<IconButton>(icon, std::move(onPressed));
  button->tooltip = tooltip;
  ButtonStyleValues look;
  look.backgroundColor = bg;
  look.foregroundColor = fg;
  look.iconSize = 16;
  look.padding = ButtonPadding(tk::EdgeInsets::all(0));
  // Minimum and fixed size agree and the tap target shrinks to fit, so the button takes up exactly
  // 28 x 28 with no extra margin around it.
  look.minimumSize = tk::Size{28, 28};
  look.fixedSize = tk::Size{28, 28};
  look.tapTargetSize = TapTargetSize::shrinkWrap;
  look.shape = std::make_shared<tk::CircleBorder>();
  button->style = ButtonStyle::from(look);
  // The outer node carries the role, label and tooltip and hides what is below it; otherwise the
  // button inside could be announced a second time.
  tk::SemanticsConfiguration sc;
  sc.isButton = true;
  sc.label = tooltip;
  sc.tooltip = tooltip;
  sc.isSemanticBoundary = true;
  sc.excludeChildren = true;
  return mk<tk::Semantics>(sc, mk<tk::SizedBox>(28, 28, button));
}

// Rocks its child a little: 6, 7 or 5 cycles per sway period, from a phase of its own.
ViewPtr swaying(int seed, tk::Animation* sway, ViewPtr child) {
  // The seed, the kind's integer value, picks cycles and phase so that neighbouring cards don't
  // move in step: seed 4 gives 7 cycles and a phase of 6.8. It must not be negative, since it
  // indexes the table.
  return mk<tk::ListenableBuilder>(sway, [seed, sway, child](tk::BuildContext&, const ViewPtr&) -> ViewPtr {
    // Whole cycles bring the phase at the end of a period back to where it started, so the repeat
    // shows no jump. Over the editor's 3600 ms, 6 cycles are 600 ms each.
    static const int cycles[] = {6, 7, 5};
    const double phi = sway->value() * 2 * M_PI * cycles[seed % 3] + seed * 1.7;
    // The angle swings by about 0.7 degrees to either side; the vertical shift of 1.25 uses the
    // cosine, so it peaks while the tilt passes through zero.
    auto rotated = tk::Transform::rotate(std::sin(phi) * 0.012217304763960306, child);
    return tk::Transform::translate({0, std::cos(phi) * 1.25}, rotated);
  });
}

// The card's room opens, then the card fades and grows in; leaving runs it backwards.
// The kind's card under its key in an editable row. While the row is dragged the card is in the
// floating copy, and the row keeps its room with an empty box of the card's last size.
class CardSlot : public tk::StatefulView {
 public:
  CardSlot(W kind, tk::KeyPtr cardKey) : kind(kind), cardKey(std::move(cardKey)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  W kind;
  tk::KeyPtr cardKey;
};

// Keeps the row's room while its card is away in the floating copy.
class CardSlotState : public tk::State<CardSlot> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    // A global key can be in the tree once at a time. During the drag the floating copy has it, so
    // the row must not build the card as well.
    if (tk::isReorderFloating(ctx)) return mk<tk::SizedBox>(size_.width, size_.height);
    // The size is stored without a rebuild because it is read only when the row next builds as
    // floating.
    return mk<tk::SizeReporter>([this](tk::Size s) { size_ = s; }, keyedCard(view().kind, view().cardKey));
  }
  // The card as the list row and the floating copy both show it.
  static ViewPtr keyedCard(W kind, const tk::KeyPtr& key) {
    // The key sits outside the repaint boundary, so the card moves between row and floating copy
    // as one subtree with its state.
    return tk::keyed(key, mk<tk::RepaintBoundary>(DashboardWidgetView::cardOf(kind)));
  }

 private:
  tk::Size size_;
};

std::unique_ptr<tk::StateBase> CardSlot::createState() const { return std::make_unique<CardSlotState>(); }

// Wraps one row and plays its arrival when created as entering, and its departure when exiting
// turns true.
class Presence : public tk::StatefulView {
 public:
  Presence(bool entering, bool exiting, tk::EdgeInsets revealInsets, std::function<void()> onSettled, ViewPtr child)
      : entering(entering), exiting(exiting), revealInsets(revealInsets), onSettled(std::move(onSettled)),
        child(std::move(child)) {}
  bool entering, exiting;
  tk::EdgeInsets revealInsets;  // what shows above and below an arriving card
  // Called at the end of a completed run in either direction; the receiver has to work out which
  // one it was.
  std::function<void()> onSettled;
  ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One controller drives two stages: room_ covers the first part of the run and opens the row's
// height, appear_ covers the rest and fades and scales the card. In reverse the card therefore
// fades out before its room closes.
class PresenceState : public tk::TickerProviderState<Presence> {
 public:
  // 260 of the 460 ms: the room has 260 ms to open and the card the remaining 200 ms to appear.
  static constexpr double kRoomShare = 0.5652173913043478;
  void initState() override {
    // A card that isn't entering starts at 1, so the cards already in the list show at once
    // without animation.
    controller_ = std::make_unique<tk::AnimationController>(this, tk::ms(460), 0, 1, view().entering ? 0.0 : 1.0);
    room_ = std::make_unique<tk::CurvedAnimation>(controller_.get(), std::make_shared<tk::Interval>(0, kRoomShare, tk::curves::easeOutCubic),
                                                  std::make_shared<tk::Interval>(0, kRoomShare, tk::curves::easeInCubic));
    appear_ = std::make_unique<tk::CurvedAnimation>(controller_.get(), std::make_shared<tk::Interval>(kRoomShare, 1, tk::curves::easeOutCubic));
  }
  void didChangeDependencies() override {
    TickerProviderState::didChangeDependencies();
    // The duration depends on the context, so it is refreshed here, before run() can start; the
    // 460 ms given at creation is a placeholder until then.
    controller_->duration = motionDurationOf(context(), tk::ms(460));
    // Dependencies can change many times; started_ keeps the arrival from being played again.
    if (view().entering && controller_->value() == 0 && !started_) {
      started_ = true;
      run();
      std::weak_ptr<int> alive = alive_;
      // reveal() needs the laid-out size and place of the new row, which exist only after this
      // frame.
      tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
        if (!alive.expired() && mounted()) reveal();
      });
    }
  }
  void didUpdateView(const tk::View& old) override {
    // A change in either direction starts a run. A card added back while it is leaving turns round
    // from its current value instead of jumping.
    if (static_cast<const Presence&>(old).exiting != view().exiting) run();
  }
  void dispose() override {
    // The listener must come off while room_ exists, and the two curves are released before the
    // controller they run on.
    stopFollowing();
    alive_.reset();
    appear_.reset();
    room_.reset();
    controller_.reset();
  }
  ViewPtr build(tk::BuildContext&) override {
    auto* room = room_.get();
    auto* appear = appear_.get();
    ViewPtr child = view().child;
    auto key = contentKey_;
    auto body = mk<tk::ListenableBuilder>(controller_.get(), [room, appear, child, key](tk::BuildContext&, const ViewPtr&) -> ViewPtr {
      // Halfway through the second stage, a = 0.5, the card has half opacity and a scale of 0.96.
      const double a = std::clamp(appear->value(), 0.0, 1.0);
      auto scaled = tk::Transform::scale(0.92 + 0.08 * a, mk<tk::Opacity>(a, child));
      auto align = mk<tk::Align>(tk::Alignment::topLeft(), mk<tk::KeyedSubtree>(key, scaled));
      // The card is laid out at full height and just the room around it is scaled: a 100 high row
      // at 0.25 takes 25, showing its top part, with the rest cut off by the clip.
      align->heightFactor = std::clamp(room->value(), 0.0, 1.0);
      return tk::ClipRect(align);
    });
    // A leaving card takes no more input, so its remove button can't be pressed twice and it can't
    // be dragged.
    return mk<tk::IgnorePointer>(body, view().exiting);
  }

 private:
  // Plays towards the state exiting asks for. The onSettled of the view that started the run is
  // copied, so a later view update doesn't change who is told.
  void run() {
    auto f = view().exiting ? controller_->reverse() : controller_->forward();
    std::weak_ptr<int> alive = alive_;
    std::function<void()> settled = view().onSettled;
    f.onSettled([f, alive, settled] {
      // Nothing is reported when the state is gone, the run failed or its result is false, so an
      // unfinished departure doesn't take the card out of the list.
      if (alive.expired() || f.hasError() || !f.get()) return;
      if (settled) settled();
    });
  }
  // Scrolls along while an arriving card grows, so that it and the padding around it come into
  // view; a card that already shows whole causes no scrolling.
  void reveal() {
    // The key marks the content inside the Align, whose height is already the final one while the
    // visible room is still growing.
    tk::BuildContext* content = contentKey_->currentContext();
    auto* box = content ? dynamic_cast<tk::RenderBox*>(content->findRenderObject()) : nullptr;
    if (!box || !box->attached() || !box->hasSize()) return;
    tk::ScrollPosition* position = tk::Scrollable::of(context());
    auto* viewport = position ? dynamic_cast<tk::RenderViewport*>(position->viewport) : nullptr;
    if (!viewport) return;
    const tk::EdgeInsets grow = view().revealInsets;
    // Offsets at which the card meets the top and the bottom edge of the viewport, each widened by
    // the padding. For a card 100 high at 900 in a viewport of 600, with insets of 10 and 20, top
    // is 890 and bottom 420.
    const double top = viewport->getOffsetToReveal(box, 0) - grow.top;
    const double bottom = viewport->getOffsetToReveal(box, 1) + grow.bottom;
    const double from = position->pixels();
    // Any offset from bottom to top shows the whole card, so the nearest one is taken: from 300 it
    // scrolls to 420, from 500 it stays. A card too tall for the viewport, where bottom exceeds
    // top, is aligned at its top.
    const double target = bottom > top ? top : std::clamp(from, bottom, top);
    // The scroll extent doesn't yet include the height the row still has to gain. A 100 high row
    // with its room at 0.2 adds 80, without which a card at the end of the list would stop short.
    const double grown = box->size.height * (1 - room_->value());
    const double end = std::clamp(target, position->minScrollExtent(), position->maxScrollExtent() + grown);
    if (std::abs(end - from) < 1e-10) return;
    stopFollowing();
    std::weak_ptr<int> alive = alive_;
    follow_ = room_->addListener([this, alive, from, end] {
      const double t = room_->value();
      // The jump waits for the frame's layout, when the row has the height that belongs to t and
      // the extent has grown with it. Half open, a scroll from 300 to 420 stands at 360.
      tk::Scheduler::instance().addPostFrameCallback([this, alive, from, end, t](tk::Duration) {
        if (alive.expired() || !mounted()) return;
        tk::ScrollPosition* p = tk::Scrollable::of(context());
        if (p && p->hasContentDimensions()) p->jumpTo(from + (end - from) * t);
      });
      // The last jump is already queued at this point, so the end position is still reached.
      if (t >= 1) stopFollowing();
    });
  }
  void stopFollowing() {
    // -1 means that nothing is being followed, which makes repeated calls harmless.
    if (follow_ < 0 || !room_) return;
    room_->removeListener(follow_);
    follow_ = -1;
  }

  std::unique_ptr<tk::AnimationController> controller_;
  std::unique_ptr<tk::CurvedAnimation> room_, appear_;
  std::shared_ptr<tk::GlobalKey<>> contentKey_ = tk::globalKey();
  int follow_ = -1;
  bool started_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
std::unique_ptr<tk::StateBase> Presence::createState() const { return std::make_unique<PresenceState>(); }

// Holds the working list and applies the edits to it. Each edit changes the state first and then
// saves, so that shown() already reflects it when it is stored.
class EditorState : public tk::TickerProviderState<DashboardEditor> {
 public:
  void initState() override {
    cards_ = view().cards;
    container_ = tk::ProviderScope::containerOf(context());
  }
  void didChangeDependencies() override {
    TickerProviderState::didChangeDependencies();
    // With animations disabled an existing sway is stopped but kept, so it can resume when the
    // setting changes back.
    if (tk::MediaQuery::disableAnimationsOf(context())) {
      if (sway_) sway_->stop();
      return;
    }
    if (!sway_) sway_ = std::make_unique<tk::AnimationController>(this, tk::ms(3600));
    if (!sway_->isAnimating()) sway_->repeat(0.0, 1.0);
  }
  void didUpdateView(const tk::View&) override {
    // Compared with shown(), not cards_: when the list just saved comes back, the two are equal
    // and running departures go on. A list changed elsewhere replaces the working list and drops
    // the arrival and departure marks.
    if (view().cards != shown()) {
      cards_ = view().cards;
      exiting_.clear();
      entering_.clear();
    }
  }
  void dispose() override { sway_.reset(); }

  ViewPtr build(tk::BuildContext& ctx) override {
    const DashboardEditor& v = view();
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = *Theme::of(ctx)->colorScheme();
    const double scale = DashboardDensityScope::scaleOf(ctx);
    tk::Animation* sway = tk::MediaQuery::disableAnimationsOf(ctx) ? nullptr : sway_.get();
    // The row builder and the floating copy index this snapshot, so their indices stay valid for
    // the list this build was made from.
    const QList<W> cards = cards_;
    const double spacing = v.spacing;
    auto keyOf = v.cardKeyOf;
    const tk::EdgeInsets reveal = tk::EdgeInsets::only(0, v.padding.top, 0, v.padding.bottom);

    auto item = [this, cards, spacing, keyOf, sway, reveal, &l, scheme](tk::BuildContext&, int i) -> ViewPtr {
      const W k = cards[i];
      const bool removable = !DashboardWidgetView::pinned(k);
      // The card is the drag handle; the remove button beside it is not.
      tk::Views layers{mk<tessel::ReorderDragStartListener>(i, mk<tk::AbsorbPointer>(mk<CardSlot>(k, keyOf(k))), removable)};
      if (removable) {
        const QString tip = l.remove() + ' ' + DashboardWidgetView::label(l, k);
        tk::PositionedArgs at;
        at.top = 0;
        at.right = 0;
        layers.push_back(tk::Positioned(at, roundButton(minusGlyph(), tip, scheme.errorContainer, scheme.onErrorContainer,
                                                         tk::Fn<void()>([this, k] { remove(k); }))));
      }
      auto stack = mk<tk::Stack>(layers);
      stack->fit = tk::StackFit::passthrough;  // the card keeps the list's full width
      stack->clip = tk::Clip::hardEdge;
      ViewPtr editable = stack;
      if (sway) editable = swaying(int(k), sway, editable);
      editable = mk<tk::RepaintBoundary>(editable);
      // The gap lies inside the Presence, so it opens and closes with the card and nothing is left
      // behind when the row goes.
      auto spaced = mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, spacing), editable);
      // Keyed by kind and not by index, so a row's animation state follows its card through a
      // reorder.
      return tk::keyed(tk::valueKey(int(k)), mk<Presence>(entering_.contains(k), exiting_.contains(k), reveal,
                                                          [this, k] { settle(k); }, spaced));
    };
    // The count includes leaving cards, so the indices passed to reorder() refer to cards_ and not
    // to shown().
    auto list = mk<tk::SliverReorderableList>(int(cards.size()), item, [this](int from, int to) { reorder(from, to); });
    // The floating copy holds the card itself, under its key, so the card keeps its state; its
    // row keeps the room meanwhile (CardSlot).
    list->proxyDecorator = [cards, scale, spacing, keyOf](ViewPtr, int i, const tk::Animation& lift) -> ViewPtr {
      const W k = cards[i];
      const tk::Animation* a = &lift;
      ViewPtr card = mk<tk::AbsorbPointer>(CardSlotState::keyedCard(k, keyOf(k)));
      auto lifted = mk<tk::Builder>([a, card](tk::BuildContext& c) -> ViewPtr {
        // The lift brings the scale from 1 to 1.03 and the shadow from nothing to full strength:
        // at t = 0.5 a shadow alpha of 40 becomes 20. Clamping keeps the curve's input within 0 to
        // 1.
        const double t = tk::curves::easeOut->transform(std::clamp(a->value(), 0.0, 1.0));
        auto surface = mk<Surface>(card);
        auto withShadow = mk<DashboardCard>(surface);
        // Without padding or colour the card frame contributes just its shadow around the real
        // card.
        withShadow->padding = tk::EdgeInsets{};
        withShadow->color = tk::colors::transparent;
        DashboardShadowList shadows = DashboardShadows::e2(c);
        for (auto& s : shadows) s.alpha = int(std::round(s.alpha * t));
        withShadow->shadows = shadows;
        return tk::Transform::scale(1 + 0.03 * t, withShadow);
      });
      // The floating copy is given the mobile density and the text scale explicitly, and the same
      // gap below as its row, so it matches the row it was lifted from.
      return mk<DashboardDensityScope>(DashboardDensity::mobile, scale,
                                       mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, spacing), lifted));
    };

    tk::Views slivers{mk<tk::SliverPadding>(tk::EdgeInsets::only(v.padding.left, v.padding.top, v.padding.right, 0), list)};
    // Based on shown(), so a removed card is offered here at once, while its row is still closing.
    const QList<W> addable = addableKinds(shown(), v.platform);
    tk::Views section;
    if (!addable.isEmpty()) {
      section.push_back(mk<tk::SizedBox>(-1, 14));
      tk::TextStyle ls = AppTextStyles::of(ctx, AppTextStyle::footnote, true);
      ls.color = scheme.onSurfaceVariant;
      section.push_back(mk<tk::Padding>(tk::EdgeInsets::only(8, 4, 8, 10), mk<tk::Text>(l.dashboardAddableSection(), ls)));
      for (W k : addable) {
        section.push_back(addRow(ctx, k));
        section.push_back(mk<tk::SizedBox>(-1, 8));
      }
    }
    auto col = mk<tk::Column>(section);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;
    // Added even when there is nothing to offer, because this sliver carries the bottom padding of
    // the list.
    slivers.push_back(mk<tk::SliverPadding>(tk::EdgeInsets::only(v.padding.left, 0, v.padding.right, v.padding.bottom),
                                            mk<tk::SliverToBoxAdapter>(col)));
    // A copy of the callback, so the closure doesn't depend on this state or on the current view;
    // an empty one is ignored.
    std::function<void()> done = v.onDone;
    return mk<BackLayerScope>(tk::Fn<void()>([done] {
                                if (done) done();
                              }),
                              mk<tk::SliverMainAxisGroup>(slivers));
  }

 private:
  // The list as the user means it, in display order; the save, the addable section and the check
  // for outside changes all rely on it.
  QList<W> shown() const {
    QList<W> out;
    for (W k : cards_) {
      if (!exiting_.contains(k)) out.append(k);
    }
    return out;
  }
  // The row is fixed at 64 high, so title and description are held to one line with an ellipsis. A
  // kind without a description shows its title alone.
  ViewPtr addRow(tk::BuildContext& ctx, W k) {
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = *Theme::of(ctx)->colorScheme();
    const DashboardColors colors = DashboardColors::of(ctx);
    const QString label = DashboardWidgetView::label(l, k);
    auto add = roundButton(plusGlyph(), l.add() + ' ' + label, scheme.primary, scheme.onPrimary, tk::Fn<void()>([this, k] { this->add(k); }));
    auto glyph = mk<GlyphIcon>(kindGlyph(k));
    glyph->size = 20;
    glyph->color = scheme.onSurfaceVariant;
    tk::ShapeDecoration tile;
    tile.color = colors.card;
    tile.shape = AppShape::all(14);
    auto tileBox = mk<tk::SizedBox>(40, 40, mk<tk::ShapeDecoratedBox>(tile, mk<tk::Center>(glyph)));
    tk::TextStyle ts = AppTextStyles::of(ctx, AppTextStyle::subheadline, true);
    auto title = mk<tk::Text>(label, ts);
    title->maxLines = 1;
    title->softWrap = false;
    title->overflow = tk::TextOverflow::ellipsis;
    tk::Views texts{title};
    if (auto d = DashboardWidgetView::description(l, k)) {
      auto dt = mk<tk::Text>(*d, DashboardText::label(ctx));
      dt->maxLines = 1;
      dt->softWrap = false;
      dt->overflow = tk::TextOverflow::ellipsis;
      texts.push_back(dt);
    }
    auto textCol = mk<tk::Column>(texts);
    textCol->crossAxisAlignment = tk::CrossAxisAlignment::start;
    textCol->mainAxisSize = tk::MainAxisSize::min;
    auto row = mk<tk::Row>(tk::Views{add, tileBox, tk::Expanded(textCol)});
    row->spacing = 12;
    tk::ShapeDecoration bg;
    bg.color = colors.card.withAlphaScaled(0.55);
    bg.shape = AppShape::all(22);
    tk::SemanticsConfiguration sc;
    sc.label = label;
    return mk<tk::Semantics>(sc, mk<tk::SizedBox>(-1, 64, mk<tk::ShapeDecoratedBox>(bg, mk<tk::Padding>(tk::EdgeInsets::only(12, 0, 8, 0), row))));
  }
  // A card still on its way out is just unmarked: its Presence sees the change and runs forward
  // again, and the card keeps its old place. Any other kind is appended at the end and marked as
  // entering.
  void add(W k) {
    setState([&] {
      if (exiting_.contains(k)) {
        exiting_.remove(k);
      } else {
        entering_.insert(k);
        cards_.append(k);
      }
    });
    save();
  }
  // The card is only marked here and stays in cards_ so that its row can animate; the saved list
  // leaves it out already.
  void remove(W k) {
    setState([&] { exiting_.insert(k); });
    save();
  }
  void reorder(int from, int to) {
    setState([&] { cards_ = reorderedKeepingPinned(cards_, from, to); });
    save();
  }
  // Reached after arrivals and departures alike. The entering mark is cleared first, or a row
  // rebuilt later, for instance after scrolling, would play its arrival again; a card that isn't
  // leaving needs nothing more.
  void settle(W k) {
    entering_.remove(k);
    if (!mounted() || !exiting_.contains(k)) return;
    exiting_.remove(k);
    setState([&] { cards_.removeAll(k); });
  }
  void save() {
    if (!container_) return;
    const QList<W> list = shown();
    const SupportPlatform platform = view().platform;
    // The merge runs inside the update, against the settings as they are at that moment, so hidden
    // kinds of other platforms come from the current stored list.
    container_->notifier(appSettingProvider)->update([&](AppSettingProps p) {
      p.dashboardWidgets = keepingOtherPlatforms(p.dashboardWidgets, list, platform);
      return p;
    });
  }
  // Display order including leaving cards; a kind in exiting_ is still in here until settle()
  // removes it.
  QList<W> cards_;
  QSet<W> exiting_, entering_;
  std::unique_ptr<tk::AnimationController> sway_;
  // Borrowed from the provider scope and looked up once in initState; when it is null, edits show
  // on the page but aren't stored.
  sc::Container* container_ = nullptr;
};

}  // namespace

std::unique_ptr<tk::StateBase> DashboardEditor::createState() const { return std::make_unique<EditorState>(); }

}  // namespace ks::views
