/*
 * Shows the payment page for one shop order and drives it from loading to a paid or cancelled
 * order, and lends similar payment steps to other screens as a set of callbacks. The page loads
 * the order and the payment methods side by side, lets the user pick a method, submits it and
 * branches on the kind of checkout that comes back. Its coroutines can outlast the page, so they
 * hold a shared life flag and test it after a wait before touching the page again. Flags for
 * loading, submitting, refreshing and leaving keep these flows from overlapping. The callbacks at
 * the end carry a context with its life token for the same reason.
 */
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/checkout_runner.h"
#include "verdane/common/account/money.h"
#include "verdane/common/account/shop.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/pages/shop/shop_api.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/pages/shop/shop_rules.h"
#include "verdane/pages/shop/shop_views.h"
#include "verdane/providers/account_state.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/payment_checkout_dialog.h"
#include "verdane/widgets/payment_method_icon.h"
#include "verdane/widgets/small_shared.h"

#include <cstdlib>
#include <limits>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

// One instance serves one mounted page. Members change on the page's own callbacks and between the
// waits of its coroutines, so whatever was read before a wait may differ after it.
class PaymentPageState : public tk::State<PaymentPage> {
 public:
  void initState() override {
    // Copied out of the request because a purchase made on this page fills it in later, while
    // request.tradeNo itself stays empty.
    orderNo_ = view().request.tradeNo;
    start(loadInitialData());
  }
  // Every coroutine and callback holds the same bool through a shared or weak pointer, so this one
  // write reaches them all and stays readable after the state object is gone.
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext& ctx) override {
    // Watching the symbol inside a Consumer rebuilds the page when the currency changes. It is
    // stored in a member so that price() can be called from any drawing method without a ref.
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
      symbol_ = ref.watch(currencySymbolProvider);
      if (symbol_.isEmpty()) symbol_ = kDefaultCurrencySymbol;
      return frame(c);
    });
  }

 private:
  void start(QCoro::Task<> t) { rt::spawn(std::move(t), QStringLiteral("payment page")); }
  // Reads the member flag, so it fits only where the object is known to exist, such as at the
  // start of a method. After a wait, coroutines test their own copy of the pointer instead.
  bool shown() const { return *alive_ && mounted(); }
  // The amount's absolute value: -150 cents read "¥1.50".
  QString price(int64_t cents) const {
    // The smallest int64_t has no positive counterpart, and std::abs on it would overflow, so it
    // is mapped to the largest value.
    const int64_t magnitude = cents == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : std::abs(cents);
    return account::formatMoney(symbol_, magnitude);
  }
  // Null when the context has no container. Callers treat that as "no dialog can be shown" and
  // take their fallback.
  widgets::Dialogs* dialogs() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    return c ? widgets::dialogsOf(*c) : nullptr;
  }

  // --- Loading -----------------------------------------------------------------------------

  QCoro::Task<> loadInitialData() {
    std::shared_ptr<bool> alive = alive_;
    // Both tasks exist before the first co_await, and a QCoro task starts running when it is
    // created, so the two requests overlap instead of queueing. Each fetch catches its own request
    // failure and turns it into page state.
    auto order = fetchOrderDetail(std::nullopt);
    auto methods = fetchPaymentMethods();
    co_await std::move(order);
    co_await std::move(methods);
  }

  // Without a number it loads the page's current order. Failure ends up in error_ rather than in
  // an exception, so callers can await it and carry on.
  QCoro::Task<> fetchOrderDetail(std::optional<QString> number) {
    std::shared_ptr<bool> alive = alive_;
    const QString no = number.value_or(orderNo_);
    if (no.isEmpty()) {
      // With PPanel no order exists until payment, so one is made up from the request to give the
      // page something to draw. On other panels an empty number leaves order_ unset, and body()
      // falls back to the request's amounts.
      if (declaresPpanel(context())) {
        OrderDetail placeholder;
        placeholder.planId = view().request.planId;
        placeholder.period = view().request.period;
        placeholder.totalAmount = view().request.payAmount;
        placeholder.status = 0;
        placeholder.type = 1;
        placeholder.createdAt = placeholder.updatedAt = QDateTime::currentMSecsSinceEpoch();
        order_ = placeholder;
        placeholder_ = true;
      }
      co_return;
    }
    const AppLocalizations& l = shopTexts(context());
    ShopApi* api = shopApiOf(context());
    try {
      // A missing api is thrown into the same catch as a failed request, so one path builds the
      // error text.
      if (!api) throw AppException(QStringLiteral("shop"), l.notLoggedInCannotGetOrderDetail());
      auto task = api->fetchOrderDetail(no);
      OrderDetail got = co_await std::move(task);
      // The local flag comes first: mounted() is a call on this object, which may already be
      // destroyed when the flag reads false.
      if (!*alive || !mounted()) co_return;
      setState([&] {
        order_ = got;
        placeholder_ = false;
      });
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*alive || !mounted()) co_return;
      // An ended session is not a page error: error_ stays untouched, and sessionEnded_ tells
      // refreshData() to show no result banner.
      if (handOverEndedSession(api, failure)) {
        sessionEnded_ = true;
        co_return;
      }
      const QString reason = failureText(failure);
      // error_ is shared with the payment method load, so if both fail, the later failure's text
      // is the one shown.
      setState([&] { error_ = withReason(l.failedGetOrderInfo(), reason); });
    }
  }

  // This load, not the order's, clears loading_. The page can therefore appear while the order is
  // still on its way, which is why the drawing code copes with an empty order_.
  QCoro::Task<> fetchPaymentMethods() {
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = shopTexts(context());
    ShopApi* api = shopApiOf(context());
    try {
      if (!api) throw AppException(QStringLiteral("shop"), l.notLoggedInCannotGetPaymentMethod());
      auto task = api->fetchPaymentMethods();
      QList<PaymentMethod> got = co_await std::move(task);
      if (!*alive || !mounted()) co_return;
      setState([&] {
        methods_ = got;
        loading_ = false;
      });
      // An empty list is a valid answer: the page is still drawn, with a notice in place of the
      // methods and a pay button that can't be pressed.
      if (got.isEmpty()) shopBanner(context(), l.noPaymentMethod(), BannerLevel::info);
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!*alive || !mounted()) co_return;
      if (handOverEndedSession(api, failure)) {
        sessionEnded_ = true;
        co_return;
      }
      const QString reason = failureText(failure);
      setState([&] {
        error_ = withReason(l.failedGetPaymentMethod(), reason);
        loading_ = false;
      });
    }
  }

  // --- Paying ------------------------------------------------------------------------------

  QCoro::Task<> submitPayment() {
    // askingPlanChange_ is needed beside submitting_ because the button stays pressable while the
    // plan question is open.
    if (submitting_ || loading_ || askingPlanChange_) co_return;
    const AppLocalizations& l = shopTexts(context());
    if (!selected_) {
      shopBanner(context(), l.selectPaymentMethod(), BannerLevel::info);
      co_return;
    }
    std::shared_ptr<bool> alive = alive_;
    // A plan change is confirmed before the page counts as submitting: the pay button keeps its
    // amount behind the question, and a second press meanwhile asks nothing more.
    if (order_ && order_->type == 3) {
      widgets::Dialogs* d = dialogs();
      // Stays false when there is no dialog to ask with, so an order of type 3 is not submitted
      // without a yes.
      bool confirmed = false;
      if (d) {
        widgets::MessageOptions options;
        options.title = l.changePlanConfirmTitle();
        options.confirmText = l.confirmChangePlan();
        options.cancelText = l.cancel();
        askingPlanChange_ = true;
        // A surplus of 1 cent or more picks the first text. A missing surplus counts as 0 and
        // picks the second.
        auto asked = d->showMessage(order_->surplusAmount.value_or(0) >= 1 ? l.changePlanConfirm() : l.changePlanConfirmDesc(), options);
        confirmed = (co_await std::move(asked)) == true;
      }
      if (!*alive || !mounted()) co_return;
      // Reset after the life check, since it writes to the object, but before the answer is looked
      // at, so that a "no" leaves the button usable again.
      askingPlanChange_ = false;
      if (!confirmed) co_return;
    }
    // Busy before the next wait: a second press in the same frame finds the page submitting.
    submitting_ = true;
    // The flag is already set; the empty callback only asks for a rebuild, which swaps the
    // button's amount for the spinner.
    setState([] {});
    ShopApi* api = shopApiOf(context());
    // A copy, because the method rows stay tappable during the waits below. The purchase and the
    // submit must use the same method even if selected_ changes between them.
    const PaymentMethod method = *selected_;
    std::optional<account::CheckoutResult> checkout;
    // Kept for after the try block, so that success and failure share one life check and one reset
    // of submitting_.
    std::exception_ptr failure;
    try {
      if (!api) throw AppException(QStringLiteral("shop"), l.notLoggedInCannotSubmitPayment());
      // A PPanel purchase (no trade number given) orders with each payment, with the method
      // chosen then: the panel takes the method when the order is made.
      if (view().request.tradeNo.isEmpty() && declaresPpanel(context())) {
        const PaymentRequest& r = view().request;
        auto created = api->purchasePlanWithPayment(r.couponCode.value_or(QString()), method.id, r.period, r.planId, r.quantity);
        account::OrderWithCheckout order = co_await std::move(created);
        if (!*alive || !mounted()) co_return;
        // From here cancelling, status checks and the dialog refer to the new order. As
        // request.tradeNo is still empty, a later press comes through this branch again and
        // replaces the number.
        orderNo_ = order.orderNo;
        // Swaps the placeholder for the real order. A failed reload doesn't throw, so the submit
        // below goes ahead with the new number either way.
        auto detail = fetchOrderDetail(orderNo_);
        co_await std::move(detail);
        if (!*alive || !mounted()) co_return;
      }
      auto submit = api->submitPayment(orderNo_, method.id);
      checkout = co_await std::move(submit);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive || !mounted()) co_return;
    // Cleared before the result is handled: checkOrderStatus() answers -1 while it is set, so a
    // checkout dialog opened below would get no status if it were still on.
    setState([&] { submitting_ = false; });
    if (failure) {
      // The ended session is tested first, since it leads to the sign-in; a "payment failed"
      // banner is only for the other failures.
      if (handOverEndedSession(api, failure)) co_return;
      shopBanner(context(), withReason(l.paymentFailed(), account::localizePanelOrderMessage(failureText(failure))), BannerLevel::error);
      co_return;
    }
    // checkout holds a value here: the try block either assigned it, left the coroutine, or threw
    // and was dealt with above.
    switch (checkout->kind) {
      case account::CheckoutResult::Kind::paid: handleDirectPaymentSuccess(); break;
      case account::CheckoutResult::Kind::qrCode: openCheckoutDialog(checkout->data); break;
      case account::CheckoutResult::Kind::url: {
        auto external = handleExternalPayment(checkout->data);
        co_await std::move(external);
        break;
      }
      case account::CheckoutResult::Kind::failed:
        shopBanner(context(), withReason(l.paymentFailed(), l.submitPaymentFailedServerError()), BannerLevel::error);
        break;
    }
  }

  // Tries the link outside the app first, then the in-app web view, and falls back to the checkout
  // dialog, where the user can still have the order checked or cancelled.
  QCoro::Task<> handleExternalPayment(QString data) {
    if (!shown()) co_return;
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = shopTexts(context());
    const std::optional<QUrl> url = account::paymentLink(data);
    if (!url) {
      // Text that does not parse as a payment link ends the flow here; neither the external nor
      // the in-app route is tried with it.
      shopBanner(context(), account::refusedPaymentText(l.openPaymentPageFailed(), data), BannerLevel::error);
      co_return;
    }
    widgets::Dialogs* d = dialogs();
    bool opened = false;
    if (d) {
      // A web page opens at once; another scheme (an app's link) once the user saw it and said go.
      auto open = d->openContentLink(data.trimmed());
      // Any outcome other than opened, as well as a page without dialogs, leaves opened false and
      // leads to the in-app web view.
      opened = co_await std::move(open) == widgets::LinkOutcome::opened;
      if (!*alive || !mounted()) co_return;
    }
    if (opened) {
      shopBanner(context(), l.redirectingToPayment(), BannerLevel::info);
      // The page gets no result back from a link opened elsewhere, so the dialog is shown without
      // QR content to follow the order through checkStatus.
      openCheckoutDialog(std::nullopt);
      co_return;
    }
    shopBanner(context(), l.openInAppBrowser(), BannerLevel::info);
    auto page = openPaymentWebView(context(), url->toString(QUrl::FullyEncoded));
    const bool finished = co_await std::move(page);
    if (!*alive || !mounted()) co_return;
    // Only a web view that reports the payment finished counts as success. Closing it early says
    // nothing certain about the order, so the dialog takes over.
    if (finished) onPaymentSuccess();
    else openCheckoutDialog(std::nullopt);
  }

  // With qr set the dialog is of the QR kind; std::nullopt gives the plain kind used after a link.
  // Does nothing when the page is gone or has no dialogs.
  void openCheckoutDialog(std::optional<QString> qr) {
    if (!shown()) return;
    widgets::Dialogs* d = dialogs();
    if (!d) return;
    auto dialog = mk<widgets::PaymentCheckoutDialog>();
    dialog->tradeNo = orderNo_;
    dialog->qrKind = qr.has_value();
    dialog->data = qr;
    // Weak, so that the dialog's callbacks don't prolong the flag. They treat an expired pointer
    // and a false flag alike as "the page is gone".
    std::weak_ptr<bool> alive = alive_;
    dialog->onPaid = [this, alive] {
      if (auto a = alive.lock(); a && *a && mounted()) onPaymentSuccess();
    };
    // The dialog may outlive this page: its callbacks reach the page only while it lives.
    dialog->onCancel = [this, alive]() { return cancelIfShown(alive, this); };
    dialog->checkStatus = [this, alive](QString no, bool) { return checkIfShown(alive, this, std::move(no)); };
    // The result is not awaited: what happens in the dialog comes back through the three callbacks
    // above.
    auto shownDialog = d->showCommonDialog(dialog, &context(), false);
    (void)shownDialog;
  }

  // Static, with its arguments by value, so they live in the coroutine frame; the captures of a
  // coroutine lambda would live in the dialog's callback and could vanish during a wait. self must
  // not be touched before the flag has been tested.
  static QCoro::Task<bool> cancelIfShown(std::weak_ptr<bool> alive, PaymentPageState* self) {
    if (auto a = alive.lock(); !a || !*a) co_return false;
    auto cancelling = self->onCancelOrder();
    co_return co_await std::move(cancelling);
  }
  // Same guard as cancelIfShown(), with -1 as the "no status" answer.
  static QCoro::Task<int> checkIfShown(std::weak_ptr<bool> alive, PaymentPageState* self, QString number) {
    if (auto a = alive.lock(); !a || !*a) co_return -1;
    auto checking = self->checkOrderStatus(std::move(number));
    co_return co_await std::move(checking);
  }

  // For an order settled at once, with no web page or dialog between. The success banner is shown
  // here and not in onPaymentSuccess().
  void handleDirectPaymentSuccess() {
    if (!shown()) return;
    shopBanner(context(), shopTexts(context()).paymentSuccess(), BannerLevel::success);
    finishPaidOrder(context(), false);
  }
  // Has no life check of its own; both callers make one right before the call.
  void onPaymentSuccess() { finishPaidOrder(context(), true); }

  // Every way of not knowing the status gives -1: page gone, no order number, no api, failed
  // request. The caller never sees an exception from the request.
  QCoro::Task<int> checkOrderStatus(QString number) {
    // onCancelOrder() sets submitting_ too, so a status check does not start in the middle of a
    // cancellation.
    if (!shown() || submitting_) co_return -1;
    // A blank number falls back to the page's order: "  " trims to empty and so gives orderNo_.
    const QString no = number.trimmed().isEmpty() ? orderNo_ : number;
    if (no.isEmpty()) co_return -1;
    std::shared_ptr<bool> alive = alive_;
    ShopApi* api = shopApiOf(context());
    if (!api) co_return -1;
    try {
      auto task = api->checkOrderStatus(no);
      const int status = co_await std::move(task);
      if (!*alive || !mounted()) co_return -1;
      co_return status;
    } catch (...) {
      // An ended session leads to the sign-in; the dialog still hears "no status".
      if (*alive && mounted()) handOverEndedSession(api, std::current_exception());
      co_return -1;
    }
  }

  // The dialog's cancel. Unlike cancelOrderSilently() it marks the page as submitting, which
  // blocks paying, refreshing and going back, and it closes the page itself on success.
  QCoro::Task<bool> onCancelOrder() {
    if (!shown()) co_return false;
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = shopTexts(context());
    setState([&] { submitting_ = true; });
    ShopApi* api = shopApiOf(context());
    try {
      if (!api) throw AppException(QStringLiteral("shop"), l.orderCancelFailed());
      auto task = api->cancelOrder(orderNo_);
      const bool done = co_await std::move(task);
      if (!*alive || !mounted()) co_return false;
      setState([&] { submitting_ = false; });
      // The request went through but the answer was no; a thrown failure takes the catch below and
      // shows its reason as well.
      if (!done) {
        shopBanner(context(), l.orderCancelFailed(), BannerLevel::error);
        co_return false;
      }
      shopBanner(context(), l.orderCanceled(), BannerLevel::info);
      co_await rt::sleep(300);
      // The page may have gone during the sleep, so the life check is repeated before the pop. The
      // answer is true either way, because the order has been cancelled.
      if (*alive && mounted())
        if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any(false));
      co_return true;
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (*alive && mounted()) {
        // The success path clears this flag before its banners; a throw skips that, and without
        // this reset the page would stay locked.
        setState([&] { submitting_ = false; });
        if (!handOverEndedSession(api, failure))
          shopBanner(context(), withReason(l.cancelOrderFailed(), failureText(failure)), BannerLevel::error);
      }
      co_return false;
    }
  }

  // --- Leaving and refreshing ----------------------------------------------------------------

  QCoro::Task<> handleBackPressed() {
    // leaving_ keeps a second back press from asking again while the question or the cancellation
    // is still running.
    if (submitting_ || leaving_) co_return;
    std::shared_ptr<bool> alive = alive_;
    // No order exists yet behind the PPanel placeholder: nothing to cancel.
    if (order_ && order_->status == 0 && !orderNo_.isEmpty()) {
      leaving_ = true;
      auto asked = confirmCancelOrder(context());
      const bool confirmed = co_await std::move(asked);
      if (!*alive || !mounted()) co_return;
      bool cancelled = false;
      if (confirmed) {
        auto cancel = cancelOrderSilently();
        cancelled = co_await std::move(cancel);
      }
      if (!*alive || !mounted()) co_return;
      leaving_ = false;
      // Covers both a declined question and a failed cancellation: the page stays open so the
      // order isn't left behind unnoticed.
      if (!cancelled) co_return;
    }
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop();
  }

  // The back button's cancel: it neither sets submitting_ nor closes the page, as
  // handleBackPressed() holds leaving_ and does the pop. It still shows a banner with the outcome.
  QCoro::Task<bool> cancelOrderSilently() {
    if (!shown()) co_return false;
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = shopTexts(context());
    ShopApi* api = shopApiOf(context());
    try {
      if (!api) throw AppException(QStringLiteral("shop"), l.orderCancelFailed());
      auto task = api->cancelOrder(orderNo_);
      const bool done = co_await std::move(task);
      if (!*alive || !mounted()) co_return false;
      shopBanner(context(), done ? l.orderCanceled() : l.orderCancelFailed(), done ? BannerLevel::info : BannerLevel::error);
      co_return done;
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      // The order of the tests matters: handing over the session needs a live page, and the banner
      // follows only if the session had not ended.
      if (*alive && mounted() && !handOverEndedSession(api, failure))
        shopBanner(context(), withReason(l.cancelOrderFailed(), failureText(failure)), BannerLevel::error);
      co_return false;
    }
  }

  QCoro::Task<> refreshData() {
    if (refreshing_ || submitting_) co_return;
    const AppLocalizations& l = shopTexts(context());
    // Empty until the first refresh has finished, so that one is not held back; the initial load
    // does not count.
    if (lastRefresh_) {
      const rt::Millis since = rt::Clock::now() - *lastRefresh_;
      if (since < kRefreshGapMs) {
        shopBanner(context(), l.pleaseWaitSeconds(waitSecondsLeft(kRefreshGapMs - since)), BannerLevel::info);
        co_return;
      }
    }
    std::shared_ptr<bool> alive = alive_;
    // error_ is cleared before the loads, so a value found after them belongs to this refresh. The
    // test for the final banner relies on that.
    setState([&] {
      refreshing_ = true;
      error_.reset();
    });
    auto order = fetchOrderDetail(std::nullopt);
    auto methods = fetchPaymentMethods();
    co_await std::move(order);
    co_await std::move(methods);
    if (!*alive || !mounted()) co_return;
    setState([&] { refreshing_ = false; });
    // Stamped when the loads end, whether they worked or not, so the gap runs from the finish of
    // one refresh to the start of the next.
    lastRefresh_ = rt::Clock::now();
    if (sessionEnded_) co_return;  // the sign-in is shown; no refresh banner
    if (!error_) shopBanner(context(), l.refreshSuccess(), BannerLevel::success);
    else shopBanner(context(), l.refreshFailed(*error_), BannerLevel::error);
  }

  // --- Drawing -----------------------------------------------------------------------------

  ViewPtr frame(tk::BuildContext& ctx) {
    const AppLocalizations& l = shopTexts(ctx);
    // Loading wins over an error: if the order fails while the methods are still loading, the
    // loading view stays until they arrive, and then the error shows.
    const bool content = !loading_ && !error_;
    auto page = mk<ui::Scaffold>(content ? body(ctx) : loading_ ? ViewPtr(mk<PageLoadingView>())
                                                                 : plainPageError(*error_, tk::Fn<void()>([this] {
                                                                     setState([&] {
                                                                       // Both values change together: loading_ alone brings
                                                                       // back the loading view, but an old error_ would
                                                                       // show again as soon as the load ended.
                                                                       loading_ = true;
                                                                       error_.reset();
                                                                     });
                                                                     start(loadInitialData());
                                                                   })));
    page->title = l.orderPayment();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = l.refresh();
    refresh.isLoading = refreshing_;
    if (!refreshing_) refresh.onPressed = [this] { start(refreshData()); };
    page->actions = {refresh};
    // Only the drawn order intercepts going back. The loading and error views keep the ordinary
    // back behaviour, so the user can leave them without a question.
    if (!content) return page;
    page->backAction = [this] { start(handleBackPressed()); };
    // The scope refuses each pop and reports it with popped false, which starts the cancel
    // question. With popped true the page is already leaving and nothing more is done.
    return mk<tk::PopScope>(page, [] { return false; }, [this](bool popped) {
      if (!popped) start(handleBackPressed());
    });
  }

  // price() drops the sign, so the minus is written by hand: with the symbol "¥", 150 cents read
  // "-¥1.50".
  ViewPtr deduction(tk::BuildContext& ctx, const QString& label, int64_t cents) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    return mk<tk::Padding>(tk::EdgeInsets{0, 8, 0, 0},
                           shopRow(ctx, {label, QStringLiteral("-") + price(cents), tessel::ColorSchemeExtension::success(*scheme), true}));
  }

  ViewPtr body(tk::BuildContext& ctx) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    const PaymentRequest& r = view().request;
    // Computed once and passed to both the amount row and the pay button, so the two cannot
    // disagree within a frame.
    const int64_t finalAmount = finalPayAmount(order_, r.payAmount, selected_);

    tk::Views info;
    auto gap = [&] { info.push_back(mk<tk::SizedBox>(-1, 8)); };
    if (!orderNo_.isEmpty()) {
      info.push_back(shopRow(ctx, {l.tradeNo(), orderNo_, std::nullopt, true}));
      gap();
    }
    if (r.couponCode) {
      info.push_back(shopRow(ctx, {l.couponCode(), *r.couponCode, std::nullopt, true}));
      gap();
    }
    const int64_t reference = order_ ? order_->totalAmount : r.payAmount;
    // The row shows the larger of the two amounts. With a list price of 1000 and an order total of
    // 800 it shows 1000; with a total of 1000 it shows the total.
    if (reference < r.listAmount) info.push_back(shopRow(ctx, {l.originalPrice(), price(r.listAmount), std::nullopt, false, true}));
    else info.push_back(shopRow(ctx, {l.originalPrice(), price(reference), std::nullopt, true}));
    // The PPanel discount stands apart from the price it comes off: a gap of its own above the
    // deduction row's.
    if (declaresPpanel(ctx) && r.payAmount < r.listAmount) {
      gap();
      // With a list price of 1000 and 800 to pay, the row deducts 200. The condition above keeps
      // the difference positive, which matters since price() would hide a negative one.
      info.push_back(deduction(ctx, l.discountAmount(), r.listAmount - r.payAmount));
    }
    if (order_) {
      // value_or(0) makes a missing amount and a zero one both skip the row, and it guarantees a
      // value for the dereference. The rows below work the same way.
      if (order_->surplusAmount.value_or(0) > 0) info.push_back(deduction(ctx, l.oldPlanDeduction() + ":", *order_->surplusAmount));
      if (order_->discountAmount.value_or(0) > 0) info.push_back(deduction(ctx, l.couponDeduction(), *order_->discountAmount));
      if (order_->balanceAmount.value_or(0) > 0) info.push_back(deduction(ctx, l.balanceDeduction(), *order_->balanceAmount));
      if (order_->handlingAmount.value_or(0) > 0) {
        gap();
        // A fee adds to the total, so it gets a hand-written plus in the error colour: 50 cents
        // read "+¥0.50".
        info.push_back(shopRow(ctx, {l.handlingAmount(), QStringLiteral("+") + price(*order_->handlingAmount), scheme->error}));
      }
    }
    if (shouldShowFinalAmount(order_, r.listAmount, r.payAmount)) {
      gap();
      info.push_back(shopRow(ctx, {l.amountToPay() + ":", price(finalAmount), scheme->primary, true, false, true, true}));
    }
    if (order_) {
      gap();
      // Statuses 0, 2 and 3 have their own colours; any other is drawn in the plain text colour.
      const tk::Color color = order_->status == 0   ? scheme->primary
                              : order_->status == 2 ? scheme->error
                              : order_->status == 3 ? tessel::ColorSchemeExtension::success(*scheme)
                                                    : scheme->onSurface;
      info.push_back(shopRow(ctx, {l.status(), order_->statusText(), color}));
    }

    tk::Views parts{shopSection(ctx, l.orderInfo(), {[&] {
                                  auto c = mk<tk::Column>(info);
                                  c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
                                  c->mainAxisSize = tk::MainAxisSize::min;
                                  return c;
                                }()}),
                    mk<tk::SizedBox>(-1, 12), methodSection(ctx), mk<tk::SizedBox>(-1, 16), payButton(ctx, finalAmount),
                    mk<tk::SizedBox>(-1, 12), instructions(ctx)};
    auto column = mk<tk::Column>(parts);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    // The padding sits inside the scrolling child, so the insets scroll along with the content
    // instead of cutting off the visible area.
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 16;
    return tk::ListView::children({mk<tk::Padding>(tk::EdgeInsets{16, top, 16, bottom}, column)});
  }

  ViewPtr methodSection(tk::BuildContext& ctx) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    if (methods_.isEmpty()) {
      tk::BoxDecoration box;
      box.color = scheme->errorContainer;
      box.borderRadius = tk::BorderRadius::circular(16);
      return shopSection(ctx, l.selectPaymentMethod(),
                         {mk<tk::DecoratedBox>(box, mk<tk::Padding>(tk::EdgeInsets::all(14),
                                                                    mk<tk::Row>(tk::Views{shopIcon(ShopGlyphs::info(), 20, scheme->onErrorContainer),
                                                                                          mk<tk::SizedBox>(12, -1),
                                                                                          tk::Expanded(mk<tk::Text>(l.noPaymentMethod(),
                                                                                                                    shopStyle(ctx, tessel::AppTextStyle::subheadline, scheme->onErrorContainer)))})))});
    }
    ShopApi* api = shopApiOf(ctx);
    const std::optional<QString> base = api ? api->apiBase() : std::nullopt;
    tk::Views rows;
    for (const PaymentMethod& m : methods_) {
      // Compared by id, because a refresh replaces methods_ with new objects while selected_ keeps
      // its earlier copy.
      const bool selected = selected_ && selected_->id == m.id;
      auto name = mk<tk::Text>(m.name, shopStyle(ctx, tessel::AppTextStyle::subheadline, selected ? scheme->primary : scheme->onSurface, true));
      name->maxLines = 1;
      name->overflow = tk::TextOverflow::ellipsis;
      tk::Views texts{name};
      if (account::paymentMethodHasHandlingFee(m.handlingFeePercent, m.handlingFeeFixed)) {
        texts.push_back(mk<tk::SizedBox>(-1, 2));
        texts.push_back(mk<tk::Text>(account::formatPaymentHandlingFeeLabel(m.handlingFeePercent, m.handlingFeeFixed,
                                                                            [this](int64_t c) { return price(c); }),
                                     shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onSurfaceVariant)));
      }
      auto textColumn = mk<tk::Column>(texts);
      textColumn->crossAxisAlignment = tk::CrossAxisAlignment::start;
      textColumn->mainAxisSize = tk::MainAxisSize::min;
      tk::Views row{mk<widgets::PaymentMethodIcon>(m, 32, base), mk<tk::SizedBox>(12, -1), tk::Expanded(textColumn)};
      if (selected) {
        row.push_back(mk<tk::SizedBox>(12, -1));
        row.push_back(shopIcon(ShopGlyphs::check(), 22, scheme->primary));
      }
      auto surface = mk<tessel::PressSurface>(mk<tk::Row>(row));
      surface->color = selected ? scheme->primary.withAlphaScaled(0.12) : tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, *scheme);
      surface->customBorder = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(16));
      surface->padding = tk::EdgeInsets::symmetric(14, 12);
      // m refers into methods_, which a refresh can replace before the tap, so the handler owns
      // its copy.
      const PaymentMethod copy = m;
      surface->onPressed = [this, copy] {
        setState([&] { selected_ = copy; });
        // A tap also tries again for an order that is still missing; until one is held, the page
        // works from the request's amounts.
        if (!order_) start(fetchOrderDetail(std::nullopt));
      };
      tk::SemanticsConfiguration sem;
      sem.label = m.name;
      sem.isButton = true;
      sem.isSelected = selected;
      sem.inMutuallyExclusiveGroup = true;
      // The spacer goes before each row except the first, so three methods give five children and
      // no trailing gap.
      if (!rows.empty()) rows.push_back(mk<tk::SizedBox>(-1, 8));
      rows.push_back(mk<tk::Semantics>(sem, surface));
    }
    auto column = mk<tk::Column>(rows);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return shopSection(ctx, l.selectPaymentMethod(), {column});
  }

  ViewPtr payButton(tk::BuildContext& ctx, int64_t finalAmount) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    ViewPtr label;
    // Also the button's accessibility label, so a screen reader still gets the amount while the
    // spinner covers it.
    QString text = methods_.isEmpty() ? l.noPaymentMethod() : l.immediatelyPay() + QStringLiteral(" ") + price(finalAmount);
    if (submitting_) {
      auto s = mk<tessel::ActivityIndicator>();
      s->size = 24;
      s->color = scheme->onPrimary;
      label = mk<tk::SizedBox>(24, 24, s);
    } else {
      tk::TextStyle style = shopStyle(ctx, tessel::AppTextStyle::callout, scheme->onPrimary, true);
      // The button's own foreground: on-primary when it can be pressed, its disabled colour when
      // not (on-primary on the disabled fill is unreadable in dark mode).
      style.color.reset();
      style.tabularFigures = true;
      label = mk<tk::Text>(text, style);
    }
    tk::Fn<void()> press;
    // An empty press is what disables the button. It is not emptied during the plan change
    // question; submitPayment() ignores that press itself.
    if (selected_ && !methods_.isEmpty() && !submitting_) press = [this] { start(submitPayment()); };
    tk::SemanticsConfiguration sem;
    sem.label = text;
    sem.isButton = true;
    sem.isEnabled = bool(press);
    // Both ways of activating the button get the same handler. The empty case is passed explicitly
    // because a std::function wrapped around another empty callable type can count as set.
    return mk<tk::Semantics>(sem, widgets::tvActivateButton(mk<tk::SizedBox>(tk::kInfinity, 50, mk<tessel::FilledButton>(label, press)),
                                                           press ? std::function<void()>(press) : std::function<void()>()));
  }

  ViewPtr instructions(tk::BuildContext& ctx) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    tk::Views lines;
    for (const QString& t : {l.paymentInstructions1(), l.paymentInstructions2(), l.paymentInstructions3()}) {
      if (!lines.empty()) lines.push_back(mk<tk::SizedBox>(-1, 4));
      lines.push_back(mk<tk::Text>(t, shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onSurfaceVariant)));
    }
    auto column = mk<tk::Column>(lines);
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    column->mainAxisSize = tk::MainAxisSize::min;
    return shopSection(ctx, l.paymentInstructions(), {column});
  }

  // Empty while a PPanel purchase has no order yet. Going back, status checks and the trade number
  // row all depend on that.
  QString orderNo_;
  bool loading_ = true;
  std::optional<QString> error_;
  QList<PaymentMethod> methods_;
  // Either the fetched order or the PPanel placeholder, whose status is 0 as well; an empty
  // orderNo_ is what tells them apart when going back.
  std::optional<OrderDetail> order_;
  bool placeholder_ = false;
  std::optional<PaymentMethod> selected_;
  bool submitting_ = false;
  bool refreshing_ = false;
  bool sessionEnded_ = false;  // a load found the session ended and handed it over
  bool leaving_ = false;
  bool askingPlanChange_ = false;
  std::optional<rt::Millis> lastRefresh_;
  QString symbol_ = kDefaultCurrencySymbol;
  // Made with the state and never replaced, so every copy handed out points at the flag that
  // dispose() clears.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> PaymentPage::createState() const { return std::make_unique<PaymentPageState>(); }

// ctx is used for the push, before the first wait, so the caller's context need not outlive the
// time the page is open.
QCoro::Task<void> openPaymentPage(tk::BuildContext& ctx, PaymentRequest request) {
  auto pushed = pushShopPage(ctx, mk<PaymentPage>(std::move(request)));
  co_await rt::toTask(std::move(pushed));
}

// For callers that reach this point after a wait of their own. The token is tested before at is
// dereferenced, since the pointer may dangle once the token has expired.
QCoro::Task<void> openPaymentPageIfShown(std::weak_ptr<const bool> life, tk::BuildContext* at, PaymentRequest request) {
  if (life.expired() || !at->mounted()) co_return;
  auto page = openPaymentPage(*at, std::move(request));
  co_await std::move(page);
}

namespace {

// A screen to come back to later: the raw pointer may be used only while life holds, so shown()
// has to pass first, and again after each wait that is followed by a use of at.
struct ScreenPlace {
  std::weak_ptr<const bool> life;
  tk::BuildContext* at;
  bool shown() const { return !life.expired() && at->mounted(); }
};

// Answers true only if the link was really opened. A missing screen, a refused link and a declined
// question all give false, leaving the next step to the caller.
QCoro::Task<bool> screenOpenExternal(ScreenPlace place, QString url) {
  if (!place.shown()) co_return false;
  const std::optional<QUrl> link = account::paymentLink(url);
  sc::Container* c = tk::ProviderScope::containerOf(*place.at);
  widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
  // The parsed link serves only as a gate; what gets opened is the trimmed original text.
  if (!link || !dialogs) co_return false;
  // A web page opens at once; another scheme (an app's link) once the user saw it and said go.
  auto open = dialogs->openContentLink(url.trimmed());
  co_return co_await std::move(open) == widgets::LinkOutcome::opened;
}

QCoro::Task<bool> screenInApp(ScreenPlace place, QString url) {
  if (!place.shown()) co_return false;
  auto page = openPaymentWebView(*place.at, std::move(url));
  const bool done = co_await std::move(page);
  co_return done;
}

// Unlike openCheckoutDialog() on the page, this one waits for the dialog to close and then reports
// whether it was paid.
QCoro::Task<bool> screenDialog(ScreenPlace place, account::CheckoutScreen::Dialog d) {
  if (!place.shown()) co_return false;
  sc::Container* c = tk::ProviderScope::containerOf(*place.at);
  widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
  if (!dialogs) co_return false;
  // Shared with the callback, because the dialog may hold onPaid longer than this coroutine runs;
  // a plain local captured by reference would dangle.
  auto paid = std::make_shared<bool>(false);
  auto cancel = std::make_shared<std::function<QCoro::Task<bool>()>>(d.cancelOrder);
  auto check = std::make_shared<std::function<QCoro::Task<int>()>>(d.checkStatus);
  auto dialog = mk<widgets::PaymentCheckoutDialog>();
  dialog->tradeNo = d.orderNo;
  dialog->qrKind = d.qrContent.has_value();
  dialog->data = d.qrContent;
  dialog->onPaid = [paid] { *paid = true; };
  dialog->onCancel = [cancel]() { return (*cancel)(); };
  // The dialog's arguments are dropped: the callback from the checkout takes none and so must
  // already know its order.
  dialog->checkStatus = [check](QString, bool) { return (*check)(); };
  auto shown = dialogs->showCommonDialog(dialog, place.at, false);
  // The wait has to come before paid is read, since onPaid fires while the dialog is open. The
  // context is not used after it, so no second check is needed.
  co_await rt::toTask(std::move(shown));
  co_return *paid;
}

}  // namespace

// Each callback holds its own copy of the place, so the returned value may outlive ctx: once the
// screen is gone, mounted answers false, banner does nothing and the others answer false.
account::CheckoutScreen shopCheckoutScreen(tk::BuildContext& ctx) {
  const ScreenPlace place{ctx.element().lifeToken(), &ctx};
  account::CheckoutScreen s;
  s.mounted = [place] { return place.shown(); };
  s.banner = [place](const QString& text, account::BannerTone tone) {
    // Error and success map to their own levels; any other tone becomes info.
    const BannerLevel level = tone == account::BannerTone::error     ? BannerLevel::error
                              : tone == account::BannerTone::success ? BannerLevel::success
                                                                     : BannerLevel::info;
    if (place.shown()) shopBanner(*place.at, text, level);
  };
  s.openExternal = [place](QString url) { return screenOpenExternal(place, std::move(url)); };
  s.inAppPayment = [place](QString url) { return screenInApp(place, std::move(url)); };
  s.showCheckoutDialog = [place](account::CheckoutScreen::Dialog d) { return screenDialog(place, std::move(d)); };
  return s;
}

}  // namespace ks::pages
