/*
 * Lets page tests run shop flows with no network: a test fills the fake's public fields, pumps a
 * page through the rig, taps, then reads the counters and lists the fake kept. Answers are read
 * from those fields when a call gets that far, so a test can change them between taps. Setting
 * `held` parks calls inside the fake, which lets a test act while a request is still running;
 * `release()` lets them go on. The small builders at the end make plan, payment method and tier
 * data with amounts in hundredths, so 2700 reads as 27.00.
 */
#pragma once
// What the shop page tests share: a scripted shop panel (answers, failures, held requests and
// the calls it saw) and the page rig with it above the root navigator, a fixed remote
// configuration, a fake clipboard and the web view fake.
#include "tests/support/ended_session.h"
#include "tests/support/fake_web_platform.h"
#include "tests/support/gallery.h"
#include "platform/toolkit/services/clipboard.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "verdane/pages/shop/shop_api.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"

#include "../support_fake.h"

#include <QDir>
#include <QStringList>

namespace ks::pages::testing {

class FakeShop : public ShopApi {
 public:
  QList<PlanPtr> plans;
  std::optional<QString> plansError;
  std::optional<QString> detailError;  // the plan detail fails with it
  PlanDetail detail;
  QList<PaymentMethod> methods;
  OrderDetail order;
  QList<Order> orders;
  account::CheckoutResult checkout{account::CheckoutResult::Kind::qrCode, QStringLiteral("https://qr.example/1")};
  std::optional<QString> submitError;
  // Returned as it stands by the status call. The dialog tests use 0 for still waiting, 1 and 3
  // for paid, 2 for cancelled by the panel and 4 for deducted.
  int status = 0;
  bool cancelAnswer = true;
  std::optional<Json> coupon;
  // Keyed by quantity. A quantity with no entry makes its preview fail, which is how a test
  // scripts one tier failing among several.
  std::map<int64_t, PpanelOrderPre> pre;
  std::optional<account::ShopLink> link;
  // While set, calls that go through hold() wait for release(). Calls that never reach hold(),
  // such as the status check and the coupon check, answer at once regardless.
  bool held = false;
  int heldPre = 0;  // pre-price requests left waiting
  // The order, payment, coupon and price preview calls fail as an ended session while this is set.
  bool sessionOver = false;
  int sessionEnds = 0;
  static inline const QString kEnded = ks::testing::kEndedSession;

  int createCalls = 0, purchaseCalls = 0, submitCalls = 0, statusCalls = 0, detailCalls = 0, preCalls = 0, linkCalls = 0;
  QStringList cancelled, submitted;

  // Clears the flag before completing anything, so a page that resumes and makes its next call is
  // not parked again. The list is moved out first, so the loop never walks a vector that a resumed
  // call could append to.
  void release() {
    held = false;
    auto waiting = std::move(waiting_);
    for (auto& c : waiting) c->complete();
  }
  void releasePre() {
    heldPre = 0;
    auto waiting = std::move(preWaiting_);
    for (auto& c : waiting) c->complete();
  }

  QCoro::Task<PlanResponse> fetchPlans() override {
    co_await hold();
    if (plansError) throw AppException("test", *plansError);
    PlanResponse r;
    r.data = plans;
    co_return r;
  }
  QCoro::Task<PlanDetail> fetchPlanDetail(int64_t) override {
    ++detailCalls;
    co_await hold();
    if (detailError) throw AppException("test", *detailError);
    PlanDetail d = detail;
    co_return d;
  }
  QCoro::Task<OrderResponse> fetchOrders() override {
    endedCheck();
    co_await hold();
    OrderResponse r;
    r.data = orders;
    co_return r;
  }
  QCoro::Task<OrderDetail> fetchOrderDetail(QString tradeNo) override {
    endedCheck();
    // The scripted order takes on the number asked for, so one `order` serves whichever order a
    // page opens.
    OrderDetail d = order;
    d.tradeNo = tradeNo;
    co_return d;
  }
  QCoro::Task<PpanelOrderPre> previewPpanelOrder(QString, int64_t quantity, int64_t) override {
    ++preCalls;
    endedCheck();
    // Counts down per request: with 3 set, the first three previews wait and a fourth goes
    // straight on. This is separate from `held`, so prices can hang while the rest of the panel
    // answers.
    if (heldPre > 0) {
      --heldPre;
      auto c = std::make_shared<rt::Completer<void>>();
      preWaiting_.push_back(c);
      co_await rt::toTask(c->future());
    }
    auto it = pre.find(quantity);
    if (it == pre.end()) throw AppException("test", "no preview");
    PpanelOrderPre p = it->second;
    co_return p;
  }
  QCoro::Task<QString> createOrder(int64_t, QString, QString) override {
    ++createCalls;
    co_await hold();
    // Numbered from the counter after the wait: a single order is T1, while two calls held
    // together would both read 2 and return T2. Tests for double presses therefore check the
    // counter, not the number.
    co_return QStringLiteral("T%1").arg(createCalls);
  }
  QCoro::Task<bool> cancelOrder(QString tradeNo) override {
    // Recorded before the session check and the wait, so the list holds attempts, including ones
    // that then fail.
    cancelled << tradeNo;
    endedCheck();
    co_await hold();
    const bool out = cancelAnswer;
    co_return out;
  }
  QCoro::Task<Json> checkCoupon(QString, int64_t) override {
    endedCheck();
    if (!coupon) throw AppException("test", "Invalid coupon");
    Json c = *coupon;
    co_return c;
  }
  QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods() override {
    endedCheck();
    QList<PaymentMethod> m = methods;
    co_return m;
  }
  QCoro::Task<account::CheckoutResult> submitPayment(QString orderNo, int64_t) override {
    ++submitCalls;
    submitted << orderNo;
    co_await hold();
    // Read after the wait, so a failure set while the submission is held still applies to it.
    if (submitError) throw AppException("test", *submitError);
    account::CheckoutResult c = checkout;
    co_return c;
  }
  QCoro::Task<account::OrderWithCheckout> purchasePlanWithPayment(QString, int64_t, QString, int64_t, std::optional<int64_t>) override {
    ++purchaseCalls;
    co_await hold();
    account::OrderWithCheckout o;
    o.orderNo = QStringLiteral("PP%1").arg(purchaseCalls);
    co_return o;
  }
  QCoro::Task<int> checkOrderStatus(QString) override {
    ++statusCalls;
    endedCheck();
    const int s = status;
    co_return s;
  }
  QCoro::Task<account::ShopLink> fetchSspanelShopLink() override {
    ++linkCalls;
    co_await hold();
    if (!link) throw AppException("test", "no link");
    account::ShopLink l = *link;
    co_return l;
  }
  std::optional<QString> apiBase() const override { return QStringLiteral("https://panel.example:8443/api/v1"); }
  bool isSessionInvalid(const std::exception_ptr& e) const override { return ks::testing::isEndedSession(e); }
  void sessionEnded(std::exception_ptr) override { ++sessionEnds; }

 private:
  // Thrown inside the coroutine, so the caller meets it on awaiting. Loading plans or their
  // detail, creating an order, purchasing, submitting a payment and fetching the shop link do not
  // look at `sessionOver`.
  void endedCheck() const {
    if (sessionOver) throw AppException("test", kEnded);
  }
  QCoro::Task<> hold() {
    if (!held) co_return;
    // Shared between the waiting coroutine and the list, so it outlives the release that drops the
    // list's copy.
    auto c = std::make_shared<rt::Completer<void>>();
    waiting_.push_back(c);
    co_await rt::toTask(c->future());
  }
  std::vector<std::shared_ptr<rt::Completer<void>>> waiting_;
  std::vector<std::shared_ptr<rt::Completer<void>>> preWaiting_;
};

struct FixedRemote final : RemoteConfigSource {
  std::optional<RemoteConfig> config;
  std::optional<RemoteConfig> current() const override { return config; }
};

struct ShopRig : PageRig {
  FakeShop shop;
  FixedRemote remote;
  tk::FakeWebPlatform web;
  std::shared_ptr<tk::FakeClipboard> clipboard = std::make_shared<tk::FakeClipboard>();

  // The base is constructed before the members, so the override is given only the address of
  // `remote`; its configuration is filled in the body. A null `account` leaves the account panel
  // provider without an override.
  explicit ShopRig(tk::Size size = {1100, 760}, QString panelType = QStringLiteral("v2board"), AccountPanel* account = nullptr)
      : PageRig(size, withAccount({sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(&remote))},
                                  account)) {
    RemoteConfig c;
    c.type = std::move(panelType);
    remote.config = c;
    tk::Clipboard::install(clipboard);
  }
  // Removes the fake rather than restoring an earlier one. When a second rig lives inside the
  // first one's scope, the outer rig has no installed clipboard once the inner one is gone.
  ~ShopRig() { tk::Clipboard::install(nullptr); }
  static std::vector<sc::Override> withAccount(std::vector<sc::Override> o, AccountPanel* account) {
    if (account) o.push_back(sc::overrideWithValue(accountPanelProvider, account));
    return o;
  }

  // Can be called repeatedly on one rig: the navigator and the provider container stay the same,
  // so state held there carries over to the next page. The scopes take raw pointers to the rig's
  // fakes.
  void showPage(tk::ViewPtr page, tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    ShopApi* api = &shop;
    tk::WebPlatform* platform = &web;
    page = tk::mk<tessel::LiquidGlassScope>(glass, tessel::LiquidGlassQuality::ultra, page);
    t.pumpView(tk::mk<tk::ProviderScope>(
        ks::testing::kitRoot(page, nav, b, {},
                             [api, platform](tk::ViewPtr child) {
                               return ks::testing::viewScoped(
                                   tk::mk<ShopApiScope>(api, tk::mk<tk::WebPlatformScope>(platform, std::move(child))));
                             }),
        container.get()));
    settle();
  }
  QString shot(const QString& name) {
    const QString path = (kstest::galleryFolder("shop") + "/") + name + QStringLiteral(".png");
    t.renderToImage().save(path);
    return path;
  }
  // Every brightness and glass setting of one state.
  void shots(const QString& name, const std::function<tk::ViewPtr()>& page, const std::function<void()>& reach = {}) {
    for (const bool dark : {false, true})
      for (const bool glass : {false, true}) {
        // Takes a new view from `page` for each of the four settings, then runs `reach` to bring
        // it to the wanted state. Routes or dialogs that `reach` opened may still be up on the
        // next round, so it has to close them itself. The name "orders-wide" gives
        // "orders-wide-dark-glass" for the last picture.
        showPage(page(), dark ? tessel::Brightness::dark : tessel::Brightness::light, glass);
        if (reach) reach();
        shot(name + (dark ? "-dark" : "-light") + (glass ? "-glass" : ""));
      }
  }
};

// Prices left empty stay unset on the plan. A capacity of 0 shows as sold out and 5 as five
// remaining.
inline PlanPtr plan(int64_t id, QString name, std::optional<int64_t> month, std::optional<int64_t> onetime = {},
                    std::optional<int64_t> capacity = {}, std::optional<QString> content = {}) {
  auto p = std::make_shared<Plan>();
  p->id = id;
  p->name = std::move(name);
  p->monthPrice = month;
  p->onetimePrice = onetime;
  p->capacityLimit = capacity;
  p->content = std::move(content);
  return p;
}

inline PaymentMethod method(int64_t id, QString name, std::optional<QString> percent = {}, std::optional<QString> fixed = {}) {
  PaymentMethod m;
  m.id = id;
  m.name = std::move(name);
  m.payment = QStringLiteral("Stand");
  m.handlingFeePercent = std::move(percent);
  m.handlingFeeFixed = std::move(fixed);
  return m;
}

// A PPanel tier of three months, priced 27.00 from a list price of 30.00.
inline PlanBillingOption quarterTier() {
  PlanBillingOption three;
  // Must match the key in `FakeShop::pre`: a test scripts this tier's preview as `pre[3]`.
  three.quantity = 3;
  three.price = 2700;
  three.listPrice = 3000;
  three.type = "ppanel_q_3";
  three.months = 3;
  return three;
}

}  // namespace ks::pages::testing
