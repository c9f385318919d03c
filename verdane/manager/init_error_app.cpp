/*
 * Shows a start-up failure as a small app of its own, with the error, its stack and buttons to
 * clear the data, copy the details or exit. The failure record passed to buildInitErrorApp carries
 * both the texts and the callbacks the buttons run. One state object drives the screen: busy_
 * disables the buttons that must not run twice, notice_ feeds the pill, and alive_ tells late
 * callbacks whether the state still exists. Apart from the screen, the code routes toolkit errors
 * and unawaited task failures into one log and hooks the window's close signal to the exit
 * callback.
 */
#include "verdane/manager/init_error_app.h"
#include "platform/base/throw_stacks.h"
#include "verdane/common/desktop/window_signals.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "platform/toolkit/widgets/wrap.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/selectable.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/scheme_cache.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "hostlink/window.h"
#include "platform/base/logger.h"
#include "verdane/common/desktop/window.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/manager/root_localizations.h"

namespace ks {

namespace {

// Seeds both the light and the dark scheme, so the page needs no stored theme settings, which may
// be just what failed to load.
constexpr uint32_t kSeed = 0xFF007AFF;
// Caps the content column and the button bar; a narrower window uses the width it has.
constexpr double kMaxContentWidth = 720;
constexpr rt::Millis kNoticeTime = 4000;

// A warning triangle with its exclamation mark cut out of the body.
tessel::GlyphPtr warningGlyph() {
  // Built on the first call and shared afterwards, so rebuilding the page does not allocate the
  // shapes again.
  static const tessel::GlyphPtr glyph = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{12, 3, 2}, {22, 20.5, 2}, {2, 20.5, 2}},
                                              true, tessel::GlyphRole::body),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{12, 9, 0}, {12, 14, 0}}, false,
                                              tessel::GlyphRole::detail),
      std::make_shared<tessel::GlyphCircle>(12, 17.2, 1.1, tessel::GlyphRole::detail, true)});
  return glyph;
}

// A broom: the handle and the bristled head.
tessel::GlyphPtr broomGlyph() {
  static const tessel::GlyphPtr glyph = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{20, 3, 0}, {13.5, 10.5, 0}}, false,
                                              tessel::GlyphRole::line),
      std::make_shared<tessel::GlyphPolyline>(
          std::vector<tessel::GlyphVertex>{{9.5, 9.5, 1}, {15, 14.5, 1}, {12, 21, 0.5}, {3, 15.5, 0.5}}, true,
          tessel::GlyphRole::body),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{6.5, 17.5, 0}, {9, 14.5, 0}}, false,
                                              tessel::GlyphRole::line)});
  return glyph;
}

// Fills a rounded box behind the child. The badge passes radius 1000 for a 56 px box, far more
// than its 28 px half side, to ask for full rounding.
tk::ViewPtr superellipse(double radius, tk::Color fill, tk::ViewPtr child) {
  tk::ShapeDecoration d;
  d.color = fill;
  d.shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(radius));
  return tk::mk<tk::ShapeDecoratedBox>(std::move(d), std::move(child));
}

tk::TextStyle styled(tk::BuildContext& ctx, tessel::AppTextStyle role, tk::Color color, bool emphasized = false) {
  // A copy of the theme's style, so setting the colour here leaves the theme itself unchanged.
  tk::TextStyle s = tessel::AppTextStyles::of(ctx, role, emphasized);
  s.color = color;
  return s;
}

// A titled box of selectable text: the title, 8 px, then the text on `fill` (radius 24, padding 16).
tk::ViewPtr errorSection(tk::BuildContext& ctx, const QString& title, const QString& text, tk::Color fill,
                         tk::TextStyle style) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::SemanticsConfiguration header;
  // The heading is announced through this label, and the visible text is excluded from semantics;
  // without that the title would be read twice.
  header.isHeader = true;
  header.label = title;
  auto heading = tk::mk<tk::Semantics>(
      std::move(header), tk::ExcludeSemantics(tk::mk<tk::Text>(title, styled(ctx, tessel::AppTextStyle::subheadline,
                                                                              scheme.onSurface, true))));
  auto body = tk::mk<tessel::SelectableText>(text);
  body->style = std::move(style);
  auto column = tk::mk<tk::Column>(tk::Views{
      heading, tk::mk<tk::SizedBox>(-1, 8),
      superellipse(24, fill, tk::mk<tk::Padding>(tk::EdgeInsets::all(16), tk::mk<tk::Align>(tk::Alignment::topLeft(), body)))});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

// The text is kept when visible turns false, so the pill still has its words while it fades out.
struct NoticeValue {
  QString text;
  bool visible = false;
};

// The pill over the page's foot: fades over 200 ms, takes no pointer, a live region while shown.
tk::ViewPtr notice(tk::BuildContext& ctx, const std::optional<NoticeValue>& value) {
  // Empty only until the first notice; after that the pill stays in the tree and is merely faded
  // to zero.
  if (!value) return tk::SizedBox::shrink();
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  auto text = tk::mk<tk::Text>(value->text, styled(ctx, tessel::AppTextStyle::subheadline, scheme.inverseOnSurface));
  text->textAlign = tk::TextAlign::center;
  auto pill = superellipse(20, scheme.inverseSurface, tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 12), text));
  tk::SemanticsConfiguration sem;
  // Once hidden, the pill is no longer live and is marked hidden, so a screen reader does not find
  // the old text behind zero opacity.
  sem.isLiveRegion = value->visible;
  sem.label = value->text;
  sem.isHidden = !value->visible;
  auto announced = tk::mk<tk::Semantics>(std::move(sem), tk::ExcludeSemantics(pill));
  auto fade = tk::mk<tk::TweenAnimationBuilder<double>>(
      value->visible ? 1.0 : 0.0, tk::ms(200),
      [](tk::BuildContext&, const double& opacity, const tk::ViewPtr& child) -> tk::ViewPtr {
        return tk::mk<tk::Opacity>(opacity, child);
      });
  // Gives the first build a starting point: the first notice fades in from 0 to 1 instead of
  // appearing at full opacity. Later changes only alter the target.
  fade->begin = 0.0;
  fade->child = announced;
  return tk::mk<tk::IgnorePointer>(tk::mk<tk::Center>(fade));
}

// A bar button with its press feedback, a button to assistive technology under its label.
tk::ViewPtr pressable(tk::ViewPtr button, const QString& label, tk::Fn<void()> onPressed) {
  auto press = tk::mk<tessel::ElasticPress>(std::move(button));
  // An empty callback means disabled, for the press effect as well as for the semantics below.
  press->enabled = bool(onPressed);
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isEnabled = bool(onPressed);
  sem.label = label;
  sem.isSemanticBoundary = true;
  // The inner button's own semantics are dropped, so label, enabled state and tap must all be
  // supplied here. The caller has to pass the same callback it gave the button, or touch and
  // assistive technology would act differently.
  sem.excludeChildren = true;
  if (onPressed) sem.actions[tk::SemanticsAction::tap] = [onPressed] { onPressed(); };
  return tk::mk<tk::Semantics>(std::move(sem), press);
}

// Carries the failure unchanged; whatever varies while the page is open lives in the state.
class InitErrorScreen : public tk::StatefulView {
 public:
  explicit InitErrorScreen(InitFailure f) : failure(std::move(f)) {}
  InitFailure failure;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Work started here can finish after the page is gone: the notice timer, the clipboard write and
// the clear run. Each of them checks alive_ before it touches the state.
class InitErrorScreenState : public tk::State<InitErrorScreen> {
 public:
  void dispose() override {
    // Stops the pending hide, and the flag is then lowered before the base class tears down, so a
    // callback that still arrives returns without calling setState on a disposed state.
    noticeTimer_.cancel();
    *alive_ = false;
    tk::State<InitErrorScreen>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto* l = tk::Localizations::of<AppLocalizations>(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const InitFailure& f = view().failure;

    tk::SemanticsConfiguration badgeSem;
    badgeSem.isImage = true;
    badgeSem.label = l->initFailed();
    auto badgeGlyph = tk::mk<tessel::GlyphIcon>(warningGlyph());
    badgeGlyph->size = 28;
    badgeGlyph->color = scheme.onErrorContainer;
    badgeGlyph->fill = 1;  // solid: the mark is cut out of the triangle
    auto badge = tk::mk<tk::Semantics>(
        std::move(badgeSem),
        tk::ExcludeSemantics(tk::mk<tk::SizedBox>(56, 56, superellipse(1000, scheme.errorContainer, tk::mk<tk::Center>(badgeGlyph)))));

    tk::SemanticsConfiguration titleSem;
    titleSem.isHeader = true;
    titleSem.label = l->initFailed();
    auto title = tk::mk<tk::Semantics>(
        std::move(titleSem),
        tk::ExcludeSemantics(tk::mk<tk::Text>(l->initFailed(), styled(ctx, tessel::AppTextStyle::title2, scheme.onSurface, true))));
    tk::TextStyle tipStyle = styled(ctx, tessel::AppTextStyle::subheadline, scheme.onSurfaceVariant);
    tipStyle.height = 1.6;
    tk::TextStyle errorStyle = styled(ctx, tessel::AppTextStyle::subheadline, scheme.onErrorContainer, true);
    tk::TextStyle stackStyle = styled(ctx, tessel::AppTextStyle::footnote, scheme.onSurfaceVariant);
    // Fixed-width letters keep the columns of the trace aligned.
    stackStyle.families = QStringList{QStringLiteral("monospace")};
    stackStyle.height = 1.5;

    auto content = tk::mk<tk::Column>(tk::Views{
        tk::mk<tk::Align>(tk::Alignment::topLeft(), badge), tk::mk<tk::SizedBox>(-1, 20), title, tk::mk<tk::SizedBox>(-1, 8),
        tk::mk<tk::Text>(l->initFailedTip(), tipStyle), tk::mk<tk::SizedBox>(-1, 28),
        errorSection(ctx, l->errorDetails(), f.error, scheme.errorContainer, errorStyle), tk::mk<tk::SizedBox>(-1, 20),
        errorSection(ctx, l->stackTrace(), f.stack,
                     tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme), stackStyle)});
    content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto centred = tk::mk<tk::Center>(
        tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, kMaxContentWidth, 0, tk::kInfinity}, content));
    // Makes the centring box as tall as its child, since inside a scroll view there is no bounded
    // height to fill.
    centred->heightFactor = 1;
    auto scroll = tk::mk<tk::CustomScrollView>(tk::Views{tk::mk<tk::SliverToBoxAdapter>(
        tk::mk<tk::Padding>(tk::EdgeInsets::only(16, 32, 16, 24), centred))});

    tk::PositionedArgs at;
    at.left = 16, at.right = 16, at.bottom = 16;
    // The notice lies over the scrolling content instead of in the column, so showing it moves
    // nothing. The button bar is outside this stack and is never covered by it.
    auto page = tk::mk<tk::Stack>(tk::Views{tk::PositionedFill(scroll), tk::Positioned(at, notice(ctx, notice_))});

    auto column = tk::mk<tk::Column>(tk::Views{tk::Expanded(page), actionBar(ctx, *l, scheme)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto safe = tk::mk<tk::SafeArea>(column);
    // The bottom inset is left to the action bar's own safe area, so the bar's colour reaches the
    // window's lower edge.
    safe->bottom = false;
    return tk::SizedBox::expand(tk::mk<tk::ColoredBox>(tessel::Theme::of(ctx)->scaffoldBackgroundColor(), safe));
  }

 private:
  tk::ViewPtr actionBar(tk::BuildContext& ctx, const AppLocalizations& l, const tessel::ColorScheme& scheme) {
    auto icon = [](tessel::GlyphPtr glyph) {
      auto i = tk::mk<tessel::GlyphIcon>(std::move(glyph));
      i->size = 18;
      return i;
    };
    auto label = [](const QString& text) { return tk::mk<tk::Text>(text); };
    // Stays empty; passed in place of a handler, it disables a button.
    tk::Fn<void()> none;
    // While busy, clearing and exiting are disabled, so neither can start twice or cross the
    // other. Copy stays enabled because it only reads the failure texts.
    const tk::Fn<void()> onClear = busy_ ? none : tk::Fn<void()>([this] { clearData(); });
    const tk::Fn<void()> onCopy([this] { copyDetails(); });
    const tk::Fn<void()> onExit = busy_ ? none : tk::Fn<void()>([this] { exitApp(); });
    auto clear = tk::mk<tessel::LabelButton>(tessel::LabelButtonKind::text, label(l.clearData()), onClear);
    clear->icon = icon(broomGlyph());
    tessel::ButtonStyleValues errorText;
    errorText.foregroundColor = scheme.error;
    // The disabled colour is set as well, so the button loses its error colour while a clear is
    // running.
    errorText.disabledForegroundColor = tessel::ColorExtension::opacity38(scheme.onSurface);
    clear->style = tessel::ButtonStyle::from(errorText);
    auto copy = tk::mk<tessel::LabelButton>(tessel::LabelButtonKind::outlined, label(l.copy()), onCopy);
    copy->icon = icon(tessel::copyGlyph());
    auto exit = tk::mk<tessel::LabelButton>(tessel::LabelButtonKind::filled, label(l.exit()), onExit);
    // Each button is paired with the handler it was built with, so a disabled button is also
    // announced as disabled.
    auto wrap = tk::mk<tk::Wrap>(tk::Views{pressable(clear, l.clearData(), onClear), pressable(copy, l.copy(), onCopy),
                                           pressable(exit, l.exit(), onExit)});
    wrap->spacing = 8;
    wrap->runSpacing = 8;
    wrap->alignment = tk::WrapAlignment::end;
    auto inner = tk::mk<tk::Center>(tk::mk<tk::ConstrainedBox>(
        tk::BoxConstraints{0, kMaxContentWidth, 0, tk::kInfinity},
        tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 12), tk::mk<tk::Align>(tk::Alignment::centerRight(), wrap))));
    inner->heightFactor = 1;
    auto safe = tk::mk<tk::SafeArea>(inner);
    // The page's safe area already deals with the top inset; this one adds the bottom inset inside
    // the bar's coloured box.
    safe->top = false;
    return tk::mk<tk::ColoredBox>(tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, scheme), safe);
  }

  void showNotice(const QString& text) {
    // Without this the previous notice's timer would hide the new one early: notices at 0 and 3000
    // ms would both end at 4000 ms, while now the second stays until 7000 ms.
    noticeTimer_.cancel();
    setState([&] { notice_ = NoticeValue{text, true}; });
    std::weak_ptr<bool> alive = alive_;
    noticeTimer_ = rt::Timer::once(kNoticeTime, [this, alive, text] {
      if (alive.expired() || !*alive.lock()) return;
      // Only visibility changes; the same text is passed again so that the pill can fade out with
      // it.
      setState([&] { notice_ = NoticeValue{text, false}; });
    });
  }

  void copyDetails() {
    const auto& f = view().failure;
    rt::Future<bool> written = tk::Clipboard::instance().setText(initFailureReport(f.error, f.stack));
    // A write the system refused is not told as copied.
    std::weak_ptr<bool> alive = alive_;
    written.onSettled([this, alive, written] {
      // The flag comes first because mounted() is itself a call on this, which may be gone by now.
      if (alive.expired() || !*alive.lock() || !mounted()) return;
      // The error is tested before the value is read, as a failed write has no value to give.
      // Either way no notice appears.
      if (written.hasError() || !written.get()) return;
      showNotice(tk::Localizations::of<AppLocalizations>(context())->copySuccess());
    });
  }

  void exitApp() {
    // Disables exit and clear before the callback runs, so a second press during a slow exit does
    // nothing.
    setState([&] { busy_ = true; });
    if (view().failure.exit) view().failure.exit();
  }

  void clearData() {
    // Hands the task its own share of the flag, which it can still read after this state is
    // destroyed.
    auto run = clearRun(this, alive_);
    rt::spawn(std::move(run), QStringLiteral("clear app data"));
  }

  // Asks first; clears; on failure enables the buttons again and says why, else exits.
  static QCoro::Task<void> clearRun(InitErrorScreenState* self, std::shared_ptr<bool> alive) {
    // The function is static and takes the flag by value, so the coroutine frame keeps the flag
    // alive. After each co_await, self may be used only once the flag has been seen to be true.
    auto asking = self->confirmClearData();
    const bool confirmed = co_await std::move(asking);
    // Cancelling changes nothing, since busy_ is set only after the confirmation.
    if (!confirmed || !*alive) co_return;
    self->setState([&] { self->busy_ = true; });
    std::optional<QString> failure;
    try {
      // With no clear callback there is nothing to fail, and the run goes on to the exit below.
      if (self->view().failure.clearData) {
        auto clearing = self->view().failure.clearData();
        co_await std::move(clearing);
      }
    } catch (...) {
      // Only the text is kept here; self is not touched until the flag has been checked again,
      // since the page may have closed during the clearing.
      failure = rt::errorText(std::current_exception());
    }
    if (!*alive) co_return;
    if (failure) {
      self->setState([&] { self->busy_ = false; });
      self->showNotice(tk::Localizations::of<AppLocalizations>(self->context())->clearDataFailed(*failure));
      co_return;
    }
    // busy_ stays true after a successful clear, so no button but copy works while the app exits.
    if (self->view().failure.exit) self->view().failure.exit();
  }

  // The kit's alert: "Clear data" with the tip, cancel and confirm; true only when confirmed.
  QCoro::Task<bool> confirmClearData() {
    const auto* l = tk::Localizations::of<AppLocalizations>(context());
    auto text = tk::mk<tk::Text>(l->clearDataAndExitTip());
    text->textAlign = tk::TextAlign::start;
    auto dialog = tk::mk<tessel::AlertDialog>(l->clearData(), text);
    auto action = [](const QString& label, bool value) -> tk::ViewPtr {
      // The builder supplies a context from inside the dialog, so the navigator found is one above
      // the dialog's own content, and pop carries the answer to the await below.
      return tk::mk<tk::Builder>([label, value](tk::BuildContext& c) -> tk::ViewPtr {
        tk::BuildContext* at = &c;
        return tessel::alertActionButton(label, [at, value] { tk::Navigator::of(*at)->pop(value); });
      });
    };
    dialog->actions = {action(l->cancel(), false), action(l->confirm(), true)};
    auto shown = tessel::showFloatingDialog(dialog, context());
    const std::any answer = co_await std::move(shown);
    // The pointer form of any_cast gives null instead of throwing, so a dialog closed without a
    // button, leaving no bool in the answer, counts as not confirmed.
    const bool* yes = std::any_cast<bool>(&answer);
    co_return yes && *yes;
  }

  // True until dispose. The timer and the clipboard callback hold it weakly, the clear run
  // strongly; both ways the check works without reading the state itself.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Empty before the first notice and never emptied again; hiding replaces the value with an
  // invisible one.
  std::optional<NoticeValue> notice_;
  rt::Timer noticeTimer_;
  bool busy_ = false;
};

std::unique_ptr<tk::StateBase> InitErrorScreen::createState() const { return std::make_unique<InitErrorScreenState>(); }

}  // namespace

QString startupFailedText(const QString& error) { return QStringLiteral("Startup failed: ") + error; }

// The two hooks form a chain: a failed task reaches the sink, which reports it to the toolkit's
// reporter, whose handler writes the log line.
void installToolkitErrorLog() {
  tk::ErrorReporter::setHandler([](const tk::ErrorDetails& d) {
    // Reported while the failure is handled (or, for a plain report, where it is made).
    const QString line = QStringLiteral("exception: ") + d.message + QStringLiteral(" stack: ") +
                         failureStackTrace(std::current_exception());
    // The line, trace included, is built before posting, because current_exception is only set
    // while the failure is being handled. The posted task then needs nothing but the finished
    // string.
    rt::post([line] { commonPrint().log(line, LogLevel::warning); });
  });
  // A task that ends with a failure nobody awaited is reported the same way, with its trace.
  rt::setUncaughtErrorSink([](const QString& label, std::exception_ptr error) {
    try {
      // Rethrown so that the failure is the current exception inside the catch, where the handler
      // above looks for it to get the trace.
      std::rethrow_exception(error);
    } catch (...) {
      tk::ErrorReporter::reportCurrent(QStringLiteral("async"), label);
    }
  });
}

// Error first, then the stack after a blank line, each under its own heading, so a pasted copy can
// be told apart without the page.
QString initFailureReport(const QString& error, const QString& stack) {
  return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + stack;
}

tk::ViewPtr buildInitErrorApp(InitFailure failure) {
  tessel::TesselAppSettings s;
  s.home = tk::mk<InitErrorScreen>(std::move(failure));
  s.title = QStringLiteral("Kestrova");
  tessel::ThemeDataOptions light, dark;
  light.colorScheme = tessel::cachedColorScheme({kSeed, tessel::Brightness::light, tessel::ColorStyle::vivid, false});
  dark.colorScheme = tessel::cachedColorScheme({kSeed, tessel::Brightness::dark, tessel::ColorStyle::vivid, false});
  s.theme = tessel::ThemeData::create(light);
  s.darkTheme = tessel::ThemeData::create(dark);
  // Both themes are supplied above, so the page can follow the system's light or dark mode.
  s.themeMode = tessel::ThemeMode::system;
  s.localizationsDelegates = rootLocalizationsDelegates();
  // No language choice is passed, so the locale does not depend on settings that start-up may have
  // failed to read.
  s.locale = rootLocale(std::nullopt);
  s.supportedLocales = rootSupportedLocales();
  return tk::mk<tessel::TesselApp>(std::move(s));
}

// The window is taken as a shared pointer, so the coroutine frame keeps it alive until the show
// has finished.
QCoro::Task<void> showInitFailureWindow(std::shared_ptr<desktop::Window> window, std::function<void()> exit,
                                        std::shared_ptr<desktop::WindowSignalHub> hub) {
  if (!hub) hub = desktop::nativeWindowSignalHub();
  try {
    // Kept for the life of the process: the failure app has no way back into the normal one.
    static std::unique_ptr<desktop::WindowSignalFunction> closing;
    // The hub is given a raw pointer to the function, so the old listener is removed before the
    // assignment below destroys it. This matters when the function is called a second time.
    if (closing) hub->removeListener(closing.get());
    // Only the close signal acts, and the exit callback is captured by copy because the listener
    // outlives this call.
    closing = std::make_unique<desktop::WindowSignalFunction>([exit](hostlink::WindowSignal s) {
      if (s == hostlink::WindowSignal::close && exit) exit();
    });
    hub->ensureListening();
    hub->addListener(closing.get());
  } catch (...) {
    // Listening is not essential: the failure is logged and the window is shown anyway, with the
    // page's own exit button still there.
    commonPrint().log(QStringLiteral("show init failure window failed ") + rt::errorText(std::current_exception()),
                      LogLevel::warning);
  }
  // Outside the try, so a failure to show the window reaches the awaiter.
  auto showing = window->showInitFailure();
  co_await std::move(showing);
}

}  // namespace ks
