/*
 * Lists the user's orders as cards that can be paid, cancelled or have their number copied, and
 * wraps that list in a titled sheet with a refresh button. A fetch fills `orders_`, the cards are
 * drawn from it, and a successful cancel fetches again. The sheet does not load anything itself:
 * it calls a function in a slot shared through the list's view, which the list's state fills when
 * it starts and empties when it is disposed. Both states give their coroutines a copy of `alive_`,
 * tested after a wait before the page is changed.
 */
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/money.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/pages/shop/shop_api.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/pages/shop/shop_rules.h"
#include "verdane/pages/shop/shop_views.h"
#include "verdane/providers/account_state.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/small_shared.h"

#include <QSet>
#include <cmath>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

struct StatusLook {
  QString text;
  tk::Color color, band;
  tessel::GlyphPtr glyph;
};

// An unknown status is still drawn, in the error colours, so a new value cannot break the list. It
// gets no pay or cancel button, as card() adds those for 0 alone.
StatusLook statusLook(tk::BuildContext& ctx, int64_t status) {
  const auto s = tessel::Theme::of(ctx)->colorScheme();
  const AppLocalizations& l = shopTexts(ctx);
  switch (status) {
    case 0: return {l.waitingPayment(), s->tertiary, s->tertiaryContainer.withAlphaScaled(0.5), ShopGlyphs::dotsCircle()};
    case 1: return {l.openingService(), s->primary, s->secondaryContainer.withAlphaScaled(0.5), ShopGlyphs::cycle()};
    case 2: return {l.canceled(), s->onSurfaceVariant, s->surfaceContainerHighest, ShopGlyphs::crossCircle()};
    case 3: return {l.completed(), s->primary, s->primaryContainer.withAlphaScaled(0.5), ShopGlyphs::checkCircle()};
    case 4: return {l.deduction(), s->onSurfaceVariant, s->secondaryContainer.withAlphaScaled(0.5), ShopGlyphs::cycle()};
    default: return {l.unknownStatus(), s->error, s->errorContainer.withAlphaScaled(0.5), ShopGlyphs::cycle()};
  }
}

class OrdersState : public tk::State<OrdersFragment> {
 public:
  // Puts the reload function into the slot that the view shares with its owner, so a button
  // outside this state can start a refresh and wait for its end.
  void initState() override {
    *view().refresh = [this] { return handleRefresh(); };
    start(fetchOrders(false));
  }
  // Work still running sees the false flag at its next check and stops, and the slot is emptied
  // because the function in it points at this state.
  void dispose() override {
    *alive_ = false;
    *view().refresh = nullptr;
    cancelling_.clear();
  }

  // `symbol_` is stored in the state because the list builds its cards later, outside this
  // builder. Watching the provider here rebuilds the list when the currency changes.
  ViewPtr build(tk::BuildContext& ctx) override {
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
      symbol_ = ref.watch(currencySymbolProvider);
      if (symbol_.isEmpty()) symbol_ = kDefaultCurrencySymbol;
      return body(c);
    });
  }

 private:
  void start(QCoro::Task<> t) { rt::spawn(std::move(t), QStringLiteral("orders page")); }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& l = shopTexts(ctx);
    if (loading_) return mk<PageLoadingView>();
    if (error_) return plainPageError(*error_, tk::Fn<void()>([this] { start(fetchOrders(false)); }));
    if (orders_.isEmpty()) return plainPageEmpty(l.noOrderRecord());
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 16;
    // Cards are built from `orders_` on demand, so a change to the list has to go through setState
    // to keep the item count in step.
    auto list = tk::ListView::builder(
        int(orders_.size()), [this](tk::BuildContext& c, int i) { return card(c, orders_[i]); }, std::nullopt, nullptr,
        tk::EdgeInsets{16, top, 16, bottom});
    list->physics = tk::alwaysScrollablePhysics();
    // One traversal group in reading order.
    return mk<tk::FocusTraversalGroup>(list);
  }

  ViewPtr line(tk::BuildContext& ctx, const tessel::GlyphPtr& g, const QString& text, tk::Color color) {
    auto t = mk<tk::Text>(text, shopStyle(ctx, tessel::AppTextStyle::footnote, color));
    t->maxLines = 1;
    t->overflow = tk::TextOverflow::ellipsis;
    return mk<tk::Row>(tk::Views{shopIcon(g, 16, color), mk<tk::SizedBox>(6, -1), tk::Flexible(t)});
  }

  ViewPtr card(tk::BuildContext& ctx, const Order& o) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    const StatusLook look = statusLook(ctx, o.status);
    auto title = mk<tk::Text>(orderTitle(o, declaresPpanel(ctx), l), shopStyle(ctx, tessel::AppTextStyle::subheadline, scheme->onSurface, true));
    title->maxLines = 1;
    title->overflow = tk::TextOverflow::ellipsis;
    tk::BoxDecoration chip;
    chip.color = look.color.withAlphaScaled(0.15);
    chip.borderRadius = tk::BorderRadius::circular(999);
    auto status = mk<tk::DecoratedBox>(chip, mk<tk::Padding>(tk::EdgeInsets::symmetric(8, 2),
                                                             mk<tk::Text>(look.text, shopStyle(ctx, tessel::AppTextStyle::caption1, look.color, true))));
    tk::BoxDecoration band;
    band.color = look.band;
    // Only the top corners are rounded, by the card's own radius of 12; the card has no padding,
    // so the band reaches its edge.
    band.borderRadius = tk::BorderRadius{tk::Radius::circular(12), tk::Radius::circular(12), {}, {}};
    auto header = mk<tk::DecoratedBox>(
        band, mk<tk::Padding>(tk::EdgeInsets::symmetric(14, 9),
                              mk<tk::Row>(tk::Views{shopIcon(look.glyph, 18, look.color), mk<tk::SizedBox>(8, -1), tk::Expanded(title),
                                                    mk<tk::SizedBox>(8, -1), status})));

    tk::TextStyle amount = shopStyle(ctx, tessel::AppTextStyle::headline, scheme->primary, true);
    amount.tabularFigures = true;
    tk::Views body{mk<tk::Row>(tk::Views{tk::Expanded(line(ctx, ShopGlyphs::calendar(), orderPeriodText(o.period, l), scheme->onSurface)),
                                         mk<tk::Text>(account::formatMoney(symbol_, o.totalAmount), amount)})};
    body.push_back(mk<tk::SizedBox>(-1, 8));
    // The number itself is what the row is for: cut in its middle when the card is narrow.
    const tk::TextStyle tradeStyle = shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onSurfaceVariant);
    const QString label = l.tradeNo(), number = o.tradeNo;
    // The label, ": " and the number, in every language.
    auto tradeText = mk<tk::LayoutBuilder>([label, number, tradeStyle](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
      auto line = [&label](const QString& n) { return label + QStringLiteral(": ") + n; };
      QString shown = number;
      // Without a bound there is nothing to fit, and the whole number is shown. Otherwise the full
      // line is measured, label included, in the style and text scale it is drawn with; in a space
      // 200 wide it is cut to fit 199, which leaves one unit spare.
      if (std::isfinite(bc.maxWidth)) {
        const tk::TextScaler scaler = tk::MediaQuery::textScalerOf(c);
        auto width = [&](const QString& n) { return tk::TextPainter::measure(line(n), tradeStyle, scaler); };
        shown = cutInTheMiddle(number, bc.maxWidth - 1, width);
      }
      auto t = mk<tk::Text>(line(shown), tradeStyle);
      t->maxLines = 1;
      t->overflow = tk::TextOverflow::ellipsis;
      return t;
    });
    auto tradeRow = mk<tk::Row>(tk::Views{shopIcon(ShopGlyphs::receipt(), 16, scheme->onSurfaceVariant), mk<tk::SizedBox>(6, -1),
                                          tk::Expanded(tradeText), mk<tk::SizedBox>(6, -1),
                                          shopIcon(ShopGlyphs::copy(), 16, scheme->onSurfaceVariant)});
    auto tap = mk<tk::GestureDetector>(tradeRow);
    tap->behavior = tk::HitTestBehavior::opaque;
    const QString tradeNo = o.tradeNo;
    // The tap copies the complete number, not the shortened one on screen; the value given to
    // assistive tools is the complete one too.
    tap->onTap = [this, tradeNo] { start(copyTradeNo(tradeNo)); };
    tk::SemanticsConfiguration copySem;
    copySem.label = l.copyTradeNo();
    copySem.value = o.tradeNo;
    copySem.isButton = true;
    copySem.actions[tk::SemanticsAction::tap] = [this, tradeNo] { start(copyTradeNo(tradeNo)); };
    body.push_back(mk<tk::Semantics>(copySem, tap));
    body.push_back(mk<tk::SizedBox>(-1, 6));
    const tk::Color dim = scheme->onSurfaceVariant.withAlphaScaled(0.85);
    body.push_back(line(ctx, ShopGlyphs::clock(), l.createTime() + orderTime(o.createdAt), dim));
    // A paid time of 0 or less counts as not paid, the same as a missing one, and leaves the row
    // out.
    if (o.paidAt && *o.paidAt > 0) {
      body.push_back(mk<tk::SizedBox>(-1, 6));
      body.push_back(line(ctx, ShopGlyphs::card(), l.paidTime() + orderTime(*o.paidAt), dim));
    }
    if (o.status == 0) {
      const bool cancelling = cancelling_.contains(o.tradeNo);
      // While this order is being cancelled `cancel` stays unset, so the button has no action and
      // shows a spinner instead of its icon.
      tk::Fn<void()> cancel;
      if (!cancelling) cancel = [this, tradeNo] { start(cancelOrder(tradeNo)); };
      auto cancelButton = mk<tessel::OutlinedButton>(mk<tk::Text>(l.cancel()), cancel);
      if (cancelling) {
        auto s = mk<tessel::ActivityIndicator>();
        s->size = 16;
        cancelButton->icon = mk<tk::SizedBox>(16, 16, s);
      } else {
        cancelButton->icon = shopIcon(ShopGlyphs::crossCircle(), 16, scheme->primary);
      }
      // The handlers keep their own copies of the order and its number, because `o` refers into
      // `orders_`, which a reload replaces.
      const Order copy = o;
      const tk::Fn<void()> openIt([this, copy] { openPayment(copy); });
      auto pay = mk<tessel::FilledButton>(mk<tk::Text>(l.pay()), openIt);
      pay->icon = shopIcon(ShopGlyphs::card(), 16, scheme->onPrimary);
      auto actions = mk<tk::Row>(tk::Views{widgets::tvActivateButton(cancelButton, cancel ? std::function<void()>(cancel) : std::function<void()>()),
                                           mk<tk::SizedBox>(8, -1), widgets::tvActivateButton(pay, std::function<void()>(openIt))});
      actions->mainAxisAlignment = tk::MainAxisAlignment::end;
      body.push_back(mk<tk::SizedBox>(-1, 10));
      body.push_back(actions);
    }
    auto bodyColumn = mk<tk::Column>(body);
    bodyColumn->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    bodyColumn->mainAxisSize = tk::MainAxisSize::min;
    auto content = mk<tk::Column>(tk::Views{header, mk<tk::Padding>(tk::EdgeInsets::symmetric(14, 12), bodyColumn)});
    content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    content->mainAxisSize = tk::MainAxisSize::min;
    auto c = mk<tessel::Card>(content);
    c->inert = true;
    c->radius = 12;
    c->padding = tk::EdgeInsets{};
    tk::SemanticsConfiguration sem;
    // The card as a whole reads as title and status; explicit child nodes keep the copy row and
    // the buttons as separate elements inside it.
    sem.label = orderTitle(o, declaresPpanel(ctx), l);
    sem.value = look.text;
    sem.explicitChildNodes = true;
    return mk<tk::Padding>(tk::EdgeInsets{0, 0, 0, 12}, mk<tk::Semantics>(sem, c));
  }

  // A load that is not silent shows the loading view and, on failure, an error text. A silent one
  // leaves the list on screen: success swaps in the new orders, and a failure sets no error.
  QCoro::Task<> fetchOrders(bool silent) {
    if (!mounted()) co_return;
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = shopTexts(context());
    if (!silent) setState([&] {
        loading_ = true;
        error_.reset();
      });
    ShopApi* api = shopApiOf(context());
    std::optional<OrderResponse> reply;
    std::exception_ptr failure;
    try {
      if (!api) throw AppException(QStringLiteral("shop"), l.failedGetOrderInfo());
      auto task = api->fetchOrders();
      reply = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive || !mounted()) co_return;
    if (failure) {
      if (handOverEndedSession(api, failure)) co_return;
      if (!silent) setState([&] {
          error_ = withReason(l.failedGetOrderInfo(), failureText(failure));
          loading_ = false;
        });
      co_return;
    }
    setState([&] {
      orders_ = reply->data;
      error_.reset();
      // A silent load did not set `loading_` and must not clear it for another load that may still
      // be running.
      if (!silent) loading_ = false;
    });
    int pending = 0;
    for (const Order& o : orders_) pending += o.status == 0;
    if (sc::Container* c = tk::ProviderScope::containerOf(context())) c->notifier(ticketUnreadProvider)->updateFromStat({int64_t(pending)});
  }

  QCoro::Task<> handleRefresh() {
    // One refresh at a time: a further call returns at once, also during the 300 ms after the
    // load. The flag needs no setState, because nothing in this state's build reads it.
    if (refreshing_) co_return;
    std::shared_ptr<bool> alive = alive_;
    refreshing_ = true;
    auto load = fetchOrders(true);
    co_await std::move(load);
    // The pause holds back the caller as well, so a spinner in the sheet stays for at least 300 ms
    // even when the answer is instant.
    co_await rt::sleep(300);
    if (*alive && mounted()) refreshing_ = false;
  }

  void openPayment(const Order& o) {
    PaymentRequest r;
    r.tradeNo = o.tradeNo;
    r.planId = o.planId;
    r.period = o.period;
    // The list amount is rebuilt by adding the discount back: a total of 900 with a discount of
    // 100 gives 1000 to list and 900 to pay. Without a discount both are 900.
    r.listAmount = o.totalAmount + o.discountAmount.value_or(0);
    r.payAmount = o.totalAmount;
    auto opened = openPaymentPage(context(), r);
    rt::spawn(std::move(opened), QStringLiteral("payment page"));
  }

  // The order counts as being cancelled from the press on, so a second press sends nothing more.
  QCoro::Task<> cancelOrder(QString tradeNo) {
    // Checked here as well as in the button, since a press can come from a card drawn before the
    // mark was set.
    if (cancelling_.contains(tradeNo) || !mounted()) co_return;
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = shopTexts(context());
    setState([&] { cancelling_.insert(tradeNo); });
    ShopApi* api = shopApiOf(context());
    std::optional<bool> done;
    std::exception_ptr failure;
    try {
      if (!api) throw AppException(QStringLiteral("shop"), l.orderCancelFailed());
      auto task = api->cancelOrder(tradeNo);
      done = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive || !mounted()) co_return;
    // The mark is removed before the outcome is reported, so a failed cancel gives the button
    // back.
    setState([&] { cancelling_.remove(tradeNo); });
    if (failure) {
      if (handOverEndedSession(api, failure)) co_return;
      shopBanner(context(), withReason(l.orderCancelFailed(), failureText(failure)), BannerLevel::error);
      co_return;
    }
    // With no exception `done` is set. False means the order was not cancelled: the banner then
    // gives no reason and the list is left as it is. True reloads the list, so the order is drawn
    // from fresh data.
    if (*done) {
      shopBanner(context(), l.orderCancelSuccess(), BannerLevel::success);
      auto reload = fetchOrders(false);
      co_await std::move(reload);
    } else {
      shopBanner(context(), l.orderCancelFailed(), BannerLevel::error);
    }
  }

  QCoro::Task<> copyTradeNo(QString tradeNo) {
    std::shared_ptr<bool> alive = alive_;
    const QString done = shopTexts(context()).copyTradeNo();
    auto copied = tk::Clipboard::instance().setText(tradeNo);
    const bool ok = co_await rt::toTask(std::move(copied));
    if (ok && *alive && mounted()) shopBanner(context(), done, BannerLevel::info);
  }

  QList<Order> orders_;
  bool loading_ = true;
  std::optional<QString> error_;
  // Keyed by trade number, not by position, so the marks still fit after a reload has replaced
  // `orders_`, and several orders can be in the middle of cancelling at once.
  QSet<QString> cancelling_;
  bool refreshing_ = false;
  QString symbol_ = kDefaultCurrencySymbol;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> OrdersFragment::createState() const { return std::make_unique<OrdersState>(); }

namespace {

class OrdersSheetState : public tk::State<OrdersSheet> {
 public:
  void dispose() override { *alive_ = false; }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = shopTexts(ctx);
    // Made once and kept. The list's state fills the refresh slot of the fragment it was mounted
    // with, and runRefresh() reads the slot of `body_`, so both must be the same fragment.
    if (!body_) body_ = mk<OrdersFragment>();
    auto page = mk<ui::Scaffold>(body_);
    page->title = l.orders();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = l.refresh();
    refresh.isLoading = refreshing_;
    // `refreshing_` becomes true only where the view asks for it through `showsRefreshing`;
    // elsewhere the button stays active and handleRefresh() turns away the extra presses.
    if (!refreshing_) refresh.onPressed = [this] { rt::spawn(runRefresh(), QStringLiteral("orders refresh")); };
    page->actions = {refresh};
    return page;
  }

 private:
  QCoro::Task<> runRefresh() {
    // The shared pointer is copied, so the slot outlives the sheet during the wait. The slot is
    // empty once the list is disposed, and a press then does nothing.
    std::shared_ptr<std::function<QCoro::Task<>()>> run = body_->refresh;
    if (!*run) co_return;
    std::shared_ptr<bool> alive = alive_;
    const bool shows = view().showsRefreshing;
    if (shows) setState([&] { refreshing_ = true; });
    // The stored function only hands back handleRefresh()'s task and takes no part in running it,
    // so dispose() may empty the slot while the task is still waiting.
    auto refreshing = (*run)();
    co_await std::move(refreshing);
    if (shows && *alive && mounted()) setState([&] { refreshing_ = false; });
  }

  std::shared_ptr<OrdersFragment> body_;
  bool refreshing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> OrdersSheet::createState() const { return std::make_unique<OrdersSheetState>(); }

}  // namespace ks::pages
