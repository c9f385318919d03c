/*
 * Draws the core's connection state as an icon button and restarts the core from it. The provider
 * subscription feeds onStatusChanged, which stores the status and starts or ends the hold timer;
 * build combines the two into the state it shows. A tap and the screen reader's tap both spawn
 * handleConnection, which reads the provider afresh, asks for confirmation and awaits the restart.
 * Callbacks that can fire late carry a weak copy of alive_ to learn whether this state still
 * exists.
 */
#include "verdane/views/dashboard/widgets/core_status_button.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/core_state.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/widgets/dialogs.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

class CoreStatusButtonState : public tk::State<CoreStatusButton> {
 public:
  void didChangeDependencies() override {
    // Dependencies can change more than once; the stored container keeps this to one subscription.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    status_ = container_->read(coreStatusProvider);
    sub_ = container_->listen(coreStatusProvider, [this](const auto&, const CoreStatus& next) { onStatusChanged(next); });
  }
  void dispose() override {
    // Dropping alive_ expires the weak copies held by the timer callback and by a waiting
    // handleConnection.
    sub_ = {};
    hold_.reset();
    alive_.reset();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    // A hold masks the real status: connecting at 0 ms and connected at 200 ms still shows the
    // spinner until 600 ms.
    const CoreStatus shown = hold_ ? CoreStatus::connecting : status_;
    ViewPtr icon;
    std::optional<tk::Color> color;
    if (shown == CoreStatus::connecting) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 18;
      icon = spinner;
    } else {
      const bool connected = shown == CoreStatus::connected;
      color = connected ? tessel::ColorSchemeExtension::success(scheme) : scheme.error;
      auto glyph = mk<tessel::GlyphIcon>(connected ? DashboardGlyphs::statusCheck() : DashboardGlyphs::circularArrow());
      glyph->fill = 1.0;
      glyph->color = color;
      icon = glyph;
    }
    auto button = mk<tessel::IconButton>(icon, tk::Fn<void()>([this] { rt::spawn(handleConnection(), QStringLiteral("core restart")); }));
    button->iconSize = 20;
    tessel::ButtonStyleValues look;
    look.foregroundColor = color;
    look.pressLook = tessel::PressLook::none;
    button->style = tessel::ButtonStyle::from(look);
    // The key follows the shown state, not status_, so connecting during a hold does not change
    // it.
    button->key = tk::valueKey(QStringLiteral("core %1").arg(int(shown)));
    const AppLocalizations& l = dashboardL10n(ctx);
    tk::SemanticsConfiguration sc;
    sc.isButton = true;
    sc.label = l.coreStatus();
    sc.isSemanticBoundary = true;
    sc.excludeChildren = true;
    // The button's own semantics are excluded above, so the tap has to be offered again here.
    sc.actions[tk::SemanticsAction::tap] = [this] { rt::spawn(handleConnection(), QStringLiteral("core restart")); };
    auto tip = mk<tessel::Tooltip>(l.coreStatus(), mk<tessel::FadeScaleBox>(button));
    return mk<tk::Semantics>(sc, mk<tk::Center>(tip));
  }

 private:
  void onStatusChanged(CoreStatus next) {
    if (!mounted()) return;
    setState([&] {
      status_ = next;
      // A disconnect ends the hold at once, while connected waits it out. A second connecting
      // during a hold does not extend it.
      if (next == CoreStatus::disconnected) {
        hold_.reset();
      } else if (next == CoreStatus::connecting && !hold_) {
        std::weak_ptr<int> alive = alive_;
        hold_ = rt::Timer::once(CoreStatusButton::kConnectingHoldMs, [this, alive] {
          if (alive.expired() || !mounted()) return;
          setState([&] { hold_.reset(); });
        });
      }
    });
  }

  QCoro::Task<void> handleConnection() {
    // While the spinner is held a tap does nothing, even if the core has already connected.
    if (hold_ || !container_) co_return;
    sc::Container* c = container_;
    const CoreStatus now = c->read(coreStatusProvider);
    if (now == CoreStatus::connecting) co_return;
    const AppLocalizations& l = dashboardL10n(context());
    widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
    if (!dialogs) co_return;
    // Taken before the first suspension, because this object may be gone when the dialog answers.
    std::weak_ptr<int> alive = alive_;
    auto ask = dialogs->showMessage(now == CoreStatus::connected ? l.forceRestartCoreTip() : l.restartCoreTip());
    const std::optional<bool> answer = co_await std::move(ask);
    // Both a refusal and a dialog closed without an answer stop here. The expired check must
    // precede mounted(), which touches this.
    if (answer != true || alive.expired() || !mounted()) co_return;
    try {
      auto restart = c->notifier(coreActionProvider)->restartCore();
      co_await std::move(restart);
    } catch (...) {
      if (AppDialogs* d = c->read(appDialogsProvider)) d->showBanner(dashboardFailureText(l, std::current_exception()), BannerLevel::error);
    }
  }

  sc::Container* container_ = nullptr;
  sc::Subscription sub_;
  CoreStatus status_ = CoreStatus::disconnected;
  std::optional<rt::Timer> hold_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<tk::StateBase> CoreStatusButton::createState() const { return std::make_unique<CoreStatusButtonState>(); }

}  // namespace ks::views
