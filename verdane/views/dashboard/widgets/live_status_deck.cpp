/*
 * Shows the live statuses as a deck of tilted cards in a pop-up route, where a drag, the wheel or
 * the arrow keys bring another card to the front. A build of DeckState takes the statuses, lets
 * follow() match the front card, the open question and the reflow to them, then lets stack() make
 * the cards. Ticks of position_ and reflow_ skip that work: they rerun layout(), which turns both
 * values into slots, and placed(), which applies a slot to a finished card. contentOf() decides
 * what a card shows and does. An empty list closes the route.
 */
#include "verdane/views/dashboard/widgets/live_status_deck.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/snapshot.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/status_glyphs.h"
#include "verdane/widgets/app_context.h"

#include <cmath>
#include <map>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace Styles = tessel::AppTextStyles;
namespace X = tessel::ColorSchemeExtension;

namespace {

// The mobile layout centres the deck in the page; the desktop one hangs it below the indicator.
bool isMobile(tk::BuildContext& ctx) { return ctx.find<tessel::ViewScope>() && tessel::ViewScope::isMobileOf(ctx); }

// Paints a moving card from a raster image while it leans; a new status drops the image at once.
class LeaningRaster final : public tk::StatefulView {
 public:
  LeaningRaster(bool leaning, LiveStatus status, ViewPtr child)
      : leaning(leaning), status(std::move(status)), child(std::move(child)) {}
  bool leaning;
  // Compared with the previous view's status to decide whether the raster image still shows the
  // right content.
  LiveStatus status;
  ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Snapshotting follows `leaning` while the status stays equal. On a new status it goes off for one
// frame, so the new content is painted directly, and comes back after that frame.
class LeaningRasterState final : public tk::State<LeaningRaster> {
 public:
  void initState() override { controller_.setAllowSnapshotting(view().leaning); }
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const LeaningRaster&>(old).status == view().status) {
      controller_.setAllowSnapshotting(view().leaning);
      return;
    }
    controller_.setAllowSnapshotting(false);
    std::weak_ptr<bool> alive = alive_;
    // Reads `leaning` when the callback runs, since another update may have changed it by then.
    // The token is tested before mounted(), because `this` may be gone once dispose() has reset
    // it.
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!alive.expired() && mounted()) controller_.setAllowSnapshotting(view().leaning);
    });
  }
  void dispose() override { alive_.reset(); }
  ViewPtr build(tk::BuildContext&) override {
    auto v = mk<tk::SnapshotView>(&controller_, view().child);
    v->mode = tk::SnapshotMode::permissive;
    return v;
  }

 private:
  tk::SnapshotController controller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
std::unique_ptr<tk::StateBase> LeaningRaster::createState() const { return std::make_unique<LeaningRasterState>(); }

// Tells its listeners whenever one of the sources does; the sources outlive it.
class MergedListenable final : public tk::Listenable {
 public:
  // Keeps plain pointers to the sources and owns none of them.
  explicit MergedListenable(std::vector<tk::Listenable*> sources) : sources_(std::move(sources)) {}
  // Adds the listener to each source and files the tokens they return, in source order, under one
  // token of its own. Two sources that tell in the same frame call the listener twice.
  int addListener(std::function<void()> l) override {
    std::vector<int> tokens;
    for (tk::Listenable* s : sources_) tokens.push_back(s->addListener(l));
    tokens_[++next_] = std::move(tokens);
    return next_;
  }
  void removeListener(int token) override {
    auto it = tokens_.find(token);
    if (it == tokens_.end()) return;
    // The i-th stored token belongs to the i-th source, so sources_ must keep its order and size
    // after construction.
    for (size_t i = 0; i < sources_.size(); ++i) sources_[i]->removeListener(it->second[i]);
    tokens_.erase(it);
  }

 private:
  std::vector<tk::Listenable*> sources_;
  std::map<int, std::vector<int>> tokens_;
  int next_ = 0;
};

bool isDark(tk::BuildContext& ctx) { return tessel::Theme::of(ctx)->brightness() == tessel::Brightness::dark; }

// Poses at depths -1, 0, 1, 2 and 3, as opacity, tilt, turn, x, y and z. The second row is the
// flat front card. The first and last rows have opacity 0, so a card can come and go there without
// a visible jump.
constexpr DeckPose kPoses[] = {
    {0.0, -14, 0, 0, 110, 80},   {1.0, 0, 0, 0, 0, 0}, {1.0, 14, 8, -10, -44, -70},
    {0.85, 24, -8, 10, -92, -140}, {0.0, 32, 0, 0, -120, -220},
};
constexpr tk::Duration kMove = tk::ms(460);
constexpr tk::Duration kAsk = tk::ms(200);

// A remainder that stays non-negative for a negative v: fmod1(-1, 3) is 2, where std::fmod gives
// -1. n must be above zero.
double fmod1(double v, double n) {
  double r = std::fmod(v, n);
  return r < 0 ? r + n : r;
}

tk::TextStyle withColor(tk::TextStyle s, tk::Color c) {
  s.color = c;
  return s;
}

tk::ViewPtr glyphView(const tessel::GlyphPtr& g, double size, tk::Color color, double fill = 0) {
  auto icon = mk<tessel::GlyphIcon>(g);
  icon->size = size;
  icon->color = color;
  if (fill > 0) icon->fill = fill;
  return icon;
}

ViewPtr circleOf(double side, tk::Color color, ViewPtr child) {
  tk::ShapeDecoration d;
  d.color = color;
  d.shape = std::make_shared<tk::CircleBorder>();
  return mk<tk::SizedBox>(side, side, mk<tk::ShapeDecoratedBox>(d, mk<tk::Center>(child)));
}

// The card's level and the level raised above it.
tk::Color levelColor(tk::BuildContext& ctx) {
  return tessel::surfaceLevelColorOf(isDark(ctx) ? tessel::SurfaceLevel::block : tessel::SurfaceLevel::card, schemeOf(ctx));
}
// One step above levelColor() in both themes: inset over block in the dark, block over card in the
// light. A change to one function needs the matching change in the other, and in
// LiveStatusCard::build.
tk::Color raisedColor(tk::BuildContext& ctx) {
  return tessel::surfaceLevelColorOf(isDark(ctx) ? tessel::SurfaceLevel::inset : tessel::SurfaceLevel::block, schemeOf(ctx));
}

// ---- heroes

class DashPainter final : public tk::CustomPainter {
 public:
  explicit DashPainter(tk::Color c) : color(c) {}
  void paint(tk::Canvas& c, tk::Size s) override {
    tk::Paint p = tk::Paint::stroke(color, s.height);
    p.cap = Qt::RoundCap;
    // At the width of 32 used by coreHero() this draws four dashes, starting at 2, 10, 18 and 26.
    // The round caps add half the height to both ends of a dash.
    for (double x = 2; x < s.width; x += 8) c.drawLine({x, s.height / 2}, {x + 2, s.height / 2}, p);
  }
  bool shouldRepaint(const tk::CustomPainter& o) const override {
    auto* d = dynamic_cast<const DashPainter*>(&o);
    // A painter of another type gives a null cast and so a repaint.
    return !d || !(d->color == color);
  }
  tk::Color color;
};

ViewPtr node(tk::BuildContext& ctx, const tessel::GlyphPtr& glyph, const QString& label, tk::Color fill,
             tk::Color glyphColor, tk::Color labelColor, bool emphasized) {
  auto text = mk<tk::Text>(label, withColor(Styles::of(ctx, AppTextStyle::caption1, emphasized), labelColor));
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  text->textAlign = tk::TextAlign::center;
  auto col = mk<tk::Column>(tk::Views{circleOf(44, fill, glyphView(glyph, 22, glyphColor)), mk<tk::SizedBox>(-1, 6), text});
  col->mainAxisSize = tk::MainAxisSize::min;
  return mk<tk::SizedBox>(64, -1, col);
}

// Draws the app and the core as two nodes with a link between them that tells the state: red
// dashes when disconnected, a spinner when connecting, a solid bar otherwise. The colours set at
// the top are those of the last case; the other two branches overwrite them.
ViewPtr coreHero(tk::BuildContext& ctx, CoreStatus status, const AppLocalizations& l10n) {
  const auto& s = schemeOf(ctx);
  const tk::Color level = levelColor(ctx);
  tk::Color appLabel = s.onSurfaceVariant, coreFill = X::success(s), coreGlyph = X::onSuccess(s), coreLabel = X::success(s);
  ViewPtr link;
  if (status == CoreStatus::disconnected) {
    appLabel = s.onErrorContainer, coreFill = s.error, coreGlyph = s.onError, coreLabel = s.error;
    link = mk<tk::SizedBox>(32, 2, mk<tk::CustomPaint>(std::make_shared<DashPainter>(s.error)));
  } else if (status == CoreStatus::connecting) {
    appLabel = s.onPrimaryContainer, coreFill = level, coreGlyph = s.primary, coreLabel = s.onPrimaryContainer;
    auto spinner = mk<tessel::ActivityIndicator>();
    spinner->size = 16;
    link = mk<tk::SizedBox>(32, 16, mk<tk::Center>(spinner));
  } else {
    tk::ShapeDecoration bar;
    bar.color = X::success(s);
    bar.shape = tessel::AppShape::all(1);
    link = mk<tk::SizedBox>(32, 2, mk<tk::ShapeDecoratedBox>(bar));
  }
  // The labels under the circles make a node taller than its circle, so the bottom padding raises
  // the link from the middle of the row towards the middle of the circles.
  auto lifted = mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, 22), link);
  auto row = mk<tk::Row>(tk::Views{node(ctx, StatusGlyphs::app(), l10n.app(), level, s.onSurfaceVariant, appLabel, false),
                                   lifted,
                                   node(ctx, StatusGlyphs::chip(), l10n.core(), coreFill, coreGlyph, coreLabel,
                                        status != CoreStatus::connecting)});
  row->mainAxisSize = tk::MainAxisSize::min;
  return mk<tk::Center>(row);
}

// A dial of 60 ticks, of which the first litTicksOf(progress) take the active colour.
class TicksPainter final : public tk::CustomPainter {
 public:
  TicksPainter(double progress, tk::Color active, tk::Color track) : progress(progress), active(active), track(track) {}
  void paint(tk::Canvas& c, tk::Size s) override {
    const int lit = litTicksOf(progress);
    const tk::Offset centre{s.width / 2, s.height / 2};
    // The 4 taken off leaves room for the round caps at the outer end. In the 132 square of
    // downloadHero() R is 62.
    const double R = std::min(s.width, s.height) / 2 - 4;
    for (int i = 0; i < 60; ++i) {
      // Subtracting a quarter turn puts tick 0 at the top, and y grows downwards, so the ticks run
      // clockwise. At progress 0.25 ticks 0 to 14 are lit, which ends just before three o'clock.
      const double a = double(i) / 60 * 2 * M_PI - M_PI / 2;
      // Every fifth tick is 13 long, the others 8.
      const double inner = R - (i % 5 == 0 ? 13 : 8);
      tk::Paint p = tk::Paint::stroke(i < lit ? active : track, 2.4);
      p.cap = Qt::RoundCap;
      c.drawLine({centre.dx + std::cos(a) * R, centre.dy + std::sin(a) * R},
                 {centre.dx + std::cos(a) * inner, centre.dy + std::sin(a) * inner}, p);
    }
  }
  bool shouldRepaint(const tk::CustomPainter& o) const override {
    auto* t = dynamic_cast<const TicksPainter*>(&o);
    return !t || t->progress != progress || !(t->active == active) || !(t->track == track);
  }
  double progress;
  tk::Color active, track;
};

ViewPtr downloadHero(tk::BuildContext& ctx, const panel::UpdateDownload& d) {
  const auto& s = schemeOf(ctx);
  // An unknown fraction counts as 0 and lights no tick; the text in the middle comes from
  // downloadPercentText() and does not use this value.
  const double progress = downloadFraction(d).value_or(0);
  auto percent = mk<tk::Text>(downloadPercentText(d), tessel::TextStyleExtension::toTabular(
                                                          withColor(Styles::of(ctx, AppTextStyle::title1, true), s.onPrimaryContainer)));
  auto version = mk<tk::Text>(d.version, tessel::TextStyleExtension::toTabular(
                                             withColor(Styles::of(ctx, AppTextStyle::caption1), s.onPrimaryContainer)));
  auto col = mk<tk::Column>(tk::Views{percent, version});
  col->mainAxisSize = tk::MainAxisSize::min;
  auto paint = mk<tk::CustomPaint>(std::make_shared<TicksPainter>(progress, s.primary, s.primary.withOpacity(0.22)),
                                   mk<tk::Center>(col));
  return mk<tk::Center>(mk<tk::SizedBox>(132, 132, paint));
}

ViewPtr heroChip(tk::BuildContext& ctx, const QString& text, tk::Color color, bool emphasized) {
  tk::ShapeDecoration d;
  d.color = levelColor(ctx);
  d.shape = tessel::AppShape::all(1000);
  auto label = mk<tk::Text>(text, tessel::TextStyleExtension::toTabular(withColor(Styles::of(ctx, AppTextStyle::footnote, emphasized), color)));
  label->maxLines = 1;
  label->overflow = tk::TextOverflow::ellipsis;
  return mk<tk::ShapeDecoratedBox>(d, mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 3), label));
}

// A filled circle with a glyph over a row of chips. An entry of `chips` may be any view: the ready
// update passes a bare chevron between its two versions.
ViewPtr badgeHero(tk::BuildContext& ctx, tk::Color color, const tessel::GlyphPtr& glyph, tk::Color glyphColor, double fill,
                  tk::Views chips) {
  tk::Views row;
  for (size_t i = 0; i < chips.size(); ++i) {
    if (i) row.push_back(mk<tk::SizedBox>(8, -1));
    // Flexible lets the chips share a narrow row, so a long name is cut with an ellipsis instead
    // of pushing the row past the card.
    row.push_back(tk::Flexible(chips[i]));
  }
  auto chipRow = mk<tk::Row>(row);
  chipRow->mainAxisSize = tk::MainAxisSize::min;
  auto col = mk<tk::Column>(tk::Views{circleOf(60, color, glyphView(glyph, 28, glyphColor, fill)), mk<tk::SizedBox>(-1, 14), chipRow});
  col->mainAxisSize = tk::MainAxisSize::min;
  return mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 0), col));
}

}  // namespace

// ---- geometry

DeckPose lerpPose(const DeckPose& a, const DeckPose& b, double t) {
  // t is not clamped here, so callers pass 0 to 1 to stay between the two poses.
  auto l = [t](double x, double y) { return x + (y - x) * t; };
  return {l(a.opacity, b.opacity), l(a.tilt, b.tilt), l(a.turn, b.turn), l(a.x, b.x), l(a.y, b.y), l(a.z, b.z)};
}

// Blends the depth along with the pose, because paint order, shadows and pointer handling go by
// depth.
DeckSlot lerpSlot(const DeckSlot& a, const DeckSlot& b, double t) {
  return {a.depth + (b.depth - a.depth) * t, lerpPose(a.pose, b.pose, t)};
}

// Blends the two table rows around a depth. Depth 0.5 gives b = 1.5 and i = 1, halfway between the
// front row and the next: tilt 7, turn 4, x -5, y -22, z -35.
DeckPose deckPoseAt(double depth) {
  const double b = std::clamp(depth, -1.0, 3.0) + 1;
  // Depth 3 gives b = 4; holding i at 3 keeps kPoses[i + 1] inside the table and reaches the last
  // row with t = 1.
  const int i = std::min(int(std::floor(b)), 3);
  return lerpPose(kPoses[i], kPoses[i + 1], b - i);
}

// Places a card that is r steps behind the front in a ring of n cards. Whole steps wrap round, and
// a card on its way from the front to the back spends the first half of the step leaving forwards
// and the second half coming in at the back.
DeckSlot deckSlotOf(double r, int n) {
  // A single card has no back to go to, so r is used as it is; a drag just moves it a little along
  // the poses.
  if (n <= 1) return {r, deckPoseAt(r)};
  double v = fmod1(r, n);
  // Values above n - 1 lie between the last card and the front. They become a negative share of a
  // step: with n = 3, r = -0.25 wraps to 2.75 and turns back into -0.25.
  if (v > n - 1) v -= n;
  if (v >= 0) return {v, deckPoseAt(v)};
  const double d = -v;
  // First half: depth runs from 0 to -1 at double speed, so a quarter step gives depth -0.5 and
  // half the front's opacity.
  if (d <= 0.5) return {2 * v, deckPoseAt(2 * v)};
  // Second half: e runs from 0 to 1 and the depth from n to n - 1. With n = 3 and d = 0.75, e is
  // 0.5 and the depth 2.5, at half the opacity of that pose. At d = 0.5 both halves have opacity
  // 0, which hides the jump from front to back.
  const double e = 2 * d - 1;
  DeckPose faded = deckPoseAt(n - e);
  faded.opacity = 0;
  return {n - e, lerpPose(faded, deckPoseAt(n - e), e)};
}

// The product turns the card about Y, tilts it about X, moves it and then applies the perspective,
// so the order of the factors matters.
tk::Matrix4 deckTransformOf(const DeckPose& p) {
  // A flat pose gets the exact identity, without the perspective entry.
  if (p.flat()) return tk::Matrix4::identity();
  tk::Matrix4 perspective;
  // The divisor becomes 1 - 0.001 * z: the z of -140 at depth 2 gives 1.14 and a smaller card, the
  // 80 at depth -1 gives 0.92 and a larger one.
  perspective.setEntry(3, 2, -0.001);
  return perspective * tk::Matrix4::translation(p.x, p.y, p.z) * tk::Matrix4::rotationX(p.tilt * M_PI / 180) *
         tk::Matrix4::rotationY(p.turn * M_PI / 180);
}

// Finds where the front card stands; the other cards share this rectangle and are moved from it by
// their transforms. buildPage() and buildTransitions() both call it, so the route's motion is
// aimed at the place where the card really is.
tk::Rect deckFrontOf(bool mobile, tk::Size size, const tk::EdgeInsets& safe, const tk::Rect& anchor) {
  if (mobile) {
    const tk::Rect area(safe.left, safe.top, size.width - safe.right, size.height - safe.bottom);
    const double cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    // Centred, but moved left where needed to keep 24 free at the right of the safe area; the
    // outer max keeps the left edge on the screen if there is no room for that.
    const double left = std::max(0.0, std::min(cx - kDeckCardWidth / 2, area.right - kDeckCardWidth - 24));
    return tk::Rect::fromLTWH(left, cy - kDeckCardHeight / 2, kDeckCardWidth, kDeckCardHeight);
  }
  // Starts 56 below the anchor, or higher where the card would otherwise come closer than 16 to
  // the bottom safe area. The horizontal place depends on the window's width and not on the
  // anchor.
  const double top = std::max(0.0, std::min(anchor.bottom + 8 + 48, size.height - safe.bottom - 16 - kDeckCardHeight));
  const double left = std::max(0.0, size.width - 16 - 24 - kDeckCardWidth);
  return tk::Rect::fromLTWH(left, top, kDeckCardWidth, kDeckCardHeight);
}

// Rounds to the nearest tick, so 0.5 gives 30, 0.01 gives 1 and 0.004 gives 0. Values outside 0 to
// 1 are clamped first, so the result stays within 0 to 60.
int litTicksOf(double progress) { return int(std::lround(std::clamp(progress, 0.0, 1.0) * 60)); }

// Says which question a card's main button must ask first. A download that is ready has nothing
// left to stop, so its button acts at once, as do those of a stopped core and of the modules.
DeckConfirm deckConfirmOf(const LiveStatus& s) {
  if (s.isRunningCore()) return DeckConfirm::forceRestart;
  if (const UpdateStatus* u = s.update(); u && !u->download.ready()) return DeckConfirm::stopDownload;
  return DeckConfirm::none;
}

// ---- the card

namespace {

// What one status puts on its card. `button` is empty while the core is connecting. `action` stays
// empty for a preview and for statuses with a confirm question, whose button cardOf() wires to
// onAsk instead.
struct CardContent {
  tk::Color tint;
  ViewPtr hero;
  QString title, description;
  std::optional<QString> button;
  tk::Color buttonBg, buttonFg;
  std::function<void()> action;
};

// Runs detached through rt::spawn, so a failure, thrown at once or while awaited, has to end here
// as a banner.
QCoro::Task<void> restartCore(sc::Container* c) {
  try {
    auto restart = c->notifier(coreActionProvider)->restartCore();
    co_await std::move(restart);
  } catch (...) {
    c->read(appDialogsProvider)->showBanner(dashboardFailureText(currentAppLocalizations(), std::current_exception()),
                                           BannerLevel::error);
  }
}

// Walks the awaiting modules one by one; stops at the first page closed without an answer, and
// once the card has left the screen (its context is gone then).
QCoro::Task<void> reviewModules(sc::Container* c, tk::BuildContext* ctx, std::weak_ptr<const bool> life) {
  // The ids are copied first because agreeing to a module changes the list the provider returns
  // while this loop is still waiting on pages.
  QList<int64_t> ids;
  for (const MitmModule& m : c->read(mitmModulesToAgreeProvider)) ids.push_back(m.id);
  for (const int64_t id : ids) {
    // Tested again before each page, since the card can go while the last one was open. The life
    // token comes first: once it has expired, ctx must not be touched.
    if (life.expired() || !ctx->mounted()) co_return;
    bool awaiting = false;
    for (const MitmModule& m : c->read(mitmModulesToAgreeProvider)) awaiting = awaiting || m.id == id;
    // Passes over a module settled in the meantime: with ids 3, 5 and 9, if 5 no longer awaits
    // when the page for 3 closes, the page for 9 comes next.
    if (!awaiting) continue;
    DashboardPagesPtr pages = dashboardPagesOf(*ctx);
    if (!pages || !pages->moduleConsent) co_return;
    tk::NavigatorState* nav = tk::Navigator::of(*ctx);
    if (!nav) co_return;
    ViewPtr page = pages->moduleConsent(id);
    auto closed = nav->push(std::make_shared<tessel::AlertRoute>([page](tk::BuildContext&) { return page; }, true,
                                                                 tk::colors::transparent, QString()));
    const std::any answer = co_await closed;
    // A page closed with no result, or with one of another type, gives a null pointer. That ends
    // the walk just as an explicit false does.
    const bool* yes = std::any_cast<bool>(&answer);
    if (!yes || !*yes) co_return;
  }
}

// Turns a status into texts, colours, hero and action. With `live` false, as on preview cards, no
// action is set and the core's stop reason is not read, so a sample cannot touch the real core,
// update or modules.
CardContent contentOf(tk::BuildContext& ctx, const LiveStatus& status, bool live) {
  const AppLocalizations& l10n = *tk::Localizations::of<AppLocalizations>(ctx);
  const auto& s = schemeOf(ctx);
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  const tk::Color raised = raisedColor(ctx);
  CardContent out;
  if (const CoreLiveStatus* core = status.core()) {
    out.hero = coreHero(ctx, core->status, l10n);
    if (core->status == CoreStatus::disconnected) {
      out.tint = s.errorContainer;
      out.title = l10n.coreStopped();
      const std::optional<QString> reason = live && c ? c->read(coreStopReasonProvider) : std::nullopt;
      // A missing and an empty reason both fall back to the general text.
      out.description = reason && !reason->isEmpty() ? *reason : l10n.coreStoppedDesc();
      out.button = l10n.restartCore();
      out.buttonBg = s.error, out.buttonFg = s.onError;
      if (live && c) out.action = [c] { rt::spawn(restartCore(c), QStringLiteral("live status restart")); };
    } else if (core->status == CoreStatus::connecting) {
      out.tint = s.primaryContainer;
      out.title = l10n.coreStarting();
      out.description = l10n.coreStartingDesc();
    } else {
      out.tint = raised;
      out.title = l10n.coreRunning();
      out.description = l10n.coreRunningDesc();
      // The action is left unset on purpose: a running core is restarted through the question that
      // deckConfirmOf() asks for.
      out.button = l10n.forceRestartCore();
      out.buttonBg = raised, out.buttonFg = s.onSurface;
    }
  } else if (const UpdateStatus* u = status.update()) {
    if (u->download.ready()) {
      out.tint = X::successContainer(s);
      QString installed;
      if (GlobalState* g = c ? c->read(globalStateProvider) : nullptr; g && g->hasPackageInfo()) installed = g->packageInfo().version;
      QString next = u->download.version;
      // Drops a leading v, so "v1.4.0" is shown as "1.4.0".
      if (next.startsWith(QLatin1Char('v'))) next = next.mid(1);
      std::function<void()> discard;
      if (live && c) discard = [c] { c->notifier(commonActionProvider)->discardUpdate(); };
      auto hero = badgeHero(ctx, X::success(s), StatusGlyphs::check(), X::onSuccess(s), 0,
                            {heroChip(ctx, installed, s.onSurfaceVariant, false),
                             glyphView(StatusGlyphs::chevron(), 16, X::onSuccessContainer(s)),
                             heroChip(ctx, next, X::success(s), true)});
      // The cross throws the downloaded update away. On a preview `discard` is empty and a press
      // does nothing.
      auto close = mk<DashboardIconButton>(StatusGlyphs::cross(), l10n.cancel(), [discard] {
        if (discard) discard();
      });
      out.hero = tk::ClipRect(mk<tk::Stack>(tk::Views{tk::PositionedFill(hero), tk::Positioned({.top = 8, .right = 8}, close)}));
      out.title = l10n.updateReady();
      out.description = l10n.updateReadyTip() + QLatin1Char('\n') + l10n.updateRestartTip();
      out.button = l10n.installUpdate();
      out.buttonBg = X::success(s), out.buttonFg = X::onSuccess(s);
      if (live && c) {
        tk::BuildContext* at = &ctx;
        out.action = [c, at] {
          // The pop-up closes before the install starts. The install task takes its notifier from
          // the container and so does not need the card any more.
          if (tk::NavigatorState* nav = tk::Navigator::of(*at)) nav->pop();
          rt::spawn(c->notifier(commonActionProvider)->installUpdate(), QStringLiteral("install update"));
        };
      }
    } else {
      out.tint = s.primaryContainer;
      out.hero = downloadHero(ctx, u->download);
      out.title = l10n.downloadingUpdate();
      out.description = downloadProgressText(u->download);
      out.button = l10n.cancel();
      out.buttonBg = raised, out.buttonFg = s.onSurface;
    }
  } else if (const MitmConsentStatus* m = status.consent()) {
    out.tint = X::warningContainer(s);
    tk::Views chips;
    // At most two names get a chip and the rest are counted: five names give two chips and "+3".
    for (qsizetype i = 0; i < std::min<qsizetype>(2, m->names.size()); ++i)
      chips.push_back(heroChip(ctx, m->names[i], s.onSurfaceVariant, false));
    if (m->names.size() > 2) chips.push_back(heroChip(ctx, QStringLiteral("+%1").arg(m->names.size() - 2), s.onSurfaceVariant, false));
    out.hero = badgeHero(ctx, X::warning(s), StatusGlyphs::jigsaw(), X::onWarning(s), 1.0, chips);
    out.title = l10n.mitmModulesTurnedOff();
    out.description = m->names.size() == 1 ? l10n.mitmModuleTurnedOffDesc(m->names.front())
                                           : l10n.mitmModulesTurnedOffDesc(int(m->names.size()));
    out.button = l10n.view();
    out.buttonBg = X::warning(s), out.buttonFg = X::onWarning(s);
    if (live && c) {
      tk::BuildContext* at = &ctx;
      // The life token goes along with the raw context pointer, because the walk through the
      // modules can outlast the card.
      const std::weak_ptr<const bool> life = ctx.element().lifeToken();
      out.action = [c, at, life] {
        if (life.expired()) return;
        rt::spawn(reviewModules(c, at, life), QStringLiteral("review modules"));
      };
    }
  }
  return out;
}

ViewPtr pillButton(tk::BuildContext& ctx, const QString& label, tk::Color bg, tk::Color fg, std::function<void()> onPressed) {
  tessel::ButtonStyleValues v;
  v.backgroundColor = bg;
  v.foregroundColor = fg;
  v.minimumSize = tk::Size(0, 44);
  v.shape = tessel::AppShape::all(1000);
  v.tapTargetSize = tessel::TapTargetSize::shrinkWrap;
  // A changed label fades over.
  auto text = mk<tk::AnimatedSwitcher>(mk<tk::KeyedSubtree>(tk::valueKey(label), mk<tk::Text>(label)), tk::ms(160));
  // The wrapper gives the button a handler even when onPressed is empty, as on a preview card;
  // such a press does nothing.
  auto b = mk<tessel::FilledButton>(text, [onPressed] {
    if (onPressed) onPressed();
  });
  b->style = tessel::ButtonStyle::from(v);
  return mk<tk::SizedBox>(tk::kInfinity, -1, b);
}

ViewPtr lines(tk::BuildContext& ctx, const QString& title, const QString& description) {
  const auto& s = schemeOf(ctx);
  auto t = mk<tk::Text>(title, Styles::of(ctx, AppTextStyle::headline, true));
  t->maxLines = 1;
  t->overflow = tk::TextOverflow::ellipsis;
  auto d = mk<tk::Text>(description, tessel::TextStyleExtension::toTabular(withColor(Styles::of(ctx, AppTextStyle::footnote), s.onSurfaceVariant)));
  d->maxLines = 2;
  d->overflow = tk::TextOverflow::ellipsis;
  auto col = mk<tk::Column>(tk::Views{t, mk<tk::SizedBox>(-1, 2), d});
  col->crossAxisAlignment = tk::CrossAxisAlignment::start;
  col->mainAxisSize = tk::MainAxisSize::min;
  // The clip cuts off lines that do not fit the height left above the button.
  return tk::ClipRect(mk<tk::Align>(tk::Alignment::topLeft(), col));
}

}  // namespace

namespace {

// Puts the hero above a lower part of fixed height. For a status with a confirm question the lower
// part holds two layers, the plain text with its button and the question with its two buttons, and
// the ask animation fades between them.
ViewPtr cardOf(const LiveStatusCard& card, tk::BuildContext& ctx) {
  const LiveStatus& status = card.status;
  tk::Animation* const ask = card.askAnimation;
  const bool asking = card.asking;
  const std::function<void()>& onAsk = card.onAsk;
  const std::function<void()>& onUnask = card.onUnask;
  const AppLocalizations& l10n = *tk::Localizations::of<AppLocalizations>(ctx);
  const auto& s = schemeOf(ctx);
  // A status with an id is a sample and not live.
  const bool live = !status.id.has_value();
  const CardContent content = contentOf(ctx, status, live);
  const DeckConfirm confirm = deckConfirmOf(status);

  tk::ShapeDecoration panel;
  panel.color = content.tint;
  panel.shape = tessel::AppShape::all(26);
  ViewPtr hero = mk<tk::ShapeDecoratedBox>(panel, content.hero ? content.hero : tk::SizedBox::shrink());

  std::function<void()> main = content.action;
  // The button now only raises the question; the real work moves to `act` below. This holds even
  // without an ask animation, because the deck hands that over once onAsk has marked the card.
  if (confirm != DeckConfirm::none) main = onAsk;
  tk::Views normal{tk::Expanded(lines(ctx, content.title, content.description))};
  if (content.button) normal.push_back(pillButton(ctx, *content.button, content.buttonBg, content.buttonFg, main));
  ViewPtr lower = mk<tk::Column>(normal);

  if (confirm != DeckConfirm::none && ask) {
    const bool restart = confirm == DeckConfirm::forceRestart;
    sc::Container* c = tk::ProviderScope::containerOf(ctx);
    std::function<void()> act;
    if (live && c) {
      if (restart) act = [c] { rt::spawn(restartCore(c), QStringLiteral("live status restart")); };
      else act = [c] { c->notifier(commonActionProvider)->cancelUpdateDownload(); };
    }
    auto unask = onUnask;
    auto cancel = pillButton(ctx, l10n.cancel(), raisedColor(ctx), s.onSurface, unask);
    // Acts first, then takes the question back, so the plain layer returns without waiting for the
    // action's outcome.
    auto go = pillButton(ctx, restart ? l10n.restart() : l10n.stopDownload(), s.error, s.onError, [act, unask] {
      if (act) act();
      if (unask) unask();
    });
    auto row = mk<tk::Row>(tk::Views{tk::Expanded(cancel), mk<tk::SizedBox>(8, -1), tk::Expanded(go)});
    auto asked = mk<tk::Column>(tk::Views{
        tk::Expanded(lines(ctx, restart ? l10n.forceRestartCoreAsk() : l10n.stopUpdateDownloadTip(),
                           restart ? l10n.forceRestartCoreAskDesc() : l10n.stopUpdateDownloadDesc())),
        row});
    // Only the lower part follows the ask animation's ticks; the card is not built again.
    const ViewPtr plain = lower;
    lower = mk<tk::ListenableBuilder>(ask, [ask, plain, asked, asking](tk::BuildContext&, const ViewPtr&) -> ViewPtr {
      const double t = ask->value();
      // At rest the plain layer stands alone and the question is not in the tree.
      if (t <= 0) return plain;
      // At t = 0.25 the plain layer has opacity 0.75 and the question 0.25. Pointers go by
      // `asking` and not by t, so the layer being faded in takes presses from the start, in both
      // directions.
      return mk<tk::Stack>(tk::Views{tk::PositionedFill(mk<tk::IgnorePointer>(mk<tk::Opacity>(1 - t, plain), asking)),
                                     tk::PositionedFill(mk<tk::IgnorePointer>(mk<tk::Opacity>(t, asked), !asking))});
    });
  }
  // The fixed 128 keeps the hero at the same height whether the question shows or not.
  auto lowerBox = mk<tk::SizedBox>(-1, 128, mk<tk::Padding>(tk::EdgeInsets::only(8, 12, 8, 4), lower));
  return mk<tk::Padding>(tk::EdgeInsets::all(8), mk<tk::Column>(tk::Views{tk::Expanded(hero), lowerBox}));
}

}  // namespace

ViewPtr LiveStatusCard::build(tk::BuildContext& ctx) const {
  // Everything inside stands on the card's level.
  const tessel::SurfaceLevel level = isDark(ctx) ? tessel::SurfaceLevel::block : tessel::SurfaceLevel::card;
  if (status.id.has_value() || !status.core()) return mk<tessel::SurfaceScope>(level, cardOf(*this, ctx));
  // A live core card follows the core's stop reason.
  const LiveStatusCard card = *this;
  // The builder holds its own copy of the card, since it can run again long after this build() has
  // returned.
  return mk<tessel::SurfaceScope>(level, mk<tk::Consumer>([card](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
    (void)ref.watch(coreStopReasonProvider);
    return cardOf(card, c);
  }));
}


// ---- the deck

namespace {

// One card to draw in the present frame. A leaving entry is no longer in the statuses and stays
// just for the length of the reflow.
struct LayoutEntry {
  bool leaving;
  DeckSlot slot;
  LiveStatus status;
};

// Holds the deck's place and its animations. position_ is the moving index of the front card and
// front_ the whole number it settles on. Neither is wrapped to the number of cards; deckSlotOf()
// and fmod1() do that on use.
class DeckState final : public tk::TickerProviderState<LiveStatusDeck> {
 public:
  void initState() override {
    // Unbounded, as stepping on past the last card or back before the first takes the value beyond
    // the list, below zero too.
    position_ = tk::AnimationController::unbounded(this, 0);
    reflow_ = std::make_unique<tk::AnimationController>(this, kMove);
    asking_ = std::make_unique<tk::AnimationController>(this, kAsk);
    askEased_ = std::make_unique<tk::CurvedAnimation>(asking_.get(), tk::curves::easeOut);
    reflowCurve_ = std::make_shared<tk::Cubic>(0.2, 0.9, 0.25, 1.0);
    focus_ = std::make_unique<tk::FocusNode>();
  }
  void dispose() override {
    *alive_ = false;
    position_->dispose();
    reflow_->dispose();
    // The eased animation is built on asking_, so it goes before asking_ is disposed.
    askEased_.reset();
    asking_->dispose();
    tk::TickerProviderState<LiveStatusDeck>::dispose();
  }

  ViewPtr build(tk::BuildContext&) override {
    auto* self = this;
    return mk<tk::Consumer>([self](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      // A given list, as for the preview, is shown as it is; without one the live statuses are
      // watched and a change builds the deck again.
      const QList<LiveStatus> statuses = self->view().statuses ? *self->view().statuses : watchLiveStatuses(ref);
      // Must come before stack(), which reads the statuses, the front and the question that
      // follow() brings up to date.
      self->follow(ctx, statuses);
      return self->stack(ctx);
    });
  }

 private:
  bool still(tk::BuildContext& ctx) const { return tk::MediaQuery::disableAnimationsOf(ctx); }
  double reflowT() const { return reflowCurve_->transform(reflow_->value()); }

  // Works out each card's slot for this moment. Without a reflow that is just deckSlotOf(); during
  // one the cards move from the slots kept by startReflow() to their new ones. If B leaves A, B, C
  // with A in front, C goes from depth 2 to 1 and passes 1.5 halfway.
  std::vector<LayoutEntry> layout() const {
    std::vector<LayoutEntry> out;
    const double t = reflowT(), p = position_->value();
    const int n = int(statuses_.size());
    for (int i = 0; i < n; ++i) {
      DeckSlot target = deckSlotOf(i - p, n);
      if (reflowFrom_) {
        DeckSlot from = target;
        // A card that was not there before starts in its own new place with opacity 0, so it fades
        // in without moving.
        from.pose.opacity = 0;
        if (auto it = reflowFrom_->find(statuses_[i].key()); it != reflowFrom_->end()) from = it->second;
        target = lerpSlot(from, target, t);
      }
      out.push_back({false, target, statuses_[i]});
    }
    for (const auto& [from, status] : leaving_) {
      // A card that leaves from behind fades where it stands; one that leaves from the front goes
      // out forwards through the pose at depth -1.
      DeckSlot to = from.depth >= 0.5 ? DeckSlot{from.depth, from.pose} : DeckSlot{-1, deckPoseAt(-1)};
      if (from.depth >= 0.5) to.pose.opacity = 0;
      out.push_back({true, lerpSlot(from, to, t), status});
    }
    return out;
  }

  // Runs in every build, so it changes members directly and does not call setState().
  void follow(tk::BuildContext& ctx, const QList<LiveStatus>& next) {
    auto sameKeys = [](const QList<LiveStatus>& a, const QList<LiveStatus>& b) {
      if (a.size() != b.size()) return false;
      for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].key() != b[i].key()) return false;
      return true;
    };
    // Must run before statuses_ is replaced, because startReflow() reads the old cards' slots
    // through layout(). The first list, an empty one and one with the same keys in the same order
    // start no reflow, nor does anything when animations are off.
    if (!statuses_.isEmpty() && !next.isEmpty() && !sameKeys(statuses_, next) && !still(ctx)) startReflow(next);
    statuses_ = next;
    if (next.isEmpty()) {
      close();
      return;
    }
    // Drops an open question when its status is gone or no longer needs one, for example when a
    // download became ready while the user was asked about stopping it.
    if (askingKey_) {
      bool offered = false;
      for (const LiveStatus& s : next) offered = offered || (s.key() == *askingKey_ && deckConfirmOf(s) != DeckConfirm::none);
      if (!offered) {
        askingKey_.reset();
        asking_->setValue(0);
      }
    }
    const int n = int(next.size());
    int a = -1;
    for (int i = 0; i < n && frontKey_; ++i)
      if (next[i].key() == *frontKey_) a = i;
    // If the front card is still listed it stays in front at its new index. Otherwise the same
    // place is kept, wrapped to the new count: front_ = 2 with two cards left gives 0.
    if (a < 0) a = int(fmod1(front_, n));
    frontKey_ = next[a].key();
    const int oldCount = count_;
    count_ = n;
    // Leaves position_ alone during a drag, and also when the front card and the count are the
    // same, so a mere change of content does not cut a running move short. After a change of count
    // the wrapped index means something else: 4 is card 1 of three, but card 0 of two.
    if (dragging_ || (a == int(fmod1(front_, n)) && oldCount == n)) return;
    front_ = a;
    position_->setValue(a);
  }

  // Records where the cards stand right now, in the middle of an earlier reflow too, so a second
  // change goes on from there without a jump. Cards already leaving stay so unless their key is
  // back in `next`.
  void startReflow(const QList<LiveStatus>& next) {
    std::map<QString, DeckSlot> from;
    std::vector<std::pair<DeckSlot, LiveStatus>> leaving;
    for (const LayoutEntry& e : layout()) {
      from[e.status.key()] = e.slot;
      bool kept = false;
      for (const LiveStatus& s : next) kept = kept || s.key() == e.status.key();
      if (!kept) leaving.push_back({e.slot, e.status});
    }
    reflowFrom_ = std::move(from);
    leaving_ = std::move(leaving);
    auto* self = this;
    auto done = reflow_->forward(0);
    done.onSettled([self, done] {
      // layout() needs the old slots for as long as the reflow runs, so they go only after a run
      // that settled without an error and with a true result.
      if (!done.hasError() && done.get() && self->mounted()) self->setState([self] {
        self->reflowFrom_.reset();
        self->leaving_.clear();
      });
    });
  }

  // `target` is deliberately not wrapped: from card 2 of three the next target is 3, which moves
  // one step on instead of running back to 0.
  void settle(int target) {
    if (statuses_.isEmpty()) return;
    const int n = int(statuses_.size());
    // A single card returns to its place whatever step was asked for.
    if (n < 2) target = 0;
    front_ = target;
    // Keeps the key in step with front_, or the next follow() would bring the old card back to the
    // front.
    frontKey_ = statuses_[int(fmod1(target, n))].key();
    if (still(context())) position_->setValue(target);
    else position_->animateTo(target, kMove, reflowCurve_);
    setState();
  }
  void step(int delta) { settle(front_ + delta); }

  // The rebuild gives the card with this key the ask animation and takes the drag handlers off the
  // deck.
  void ask(const QString& key) {
    setState([&] { askingKey_ = key; });
    if (still(context())) asking_->setValue(1);
    else asking_->forward();
  }
  void unask() {
    setState();
    auto* self = this;
    if (still(context())) {
      asking_->setValue(0);
      askingKey_.reset();
      return;
    }
    auto back = asking_->reverse();
    // The key stays until the fade has ended, as the card needs the animation for that long. The
    // test for 0 keeps the key if the question was raised again on the way back.
    back.onSettled([self] {
      if (self->mounted() && self->asking_->value() == 0 && self->askingKey_) self->setState([self] { self->askingKey_.reset(); });
    });
  }

  void close() {
    if (closing_) return;
    closing_ = true;
    auto* self = this;
    std::weak_ptr<bool> alive = alive_;
    // close() is reached from a build, where the navigator must not be changed, so it waits for
    // the end of the frame. closing_ stays set, and repeated empty lists ask for this once.
    tk::Scheduler::instance().addPostFrameCallback([self, alive](tk::Duration) {
      if (alive.expired() || !*alive.lock()) return;
      tk::ModalRoute* route = tk::ModalRoute::of(self->context());
      if (!route || !route->isActive() || !route->navigator()) return;
      // With another route on top, such as a module's consent page, a pop would close that one, so
      // the deck's own route is taken out from below.
      if (route->isCurrent()) route->navigator()->pop();
      else route->navigator()->removeRoute(route);
    });
  }

  bool mounted() const { return alive_ && *alive_; }

  // An inert card is one that is leaving; it gets neither the question nor its callbacks.
  ViewPtr card(tk::BuildContext&, const LiveStatus& status, bool inert) {
    auto c = mk<LiveStatusCard>(status);
    const bool mine = !inert && askingKey_ && *askingKey_ == status.key();
    c->askAnimation = mine ? askEased_.get() : nullptr;
    // False while the animation runs backwards, which gives the presses back to the plain layer at
    // once.
    c->asking = mine && (asking_->status() == tk::AnimationStatus::forward || asking_->status() == tk::AnimationStatus::completed);
    if (!inert) {
      auto* self = this;
      const QString key = status.key();
      c->onAsk = [self, key] { self->ask(key); };
      c->onUnask = [self] { self->unask(); };
    }
    return c;
  }

  // Wraps a card for its slot: shadow, raster image, transform and opacity. All cards are laid out
  // in the front rectangle and only painted elsewhere.
  ViewPtr placed(tk::BuildContext& ctx, const LayoutEntry& e, const ViewPtr& built) {
    const tk::Rect front = view().frontRect;
    tk::ShapeDecoration bg;
    bg.color = levelColor(ctx);
    bg.shape = tessel::AppShape::all(34);
    const tk::Color shadow = schemeOf(ctx).shadow;
    if (e.slot.depth >= 0.5) bg.shadows = {{shadow.withOpacity(0.08), {0, 6}, 18}};
    else bg.shadows = {{shadow.withOpacity(0.16), {0, 16}, 40}, {shadow.withOpacity(0.06), {0, 2}, 6}};
    auto raster = mk<LeaningRaster>(!e.slot.pose.flat(), e.status, built ? built : card(ctx, e.status, e.leaving));
    auto body = mk<tk::RepaintBoundary>(mk<tk::ShapeDecoratedBox>(bg, raster));
    // The key lets a card keep its state when the paint order changes. A leaving card has a
    // different one, so it cannot clash with a listed card of the same status.
    body->key = tk::valueKey(e.leaving ? leavingKey(e.status) : e.status.key());
    // Only a card within half a step of the front takes pointers, so a press on a card behind does
    // nothing.
    const bool interactive = !e.leaving && std::abs(e.slot.depth) < 0.5;
    auto t = mk<tk::Transform>(deckTransformOf(e.slot.pose), mk<tk::IgnorePointer>(body, !interactive));
    auto o = mk<tk::Opacity>(std::clamp(e.slot.pose.opacity, 0.0, 1.0), t);
    return tk::Positioned({.left = front.left, .top = front.top, .width = front.width(), .height = front.height()}, o);
  }

  ViewPtr stack(tk::BuildContext& ctx) {
    auto* self = this;
    // Made once and kept, so the builder below sees the same listenable in each build.
    if (!ticks_) ticks_ = std::make_unique<MergedListenable>(std::vector<tk::Listenable*>{position_.get(), reflow_.get()});
    tk::Listenable* ticks = ticks_.get();
    // The cards are made once per build; a tick of the position or the reflow only places them.
    auto built = std::make_shared<std::map<QString, ViewPtr>>();
    for (const LiveStatus& s : statuses_) (*built)[s.key()] = card(ctx, s, false);
    for (const auto& [from, s] : leaving_) (*built)[leavingKey(s)] = card(ctx, s, true);
    auto painted = mk<tk::ListenableBuilder>(ticks, [self, built](tk::BuildContext& c, const ViewPtr&) -> ViewPtr {
      std::vector<LayoutEntry> entries = self->layout();
      // Deepest first, so the front card is painted last, on top. The stable sort keeps layout()'s
      // order at equal depth.
      std::stable_sort(entries.begin(), entries.end(), [](const LayoutEntry& a, const LayoutEntry& b) { return a.slot.depth > b.slot.depth; });
      tk::Views cards;
      for (const LayoutEntry& e : entries) {
        // The poses at both limits have opacity 0, so leaving these cards out changes nothing on
        // screen: of five cards at rest, those at depths 3 and 4 are not placed.
        if (e.slot.depth <= -1 || e.slot.depth >= 3) continue;
        const auto it = built->find(e.leaving ? leavingKey(e.status) : e.status.key());
        cards.push_back(self->placed(c, e, it != built->end() ? it->second : ViewPtr()));
      }
      return mk<tk::Stack>(cards);
    });
    auto gestures = mk<tk::GestureDetector>(painted);
    // While a question is open the deck cannot be dragged, so the card it belongs to stays in
    // front.
    if (!askingKey_) {
      gestures->onVerticalDragStart = [self](const tk::DragStartDetails&) { self->dragStart(); };
      gestures->onVerticalDragUpdate = [self](const tk::DragUpdateDetails& d) { self->dragUpdate(d.delta.dy); };
      gestures->onVerticalDragEnd = [self](const tk::DragEndDetails& d) { self->dragEnd(d.velocity.dy); };
      gestures->onVerticalDragCancel = [self] { self->dragEnd(0); };
    }
    auto wheel = mk<tk::Listener>(gestures);
    wheel->onPointerSignal = [self](const tk::PointerEvent& e) { self->wheel(e); };
    auto focus = mk<tk::Focus>(wheel, focus_.get());
    focus->autofocus = true;
    focus->onKeyEvent = [self](tk::FocusNode&, const tk::KeyEvent& k) { return self->key(k); };
    tk::SemanticsConfiguration sc;
    sc.isSemanticBoundary = true;
    if (statuses_.size() >= 2) {
      const AppLocalizations& l10n = *tk::Localizations::of<AppLocalizations>(ctx);
      // Counts from one: front_ = 4 with three cards is announced as position 2 of 3.
      sc.value = l10n.liveStatusPosition(int(fmod1(front_, statuses_.size())) + 1, int(statuses_.size()));
    }
    return mk<tk::Semantics>(sc, focus);
  }

  void dragStart() {
    position_->stop();
    dragging_ = true;
    // The drag counts from the card last settled on, not from where a stopped move left position_.
    dragStart_ = front_;
    dragOffset_ = 0;
  }
  void dragUpdate(double dy) {
    dragOffset_ += dy;
    // 220 of drag make one whole step, so 110 downwards shows the deck halfway to the next card. A
    // single card follows at 0.3 of that, which feels like resistance.
    const double x = dragStart_ + dragOffset_ / 220;
    position_->setValue(statuses_.size() < 2 ? 0.3 * x : x);
  }
  // Moves on by one card at most, after 60 of drag or a fling faster than 700; anything less
  // returns to the start. The downward test comes first, so a drag of 80 with an upward fling
  // still goes to the next card. A cancelled drag arrives here with speed 0.
  void dragEnd(double v) {
    if (!dragging_) return;
    dragging_ = false;
    int target = dragStart_;
    if (dragOffset_ > 60 || v > 700) target = dragStart_ + 1;
    else if (dragOffset_ < -60 || v < -700) target = dragStart_ - 1;
    settle(target);
  }
  // Only one handler takes a wheel event: the deck asks the signal resolver for it.
  void wheel(const tk::PointerEvent& e) {
    if (e.type != tk::PointerEventType::scroll || askingKey_) return;
    std::weak_ptr<bool> alive = alive_;
    tk::GestureBinding::instance().signalResolver.registerHandler(e, [this, alive](const tk::PointerEvent& ev) {
      if (!alive.expired() && *alive.lock()) onWheel(ev);
    });
  }
  void onWheel(const tk::PointerEvent& e) {
    // Tested again because the resolver may call later than the event was registered, with a
    // question opened in between.
    if (askingKey_) return;
    // A wheel or touchpad sends many events for one movement, so a step blocks further ones for
    // 350 ms. The time counts from the last accepted event: of events at 0, 100, 200 and 360 ms,
    // the first and the last step.
    if (lastWheel_ && e.timeStamp - *lastWheel_ < tk::ms(350)) return;
    if (std::abs(e.scrollDelta.dy) < 1) return;
    lastWheel_ = e.timeStamp;
    step(e.scrollDelta.dy > 0 ? 1 : -1);
  }
  tk::KeyEventResult key(const tk::KeyEvent& k) {
    // Keys are passed on as ignored while a question is open. Repeats count, so a held arrow keeps
    // turning the deck.
    if (askingKey_ || !k.isDownOrRepeat()) return tk::KeyEventResult::ignored;
    if (k.key == Qt::Key_Down) step(1);
    else if (k.key == Qt::Key_Up) step(-1);
    else return tk::KeyEventResult::ignored;
    return tk::KeyEventResult::handled;
  }

  static QString leavingKey(const LiveStatus& s) { return s.key() + QStringLiteral("#leaving"); }

  std::unique_ptr<tk::AnimationController> position_, reflow_, asking_;
  std::unique_ptr<tk::CurvedAnimation> askEased_;
  std::shared_ptr<tk::Cubic> reflowCurve_;
  // Points to position_ and reflow_, so it is declared after them and destroyed before them.
  std::unique_ptr<tk::Listenable> ticks_;
  std::unique_ptr<tk::FocusNode> focus_;
  QList<LiveStatus> statuses_;
  int count_ = 0;
  std::optional<QString> frontKey_;
  int front_ = 0;
  std::optional<QString> askingKey_;
  int dragStart_ = 0;
  double dragOffset_ = 0;
  bool dragging_ = false;
  bool closing_ = false;
  std::optional<tk::Duration> lastWheel_;
  std::optional<std::map<QString, DeckSlot>> reflowFrom_;
  std::vector<std::pair<DeckSlot, LiveStatus>> leaving_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The route around the deck. It keeps the anchor and the optional fixed statuses, and leaves the
// barrier and the transition to motion_.
class LiveStatusRoute final : public tk::PopupRoute {
 public:
  LiveStatusRoute(tk::Rect anchor, tk::Color barrier, QString label, std::optional<QList<LiveStatus>> statuses)
      : anchor(anchor), statuses(std::move(statuses)) {
    barrierDismissible = true;
    barrierColor = barrier;
    barrierLabel = std::move(label);
    transitionDuration = tessel::AlertMotion::kDuration;
  }
  ~LiveStatusRoute() override { motion_.dispose(); }
  ViewPtr buildPage(tk::BuildContext&, tk::Animation*, tk::Animation*) override {
    const tk::Rect a = anchor;
    auto st = statuses;
    // The layout builder finds the front rectangle again when the available size changes, so the
    // deck stays in place as the window is resized.
    return mk<tk::LayoutBuilder>([a, st](tk::BuildContext& ctx, const tk::BoxConstraints& c) -> ViewPtr {
      const tk::Size size = c.biggest();
      const tk::Rect front = deckFrontOf(isMobile(ctx), size, tk::MediaQuery::of(ctx).padding, a);
      return mk<LiveStatusDeck>(front, st);
    });
  }
  ViewPtr buildTransitions(tk::BuildContext&, tk::Animation*, tk::Animation*, ViewPtr child) override {
    const tk::Rect a = anchor;
    return motion_.buildTransitions(std::move(child), [a](tk::BuildContext& ctx, tk::Size s) {
      const tk::Rect f = deckFrontOf(isMobile(ctx), s, tk::MediaQuery::of(ctx).padding, a);
      const double cx = (f.left + f.right) / 2, cy = (f.top + f.bottom) / 2;
      // Turns the front card's centre into an alignment from -1 to 1: a centre at 750 in a width
      // of 1000 gives 0.5.
      return tk::Alignment(cx / s.width * 2 - 1, cy / s.height * 2 - 1);
    });
  }
  ViewPtr buildModalBarrier() override {
    auto* self = this;
    return motion_.buildBarrier(barrierDismissible, barrierLabel, barrierColor, offstage(), [self] { self->dismissFromBarrier(); });
  }
  void dispose() override {
    motion_.dispose();
    PopupRoute::dispose();
  }
  tk::Rect anchor;
  std::optional<QList<LiveStatus>> statuses;

 private:
  tessel::AlertMotion motion_{*this};
};

}  // namespace

std::unique_ptr<tk::StateBase> LiveStatusDeck::createState() const { return std::make_unique<DeckState>(); }

// Without `statuses` the deck follows the live ones. Does nothing when the context has no
// navigator.
void showLiveStatusPopup(tk::BuildContext& ctx, tk::Rect anchor, std::optional<QList<LiveStatus>> statuses) {
  tk::NavigatorState* nav = tk::Navigator::of(ctx);
  if (!nav) return;
  const tk::Color scrim = X::alertScrim(schemeOf(ctx));
  nav->push(std::make_shared<LiveStatusRoute>(anchor, scrim, tessel::uiLocalizationsOf(ctx).close(), std::move(statuses)));
}

void showLiveStatusPreview(tk::BuildContext& ctx) {
  const tk::Size size = tk::MediaQuery::sizeOf(ctx);
  const double top = tk::MediaQuery::of(ctx).padding.top + 8;
  // Stands in for the indicator with a 44 square, 16 from the right edge and 8 below the top safe
  // area. With no top padding its bottom is at 52, which puts the desktop card at 108 if the
  // window is tall enough.
  showLiveStatusPopup(ctx, tk::Rect::fromLTWH(size.width - 60, top, 44, 44), liveStatusPreviewSamples());
}

}  // namespace ks::views
