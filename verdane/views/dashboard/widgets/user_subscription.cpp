/*
 * Turns the subscription record into figures, tones and a list of actions, and draws them in a
 * card that loads its own data and runs those actions. The free functions hold the rules and touch
 * no interface; content() calls them again on every build with the watched record. Loading and the
 * longer actions are coroutines that can outlast the card, so they carry a weak pointer to alive_
 * and test it before touching the card after a wait. Calls to the shop go through the ports read
 * from subscriptionPortsProvider.
 */
#include "verdane/views/dashboard/widgets/user_subscription.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "platform/base/logger.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/controls/tonal_button.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/overflow_box.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/display.h"
#include "verdane/common/account/shop.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/model_utils.h"
#include "platform/base/errors.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/action_view.h"
#include "verdane/providers/setup_params.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/proxy_selector.h"
#include "verdane/widgets/closable_dialog.h"
#include "verdane/widgets/plan_detail_fetch.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/small_shared.h"

#include <algorithm>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using namespace tessel;

// The time is passed in, so the result depends on the arguments alone. With 30 of 100 bytes used
// the ratio is 0.3; with 120 of 100 it is held at 1.
SubscriptionFigures subscriptionFiguresOf(const std::optional<SubscribeInfo>& info, const QDateTime& now) {
  SubscriptionFigures f;
  if (info) f.planId = info->plan.id;
  // A plan id of 0 counts as no plan, just like a missing one.
  f.hasPlan = f.planId && *f.planId != 0;
  const auto [total, used] = account::subscriptionTrafficBytes(info);
  f.total = total;
  f.used = used;
  // A total below 1 gives 0 rather than a division by zero.
  f.ratio = total >= 1 ? std::clamp(double(used) / double(total), 0.0, 1.0) : 0.0;
  // The plan id is filled from info, so testing hasPlan first keeps info from being dereferenced
  // while empty. An expiry of 0 counts as none.
  f.hasExpiry = f.hasPlan && info->expiredAt && *info->expiredAt != 0;
  if (f.hasExpiry) {
    const qint64 ms = now.msecsTo(dateTimeFromUnixEpoch(*info->expiredAt));
    // Truncation shapes both flags: 7 days and 23 hours left gives 7, still soon, and an expiry 5
    // hours past gives 0, also soon. Only a full 24 hours past gives -1 and sets expired, so the
    // two flags are never set together.
    f.days = ms / 86'400'000;  // truncated toward zero
    f.expiringSoon = f.days >= 0 && f.days <= 7;
    f.expired = f.days < 0;
  }
  return f;
}

// The limits are strict: exactly 0.9 is still a warning and exactly 0.7 is still normal.
SubscriptionTone subscriptionTrafficTone(double ratio) {
  if (ratio > 0.9) return SubscriptionTone::error;
  if (ratio > 0.7) return SubscriptionTone::warning;
  return SubscriptionTone::normal;
}

// Having no plan counts as an error too, while a plan without an expiry date stays normal.
SubscriptionTone subscriptionExpiryTone(const SubscriptionFigures& f) {
  return f.expiringSoon || f.expired || !f.hasPlan ? SubscriptionTone::error : SubscriptionTone::normal;
}

bool subscriptionResetLineShown(const SubscriptionFigures& f, const std::optional<SubscribeInfo>& info,
                                DashboardDensity density) {
  // The caller dereferences resetDay when this returns true, so the tests of info and resetDay
  // must stay. A plan about to expire or already expired hides the line.
  return density == DashboardDensity::mobile && f.hasExpiry && info && info->resetDay && !f.expiringSoon && !f.expired;
}

std::vector<SubscriptionAction> subscriptionActionsOf(const SubscriptionFigures& f,
                                                          const std::optional<SubscribeInfo>& info, bool storeShown) {
  using K = SubscriptionActionKind;
  // The order matters: the card shows the first entry as its button and puts the rest in a menu.
  // With 3 days left, low traffic, a new period allowed and the store shown, the list is renew,
  // reset traffic, next period. Without a plan it is buy alone, or empty when the store is hidden.
  std::vector<SubscriptionAction> out;
  const bool renewOrBuy = storeShown && (!f.hasPlan || (f.hasExpiry && (f.expiringSoon || f.days < 0)));
  if (renewOrBuy) {
    if (!f.hasPlan) out.push_back({K::buy, false});
    else out.push_back({K::renew, f.expired || f.expiringSoon});
  }
  const bool lowTraffic = account::shouldShowResetTrafficButton(info);
  if (lowTraffic && f.hasPlan) out.push_back({K::resetTraffic, false});
  // The next period is offered on top of the low traffic test only if the record allows it and the
  // store is shown.
  if (info && info->allowNewPeriod && storeShown && f.hasPlan && lowTraffic) out.push_back({K::nextPeriod, false});
  return out;
}

namespace {
AccountServices* accountServicesOf(sc::Container& c) {
  // A read that throws and a panel of another type both end as null, so the callers have one case
  // to test. They turn it into a StateError, which reaches whoever awaits the task.
  try {
    return dynamic_cast<AccountServices*>(c.read(accountPanelProvider));
  } catch (...) {
    return nullptr;
  }
}
QCoro::Task<void> panelStartNextPeriod(sc::Container& c) {
  AccountServices* services = accountServicesOf(c);
  if (!services) throw StateError(QStringLiteral("no account panel"));
  auto run = services->shop().startNextSubscriptionPeriod();
  co_await std::move(run);
}
QCoro::Task<PlanDetail> panelPlanDetail(sc::Container& c, int64_t planId) {
  AccountServices* services = accountServicesOf(c);
  if (!services) throw StateError(QStringLiteral("no account panel"));
  auto fetch = services->shop().fetchPlanDetail(planId);
  co_return co_await std::move(fetch);
}
}  // namespace

// The ports are plain functions that get the container with each call, so the set holds no state
// and the ref is not needed.
SubscriptionPortsPtr defaultSubscriptionPorts(sc::Ref) {
  auto ports = std::make_shared<SubscriptionPorts>();
  ports->startNextPeriod = &panelStartNextPeriod;
  ports->fetchPlanDetail = &panelPlanDetail;
  return ports;
}

QString nextPeriodFailureText(const AppLocalizations& l, const QString& error) {
  // The kinds are looked for before "Exception: " goes, which would cut "SocketException: ".
  if (error.contains(QLatin1String("TimeoutException"))) return l.networkConnectionTimeout();
  if (error.contains(QLatin1String("SocketException"))) return l.networkConnectionFailed();
  QString text = QString(error).replace(QStringLiteral("Exception: "), QString()).trimmed();
  const QString failed = l.advanceNextPeriodFailed();
  // The error may already open with the localized failure words. If those are F, then "Exception:
  // F: quota left" becomes "quota left", while a text that has F without the colon stays whole.
  if (text.startsWith(failed + QStringLiteral(":"))) text = text.mid(failed.size() + 1).trimmed();
  return text;
}

namespace {

using widgets::ClosableDialog;
using widgets::DialogCloser;

const GlyphPtr& personGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphCircle>(12, 8, 4, GlyphRole::body),
      std::make_shared<GlyphPath>("M4.5 20 C4.5 16.4 7.9 14 12 14 C16.1 14 19.5 16.4 19.5 20")});
  return g;
}
const GlyphPtr& refreshGlyph() {
  // The arc starts at -63 degrees and sweeps 288, which leaves a 72 degree gap at the top; the
  // arrow head sits by the arc's start.
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphArc>(12, 12, 7.5, -M_PI * 0.35, M_PI * 1.6),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{14.5, 3.5}, {18.5, 5.2}, {17, 9.2}}, false)});
  return g;
}
const GlyphPtr& plusGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{12, 5}, {12, 19}}, false),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{5, 12}, {19, 12}}, false)});
  return g;
}
// Two circular arrows.
const GlyphPtr& renewGlyph() {
  // The second arc is the first turned by half a circle, and each point of the second arrow head
  // is 24 minus the matching point of the first: (17.5, 3.8) gives (6.5, 20.2). Change both halves
  // together.
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphArc>(12, 12, 7.5, M_PI * 1.1, M_PI * 0.75),
      std::make_shared<GlyphArc>(12, 12, 7.5, M_PI * 0.1, M_PI * 0.75),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{17.5, 3.8}, {19.5, 7.8}, {15.4, 8.6}}, false),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{6.5, 20.2}, {4.5, 16.2}, {8.6, 15.4}}, false)});
  return g;
}

const GlyphPtr& moreGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphCircle>(12, 5.5, 1.6, GlyphRole::line, true), std::make_shared<GlyphCircle>(12, 12, 1.6, GlyphRole::line, true),
      std::make_shared<GlyphCircle>(12, 18.5, 1.6, GlyphRole::line, true)});
  return g;
}

// The further actions in a popup menu over the button's end.
class MoreActions : public tk::StatelessView {
 public:
  explicit MoreActions(std::vector<PopupMenuItemPtr> items) : items(std::move(items)) {}
  std::vector<PopupMenuItemPtr> items;
  ViewPtr build(tk::BuildContext& ctx) const override {
    // A local copy lets the popup builder capture the items themselves and not this, as it runs
    // later, when the menu opens.
    auto items = this->items;
    const QString more = dashboardL10n(ctx).more();
    return mk<PopupAnchor>(
        [more](std::function<void()> open) -> ViewPtr { return mk<DashboardIconButton>(moreGlyph(), more, tk::Fn<void()>(std::move(open))); },
        [items](tk::BuildContext&) -> ViewPtr { return mk<PopupMenu>(items); }, PopupPlacement::overAnchorEnd);
  }
};

tk::Color toneColor(tk::BuildContext& ctx, SubscriptionTone tone, const tk::TextStyle& normal) {
  const auto& scheme = *Theme::of(ctx)->colorScheme();
  switch (tone) {
    case SubscriptionTone::error: return scheme.error;
    case SubscriptionTone::warning: return DashboardColors::of(ctx).warning;
    // A style may carry no colour, in which case the scheme's text colour is used.
    default: return normal.color.value_or(scheme.onSurface);
  }
}

// Keeps a text to a single line and cuts it with an ellipsis, so a long label or figure cannot
// change the card's height.
ViewPtr oneLine(const QString& text, const tk::TextStyle& style, tk::TextAlign align = tk::TextAlign::start) {
  auto t = mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  t->textAlign = align;
  return t;
}

// One labelled figure.
ViewPtr fact(tk::BuildContext& ctx, const QString& label, ViewPtr value, bool alignEnd) {
  auto labelText = oneLine(label, DashboardText::label(ctx), alignEnd ? tk::TextAlign::end : tk::TextAlign::start);
  auto col = mk<tk::Column>(tk::Views{labelText, mk<tk::SizedBox>(-1, 2), std::move(value)});
  col->crossAxisAlignment = alignEnd ? tk::CrossAxisAlignment::end : tk::CrossAxisAlignment::start;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

QString actionLabel(const AppLocalizations& l, SubscriptionActionKind k) {
  switch (k) {
    case SubscriptionActionKind::buy: return l.buyPlan();
    case SubscriptionActionKind::renew: return l.renewPlan();
    case SubscriptionActionKind::resetTraffic: return l.resetTraffic();
    case SubscriptionActionKind::nextPeriod: return l.advanceNextPeriod();
  }
  // Every named kind returns above; this covers only a value outside the enum.
  return {};
}

const GlyphPtr& actionGlyph(SubscriptionActionKind k) {
  switch (k) {
    case SubscriptionActionKind::buy: return plusGlyph();
    case SubscriptionActionKind::resetTraffic: return refreshGlyph();
    // Renew and next period share the two circular arrows.
    default: return renewGlyph();
  }
}

// One header action: a 24-high stadium in the primary (or, urgent, the error) container colours.
class ActionPill : public tk::StatelessView {
 public:
  ActionPill(SubscriptionAction action, QString label, tk::Fn<void()> onTap)
      : action(action), label(std::move(label)), onTap(std::move(onTap)) {}
  SubscriptionAction action;
  QString label;
  tk::Fn<void()> onTap;
  // Set by the card after construction. It only swaps the icon; the card makes the pill inert by
  // passing an empty onTap.
  bool busy = false;
  ViewPtr build(tk::BuildContext& ctx) const override {
    const auto& scheme = *Theme::of(ctx)->colorScheme();
    const tk::Color bg = action.urgent ? scheme.errorContainer : scheme.primaryContainer;
    const tk::Color fg = action.urgent ? scheme.onErrorContainer : scheme.onPrimaryContainer;
    ViewPtr icon;
    // The spinner has the glyph's size, 14, so the pill keeps its width when it turns busy.
    if (busy) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 14;
      spinner->color = fg;
      icon = spinner;
    } else {
      auto glyph = mk<GlyphIcon>(actionGlyph(action.kind));
      glyph->size = 14;
      glyph->color = fg;
      icon = glyph;
    }
    tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::caption1, true);
    style.color = fg;
    auto text = mk<tk::Text>(label, style);
    text->maxLines = 1;
    text->softWrap = false;
    auto row = mk<tk::Row>(tk::Views{icon, mk<tk::SizedBox>(6, -1), text});
    row->mainAxisSize = tk::MainAxisSize::min;
    auto block = mk<DashboardBlock>(mk<tk::SizedBox>(-1, 24, mk<tk::Center>(row)));
    // Half of the 24 height, which makes the ends full half circles.
    block->radius = 12;
    block->color = bg;
    block->padding = tk::EdgeInsets::symmetric(10, 0);
    block->onTap = onTap;
    block->semanticLabel = label;
    return block;
  }
};

// Shows one of three things: a loading row, an error row or the figures. loading_ and error_
// choose between them, and the figures themselves are not kept here but watched from the
// providers. Writes to those two fields after the start go through setLoading.
class SubscriptionCardState : public widgets::SafeSetStateMixin<tk::State<UserSubscriptionCard>> {
 public:
  void didChangeDependencies() override {
    // This can be called again whenever something the card depends on changes, so the flag keeps
    // the listener and the first load from being started twice.
    if (started_) return;
    started_ = true;
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) {
      loading_ = false;
      return;
    }
    sub_ = container_->listen(subscribeInfoProvider, [this](const auto&, const std::optional<SubscribeInfo>& next) {
      // An emptied record is ignored; only a new record is passed on for a status sync.
      if (next && mounted()) updateSubscriptionStatus();
    });
    rt::spawn(loadDataIfNeeded(container_, alive_, this), QStringLiteral("subscription card load"));
  }
  void dispose() override {
    // The listener goes first, then the only owning pointer. From here every weak copy held by a
    // coroutine, a retry button or a post-frame callback reports expired, which is how they learn
    // that the card is gone.
    sub_ = {};
    alive_.reset();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    // Loading wins over an error, so a retry replaces the error row with the spinner.
    if (loading_) return loadingRow(ctx);
    if (error_) return errorRow(ctx);
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) { return content(c, ref); });
  }

 private:
  static bool signedIn(sc::Container* c) {
    AccountPanel* p = c->read(accountPanelProvider);
    // No panel counts as signed out.
    return p && p->signedIn();
  }
  static bool isSessionError(sc::Container* c, const std::exception_ptr& e) {
    AccountPanel* p = c->read(accountPanelProvider);
    return p && p->isSessionInvalid(e);
  }
  // After the current frame, while still mounted.
  void later(std::function<void(SubscriptionCardState*)> fn) {
    std::weak_ptr<int> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback(
        [this, alive, fn](tk::Duration) {
          // alive is tested first because mounted() is a call on the card itself, which may have
          // been destroyed by then.
          if (!alive.expired() && mounted()) fn(this);
        },
        true);
  }
  // At once (an unchanged state rebuilds nothing), or after the current frame; never once the
  // card has left the screen.
  void setLoading(bool loading, std::optional<QString> error, bool now = true) {
    // Only an immediate change can be compared here; before a deferred one runs, the state may
    // still change.
    if (now && loading_ == loading && error_ == error) return;
    safeSetState(
        [this, loading, error] {
          loading_ = loading;
          error_ = error;
        },
        now);
  }

  void updateSubscriptionStatus() {
    sc::Container* c = container_;
    later([c](SubscriptionCardState*) {
      // The record is read when the callback runs, not when it was queued, so the sync sees the
      // newest one. A failed sync is dropped and leaves the card as it is.
      const std::optional<SubscribeInfo> info = c->read(subscribeInfoProvider);
      if (!info) return;
      try {
        syncSubscriptionStatus(*c, *info);
      } catch (...) {
      }
    });
  }

  // Takes one of three routes. Signed out, it just ends the loading row. With neither user nor
  // subscription data held, it fetches with the loading row showing. With either held, it shows
  // that at once and refreshes silently behind it.
  static QCoro::Task<void> loadDataIfNeeded(sc::Container* c, std::weak_ptr<int> alive, SubscriptionCardState* self) {
    if (!signedIn(c)) {
      self->setLoading(false, std::nullopt);
      co_return;
    }
    if (!c->read(userInfoProvider) && !c->read(subscribeInfoProvider)) {
      auto t = fetchData(c, alive, self, false);
      co_await std::move(t);
      co_return;
    }
    self->setLoading(false, std::nullopt);
    if (c->read(subscribeInfoProvider)) self->updateSubscriptionStatus();
    auto t = fetchData(c, alive, self, true);
    co_await std::move(t);
  }

  // `immediate` changes the card's state at once instead of after the current frame.
  static QCoro::Task<void> fetchData(sc::Container* c, std::weak_ptr<int> alive, SubscriptionCardState* self, bool silent,
                                     bool immediate = false) {
    // A visible fetch also clears the last error, so the error row does not return unless this
    // attempt fails too.
    if (!silent) self->setLoading(true, std::nullopt, immediate);
    if (!signedIn(c)) {
      if (silent) co_return;
      if (immediate) self->setLoading(false, self->error_);
      else self->later([](SubscriptionCardState* s) { s->setLoading(false, s->error_); });
      co_return;
    }
    // A handler cannot contain co_await, and the session case below has to wait, so the exception
    // is stored and dealt with after the try block.
    std::exception_ptr failure;
    try {
      auto t = c->notifier(panelActionProvider)->refreshPanelDataSilently(true, !silent, false, silent);
      co_await std::move(t);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      // The card may have gone during the wait. The static function's own arguments are still
      // good, but self must not be touched before this test.
      if (alive.expired()) co_return;
      if (!silent) {
        self->updateSubscriptionStatus();
        self->setLoading(false, std::nullopt, immediate);
      }
      co_return;
    }
    // Handled before the alive test on purpose of its order: an expired session concerns the whole
    // app, and this branch uses only the container, so it runs even if the card is gone.
    if (isSessionError(c, failure)) {
      auto t = c->notifier(panelActionProvider)->reactToSessionExpiredError(failure);
      co_await std::move(t);
      co_return;
    }
    if (alive.expired()) co_return;
    // A failed silent refresh raises no new error; the figures already shown stay.
    if (silent) {
      self->setLoading(false, self->error_);
      co_return;
    }
    // An error row appears only when there is nothing to show. If user or subscription data is
    // held, the card goes back to it and the failure is not displayed.
    const bool held = c->read(userInfoProvider) || c->read(subscribeInfoProvider);
    std::optional<QString> error;
    if (!held) error = dashboardFailureText(currentAppLocalizations(), failure);
    self->setLoading(false, error, immediate);
  }

  ViewPtr loadingRow(tk::BuildContext& ctx) {
    auto spinner = mk<ActivityIndicator>();
    spinner->size = 20;
    auto row = mk<tk::Row>(tk::Views{mk<tk::SizedBox>(20, 20, spinner), mk<tk::SizedBox>(10, -1),
                                     oneLine(dashboardL10n(ctx).loading(), DashboardText::label(ctx))});
    row->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::SizedBox>(-1, 52, mk<tk::Center>(row));
  }

  ViewPtr errorRow(tk::BuildContext& ctx) {
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = *Theme::of(ctx)->colorScheme();
    auto icon = mk<GlyphIcon>(DashboardGlyphs::alert());
    icon->size = 20;
    icon->color = scheme.error;
    tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline, true);
    style.color = scheme.error;
    std::weak_ptr<int> alive = alive_;
    sc::Container* c = container_;
    auto retry = mk<TonalButton>(TonalButtonSize::section, l.retry(), tk::Fn<void()>([this, alive, c] {
                                   // The button's callback can outlive the card, so this is used
                                   // only after the test. The fetch is not silent, which brings
                                   // the loading row back.
                                   if (alive.expired() || !c) return;
                                   rt::spawn(fetchData(c, alive, this, false), QStringLiteral("subscription card retry"));
                                 }));
    retry->glyph = refreshGlyph();
    return mk<tk::Row>(tk::Views{icon, mk<tk::SizedBox>(8, -1), tk::Expanded(oneLine(l.loadUserInfoFailed(), style)),
                                 mk<tk::SizedBox>(8, -1), retry});
  }

  // Returns an empty function when the action cannot run: no container, a plan id of 0 for renew
  // and reset, or a next period already under way. Callers must test it before calling. The plan
  // id and store flag are those of the build that made the closure.
  tk::Fn<void()> actionTap(SubscriptionActionKind kind, int64_t planId, bool storeShown) {
    sc::Container* c = container_;
    if (kind == SubscriptionActionKind::buy && c)
      return tk::Fn<void()>([c] { c->notifier(navigationActionProvider)->toPage(PageLabel::plans); });
    if (kind == SubscriptionActionKind::renew && c && planId)
      return tk::Fn<void()>([this, planId, storeShown] {
        rt::spawn(navigateToPlanDetail(planId, storeShown), QStringLiteral("plan detail"));
      });
    if (kind == SubscriptionActionKind::resetTraffic && c && planId)
      return tk::Fn<void()>([this, planId] { rt::spawn(startResetTraffic(planId), QStringLiteral("traffic reset")); });
    if (kind == SubscriptionActionKind::nextPeriod && c && !advancing_)
      return tk::Fn<void()>([this] { rt::spawn(advanceNextPeriod(), QStringLiteral("next period")); });
    return {};
  }

  // Fetches the plan under a loading dialog (30 s at most), then opens its detail page; a plan
  // that no longer exists sends the user to the plans page.
  QCoro::Task<void> navigateToPlanDetail(int64_t planId, bool storeShown) {
    sc::Container* c = container_;
    if (!c) co_return;
    std::weak_ptr<int> alive = alive_;
    const AppLocalizations& l = dashboardL10n(context());
    SubscriptionPortsPtr ports = c->read(subscriptionPortsProvider);
    auto fetching = widgets::fetchPlanDetailUnderLoading(widgets::dialogsOf(*c), ports->fetchPlanDetail(*c, planId), l);
    const widgets::PlanDetailFetch got = co_await std::move(fetching);
    // Both the page push and the banners below need a live card, as context() belongs to it; if it
    // left the screen while loading, the result is dropped.
    if (alive.expired() || !mounted()) co_return;
    if (got.plan) {
      DashboardPagesPtr pages = dashboardPagesOf(context());
      // The page factory is optional. Without it the tap has no visible effect beyond the loading
      // dialog, and a warning is logged.
      if (pages && pages->planDetail) pushDashboardPage(context(), pages->planDetail(*got.plan));
      else commonPrint().log(QStringLiteral("dashboard: the plan detail page is not available"), LogLevel::warning);
      co_return;
    }
    if (widgets::isPlanNotExistError(l, got.failure)) {
      // With the store hidden the user stays on this page and sees only the banner.
      if (storeShown) c->notifier(navigationActionProvider)->toPage(PageLabel::plans);
      c->read(appDialogsProvider)->showBanner(l.planNotExistRedirectToPlans(), BannerLevel::info);
      co_return;
    }
    c->read(appDialogsProvider)->showBanner(widgets::planDetailFailureText(l, got.failure), BannerLevel::error);
  }

  // The traffic reset purchase, waited for; its page family owns every step.
  QCoro::Task<void> startResetTraffic(int64_t planId) {
    DashboardPagesPtr pages = dashboardPagesOf(context());
    if (!pages || !pages->resetTrafficPurchase) {
      commonPrint().log(QStringLiteral("dashboard: the traffic reset purchase is not available"), LogLevel::warning);
      co_return;
    }
    // The context is used only to start the purchase; nothing of the card is touched after the
    // wait.
    auto buying = pages->resetTrafficPurchase(context(), planId);
    co_await std::move(buying);
  }

  // Asks, then starts the next traffic period; the action is busy and inert meanwhile.
  QCoro::Task<void> advanceNextPeriod() {
    sc::Container* c = container_;
    widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
    // Tested here as well as in actionTap, since a closure built before the flag was set can still
    // be tapped.
    if (!dialogs || advancing_) co_return;
    std::weak_ptr<int> alive = alive_;
    const AppLocalizations& l = dashboardL10n(context());
    widgets::MessageOptions ask;
    ask.title = l.advanceNextPeriodTitle();
    // The message names this button's word, so it has a text of its own.
    ask.confirmText = l.advanceNextPeriodConfirm();
    auto question = dialogs->showMessage(l.advanceNextPeriodMessage(), ask);
    const std::optional<bool> yes = co_await std::move(question);
    // An empty answer, from a dialog closed without a choice, differs from true just as false
    // does, so only an explicit yes goes on.
    if (yes != true || alive.expired() || !mounted()) co_return;
    // Set after the question, so the spinner does not show while the dialog is still open. The
    // rebuild also gives the action an empty tap.
    setState([&] { advancing_ = true; });
    try {
      SubscriptionPortsPtr ports = c->read(subscriptionPortsProvider);
      auto start = ports->startNextPeriod(*c);
      co_await std::move(start);
      if (alive.expired() || !mounted()) co_return;
      // The held record is changed at once: both traffic counters go to 0 and the permission is
      // withdrawn. The watching card then shows no usage and stops offering this action without
      // waiting for the refresh below.
      if (std::optional<SubscribeInfo> held = c->read(subscribeInfoProvider)) {
        held->u = 0;
        held->d = 0;
        held->allowNewPeriod = false;
        c->notifier(subscribeInfoProvider)->updateSubscribeInfo(*held);
      }
      // The period has already started by now, so a failed refresh must not reach the outer
      // handler and be reported as a failed start.
      try {
        auto refresh = c->notifier(subscribeInfoProvider)->fetchSubscribeInfo(true);
        co_await std::move(refresh);
      } catch (...) {
      }
      if (!alive.expired() && mounted()) c->read(appDialogsProvider)->showBanner(l.advanceNextPeriodSuccess(), BannerLevel::success);
    } catch (...) {
      QString text;
      // Rethrowing sorts the exception by type: an AppException gives its own message, another
      // standard exception its what() text, and anything else leaves the text empty.
      try {
        throw;
      } catch (const AppException& e) {
        text = e.message();
      } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
      } catch (...) {
      }
      if (!alive.expired() && mounted()) c->read(appDialogsProvider)->showBanner(nextPeriodFailureText(l, text), BannerLevel::error);
    }
    // Success and failure both arrive here, and this is the one place that clears the flag; a path
    // that skipped it while the card lives would leave the action disabled.
    if (!alive.expired() && mounted()) setState([&] { advancing_ = false; });
  }

  ViewPtr content(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = dashboardL10n(ctx);
    const std::optional<SubscribeInfo> info = ref.watch(subscribeInfoProvider);
    // The clock is read on each build, so the days left move on only when something rebuilds the
    // card.
    const SubscriptionFigures f = subscriptionFiguresOf(info, QDateTime::currentDateTime());
    const DashboardDensity density = DashboardDensityScope::of(ctx);

    auto header = mk<DashboardCardHeader>(personGlyph(), account::subscriptionPlanTitle(info, l));
    const std::optional<RemoteConfig> remote = ref.watch(remoteConfigProvider);
    // Until a remote config is there the store counts as shown; only an explicit 0 hides it.
    const bool storeShown = !remote || remote->store != 0;
    const std::vector<SubscriptionAction> actions = subscriptionActionsOf(f, info, storeShown);
    if (!actions.empty()) {
      auto pill = mk<ActionPill>(actions.front(), actionLabel(l, actions.front().kind), actionTap(actions.front().kind, f.planId.value_or(0), storeShown));
      // Only the next period runs inside the card, so no other action makes the pill busy.
      pill->busy = actions.front().kind == SubscriptionActionKind::nextPeriod && advancing_;
      header->trailing.push_back(pill);
    }
    if (actions.size() > 1) {
      std::vector<PopupMenuItemPtr> items;
      // Starts at 1 because entry 0 is already the pill.
      for (size_t i = 1; i < actions.size(); ++i) {
        auto item = std::make_shared<PopupMenuItem>();
        item->label = actionLabel(l, actions[i].kind);
        item->icon = actionGlyph(actions[i].kind);
        tk::Fn<void()> tap = actionTap(actions[i].kind, f.planId.value_or(0), storeShown);
        // The tap may be empty, for instance while a period is being started, so the item gets a
        // wrapper that is always callable.
        item->onTap = [tap] {
          if (tap) tap();
        };
        items.push_back(item);
      }
      header->trailing.push_back(tk::Transform::translate({8, 0}, mk<MoreActions>(std::move(items))));
    }

    const tk::TextStyle headline = AppTextStyles::of(ctx, AppTextStyle::headline);
    const tk::TextStyle plain = DashboardText::figure(ctx, headline);
    const tk::TextStyle usedStyle = DashboardText::figure(ctx, headline, toneColor(ctx, subscriptionTrafficTone(f.ratio), plain));
    const tk::TextStyle unitStyle = DashboardText::unit(ctx, AppTextStyles::of(ctx, AppTextStyle::footnote));
    // The used figure is the flexible part, so it is the one shortened when room is tight, while
    // the total keeps its width.
    auto traffic = mk<tk::Row>(tk::Views{tk::Flexible(oneLine(dashboardTraffic(f.used), usedStyle)),
                                         oneLine(QStringLiteral(" / ") + dashboardTraffic(f.total), unitStyle)});
    traffic->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
    traffic->mainAxisSize = tk::MainAxisSize::min;
    const tk::TextStyle expiryStyle = DashboardText::figure(ctx, headline, toneColor(ctx, subscriptionExpiryTone(f), plain));
    const QString expiry = account::subscriptionExpiryLabel(info, l);

    // The builder runs at layout, after content() has returned, so styles, strings and views are
    // captured by value. l is the exception: it refers to the localizations object, not to a local
    // of this function.
    auto facts = mk<tk::LayoutBuilder>([=, &l](tk::BuildContext& bc, const tk::BoxConstraints& cons) -> ViewPtr {
      // The expiry takes at most half the width and the traffic gets the rest. At 400 wide the cap
      // is 200; an expiry text of 90 leaves 400 - 16 - 90 = 294 for the traffic.
      const double half = std::isfinite(cons.maxWidth) ? cons.maxWidth / 2 : 1e6;
      // A status in place of a date ("No subscription") may be long: it is cut with an ellipsis.
      auto expiryText = oneLine(expiry, expiryStyle, tk::TextAlign::end);
      auto expiryFact = fact(bc, l.expirationTime(), expiryText, true);
      auto row = mk<tk::Row>(tk::Views{tk::Expanded(fact(bc, l.usedTraffic(), traffic, false)), mk<tk::SizedBox>(16, -1),
                                       mk<tk::ConstrainedBox>(tk::BoxConstraints{0, half, 0, tk::kInfinity}, expiryFact)});
      row->crossAxisAlignment = tk::CrossAxisAlignment::start;
      return row;
    });

    tk::Views items{header, mk<tk::SizedBox>(-1, 12), facts};
    if (subscriptionResetLineShown(f, info, density)) {
      items.push_back(mk<tk::SizedBox>(-1, 8));
      items.push_back(oneLine(l.trafficResetDate(QString::number(*info->resetDay)), DashboardText::label(ctx)));
    }
    auto col = mk<tk::Column>(items);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::RepaintBoundary>(col);
  }

  sc::Container* container_ = nullptr;
  bool advancing_ = false;
  sc::Subscription sub_;
  bool started_ = false;
  // Starts true, so the first build shows the loading row until loadDataIfNeeded has decided.
  bool loading_ = true;
  std::optional<QString> error_;
  // A life token whose number is never read. It must not be copied as a shared pointer, or the
  // weak copies would not expire in dispose.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<tk::StateBase> UserSubscriptionCard::createState() const { return std::make_unique<SubscriptionCardState>(); }

ViewPtr UserSubscriptionSection::build(tk::BuildContext& ctx) const {
  // A given child takes the place of the card; the selector below stays either way.
  ViewPtr body = child ? child : mk<UserSubscriptionCard>();
  if (expand) {
    // The card is laid out at the full width with the height it needs, at the top of the room
    // left above the selector and clipped to it: its loading and error rows stay at the top.
    auto free = mk<tk::OverflowBox>(body);
    free->minHeight = 0;
    free->maxHeight = tk::kInfinity;
    free->alignment = tk::Alignment::topCenter();
    body = tk::Expanded(tk::ClipRect(free));
  }
  auto col = mk<tk::Column>(tk::Views{body, mk<tk::SizedBox>(-1, 10), mk<ProxySelector>()});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // Expanded shares out the column's free height, so expand belongs only where the parent gives a
  // bounded height. Otherwise the column shrinks to its content.
  col->mainAxisSize = expand ? tk::MainAxisSize::max : tk::MainAxisSize::min;
  auto card = mk<DashboardCard>(col);
  card->semanticLabel = dashboardL10n(ctx).subscriptionInfo();
  return card;
}

}  // namespace ks::views
