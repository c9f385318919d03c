// The shop's rules without a screen: plan options and content, card heights, coupons, the plan
// detail's options and breakdown, order texts, which payment links and shop links are used,
// success addresses, waits and failure texts.
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/shop/shop_rules.h"

#include "shop_fake.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace ks::pages {
namespace {

// Checks the shop's rules as plain calls: each test builds panel data in memory, passes it to a
// rule and compares the result, with no page or request involved. Labels come from en(), the
// current localizations, and several expectations spell the English out, such as "6 months" or "3
// / Monthly", so they hold only while English is the current language. Prices are whole minor
// units throughout, so 500 is shown as 5.00.
const AppLocalizations& en() { return currentAppLocalizations(); }

TEST(ShopRules, PlanContentParsesListsObjectsAndText) {
  // Only a JSON array becomes a feature list; support given as 0 counts as unsupported, just like
  // false.
  const PlanContent list = PlanContent::from(R"([{"feature":"A","support":true},{"feature":"B","support":0}])");
  ASSERT_TRUE(list.isFeatures);
  EXPECT_EQ(planContentFeatureCount(list), 2);
  EXPECT_FALSE(planFeatureIsSupported(list.features[1]["support"]));
  EXPECT_EQ(planContentFeatureCount(PlanContent::from(R"(["x","y","z"])")), 3);
  // An object is not a feature list even when it has a "features" key; its description is used,
  // trimmed.
  const PlanContent described = PlanContent::from(R"({"description":" x ","features":[]})");
  EXPECT_FALSE(described.isFeatures);
  EXPECT_EQ(described.html, "x");
  const QString raw = R"( {"features":[]} )";
  // Without a description the whole text is kept as it came, outer spaces included.
  EXPECT_EQ(PlanContent::from(raw).html, raw);
  EXPECT_EQ(PlanContent::from("   ").html, "");
  // Blank content is counted as 6 features while absent content counts as 0, so the two must not
  // be merged.
  EXPECT_EQ(planContentFeatureCount(PlanContent::from("   ")), 6);
  EXPECT_EQ(planContentFeatureCount(std::nullopt), 0);
  EXPECT_EQ(PlanContent::from("<p>not json</p>").html, "<p>not json</p>");
}

TEST(ShopRules, FeatureSupportAndText) {
  struct Case { Json value; bool supported; };
  // Support is assumed unless plainly denied: null and an empty string count as supported, and
  // words are compared trimmed and without regard to case, so "No " denies it.
  const Case cases[] = {{Json(nullptr), true}, {Json(true), true}, {Json(false), false}, {Json(0), false}, {Json(2), true},
                        {Json("No "), false}, {Json("OFF"), false}, {Json("0"), false}, {Json("yes"), true}, {Json(""), true}};
  for (const Case& c : cases) EXPECT_EQ(planFeatureIsSupported(c.value), c.supported) << c.value.dump();
  // An empty "feature" falls through to "label", and a number there is turned into text.
  EXPECT_EQ(planFeatureText(Json{{"feature", ""}, {"label", 5}}), "5");
  EXPECT_EQ(planFeatureText(Json::object()), "");
  EXPECT_EQ(planFeatureText(Json{{"feature", "  Fast "}}), "Fast");
}

TEST(ShopRules, CardHeightsAndGridCap) {
  EXPECT_EQ(planCardEstimatedHeight(0, 1), 200);
  EXPECT_EQ(planCardEstimatedHeight(0, 2), 252);
  // Each feature adds 32 and at most 40 are counted, so 50 features give 200 + 1280 = 1480.
  EXPECT_EQ(planCardEstimatedHeight(50, 1), 200 + 40 * 32);
  // Ten features would come to 200 + 320 = 520, but the optional third argument caps the height at
  // 300.
  EXPECT_EQ(planCardEstimatedHeight(10, 1, 300.0), 300);
  // The cap is the available height less 32, with a floor of 280: 700 gives 668, while 300 would
  // give 268 and is raised. An unbounded height also gives 280.
  EXPECT_EQ(planGridMaxCardHeight(300), 280);
  EXPECT_EQ(planGridMaxCardHeight(700), 668);
  EXPECT_EQ(planGridMaxCardHeight(std::numeric_limits<double>::infinity()), 280);
}

TEST(ShopRules, PriceOptionsAndFilters) {
  Plan p;
  p.monthPrice = 0;
  p.yearPrice = 9600;
  p.onetimePrice = 100;
  // Options follow a fixed order from month to one-time, and a period whose price is unset is left
  // out.
  const auto options = planPriceOptions(p, en());
  ASSERT_EQ(options.size(), 3);
  EXPECT_EQ(options[0].periodKey, "month_price");
  EXPECT_EQ(options[0].price, 0);  // a present 0 counts
  EXPECT_EQ(options[1].months, 12);
  EXPECT_EQ(options[2].periodKey, "onetime_price");
  EXPECT_EQ(options[2].suffix, "/" + en().oneTime());
  EXPECT_TRUE(planHasPeriodicPrice(p));
  Plan once;
  once.onetimePrice = 5;
  // A one-time price is not a periodic one, so this plan answers no here and yes to the next
  // question.
  EXPECT_FALSE(planHasPeriodicPrice(once));
  EXPECT_TRUE(planHasOnetimePrice(once));
  EXPECT_TRUE(planPriceOptions(Plan{}, en()).isEmpty());
}

// A PPanel plan's card offers every period its converted plan prices, and each period the detail
// page also sells is the option the detail opens on, for monthly and yearly billing units alike.
TEST(ShopRules, APpanelCardPeriodIsTheDetailsPreselection) {
  // cardKeys is the exact list the card shows, in order; detailQuantities names only the periods
  // the detail page sells too, with the quantity of billing units each stands for.
  struct Case {
    const char* unit;
    QStringList cardKeys;
    QMap<QString, int64_t> detailQuantities;
  } cases[] = {{"Month",
                {"month_price", "quarter_price", "half_year_price", "year_price", "two_year_price", "three_year_price"},
                {{"month_price", 1}, {"quarter_price", 3}, {"year_price", 12}}},
               {"Year",
                {"month_price", "quarter_price", "half_year_price", "year_price", "two_year_price", "three_year_price"},
                {{"year_price", 1}, {"three_year_price", 3}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    const Json row{{"id", 7}, {"name", "Pro"}, {"unit_price", 1000}, {"unit_time", c.unit}, {"show", true},
                   {"discount", Json::array({Json{{"quantity", 3}, {"discount", 90}}, Json{{"quantity", 12}, {"discount", 80}}})}};
    // Card and detail are both read from this one converted row, so any mismatch below comes from
    // the rules and not from different input.
    const Json legacy = account::subscribeRowToLegacyPlanJson(row);
    const QList<PlanPriceOption> card = planPriceOptions(Plan::fromJson(legacy), en());
    QStringList keys;
    for (const PlanPriceOption& o : card) keys << o.periodKey;
    EXPECT_EQ(keys, c.cardKeys);
    const PlanDetail detail = PlanDetail::fromJson(legacy);
    const QList<DetailOption> options = planDetailOptions(detail, std::nullopt, {}, {}, en());
    for (const PlanPriceOption& o : card) {
      // The card prices periods with no tier behind them, such as half a year for a monthly unit
      // with tiers at 3 and 12; those have no detail option to compare.
      if (!c.detailQuantities.contains(o.periodKey)) continue;
      const int at = defaultOptionIndex(options, o.periodKey, o.months);
      // Stops before a negative index is used on the list below.
      ASSERT_GE(at, 0);
      EXPECT_EQ(options[at].months, o.months) << o.periodKey.toStdString();
      // Months and quantity differ when the unit is a year: year_price lasts 12 months but is
      // quantity 1.
      EXPECT_EQ(optionQuantity(options[at]), c.detailQuantities[o.periodKey]) << o.periodKey.toStdString();
    }
  }
  // Other panels keep every period they price.
  Plan v2;
  v2.halfYearPrice = 100;
  v2.twoYearPrice = 200;
  EXPECT_EQ(planPriceOptions(v2, en()).size(), 2);
}

TEST(ShopRules, CouponsTakeTheirShareAndNeverGoBelowZero) {
  Coupon fixed = Coupon::fromJson(Json{{"type", 1}, {"value", "500"}, {"name", "Five"}, {"code", "FIVE"}});
  // 900 - 500 leaves 400; below, 300 - 500 would be negative and is held at 0. The value arrives
  // as a string and is still read as a number.
  EXPECT_EQ(fixed.discountedPrice(900), 400);
  EXPECT_EQ(fixed.discountedPrice(300), 0);
  EXPECT_EQ(fixed.description("¥", en()), "-¥5.00");
  Coupon percent = Coupon::fromJson(Json{{"type", 2}, {"value", 15}});
  // 85% of 999 is 849.15, kept as the whole amount 849.
  EXPECT_EQ(percent.discountedPrice(999), 849);
  // The share left in tenths, followed by 折, in every language.
  EXPECT_EQ(percent.description("¥", en()), "8.5折");
  EXPECT_EQ(Coupon::fromJson(Json{{"type", 2}, {"value", 20}}).description("¥", en()), "8折");
  EXPECT_EQ(percent.description("¥", appLocalizationsFor(l10n::Language::ja)), "8.5折");
  EXPECT_EQ(Coupon::fromJson(Json{{"type", 2}, {"value", 150}}).discountedPrice(999), 0);
  // A type other than 1 or 2 leaves the price alone and has no description.
  Coupon other = Coupon::fromJson(Json{{"type", 3}, {"value", 10}});
  EXPECT_EQ(other.discountedPrice(999), 999);
  EXPECT_EQ(other.description("¥", en()), "");
  // A fractional value is cut, not rounded: 2.7 becomes 2.
  EXPECT_EQ(Coupon::fromJson(Json{{"type", true}, {"value", 2.7}}).value, 2);
}

// Builds a subscription whose expiry is relative to now: a positive expiresIn is still running, a
// negative one has ended, and 0 stores 0, meaning no expiry time, instead of the present moment.
SubscribeInfo subscription(int64_t planId, int64_t expiresIn, int64_t used, int64_t total) {
  SubscribeInfo s;
  s.plan.id = planId;
  s.expiredAt = expiresIn == 0 ? 0 : QDateTime::currentSecsSinceEpoch() + expiresIn;
  s.d = used;
  s.transferEnable = total;
  return s;
}

TEST(ShopRules, DetailOptionsDefaultSelectionAndReset) {
  PlanDetail plan;
  plan.id = 7;
  plan.monthPrice = 900;
  plan.quarterPrice = 2500;
  plan.yearPrice = 9000;
  plan.unitPrice = 1000;
  plan.resetPrice = 300;
  // Unknown subscription: the reset option is listed, still loading.
  auto options = planDetailOptions(plan, std::nullopt, {}, {}, en());
  ASSERT_EQ(options.size(), 4);
  EXPECT_TRUE(options.last().isReset());
  EXPECT_TRUE(options.last().isLoading);
  // One month at the unit price of 1000 is the list price, so selling at 900 is 10% off.
  EXPECT_EQ(options[0].tierListPrice, 1000);
  EXPECT_DOUBLE_EQ(options[0].tierDiscountOffPercent.value_or(0), 10);
  // The period key wins over the months: year_price is at 2 although 1 month was asked for. An
  // unknown key falls back to the months, so 3 finds the quarter at 1, and with neither the first
  // option is taken.
  EXPECT_EQ(defaultOptionIndex(options, QString("year_price"), 1), 2);
  EXPECT_EQ(defaultOptionIndex(options, QString("nope"), 3), 1);
  EXPECT_EQ(defaultOptionIndex(options, std::nullopt, std::nullopt), 0);
  // Eligible: this plan, not expired, traffic low.
  EXPECT_TRUE(shouldShowResetPackage(plan, subscription(7, 86400, 95, 100)));
  // Each refusal changes one argument of the eligible case above, so a failure points at a single
  // condition.
  EXPECT_FALSE(shouldShowResetPackage(plan, subscription(7, 0, 95, 100)));       // no expiry time
  EXPECT_FALSE(shouldShowResetPackage(plan, subscription(7, -86400, 95, 100)));  // expired
  EXPECT_FALSE(shouldShowResetPackage(plan, subscription(8, 86400, 95, 100)));   // another plan
  EXPECT_FALSE(shouldShowResetPackage(plan, subscription(7, 86400, 10, 100)));   // traffic left
  // Once the subscription is known and not eligible, the reset option is dropped, unlike the
  // unknown case, which keeps it as a placeholder.
  EXPECT_EQ(planDetailOptions(plan, subscription(7, 86400, 10, 100), {}, {}, en()).size(), 3);
}

TEST(ShopRules, TierOptionsTakeTheirPrePrices) {
  PlanDetail plan;
  plan.billingOptions = QList<PlanBillingOption>{testing::quarterTier()};
  std::map<int64_t, PpanelOrderPre> pre;
  // Previews are keyed by quantity. The breakdown further down shows the order of the values: list
  // price, amount to pay, tier discount, coupon discount, fee.
  pre[3] = PpanelOrderPre{3000, 2400, 600, 300, 50};
  const auto options = planDetailOptions(plan, std::nullopt, pre, {3}, en());
  ASSERT_EQ(options.size(), 1);
  EXPECT_EQ(options[0].price, 2400);
  // Quantity 3 is in the loading set and has a preview as well, so the previewed price stays in
  // place while the option is marked as loading.
  EXPECT_TRUE(options[0].isPreLoading);
  EXPECT_EQ(optionQuantity(options[0]), 3);
  EXPECT_EQ(options[0].period, "3 / Monthly");
  // With a preview the badge is the share its amount takes off its price.
  EXPECT_EQ(options[0].tierDiscountOffPercent, 20.0);
  std::map<int64_t, PpanelOrderPre> withFee;
  // The amount includes the fee: 3000 - 300 + 54 = 2754, so the share taken off is about 8.2% and
  // not the 10% of the discount alone.
  withFee[3] = PpanelOrderPre{3000, 2754, 300, 0, 54};
  EXPECT_EQ(planDetailOptions(plan, std::nullopt, withFee, {}, en())[0].tierDiscountOffPercent,
            account::tierDiscountOffPercentFromPrices(3000, 2754));
  // Billing units other than months, and a unit the catalogue has no word for.
  struct Unit {
    QString unitTime;
    int64_t quantity;
    // A blank unit reads as months, and a unit without a translation is shown as it was sent.
    QString period;
  } units[] = {{"Year", 1, "1 / Yearly"}, {"Quarter", 2, "2 / Quarterly"}, {" ", 12, "12 / Monthly"}, {"Day", 30, "30 / Day"}};
  for (const Unit& u : units) {
    PlanDetail p;
    PlanBillingOption option;
    option.quantity = u.quantity;
    option.unitTime = u.unitTime;
    option.price = 100;
    p.billingOptions = QList<PlanBillingOption>{option};
    EXPECT_EQ(planDetailOptions(p, std::nullopt, {}, {}, en())[0].period, u.period) << u.unitTime.toStdString();
  }
  // With a preview every figure is taken from it: the coupon's 300 is reported though no coupon is
  // passed, and it is not taken off the 2400 again.
  const PriceBreakdown b = priceBreakdown(options[0], pre[3], std::nullopt);
  EXPECT_EQ(b.list, 3000);
  EXPECT_EQ(b.tierDiscount, 600);
  EXPECT_EQ(b.pay, 2400);
  EXPECT_EQ(b.couponDiscount, 300);
  EXPECT_EQ(b.fee, 50);
  // Without a pre-price a coupon applies to the plan's price.
  DetailOption month;
  month.price = 900;
  month.tierListPrice = 1000;
  // The tier discount is 1000 - 900 = 100, and the coupon then takes 100 off the 900, leaving 800.
  // The fee stays unset, which is not the same as a fee of 0.
  const PriceBreakdown c = priceBreakdown(month, std::nullopt, Coupon::fromJson(Json{{"type", 1}, {"value", 100}}));
  EXPECT_EQ(c.tierDiscount, 100);
  EXPECT_EQ(c.pay, 800);
  EXPECT_EQ(c.couponDiscount, 100);
  EXPECT_FALSE(c.fee);
  // A whole percentage has no decimals; any other is shown with two.
  EXPECT_EQ(tierDiscountBadge(20, "On sale"), "-20% On sale");
  EXPECT_EQ(tierDiscountBadge(12.5, "On sale"), "-12.50% On sale");
}

// A monospace measure: one unit per character.
TEST(ShopRules, CutInTheMiddleKeepsBothEnds) {
  // Counting code points instead of UTF-16 units makes a surrogate pair one character wide, as the
  // last case needs: a pair must never be split.
  const auto width = [](const QString& t) { return double(t.toUcs4().size()); };
  struct Case {
    QString text;
    double room;
    QString shown;
  } cases[] = {{"ABCDEFGHIJ", 10, "ABCDEFGHIJ"}, {"ABCDEFGHIJ", 9, "ABCD…GHIJ"}, {"ABCDEFGHIJ", 6, "ABC…IJ"},
               {"ABCDEFGHIJ", 2, "A…"},          {"ABCDEFGHIJ", 0.5, "…"},      {"", 0, ""},
               {QString::fromUtf8("\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91"), 2.5, QString::fromUtf8("\xF0\x9F\x94\x91…")}};
  for (const Case& c : cases) EXPECT_EQ(cutInTheMiddle(c.text, c.room, width), c.shown) << c.text.toStdString() << " " << c.room;
}

TEST(ShopRules, OrderTextsAndTimes) {
  // A PPanel quantity reads as a count of months, in the language's plural.
  EXPECT_EQ(orderPeriodText("ppanel_q_6", en()), "6 months");
  EXPECT_EQ(orderPeriodText("ppanel_q_1", en()), "1 month");
  EXPECT_EQ(orderPeriodText("ppanel_q_5", appLocalizationsFor(l10n::Language::ru)), QString::fromUtf8("5 месяцев"));
  // A count of 0 and a suffix that is not a number both read as an unknown period.
  EXPECT_EQ(orderPeriodText("ppanel_q_0", en()), en().unknownPeriod());
  EXPECT_EQ(orderPeriodText("ppanel_q_x", en()), en().unknownPeriod());
  EXPECT_EQ(orderPeriodText("deposit", en()), en().balanceRecharge());
  EXPECT_EQ(orderPeriodText("year_price", en()), en().yearPrice());
  Order deposit;
  deposit.type = 9;
  deposit.plan = std::make_shared<Plan>();
  // The plan has no name here, so the type alone makes this a recharge.
  EXPECT_EQ(orderTitle(deposit, false, en()), en().balanceRecharge());
  Order named;
  named.period = "month_price";
  auto p = std::make_shared<Plan>();
  p->name = "Deposit";
  named.plan = p;
  // The plan's name "Deposit" is neither shown nor taken as a recharge, since the period is an
  // ordinary month.
  EXPECT_EQ(orderTitle(named, false, en()), en().unknownPlanName());
  Order pp;
  pp.type = 2;
  pp.plan = std::make_shared<Plan>();
  EXPECT_EQ(orderTitle(pp, true, en()), en().ppanelOrderTypeRenew());
  // Seconds and milliseconds for the same moment give the same text, so either unit may be passed.
  EXPECT_EQ(orderTime(1700000000), orderTime(1700000000000));
}

TEST(ShopRules, PaymentAndShopLinksByScheme) {
  // The three flags narrow step by step: a link needs a scheme, a page also needs http or https
  // with a host, and a shop address must carry no user name or password as well. Outer spaces and
  // letter case make no difference.
  struct Case { const char* url; bool link; bool page; bool shop; };
  const Case cases[] = {{"https://pay.example/checkout/1", true, true, true},  {" https://pay.example/x?a=1 ", true, true, true},
                        {"http://pay.example/checkout/1", true, true, true},   {"HTTPS://PAY.EXAMPLE/", true, true, true},
                        {"https://user:pw@pay.example/", true, true, false},  {"javascript:alert(1)", true, false, false},
                        {"alipays://platformapi/x", true, false, false},      {"https:///nohost", true, false, false},
                        {"/relative/path", false, false, false},              {"pay at the desk", false, false, false},
                        {"", false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(account::paymentLink(c.url).has_value(), c.link) << c.url;
    EXPECT_EQ(paymentPageUrl(c.url).has_value(), c.page) << c.url;
    EXPECT_EQ(safeShopUrl(c.url).has_value(), c.shop) << c.url;
  }
  const QUrl shop("https://panel.example:8443/user/shop?session=secret-token");
  // Only scheme, host and port survive; the path and query, which may carry a session, are
  // replaced by the mark.
  EXPECT_EQ(shopLinkPreview(shop), "https://panel.example:8443/…");
  EXPECT_FALSE(shopLinkPreview(shop).contains("secret"));
  // A payment text that is no link is named in the banner as the panel sent it.
  for (const char* link : {"not a link", "/relative/pay"})
    EXPECT_EQ(account::refusedPaymentText(en().openPaymentPageFailed(), link),
              QStringLiteral("Failed to open payment page: ") + QString::fromUtf8(link)) << link;
}

TEST(ShopRules, SuccessAddressesAreFoundAnywhereIgnoringCase) {
  for (const char* yes : {"https://p.example/pay/success", "https://p.example/x?ResultCode=SUCCESS", "https://p.example/#status=success",
                          "https://p.example/?success=10", "https://p.example/?status=successful",
                          "https://p.example/?trade_status=TRADE_SUCCESS"})
    EXPECT_TRUE(isPaymentSuccessUrl(yes)) << yes;
  // The word alone is not enough: "success=0" is refused although "success=10" above is accepted.
  for (const char* no : {"", "https://p.example/pay", "https://p.example/?success=0"}) EXPECT_FALSE(isPaymentSuccessUrl(no)) << no;
}

TEST(ShopRules, WaitsRoundUpAndReasonsJoinOnce) {
  EXPECT_EQ(waitSecondsLeft(300), 0);  // 1.2 s after the last refresh: whole seconds, truncated
  EXPECT_EQ(waitSecondsLeft(1100), 1);
  EXPECT_EQ(waitSecondsLeft(1000), 1);
  EXPECT_EQ(waitSecondsLeft(0), 0);
  // The separator is added only if the text does not already end in one, and an empty reason adds
  // nothing.
  EXPECT_EQ(withReason("Failed to get order info: ", "offline"), "Failed to get order info: offline");
  EXPECT_EQ(withReason("Payment failed", "declined"), "Payment failed: declined");
  EXPECT_EQ(withReason("Payment failed", ""), "Payment failed");
}

TEST(ShopRules, FinalAmountAddsTheMethodsFee) {
  PaymentMethod m;
  m.handlingFeePercent = "2.5";
  m.handlingFeeFixed = "100";
  // 2.5% of 1500 is 37.5, rounded to 38, and the fixed 100 comes on top, giving 1638. Both fees
  // arrive as strings.
  EXPECT_EQ(finalPayAmount(std::nullopt, 1500, m), 1500 + 38 + 100);
  EXPECT_EQ(finalPayAmount(std::nullopt, 1500, std::nullopt), 1500);
  OrderDetail o;
  o.totalAmount = 0;
  EXPECT_FALSE(shouldShowFinalAmount(o, 100, 100));
  // A surplus amount that is present, even 0, makes the final amount show though both sums are
  // equal; without an order, differing sums are enough.
  o.surplusAmount = 0;
  EXPECT_TRUE(shouldShowFinalAmount(o, 100, 100));
  EXPECT_TRUE(shouldShowFinalAmount(std::nullopt, 2000, 1500));
}

}  // namespace
}  // namespace ks::pages
