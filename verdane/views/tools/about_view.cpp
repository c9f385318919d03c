/*
 * Builds the about page and drives its two actions, a manual update check and the unlock of
 * developer mode. AboutView watches the checkUpdate loading flag and passes it to the hero, so a
 * running check shows in the page and takes the button's callback away. The check is a coroutine
 * that tests this flag, runs the request through GlobalState under the same tag and hands the
 * answer to the panel action. Taps on the icon are counted in the detector's state, which calls
 * back into AboutView to store the setting.
 */
#include "verdane/views/tools/about_view.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/file_image.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/tools/theme_items.h"
#include "verdane/views/tools/tools_glyphs.h"
#include "verdane/widgets/app_context.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;
namespace Styles = tessel::AppTextStyles;

// `container` is used again after the awaited run, so it has to outlive the whole check and not
// just the tap that started it.
QCoro::Task<void> checkForUpdateByHand(sc::Container* container) {
  // Reading the flag here, and not just in the button, also covers callers that reach this
  // function without the page.
  if (container->read(loadingProvider(LoadingTag::checkUpdate))) co_return;
  GlobalState* global = container->read(globalStateProvider);
  UpdatePrompts* prompts = container->read(updatePromptsProvider);
  std::function<QCoro::Task<std::optional<Json>>()> op = [prompts]() -> QCoro::Task<std::optional<Json>> {
    if (!prompts) co_return std::nullopt;
    auto asking = prompts->checkForUpdate();
    std::optional<Json> release = co_await std::move(asking);
    co_return release;
  };
  RunOptions options = GlobalState::loadingDefaults();
  options.title = currentAppLocalizations().checkUpdate();
  auto run = global->loadingRun<std::optional<Json>>(std::move(op), LoadingTag::checkUpdate, std::move(options));
  // Two levels of optional keep two outcomes apart. An empty outer value means that the run failed
  // and ends the check below; a filled outer value with an empty inner one means that the run
  // finished without a release, and it still goes on to the result handler.
  const std::optional<std::optional<Json>> answer = co_await std::move(run);
  if (!answer) co_return;  // the failure was shown
  auto handle = container->notifier(panelActionProvider)->checkUpdateResultHandle(*answer, true);
  co_await std::move(handle);
}

namespace {

// A tap count and one timer slot are all the state; both go back to their start together through
// reset().
class DeveloperModeDetectorState : public tk::State<DeveloperModeDetector> {
 public:
  ViewPtr build(tk::BuildContext&) override {
    auto tap = mk<tk::GestureDetector>(view().child);
    tap->behavior = tk::HitTestBehavior::opaque;
    tap->onTap = tk::Fn<void()>([this] { handleTap(); });
    return tap;
  }
  // The pending timer's callback holds `this`, so it has to be cancelled before the state goes
  // away.
  void dispose() override { reset(); }

 private:
  void handleTap() {
    ++count_;
    // Taps one to nine end here and leave a timer that sets the count back to 0. The tenth makes
    // count_ 10, fails this test and goes on to the unlock without arming a timer.
    if (count_ < DeveloperModeDetector::kTaps) {
      timer_ = rt::Timer::once(DeveloperModeDetector::kResetAfter, [this] { reset(); });
      return;
    }
    // The callback is taken from the current view at tap time, so after a rebuild the newest one
    // runs. An empty callback still ends in the reset below.
    if (view().onUnlock) view().onUnlock();
    reset();
  }
  void reset() {
    count_ = 0;
    timer_.cancel();
  }
  int count_ = 0;
  rt::Timer timer_;
};

// Holds no state and looks up no provider: AboutView hands it the flag, the callbacks and the
// version, and builds a new one when the flag changes.
class AboutHero : public tk::StatelessView {
 public:
  AboutHero(bool checking, tk::Fn<void()> onCheck, tk::Fn<void()> onUnlock, QString version)
      : checking(checking), onCheck(std::move(onCheck)), onUnlock(std::move(onUnlock)), version(std::move(version)) {}
  ViewPtr build(tk::BuildContext& ctx) const override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
    auto mark = mk<tk::FileImage>(QString::fromLatin1(kAppIconAsset), 68, 68);
    const tk::Color raised = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
    tk::SemanticsConfiguration iconSem;
    iconSem.label = QStringLiteral("Kestrova");
    iconSem.isImage = true;
    // The 68 wide mark with 14 of padding on each side makes a 96 wide tile (68 + 2 * 14), which
    // is then clipped with a radius of 28.
    auto icon = mk<tk::Semantics>(iconSem, tk::ClipRSuperellipse(tk::BorderRadius::circular(28),
                                                                 mk<tk::ColoredBox>(raised, mk<tk::Padding>(tk::EdgeInsets::all(14), mark))));

    tk::TextStyle name = Styles::of(ctx, tessel::AppTextStyle::title2, true);
    name.color = scheme.onSurface;
    tk::TextStyle pillText = Styles::of(ctx, tessel::AppTextStyle::caption1, true);
    pillText.color = scheme.onPrimary;
    auto pill = tk::ClipRRect(tk::BorderRadius::circular(100),
                              mk<tk::ColoredBox>(scheme.primary, mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 4),
                                                                                 mk<tk::Text>(QStringLiteral("v") + version, pillText))));
    tk::TextStyle descStyle = Styles::of(ctx, tessel::AppTextStyle::subheadline);
    descStyle.color = scheme.onSurfaceVariant;
    descStyle.height = 1.5;
    auto desc = mk<tk::Text>(l.desc(), descStyle);
    desc->textAlign = tk::TextAlign::center;
    // During a check the button gets an empty callback in place of onCheck, so pressing it cannot
    // start another run.
    auto button = mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, l.checkUpdate(), checking ? tk::Fn<void()>{} : onCheck);
    button->glyph = toolsGlyphs::refresh();

    // An empty version puts a zero-sized box where the pill would go, so no bare "v" appears. The
    // description is capped at 420: with 16 of padding from the page and 24 from the hero on each
    // side, 80 in all, the cap starts to matter once the list is wider than 500.
    auto column = mk<tk::Column>(tk::Views{
        mk<DeveloperModeDetector>(icon, onUnlock), mk<tk::SizedBox>(-1, 20), mk<tk::Text>(QStringLiteral("Kestrova"), name),
        mk<tk::SizedBox>(-1, 10), version.isEmpty() ? tk::ViewPtr(mk<tk::SizedBox>(0, 0)) : tk::ViewPtr(pill), mk<tk::SizedBox>(-1, 16),
        mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 420, 0, tk::kInfinity}, desc), mk<tk::SizedBox>(-1, 20), button});
    column->crossAxisAlignment = tk::CrossAxisAlignment::center;
    column->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::Padding>(tk::EdgeInsets{24, 16, 24, 0}, mk<tk::Center>(column));
  }
  bool checking;
  tk::Fn<void()> onCheck, onUnlock;
  QString version;
};

}  // namespace

std::unique_ptr<tk::StateBase> DeveloperModeDetector::createState() const {
  return std::make_unique<DeveloperModeDetectorState>();
}

ViewPtr AboutView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  // Watched and not just read, because both the start and the end of a check have to rebuild the
  // page.
  const bool checking = ref.watch(loadingProvider(LoadingTag::checkUpdate));
  sc::Container* c = &ref.container();
  QString version;
  // The version is read without watching, and only after hasPackageInfo() confirms that there is
  // one; otherwise the string stays empty and the hero leaves the pill out.
  if (GlobalState* global = c->read(globalStateProvider); global && global->hasPackageInfo()) version = global->packageInfo().version;
  tk::Fn<void()> check([c] { rt::spawn(checkForUpdateByHand(c), QStringLiteral("check update")); });
  // Runs on each completed series of ten taps. With developer mode already on it stores true again
  // and shows the banner again.
  tk::Fn<void()> unlock([c] {
    updateAppSetting(*c, [](AppSettingProps& p) { p.developerMode = true; });
    c->read(appDialogsProvider)->showBanner(currentAppLocalizations().developerModeEnableTip(), BannerLevel::success);
  });
  auto hero = mk<AboutHero>(checking, check, unlock, version);
  // The insets are looked up with the Builder's own context, which lies inside the scaffold, while
  // `ctx` belongs to the page above it.
  auto body = tk::ListView::children({mk<tk::Builder>([hero](tk::BuildContext& bc) -> ViewPtr {
    return mk<tk::Padding>(tk::EdgeInsets{16, ctxx::contentTopPadding(bc), 16, ctxx::bottomInset(bc) + 32}, hero);
  })});
  auto scaffold = ui::baseScaffold(l.about(), body);
  scaffold->isLoading = checking;
  return scaffold;
}

}  // namespace ks::views
