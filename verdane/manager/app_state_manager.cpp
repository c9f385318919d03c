/*
 * Turns platform events and provider changes into calls on the app's action providers, and lays
 * the safe mode ribbon over the screens. The state object looks up the container once at set-up,
 * registers as a platform observer and keeps its subscriptions in one vector, so that disposal
 * ends them together. A lifecycle change goes to the shown flag first, and only a resume starts
 * further work, part of it after a frame. Callbacks that run later hold a weak pointer to a flag
 * that dies with the state, and test it before they touch the object.
 */
#include "verdane/manager/app_state_manager.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/action_view.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/probe_route.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include "verdane/providers/view_proxies.h"
#include <cmath>

namespace ks {

namespace {

// Shown for no state yet, resumed and inactive; not shown for hidden, paused and detached.
bool countsAsShown(std::optional<tk::AppLifecycleState> s) {
  if (!s) return true;
  return *s == tk::AppLifecycleState::resumed || *s == tk::AppLifecycleState::inactive;
}

}  // namespace

// The port lives on the heap and is deleted when the provider is disposed of, so readers borrow
// the pointer and must not delete it. Its function stays empty, which the manager tests before it
// listens for icons.
IconPrecachePort* noIconPrecache(sc::Ref ref) {
  auto* port = new IconPrecachePort();
  ref.onDispose([port] { delete port; });
  return port;
}

namespace {

class AppStateManagerState : public tk::State<AppStateManager>, public tk::PlatformObserver {
 public:
  // Without a container above it this state stays inert: nothing is observed or listened to.
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    if (auto* binding = tk::Binding::instance()) {
      binding->platform().addObserver(this);
      observing_ = true;
    }
    std::weak_ptr<bool> alive = alive_;
    // The first shown value is set from a microtask, after this call has returned, and not in the
    // middle of the set-up. The state may be gone or unmounted by then, hence both checks.
    rt::microtask([this, alive] {
      if (alive.expired() || !mounted()) return;
      auto* binding = tk::Binding::instance();
      updateVisible(binding ? binding->platform().lifecycleState() : std::nullopt);
    });
    sc::Container* c = container_;
    keep_.push_back(c->listen(needUpdateGroupsProvider, [c](const auto& previous, const auto&) {
      // An empty previous value means there was nothing to change from, so only a real change asks
      // for an update.
      if (previous) c->notifier(proxiesActionProvider)->updateGroupsDebounce();
    }));
    keep_.push_back(c->listen(suspendProvider, [c](const auto& previous, const auto&) {
      if (previous) c->notifier(setupActionProvider)->syncSuspend();
    }));
    IconPrecachePort* icons = c->read(iconPrecachePortProvider);
    // With the default port no icon listener is registered at all.
    if (icons && icons->precache) {
      sc::ListenOptions now;
      // Groups and covers that are already loaded at set-up are warmed too, not only later
      // changes.
      now.fireImmediately = true;
      keep_.push_back(c->listen(groupsProvider, [icons](const auto& previous, const QList<Group>& groups) {
        if (previous && *previous == groups) return;
        QStringList wanted;
        for (const Group& g : groups)
          if (!g.icon.isEmpty()) wanted << g.icon;
        if (!wanted.isEmpty()) icons->precache(wanted);
      }, now));
      // A load passes through loading states that carry the same list: only a new list warms.
      auto lastCovers = std::make_shared<std::optional<QStringList>>();
      keep_.push_back(c->listen(iconSetsProvider, [icons, lastCovers](const auto&, const sc::AsyncValue<QList<IconSet>>& sets) {
        if (!sets.valueOrNone()) return;
        QStringList covers;
        for (const IconSet& set : *sets.valueOrNone())
          if (!set.cover().isEmpty()) covers << set.cover();
        // The remembered list starts unset, which differs even from an empty list. After covers
        // [a] were warmed, a loading state that still carries [a] stops here, while [a, b] is
        // stored and both are handed over.
        if (*lastCovers == covers) return;
        *lastCovers = covers;
        if (!covers.isEmpty()) icons->precache(covers);
      }, now));
    }
  }

  void dispose() override {
    if (observing_)
      if (auto* binding = tk::Binding::instance()) binding->platform().removeObserver(this);
    keep_.clear();
    tk::State<AppStateManager>::dispose();
  }

  void didChangeAppLifecycleState(tk::AppLifecycleState state) override {
    if (!container_) return;
    updateVisible(state);
    // Inactive, for example, keeps the shown flag true but ends here without the resume work.
    if (state != tk::AppLifecycleState::resumed) return;
    sc::Container* c = container_;
    rt::spawn(c->notifier(locationPermissionsProvider)->refresh(), QStringLiteral("location permissions"));
    std::weak_ptr<bool> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive, c](tk::Duration) {
      if (alive.expired() || !mounted()) return;
      c->notifier(routeTrackerProvider)->markResumed();
      auto system = c->notifier(systemActionProvider);
      rt::spawn(trayUpdate(system), QStringLiteral("tray after resume"));
    });
  }

  void didChangePlatformBrightness() override {
    if (container_) container_->notifier(themeActionProvider)->updateBrightness();
  }

  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  // The shared pointer is taken by value, so the coroutine's frame keeps the action alive until
  // the tray update has finished.
  static QCoro::Task<void> trayUpdate(std::shared_ptr<SystemAction> system) {
    auto update = system->updateTray();
    co_await std::move(update);
  }
  void updateVisible(std::optional<tk::AppLifecycleState> state) {
    container_->notifier(appVisibleProvider)->setShown(countsAsShown(state));
  }

  sc::Container* container_ = nullptr;
  bool observing_ = false;
  std::vector<sc::Subscription> keep_;
  // The value is never changed; only the lifetime counts, since weak copies expire when this state
  // is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A band across the top end corner, 40 px from it along the diagonal, with its text.
class SafeModeRibbon : public tk::CustomPainter {
 public:
  SafeModeRibbon(QString text, bool rightToLeft) : text_(std::move(text)), rightToLeft_(rightToLeft) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    constexpr double kOffset = 40, kHeight = 12, kLength = 120;
    // 40 / √2 is about 28.3, so on a 400 px wide view the band's centre lies at (371.7, 28.3), or
    // at (28.3, 28.3) for right-to-left text. The inner edge is 46 px from the corner, where the
    // corner is 92 px across, so a length of 120 runs past both sides.
    const double d = kOffset / std::sqrt(2.0);
    c.save();
    c.translate(rightToLeft_ ? d : size.width - d, d);
    c.rotate(rightToLeft_ ? -M_PI / 4 : M_PI / 4);
    QPainterPath band;
    // The band is drawn around the origin, which the translation and rotation above have moved to
    // its centre; the text below is centred in the same way.
    band.addRect(-kLength / 2, -kHeight / 2, kLength, kHeight);
    c.drawBoxShadow(band, tk::Color::fromARGB32(0x80000000), {0, 0}, 6, 0);
    tk::Paint fill;
    fill.color = tk::Color::fromARGB32(kSafeModeRibbonColor);
    c.drawPath(band, fill);
    tk::TextStyle style;
    style.color = tk::Color::fromARGB32(0xFFFFFFFF);
    style.fontSize = 10.2;
    style.fontWeight = 900;
    style.height = 1.0;
    tk::TextPainter label(tk::TextSpan(text_, style));
    label.layout();
    label.paint(c, {-label.width() / 2, -label.height() / 2});
    c.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const SafeModeRibbon*>(&old);
    return !o || o->text_ != text_ || o->rightToLeft_ != rightToLeft_;
  }

 private:
  QString text_;
  bool rightToLeft_;
};

}  // namespace

std::unique_ptr<tk::StateBase> AppStateManager::createState() const { return std::make_unique<AppStateManagerState>(); }

tk::ViewPtr AppEnvManager::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  // Outside safe mode the child is returned as it is, with no stack around it.
  if (!ref.watch(safeModeProvider)) return child;
  const QString message = QStringLiteral("SAFE MODE");
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  auto ribbon = tk::mk<tk::CustomPaint>(std::make_shared<SafeModeRibbon>(message, rtl));
  tk::SemanticsConfiguration label;
  label.label = message;
  auto labelled = tk::mk<tk::Semantics>(std::move(label), std::move(ribbon));
  // The ribbon's layer covers the whole child, so it must ignore pointers, or the screens below
  // would get no input.
  return tk::mk<tk::Stack>(tk::Views{child, tk::PositionedFill(tk::mk<tk::IgnorePointer>(std::move(labelled)))});
}

}  // namespace ks
