/*
 * Builds the dashboard page and runs its entry work. The state's build picks a layout from the
 * measured body size and the text scale, and the scaffold around it swaps its bar between the
 * toolbar and the "done" action as editing_ flips. After the first frame the stored card list is
 * normalised, then the notice and check-in prompts are started as coroutines that don't wait for
 * each other. Callbacks that can outlive the page hold a weak reference to alive_ and test it
 * before they touch the state.
 */
#include "verdane/views/dashboard/dashboard_view.h"
#include "verdane/widgets/card_grid.h"

#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/dashboard/layouts.h"
#include "verdane/views/dashboard/registry.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/checkin.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/notice_dialog.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/speed_pill.h"

#include <QHash>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using W = DashboardWidget;

// Large text counts like a narrower window: 1000 wide at scale 1.25 counts as 800 and gives 2
// columns, at scale 1 it gives 4. Scales below 1 are treated as 1, so small text never adds
// columns and a zero scale can't divide.
int dashboardColumnsOf(double width, double scale) { return width / std::max(1.0, scale) >= 860 ? 4 : 2; }

// Both sides are divided by the same clamped scale that dashboardColumnsOf uses, so 1000 x 700 at
// scale 1.25 is judged as 800 x 560.
DashboardDensity dashboardBodyDensityOf(double width, double height, double scale) {
  const double s = std::max(1.0, scale);
  return dashboardDensityOf(width / s, height / s);
}

// The core button may be null and the version may be missing or empty; the button group is left
// out when neither is there. The speed pill is added in any case and takes the remaining width.
ViewPtr DashboardToolbar::build(tk::BuildContext& ctx) const {
  tk::Views group;
  if (ViewPtr core = DashboardWidgetView::coreStatusButton()) group.push_back(mk<tk::Center>(core));
  if (appVersion && !appVersion->isEmpty()) {
    auto t = mk<tk::Text>(QStringLiteral("v") + *appVersion, DashboardText::label(ctx));
    t->maxLines = 1;
    t->softWrap = false;
    t->overflow = tk::TextOverflow::ellipsis;
    // The cap of 96 makes a long version string end in an ellipsis instead of taking width from
    // the speed pill.
    group.push_back(mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 14, 0),
                                    mk<tk::ConstrainedBox>(tk::BoxConstraints(0, 96, 0, tk::kInfinity), mk<tk::Center>(t))));
  }
  tk::Views items;
  if (!group.empty()) {
    auto row = mk<tk::Row>(group);
    row->mainAxisSize = tk::MainAxisSize::min;
    items.push_back(mk<tessel::TonalButtonGroup>(tessel::TonalButtonSize::bar, tk::Views{row}));
  }
  // Its own layer: a traffic tick repaints the pill, not the bar. The tight height makes the
  // boundary a relayout boundary too, so a wider figure lays out only the pill.
  items.push_back(tk::Expanded(mk<tk::SizedBox>(-1, tessel::extentOf(tessel::TonalButtonSize::bar),
                                                mk<tk::RepaintBoundary>(mk<tk::Center>(mk<DashboardSpeedPill>())))));
  auto row = mk<tk::Row>(items);
  row->spacing = 8;
  // Lines up with where the bar's own actions start, compact bar or not.
  const double inset = tessel::appBarActionInset(ctx, tessel::isCompactBar(ctx, tessel::ViewScope::isMobileOf(ctx)));
  // The left padding is what the inset has beyond 16, never negative: an inset of 24 gives 8, one
  // of 12 gives 0.
  return mk<tk::Padding>(tk::EdgeInsets::only(std::max(0.0, inset - 16), 0, 0, 0),
                         mk<tk::SizedBox>(-1, tessel::extentOf(tessel::TonalButtonSize::bar), row));
}

namespace {

class DashboardViewState : public tk::State<DashboardView> {
 public:
  // The entry work waits for the end of the first frame, so no provider is written and no dialog
  // opened while the page is still being built.
  void initState() override {
    controller_ = tessel::sheetScrollController(context());
    std::weak_ptr<int> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      // alive goes first: once it has expired, this may be gone and even mounted() must not be
      // called.
      if (alive.expired() || !mounted()) return;
      migrateDashboardWidgets();
      rt::spawn(loadAndShowNotice(), QStringLiteral("notice prompt"));
      rt::spawn(loadAndShowCheckin(), QStringLiteral("check-in prompt"));
    });
  }
  // Dropping alive_ first turns pending callbacks and coroutines into no-ops before the timer and
  // the scroll controller go away.
  void dispose() override {
    alive_.reset();
    checkinTimer_.reset();
    controller_.reset();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
      // The values of these two watches are not used; watching them makes the page rebuild when
      // the window or the side bar changes its width.
      ref.watch(viewSizeProvider);
      ref.watch(sideWidthProvider);
      const ViewMode mode = ref.watch(viewModeProvider);
      const double scale = std::max(1.0, tk::MediaQuery::textScalerOf(c).scale(1));
      const double spacing = widgets::cardSpacingOf(c, mode);
      const AppLocalizations& l = dashboardL10n(c);
      const bool editing = editing_;
      auto body = mk<tk::LayoutBuilder>([this, scale, spacing, editing](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
        // An unbounded side has no usable number, so 800 x 600 stands in for it when the density
        // and the columns are chosen.
        const double w = std::isfinite(bc.maxWidth) ? bc.maxWidth : 800;
        const double h = std::isfinite(bc.maxHeight) ? bc.maxHeight : 600;
        const DashboardDensity density = dashboardBodyDensityOf(w, h, scale);
        ViewPtr inner;
        // The editor exists in the single column alone, so editing selects that layout at any
        // window size. Its own scope says mobile, while the scope around it still carries the
        // measured density.
        if (density == DashboardDensity::mobile || editing) {
          inner = mk<DashboardDensityScope>(
              DashboardDensity::mobile, scale,
              mk<MobileDashboard>(controller_.get(), currentPlatform(), spacing, editing,
                                  [this](W k) { return cardKeyOf(k); }, [this] { setEditing(false); }));
        } else {
          inner = mk<DesktopDashboard>(currentPlatform(), dashboardColumnsOf(w, scale), spacing);
        }
        return mk<DashboardDensityScope>(density, scale, inner);
      });
      auto scaffold = mk<ui::Scaffold>(body);
      scaffold->backgroundColor = DashboardColors::of(c).page;
      scaffold->bodyFocusFirst = true;  // Tab starts at the start button, then the bar
      if (editing) {
        scaffold->title = l.editDashboard();
        tessel::IconButtonData done;
        done.glyph = DashboardGlyphs::check();
        done.tooltip = l.done();
        done.onPressed = tk::Fn<void()>([this] { setEditing(false); });
        scaffold->confirmation = done;
      } else {
        scaffold->titleWidget = mk<DashboardToolbar>(appVersion(ref));
        if (ViewPtr live = DashboardWidgetView::liveStatusButton()) scaffold->actionWidgets = {live};
        tessel::IconButtonData notices;
        notices.glyph = DashboardGlyphs::notice();
        notices.tooltip = l.noticeCenter();
        tk::BuildContext* pc = &c;
        notices.onPressed = tk::Fn<void()>([pc] {
          // The pages are looked up at the press, not at build time; without them, or without a
          // notices page among them, the press does nothing.
          DashboardPagesPtr pages = dashboardPagesOf(*pc);
          if (pages && pages->notices) showExtendPage(*pc, pages->notices());
        });
        tessel::IconButtonData edit;
        edit.glyph = DashboardGlyphs::pencil();
        edit.tooltip = l.editDashboard();
        edit.onPressed = tk::Fn<void()>([this] { setEditing(true); });
        scaffold->actions = {notices, edit};
      }
      return scaffold;
    });
  }

 private:
  // Gives no version while the global state can't be read or has no package info yet, and the
  // toolbar then leaves the label out. This is a read, not a watch, so package info that arrives
  // later shows up with the next rebuild from another cause.
  std::optional<QString> appVersion(tk::WatchRef& ref) {
    GlobalState* g = nullptr;
    try {
      g = ref.read(globalStateProvider);
    } catch (...) {
    }
    if (!g || !g->hasPackageInfo()) return std::nullopt;
    return g->packageInfo().version;
  }
  // Calls after the page is gone, or with the value already set, cause no rebuild.
  void setEditing(bool v) {
    if (!mounted() || editing_ == v) return;
    setState([&] { editing_ = v; });
  }
  // Makes a kind's global key on first request and returns the same one for as long as the page
  // lives. A fresh key per build would make the card lose its state whenever the page rebuilds or
  // enters or leaves editing.
  tk::KeyPtr cardKeyOf(W k) {
    auto it = cardKeys_.find(int(k));
    if (it == cardKeys_.end()) it = cardKeys_.insert(int(k), tk::globalKey<tk::StateBase>(QStringLiteral("dashboard card %1").arg(int(k))));
    return it.value();
  }
  // Rewrites the stored list once when it is not in normalised form.
  void migrateDashboardWidgets() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c) return;
    const QList<W> stored = c->read(appSettingProvider).dashboardWidgets;
    const QList<W> normalised = normalizeDashboardWidgets(stored);
    // Without this test each visit would write the settings, and wake their listeners, even with
    // nothing to change.
    if (normalised == stored) return;
    c->notifier(appSettingProvider)->update([&](AppSettingProps p) {
      p.dashboardWidgets = normalised;
      return p;
    });
  }
  // Shows the newest notice once per session unless it was read today; closing it marks it read.
  QCoro::Task<void> loadAndShowNotice() {
    // The container is fetched before the first suspension, since context() may not be used once
    // the page is gone.
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c) co_return;
    std::weak_ptr<int> alive = alive_;
    std::optional<EntryNotice> notice;
    try {
      auto decide = entryNoticeOf(*c, [this, alive] { return !alive.expired() && mounted(); }, dashboardL10n(context()).noticeCenter());
      notice = co_await std::move(decide);
    } catch (...) {
      co_return;  // the page shows nothing about its entry prompts
    }
    // The page can be left while the decision is awaited, so its life is checked again before
    // context() is used.
    if (!notice || alive.expired() || !mounted()) co_return;
    rt::Future<std::any> closed = showNoticeDialog(context(), notice->content, notice->title);
    // The notice counts as read when the dialog closes, not when it opens. From here on only
    // locals are used, so the rest needs no page and runs even if it was left meanwhile; the
    // container has to outlive the dialog.
    co_await closed;
    try {
      c->read(dashboardEntryPortsProvider)->markNoticeReadToday(*c, notice->email);
    } catch (...) {
      // not stored: the next session shows it again
    }
  }
  // Decides the check-in prompt once per session and opens it after a short delay; leaving the
  // page before then drops it for the session.
  QCoro::Task<void> loadAndShowCheckin() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c) co_return;
    std::weak_ptr<int> alive = alive_;
    std::optional<QString> key;
    try {
      auto decide = checkinPromptKey(*c, [this, alive] { return !alive.expired() && mounted(); });
      key = co_await std::move(decide);
    } catch (...) {
      co_return;  // the page shows nothing about its entry prompts
    }
    if (!key || alive.expired() || !mounted()) co_return;
    const QString k = *key;
    // The timer is kept in a member because dispose() cancels the prompt by resetting it. The
    // container and the key are copied into the callback, as the coroutine has ended by the time
    // it fires.
    checkinTimer_ = rt::Timer::once(kCheckinDelayMs, [this, alive, c, k] {
      if (alive.expired() || !mounted()) return;
      showCheckinDialog(*c, context(), k);
    });
  }

  std::unique_ptr<tk::ScrollController> controller_;
  bool editing_ = false;
  // Keyed by the kind's integer value; filled by cardKeyOf and not trimmed, so a card that is
  // removed and added again gets its old key back.
  QHash<int, tk::KeyPtr> cardKeys_;
  std::optional<rt::Timer> checkinTimer_;
  // The sole strong reference to a token whose value is never read; it exists so that weak copies
  // can tell whether dispose() has run.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<tk::StateBase> DashboardView::createState() const { return std::make_unique<DashboardViewState>(); }

ViewPtr buildDashboardPage() { return mk<DashboardView>(); }

}  // namespace ks::views
