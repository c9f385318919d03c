#include "verdane/manager/init_error_app.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app.h"
#include "tessel_ui/color_scheme.h"
#include "tessel_ui/text_style.h"
#include "tessel_ui/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/manager/root_localizations.h"

namespace ks {

namespace {

constexpr uint32_t kSeed = 0xFF007AFF;

// One action of the screen: a filled or outlined pill with its label, a button to assistive
// technology.
tk::ViewPtr actionButton(tk::BuildContext& ctx, const QString& label, bool primary, std::function<void()> onTap,
                         std::optional<tk::Color> textColor = std::nullopt) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::callout, true);
  style.color = textColor ? *textColor : primary ? scheme.onPrimary : scheme.primary;
  tk::BoxDecoration deco;
  deco.color = primary ? std::optional<tk::Color>(scheme.primary) : std::optional<tk::Color>(scheme.surface);
  deco.borderRadius = tk::BorderRadius::circular(18);
  if (!primary) deco.border = tk::BorderSide{scheme.outline, 1};
  auto box = tk::mk<tk::DecoratedBox>(
      deco, tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(18, 9), tk::mk<tk::Text>(label, style)));
  auto hover = tk::mk<tk::MouseRegion>(box);
  hover->cursor = tk::MouseCursor::click;
  auto tap = tk::mk<tk::GestureDetector>(hover);
  tap->behavior = tk::HitTestBehavior::opaque;
  tap->onTap = onTap;
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isEnabled = true;
  sem.label = label;
  sem.isMergingSemanticsOfDescendants = true;
  sem.isSemanticBoundary = true;
  sem.actions[tk::SemanticsAction::tap] = onTap;
  return tk::mk<tk::Semantics>(std::move(sem), tap);
}

tk::ViewPtr block(tk::ViewPtr child, double bottom) {
  return tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, bottom), std::move(child)));
}

QCoro::Task<void> clearThenExit(std::function<QCoro::Task<void>()> clear, std::function<void()> exit,
                                std::function<void(QString)> onFailure) {
  QString failure;
  try {
    if (clear) {
      auto t = clear();
      co_await std::move(t);
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
    if (failure.isEmpty()) failure = QStringLiteral("unknown error");
  }
  if (!failure.isEmpty()) {
    onFailure(failure);
    co_return;
  }
  if (exit) exit();
}

class InitErrorScreen : public tk::StatefulView {
 public:
  explicit InitErrorScreen(InitFailure f) : failure(std::move(f)) {}
  InitFailure failure;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class InitErrorScreenState : public tk::State<InitErrorScreen> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto* l = tk::Localizations::of<AppLocalizations>(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const InitFailure& f = view().failure;
    auto styled = [&](tessel::AppTextStyle role, tk::Color color, bool emphasized = false) {
      tk::TextStyle s = tessel::AppTextStyles::of(ctx, role, emphasized);
      s.color = color;
      return s;
    };

    tk::SemanticsConfiguration header;
    header.isHeader = true;
    header.label = l->initFailed();
    auto title = tk::mk<tk::Semantics>(
        std::move(header), tk::mk<tk::Text>(l->initFailed(), styled(tessel::AppTextStyle::title1, scheme.onSurface, true)));

    // The error itself, on the error container so that it is the first thing the eye finds.
    tk::BoxDecoration errorBox;
    errorBox.color = scheme.errorContainer;
    errorBox.borderRadius = tk::BorderRadius::circular(12);
    auto details = tk::mk<tk::DecoratedBox>(
        errorBox, tk::mk<tk::Padding>(tk::EdgeInsets::all(14),
                                      tk::mk<tk::Text>(startupFailedText(f.error),
                                                       styled(tessel::AppTextStyle::body, scheme.onErrorContainer))));

    tk::Views slivers{
        block(title, 12),
        block(tk::mk<tk::Text>(l->initFailedTip(), styled(tessel::AppTextStyle::body, scheme.onSurfaceVariant)), 20),
        block(tk::mk<tk::Text>(l->errorDetails(), styled(tessel::AppTextStyle::headline, scheme.onSurface, true)), 8),
        block(details, 20),
    };
    if (!f.stack.isEmpty()) {
      slivers.push_back(
          block(tk::mk<tk::Text>(l->stackTrace(), styled(tessel::AppTextStyle::headline, scheme.onSurface, true)), 8));
      slivers.push_back(block(tk::mk<tk::Text>(f.stack, styled(tessel::AppTextStyle::footnote, scheme.onSurfaceVariant)), 20));
    }
    if (clearFailure_)
      slivers.push_back(block(tk::mk<tk::Text>(l->clearDataFailed(*clearFailure_),
                                               styled(tessel::AppTextStyle::body, scheme.error)), 12));

    tk::Views buttons;
    if (confirming_) {
      slivers.push_back(
          block(tk::mk<tk::Text>(l->clearDataAndExitTip(), styled(tessel::AppTextStyle::body, scheme.onSurface)), 12));
      buttons = {actionButton(ctx, l->cancel(), false, [this] { setState([this] { confirming_ = false; }); }),
                 actionButton(ctx, l->confirm(), true, [this] { clearAndExit(); })};
    } else {
      // Clearing destroys: it comes first, in the error colour, away from the exit.
      buttons = {actionButton(ctx, l->clearData(), false, [this] { setState([this] { confirming_ = true; }); },
                              scheme.error),
                 actionButton(ctx, l->copy(), false, [this] { copy(); }),
                 actionButton(ctx, l->exit(), true, [this] { if (view().failure.exit) view().failure.exit(); })};
    }
    auto row = tk::mk<tk::Row>(std::move(buttons));
    row->mainAxisAlignment = tk::MainAxisAlignment::end;
    row->spacing = 10;

    auto column = tk::mk<tk::Column>(tk::Views{tk::Expanded(tk::mk<tk::CustomScrollView>(std::move(slivers))),
                                               tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 12, 0, 0), row)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return tk::SizedBox::expand(
        tk::mk<tk::ColoredBox>(scheme.surface, tk::mk<tk::Padding>(tk::EdgeInsets::all(24), column)));
  }

 private:
  void copy() {
    const auto& f = view().failure;
    tk::Clipboard::instance().setText(initFailureReport(f.error, f.stack));
  }
  void clearAndExit() {
    std::weak_ptr<bool> alive = alive_;
    auto onFailure = [this, alive](QString failure) {
      if (alive.expired()) return;
      setState([&] {
        confirming_ = false;
        clearFailure_ = std::move(failure);
      });
    };
    rt::spawn(clearThenExit(view().failure.clearData, view().failure.exit, std::move(onFailure)),
              QStringLiteral("clear app data"));
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  bool confirming_ = false;
  std::optional<QString> clearFailure_;
};

std::unique_ptr<tk::StateBase> InitErrorScreen::createState() const { return std::make_unique<InitErrorScreenState>(); }

}  // namespace

QString startupFailedText(const QString& error) { return QStringLiteral("Startup failed: ") + error; }

QString initFailureReport(const QString& error, const QString& stack) {
  return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + stack;
}

tk::ViewPtr buildInitErrorApp(InitFailure failure) {
  tessel::TesselAppSettings s;
  s.home = tk::mk<InitErrorScreen>(std::move(failure));
  s.title = QStringLiteral("Kestrova");
  tessel::ThemeDataOptions light, dark;
  light.colorScheme = tessel::seededColorScheme(tessel::Brightness::light, tk::Color::fromARGB32(kSeed));
  dark.colorScheme = tessel::seededColorScheme(tessel::Brightness::dark, tk::Color::fromARGB32(kSeed));
  s.theme = tessel::ThemeData::create(light);
  s.darkTheme = tessel::ThemeData::create(dark);
  s.themeMode = tessel::ThemeMode::system;
  s.localizationsDelegates = rootLocalizationsDelegates();
  s.supportedLocales = rootSupportedLocales();
  return tk::mk<tessel::TesselApp>(std::move(s));
}

}  // namespace ks
