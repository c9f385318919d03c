/*
 * Shows groups of rows under headers that fold and unfold inside one lazily built list. build
 * flattens the groups into (group, slot) pairs, and a group in motion takes a single slot holding
 * a clipped column of its first rows in place of its separate rows. toggle flips the open set,
 * move starts or reverses the group's controller, and settle retires it, after which the next
 * build lists the rows one by one or drops them. Retired controllers wait in released_ until a
 * frame has passed, because mounted views still listen to them.
 */
#include "tessel_ui/controls/collapsible_section.h"

#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

const GlyphPtr& chevronDown() {
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphPolyline>(
      std::vector<GlyphVertex>{{5.5, 8.75, 0}, {12, 15.25, 0.4}, {18.5, 8.75, 0}}, false)});
  return g;
}

// The two objects are static so that their addresses stay the same: buildHeader compares the
// animation by address to decide whether a header must be rebuilt.
tk::AlwaysStoppedAnimation& stoppedAt(bool open) {
  static tk::AlwaysStoppedAnimation closed(0), opened(1);
  return open ? opened : closed;
}

class CollapsibleHeaderState : public tk::State<CollapsibleHeader> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    const ColorScheme& s = *Theme::of(ctx)->colorScheme();
    // Without a callback this is a plain heading, with no chevron, no focus and no button role.
    const bool toggleable = bool(v.onToggle);
    tk::TextStyle titleStyle = AppTextStyles::of(ctx, AppTextStyle::headline);
    titleStyle.color = s.onSurface;
    tk::TextStyle countStyle = titleStyle;
    countStyle.color = s.onSurfaceVariant;
    countStyle.fontWeight = 400;
    tk::TextSpan span(v.title, titleStyle);
    span.children.emplace_back(" " + QString::number(v.count), countStyle);
    auto title = tk::Text::rich(span);
    title->maxLines = 1;
    title->softWrap = false;
    title->overflow = tk::TextOverflow::ellipsis;
    tk::Views parts{tk::Expanded(title)};
    if (toggleable) {
      auto chevron = tk::mk<GlyphIcon>(chevronDown());
      chevron->size = 20;
      chevron->color = s.onSurfaceVariant;
      tk::Animation* a = v.animation;
      // Each tick rebuilds only the rotation; the glyph is handed in as the child and reused. The
      // animation is held as a raw pointer, so it has to outlive the mounted header.
      parts.push_back(tk::mk<tk::ListenableBuilder>(
          a,
          [a](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
            // Turns to radians: half a turn becomes pi.
            return tk::Transform::rotate(UnfoldMotion::chevronTurns(a->value()) * 2 * M_PI, child);
          },
          chevron));
    }
    if (tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl) std::reverse(parts.begin(), parts.end());
    auto row = tk::mk<tk::Row>(std::move(parts));
    row->spacing = 8;
    tk::ShapeDecoration ring;
    ring.shape = focused_ ? AppShape::of(tk::BorderRadius::circular(16))->withSide(focusRingSide(s)) : AppShape::all(16);
    auto framed = tk::mk<tk::ShapeDecoratedBox>(ring, tk::mk<tk::Padding>(tk::EdgeInsets::all(8), row));
    auto region = tk::mk<PressRegion>(framed);
    region->onTap = v.onToggle;
    region->focusable = toggleable;
    region->excludeTapSemantics = true;
    region->onFocusChange = [this](bool f) {
      // The ring appears only if the focus manager is in traditional highlight mode at the moment
      // focus arrives, and setState runs only when the outcome differs.
      const bool show = f && tk::FocusManager::instance().highlightMode() == tk::FocusHighlightMode::traditional;
      if (show != focused_) setState([&] { focused_ = show; });
    };
    if (toggleable) region->mouseCursor = tk::MouseCursor::click;
    tk::SemanticsConfiguration c;
    if (toggleable) {
      c.isButton = true;
      // Read when the header builds, not on ticks. When a fold settles the group gets a different
      // animation object, which rebuilds the header and refreshes this value.
      c.isExpanded = v.animation->value() > 0;
      auto toggle = v.onToggle;
      c.actions[tk::SemanticsAction::tap] = [toggle] { toggle(); };
    }
    c.isSemanticBoundary = true;
    c.isMergingSemanticsOfDescendants = true;
    c.label = v.title + " " + QString::number(v.count);
    // The label already holds title and count, so the children are left out to avoid reading them
    // twice.
    c.excludeChildren = true;
    return tk::mk<tk::Semantics>(c, tk::mk<tk::Padding>(tk::EdgeInsets{8, 12, 8, 0}, region));
  }

 private:
  bool focused_ = false;
};

// The first rows of a group, revealed from under the header by the animation.
tk::ViewPtr reveal(tk::Animation* a, tk::ViewPtr column) {
  return tk::mk<tk::ListenableBuilder>(
      a,
      [a](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
        // The box takes heightFactor times the column's height with the column pinned to its
        // bottom edge, so rows slide out from under the header. A 300 px column at 0.4 gives a 120
        // px box, and the upper 180 px are clipped.
        auto align = tk::mk<tk::Align>(tk::Alignment::bottomCenter(), child);
        // The controller is unbounded and may dip below 0, which is no valid height factor. Values
        // above 1 pass through and briefly make the box taller than the column.
        align->heightFactor = std::max(0.0, a->value());
        return tk::ClipRect(align);
      },
      tk::mk<tk::RepaintBoundary>(column));
}

}  // namespace

std::unique_ptr<tk::StateBase> CollapsibleHeader::createState() const { return std::make_unique<CollapsibleHeaderState>(); }

std::unique_ptr<tk::StateBase> SliverCollapsibleGroups::createState() const {
  return std::make_unique<SliverCollapsibleGroupsState>();
}

// Groups are identified by the string form of their key, so two keys with equal strings would
// share one open state. With folding switched off every group counts as open, whatever open_
// holds.
bool SliverCollapsibleGroupsState::isOpen(const CollapsibleGroup& g) const {
  return !view().collapsible || open_.count(g.key.toString()) > 0;
}

int SliverCollapsibleGroupsState::unfoldingCount(const CollapsibleGroup& g) const {
  // Limits the animated column to about a window of rows at 48 px each: a height of 800 gives 16 +
  // 1 = 17, and a group of 5 stays at 5. Very long groups therefore fold without building all
  // their rows.
  return std::min(g.count, int(std::floor(windowHeight_ / 48)) + 1);
}

void SliverCollapsibleGroupsState::toggle(const QVariant& key) {
  const QString k = key.toString();
  setState([&] {
    if (open_.count(k)) open_.erase(k);
    else open_.insert(k);
  });
  // Runs after open_ has changed, so isOpen already gives the new target.
  for (const auto& g : view().groups)
    if (g.key.toString() == k) move(key, isOpen(g));
}

void SliverCollapsibleGroupsState::move(const QVariant& key, bool open) {
  const QString k = key.toString();
  auto it = unfolding_.find(k);
  if (it == unfolding_.end()) {
    // A new controller starts at the end it is leaving: 0 to open, 1 to close. One already in
    // unfolding_ is kept, so a second press in mid-fold turns round from the current position.
    auto c = tk::AnimationController::unbounded(this, open ? 0 : 1);
    c->addStatusListener([this, k](tk::AnimationStatus) { settle(k); });
    it = unfolding_.emplace(k, std::move(c)).first;
  }
  // Passes a token 1 ms through the motion setting just to learn whether anything but zero comes
  // back, meaning motion is on.
  const bool animate = motionDurationOf(context(), tk::ms(1)) > tk::Duration(0);
  UnfoldMotion::run(*it->second, animate, open);
  setState();
}

void SliverCollapsibleGroupsState::settle(const QString& key) {
  auto it = unfolding_.find(key);
  // Status changes also arrive while the controller is still running, and the entry may already be
  // gone; both cases are ignored.
  if (it == unfolding_.end() || it->second->isAnimatingNow()) return;
  // At rest the value should be near 0 or 1, so the midpoint tells them apart without an exact
  // comparison.
  const bool closed = it->second->value() <= 0.5;
  // Moved, not destroyed: this runs inside the controller's own status callback, and the current
  // views still listen to it.
  released_.push_back(std::move(it->second));
  unfolding_.erase(it);
  // A closed group has no rows left to preserve. An open one keeps its keys so its rows can move
  // from the column into the list.
  if (closed) entryKeys_.erase(key);
  if (mounted()) setState();
  releaseAfterFrame();
}

void SliverCollapsibleGroupsState::didUpdateView(const tk::View& oldView) {
  const auto& old = static_cast<const SliverCollapsibleGroups&>(oldView);
  std::set<QString> keys;
  for (const auto& g : view().groups) keys.insert(g.key.toString());
  // Retires the animations of groups that are no longer present. open_ is not trimmed, so a group
  // that returns with the same key has the open state it had before.
  for (auto it = unfolding_.begin(); it != unfolding_.end();) {
    if (keys.count(it->first)) {
      ++it;
      continue;
    }
    it->second->stop();
    released_.push_back(std::move(it->second));
    it = unfolding_.erase(it);
  }
  releaseAfterFrame();
  for (auto it = entryKeys_.begin(); it != entryKeys_.end();) it = keys.count(it->first) ? std::next(it) : entryKeys_.erase(it);
  if (old.collapsible != view().collapsible) {
    for (const auto& g : view().groups) {
      // Judges the old state by the old flag. When folding is switched on, a group missing from
      // open_ was open until now and is closed from here, so it folds with an animation.
      const bool before = !old.collapsible || open_.count(g.key.toString());
      const bool now = isOpen(g);
      if (before != now) move(g.key, now);
    }
  }
}

void SliverCollapsibleGroupsState::dispose() {
  *alive_ = false;
  // Disposed now, freed with the state: views being taken down may still let go of them.
  for (auto& [k, c] : unfolding_) c->dispose();
  for (auto& c : released_) c->dispose();
  // Comes last, since the controllers were created with this state as their ticker provider.
  tk::TickerProviderState<SliverCollapsibleGroups>::dispose();
}

tk::ViewPtr SliverCollapsibleGroupsState::buildEntry(tk::BuildContext& ctx, int group, int item) {
  const CollapsibleGroup& g = view().groups[size_t(group)];
  auto row = tk::mk<ItemPositionProvider>(itemPositionOf(item, g.count), view().itemBuilder(ctx, group, item));
  auto it = entryKeys_.find(g.key.toString());
  // The global key lets a row keep its state when it moves between the unfolding column and the
  // list. Rows past the keyed count, such as index 20 with 17 keys, are never in the column and
  // need none.
  if (it != entryKeys_.end() && item < int(it->second.size())) row->key = it->second[size_t(item)];
  return row;
}

tk::ViewPtr SliverCollapsibleGroupsState::buildUnfolding(tk::BuildContext& ctx, int group) {
  const CollapsibleGroup& g = view().groups[size_t(group)];
  tk::Views rows;
  // Each entry under a box of its own, as in the list, so a row that moves between the two
  // keeps no offset from the column.
  for (int j = 0; j < unfoldingCount(g); ++j) rows.push_back(tk::mk<tk::RepaintBoundary>(buildEntry(ctx, group, j)));
  auto column = tk::mk<tk::Column>(std::move(rows));
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // at() throws if the group has no controller, so this must be reached only for a group that is
  // in motion.
  return reveal(unfolding_.at(g.key.toString()).get(), column);
}

tk::ViewPtr SliverCollapsibleGroupsState::buildHeader(int group) {
  const CollapsibleGroup& g = view().groups[size_t(group)];
  auto it = unfolding_.find(g.key.toString());
  tk::Animation* a = it != unfolding_.end() ? static_cast<tk::Animation*>(it->second.get()) : &stoppedAt(isOpen(g));
  const bool collapsible = view().collapsible;
  const QVariant key = g.key;
  const QString title = g.title;
  const int count = g.count;
  // Rebuilt only when one of these changes: during a fold the animation object stays the same and
  // only the chevron follows it.
  const QVariantList deps{title, count, QVariant::fromValue(reinterpret_cast<quintptr>(a)), collapsible};
  return tk::mk<MemoBuilder>(deps, [this, title, count, a, collapsible, key](tk::BuildContext&) -> tk::ViewPtr {
    auto h = tk::mk<CollapsibleHeader>(title, count, a);
    if (collapsible) h->onToggle = [this, key] { toggle(key); };
    return h;
  });
}

// Animations leave after the rebuild that stops using them.
void SliverCollapsibleGroupsState::releaseAfterFrame() {
  // The callback holds its own reference to the alive flag, so it can still check it after the
  // state has been destroyed and return before touching any member.
  tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_](tk::Duration) {
    if (!*alive) return;
    for (auto& c : released_) c->dispose();
    released_.clear();
  }, true);
}

tk::ViewPtr SliverCollapsibleGroupsState::build(tk::BuildContext& ctx) {
  // Has to be set before the loop, because unfoldingCount divides it to decide how many keys a
  // group needs.
  windowHeight_ = tk::MediaQuery::sizeOf(ctx).height;
  // Slot -1 is a header, -2 the moving column, and 0 or more an item. A settled open group of two
  // followed by a closed one gives (0,-1), (0,0), (0,1), (1,-1).
  std::vector<std::pair<int, int>> rows;
  const auto& groups = view().groups;
  for (int i = 0; i < int(groups.size()); ++i) {
    const CollapsibleGroup& g = groups[size_t(i)];
    rows.push_back({i, -1});
    const bool animating = unfolding_.count(g.key.toString()) > 0;
    if (isOpen(g) || animating) {
      // Keys are only added here, so existing rows keep theirs when the item count or the window
      // grows.
      auto& keys = entryKeys_[g.key.toString()];
      while (int(keys.size()) < unfoldingCount(g)) keys.push_back(tk::globalKey<>("collapsible entry"));
    }
    // Motion is tested before openness: a closing group is no longer open yet still needs its
    // column, and an opening one must not list its rows twice.
    if (animating) rows.push_back({i, -2});
    else if (isOpen(g))
      for (int j = 0; j < g.count; ++j) rows.push_back({i, j});
  }
  TesselListConfig config;
  config.itemCount = int(rows.size());
  // The builder keeps its own copy of `rows`, so indexes asked for later still match the itemCount
  // given with it.
  config.itemBuilder = [this, rows](tk::BuildContext& c, int index) -> tk::ViewPtr {
    const auto [group, slot] = rows[size_t(index)];
    if (slot == -1) return buildHeader(group);
    if (slot == -2) return buildUnfolding(c, group);
    return buildEntry(c, group, slot);
  };
  config.estimatedExtent = view().estimatedExtent;
  config.addRepaintBoundaries = true;
  config.addKeepAlives = true;
  config.anchorAtEnd = view().anchorAtEnd;
  return tk::mk<SliverTesselList>(std::move(config));
}

tk::ViewPtr SliverCollapsibleSection::build(tk::BuildContext&) const {
  // The fixed key ties the open state to the section itself, so a new title or item count does not
  // reset it.
  static const QVariant kKey(QStringLiteral("section"));
  // Copied because the groups view may call the builder after this view is gone. With a single
  // group, the group index is dropped.
  auto forward = itemBuilder;
  auto groups = tk::mk<SliverCollapsibleGroups>(std::vector<CollapsibleGroup>{{kKey, title, itemCount}},
                                                [forward](tk::BuildContext& c, int, int item) { return forward(c, item); });
  groups->collapsible = collapsible;
  groups->anchorAtEnd = false;
  groups->estimatedExtent = 64;
  return groups;
}

}  // namespace tessel
