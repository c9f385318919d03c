/*
 * Draws a plan's detail page, with its periods, prices, coupon field and payment total, and starts
 * the purchase. PlanDetailScaffold builds a frame whose refresh button reaches the page's state
 * through a shared DetailRefresh. The options are derived afresh from the plan, the subscription
 * and the previewed prices, so the state keeps only the chosen type and syncSelected repairs it
 * when they change. Plans with billing options on a ppanel get their prices from loadPrePrices;
 * the others are worked out from the coupon. Coroutines copy alive_ before they wait and check it
 * before they touch the state again.
 */
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/money.h"
#include "verdane/common/account/shop.h"
#include "verdane/common/shared/text_helpers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/pages/shop/shop_api.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/pages/shop/shop_rules.h"
#include "verdane/pages/shop/shop_views.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/small_shared.h"

#include <QSet>
#include <map>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

// The page's refresh entry, reached by its frame's action.
struct DetailRefresh {
  // Filled by the page's initState and emptied by its dispose. Callers must test it first, since
  // calling an empty std::function throws.
  std::function<QCoro::Task<>()> run;
};

// periodType and periodMonths only steer the default choice. refresh must be set before the state
// is created, because initState dereferences it.
class PlanDetailPage : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  PlanDetail plan;
  std::optional<QString> periodType;
  std::optional<int64_t> periodMonths;
  std::shared_ptr<DetailRefresh> refresh;
};

class PlanDetailState : public tk::State<PlanDetailPage> {
 public:
  void initState() override {
    coupon_.addListener([this] {
      const bool empty = coupon_.text().trimmed().isEmpty();
      // Rebuilds only when the trimmed text turns from empty to non-empty or back, as that is what
      // switches the check button. Typing "A" rebuilds, going on to "AB" does not, and blanks
      // alone count as empty.
      if (empty != couponEmpty_ && mounted()) setState([&] { couponEmpty_ = empty; });
    });
    view().refresh->run = [this]() { return refreshData(); };
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (c) {
      // Takes the value known now; the listener below keeps it current from then on.
      info_ = c->read(subscribeInfoProvider);
      subscription_ = c->listen(subscribeInfoProvider, [this](const auto&, const auto& now) {
        if (!mounted()) return;
        // Stored before syncSelected runs, because options() is derived from info_.
        info_ = now;
        setState([&] { syncSelected(); });
      });
    }
    std::weak_ptr<bool> alive = alive_;
    // afterFirstFrame calls setState and starts requests, so it waits until the first frame is
    // done. The page may have closed by then, which the weak flag reveals.
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (auto a = alive.lock(); a && *a && mounted()) afterFirstFrame();
    });
  }
  // The default is chosen among the options of a known subscription, or of none when nobody is
  // signed in; otherwise the subscription is fetched first and its listener chooses.
  void afterFirstFrame() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    AccountPanel* panel = c ? c->read(accountPanelProvider) : nullptr;
    if (info_ || !panel || !panel->signedIn()) {
      setState([&] { syncSelected(); });
    } else {
      // The fetched value is not used here but comes in through the listener set in initState. A
      // failure is dropped, so this first load shows no error banner.
      auto fetch = c->notifier(subscribeInfoProvider)->fetchSubscribeInfo();
      rt::spawn(ignoreFailure(std::move(fetch)), QStringLiteral("plan detail subscription"));
    }
    // No coupon has been passed or applied at this point, so the tiers are normally asked for with
    // an empty code.
    if (usesPrePricing()) start(loadPrePrices(std::nullopt));
  }
  // Coroutines still waiting hold their own copy of the flag and stop when they see it false.
  // Emptying run keeps the frame from starting a refresh on a state that is gone.
  void dispose() override {
    *alive_ = false;
    view().refresh->run = nullptr;
    subscription_.close();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
      // Watched inside the Consumer, so a new currency or remote config redraws the page. Both
      // values are kept in members and must be set before page(c), because money() and
      // planNotice() read them while the parts are built.
      symbol_ = ref.watch(currencySymbolProvider);
      if (symbol_.isEmpty()) symbol_ = kDefaultCurrencySymbol;
      const std::optional<RemoteConfig> config = ref.watch(remoteConfigProvider);
      renewalNotice_ = config && config->renewalTrafficNotice == 1;
      return page(c);
    });
  }

 private:
  // Takes the task by value, so this coroutine's frame owns it until it ends.
  static QCoro::Task<> ignoreFailure(QCoro::Task<> t) {
    try {
      co_await std::move(t);
    } catch (...) {
    }
  }
  void start(QCoro::Task<> t) { rt::spawn(std::move(t), QStringLiteral("plan detail")); }
  bool shown() const { return *alive_ && mounted(); }
  bool ppanel() { return declaresPpanel(context()); }
  // Both conditions matter: a ppanel plan without billing options has no tiers to preview, and its
  // prices then follow the coupon arithmetic used for other panels.
  bool usesPrePricing() { return ppanel() && view().plan.billingOptions && !view().plan.billingOptions->isEmpty(); }
  QString money(int64_t cents) const { return account::formatMoney(symbol_, cents); }

  // Built anew on each call and never cached, so it reflects members changed a moment earlier in
  // the same setState. Code that compares several entries should take the list once, as
  // syncSelected does.
  QList<DetailOption> options() { return planDetailOptions(view().plan, info_, prePrices_, prePricing_, shopTexts(context())); }
  // Looks the stored type up in the current options, so the returned copy carries current prices.
  // It is empty when nothing is chosen or the type is no longer offered.
  std::optional<DetailOption> selectedOption() {
    if (!selectedType_) return std::nullopt;
    for (const DetailOption& o : options())
      if (o.type == *selectedType_) return o;
    return std::nullopt;
  }
  // Previews are found by tier quantity, not by type. An option without a quantity, or a tier with
  // no answer so far, yields nothing, and the caller falls back to the option's own price.
  std::optional<PpanelOrderPre> preFor(const DetailOption& o) {
    if (!usesPrePricing()) return std::nullopt;
    const auto q = optionQuantity(o);
    if (!q) return std::nullopt;
    const auto it = prePrices_.find(*q);
    return it == prePrices_.end() ? std::nullopt : std::optional<PpanelOrderPre>(it->second);
  }

  // Keeps the selected period in step with new options; the default is chosen once per page.
  void syncSelected() {
    const QList<DetailOption> list = options();
    // An empty list proves nothing about the choice, so the selection stays and the default
    // remains available for a later call.
    if (list.isEmpty()) return;
    if (!selectedType_) {
      if (defaultApplied_) return;
      // Set before the index is known: if no default fits, later calls do not try again.
      defaultApplied_ = true;
      const int i = defaultOptionIndex(list, view().periodType, view().periodMonths);
      if (i >= 0) selectedType_ = list[i].type;
      return;
    }
    for (const DetailOption& o : list)
      if (o.type == *selectedType_) return;
    // A reset package that disappears clears the choice, which leaves the buy button without an
    // option, rather than quietly turning into a period purchase. Any other lost type moves to the
    // first option.
    if (*selectedType_ == QLatin1String("reset_price")) selectedType_.reset();
    else selectedType_ = list.first().type;
  }

  // One tier's preview, or its failure: a failed tier keeps its last price.
  struct TierPreview {
    std::optional<PpanelOrderPre> pre;
    std::exception_ptr failure;
  };
  // Returns a failure as a value instead of throwing, so one bad tier cannot break off the loop in
  // loadPrePrices while other answers are outstanding. code is taken by value because the
  // coroutine outlives the call that starts it.
  static QCoro::Task<TierPreview> previewTier(ShopApi* api, QString code, int64_t quantity, int64_t planId) {
    TierPreview out;
    try {
      auto pre = api->previewPpanelOrder(code, quantity, planId);
      out.pre = co_await std::move(pre);
    } catch (...) {
      out.failure = std::current_exception();
    }
    co_return out;
  }

  // Previews each billing tier's price and merges the answers into prePrices_. It runs after the
  // first frame, after a coupon check and on refresh, so runs can overlap.
  QCoro::Task<> loadPrePrices(std::optional<QString> couponArg) {
    if (!usesPrePricing()) co_return;
    std::shared_ptr<bool> alive = alive_;
    ShopApi* api = shopApiOf(context());
    if (!api) co_return;
    // An explicit code wins, then the applied coupon's, then an empty one. A refresh passes no
    // code and so keeps the applied coupon in its prices.
    const QString code = (couponArg ? *couponArg : coupon_applied_ ? coupon_applied_->code : QString()).trimmed();
    // Only the newest run applies its prices.
    const int64_t generation = ++preGeneration_;
    QList<int64_t> quantities;
    for (const PlanBillingOption& t : *view().plan.billingOptions) quantities.append(t.quantity);
    setState([&] {
      // options() receives this set, so the rebuild can show these tiers as loading.
      for (int64_t q : quantities) prePricing_.insert(q);
    });
    const int64_t planId = view().plan.id;
    // Every tier is asked at once, then the answers are awaited together.
    std::vector<QCoro::Task<TierPreview>> asked;
    asked.reserve(size_t(quantities.size()));
    for (int64_t q : quantities) asked.push_back(previewTier(api, code, q, planId));
    std::map<int64_t, PpanelOrderPre> got;
    std::exception_ptr ended;
    for (qsizetype i = 0; i < quantities.size(); ++i) {
      // Awaited in index order, so answer i belongs to quantity i whichever request finishes
      // first. Only the first session failure is kept; other failures just leave that tier out of
      // got.
      TierPreview answer = co_await std::move(asked[size_t(i)]);
      if (answer.pre) got[quantities[i]] = *answer.pre;
      else if (!ended && answer.failure && api->isSessionInvalid(answer.failure)) ended = answer.failure;
    }
    if (!*alive || !mounted()) co_return;
    // An ended session goes to the sign-in once, however many tiers it failed.
    if (ended && handOverEndedSession(api, ended)) {
      sessionEnded_ = true;
      co_return;
    }
    if (generation != preGeneration_) co_return;
    setState([&] {
      // Merged, not replaced: a tier missing from got keeps its former price. The loading marks
      // are cleared for all tiers, failed ones included, so no card is left waiting.
      for (auto& [q, p] : got) prePrices_[q] = p;
      for (int64_t q : quantities) prePricing_.remove(q);
      syncSelected();
    });
  }

  // Checks the typed code with the shop and, on success, applies the coupon. Where tier prices are
  // previewed it goes on to reload them, so its task ends only when those prices are in.
  QCoro::Task<> checkCoupon() {
    const AppLocalizations& l = shopTexts(context());
    const QString code = coupon_.text().trimmed();
    if (code.isEmpty()) {
      setState([&] { couponError_ = l.couponCodeInput(); });
      co_return;
    }
    if (checking_) co_return;
    std::shared_ptr<bool> alive = alive_;
    setState([&] {
      checking_ = true;
      couponError_.reset();
      // Dropped before the wait, so a failed check leaves no coupon applied.
      coupon_applied_.reset();
    });
    ShopApi* api = shopApiOf(context());
    std::optional<Json> data;
    std::exception_ptr failure;
    try {
      if (!api) throw AppException(QStringLiteral("shop"), l.checkCouponFailed());
      auto task = api->checkCoupon(code, view().plan.id);
      data = co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive || !mounted()) co_return;
    if (failure && handOverEndedSession(api, failure)) co_return;
    setState([&] {
      checking_ = false;
      // Whatever the failure was, the field shows the same general text.
      if (data) coupon_applied_ = Coupon::fromJson(*data);
      else couponError_ = l.checkCouponFailed();
    });
    if (data && usesPrePricing()) {
      // A coupon alters the previewed prices, so they must be asked for again. The checked code is
      // passed on, not the field's text, which may have been edited during the wait.
      auto pre = loadPrePrices(code);
      co_await std::move(pre);
    }
  }

  // Turns the chosen option into a PaymentRequest and opens the payment page. Other panels create
  // their order here and pass on its trade number. On a ppanel no order is made at this point, so
  // tradeNo stays empty and the request relies on plan, quantity and coupon.
  QCoro::Task<> buyNow() {
    if (buying_) co_return;
    const std::optional<DetailOption> option = selectedOption();
    if (!option) co_return;
    const AppLocalizations& l = shopTexts(context());
    // Needed even though the page shows a strip with the same text, because the buy button stays
    // enabled for such a plan.
    if (account::isPanelExpiredRenewBlocked(view().plan, info_)) {
      shopBanner(context(), l.planExpiredRenewBlocked(), BannerLevel::error);
      co_return;
    }
    std::shared_ptr<bool> alive = alive_;
    // Set before any wait: a second press in the same frame finds the page buying.
    buying_ = true;
    setState([] {});
    // Worked out before the wait, so a different period picked while the order is being created
    // does not alter the amounts for the option copied above.
    const PriceBreakdown b = priceBreakdown(*option, preFor(*option), coupon_applied_);
    ShopApi* api = shopApiOf(context());
    const bool pp = ppanel();
    QString tradeNo;
    std::exception_ptr failure;
    try {
      // Thrown instead of returned, so a missing ShopApi also passes the line that clears buying_
      // and is reported by the shared failure code.
      if (!api) throw AppException(QStringLiteral("shop"), l.paymentFailed());
      if (!pp) {
        auto order = api->createOrder(view().plan.id, option->type, coupon_applied_ ? coupon_applied_->code : QString());
        tradeNo = co_await std::move(order);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive || !mounted()) co_return;
    // Cleared ahead of the failure handling, so each return below leaves the button usable again.
    setState([&] { buying_ = false; });
    if (failure) {
      if (handOverEndedSession(api, failure)) co_return;
      const QString message = account::localizePanelOrderMessage(failureText(failure));
      std::function<void()> onTap;
      // Only a message about a pending order makes the banner tappable, leading to the orders
      // sheet where that order can be found. For other messages onTap stays empty.
      if (account::messageIndicatesPendingOrder(message)) {
        tk::BuildContext* at = &context();
        // The banner can outlive this page. It therefore holds a bare context pointer plus the
        // element's life token, and the pointer may be used only while the token has not expired.
        std::weak_ptr<const bool> life = context().element().lifeToken();
        onTap = [at, life] {
          if (!life.expired()) showOrdersSheet(*at);
        };
      }
      shopBanner(context(), message, BannerLevel::error, onTap);
      co_return;
    }
    PaymentRequest request;
    request.tradeNo = tradeNo;
    request.planId = view().plan.id;
    request.period = option->type;
    request.quantity = optionQuantity(*option);
    if (coupon_applied_) request.couponCode = coupon_applied_->code;
    request.listAmount = b.list;
    request.payAmount = b.pay;
    auto opened = openPaymentPage(context(), request);
    // Spawned and not awaited, so the purchase coroutine ends here while the payment page lives
    // on.
    rt::spawn(std::move(opened), QStringLiteral("payment page"));
  }

  // Reloads the subscription and, where they are used, the previewed prices. It does not start
  // beside a purchase, a coupon check or another refresh, which change or read the same state.
  QCoro::Task<> refreshData() {
    if (refreshing_ || buying_ || checking_) co_return;
    const AppLocalizations& l = shopTexts(context());
    if (lastRefresh_) {
      const rt::Millis since = rt::Clock::now() - *lastRefresh_;
      if (since < kRefreshGapMs) {
        // The time left is the gap minus the time passed. With a gap of 10000 ms, for example, and
        // 4000 ms gone, 6000 ms are turned into seconds for the banner.
        shopBanner(context(), l.pleaseWaitSeconds(waitSecondsLeft(kRefreshGapMs - since)), BannerLevel::info);
        co_return;
      }
    }
    std::shared_ptr<bool> alive = alive_;
    setState([&] { refreshing_ = true; });
    std::exception_ptr failure;
    try {
      if (sc::Container* c = tk::ProviderScope::containerOf(context())) {
        auto fetch = c->notifier(subscribeInfoProvider)->fetchSubscribeInfo(true);
        co_await std::move(fetch);
      }
      // The page may have closed during the fetch, so the flag is tested before usesPrePricing(),
      // which reads the context.
      if (*alive && mounted() && usesPrePricing()) {
        auto pre = loadPrePrices(std::nullopt);
        co_await std::move(pre);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive || !mounted()) co_return;
    setState([&] { refreshing_ = false; });
    if (sessionEnded_) co_return;  // the sign-in is shown; no refresh banner
    if (failure) {
      shopBanner(context(), l.refreshFailed(failureText(failure)), BannerLevel::error);
      co_return;
    }
    // Only a successful refresh starts the gap; after a failure the user may try again at once.
    lastRefresh_ = rt::Clock::now();
    shopBanner(context(), l.refreshSuccess(), BannerLevel::success);
  }

  // --- Drawing ---------------------------------------------------------------------------

  ViewPtr page(tk::BuildContext& ctx) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    // Looked up once, so the notice, the total and the buy button of this build all speak of the
    // same option.
    const std::optional<DetailOption> option = selectedOption();
    tk::Views parts{header(ctx), mk<tk::SizedBox>(-1, 12)};
    tk::Views priceSection{priceGrid(ctx)};
    if (option) {
      if (ViewPtr notice = planNotice(ctx, option->type)) priceSection.push_back(notice);
    }
    parts.push_back(shopSection(ctx, l.selectPricePeriod(), priceSection));
    parts.push_back(mk<tk::SizedBox>(-1, 12));
    parts.push_back(couponSection(ctx));
    if (option) {
      parts.push_back(mk<tk::SizedBox>(-1, 12));
      parts.push_back(summary(ctx, *option));
    }
    const double viewBottom = tk::MediaQuery::of(ctx).padding.bottom;
    // Clears the system's bottom inset or, without one, leaves 16: an inset of 34 gives 34, an
    // inset of 0 gives 16.
    parts.push_back(mk<tk::SizedBox>(-1, viewBottom > 0 ? viewBottom : 16));
    auto column = mk<tk::Column>(parts);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    auto scroll = tk::ListView::children({mk<tk::Padding>(tk::EdgeInsets{16, top, 16, 8}, column)});
    scroll->physics = tk::alwaysScrollablePhysics();

    // The list takes the remaining height, so the strip and the buy button stay in place below it
    // while it scrolls.
    tk::Views page{tk::Expanded(scroll)};
    if (account::isPanelExpiredRenewBlocked(view().plan, info_)) {
      tk::BoxDecoration strip;
      strip.color = scheme->errorContainer;
      page.push_back(mk<tk::DecoratedBox>(
          strip, mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 10),
                                 mk<tk::Row>(tk::Views{shopIcon(ShopGlyphs::info(), 18, scheme->onErrorContainer), mk<tk::SizedBox>(8, -1),
                                                       tk::Expanded(mk<tk::Text>(l.planExpiredRenewBlocked(),
                                                                                 shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onErrorContainer)))}))));
    }
    ViewPtr label;
    // Stays empty during a purchase or with no option chosen. That one fact disables the button,
    // its remote-control activation and its semantics together.
    tk::Fn<void()> buy;
    if (buying_) {
      auto s = mk<tessel::ActivityIndicator>();
      s->size = 20;
      s->color = scheme->onPrimary;
      label = mk<tk::SizedBox>(20, 20, s);
    } else {
      label = mk<tk::Text>(l.buyNow());
      if (option) buy = [this] { start(buyNow()); };
    }
    tk::SemanticsConfiguration sem;
    sem.label = l.buyNow();
    sem.isButton = true;
    sem.isEnabled = bool(buy);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx);
    // An empty buy is passed on as an empty std::function outright, because wrapping an empty
    // callable of another type could give a function that tests as set.
    page.push_back(mk<tk::Padding>(tk::EdgeInsets{16, 8, 16, bottom + 12},
                                   mk<tk::Semantics>(sem, widgets::tvActivateButton(mk<tk::SizedBox>(tk::kInfinity, 48, mk<tessel::FilledButton>(label, buy)),
                                                                                        buy ? std::function<void()>(buy) : std::function<void()>()))));
    auto out = mk<tk::Column>(page);
    out->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return mk<tk::FocusTraversalGroup>(out);
  }

  // Two of these share one row, each with about half the width, so label and value are held to one
  // line and cut with an ellipsis.
  ViewPtr fact(tk::BuildContext& ctx, const tessel::GlyphPtr& g, const QString& label, const QString& value) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    tk::BoxDecoration box;
    box.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, *scheme);
    box.borderRadius = tk::BorderRadius::circular(12);
    auto l = mk<tk::Text>(label, shopStyle(ctx, tessel::AppTextStyle::caption1, scheme->onSurfaceVariant));
    l->maxLines = 1;
    l->overflow = tk::TextOverflow::ellipsis;
    tk::TextStyle vs = shopStyle(ctx, tessel::AppTextStyle::subheadline, scheme->onSurface, true);
    vs.tabularFigures = true;
    auto v = mk<tk::Text>(value, vs);
    v->maxLines = 1;
    v->overflow = tk::TextOverflow::ellipsis;
    auto texts = mk<tk::Column>(tk::Views{l, v});
    texts->crossAxisAlignment = tk::CrossAxisAlignment::start;
    texts->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::DecoratedBox>(box, mk<tk::Padding>(tk::EdgeInsets::all(10),
                                                     mk<tk::Row>(tk::Views{shopIcon(g, 20, scheme->primary), mk<tk::SizedBox>(8, -1), tk::Expanded(texts)})));
  }

  ViewPtr header(tk::BuildContext& ctx) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    const PlanDetail& plan = view().plan;
    tk::BoxDecoration disc;
    disc.color = scheme->primary.withAlphaScaled(0.14);
    disc.shape = tk::BoxShape::circle;
    auto icon = mk<tk::DecoratedBox>(disc, mk<tk::Padding>(tk::EdgeInsets::all(10), shopIcon(ShopGlyphs::bag(), 24, scheme->primary)));
    auto name = mk<tk::Text>(plan.name, shopStyle(ctx, tessel::AppTextStyle::title3, scheme->onSurface, true));
    name->maxLines = 2;
    name->overflow = tk::TextOverflow::ellipsis;
    const QString traffic = formatPlanTransferEnable(plan.transferEnable, ppanel(), l.unlimited());
    // Without a limit in the plan data the text refers to the package description instead of
    // promising unlimited devices.
    const QString devices = plan.deviceLimit ? QString::number(*plan.deviceLimit) : l.subjectToPackageDescription();
    auto column = mk<tk::Column>(tk::Views{
        mk<tk::Row>(tk::Views{icon, mk<tk::SizedBox>(12, -1), tk::Expanded(name)}), mk<tk::SizedBox>(-1, 12),
        mk<tk::Row>(tk::Views{tk::Expanded(fact(ctx, ShopGlyphs::traffic(), l.traffic(), traffic)), mk<tk::SizedBox>(8, -1),
                              tk::Expanded(fact(ctx, ShopGlyphs::devices(), l.device(), devices))})});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    auto card = mk<tessel::Card>(column);
    card->inert = true;
    card->padding = tk::EdgeInsets::all(16);
    return card;
  }

  ViewPtr priceGrid(tk::BuildContext& ctx) {
    // The builder runs later, during layout, so it captures its own copy of the list.
    const QList<DetailOption> list = options();
    return mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([this, list](tk::BuildContext& c, const tk::BoxConstraints& box) -> ViewPtr {
      const double window = tk::MediaQuery::of(c).size.width;
      const int columns = window > 600 ? 3 : 2;
      bool discounted = false;
      for (const DetailOption& o : list) discounted = discounted || o.tierDiscountOffPercent.value_or(0) > 0;
      // All cards share one height, so a single discounted tier raises the whole grid to make room
      // for its badge: from 70 to 82 with two columns, from 75 to 88 with three.
      const double height = discounted ? (columns == 2 ? 82 : 88) : (columns == 2 ? 70 : 75);
      // Rounded down so that a full row never exceeds the box and wraps early. A width of 343 with
      // two columns gives (343 - 6) / 2 = 168.5, so 168, and the row takes 168 + 6 + 168 = 342.
      const double width = std::floor((box.maxWidth - (columns - 1) * 6) / columns);
      tk::Views cards;
      for (const DetailOption& o : list) cards.push_back(mk<tk::SizedBox>(width, height, priceCard(c, o)));
      auto wrap = mk<tk::Wrap>(cards);
      wrap->spacing = 6;
      wrap->runSpacing = 6;
      return wrap;
    }));
  }

  ViewPtr priceCard(tk::BuildContext& ctx, const DetailOption& o) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    const bool selected = selectedType_ && *selectedType_ == o.type;
    // Selection outranks the reset colour, so a chosen reset package looks like any other chosen
    // card.
    const tk::Color text = selected ? scheme->primary : o.isReset() ? scheme->secondary : scheme->onSurface;
    auto period = mk<tk::Text>(o.period, shopStyle(ctx, tessel::AppTextStyle::subheadline, text, true));
    period->maxLines = 1;
    period->overflow = tk::TextOverflow::ellipsis;
    tk::Views first{tk::Expanded(period)};
    if (selected) first.push_back(shopIcon(ShopGlyphs::checkCircle(), 16, scheme->primary));
    else if (o.isReset() && o.isLoading) first.push_back(spinner(14, scheme->secondary));
    else if (o.isReset()) first.push_back(shopIcon(widgets::AppGlyphs::refresh(), 16, scheme->secondary));
    tk::Views rows{mk<tk::Row>(first)};
    if (o.tierDiscountOffPercent.value_or(0) > 0 && !o.isReset()) {
      tk::BoxDecoration chip;
      chip.color = scheme->error;
      chip.borderRadius = tk::BorderRadius::circular(6);
      rows.push_back(mk<tk::SizedBox>(-1, 2));
      rows.push_back(mk<tk::Align>(tk::Alignment::centerLeft(),
                                   mk<tk::DecoratedBox>(chip, mk<tk::Padding>(tk::EdgeInsets::symmetric(6, 1),
                                                                              mk<tk::Text>(tierDiscountBadge(*o.tierDiscountOffPercent, l.sale()),
                                                                                           shopStyle(ctx, tessel::AppTextStyle::caption2, scheme->onError, true))))));
    }
    if (o.isReset()) rows.push_back(mk<tk::Text>(o.isLoading ? l.checkingEligibility() : l.resetTraffic(),
                                                 shopStyle(ctx, tessel::AppTextStyle::caption1, scheme->onSurfaceVariant)));
    // This empty filler takes the spare height and pushes the price to the bottom edge, where
    // prices line up across a row. It depends on the fixed height given by priceGrid.
    rows.push_back(tk::Expanded(mk<tk::SizedBox>(-1, -1)));
    // A tier being previewed shows a spinner instead of a price that may be about to change, and a
    // reset package under verification shows text. Only settled options show an amount.
    if (o.isPreLoading) rows.push_back(mk<tk::Align>(tk::Alignment::centerLeft(), spinner(16, scheme->primary)));
    else if (o.isReset() && o.isLoading) rows.push_back(mk<tk::Text>(l.verifying(), shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onSurfaceVariant)));
    else rows.push_back(priceDisplay(ctx, o, selected));
    auto column = mk<tk::Column>(rows);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto surface = mk<tessel::PressSurface>(column);
    surface->color = selected ? scheme->primary.withAlphaScaled(0.12) : tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, *scheme);
    surface->customBorder = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(12));
    surface->padding = tk::EdgeInsets::symmetric(10, 8);
    surface->childFills = true;
    // A reset package still being verified gets no press handler, so it cannot be chosen before
    // its eligibility is known.
    if (!(o.isReset() && o.isLoading)) {
      // Copied for the handler, because o is a reference that may be gone by the time the card is
      // pressed.
      const QString type = o.type;
      surface->onPressed = [this, type] { setState([&] { selectedType_ = type; }); };
    }
    tk::SemanticsConfiguration sem;
    sem.label = o.period;
    sem.isButton = true;
    sem.isSelected = selected;
    sem.inMutuallyExclusiveGroup = true;
    // The key ties each card to its option type, so a card keeps its identity when options come or
    // go around it.
    return mk<tk::Semantics>(sem, tk::keyed(std::make_shared<tk::ValueKey<QString>>(o.type), surface));
  }

  static ViewPtr spinner(double size, tk::Color color) {
    auto s = mk<tessel::ActivityIndicator>();
    s->size = size;
    s->color = color;
    return mk<tk::SizedBox>(size, size, s);
  }

  // Picks the amount to show and, at most, one amount to strike through. With a coupon, a price of
  // 1000 previewed at 800 shows 800 beside a struck 1000. The preview is consulted only while a
  // coupon is applied; without one for this tier, the coupon's own arithmetic is used.
  ViewPtr priceDisplay(tk::BuildContext& ctx, const DetailOption& o, bool selected) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    int64_t shown = o.price;
    std::optional<int64_t> struck;
    if (coupon_applied_) {
      const std::optional<PpanelOrderPre> pre = preFor(o);
      const int64_t d = pre ? pre->amount : coupon_applied_->discountedPrice(o.price);
      if (d != o.price) {
        shown = d;
        struck = o.price;
      }
    }
    // The tier's list price is struck only if the coupon struck nothing. A tier at 2700 with a
    // list price of 3000 shows 2700 beside a struck 3000.
    if (!struck && o.tierListPrice && o.price < *o.tierListPrice) struck = o.tierListPrice;
    tk::TextStyle main = shopStyle(ctx, tessel::AppTextStyle::headline, selected ? scheme->primary : scheme->onSurface, true);
    main.tabularFigures = true;
    tk::Views row{mk<tk::Text>(money(shown), main)};
    if (struck) {
      tk::TextStyle s = shopStyle(ctx, tessel::AppTextStyle::caption1, scheme->onSurfaceVariant);
      s.decoration = tk::TextDecoration::lineThrough;
      s.decorationColor = scheme->onSurfaceVariant;
      s.tabularFigures = true;
      row.push_back(mk<tk::SizedBox>(4, -1));
      auto t = mk<tk::Text>(money(*struck), s);
      t->maxLines = 1;
      t->overflow = tk::TextOverflow::ellipsis;
      // Flexible lets the struck amount shrink to an ellipsis in a narrow card, while the amount
      // to pay keeps its full width.
      row.push_back(tk::Flexible(t));
    }
    auto r = mk<tk::Row>(row);
    r->crossAxisAlignment = tk::CrossAxisAlignment::end;
    return r;
  }

  // Returns null when the type has no notice, and page() tests for that before adding it.
  ViewPtr planNotice(tk::BuildContext& ctx, const QString& type) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    static const QSet<QString> periods{"month_price", "quarter_price", "half_year_price", "year_price", "two_year_price", "three_year_price"};
    QString text;
    tk::Color color = scheme->primary;
    // A period type with the renewal notice switched off fails this test, is no reset either, and
    // so ends in the null branch.
    if ((periods.contains(type) || type.startsWith(QLatin1String("ppanel_q_"))) && renewalNotice_) text = l.renewalTrafficNotice();
    else if (type == QLatin1String("reset_price")) {
      text = l.resetPackageNotice();
      color = scheme->secondary;
    } else return nullptr;
    tk::BoxDecoration box;
    box.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, *scheme);
    box.borderRadius = tk::BorderRadius::circular(12);
    auto row = mk<tk::Row>(tk::Views{shopIcon(ShopGlyphs::info(), 18, color), mk<tk::SizedBox>(8, -1),
                                     tk::Expanded(mk<tk::Text>(text, shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onSurfaceVariant)))});
    row->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return mk<tk::DecoratedBox>(box, mk<tk::Padding>(tk::EdgeInsets::all(12), row));
  }

  ViewPtr couponSection(tk::BuildContext& ctx) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    tessel::InputDecoration decoration;
    decoration.hintText = l.couponCodeInput();
    decoration.semanticLabel = l.couponCode();
    if (couponError_) decoration.errorText = *couponError_;
    // The field works on the state's own controller, so the text survives rebuilds and checkCoupon
    // can read it directly.
    auto field = mk<tessel::TextField>(&coupon_);
    field->decoration = decoration;
    field->maxLines = 1;
    ViewPtr label;
    tk::Fn<void()> check;
    if (checking_) label = spinner(18, scheme->onPrimary);
    else label = mk<tk::Text>(l.check());
    // Left empty during a check or with a blank field, which disables the button. checkCoupon
    // still tests both for itself.
    if (!checking_ && !couponEmpty_) check = [this] { start(checkCoupon()); };
    tk::SemanticsConfiguration sem;
    sem.label = l.check();
    sem.isButton = true;
    sem.isEnabled = bool(check);
    auto row = mk<tk::Row>(tk::Views{tk::Expanded(field), mk<tk::SizedBox>(8, -1), mk<tk::Semantics>(sem, widgets::tvActivateButton(mk<tessel::FilledButton>(label, check),
                                                                                                    check ? std::function<void()>(check) : std::function<void()>()))});
    row->crossAxisAlignment = tk::CrossAxisAlignment::start;
    tk::Views children{row};
    if (coupon_applied_) {
      tk::BoxDecoration box;
      box.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, *scheme);
      box.borderRadius = tk::BorderRadius::circular(12);
      auto texts = mk<tk::Column>(tk::Views{
          mk<tk::Text>(coupon_applied_->name, shopStyle(ctx, tessel::AppTextStyle::subheadline, scheme->onSurface, true)),
          mk<tk::Text>(l.sale() + u':' + coupon_applied_->description(symbol_, l),
                       shopStyle(ctx, tessel::AppTextStyle::footnote, scheme->onSurfaceVariant))});
      texts->crossAxisAlignment = tk::CrossAxisAlignment::start;
      texts->mainAxisSize = tk::MainAxisSize::min;
      children.push_back(mk<tk::DecoratedBox>(
          box, mk<tk::Padding>(tk::EdgeInsets::all(12),
                               mk<tk::Row>(tk::Views{shopIcon(ShopGlyphs::tag(), 20, scheme->primary), mk<tk::SizedBox>(10, -1), tk::Expanded(texts)}))));
    }
    return shopSection(ctx, l.useCoupon(), children);
  }

  ViewPtr summary(tk::BuildContext& ctx, const DetailOption& o) {
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& l = shopTexts(ctx);
    const std::optional<PpanelOrderPre> pre = preFor(o);
    // The same calculation on the same inputs as in buyNow, so the total shown here is the amount
    // sent with the request.
    const PriceBreakdown b = priceBreakdown(o, pre, coupon_applied_);
    const bool pp = usesPrePricing();
    tk::Views rows{shopRow(ctx, {l.packagePeriod() + ":", o.period, std::nullopt, true})};
    auto gap = [&] { rows.push_back(mk<tk::SizedBox>(-1, 8)); };
    gap();
    // Without a tier discount one row shows the price, its look depending on whether a coupon is
    // applied. Otherwise the list price and the reduction get a row each: a list price of 3000
    // with a discount of 300 shows 3000 and then -300.
    if (b.tierDiscount < 1) {
      rows.push_back(shopRow(ctx, {l.originalPrice() + ":", money(b.price), std::nullopt, !coupon_applied_, coupon_applied_.has_value()}));
    } else {
      rows.push_back(shopRow(ctx, {l.originalPrice() + ":", money(b.list), std::nullopt, true}));
      gap();
      rows.push_back(shopRow(ctx, {l.discountAmount() + ":", QStringLiteral("-") + money(b.tierDiscount), scheme->error, true}));
    }
    // This block and the next exclude each other through pp, so the coupon's reduction appears
    // once at most. Without previews the coupon's description is shown as well.
    if (coupon_applied_ && !pp) {
      gap();
      rows.push_back(shopRow(ctx, {l.sale() + ":", coupon_applied_->description(symbol_, l), scheme->error, true}));
      if (b.couponDiscount > 0) {
        gap();
        rows.push_back(shopRow(ctx, {l.discountAmount() + ":", QStringLiteral("-") + money(b.couponDiscount), scheme->error}));
      }
    }
    if (pp && b.couponDiscount > 0) {
      gap();
      rows.push_back(shopRow(ctx, {l.discountAmount() + ":", QStringLiteral("-") + money(b.couponDiscount), scheme->error}));
    }
    // The fee row needs a preview for this tier, and a zero fee gets no row.
    if (pre && b.fee && *b.fee > 0) {
      gap();
      rows.push_back(shopRow(ctx, {l.handlingAmount(), QStringLiteral("+") + money(*b.fee), scheme->error}));
    }
    tk::BoxDecoration divider;
    divider.color = scheme->outlineVariant;
    rows.push_back(mk<tk::Padding>(tk::EdgeInsets::symmetric(0, 10), mk<tk::SizedBox>(tk::kInfinity, 1, mk<tk::DecoratedBox>(divider))));
    rows.push_back(shopRow(ctx, {l.amountToPay() + ":", money(b.pay), scheme->primary, true, false, true}));
    auto column = mk<tk::Column>(rows);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return shopSection(ctx, l.paymentTotal(), {column});
  }

  tk::TextEditingController coupon_;
  bool couponEmpty_ = true;
  bool checking_ = false;
  // Set only by a successful check. Its code goes out with the order, the payment request and
  // later price previews.
  std::optional<Coupon> coupon_applied_;
  std::optional<QString> couponError_;
  bool buying_ = false;
  bool refreshing_ = false;
  std::optional<rt::Millis> lastRefresh_;
  bool defaultApplied_ = false;
  // Holds the option's type rather than the option, so new prices never leave a stale copy here.
  // Empty means nothing is chosen and nothing can be bought.
  std::optional<QString> selectedType_;
  // The last price received for each tier quantity; entries are overwritten but never removed
  // while the page lives.
  std::map<int64_t, PpanelOrderPre> prePrices_;
  bool sessionEnded_ = false;  // a price preview found the session ended and handed it over
  // Quantities whose preview is under way, as opposed to those that already have a price.
  QSet<int64_t> prePricing_;
  int64_t preGeneration_ = 0;
  // Empty until a subscription is known. The options and the expired-renewal check both depend on
  // it.
  std::optional<SubscribeInfo> info_;
  sc::Subscription subscription_;
  QString symbol_ = kDefaultCurrencySymbol;
  bool renewalNotice_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
std::unique_ptr<tk::StateBase> PlanDetailPage::createState() const { return std::make_unique<PlanDetailState>(); }

// The frame: "Plan detail" with a refresh that shows its busy look while the page refreshes.
class PlanDetailFrame : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  PlanDetail plan;
  std::optional<QString> periodType;
  std::optional<int64_t> periodMonths;
};

// Owns the busy look of the refresh button, while the refresh itself runs in the page's state.
class PlanDetailFrameState : public tk::State<PlanDetailFrame> {
 public:
  void dispose() override { *alive_ = false; }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = shopTexts(ctx);
    auto body = mk<PlanDetailPage>();
    body->plan = view().plan;
    body->periodType = view().periodType;
    body->periodMonths = view().periodMonths;
    // The same object goes in at every rebuild. A new one would arrive with run empty, because the
    // page's state fills it only once, in initState.
    body->refresh = refresh_;
    auto page = mk<ui::Scaffold>(body);
    page->title = l.planDetail();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = l.refresh();
    refresh.isLoading = busy_;
    if (!busy_) refresh.onPressed = [this] { rt::spawn(runRefresh(), QStringLiteral("plan detail refresh")); };
    page->actions = {refresh};
    return page;
  }

 private:
  QCoro::Task<> runRefresh() {
    // run is empty before the page's state exists and after it is disposed, so a press at such a
    // time does nothing.
    if (busy_ || !refresh_->run) co_return;
    std::shared_ptr<bool> alive = alive_;
    setState([&] { busy_ = true; });
    auto run = refresh_->run();
    // refreshData may return at once, for instance within the refresh gap. It is awaited all the
    // same, so busy_ is cleared on that path too.
    co_await std::move(run);
    if (*alive && mounted()) setState([&] { busy_ = false; });
  }
  bool busy_ = false;
  std::shared_ptr<DetailRefresh> refresh_ = std::make_shared<DetailRefresh>();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
std::unique_ptr<tk::StateBase> PlanDetailFrame::createState() const { return std::make_unique<PlanDetailFrameState>(); }

}  // namespace

// Hands the inputs to the frame, which copies them on to the page at each of its builds.
tk::ViewPtr PlanDetailScaffold::build(tk::BuildContext&) const {
  auto frame = mk<PlanDetailFrame>();
  frame->plan = plan;
  frame->periodType = periodType;
  frame->periodMonths = periodMonths;
  return frame;
}

}  // namespace ks::pages
