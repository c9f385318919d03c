/*
 * Shows a payment page in a web view and turns the visit into one bool: true when the payment
 * counts as done, false otherwise. openPaymentWebView pushes the page and waits for its pop.
 * Meanwhile the state sends the addresses reported by the web view's callbacks to test, which
 * closes the page with true at the first success address. Back presses go through onWillPop, which
 * steps through the web history before it asks the user. Callbacks and the dialog's answer can
 * arrive after the page has gone, so they consult alive_ and mounted() before they touch the
 * state.
 */
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/offstage.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/pages/shop/shop_rules.h"
#include "verdane/pages/shop/shop_views.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

// Answers to the leave question: cancel keeps the page open, leave closes it with false, paid
// closes it with true.
enum class LeaveAction { cancel, leave, paid };

class PaymentWebState : public tk::State<PaymentWebViewPage> {
 public:
  void initState() override {
    // An empty result leaves url_ unset for the life of the page: build then makes no web view,
    // and reload returns at once.
    url_ = paymentPageUrl(view().url);
    // Only a web page is loaded here.
    if (!url_) {
      loading_ = false;
      // The catalogue's text leads into the link; alone it ends without its colon.
      error_ = withReason(shopTexts(context()).openPaymentPageFailed(), {});
    }
  }
  // The flag goes false before the notifier is disposed, so a late callback stops at its check and
  // never reaches progress_.
  void dispose() override {
    *alive_ = false;
    progress_.dispose();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = shopTexts(ctx);
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    tk::Views layers;
    if (url_) {
      tk::WebViewConfig config;
      config.url = *url_;
      config.settings.blockMixedContent = true;
      tk::WebViewEvents events;
      // Held weakly: after dispose the flag reads false, and once the state is destroyed the lock
      // fails. Either way the short circuit in live returns before mounted() touches the state.
      std::weak_ptr<bool> alive = alive_;
      auto live = [this, alive] {
        auto a = alive.lock();
        return a && *a && mounted();
      };
      events.onLoadStart = [this, live](const QUrl& u) {
        if (!live()) return;
        // Back to 0, so the rebuild below shows the centred spinner again, which build adds under
        // 0.1.
        progress_.setValue(0);
        setState([&] { loading_ = true; });
        test(u);
      };
      events.onLoadStop = [this, live](const QUrl& u) {
        if (!live()) return;
        setState([&] { loading_ = false; });
        test(u);
      };
      // Only the bar follows the progress; the page is not rebuilt for it.
      events.onProgress = [this, live](int percent) {
        // The web view reports percent and the bar takes a fraction: 45 becomes 0.45.
        if (live()) progress_.setValue(percent / 100.0);
      };
      events.onUrlChanged = [this, live](const QUrl& u) {
        if (live()) test(u);
      };
      // Every navigation goes on (a provider's gateway may live on another origin); its address
      // is tested for a finished payment. A new window only has its address tested.
      events.onNavigation = [this, live](const QUrl& u) -> std::optional<bool> {
        if (live()) test(u);
        return true;
      };
      events.onOpenOutside = [this, live](const QUrl& u) {
        if (live()) test(u);
      };
      events.onError = [this, live](const tk::WebLoadError& e) {
        // A failed image or inner frame leaves the page usable, so only a main frame error brings
        // up the error view.
        if (!live() || !e.mainFrame) return;
        QString type = e.type;
        // Keeps what follows the last dot: "Kind.timeout" reads "timeout", and a type without a
        // dot stays whole.
        if (const qsizetype dot = type.lastIndexOf(QLatin1Char('.')); dot >= 0) type = type.mid(dot + 1);
        setState([&] {
          loading_ = false;
          error_ = type + QStringLiteral(": ") + e.description;
        });
      };
      events.onPermission = [](const QUrl&, tk::WebPermission) { return false; };
      // controller_ is null until this callback has run, which is why reload and onWillPop test
      // it.
      auto web = mk<tk::WebView>(config, events, [this, alive](std::shared_ptr<tk::WebViewController> c) {
        if (auto a = alive.lock(); a && *a) controller_ = std::move(c);
      });
      tk::SemanticsConfiguration sem;
      sem.label = l.orderPayment();
      // In error the web view is kept with its page and history, offstage: a platform surface
      // shown would cover the error view. Retry reloads that page.
      layers.push_back(tk::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0},
                                      mk<tk::Offstage>(error_.has_value(), mk<tk::Semantics>(sem, web))));
    }
    // Pushed after the web view, so the stack paints the bar and spinner over it. An error hides
    // both, whatever loading_ says.
    if (loading_ && !error_) {
      auto bar = tk::ValueListenableBuilder<double>(&progress_, [](tk::BuildContext&, const double& progress, const ViewPtr&) -> ViewPtr {
        auto line = mk<tessel::LinearProgressIndicator>();
        if (progress > 0) line->value = progress;
        return line;
      });
      layers.push_back(tk::Positioned({.left = 0, .top = 0, .right = 0}, mk<tk::SizedBox>(tk::kInfinity, 3, bar)));
      // Read as the page builds (load start and stop, errors, reload): the bar's own updates leave it.
      if (progress_.value() < 0.1) layers.push_back(mk<tk::Center>(mk<tessel::ActivityIndicator>()));
    }
    if (error_) {
      // On the page's own background, so that the error view reads as the page.
      tk::BoxDecoration back;
      back.color = tessel::Theme::of(ctx)->scaffoldBackgroundColor();
      auto text = mk<tk::Text>(*error_, shopStyle(ctx, tessel::AppTextStyle::subheadline, scheme->error));
      text->textAlign = tk::TextAlign::center;
      tk::SemanticsConfiguration live;
      live.isLiveRegion = true;
      tk::Views parts{shopIcon(ShopGlyphs::error(), 48, scheme->error), mk<tk::SizedBox>(-1, 16), mk<tk::Semantics>(live, text)};
      // Nothing to load again when the link was no web page: the glyph and the text alone.
      if (url_) {
        parts.push_back(mk<tk::SizedBox>(-1, 24));
        auto retry = mk<tessel::FilledButton>(mk<tk::Text>(l.retry()), tk::Fn<void()>([this] { reload(); }));
        retry->icon = shopIcon(widgets::AppGlyphs::refresh(), 18, scheme->onPrimary);
        parts.push_back(retry);
      }
      auto column = mk<tk::Column>(parts);
      column->mainAxisSize = tk::MainAxisSize::min;
      layers.push_back(tk::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0},
                                      mk<tk::DecoratedBox>(back, mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::all(24), column)))));
    }
    auto stack = mk<tk::Stack>(layers);
    // The inner Builder supplies a context below the scaffold, so the app bar inset is looked up
    // from inside it.
    auto body = mk<tk::Builder>([stack](tk::BuildContext& inner) -> ViewPtr {
      return mk<tk::Padding>(tk::EdgeInsets::only(0, tessel::BuildContextExtension::appBarClearInset(inner), 0, 0), stack);
    });
    auto page = mk<ui::Scaffold>(body);
    page->title = l.orderPayment();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = l.retry();
    refresh.onPressed = [this] { reload(); };
    page->actions = {refresh};
    page->backAction = [this] { rt::spawn(onWillPop(), QStringLiteral("payment web back")); };
    // The scope refuses every system back, and the refused pop arrives here with popped false.
    // With popped true the page is already leaving and there is nothing to ask.
    return mk<tk::PopScope>(page, [] { return false; }, [this](bool popped) {
      if (!popped) rt::spawn(onWillPop(), QStringLiteral("payment web back"));
    });
  }

 private:
  // One success address can come through several callbacks, such as navigation, load start and
  // load stop. success_ latches on the first, so the rest do not pop again.
  void test(const QUrl& u) {
    if (success_ || !isPaymentSuccessUrl(u.toString())) return;
    success_ = true;
    close(true);
  }
  void close(bool result) {
    if (!mounted()) return;
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any(result));
  }
  // Clearing error_ brings the kept web view back onstage, and progress 0 brings back the spinner.
  void reload() {
    if (!url_) return;
    progress_.setValue(0);
    setState([&] {
      error_.reset();
      loading_ = true;
    });
    if (controller_) controller_->reload();
  }

  // Handles a back press in a fixed order: a finished payment closes with true, then web history
  // goes back one page, and only when there is none left is the user asked. Without Dialogs nobody
  // can be asked, so the page closes with false.
  QCoro::Task<> onWillPop() {
    if (success_) {
      close(true);
      co_return;
    }
    if (controller_ && controller_->canGoBack()) {
      controller_->goBack();
      co_return;
    }
    // A second back press while the question is open must not stack another dialog.
    if (asking_) co_return;
    // A strong copy, so the flag can still be read after the wait if the state itself is gone.
    std::shared_ptr<bool> alive = alive_;
    sc::Container* c = tk::ProviderScope::containerOf(context());
    widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
    if (!dialogs) {
      close(false);
      co_return;
    }
    const AppLocalizations& l = shopTexts(context());
    auto answerWith = [](LeaveAction a) {
      return [a](tk::NavigatorState* nav) {
        if (nav) nav->pop(std::any(a));
      };
    };
    auto dialog = mk<tessel::AlertDialog>(l.paymentConfirmTitle(), mk<tk::Text>(l.paymentConfirmContent()));
    auto button = [&](const QString& text, LeaveAction a) -> ViewPtr {
      // The navigator is looked up from a context inside the dialog, and popping it hands the
      // LeaveAction to the wait below.
      return mk<tk::Builder>([text, a, answerWith](tk::BuildContext& b) -> ViewPtr {
        tk::NavigatorState* nav = tk::Navigator::maybeOf(b);
        return tessel::alertActionButton(text, [nav, a, answerWith] { answerWith(a)(nav); });
      });
    };
    dialog->actions = {button(l.continuePayment(), LeaveAction::cancel), button(l.cancelPayment(), LeaveAction::leave),
                       button(l.paymentCompleted(), LeaveAction::paid)};
    asking_ = true;
    auto shown = dialogs->showCommonDialog(dialog, &context(), true);
    const std::any answer = co_await rt::toTask(std::move(shown));
    if (!*alive || !mounted()) co_return;
    asking_ = false;
    // No answer, or one of another type, keeps the page open just as cancel does.
    if (!answer.has_value() || answer.type() != typeid(LeaveAction)) co_return;
    const LeaveAction a = std::any_cast<LeaveAction>(answer);
    if (a == LeaveAction::paid) {
      // Here true rests on the user's word, with no success address seen. The latch keeps a late
      // callback from closing again.
      success_ = true;
      close(true);
    } else if (a == LeaveAction::leave) {
      close(false);
    }
  }

  std::optional<QUrl> url_;
  std::shared_ptr<tk::WebViewController> controller_;
  tk::ValueNotifier<double> progress_{0};
  bool loading_ = true;
  std::optional<QString> error_;
  bool success_ = false;
  bool asking_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> PaymentWebViewPage::createState() const { return std::make_unique<PaymentWebState>(); }

// Resumes when the page is popped. An empty result or one that is not a bool counts as unpaid, and
// testing the type first keeps any_cast from throwing.
QCoro::Task<bool> openPaymentWebView(tk::BuildContext& ctx, QString url) {
  auto pushed = pushShopPage(ctx, mk<PaymentWebViewPage>(std::move(url)));
  const std::any result = co_await rt::toTask(std::move(pushed));
  co_return result.has_value() && result.type() == typeid(bool) && std::any_cast<bool>(result);
}

}  // namespace ks::pages
