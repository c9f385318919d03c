/*
 * Runs the shop, order, payment, invite and commission calls against either panel family and
 * returns one set of models. Inside an operation api_.isPpanel() picks the branch; PPanel orders,
 * plans, commission logs and invite data are first turned into V2Board-style maps, so one set of
 * readers serves both families. Most operations put their work in a body coroutine and hand it to
 * guarded with a not-logged-in text and a failure text, while plan reads, the shop link and the
 * PPanel payment orders use other wrappers because their failures must reach the caller
 * differently. Panel refusals leave as panel::MessageError carrying text for the user. The plan
 * catalogue kept by api_.ppanel() links the plan list with the plan detail.
 */
#include "verdane/common/account/shop_client.h"
#include "platform/base/text_utils.h"

#include "verdane/common/account/reply_util.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/orders.h"
#include "platform/base/logger.h"

namespace ks::account {

using namespace detail;

namespace {

const AppLocalizations& L() { return currentAppLocalizations(); }

// An empty result means there is no usable origin, and both users act on it: checkoutReturnUrl
// gives up its link and submitPayment leaves out its Origin and Referer headers. A bare host name
// has no scheme and so gives empty, which is why checkoutReturnUrl puts a scheme in front first.
QString originOf(const QString& base) {
  const QUrl u(base.trimmed());
  if (base.trimmed().isEmpty() || !u.isValid() || u.scheme().isEmpty() || u.host().isEmpty()) return {};
  return urlOrigin(u);
}

// A call that never got its answer reads as such (an ended session still reads as itself): after a
// withdrawal the balance is then worth a look.
template <class T>
QCoro::Task<T> unansweredAsRequestFailed(QCoro::Task<T> call) {
  try {
    T value = co_await std::move(call);
    co_return value;
  } catch (const panel::ApiError&) {
    // The bare throw keeps the original exception object, so outer handlers can still recognise
    // the ended session. Every other ApiError loses its kind and reply here and becomes plain
    // text.
    if (isSessionInvalidApiError(std::current_exception())) throw;
    throw panel::MessageError(L().getApiRequestFailed());
  }
}

// A PPanel call that only checks the token: its failure reaches the caller unchanged, except that an
// ended session reads as such.
template <class T>
QCoro::Task<T> tokenChecked(panel::ApiService& api, QString notLoggedIn, std::function<QCoro::Task<T>()> body) {
  // Checked before body is called, so without a token no request is built or sent.
  if (!api.token() || api.token()->isEmpty()) throw panel::MessageError(notLoggedIn);
  try {
    // body is a by-value parameter and therefore lives in this coroutine's frame. The task it
    // returns reads its captures through that closure, so the closure has to stay alive until the
    // await below has finished.
    auto task = body();
    T value = co_await std::move(task);
    co_return value;
  } catch (const panel::ApiError&) {
    if (isSessionInvalidApiError(std::current_exception())) throw SessionExpiredError();
    throw;
  }
}

// An order status as the V2Board-style panel sends it: an integer unchanged, otherwise its text
// form read as an integer (decimal, or hex after "0x"), 0 when that is none.
int64_t orderStatusOf(const Json& data) {
  // Integers skip the text path completely. Text is taken apart by hand: "-0x1F" loses its sign,
  // is read as hex 1F, and comes back as -31. Text with a fraction, blank text and numbers beyond
  // 64 bits give 0, so a 0 may be a real status or an unreadable one.
  if (data.is_number_integer()) return data.get<int64_t>();
  QString text = jsonText(data).trimmed();
  bool negative = false;
  if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
    negative = text.startsWith(QLatin1Char('-'));
    text = text.mid(1);
  }
  bool ok = false;
  const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
  const qlonglong value = hex ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
  // toLongLong would accept a sign of its own, so a second sign is ruled out here: "+-3" and
  // "0x-5" both end as 0 instead of a negative status.
  const bool digitsOnly = !text.isEmpty() && !text.contains(QLatin1Char('+')) && !text.contains(QLatin1Char('-'));
  if (!ok || !digitsOnly) return 0;
  return negative ? -value : value;
}

// A PPanel checkout reply that carries something to act on, else none.
std::optional<CheckoutResult> ppCheckout(const panel::ApiReply& reply) {
  const CheckoutResult r = readCheckout(reply.body, true);
  // A checkout paid from the balance passes as a result even though its data is empty; only
  // Kind::failed is turned into none.
  if (r.kind == CheckoutResult::Kind::failed) return std::nullopt;
  return r;
}

}  // namespace

// Shared by plan purchase, top-up and traffic reset. The refusals are tested before the number is
// looked for, so the user sees the panel's own reason where there is one; the general server-error
// text is left for replies that give neither a reason nor a number.
QString orderNoFromPpanelReply(const panel::ApiReply& reply) {
  const Json& body = reply.body;
  if (body.is_object()) {
    QString message = memberText(body, "message");
    if (message.isEmpty()) message = memberText(body, "msg");
    const Json* data = member(body, "data");
    // A text together with absent or false data counts as a refusal whatever the HTTP status is,
    // for example {"message": "...", "data": false} with status 200.
    if (!message.trimmed().isEmpty() && (!data || (data->is_boolean() && !data->get<bool>())))
      throw panel::MessageError(localizePanelOrderMessage(message));
    // A refused envelope loses even when it carries data. Without a text it falls through to the
    // reading below.
    if (!panel::isOkEnvelope(body) && !message.trimmed().isEmpty()) throw panel::MessageError(localizePanelOrderMessage(message));
    // The number comes in two shapes: {"order_no": " A1 "} and a bare "A1" both give "A1". A blank
    // number is no number and ends in the server error.
    if (reply.status == 200 && data) {
      if (data->is_object()) {
        const QString no = memberText(*data, "order_no").trimmed();
        if (!no.isEmpty()) return no;
      } else {
        // A JSON null turned into text would otherwise pass as an order number called "null".
        const QString no = jsonText(*data).trimmed();
        if (!no.isEmpty() && no != "null") return no;
      }
    }
  }
  throw panel::MessageError(L().createOrderFailedServerError());
}

// --- Plans ---------------------------------------------------------------------------

namespace {
// The plan detail of a legacy plan map; a failure of the reading is the parse failure's text.
PlanDetail readPlanDetail(const Json& plan) {
  // Every std::exception of the reader ends in the same parse text, so a plan with fields of the
  // wrong type shows one message whichever family it came from.
  try {
    return PlanDetail::fromJson(plan);
  } catch (const std::exception&) {
    throw panel::MessageError(L().parsePlanDetailFailed());
  }
}
}  // namespace

// Serves the converted, visible plans from the cache of the current language and asks the panel
// only on a miss. Failures are thrown before anything is stored, so a bad reply never replaces a
// cached catalogue.
QCoro::Task<Json> ShopClient::ppanelCatalog() {
  // Read once and used for the lookup, the request and the store. If it were read again after the
  // await, a language switch in between could file the plans of one language under another.
  const QString language = resolvePpanelLanguage();
  if (auto cached = api_.ppanel().catalogFor(language)) co_return *cached;
  panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/subscribe/list"));
  r.query = {{"language", language}};
  panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
  const auto list = reply.status == 200 ? panel::listFromEnvelope(reply.body) : std::nullopt;
  if (!list) throw panel::MessageError(L().gettingPlanInfoFailed());
  Json plans = subscribeCatalogToLegacyPlans(*list);
  // What is kept is the converted list, not the panel's rows. fetchPlanDetail relies on this and
  // reads cached entries without converting them again.
  api_.ppanel().setCatalog(plans, language);
  co_return plans;
}

// Goes through executeRequest instead of guarded, so this method has no failure text of its own to
// put in front of an error.
QCoro::Task<PlanResponse> ShopClient::fetchPlans() {
  // A lambda coroutine finds its captures in the closure object, not in its own frame, so the
  // closure must live as long as the task. It holds a plain this pointer, so the ShopClient has to
  // outlive the task too. The same holds for the other bodies below.
  std::function<QCoro::Task<PlanResponse>()> body = [this]() -> QCoro::Task<PlanResponse> {
    // The token is tested by hand because this path does not use guarded, which is given the
    // not-logged-in text in the other operations.
    if (!api_.token() || api_.token()->isEmpty()) throw panel::MessageError(L().notLoggedInCannotGetData());
    if (api_.isPpanel()) {
      Json plans = co_await ppanelCatalog();
      // Wrapped under "data" so that the PPanel list has the form of a V2Board reply and goes
      // through the same reader.
      co_return PlanResponse::fromJson(Json{{"data", plans}});
    }
    panel::ApiRequest req1 = getRequest(QStringLiteral("/user/plan/fetch"));
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req1));
    failOnServerStatus(reply);
    if (!reply.body.is_object()) throw panel::MessageError(L().gettingPlanInfoFailed());
    // The reader itself refuses a body without a "data" list; the status is not looked at.
    Json document = reply.body;
    // Only a real list is normalised, in place in the copied document. Data of another type stays
    // as it came, so that the reader is the one to refuse it.
    if (auto data = document.find("data"); data != document.end() && data->is_array())
      for (Json& plan : *data) plan = normalizeLegacyPlanJson(plan);
    co_return PlanResponse::fromJson(document);
  };
  // Inside the request gate: the configuration is loaded and at most ten such requests run. A
  // failure reaches the caller as it is, a transport failure as the request's own error.
  std::function<QCoro::Task<PlanResponse>(files::CancelToken)> gated = [body](files::CancelToken) { return body(); };
  auto task = api_.executeRequest<PlanResponse>(std::move(gated));
  PlanResponse value = co_await std::move(task);
  co_return value;
}

// PPanel is asked for its whole list, as no single-plan request is used: first the cached
// catalogue is searched by id, then a fresh list. V2Board is asked for the one plan by id.
QCoro::Task<PlanDetail> ShopClient::fetchPlanDetail(int64_t planId) {
  std::function<QCoro::Task<PlanDetail>()> body = [this, planId]() -> QCoro::Task<PlanDetail> {
    if (!api_.token() || api_.token()->isEmpty()) throw panel::MessageError(L().notLoggedInCannotGetData());
    // This is the panel's own sentence, not a text for the screen, so it must stay exactly as it
    // is and must not be translated. Any other wording only leads to a more general error.
    const QString notExist = QString::fromUtf8("订阅计划不存在");
    if (api_.isPpanel()) {
      const QString language = resolvePpanelLanguage();
      // A miss does not prove that the plan is gone: the catalogue holds visible plans only, so a
      // hidden plan is found by the request below. Entries here are already in the V2Board style.
      if (auto cached = api_.ppanel().catalogFor(language))
        for (const Json& plan : *cached)
          if (memberInt(plan, "id") == planId) co_return readPlanDetail(plan);
      // The rows of this reply are searched and then dropped; the cache is filled by ppanelCatalog
      // alone. Looking up a hidden plan therefore sends a request each time.
      panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/subscribe/list"));
      r.query = {{"language", language}};
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
      if (reply.status != 200) throw panel::MessageError(L().getPlanDetailFailed() + QStringLiteral(": ") + QString::number(reply.status));
      const auto list = panel::listFromEnvelope(reply.body);
      if (!list) throw panel::MessageError(L().getPlanDetailFailedFormatError());
      // Hidden plans too: an order of the user's own plan may name one.
      for (const Json& row : *list)
        if (row.is_object() && memberInt(row, "id") == planId) co_return readPlanDetail(subscribeRowToLegacyPlanJson(row));
      throw panel::MessageError(L().subscriptionPlanNotExist());
    }
    panel::ApiRequest req2 = getRequest(QStringLiteral("/user/plan/fetch"), {{"id", QString::number(planId)}});
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req2));
    failOnServerStatus(reply);
    // The panel's own words for a missing plan, compared as they come.
    const bool missing = reply.body.is_object() && memberText(reply.body, "message") == notExist;
    // With another status the missing-plan sentence still wins; otherwise the number is appended,
    // as in ": 404".
    if (reply.status != 200) {
      if (missing) throw panel::MessageError(L().subscriptionPlanNotExist());
      throw panel::MessageError(L().getPlanDetailFailed() + QStringLiteral(": ") + QString::number(reply.status));
    }
    const Json* data = reply.body.is_object() ? member(reply.body, "data") : nullptr;
    // With status 200 the sentence only counts when there is no data. If data is present the plan
    // is read, whatever the message says.
    if (!data) throw panel::MessageError(missing ? L().subscriptionPlanNotExist() : L().getPlanDetailFailedFormatError());
    // A "data" that is not a plan gives the empty detail, without prices.
    co_return readPlanDetail(normalizeLegacyPlanJson(data->is_object() ? *data : Json::object()));
  };
  std::function<QCoro::Task<PlanDetail>(files::CancelToken)> gated = [body](files::CancelToken) { return body(); };
  auto task = api_.executeRequest<PlanDetail>(std::move(gated));
  PlanDetail value = co_await std::move(task);
  co_return value;
}

// --- Orders ----------------------------------------------------------------------------

QCoro::Task<OrderResponse> ShopClient::fetchOrders() {
  // Both branches end in OrderResponse's reader. PPanel rows are converted one by one, V2Board
  // orders only have their amounts normalised.
  std::function<QCoro::Task<OrderResponse>()> body = [this]() -> QCoro::Task<OrderResponse> {
    const QString serverError = L().getOrderDataFailedServerError();
    if (api_.isPpanel()) {
      panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/order/list"));
      // Only the first page of ten orders is requested, so on PPanel the result is not the user's
      // full order history.
      r.query = {{"page", "1"}, {"size", "10"}};
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
      // Tested before the envelope check, so a "message" without data is shown even if the
      // envelope itself counts as accepted.
      if (const Json* message = member(reply.body, "message"); message && dataMissing(reply.body))
        throw panel::MessageError(jsonText(*message));
      // A refused envelope is the panel's business error, in its own words.
      if (reply.body.is_object() && !panel::isOkEnvelope(reply.body))
        throw panel::MessageError(panel::failureMessage(reply.body).value_or(serverError));
      const auto list = reply.status == 200 ? panel::listFromEnvelope(reply.body) : std::nullopt;
      if (!list) throw panel::MessageError(serverError);
      Json orders = Json::array();
      // Entries that are no objects are skipped, and one odd row does not cost the user the whole
      // list.
      for (const Json& row : *list)
        if (row.is_object()) orders.push_back(orderRowToLegacyOrderJson(row));
      co_return OrderResponse::ksReadJson(Json{{"data", orders}});
    }
    // Only a 2xx status is a reply here; any other is the request's failure, translated.
    panel::ApiRequest req3 = getRequest(QStringLiteral("/user/order/fetch"));
    req3.acceptAnyStatus = false;
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req3));
    Json data = legacyData(reply, serverError, false, messageFieldOf);
    // Data that is no list fails in the orders reader. Its failure is a type error, not a message
    // of the panel's: it reaches the user behind the operation's own text.
    if (data.is_array())
      for (Json& order : data) order = normalizeLegacyOrderJson(order);
    try {
      co_return OrderResponse::ksReadJson(Json{{"data", data}});
    } catch (const FormatError& e) {
      throw std::runtime_error(e.message().toStdString());
    }
  };
  auto task = guarded<OrderResponse>(api_, L().notLoggedInCannotGetOrder(), L().getOrderDataFailed(), body);
  OrderResponse value = co_await std::move(task);
  co_return value;
}

// Gives fetchOrderDetail and checkOrderStatus the same V2Board-style order map, so both see the
// same status scale and fail with the same texts.
QCoro::Task<Json> ShopClient::ppanelOrderDetail(QString orderNo) {
  panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/order/detail"));
  r.query = {{"order_no", orderNo}};
  panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
  // A refused envelope is thrown here only when it has a text. Without one the code goes on to the
  // row check below, which supplies the general text if there is no row.
  if (reply.body.is_object() && !panel::isOkEnvelope(reply.body))
    if (auto m = panel::failureMessage(reply.body)) throw panel::MessageError(*m);
  const auto row = reply.status == 200 ? panel::mapFromEnvelope(reply.body) : std::nullopt;
  if (!row) throw panel::MessageError(L().getOrderDetailFailedServerError());
  co_return orderRowToLegacyOrderJson(*row);
}

QCoro::Task<OrderDetail> ShopClient::fetchOrderDetail(QString tradeNo) {
  std::function<QCoro::Task<OrderDetail>()> body = [this, tradeNo]() -> QCoro::Task<OrderDetail> {
    const QString serverError = L().getOrderDetailFailedServerError();
    if (api_.isPpanel()) {
      Json order = co_await ppanelOrderDetail(tradeNo);
      co_return OrderDetail::ksReadJson(order);
    }
    panel::ApiRequest req4 = getRequest(QStringLiteral("/user/order/detail"), {{"trade_no", tradeNo}});
    // Every status is the detail's reply: a 5xx without a message is the server-error text.
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req4));
    Json data = legacyData(reply, serverError, true, messageFieldOf);
    // A list or a plain value is refused before the amounts are normalised, so the reader is only
    // given an order map.
    if (!data.is_object()) throw panel::MessageError(serverError);
    co_return OrderDetail::ksReadJson(normalizeLegacyOrderJson(data));
  };
  auto task = guarded<OrderDetail>(api_, L().notLoggedInCannotGetOrderDetail(), L().getOrderDetailFailed(), body);
  OrderDetail value = co_await std::move(task);
  co_return value;
}

// The fixed, untranslated text of the StateError that createOrder throws for a PPanel reset.
// purchasePlanWithPayment is the method that sends such an order, since it knows the payment
// method.
const QString ShopClient::kResetNeedsPayment =
    QStringLiteral("A PPanel traffic reset is ordered together with its payment method");

QCoro::Task<PpanelOrderPre> ShopClient::previewPpanelOrder(QString coupon, int64_t quantity, int64_t planId) {
  // Because this is a coroutine, the exception is stored in the task and surfaces when the caller
  // awaits it, not at the call itself.
  if (!api_.isPpanel()) throw StateError(QStringLiteral("previewPpanelOrder is only for PPanel"));
  // A price asked before purchase: its failures reach the caller as they are, untranslated.
  const Json json{{"subscribe_id", planId}, {"quantity", quantity}, {"payment", 1}, {"coupon", s(coupon.trimmed())}};
  // The preview always names payment 1, not the method the user has picked. The coupon is sent
  // even when blank, whereas ppanelCreateOrder leaves a blank one out.
  panel::ApiRequest req5 = ppRequest(api_, "POST", QStringLiteral("public/order/pre"), json);
  panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req5));
  // A reply that reads as a price is taken without a look at the HTTP status. Only when it does
  // not read is the panel's reason searched for, and after that the general text is used.
  if (auto pre = PpanelOrderPre::fromEnvelope(reply.body)) co_return *pre;
  if (auto m = panel::failureMessage(reply.body)) throw panel::MessageError(localizePanelOrderMessage(*m));
  throw panel::MessageError(L().createOrderFailedServerError());
}

// PPanel sells a number of units, not a named period, so the period key becomes a quantity first:
// "ppanel_q_3" gives 3, the one-month key 1 and the three-year key 36.
QCoro::Task<QString> ShopClient::ppanelCreateOrder(int64_t planId, QString period, QString coupon) {
  const auto quantity = periodTypeToQuantity(period);
  // An unknown period key stops here, before any request, so no order can be made with a guessed
  // quantity.
  if (!quantity) throw panel::MessageError(L().createOrderFailed());
  Json json{{"subscribe_id", planId}, {"quantity", *quantity}};
  if (!coupon.trimmed().isEmpty()) json["coupon"] = s(coupon.trimmed());
  panel::ApiRequest req7 = ppRequest(api_, "POST", QStringLiteral("public/order/purchase"), json, true);
  panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req7));
  co_return orderNoFromPpanelReply(reply);
}

// Returns the new order's number. It does not choose a payment method or start a payment; for
// V2Board that is the work of submitPayment.
QCoro::Task<QString> ShopClient::createOrder(int64_t planId, QString period, QString coupon) {
  // The panel takes a traffic reset only together with its payment method, which this order
  // does not name: it is refused before anything is sent.
  if (api_.isPpanel() && period == QLatin1String("reset_price"))
    throw StateError(kResetNeedsPayment);
  std::function<QCoro::Task<QString>()> body = [this, planId, period, coupon]() -> QCoro::Task<QString> {
    if (api_.isPpanel()) {
      QString no;
      // Only a failed request is reworded here. The panel's reasons thrown by
      // orderNoFromPpanelReply keep their text, and an ended session is passed on so that it can
      // still be recognised.
      try {
        auto creating = ppanelCreateOrder(planId, period, coupon);
        no = co_await std::move(creating);
      } catch (const panel::ApiError&) {
        if (isSessionInvalidApiError(std::current_exception())) throw;
        throw panel::MessageError(L().createOrderFailedNetwork());
      }
      co_return no;
    }
    panel::ApiRequest r = formRequest(
        "POST", QStringLiteral("/user/order/save"),
        {{"period", period}, {"plan_id", QString::number(planId)}, {"coupon_code", coupon.trimmed()}});
    // When the reply is lost the order may already exist, and a replay could create a second one.
    r.extras->noRetry = true;
    panel::ApiReply reply;
    try {
      reply = co_await sendSignedIn(api_, std::move(r));
    } catch (const panel::ApiError& e) {
      // A transport failure: the panel's message when its reply had one; otherwise the outcome
      // is open, and the user is told to check the network.
      const std::optional<QString> m = e.reply() ? messageFieldOf(e.reply()->body) : std::nullopt;
      throw panel::MessageError(m ? localizePanelOrderMessage(*m) : L().createOrderFailedNetwork());
    }
    if (!reply.body.is_object()) throw panel::MessageError(L().createOrderFailedServerError());
    // A message alone is no refusal: status 200 with data "T1" and a message still yields "T1"
    // below. It refuses when the data is missing or the status is not 200, even if that other
    // status came with data.
    if (auto m = messageFieldOf(reply.body); m && (dataMissing(reply.body) || reply.status != 200))
      throw panel::MessageError(localizePanelOrderMessage(*m));
    // The data itself is the order number; it is turned into text because the callers take a
    // string.
    if (reply.status == 200 && !dataMissing(reply.body)) co_return jsonText(reply.body["data"]);
    throw panel::MessageError(L().createOrderFailedServerError());
  };
  QString no = co_await guarded<QString>(api_, L().notLoggedInCannotCreateOrder(), L().createOrderFailed(), body);
  co_return no;
}

// On PPanel the result is true or an exception. On V2Board it is the truth value of the reply's
// data, so false can come back without an exception.
QCoro::Task<bool> ShopClient::cancelOrder(QString tradeNo) {
  std::function<QCoro::Task<bool>()> body = [this, tradeNo]() -> QCoro::Task<bool> {
    if (api_.isPpanel()) {
      // This endpoint takes the number as "orderNo", while the order detail asks for "order_no";
      // the two spellings are not interchangeable.
      panel::ApiRequest req101 = ppRequest(api_, "POST", QStringLiteral("public/order/close"), Json{{"orderNo", s(tradeNo)}}, true);
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req101));
      // A refused envelope is a failure whatever the status.
      if (reply.body.is_object() && !panel::isOkEnvelope(reply.body))
        throw panel::MessageError(panel::failureMessage(reply.body).value_or(L().cancelOrderFailed()));
      if (reply.status == 200) co_return true;
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(L().cancelOrderFailed()));
    }
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/user/order/cancel"), {{"trade_no", tradeNo}});
    // A replay after a lost reply would ask to cancel an order that may already be cancelled, and
    // its refusal would hide the success.
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    co_return dataTruth(legacyData(reply, L().cancelOrderFailed(), false, messageFieldOf));
  };
  auto task = guarded<bool>(api_, L().notLoggedInCannotCancelOrder(), L().cancelOrderFailed(), body);
  bool value = co_await std::move(task);
  co_return value;
}

// Returns the coupon's fields as the panel sent them, without bringing the two families to one
// form. The code is trimmed in both branches, so pasted spaces do not spoil it.
QCoro::Task<Json> ShopClient::checkCoupon(QString code, int64_t planId) {
  std::function<QCoro::Task<Json>()> body = [this, code, planId]() -> QCoro::Task<Json> {
    const QString serverError = L().checkCouponFailedServerError();
    if (api_.isPpanel()) {
      const Json json{{"code", s(code.trimmed())}, {"plan_id", planId}};
      panel::ApiRequest req8 = ppRequest(api_, "POST", QStringLiteral("public/user/coupon/check"), json, true);
      panel::ApiReply reply =
          co_await sendSignedIn(api_, std::move(req8));
      if (reply.body.is_object() && !panel::isOkEnvelope(reply.body))
        throw panel::MessageError(panel::failureMessage(reply.body).value_or(serverError));
      // An accepted envelope's "msg" is PPanel's "success": only a "message" without data refuses.
      if (const Json* m = member(reply.body, "message"); m && dataMissing(reply.body))
        throw panel::MessageError(jsonText(*m));
      // Reached only when no reason was found above. All three conditions are needed before the
      // data member may be read on the next line.
      if (reply.status != 200 || !reply.body.is_object() || dataMissing(reply.body)) throw panel::MessageError(serverError);
      const Json& data = reply.body["data"];
      // An accepted coupon whose data is no object, such as true, gives an empty map. The caller
      // then knows it was accepted but has no details.
      co_return data.is_object() ? data : Json::object();
    }
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/user/coupon/check"),
                                      {{"code", code.trimmed()}, {"plan_id", QString::number(planId)}});
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    Json data = legacyData(reply, serverError, false, messageFieldOf);
    // V2Board must describe the coupon: unlike in the PPanel branch, data that is no object is an
    // error here.
    if (!data.is_object()) throw panel::MessageError(serverError);
    co_return data;
  };
  auto task = guarded<Json>(api_, L().notLoggedInCannotCheckCoupon(), L().checkCouponFailed(), body);
  Json value = co_await std::move(task);
  co_return value;
}

QCoro::Task<> ShopClient::startNextSubscriptionPeriod() {
  std::function<QCoro::Task<>()> body = [this]() -> QCoro::Task<> {
    const QString failed = L().advanceNextPeriodFailed();
    // One form request serves both families; only the path differs, and the PPanel one has no
    // leading slash.
    panel::ApiRequest r = formRequest("POST", api_.isPpanel() ? QStringLiteral("public/user/newPeriod") : QStringLiteral("/user/newPeriod"), {});
    // Each accepted call moves the subscription on, so a replay after a lost reply could use up a
    // further period.
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    if (!reply.body.is_object()) throw panel::MessageError(failed);
    const QString message = messageFieldOf(reply.body).value_or(QString());
    // A refused PPanel envelope says why in its "msg".
    if (api_.isPpanel() && !panel::isOkEnvelope(reply.body))
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(failed));
    const Json* data = member(reply.body, "data");
    // Any data other than a plain false counts as success, for example 1 or an object. A missing
    // data member fails here and is accepted below for PPanel only.
    const bool ok = reply.status == 200 && data && !(data->is_boolean() && !data->get<bool>());
    // PPanel answers an accepted request with an OK envelope and no data.
    if (ok || (api_.isPpanel() && reply.status == 200 && !data)) co_return;
    // The panel's message is preferred. The general text covers a reply that has only false data
    // or an unexpected status.
    throw panel::MessageError(message.isEmpty() ? failed : message);
  };
  auto task = guarded<void>(api_, L().notLoggedInCannotGetSubscribe(), L().advanceNextPeriodFailed(), body);
  co_await std::move(task);
}

// --- Payment -------------------------------------------------------------------------

QCoro::Task<Json> ShopClient::ppanelPaymentMethods(QString path) {
  const QString serverError = L().getPaymentMethodFailedServerError();
  panel::ApiRequest req9 = ppRequest(api_, "GET", path);
  panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req9));
  if (reply.body.is_object() && !panel::isOkEnvelope(reply.body))
    throw panel::MessageError(panel::failureMessage(reply.body).value_or(serverError));
  // An accepted envelope's "msg" is PPanel's "success", no refusal: only a "message" is one.
  Json data = legacyData(reply, serverError, true, messageFieldOf);
  // The rows come either as a bare list or as {"list": [...]}, and both end as the same array. An
  // object without such a list is refused on the next line.
  if (data.is_object() && data.contains("list") && data["list"].is_array()) data = data["list"];
  if (!data.is_array()) throw panel::MessageError(serverError);
  co_return data;
}

// PPanel has two sources: the portal list is tried first and the signed-in user's list is the
// fallback. Its rows are adjusted before reading, while V2Board rows are read as they come.
QCoro::Task<QList<PaymentMethod>> ShopClient::fetchPaymentMethods() {
  std::function<QCoro::Task<QList<PaymentMethod>>()> body = [this]() -> QCoro::Task<QList<PaymentMethod>> {
    QList<PaymentMethod> out;
    if (api_.isPpanel()) {
      // C++ does not allow co_await inside a catch block, so the handler only leaves null as a
      // mark and the second request is sent after it. An empty list is not null and is accepted as
      // the answer, without a second request.
      Json rows;
      try {
        rows = co_await ppanelPaymentMethods(QStringLiteral("public/portal/payment-method"));
      } catch (const SessionExpiredError&) {
        // An ended session would fail the second request too, so it leaves at once and is not
        // treated as a missing endpoint.
        throw;
      } catch (...) {
        rows = nullptr;
      }
      // This call has no handler of its own: if the fallback fails as well, its error is the one
      // that reaches the caller.
      if (rows.is_null()) rows = co_await ppanelPaymentMethods(QStringLiteral("public/user/order/getPaymentMethod"));
      for (Json row : rows) {
        // A PPanel entry that is no object is skipped, in contrast to the V2Board loop below,
        // which gives up the whole list.
        if (!row.is_object()) continue;
        // PPanel names the provider in "platform". It is copied to "payment", which the V2Board
        // style uses, only if that field is empty, so a value sent by the panel is kept.
        if (const QString platform = memberText(row, "platform"); !platform.isEmpty() && memberText(row, "payment").isEmpty())
          row["payment"] = s(platform);
        // A blank icon is removed so that the record reads as having no icon instead of one with
        // an empty address.
        if (row.contains("icon") && row["icon"].is_string() && memberText(row, "icon").trimmed().isEmpty()) row.erase("icon");
        // Has to run before ksReadJson, because the record is read from the V2Board-style fee
        // fields that this call adds.
        fillPpanelFeeFields(row);
        out.append(PaymentMethod::ksReadJson(row));
      }
      co_return out;
    }
    panel::ApiRequest req10 = getRequest(QStringLiteral("/user/order/getPaymentMethod"));
    req10.contentType = "application/x-www-form-urlencoded";
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req10));
    const Json data = legacyData(reply, L().getPaymentMethodFailedServerError(), true, messageFieldOf);
    if (!data.is_array()) throw panel::MessageError(L().getPaymentMethodFailedServerError());
    for (const Json& row : data) {
      // One unreadable row spoils the list: the panel's data is not what it should be.
      if (!row.is_object()) throw std::runtime_error("a payment method entry is not an object");
      out.append(PaymentMethod::ksReadJson(row));
    }
    co_return out;
  };
  auto task = guarded<QList<PaymentMethod>>(api_, L().notLoggedInCannotGetPaymentMethod(), L().getPaymentMethodFailed(), body);
  QList<PaymentMethod> value = co_await std::move(task);
  co_return value;
}

// Empty when no base URL is set; submitPayment then sends its checkout without a return address.
QString ShopClient::ppanelReturnUrl(const QString& orderNo) const {
  return checkoutReturnUrl(api_.baseUrl().value_or(QString()), orderNo);
}

// Builds the page the payment provider sends the user back to. Only the origin of the base is
// used, so an API path in it is dropped. A blank base, a base without a host or a blank order
// number gives an empty string.
QString checkoutReturnUrl(const QString& apiBase, const QString& orderNo) {
  QString base = apiBase.trimmed();
  if (base.isEmpty()) return {};
  // originOf needs a scheme, so a base saved as a bare host is taken as https.
  if (!base.startsWith(QLatin1String("http://")) && !base.startsWith(QLatin1String("https://"))) base.prepend("https://");
  const QString origin = originOf(base);
  const QString no = orderNo.trimmed();
  if (origin.isEmpty() || no.isEmpty()) return {};
  // The order number is wrapped in double quotes before it is encoded, so A1 becomes
  // order_no=%22A1%22. The second argument lists the characters that stay unencoded.
  return origin + QStringLiteral("/#/payment?order_no=") +
         QString::fromLatin1(QUrl::toPercentEncoding(QLatin1Char('"') + no + QLatin1Char('"'), "!~*'()"));
}

// Starts the payment of an existing order and tells the caller what to do next: nothing more, show
// a QR code or open a URL. paymentMethodId goes to V2Board only; the PPanel checkout request names
// just the order.
QCoro::Task<CheckoutResult> ShopClient::submitPayment(QString orderNo, int64_t paymentMethodId) {
  std::function<QCoro::Task<CheckoutResult>()> body = [this, orderNo, paymentMethodId]() -> QCoro::Task<CheckoutResult> {
    const QString serverError = L().submitPaymentFailedServerError();
    if (api_.isPpanel()) {
      Json json{{"orderNo", s(orderNo)}};
      // The field is left out when there is no return address, so the panel is never sent an empty
      // one.
      if (const QString ret = ppanelReturnUrl(orderNo); !ret.isEmpty()) json["returnUrl"] = s(ret);
      panel::ApiRequest req11 = ppRequest(api_, "POST", QStringLiteral("public/portal/order/checkout"), json, true);
      panel::ApiReply reply =
          co_await sendSignedIn(api_, std::move(req11));
      if (reply.body.is_object() && !panel::isOkEnvelope(reply.body))
        throw panel::MessageError(panel::failureMessage(reply.body).value_or(serverError));
      if (auto result = ppCheckout(reply)) co_return *result;
      // An accepted envelope without a usable checkout still fails, since there would be nothing
      // to open. A balance payment has already returned above as paid.
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(serverError));
    }
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/user/order/checkout"),
                                      {{"trade_no", orderNo}, {"method", QString::number(paymentMethodId)}});
    // A replay after a lost reply could start the same payment twice.
    r.extras->noRetry = true;
    // Both headers come from the configured base URL, or from the client's own base if none is
    // set. Without a usable origin neither header is added.
    if (const QString origin = originOf(api_.baseUrl().value_or(api_.clientBaseUrl())); !origin.isEmpty()) {
      r.headers.append({QByteArrayLiteral("Origin"), origin.toUtf8()});
      r.headers.append({QByteArrayLiteral("Referer"), (origin + '/').toUtf8()});
    }
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    // Called only for its exceptions, and the returned data is dropped. readCheckout needs the
    // whole body, because the "type" that gives "data" its meaning stands beside it: -1 is paid, 0
    // a QR code, anything else a URL.
    legacyData(reply, serverError, true, messageFieldOf);
    const CheckoutResult result = readCheckout(reply.body, false);
    if (result.kind == CheckoutResult::Kind::failed) throw panel::MessageError(serverError);
    co_return result;
  };
  auto task = guarded<CheckoutResult>(api_, L().notLoggedInCannotSubmitPayment(), L().submitPaymentFailed(), body);
  CheckoutResult value = co_await std::move(task);
  co_return value;
}

// Orders a top-up in cents, so 1999 stands for 19.99. PPanel may answer with the order and its
// checkout together; V2Board gives the order number alone.
QCoro::Task<OrderWithCheckout> ShopClient::createBalanceRechargeOrder(int64_t amountCents, int64_t paymentMethodId) {
  std::function<QCoro::Task<OrderWithCheckout>()> body = [this, amountCents, paymentMethodId]() -> QCoro::Task<OrderWithCheckout> {
    if (api_.isPpanel()) {
      const Json json{{"amount", amountCents}, {"payment", paymentMethodId}};
      panel::ApiRequest req12 = ppRequest(api_, "POST", QStringLiteral("public/order/recharge"), json, true);
      panel::ApiReply reply =
          co_await sendSignedIn(api_, std::move(req12));
      OrderWithCheckout out;
      out.orderNo = orderNoFromPpanelReply(reply);
      // The order number is required and was read first; the checkout is an extra. It is kept only
      // when it has data to show or open, so a checkout without any leaves the member empty.
      if (auto checkout = ppCheckout(reply); checkout && !checkout->data.isEmpty()) out.checkout = checkout;
      co_return out;
    }
    // V2Board has no separate top-up call: it is an ordinary order with the period "deposit" and
    // plan 0, and the amount in a field of its own.
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/user/order/save"),
                                      {{"period", "deposit"}, {"deposit_amount", QString::number(amountCents)}, {"plan_id", "0"}});
    // As with a plan order, a replay could leave two top-up orders behind.
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    // The first member is the checkout, empty here, and the second is the order number.
    co_return OrderWithCheckout{std::nullopt, jsonText(legacyData(reply, L().createOrderFailedServerError(), true, messageFieldOf))};
  };
  // The PPanel top-up is its own call: its failure is not mapped to the create-order text.
  auto task = api_.isPpanel() ? tokenChecked<OrderWithCheckout>(api_, L().notLoggedInCannotCreateOrder(), body)
                              : guarded<OrderWithCheckout>(api_, L().notLoggedInCannotCreateOrder(), L().createOrderFailed(), body);
  OrderWithCheckout value = co_await std::move(task);
  co_return value;
}

// Creates an order that names its payment method from the start. Both paths use PPanel endpoints,
// and ordersWithPayment tells callers whether the panel works this way. Only the order number
// comes back; the checkout member stays empty.
QCoro::Task<OrderWithCheckout> ShopClient::purchasePlanWithPayment(QString coupon, int64_t paymentMethodId, QString period,
                                                                   int64_t planId, std::optional<int64_t> quantity) {
  std::function<QCoro::Task<OrderWithCheckout>()> body =
      [this, coupon, paymentMethodId, period, planId, quantity]() -> QCoro::Task<OrderWithCheckout> {
    // A reset belongs to the existing subscription, so coupon, planId and quantity play no part on
    // this path.
    if (period == QLatin1String("reset_price")) {
      // The panel refuses a reset order that does not name its payment method.
      const auto subscription = api_.ppanel().ppanelUserSubscribeId;
      // The id must already have been stored in the PPanel state. Without it there is nothing to
      // reset, and no request is sent.
      if (!subscription) throw panel::MessageError(L().createOrderFailed());
      const Json json{{"user_subscribe_id", *subscription}, {"payment", paymentMethodId}};
      panel::ApiRequest reset = ppRequest(api_, "POST", QStringLiteral("public/order/reset"), json, true);
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(reset));
      co_return OrderWithCheckout{std::nullopt, orderNoFromPpanelReply(reply)};
    }
    // An explicit quantity of at least 1 wins over the period: quantity 6 with "ppanel_q_3" buys
    // 6. An absent, zero or negative one falls back to the period, so 0 with "ppanel_q_3" buys 3.
    const std::optional<int64_t> q = quantity && *quantity >= 1 ? quantity : periodTypeToQuantity(period);
    if (!q) throw panel::MessageError(L().createOrderFailed());
    const Json json{{"subscribe_id", planId}, {"quantity", *q}, {"payment", paymentMethodId}, {"coupon", s(coupon.trimmed())}};
    panel::ApiRequest req13 = ppRequest(api_, "POST", QStringLiteral("public/order/purchase"), json, true);
    panel::ApiReply reply =
        co_await sendSignedIn(api_, std::move(req13));
    co_return OrderWithCheckout{std::nullopt, orderNoFromPpanelReply(reply)};
  };
  // With tokenChecked the panel's errors arrive unchanged, without the create-order text that
  // guarded is given in createOrder.
  auto task = tokenChecked<OrderWithCheckout>(api_, L().notLoggedInCannotCreateOrder(), body);
  OrderWithCheckout value = co_await std::move(task);
  co_return value;
}

// Returns the status on V2Board's scale for both families, so a caller waiting for a payment needs
// no case for PPanel.
QCoro::Task<int> ShopClient::checkOrderStatus(QString orderNo) {
  std::function<QCoro::Task<int>()> body = [this, orderNo]() -> QCoro::Task<int> {
    // PPanel: the status of the order's detail, which fails as the detail does.
    if (api_.isPpanel()) {
      Json order = co_await ppanelOrderDetail(orderNo);
      // ppanelOrderDetail has already mapped the PPanel status, so the number read here needs no
      // further conversion.
      co_return int(OrderDetail::ksReadJson(order).status);
    }
    // The client's own status test: a status outside 200..299 fails as the request's error.
    panel::ApiRequest req14 = getRequest(QStringLiteral("/user/order/check"), {{"trade_no", orderNo}});
    req14.acceptAnyStatus = false;
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req14));
    const Json data = legacyData(reply, L().checkOrderStatusFailedServerError(), false, messageFieldOf);
    // The status may arrive as a number or as text; orderStatusOf takes both and gives 0 for text
    // that is no number.
    co_return int(orderStatusOf(data));
  };
  auto task = guarded<int>(api_, L().notLoggedInCannotCheckOrderStatus(), L().checkOrderStatusFailed(), body);
  int value = co_await std::move(task);
  co_return value;
}

// True when an order must be created together with its payment method, through
// purchasePlanWithPayment; false when createOrder is followed by submitPayment.
bool ShopClient::ordersWithPayment() const { return api_.isPpanel(); }

// Asks the panel for a short-lived signed-in link to its web shop and returns it with its expiry
// time. The address is checked step by step before it is returned, as it is meant to be opened
// outside this class.
QCoro::Task<ShopLink> ShopClient::fetchSspanelShopLink() {
  std::function<QCoro::Task<ShopLink>(files::CancelToken)> body = [this](files::CancelToken cancel) -> QCoro::Task<ShopLink> {
    if (!api_.token() || api_.token()->isEmpty()) throw panel::MessageError(L().notLoggedInCannotGetAuth());
    // Taken before the request, so the expiry errs on the early side: with a ttl of 300 and a
    // reply after 4 seconds, the link counts as expired 296 seconds after it arrived.
    const QDateTime started = QDateTime::currentDateTime();
    panel::ApiRequest r = panel::ApiService::withInteractiveTimeout(getRequest(QStringLiteral("/user/tovrel_fork_session")));
    r.extras->noRetry = true;
    // Redirects are not followed, so the reply belongs to the address stored in from below,
    // against which a relative link is resolved.
    r.maxRedirects = 0;
    r.cancel = cancel;
    const QUrl from = api_.requestUrl(r);
    // Uses send directly and not sendSignedIn, because 401 and 403 are told apart by the code
    // below.
    panel::ApiReply reply = co_await api_.send(r);
    // Only 200, 401 and 403 are judged further. Any other status leaves as an ApiError that still
    // carries the reply.
    if (reply.status != 200 && reply.status != 401 && reply.status != 403)
      throw panel::ApiError(files::HttpErrorKind::badResponse, QStringLiteral("HTTP status %1").arg(reply.status), reply);
    const QString rejected = QStringLiteral("Shop session request was rejected");
    if (reply.status != 200) {
      const std::optional<QString> why = messageOf(reply.body);
      // Without a text even a 401 is reported only as a rejected shop session and does not end the
      // login.
      if (!why) throw FormatError(rejected);
      // A 403 ends the login only when the panel says so; any other refusal is one of the shop.
      if (reply.status == 401 || isLoginFailureText(*why)) throw panel::MessageError(L().loginStatusExpired());
      throw FormatError(rejected);
    }
    const Json* data = member(reply.body, "data");
    const Json* url = data ? member(*data, "url") : nullptr;
    const Json* ttl = data ? member(*data, "ttl") : nullptr;
    // The lifetime must be a whole number above 0: a ttl of 0, -5 or the text "300" is refused,
    // since no expiry could be derived from it.
    if (!url || !url->is_string() || !ttl || !ttl->is_number_integer() || ttl->get<int64_t>() <= 0)
      throw FormatError(QStringLiteral("Invalid shop session response"));
    const QString badUrl = QStringLiteral("Invalid shop session URL");
    const QString text = jsonText(*url).trimmed();
    // Strict parsing makes malformed text invalid, where the tolerant mode would try to repair it
    // into some other address.
    QUrl link(text, QUrl::StrictMode);
    if (!link.isValid()) throw FormatError(badUrl);
    // Without a scheme only a path starting with a single slash is accepted. Text starting with
    // "//" names a host of its own and would lead away from the panel, so it is refused.
    if (link.scheme().isEmpty()) {
      // A path on the panel: resolved against the address the reply came from.
      if (text.startsWith(QLatin1String("//")) || !link.authority().isEmpty() || !link.path().startsWith(u'/'))
        throw FormatError(badUrl);
      link = from.resolved(link);
    }
    // Runs for absolute links and resolved paths alike. The link must use http or https, name a
    // host and contain no user name or password.
    const QString scheme = link.scheme().toLower();
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || link.host().isEmpty() ||
        !link.userInfo().isEmpty())
      throw FormatError(badUrl);
    co_return ShopLink{started.addSecs(ttl->get<int64_t>()), link.toString()};
  };
  auto gated = api_.executeRequest<ShopLink>(std::move(body));
  ShopLink link = co_await std::move(gated);
  co_return link;
}

// --- Invites and commission ------------------------------------------------------------

QCoro::Task<Json> ShopClient::ppanelUser() {
  // Shared by the invite and withdrawal calls. It returns the user map as PPanel sends it; no
  // conversion takes place here.
  panel::ApiRequest req15 = ppRequest(api_, "GET", QStringLiteral("public/user/info"));
  panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req15));
  auto user = reply.status == 200 ? panel::mapFromEnvelope(reply.body) : std::nullopt;
  if (!user) throw panel::MessageError(L().getUserInfoFailedServerError());
  co_return *user;
}

// V2Board answers in one call. For PPanel the same answer is put together from the user, the
// affiliate count and the site configuration, and only the user is indispensable.
QCoro::Task<InviteCodeResponse> ShopClient::fetchInviteCodes() {
  std::function<QCoro::Task<InviteCodeResponse>()> body = [this]() -> QCoro::Task<InviteCodeResponse> {
    const AppLocalizations& l10n = L();
    if (api_.isPpanel()) {
      Json user = co_await ppanelUser();
      panel::ApiRequest req16 = ppRequest(api_, "GET", QStringLiteral("public/user/affiliate/count"));
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req16));
      // Stays null when a 200 reply holds no map, or when another status comes without a text; the
      // conversion then works without these figures. A failure that has a text is thrown.
      Json affiliate = nullptr;
      if (reply.status == 200) {
        if (auto m = panel::mapFromEnvelope(reply.body)) affiliate = *m;
      } else if (auto m = panel::failureMessage(reply.body)) {
        throw panel::MessageError(*m);
      }
      // The site configuration only adds to the answer, so a failure to load it is swallowed and
      // null is passed on. The invite codes are still shown.
      Json site = nullptr;
      try {
        site = co_await api_.ppanel().loadSiteConfigForWithdraw();
      } catch (...) {
      }
      co_return InviteCodeResponse::ksReadJson(inviteCodeResponseToLegacyJson(affiliate, site, user));
    }
    panel::ApiRequest req17 = getRequest(QStringLiteral("/user/invite/fetch"));
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req17));
    if (reply.status != 200) throw panel::MessageError(l10n.getInviteCodeFailed() + QStringLiteral(": HTTP ") + QString::number(reply.status));
    // Tested before the body's type, so an empty reply gets its own text and is not reported as a
    // format error.
    if (reply.raw.isEmpty()) throw panel::MessageError(l10n.getInviteCodeFailedEmptyResponse());
    if (!reply.body.is_object()) throw panel::MessageError(l10n.getInviteCodeFailedFormatError());
    if (auto m = messageFieldOf(reply.body); m && dataMissing(reply.body)) throw panel::MessageError(*m);
    const Json* data = member(reply.body, "data");
    if (!data) throw panel::MessageError(l10n.getInviteCodeFailedEmptyData());
    if (!data->is_object()) throw panel::MessageError(l10n.getInviteCodeFailedFormatError());
    // Both members are required before reading: an object with "codes" but no "stat" is reported
    // as missing fields.
    if (!data->contains("codes") || !data->contains("stat")) throw panel::MessageError(l10n.getInviteCodeFailedMissingFields());
    co_return InviteCodeResponse::ksReadJson(*data);
  };
  auto task = guarded<InviteCodeResponse>(api_, L().notLoggedInCannotGetInviteCode(), L().getInviteCodeFailed(), body);
  InviteCodeResponse value = co_await std::move(task);
  co_return value;
}

QCoro::Task<> ShopClient::createInviteCode() {
  std::function<QCoro::Task<>()> body = [this]() -> QCoro::Task<> {
    const AppLocalizations& l10n = L();
    if (api_.isPpanel()) {
      // PPanel gives each user one code and makes none on request.
      Json user = co_await ppanelUser();
      // Succeeds when the user already has a code and sends no request to create one. A blank code
      // is reported as a failed creation.
      if (memberText(user, "refer_code").trimmed().isEmpty()) throw panel::MessageError(l10n.createInviteCodeFailed());
      co_return;
    }
    // A GET like any other: a transient failure is replayed.
    panel::ApiRequest r = getRequest(QStringLiteral("/user/invite/save"));
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    if (reply.status != 200)
      throw panel::MessageError(messageFieldOf(reply.body).value_or(l10n.serverErrorWithStatus(reply.status)));
    if (!reply.body.is_object()) throw panel::MessageError(l10n.createInviteCodeFailedEmptyResponse());
    const Json* data = member(reply.body, "data");
    if (!data) throw panel::MessageError(messageFieldOf(reply.body).value_or(l10n.createInviteCodeFailedInvalidResponse()));
    // Only a literal true is success. Other data, such as 1 or a text, fails with the panel's
    // message if there is one.
    if (data->is_boolean() && data->get<bool>()) co_return;
    throw panel::MessageError(messageFieldOf(reply.body).value_or(l10n.createInviteCodeFailed()));
  };
  auto task = guarded<void>(api_, L().notLoggedInCannotCreateInviteCode(), L().createInviteCodeFailed(), body);
  co_await std::move(task);
}

// Both families share the checks and texts here; only the request, the envelope test and the
// conversion depend on the family.
QCoro::Task<CommissionRecordsResponse> ShopClient::fetchCommissionDetails() {
  std::function<QCoro::Task<CommissionRecordsResponse>()> body = [this]() -> QCoro::Task<CommissionRecordsResponse> {
    const AppLocalizations& l10n = L();
    const bool ppanel = api_.isPpanel();
    panel::ApiRequest r = ppanel ? ppRequest(api_, "GET", QStringLiteral("public/user/commission_log"))
                                 : getRequest(QStringLiteral("/user/invite/details"));
    // PPanel is asked for the first 50 entries only, so older or later pages are not part of the
    // result.
    if (ppanel) r.query = {{"page", "1"}, {"size", "50"}};
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    if (reply.status != 200) throw panel::MessageError(l10n.getCommissionFailed() + QStringLiteral(": HTTP ") + QString::number(reply.status));
    if (reply.raw.isEmpty()) throw panel::MessageError(l10n.getCommissionFailedEmptyResponse());
    if (!reply.body.is_object()) throw panel::MessageError(l10n.getCommissionFailed());
    if (ppanel && !panel::isOkEnvelope(reply.body))
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.getCommissionFailed()));
    if (auto m = messageFieldOf(reply.body); m && dataMissing(reply.body)) throw panel::MessageError(*m);
    // The reader takes the whole envelope, not its data: V2Board's body is passed as it is, and
    // PPanel's is rebuilt in that form.
    co_return CommissionRecordsResponse::ksReadJson(ppanel ? commissionLogsEnvelopeToLegacyJson(reply.body) : reply.body);
  };
  auto task = guarded<CommissionRecordsResponse>(api_, L().notLoggedInCannotGetCommission(), L().getCommissionFailed(), body);
  CommissionRecordsResponse value = co_await std::move(task);
  co_return value;
}

// Requests a payout of commission. PPanel needs an amount, so the user is read first and the full
// balance is sent; V2Board takes only the account and the method.
QCoro::Task<bool> ShopClient::submitWithdraw(QString account, QString method) {
  std::function<QCoro::Task<bool>()> body = [this, account, method]() -> QCoro::Task<bool> {
    const AppLocalizations& l10n = L();
    // Sends through unansweredAsRequestFailed, so a request without an answer is not mistaken for
    // a refusal by the panel: the payout may have been registered.
    auto send = [this](panel::ApiRequest r) { return unansweredAsRequestFailed(sendSignedIn(api_, std::move(r))); };
    if (api_.isPpanel()) {
      // PPanel pays out the whole commission balance.
      auto reading = unansweredAsRequestFailed(ppanelUser());
      const Json user = co_await std::move(reading);
      // The presence of "commission" decides, not its value: with "commission" 0 and
      // "commission_balance" 500 the balance is 0 and the request is refused below.
      std::optional<int64_t> balance = member(user, "commission") ? memberInt(user, "commission") : memberInt(user, "commission_balance");
      // Less than one cent, or a balance that cannot be read, ends here before a withdrawal is
      // sent.
      if (balance.value_or(0) < 1) throw panel::MessageError(l10n.withdrawFailed());
      // PPanel has a single free text for the destination, so method and account are joined as
      // "method: account".
      const Json json{{"amount", *balance}, {"content", s(method + QStringLiteral(": ") + account)}};
      auto sending = send(ppRequest(api_, "POST", QStringLiteral("public/user/commission_withdraw"), json, true));
      panel::ApiReply reply = co_await std::move(sending);
      // Both tests are needed, as PPanel can refuse within a reply of status 200.
      if (reply.status == 200 && panel::isOkEnvelope(reply.body)) co_return true;
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.submitWithdrawFailedServerError()));
    }
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/user/ticket/withdraw"),
                                      {{"withdraw_account", account}, {"withdraw_method", method}});
    // A replay after a lost reply could file the same withdrawal twice.
    r.extras->noRetry = true;
    auto sending = send(std::move(r));
    panel::ApiReply reply = co_await std::move(sending);
    co_return dataTruth(legacyData(reply, l10n.submitWithdrawFailedServerError(), false, messageFieldOf));
  };
  auto task = guarded<bool>(api_, L().notLoggedInCannotSubmitWithdraw(), L().submitWithdrawFailed(), body);
  bool value = co_await std::move(task);
  co_return value;
}

// Moves commission, in cents, to the account balance. PPanel has no call of its own for it here:
// the withdrawal endpoint is used, and its content text marks the request as a transfer.
QCoro::Task<bool> ShopClient::transferCommission(int64_t amountCents) {
  std::function<QCoro::Task<bool>()> body = [this, amountCents]() -> QCoro::Task<bool> {
    const AppLocalizations& l10n = L();
    if (api_.isPpanel()) {
      // PPanel's withdrawal endpoint would take a zero amount as a request: nothing to move.
      if (amountCents < 1) co_return false;
      // "transfer_to_balance" stands where submitWithdraw writes the payout account, so it is a
      // value for the panel and must not be translated.
      const Json json{{"amount", amountCents}, {"content", "transfer_to_balance"}};
      panel::ApiRequest req19 = ppRequest(api_, "POST", QStringLiteral("public/user/commission_withdraw"), json, true);
      panel::ApiReply reply =
          co_await sendSignedIn(api_, std::move(req19));
      if (reply.status == 200 && panel::isOkEnvelope(reply.body)) co_return true;
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(l10n.transferCommissionFailedServerError()));
    }
    panel::ApiRequest r = formRequest("POST", QStringLiteral("/user/transfer"), {{"transfer_amount", QString::number(amountCents)}});
    // A replay could move the amount a second time.
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    const bool ok = dataTruth(legacyData(reply, l10n.transferCommissionFailedServerError(), false, messageFieldOf));
    // Logged only after the panel has confirmed the transfer; a false result returns without a log
    // line.
    if (ok) commonPrint().log(QString::fromUtf8("划转佣金成功"));
    co_return ok;
  };
  auto task = guarded<bool>(api_, L().notLoggedInCannotTransfer(), L().transferCommissionFailed(), body);
  bool value = co_await std::move(task);
  co_return value;
}

// Gives both families the same map: V2Board's data is returned as sent, and the PPanel site
// configuration is reduced to the currency symbol and the withdrawal methods.
QCoro::Task<Json> ShopClient::fetchWithdrawConfig() {
  std::function<QCoro::Task<Json>()> body = [this]() -> QCoro::Task<Json> {
    const AppLocalizations& l10n = L();
    if (api_.isPpanel()) {
      // Here the configuration is the answer itself, so a failed load reaches the caller, unlike
      // in fetchInviteCodes, where it is ignored.
      Json site = co_await api_.ppanel().loadSiteConfigForWithdraw();
      co_return withdrawCompatFromSiteConfig(site);
    }
    panel::ApiRequest req20 = getRequest(QStringLiteral("/user/comm/config"));
    req20.contentType = "application/x-www-form-urlencoded";
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req20));
    if (reply.body.is_object())
      if (auto m = messageFieldOf(reply.body); m && dataMissing(reply.body)) throw panel::MessageError(*m);
    if (reply.status != 200 || !reply.body.is_object() || dataMissing(reply.body))
      throw panel::MessageError(l10n.getWithdrawConfigFailedServerError());
    // Data that is present but no object gets the format text, to keep it apart from a reply
    // without data, which is the server error above.
    if (!reply.body["data"].is_object()) throw panel::MessageError(l10n.getWithdrawConfigFailedFormatError());
    co_return reply.body["data"];
  };
  auto task = guarded<Json>(api_, L().notLoggedInCannotGetWithdrawConfig(), L().getWithdrawConfigFailed(), body);
  Json value = co_await std::move(task);
  co_return value;
}

}  // namespace ks::account
