/*
 * Shows a menu as a stack of cards that share their right edge, one for the root and one per open
 * submenu, and turns presses, keys and back requests into a picked item or a change of level. The
 * open path is kept as steps, and the cards are worked out from them anew at each use. One unfold
 * value, 0 on the parent row and 1 at rest, drives the shape, width, shade and fading of the cards
 * at once, so a level change must set the steps and that value together. Rows are found through
 * keys that belong to the top card, with the head row of a submenu counted as -1. The surrounding
 * route gives mailboxes for the press that opened it and a runner for the picked action, and both
 * directions are undone on dispose.
 */
#include "tessel_ui/overlays/popup_menu.h"

#include "tessel_ui/surfaces/liquid_glass_pane.h"

#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/services/haptic_feedback.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/raw_gesture_detector.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/overlays/popup_morph.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <map>
#include <typeindex>
#include <set>

namespace tessel {

// The glyph is built on the first call and shared afterwards, so callers must treat it as read
// only.
GlyphPtr menuCheckGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}, false)});
  return g;
}

GlyphPtr menuChevronGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(
      std::vector<GlyphShapePtr>{std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{8.75, 5.5, 0}, {15.25, 12, 0.4}, {8.75, 18.5, 0}}, false)},
      true);
  return g;
}

GlyphPtr copyGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphBox>(tk::Rect{8.5, 7.5, 20.5, 21.0}, 2.5, GlyphRole::body),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{4.0, 16.5, 0}, {4.0, 3.0, 2.5}, {16.0, 3.0, 0}}, false)});
  return g;
}

// Builds a row that hands its value to the copy callback. The value and the callback are moved
// into the closure, so the row does not depend on the caller's variables. With an empty callback
// the row still counts as enabled, because it has a tap action, and picking it just copies
// nothing.
PopupMenuItemPtr copyMenuItem(QString label, QString value, std::function<void(const QString&)> copy, std::optional<PopupMenuSection> section) {
  auto item = std::make_shared<PopupMenuItem>();
  item->label = std::move(label);
  item->icon = copyGlyph();
  item->onTap = [value = std::move(value), copy = std::move(copy)] {
    if (copy) copy(value);
  };
  item->section = std::move(section);
  return item;
}

// ---- level cards ----

tk::Rect PopupMenuCardLook::rectIn(tk::Size size) const {
  // The visible part of the card within its full box. A card with an origin grows out of the
  // parent row, which lies 8 inside the card's sides. In a 200 by 300 box with origin (8, 44) and
  // progress 0.5, the row spans 8..192 by 8..52 and the result is 4..196 by 4..176.
  const tk::Rect whole = tk::Rect::fromLTWH(0, 0, size.width, size.height);
  if (!origin) return whole;
  const tk::Rect row{8, origin->first, size.width - 8, origin->first + origin->second};
  return tk::Rect::lerp(row, whole, progress);
}

// Goes from the row's corner radius of 16 to the card's 24, so progress 0.5 gives 20. The lower
// bound of 0 holds for progress values outside 0..1, which the unfold spring can produce.
double PopupMenuCardLook::radius() const { return origin ? std::max(0.0, tk::lerpDouble(16, 24, progress)) : 24; }

void RenderPopupMenuCard::setLook(const PopupMenuCardLook& look) {
  // Called on each frame of an unfold, so an unchanged look must cost nothing. No layout is asked
  // for here, because the look changes just what is painted inside the box; the width changes
  // through the constraints around the child.
  if (look == look_) return;
  const bool hadGlass = look_.glass.has_value();
  look_ = look;
  // Glass decides whether this object needs compositing, so the bits are refreshed when glass
  // appears or goes, not when its strength changes.
  if (hadGlass != look_.glass.has_value()) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

// Widens the box by the reach of its largest shadow, taken as three standard deviations of the
// blur plus the larger offset. A blur of 20 moved down by 8 gives 3 * 12.047 + 8, about 44.1 on
// each side. Without this room a repaint could cut the shadows off.
tk::Rect RenderPopupMenuCard::paintBounds() const {
  double extent = 0;
  for (const tk::BoxShadow& s : look_.shadows)
    extent = std::max(extent, 3 * (s.blurRadius > 0 ? s.blurRadius * 0.57735 + 0.5 : 0) + std::max(std::abs(s.offset.dx), std::abs(s.offset.dy)));
  return tk::Rect::fromOffsetSize({}, size).inflate(extent);
}

// Scales about the right edge at the height of the pivot, so covered cards stay aligned at the
// right and the opened row stays in place. With width 200 and scale 0.95 the shift is 10: x = 200
// stays at 200 and x = 0 moves to 10.
QTransform RenderPopupMenuCard::scaling() const {
  const double s = look_.scale;
  const double px = size.width, py = look_.pivotY;
  return QTransform(s, 0, 0, s, px * (1 - s), py * (1 - s));
}

void RenderPopupMenuCard::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  // A card at rest is painted directly and skips the transform.
  if (look_.scale == 1) return paintCard(ctx, offset);
  ctx.pushTransform(needsCompositing(), offset, scaling(), [this](tk::PaintingContext& c, tk::Offset o) { paintCard(c, o); });
}

void RenderPopupMenuCard::paintCard(tk::PaintingContext& ctx, tk::Offset offset) {
  const tk::Rect rect = look_.rectIn(size);
  // Nothing can be seen, so a pane left from an earlier paint is emptied. It is kept, not
  // destroyed, because the next frame of the unfold may need it again.
  if (!child_ || rect.width() <= 0 || rect.height() <= 0) {
    if (pane_) pane_->clear();
    return;
  }
  const double radius = look_.radius();
  const QPainterPath path = tk::superellipsePath(tk::RSuperellipse{rect, tk::BorderRadius::circular(radius)});
  // Three ways to draw the ground: a plain fill with soft shadows, which gives up the pane; no
  // ground at all while the route's platter stands in for it, which empties the pane but keeps it;
  // or the glass pane. The content is painted over it in all three.
  if (!look_.glass) {
    pane_.reset();
    tk::Canvas& canvas = ctx.canvas();
    const QPainterPath placed = path.translated(offset.qt());
    for (const tk::BoxShadow& s : look_.shadows) paintSoftShadow(canvas, placed.translated(s.offset.qt()), s.color, s.blurRadius);
    canvas.drawPath(placed, tk::Paint::fill(look_.fill));
  } else if (look_.bare) {
    if (pane_) pane_->clear();
  } else {
    // A glass pane over what lies behind the menu, holding the whole box while a level unfolds.
    if (!pane_) pane_ = std::make_shared<LiquidGlassPane>([this] { markNeedsPaint(); });
    LiquidGlassPane::Options o;
    o.rim = look_.rim;
    o.shadows = look_.shadows;
    o.hold = tk::Rect::fromOffsetSize(offset, size);
    pane_->paint(ctx, rect.shift(offset), tk::BorderRadius::circular(radius), *look_.glass, o);
    if (look_.rim) look_.rim->paintLine(ctx.canvas(), rect.shift(offset), radius);
  }
  // The content is clipped to the growing shape, so rows outside it stay unseen during the unfold.
  // The dim is drawn after the content, since it has to darken the rows as well as the ground.
  ctx.pushClipPath(needsCompositing(), offset, path, [this](tk::PaintingContext& c, tk::Offset o) { c.paintChild(child_, o); });
  if (look_.dim.a > 0) ctx.canvas().drawPath(path.translated(offset.qt()), tk::Paint::fill(look_.dim));
}

// Maps the point back through the scaling to test it against the shape as painted, so the part of
// the box a growing card has not reached takes no presses. A scale of 0 has no inverse and hits
// nothing. The unmapped position is passed on, because hitTestChildren applies the scaling itself
// and would otherwise do it twice.
bool RenderPopupMenuCard::hitTest(tk::HitTestResult& r, tk::Offset position) {
  bool invertible = true;
  const QPointF p = scaling().inverted(&invertible).map(position.qt());
  if (!invertible || !look_.rectIn(size).contains(tk::Offset(p.x(), p.y()))) return false;
  return tk::RenderProxyBox::hitTest(r, position);
}

bool RenderPopupMenuCard::hitTestChildren(tk::HitTestResult& r, tk::Offset position) {
  if (!child_) return false;
  if (look_.scale == 1) return child_->hitTest(r, position);
  return r.addWithPaintTransform(scaling(), position, [this](tk::HitTestResult& rr, tk::Offset pp) { return child_->hitTest(rr, pp); });
}

// Keeps coordinate conversion in step with painting: converting a row's position to global takes
// in the card's scale. The scaling stands on the left because QTransform applies the left factor
// first.
void RenderPopupMenuCard::applyPaintTransform(const tk::RenderObject*, QTransform& t) const {
  if (look_.scale != 1) t = scaling() * t;
}

std::unique_ptr<tk::RenderObject> PopupMenuCard::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderPopupMenuCard>(look);
}

void PopupMenuCard::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const { static_cast<RenderPopupMenuCard&>(r).setLook(look); }

// ---- lazy list widths ----

namespace {
// Text without a character that could start an emoji (or need another font) measures on the
// font's metrics alone, as a one-line layout of it would: no layout per label.
bool measuresOnMetrics(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x2000 || u == 0xA9 || u == 0xAE) return false;
  }
  return true;
}
}  // namespace

double popupMenuLazyWidthOf(tk::BuildContext& ctx, const std::vector<PopupMenuItemPtr>& items) {
  // Shared by all menus and kept between calls, so opening a long list again does not measure its
  // labels again. The key pairs the text with a signature of what changes its width: families,
  // size, weight, letter spacing, text scale, tabular figures and the bold setting.
  static std::map<std::pair<QString, QString>, double> cache;
  const tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline);
  const tk::TextStyle tabular = TextStyleExtension::toTabular(style);
  const tk::MediaQueryData& media = tk::MediaQuery::of(ctx);
  auto signature = [&](const tk::TextStyle& s) {
    return QString("%1|%2|%3|%4|%5|%6")
        .arg(s.families ? s.families->join(',') : QString())
        .arg(s.sizeOr())
        .arg(s.fontWeight.value_or(400))
        .arg(s.letterSpacing.value_or(0))
        .arg(media.textScaler.textScaleFactor())
        .arg(s.tabularFigures.value_or(false) ? 1 : 0) + (media.boldText ? "|b" : "");
  };
  const QString plainKey = signature(style), tabularKey = signature(tabular);
  std::optional<QFontMetricsF> metrics;
  auto widthOf = [&](const QString& text, const tk::TextStyle& s, const QString& key) {
    // Clearing happens before the insertion, so the iterator taken next stays valid. Dropping all
    // entries at once keeps the cache small without tracking which were used last.
    if (cache.size() >= 1024) cache.clear();
    auto [it, fresh] = cache.try_emplace({text, key}, 0.0);
    if (!fresh) return it->second;
    const bool tabularFigures = s.tabularFigures.value_or(false);
    // Tabular figures all take the advance of one.
    if (tabularFigures && !text.isEmpty() && text.size() <= 64 &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; })) {
      auto [figure, unmeasured] = cache.try_emplace({QStringLiteral("0"), key}, 0.0);
      if (unmeasured) figure->second = EmojiText::widthOf(ctx, QStringLiteral("0"), s);
      it->second = figure->second * double(text.size());
    } else if (!tabularFigures && measuresOnMetrics(text)) {
      // Building font metrics costs more than a lookup, so they are made at the first label that
      // is not cached and then reused for the rest of this call.
      if (!metrics) {
        tk::TextStyle bold = s;
        if (media.boldText) bold.fontWeight = 700;
        metrics.emplace(bold.toFont(media.textScaler.textScaleFactor()), tk::textDevice());
      }
      it->second = metrics->horizontalAdvance(text);
    } else {
      it->second = EmojiText::widthOf(ctx, text, s);
    }
    return it->second;
  };
  double widest = 0;
  for (const PopupMenuItemPtr& item : items) {
    const bool checked = item->checked.value_or(false);
    // Adds up a row as buildItem lays it out: side paddings of 12 and 12, or 12 and 8 beside a
    // check; 32 for a 20 wide icon and its gap; 24 for a 16 wide check and its gap. A label of 100
    // with an icon needs 156 unchecked and 176 checked.
    double w = (checked ? 20 : 24) + (item->icon ? 32 : 0) + widthOf(item->label, style, plainKey) + (checked ? 24 : 0);
    if (item->trailing) w += widthOf(*item->trailing, tabular, tabularKey) + 8;
    widest = std::max(widest, w);
    // The card adds 8 on either side, so 264 already fills the widest root card of 280. Further
    // rows cannot change the result and are not measured.
    if (widest >= 264) return 264;
  }
  return widest;
}

namespace {

// How far t has come between begin and end, held to 0..1: spanOf(0.2, 0.05, 0.4) is about 0.43.
// The two bounds must differ.
double spanOf(double t, double begin, double end) { return std::clamp((t - begin) / (end - begin), 0.0, 1.0); }

// One open submenu: the parent row's index in the level below and where that row lay.
struct MenuStep {
  // The row's top is in the coordinates of the whole menu box, not of its card, and the width is
  // that of the card the row lay in. The defaults stand when the row could not be measured.
  int index = 0;
  double rowTop = 0, rowHeight = 0, width = 160;
};

// One card of the open menu.
struct MenuLevel {
  // Points into the view's item tree and owns nothing, so a level is meant for use at once and not
  // to be stored across a change of the view.
  const std::vector<PopupMenuItemPtr>* items = nullptr;
  PopupMenuItemPtr parent;
  std::optional<MenuStep> step;
  double top = 0, minWidthFrom = 160, minWidthTo = 160, maxWidthTo = 280;
};

// The bounce lets the unfold run a little past 1. Code that reads the value has to clamp it
// wherever an overshoot would be wrong, as for opacity or the chevron's turn.
const tk::SpringDescription& unfoldSpring() {
  static const tk::SpringDescription s = tk::SpringDescription::withDurationAndBounce(0.42, 0.15);
  return s;
}
const tk::SpringDescription& foldSpring() {
  static const tk::SpringDescription s = tk::SpringDescription::withDurationAndBounce(0.34, 0);
  return s;
}

// A press on a menu row: reported at once, then every move without slop, then where it went up.
// It claims the pointer only at the up, so a scroll of the menu's list wins before that.
class RowPressRecognizer : public tk::GestureRecognizer {
 public:
  // Answers whether a press may start at this point; on false the pointer is not tracked and stays
  // with other gestures.
  std::function<bool(tk::Offset)> onStart;
  std::function<void(tk::Offset)> onSlide, onEnd;
  std::function<void()> onCancel;

  bool isPointerAllowed(const tk::PointerEvent& down) const override {
    return !pointer_ && down.buttons == tk::kPrimaryButton && tk::GestureRecognizer::isPointerAllowed(down);
  }
  // The win and the up can come in either order. When this recognizer wins while the pointer is
  // still down, the press goes on and ends at the up; when the up came first, winning ends it
  // here.
  void acceptGesture(int pointer) override {
    accepted_ = true;
    if (pointer_ && *pointer_ == pointer && up_) finish();
  }
  void rejectGesture(int pointer) override {
    stopTrackingPointer(pointer);
    // After a finished press the pointer is already cleared, so a late rejection does not also
    // report a cancel.
    if (!pointer_ || *pointer_ != pointer) return;
    pointer_.reset();
    up_.reset();
    if (onCancel) onCancel();
  }

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override {
    if (!onStart || !onStart(down.position)) return;
    pointer_ = down.pointer;
    up_.reset();
    accepted_ = false;
    startTrackingPointer(down.pointer, down.transform);
  }
  void handleEvent(const tk::PointerEvent& e) override {
    if (!pointer_ || e.pointer != *pointer_) return;
    switch (e.type) {
      case tk::PointerEventType::move:
        if (onSlide) onSlide(e.position);
        return;
      case tk::PointerEventType::up:
        // Stored before the pointer is claimed, because the claim may be granted during the call
        // and finish then reads this position.
        up_ = e.position;
        stopTrackingPointer(e.pointer);
        if (accepted_) finish();
        else resolvePointer(e.pointer, true);
        return;
      case tk::PointerEventType::cancel: resolvePointer(e.pointer, false); return;
      default: return;
    }
  }

 private:
  // Needs the up position to be set. The state is cleared before the callback, since the callback
  // may run a row's action, which can close the menu, and the next press must find the recognizer
  // free.
  void finish() {
    const tk::Offset at = *up_;
    pointer_.reset();
    up_.reset();
    if (onEnd) onEnd(at);
  }
  std::optional<int> pointer_;
  std::optional<tk::Offset> up_;
  bool accepted_ = false;
};

class PopupMenuState : public tk::TickerProviderState<PopupMenu> {
 public:
  void initState() override {
    // Starts at 1, so the root card stands at its full size at once. The controller has no bounds
    // because the unfold spring may overshoot.
    unfold_ = tk::AnimationController::unbounded(this, 1.0);
    // The first checked row of a long menu shows a little above the card's middle.
    tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_](tk::Duration) {
      if (!*alive || !mounted()) return;
      // The key has a context after the first build, hence the wait for the frame's end. Lazy
      // lists never use this key; they start at a scroll offset worked out in buildLevel.
      if (tk::BuildContext* row = checkedKey_->currentContext()) {
        rt::Future<bool> shown = tk::Scrollable::ensureVisible(*row, 6.0 / 13);
        (void)shown;
      }
    });
  }

  void didChangeDependencies() override {
    tk::TickerProviderState<PopupMenu>::didChangeDependencies();
    route_ = tk::ModalRoute::of(context());
    const PopupScope* scope = PopupScope::maybeOf(context());
    tk::ValueNotifier<bool>* platter = scope ? scope->platter : nullptr;
    // The subscription moves when the notifier itself changes, and the old listener goes first, so
    // that one state never listens twice.
    if (platter != platter_) {
      if (platter_ && platterToken_) platter_->removeListener(platterToken_);
      platter_ = platter;
      platterToken_ = 0;
      // The elastic press, the covered cards and the cards' own surfaces follow the platter.
      if (platter_) platterToken_ = platter_->addListener([this] { if (mounted()) setState([] {}); });
    }
    // Outside a popup route there are no mailboxes or runner: the menu still works, and a picked
    // action runs right after the pop.
    if (scope == nullptr) return;
    runPicked_ = scope->runPicked;
    // The close returns from the card shown now (a submenu's when one is open).
    surface_ = scope->surface;
    if (surface_)
      surface_->topCard = [this, alive = alive_](tk::RenderBox& in) -> std::optional<tk::Rect> {
        if (!*alive || !mounted()) return std::nullopt;
        const size_t top = resolveLevels().size() - 1;
        // Card keys are added in build, so before the first build a level may have none yet.
        if (top >= cardKeys_.size()) return std::nullopt;
        auto* box = dynamic_cast<tk::RenderBox*>(cardKeys_[top]->currentRenderObject());
        if (!box || !box->attached() || !box->hasSize()) return std::nullopt;
        return tk::Rect::fromOffsetSize(in.globalToLocal(box->localToGlobal({})), box->size);
      };
    // When the mailbox object changes, the old one is emptied before the new one is filled.
    // Otherwise it would go on calling into this state.
    if (carried_ != scope->carried) {
      forgetCarried();
      carried_ = scope->carried;
      if (carried_) {
        carried_->slide = [this](tk::Offset g) { slideCarried(g); };
        carried_->release = [this](tk::Offset g) { releaseCarried(g); };
        carried_->cancel = [this] { cancelCarried(); };
      }
    }
  }
  void dispose() override {
    *alive_ = false;
    holdTimer_.cancel();
    // The carried callbacks hold a bare pointer to this state without checking the alive flag, so
    // they must be emptied before the state goes.
    forgetCarried();
    if (surface_ && surface_->topCard) surface_->topCard = nullptr;
    if (platter_ && platterToken_) platter_->removeListener(platterToken_);
    unfold_->dispose();
    scroll_.reset();
    tk::TickerProviderState<PopupMenu>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    reducedMotion_ = tk::MediaQuery::disableAnimationsOf(ctx);
    const std::vector<MenuLevel> levels = resolveLevels();
    const int n = int(levels.size()) - 1;
    while (cardKeys_.size() < levels.size()) cardKeys_.push_back(tk::globalKey<>("menu card"));
    const size_t topCount = levels.back().items->size();
    // One slot more than there are rows, since slot 0 belongs to the head row (-1) and row i uses
    // slot i + 1. The list grows and never shrinks, so keys stay the same when the top level
    // changes.
    rowKeys_.resize(std::max(rowKeys_.size(), topCount + 1));
    for (auto& k : rowKeys_)
      if (!k) k = tk::globalKey<>("menu row");
    tk::Views cards;
    for (int i = 0; i <= n; ++i) {
      // Depth below the top card: 0 for the top one, 1 for the card right under it.
      const int d = n - i;
      std::optional<int> hidden;
      double pivot = 0;
      if (i < n) {
        hidden = steps_[size_t(i)].index;
        // Turns the opened row's position from menu coordinates into this card's own, for the card
        // to shrink towards that row.
        pivot = steps_[size_t(i)].rowTop - levels[size_t(i)].top;
      }
      auto card = buildLevel(ctx, scheme, levels[size_t(i)], i, d, hidden, pivot);
      // Keyed by level, so the lower cards keep their elements, and with them their scroll
      // positions, when a level is added or removed above them.
      cards.push_back(tk::keyed(std::make_shared<tk::ValueKey<int>>(i), tk::mk<tk::Padding>(tk::EdgeInsets::only(0, levels[size_t(i)].top, 0, 0), card)));
    }
    auto stack = tk::mk<tk::Stack>(cards);
    // Cards share their right edge; the levels stay inside the menu's box.
    stack->alignment = tk::Alignment::topRight();
    stack->clip = tk::Clip::hardEdge;
    stack->key = menuKey_;
    std::map<std::type_index, tk::GestureRecognizerFactory> gestures;
    auto* self = this;
    gestures[typeid(RowPressRecognizer)] = tk::GestureRecognizerFactory::of<RowPressRecognizer>(
        [] { return std::make_unique<RowPressRecognizer>(); },
        [self](RowPressRecognizer& r) {
          r.onStart = [self](tk::Offset g) { return self->startPress(g); };
          r.onSlide = [self](tk::Offset g) { self->slidePress(g); };
          r.onEnd = [self](tk::Offset g) { self->endPress(g); };
          r.onCancel = [self] { self->cancelPress(); };
        });
    auto gestureBox = tk::mk<tk::RawGestureDetector>(gestures, stack);
    auto elastic = tk::mk<ElasticPress>(gestureBox);
    elastic->enabled = !platterShows();
    elastic->pullFromEdges = true;
    elastic->growth = 16;
    // A back request folds one submenu level; only the root level lets the route go.
    const bool root = steps_.empty();
    // While a submenu is open the pop is refused and the callback, told that nothing was popped,
    // folds the top level instead.
    return tk::mk<tk::PopScope>(elastic, [root] { return root; }, [this, alive = alive_](bool didPop) {
      if (!didPop && *alive && mounted()) popLevel();
    });
  }

 private:
  bool platterShows() const { return platter_ && platter_->value(); }

  // Rebuilds the levels by following the steps from the root items. It stops at the first step
  // whose row no longer exists or has lost its children, so there may be fewer levels than steps
  // suggest, but never less than the root.
  std::vector<MenuLevel> resolveLevels() const {
    std::vector<MenuLevel> levels;
    levels.push_back(MenuLevel{&view().items, nullptr, std::nullopt, 0, 160, 160, 280});
    for (const MenuStep& step : steps_) {
      const MenuLevel& below = levels.back();
      if (step.index < 0 || step.index >= int(below.items->size())) break;
      const PopupMenuItemPtr& item = (*below.items)[size_t(step.index)];
      if (item->children.empty()) break;
      // A row 184 wide gives a step width of 200: the submenu starts at 200 and may end between
      // 224 and 280. Its top is 8 above the row, so that, after the card's padding, the head row
      // starts just where the parent row lay, unless that would be above the menu.
      const double b = std::max(step.width, below.minWidthTo);
      levels.push_back(MenuLevel{&item->children, item, step, std::max(0.0, step.rowTop - 8), b, 1.12 * b, std::max(1.12 * b, 280.0)});
    }
    return levels;
  }
  // The reference leads into the view's item tree, not into the temporary list of levels, so it
  // stays valid after the call.
  const std::vector<PopupMenuItemPtr>& topItems() const { return *resolveLevels().back().items; }
  PopupMenuItemPtr topParent() const { return resolveLevels().back().parent; }
  bool submenuOpen() const { return resolveLevels().size() > 1; }

  // The lazy list gives all rows one fixed extent, so it is used for the root card alone, and not
  // when a row has a submenu, a detail line or a section start.
  bool buildsLazily(const MenuLevel& level) const {
    if (!view().maxVisibleItems || level.parent) return false;
    for (const PopupMenuItemPtr& item : *level.items)
      if (!item->children.empty() || item->detail || item->section) return false;
    return true;
  }
  double rowExtent(tk::BuildContext& ctx) const { return PopupMenu::rowExtentFor(tk::MediaQuery::textScalerOf(ctx).textScaleFactor()); }
  int maxVisible() const { return view().maxVisibleItems.value_or(7); }

  tk::ViewPtr buildLevel(tk::BuildContext& ctx, const ColorScheme& scheme, const MenuLevel& level, int i, int d, std::optional<int> hidden,
                         double pivot) {
    const bool covered = d > 0;
    const bool isTop = !covered;
    const bool glassOn = LiquidGlassScope::of(ctx);
    std::optional<LiquidGlassStyle> glass;
    std::optional<LiquidGlassRim> rim;
    if (glassOn) {
      glass = LiquidGlassStyle::menu(scheme);
      rim = scheme.isDark() ? LiquidGlassRim(0.27, 0.1, 0.02, 0.22) : LiquidGlassRim(0.25, 0.15, 0.09, 0.16);
    }
    const Color fill = surfaceLevelColorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    const bool lazy = buildsLazily(level);
    double width = 0;
    tk::ViewPtr content;
    if (lazy) {
      const std::vector<PopupMenuItemPtr>& items = *level.items;
      const double extent = rowExtent(ctx);
      // The half row at the bottom shows that the list goes on. With a limit of 7, a list of 20
      // shows 7.5 rows and a list of 5 shows all 5.
      const double visible = std::min(double(items.size()), maxVisible() + 0.5);
      const double height = visible * extent;
      width = popupMenuLazyWidthOf(ctx, items);
      // Made once, so later builds keep the place the user scrolled to.
      if (!scroll_) {
        double offset = 0;
        for (size_t k = 0; k < items.size(); ++k)
          if (items[k]->checked.value_or(false)) {
            // Brings the first checked row near the middle, within the scroll range. For row 10 of
            // 20 with an extent of 44 and a limit of 7, the offset is (10 - 3.5) * 44 = 286, below
            // the largest one of 880 - 330 = 550.
            offset = std::clamp((double(k) - maxVisible() / 2.0) * extent, 0.0, std::max(0.0, items.size() * extent - height));
            break;
          }
        scroll_ = std::make_unique<tk::ScrollController>(offset);
      }
      auto list = tk::ListView::builder(
          int(items.size()),
          [this, items = level.items](tk::BuildContext& c, int k) {
            // Rows are built when the list asks for them, so the theme is read from the row's own
            // context.
            const ColorScheme& sc = *Theme::of(c)->colorScheme();
            return buildItem(c, sc, k, (*items)[size_t(k)], true, false);
          },
          extent, scroll_.get());
      list->physics = tk::clampingPhysics();
      content = tk::mk<tk::SizedBox>(-1, height, list);
    } else {
      auto col = buildContent(ctx, scheme, level, isTop, hidden);
      auto scroll = tk::mk<tk::CustomScrollView>(tk::Views{tk::mk<tk::SliverToBoxAdapter>(col)});
      scroll->shrinkWrap = true;
      scroll->physics = tk::clampingPhysics();
      content = scroll;
      width = contentWidth(ctx, level);
    }
    content = tk::mk<Surface>(tk::mk<tk::Padding>(tk::EdgeInsets::all(8), content));
    // The content of a covered card takes no presses, focus or announcements; the tap detector
    // placed around the card below still gets the tap.
    if (covered) content = tk::mk<tk::IgnorePointer>(tk::mk<tk::ExcludeFocus>(tk::ExcludeSemantics(content)));
    // The root card is held to the visible rows plus its padding, 346 for an extent of 44 and a
    // limit of 7. A submenu sets no height of its own and is bound by the space it is given.
    const double maxHeight = level.parent ? tk::kInfinity : rowExtent(ctx) * (maxVisible() + 0.5) + 16;
    const bool hasOrigin = isTop && level.step.has_value();
    const std::optional<MenuStep> step = level.step;
    const double levelTop = level.top;
    const double minFrom = level.minWidthFrom, minTo = level.minWidthTo, maxTo = level.maxWidthTo;
    auto key = cardKeys_[size_t(i)];
    auto* self = this;
    // The content is passed in as a finished child, so a frame of the animation rebuilds the look
    // and the constraints but not the rows.
    tk::ViewPtr card = tk::mk<tk::ListenableBuilder>(
        unfold_.get(),
        [self, scheme = &scheme, d, covered, hasOrigin, step, levelTop, minFrom, minTo, maxTo, maxHeight, width, pivot, glass, rim, fill,
         key](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
          const double u = self->unfold_->value();
          const double b = std::clamp(u, 0.0, 1.0);
          // The clamped value serves what must not overshoot. The shape takes the raw one, which
          // lets the card spring. The width range opens within the first 30 percent of the unfold.
          const double f = hasOrigin ? std::clamp(b / 0.3, 0.0, 1.0) : 1.0;
          // How many levels lie over this card, counted smoothly. A push turns a top card into
          // depth 1 at value 0, which gives 0, and a card at depth 1 into depth 2 at value 0,
          // which gives 1, as before. So neither jumps when the levels change. Halfway through,
          // the card right below has 0.5: scale 0.975 and dim 0.1.
          const double c = covered ? d - 1 + b : 0;
          PopupMenuCardLook look;
          look.progress = hasOrigin ? u : 1;
          if (hasOrigin) look.origin = std::make_pair(step->rowTop - levelTop, step->rowHeight);
          look.scale = std::max(0.0, 1 - 0.05 * c);
          look.pivotY = pivot;
          const double strength = covered ? std::max(1.0 / 6, 1 - c / 3) : hasOrigin ? b : 1.0;
          look.shadows = menuShadows(*scheme, strength);
          look.fill = fill;
          look.dim = covered ? scheme->surface.withOpacity(std::min(0.4, 0.2 * c)) : Color(0, 0, 0, 0);
          if (glass) {
            // The glass and its rim come up to full strength in the first 35 percent, so the card
            // does not appear over the parent row all at once.
            const double g = hasOrigin ? spanOf(u, 0, 0.35) : 1.0;
            look.glass = g < 1 ? glass->scale(g) : *glass;
            if (rim) look.rim = g < 1 ? rim->scale(g) : *rim;
          }
          look.bare = self->platterShows();
          const double minW = tk::lerpDouble(minFrom, minTo, f), maxW = tk::lerpDouble(minFrom, maxTo, f);
          // At the start both limits equal the parent's width, so the card begins just as wide.
          // From 200 towards 224..280 with content needing 246, halfway the limits are 212 and 240
          // and the card is 240 wide; at the end it gets its 246. The inner maximum keeps the
          // bounds in the order std::clamp requires.
          const double w = std::clamp(width + 16, minW, std::max(minW, maxW));
          tk::ViewPtr out = tk::keyed(key, tk::mk<PopupMenuCard>(look, tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{w, w, 0, maxHeight}, child)));
          if (covered && self->platterShows()) out = tk::mk<tk::Opacity>(0.0, out);
          return out;
        },
        content);
    if (covered) {
      // A tap on a covered card folds the top submenu back.
      auto g = tk::mk<tk::GestureDetector>(card);
      g->behavior = tk::HitTestBehavior::opaque;
      // Folds one level, however deep the tapped card lies.
      g->onTap = [this] { popLevel(); };
      card = g;
    }
    return card;
  }

  tk::ViewPtr buildContent(tk::BuildContext& ctx, const ColorScheme& scheme, const MenuLevel& level, bool isTop, std::optional<int> hidden) {
    const std::vector<PopupMenuItemPtr>& items = *level.items;
    tk::Views rows;
    bool keyed = false;
    for (size_t i = 0; i < items.size(); ++i) {
      const PopupMenuItem& item = *items[i];
      if (item.section) {
        if (i > 0) rows.push_back(divider(scheme));
        if (item.section->title) rows.push_back(sectionTitle(ctx, scheme, *item.section->title));
      }
      tk::ViewPtr row = buildItem(ctx, scheme, int(i), items[i], isTop, false);
      // A global key may stand in the tree once, so just the first checked row of the root card
      // gets it.
      if (!level.parent && !keyed && item.checked.value_or(false)) {
        keyed = true;
        row = tk::mk<tk::KeyedSubtree>(checkedKey_, row);
      }
      // The opened row stays in the layout but unseen, because the submenu's head row is drawn in
      // its place and would double it.
      if (hidden && *hidden == int(i)) row = tk::mk<tk::Opacity>(0.0, row);
      rows.push_back(row);
    }
    auto col = tk::mk<tk::Column>(rows);
    col->mainAxisSize = tk::MainAxisSize::min;
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    if (!level.parent) return col;
    // A submenu: the head row repeats the parent; its rows fade in with the unfold.
    tk::ViewPtr body = col;
    // The body of the top submenu ignores presses while it folds. The head row is left out of
    // this, so a press on it can still turn the fold back.
    if (isTop) {
      auto* self = this;
      body = tk::mk<tk::ListenableBuilder>(
          unfold_.get(),
          [self](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
            return tk::mk<tk::Opacity>(spanOf(self->unfold_->value(), 0.05, 0.4), child);
          },
          tk::mk<tk::IgnorePointer>(col, folding_));
    }
    auto head = buildItem(ctx, scheme, -1, level.parent, isTop, true);
    auto column = tk::mk<tk::Column>(tk::Views{head, divider(scheme), body});
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  }

  // The level's intrinsic width: its widest row (with the head row) or section title, each
  // measured as it lays out, up to 264.
  double contentWidth(tk::BuildContext& ctx, const MenuLevel& level) const {
    const tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline);
    const tk::TextStyle small = AppTextStyles::of(ctx, AppTextStyle::footnote);
    double widest = 0;
    auto row = [&](const PopupMenuItem& item, bool head) {
      double line = EmojiText::widthOf(ctx, item.label, style);
      if (item.trailing) line += 8 + EmojiText::widthOf(ctx, *item.trailing, TextStyleExtension::toTabular(style));
      const double middle = item.detail ? std::max(line, EmojiText::widthOf(ctx, *item.detail, small)) : line;
      // Has to match the glyph choice in buildItem, which gives a head row a chevron but no check.
      // With an icon and a label of 100, a row needs 156 without a glyph and 176 with one.
      const bool glyph = !item.children.empty() || (!head && isChecked(item));
      return 12 + (item.icon ? 32 : 0) + middle + (glyph ? 24 + 8 : 12);
    };
    for (const PopupMenuItemPtr& item : *level.items) {
      widest = std::max(widest, row(*item, false));
      if (item->section && item->section->title) widest = std::max(widest, 24 + EmojiText::widthOf(ctx, *item->section->title, small));
    }
    if (level.parent) widest = std::max(widest, row(*level.parent, true));
    return std::min(widest, 264.0);
  }
  bool isChecked(const PopupMenuItem& item) const {
    const bool c = item.checked.value_or(false);
    // Items that keep the menu open are flipped here, since the item itself is not changed. The
    // set holds the items whose state differs from the given one, so a second tap brings the given
    // state back.
    return toggled_.count(&item) ? !c : c;
  }
  std::function<void()> actionOf(int index, const PopupMenuItemPtr& item, bool head) {
    // The order decides: an item with children opens them and its own tap action is not used. An
    // empty function means a disabled row, which buildItem dims and the row press passes over.
    if (head) return [this] { toggleTop(); };
    if (!item->children.empty()) return [this, index] { pushLevel(index); };
    if (!item->onTap) return {};
    if (item->keepsOpen) {
      const PopupMenuItem* key = item.get();
      auto tap = item->onTap;
      return [this, key, tap] {
        setState([&] {
          // The mark flips before the action runs, and a second tap removes the entry again.
          if (!toggled_.erase(key)) toggled_.insert(key);
        });
        tap();
      };
    }
    auto tap = item->onTap;
    return [this, tap] { select(tap); };
  }
  void select(std::function<void()> action) {
    // Copied first, because the pop may take this state down and the runner is still needed after
    // it. With a runner, the route decides whether the action waits for the close.
    auto run = runPicked_;
    tk::Navigator::of(context())->pop();
    if (run) run(action);
    else action();
  }

  void springTo(const tk::SpringDescription& spring, double target, std::function<void()> done) {
    // Reduced motion: the level shows or goes at once.
    if (reducedMotion_) {
      unfold_->setValue(target);
      // Delayed to a microtask so that the caller has finished its own changes before the end step
      // runs, as it would with a real spring.
      rt::microtask([alive = alive_, done = std::move(done)] {
        if (*alive) done();
      });
      return;
    }
    // Starts from the current value and speed, so a fold turned back halfway goes on without a
    // jump.
    auto sim = std::make_shared<tk::SpringSimulation>(spring, unfold_->value(), target, unfold_->velocity());
    // Only a spring that ran to its end finishes its step: a newer one has replaced it otherwise.
    rt::Future<bool> ended = unfold_->animateWith(sim);
    ended.onSettled([alive = alive_, ended, done = std::move(done)] {
      if (*alive && !ended.hasError() && ended.get()) done();
    });
  }
  void unfoldTop() {
    springTo(unfoldSpring(), 1, [this] {
      // The spring may stop close to 1, so the value is set to it exactly, unless a fold has begun
      // meanwhile.
      if (mounted() && !folding_) unfold_->setValue(1);
    });
  }
  void pushLevel(int index) {
    MenuStep step;
    step.index = index;
    // Measured before the steps change, because the next build gives the same keys to the rows of
    // the new level.
    auto* row = index + 1 < int(rowKeys_.size()) ? dynamic_cast<tk::RenderBox*>(rowKeys_[size_t(index + 1)]->currentRenderObject()) : nullptr;
    auto* menu = dynamic_cast<tk::RenderBox*>(menuKey_->currentRenderObject());
    if (row && menu && row->attached() && menu->attached() && row->hasSize() && menu->hasSize()) {
      step.rowTop = menu->globalToLocal(row->localToGlobal({})).dy;
      step.rowHeight = row->size.height;
      // Adds the card's padding of 8 on both sides, giving the width the submenu starts from.
      step.width = row->size.width + 16;
    }
    PopupUnfoldNotification n;
    // Tells the route, before the level is added, that the menu is about to change shape.
    n.dispatch(context());
    setState([&] {
      folding_ = false;
      steps_.push_back(step);
      highlighted_.reset();
    });
    // The value goes to 0 in the same turn as the new step, so the submenu is first drawn on its
    // parent row and not at full size.
    unfold_->setValue(0);
    unfoldTop();
    refocusRow(-1);
  }
  void popLevel() {
    // One fold runs at a time. A second request during it is dropped, so a quick double tap folds
    // a single level.
    if (steps_.empty() || folding_) return;
    // The step stays until the spring has ended, since the folding card is still drawn from it.
    setState([&] { folding_ = true; });
    springTo(foldSpring(), 0, [this] {
      // A press on the head row may have turned the fold back meanwhile; then the level must stay.
      if (!mounted() || !folding_) return;
      const int index = steps_.back().index;
      setState([&] {
        folding_ = false;
        steps_.pop_back();
        // A highlight on the head row passes to the parent row that takes its place. The value
        // then returns to 1 as the step goes, because the card now on top rests unfolded.
        if (highlighted_ == -1) highlighted_ = index;
      });
      unfold_->setValue(1);
      refocusRow(index);
    });
  }
  // During a fold the head row opens the level again from where it stands; otherwise it starts the
  // fold.
  void toggleTop() {
    if (folding_) {
      setState([&] { folding_ = false; });
      unfoldTop();
      return;
    }
    popLevel();
  }

  tk::ViewPtr buildItem(tk::BuildContext& ctx, const ColorScheme& scheme, int index, const PopupMenuItemPtr& item, bool isTop, bool head) {
    auto action = actionOf(index, item, head);
    const bool enabled = bool(action);
    Color content = item->destructive ? scheme.error : scheme.onSurface;
    if (!enabled) content = content.withOpacity(0.3);
    tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline);
    style.color = content;
    auto label = tk::mk<tk::Text>(item->label, style);
    label->maxLines = 1;
    label->overflow = tk::TextOverflow::ellipsis;
    tk::Views lineParts{tk::Flexible(label)};
    if (item->trailing) {
      tk::TextStyle t = TextStyleExtension::toTabular(style);
      t.color = scheme.onSurfaceVariant.withOpacity(enabled ? 1.0 : 0.3);
      lineParts.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(8, 0, 0, 0), tk::mk<tk::Text>(*item->trailing, t)));
    }
    tk::Views middle{tk::mk<tk::Row>(lineParts)};
    if (item->detail) {
      tk::TextStyle d = AppTextStyles::of(ctx, AppTextStyle::footnote);
      d.color = scheme.onSurfaceVariant.withOpacity(enabled ? 1.0 : 0.3);
      auto detail = tk::mk<tk::Text>(*item->detail, d);
      detail->maxLines = 2;
      detail->overflow = tk::TextOverflow::ellipsis;
      middle.push_back(detail);
    }
    auto mid = tk::mk<tk::Column>(middle);
    mid->mainAxisSize = tk::MainAxisSize::min;
    mid->crossAxisAlignment = tk::CrossAxisAlignment::start;
    tk::Views row;
    if (item->icon) {
      auto icon = tk::mk<GlyphIcon>(item->icon);
      icon->size = 20;
      icon->color = content;
      row.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 12, 0), icon));
    }
    row.push_back(tk::Expanded(mid));
    // An item with children shows the chevron even when it is checked. The glyph brings its own
    // gap, so the right padding below drops from 12 to 8.
    GlyphPtr trailing = !item->children.empty() ? menuChevronGlyph() : (!head && isChecked(*item) ? menuCheckGlyph() : nullptr);
    if (trailing) {
      auto g = tk::mk<GlyphIcon>(trailing);
      g->size = 16;
      g->color = content;
      tk::ViewPtr glyph = g;
      // The head row's chevron points down while its submenu is open; it turns no further when the
      // unfold spring overshoots.
      if (head && isTop) {
        auto* self = this;
        glyph = tk::mk<tk::ListenableBuilder>(
            unfold_.get(),
            [self](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
              // A quarter turn spread over the unfold.
              return tk::Transform::rotate(0.25 * 2 * M_PI * spanOf(self->unfold_->value(), 0, 1), child);
            },
            g);
      } else if (head) {
        glyph = tk::Transform::rotate(0.25 * 2 * M_PI, g);
      }
      row.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(8, 0, 0, 0), glyph));
    }
    auto line = tk::mk<tk::Row>(row);
    line->crossAxisAlignment = tk::CrossAxisAlignment::center;
    const tk::EdgeInsets pad = trailing ? tk::EdgeInsets::only(12, 12, 8, 12) : tk::EdgeInsets::all(12);
    tk::ShapeDecoration bg;
    const bool highlighted = isTop && highlighted_ && *highlighted_ == index;
    if (highlighted) bg.color = scheme.isDark() ? Color::fromARGB32(0x40CCCCCC) : Color::fromARGB32(0x66BCBCBC);
    bg.shape = AppShape::all(16);
    auto decorated = tk::mk<tk::ShapeDecoratedBox>(bg, tk::mk<tk::Padding>(pad, line));
    // The keys belong to the top card, because a global key cannot stand on two cards at once.
    // This is also why row lookups never find rows of covered cards.
    if (isTop) decorated->key = rowKeys_[size_t(index + 1)];
    // Hover and focus colours, and the keyboard's activation keys; a pointer's tap goes to the
    // menu's row press, which claims it first.
    auto region = tk::mk<PressRegion>(decorated);
    if (action) region->onTap = action;
    region->shape = AppShape::all(16);
    region->overlay = StateOverlay::hoverOnly();
    if (item->destructive) region->hoverColor = scheme.error.withOpacity(0.1);
    // The tap is announced by the semantics node around the row, which would otherwise be joined
    // by a second one.
    region->excludeTapSemantics = true;
    // Every row, disabled too, keeps presses from the dismiss layer.
    auto hover = tk::mk<tk::Listener>(region);
    hover->behavior = tk::HitTestBehavior::opaque;
    tk::SemanticsConfiguration sem;
    sem.isButton = true;
    sem.isEnabled = enabled;
    sem.label = item->label;
    if (item->checked && !head) sem.isChecked = isChecked(*item);
    if (action) sem.actions[tk::SemanticsAction::tap] = action;
    return tk::mk<tk::Semantics>(sem, tk::ExcludeSemantics(hover));
  }

  tk::ViewPtr divider(const ColorScheme& scheme) {
    auto line = tk::mk<tk::ColoredBox>(scheme.onSurface.withOpacity(0.14), tk::mk<tk::SizedBox>(tk::kInfinity, 1));
    // A line of 1 centred in 17 leaves 8 above and below.
    return tk::mk<tk::SizedBox>(-1, 17, tk::mk<tk::Center>(line));
  }
  tk::ViewPtr sectionTitle(tk::BuildContext& ctx, const ColorScheme& scheme, const QString& title) {
    tk::TextStyle s = AppTextStyles::of(ctx, AppTextStyle::footnote);
    s.color = scheme.onSurfaceVariant;
    auto t = tk::mk<tk::Text>(title, s);
    t->maxLines = 1;
    t->overflow = tk::TextOverflow::ellipsis;
    tk::SemanticsConfiguration sem;
    sem.isHeader = true;
    sem.label = title;
    return tk::mk<tk::Semantics>(sem, tk::ExcludeSemantics(tk::mk<tk::Padding>(tk::EdgeInsets::only(12, 8, 12, 2), t)));
  }

  void setHighlight(std::optional<int> i) {
    if (highlighted_ == i || !mounted()) return;
    setState([&] { highlighted_ = i; });
  }
  // The top level's row (index, -1 for the head row) under a global point: the first row on the
  // menu box's hit path, so that rows outside the card's visible part (below its scroll view,
  // scrolled away, kept by the lazy list) are never found.
  std::optional<int> rowAt(tk::Offset global) {
    auto* menu = dynamic_cast<tk::RenderBox*>(menuKey_->currentRenderObject());
    // Before the first layout, or with an empty box, no row can be under the point.
    if (!menu || !menu->attached() || !menu->hasSize() || !(menu->size.width > 0) || !(menu->size.height > 0)) return std::nullopt;
    tk::HitTestResult hits;
    // Uses the real hit test, so the cards' scaling, the growing shape and ignored content count
    // as they do for a press.
    if (!menu->hitTest(hits, menu->globalToLocal(global))) return std::nullopt;
    const int count = int(topItems().size());
    for (const tk::HitTestEntry& entry : hits.path())
      for (int i = submenuOpen() ? -1 : 0; i < count && size_t(i + 1) < rowKeys_.size(); ++i)
        if (entry.target == rowKeys_[size_t(i + 1)]->currentRenderObject()) return i;
    return std::nullopt;
  }
  // A keyboard user's focus follows a level change: into the new level's head row, or back to
  // the parent row of a folded one. A focus that never left the popup's own scope stays there.
  void refocusRow(int index) {
    tk::ModalRoute* route = route_;
    if (!route) return;
    // Waits for the frame, because the row keys reach the rows of the new level at the next build.
    tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_, route, index](tk::Duration) {
      if (!*alive || !mounted() || !route->isCurrent()) return;
      tk::FocusScopeNode* scope = &route->focusScope;
      tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus();
      bool inside = false;
      // The walk starts at the parent, so a focus held by the scope itself does not count as
      // inside and is left alone, as is one outside the popup. With no focus at all the row still
      // gets it.
      for (tk::FocusNode* n = primary ? primary->parent() : nullptr; n && !inside; n = n->parent()) inside = n == scope;
      if (primary && !inside) return;
      auto* row = size_t(index + 1) < rowKeys_.size() ? dynamic_cast<tk::RenderBox*>(rowKeys_[size_t(index + 1)]->currentRenderObject()) : nullptr;
      if (!row || !row->attached() || !row->hasSize()) return;
      const tk::Offset centre = row->localToGlobal(tk::Offset(row->size.width / 2, row->size.height / 2));
      // Rows keep no focus nodes here, so the node is found by place: the first one whose area
      // holds the row's centre.
      for (tk::FocusNode* n : scope->traversalDescendants())
        if (n->rect().contains(centre)) return n->requestFocus();
    });
  }
  ElasticPressState* elastic() {
    auto* ctx = menuKey_->currentContext();
    return ctx ? ElasticPress::maybeOf(*ctx) : nullptr;
  }
  // The row press: the row under the pointer is highlighted; held 400 ms on a row that opens a
  // submenu (or on the head row, which folds it) it runs that row, and the release then chooses
  // nothing; otherwise the release chooses the row under it.
  void hold(std::optional<int> row) {
    // Called for a new row, not for every move, so the wait starts over when the pointer changes
    // rows. It also lifts the block on the release, so a user who held a submenu open can slide on
    // and pick one of its rows.
    holdTimer_.cancel();
    heldOpen_ = false;
    if (row && !actionAt(*row)) row.reset();
    setHighlight(row);
    if (!row || !opensLevel(*row)) return;
    const int index = *row;
    holdTimer_ = rt::Timer::once(400, [this, index, alive = alive_] {
      // The pointer may have left the row since the timer was set.
      if (!*alive || !mounted() || highlighted_ != index) return;
      if (auto action = actionAt(index)) action();
      tk::HapticFeedback::selectionClick();
      heldOpen_ = true;
      // The action has cleared the highlight or begun a fold. The head row is lit because it now
      // lies under the pointer, and the next move over it then matches the highlight and starts no
      // new wait.
      setHighlight(-1);
    });
  }
  bool startPress(tk::Offset global) {
    std::optional<int> row = rowAt(global);
    // Declining leaves the pointer to others, such as the tap on a covered card.
    if (!row) return false;
    hold(row);
    return true;
  }
  void slidePress(tk::Offset global) {
    std::optional<int> target = rowAt(global);
    if (target && !actionAt(*target)) target.reset();
    // Moves within one row end here; otherwise they would restart the 400 ms wait and it would
    // never run out under a moving pointer.
    if (target == highlighted_) return;
    if (target) tk::HapticFeedback::selectionClick();
    hold(target);
  }
  void endPress(tk::Offset global) {
    std::function<void()> action;
    // The action is looked up before cancelPress clears the held flag, and run after it, because
    // it may close the menu or change the levels.
    if (!heldOpen_)
      if (std::optional<int> row = rowAt(global)) action = actionAt(*row);
    cancelPress();
    if (action) action();
  }
  void cancelPress() {
    holdTimer_.cancel();
    heldOpen_ = false;
    if (mounted()) setHighlight(std::nullopt);
  }
  // The press that opened the popup drives the menu's elastic press once it moves into the menu
  // (not while the route's platter still draws the card).
  void slideCarried(tk::Offset global) {
    // The first move outside the platter's time starts the elastic press and later ones drag it.
    // The row highlight follows from the first move on, platter or not.
    if (!carrying_ && !platterShows()) {
      if (ElasticPressState* e = elastic()) {
        carrying_ = true;
        e->press(global);
      }
    } else if (carrying_) {
      if (ElasticPressState* e = elastic()) e->drag(global);
    }
    slidePress(global);
  }
  void releaseElastic() {
    // Clears the flag as it reads it, so a press is let go once even if a release and a cancel
    // both arrive.
    if (!std::exchange(carrying_, false)) return;
    if (ElasticPressState* e = elastic()) e->release();
  }
  void releaseCarried(tk::Offset global) {
    releaseElastic();
    endPress(global);
  }
  void cancelCarried() {
    releaseElastic();
    cancelPress();
  }
  // The action for a row number, with -1 for the head row. A number with no row, or a head row
  // without an open submenu, gives an empty function.
  std::function<void()> actionAt(int i) {
    const bool head = i == -1;
    if (head) return submenuOpen() ? actionOf(-1, topParent(), true) : std::function<void()>{};
    const std::vector<PopupMenuItemPtr>& items = topItems();
    if (i < 0 || i >= int(items.size())) return {};
    return actionOf(i, items[size_t(i)], false);
  }
  bool opensLevel(int i) {
    // Holding the head row works while the submenu stands open, not while it is already folding.
    if (i == -1) return submenuOpen() && !folding_;
    const std::vector<PopupMenuItemPtr>& items = topItems();
    return i >= 0 && i < int(items.size()) && !items[size_t(i)]->children.empty();
  }
  // Empties the mailbox as well as the pointer, since the mailbox belongs to the route and must
  // not call into this state later.
  void forgetCarried() {
    if (!carried_) return;
    carried_->slide = nullptr;
    carried_->release = nullptr;
    carried_->cancel = nullptr;
    carried_ = nullptr;
  }

  std::unique_ptr<tk::AnimationController> unfold_;
  tk::ModalRoute* route_ = nullptr;
  tk::ValueNotifier<bool>* platter_ = nullptr;
  // 0 stands for no listener.
  int platterToken_ = 0;
  PickedRunner runPicked_;
  CarriedPress* carried_ = nullptr;
  PopupSurface* surface_ = nullptr;
  rt::Timer holdTimer_;
  bool heldOpen_ = false, carrying_ = false, folding_ = false, reducedMotion_ = false;
  // Shared with delayed callbacks, which check it before touching this state; dispose sets it to
  // false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<MenuStep> steps_;
  // A row of the top level, -1 for its head row, empty for none.
  std::optional<int> highlighted_;
  std::set<const PopupMenuItem*> toggled_;
  // Row keys are shifted by one for the head row; card keys go by level, the root first.
  std::vector<std::shared_ptr<tk::GlobalKey<>>> rowKeys_, cardKeys_;
  std::shared_ptr<tk::GlobalKey<>> menuKey_ = tk::globalKey<>("menu"), checkedKey_ = tk::globalKey<>("checked row");
  std::unique_ptr<tk::ScrollController> scroll_;
};

}  // namespace

std::unique_ptr<tk::StateBase> PopupMenu::createState() const { return std::make_unique<PopupMenuState>(); }

}  // namespace tessel
