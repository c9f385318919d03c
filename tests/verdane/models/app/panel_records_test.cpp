/*
 * Pins down how panel replies become records: orders, plans, invites, knowledge, traffic,
 * accounts, tickets and the remote config. The readers differ in strictness on purpose of these
 * cases: some throw a FormatError for a wrong type, others fall back to a default or an absent
 * value, and a rule that holds for one field need not hold for another. Several tests also feed a
 * record's JSON form back through its reader, since cached records must come back equal. Texts for
 * statuses and unknown plans depend on the loaded locale.
 */
#include "verdane/models/app/account.h"
#include "verdane/models/app/invite.h"
#include "verdane/models/app/knowledge.h"
#include "verdane/models/app/orders.h"
#include "verdane/models/app/panel_values.h"
#include "verdane/models/app/plans.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/l10n/app_localizations.h"
#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>

using namespace ks;
using J = ks::Json;

static J parse(const char* s) { return J::parse(s); }

TEST(PanelValues, IntegerTextsFollowThePanelsParser) {
  // Blanks around the number are trimmed and a sign is allowed, also before hexadecimal, so
  // "-0x10" is -16. The prefix must be a lower-case 0x with digits after it. A value one past the
  // 64-bit range gives none instead of wrapping.
  struct Case { const char* text; std::optional<int64_t> want; };
  for (auto c : {Case{" 12 ", 12}, Case{"-7", -7}, Case{"+3", 3}, Case{"0x1F", 31}, Case{"12.5", std::nullopt},
                 Case{"", std::nullopt}, Case{"9223372036854775807", INT64_MAX}, Case{"9223372036854775808", std::nullopt},
                 Case{"-9223372036854775808", INT64_MIN}, Case{"1 2", std::nullopt}, Case{"0x", std::nullopt},
                 Case{"0X1F", std::nullopt}, Case{"-0x10", -16}}) {
    EXPECT_EQ(panel::parseIntText(c.text), c.want) << c.text;
  }
}

TEST(Orders, ListEntryReadingIsStrict) {
  // A fractional number is cut, not rounded: 99.9 becomes 99. The first entry has no plan and the
  // second a null one, yet both get a placeholder plan with id 0 and the unknown-plan name, so a
  // list entry can be shown without testing for a plan.
  auto ok = OrderResponse::fromJson(parse(R"({"data":[{"total_amount":99.9},{"plan":null}]})"));
  ASSERT_EQ(ok.data.size(), 2);
  EXPECT_EQ(ok.data[0].totalAmount, 99);
  for (const auto& o : ok.data) {
    ASSERT_TRUE(o.plan);
    EXPECT_EQ(o.plan->id, 0);
    EXPECT_EQ(o.plan->transferEnable, 0);
    EXPECT_FALSE(o.plan->deviceLimit);
    EXPECT_EQ(o.plan->name, unknownPlanNameText());
  }
  // Numbers written as text are refused here, even inside the id list, whereas the order detail
  // accepts them. The data key must be present and hold a list of maps.
  for (const char* bad : {R"({"data":[{"plan":"x"}]})", R"({"data":[{"total_amount":"100"}]})", R"({"data":{}})",
                          R"({})", R"({"data":[{"surplus_order_ids":[1,"2"]}]})", R"({"data":[3]})"}) {
    EXPECT_THROW(OrderResponse::fromJson(parse(bad)), FormatError) << bad;
  }
}

TEST(Orders, OrdersCompareTheirPlanByIdentity) {
  // Two readings of the same JSON create separate plan objects and so compare unequal, while a
  // copied order shares its plan and stays equal.
  J j = parse(R"({"data":[{"plan_id":1}]})");
  auto a = OrderResponse::fromJson(j).data[0];
  auto b = OrderResponse::fromJson(j).data[0];
  EXPECT_NE(a, b);
  Order copy = a;
  EXPECT_EQ(a, copy);
  EXPECT_EQ(a.toJson().size(), 23u);
}

TEST(Orders, DetailReadingIsLenient) {
  auto d = OrderDetail::fromJson(parse(
      R"({"total_amount":"100","surplus_order_ids":[1,"2","x",3.7,null],"plan":{"id":4},"period":null,"status":true})"));
  EXPECT_EQ(d.totalAmount, 100);
  // Entries are judged one by one: "2" is converted, 3.7 is cut to 3, and "x" and null are dropped
  // without failing the list.
  EXPECT_EQ(d.surplusOrderIds, (QList<int64_t>{1, 2, 3}));
  EXPECT_FALSE(d.plan) << "a plan without a name reads as absent";
  // A null period reads as empty text, but the number given as a period further down throws: the
  // leniency covers numbers, not texts of the wrong type.
  EXPECT_EQ(d.period, "");
  EXPECT_EQ(d.status, 0);
  // Only an integer text is a number: a fraction written as text reads as none.
  for (const char* t : {R"({"total_amount":"abc"})", R"({"total_amount":"12.5"})", R"({"total_amount":"15.00"})",
                        R"({"total_amount":true})"})
    EXPECT_EQ(OrderDetail::fromJson(parse(t)).totalAmount, 0) << t;
  EXPECT_FALSE(OrderDetail::fromJson(parse(R"({"paid_at":"1.5"})")).paidAt);
  // Trimming and hexadecimal apply here as in parseIntText, so " 0x10 " is 16.
  EXPECT_EQ(OrderDetail::fromJson(parse(R"({"paid_at":" 0x10 "})")).paidAt, 16);
  // A text in place of the list leaves the ids absent; it is not split at the comma.
  EXPECT_FALSE(OrderDetail::fromJson(parse(R"({"surplus_order_ids":"1,2"})")).surplusOrderIds);
  EXPECT_THROW(OrderDetail::fromJson(parse(R"({"period":3})")), FormatError);
  EXPECT_EQ(d.toJson().size(), 28u);
}

TEST(Orders, PpanelPreview) {
  // Text with blanks around it is read as 1200, 1000.9 is cut to 1000, and the missing fee becomes
  // 0.
  auto p = PpanelOrderPre::fromEnvelope(parse(R"({"code":200,"data":{"price":" 1200 ","amount":1000.9}})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->price, 1200);
  EXPECT_EQ(p->amount, 1000);
  EXPECT_EQ(p->feeAmount, 0);
  // The envelope has no code and is still accepted. Here true counts as 1, unlike total_amount in
  // the order detail, where it gives 0.
  auto fraction = PpanelOrderPre::fromEnvelope(parse(R"({"data":{"price":"12.5","amount":" ","discount":true}})"));
  ASSERT_TRUE(fraction);
  EXPECT_EQ(fraction->price, 0);
  EXPECT_EQ(fraction->amount, 0);
  EXPECT_EQ(fraction->discount, 1);
  // An error code, a list under data and a reply that is not a map each give no preview instead of
  // throwing.
  EXPECT_FALSE(PpanelOrderPre::fromEnvelope(parse(R"({"code":500,"data":{}})")));
  EXPECT_FALSE(PpanelOrderPre::fromEnvelope(parse(R"({"code":0,"data":[]})")));
  EXPECT_FALSE(PpanelOrderPre::fromEnvelope(parse(R"([1])")));
}

TEST(Plans, NumbersAndFlags) {
  struct Case { const char* show; int64_t read; bool written; };
  // A flag is a truth value or a number; a text is off whatever it says.
  for (auto c : {Case{"true", 1, true}, Case{"2", 2, true}, Case{"\"1\"", 0, false}, Case{"\"0\"", 0, false},
                 Case{"1.0", 1, true}, Case{"1.9", 1, true}, Case{"\"x\"", 0, false}}) {
    // The value is pasted in as raw JSON, so a case can carry a number, a truth value or a quoted
    // text. The assembled string lives until the end of the statement, long enough for the parser.
    auto p = Plan::fromJson(parse((std::string(R"({"name":"n","show":)") + c.show + "}").c_str()));
    EXPECT_EQ(p.show, c.read) << c.show;
    // Writing turns the number back into a truth value, so a show of 2 is written as true and the
    // exact number is not kept.
    EXPECT_EQ(p.toJson()["show"].get<bool>(), c.written) << c.show;
  }
  struct Price { const char* v; std::optional<int64_t> want; };
  // A whole-number text is accepted, but "15.00" and "1e3" give no price. The number 15.9 is cut
  // to 15, and false is a price of 0, which differs from having none.
  for (auto c : {Price{"\"1500\"", 1500}, Price{"\"15.00\"", std::nullopt}, Price{"\"15.5\"", std::nullopt},
                 Price{"15.9", 15}, Price{"false", 0}, Price{"\"1e3\"", std::nullopt}, Price{"\"abc\"", std::nullopt}}) {
    auto p = Plan::fromJson(parse((std::string(R"({"name":"n","month_price":)") + c.v + "}").c_str()));
    EXPECT_EQ(p.monthPrice, c.want) << c.v;
  }
  // A name is required in the plan list, while the plan detail falls back to an empty one.
  EXPECT_THROW(PlanResponse::fromJson(parse(R"({"data":[{"id":1}]})")), FormatError);
  EXPECT_EQ(PlanDetail::fromJson(parse(R"({"id":1})")).name, "");
}

TEST(Plans, BillingOptions) {
  // The option priced 0 and the entry that is not a map are dropped, leaving the one for 3 at
  // 2700. Its months and its type, "ppanel_q_3", come from the quantity, and the unit defaults to
  // Month.
  auto d = PlanDetail::fromJson(parse(R"({"billing_options":[{"quantity":1,"price":0},"x",{"quantity":3,"price":2700}]})"));
  ASSERT_TRUE(d.billingOptions);
  ASSERT_EQ(d.billingOptions->size(), 1);
  const auto& o = d.billingOptions->front();
  EXPECT_EQ(o.quantity, 3);
  EXPECT_EQ(o.months, 3);
  EXPECT_EQ(o.unitTime, "Month");
  EXPECT_EQ(o.type, "ppanel_q_3");
  // When no option is left the list is absent, not empty.
  EXPECT_FALSE(PlanDetail::fromJson(parse(R"({"billing_options":[{"price":0}]})")).billingOptions);

  struct Tier { const char* json; std::optional<double> want; };
  // Without a given percentage it is worked out: (3000 - 2700) / 3000 is 10 percent. A given 0 is
  // kept and not taken for missing, and a price above the list price gives none. Unlike the
  // integer fields, this one accepts a fraction written as text.
  for (auto c : {Tier{R"({"list_price":3000,"price":2700})", 10.0},
                 Tier{R"({"list_price":3000,"price":2700,"tier_discount_off_percent":0})", 0.0},
                 Tier{R"({"list_price":2700,"price":3000})", std::nullopt},
                 Tier{R"({"tier_discount_off_percent":"12.5"})", 12.5},
                 Tier{R"({"tier_discount_off_percent":"abc"})", std::nullopt}}) {
    EXPECT_EQ(PlanBillingOption::fromJson(parse(c.json)).tierDiscountOffPercent, c.want) << c.json;
  }
  auto six = PlanBillingOption::fromJson(parse(R"({"quantity":"6"})"));
  EXPECT_EQ(six.months, 6);
  // With no quantity to go by, months is 1.
  EXPECT_EQ(PlanBillingOption::fromJson(parse("{}")).months, 1);
}

TEST(Invites, Readings) {
  struct Case { const char* status; int64_t want; };
  // A number written with a fraction part reads as 0, even 1.0, while true and the text "1" both
  // give 1. The plan's show flag treats 1.0 and "1" the other way round.
  for (auto c : {Case{"true", 1}, Case{"\"1\"", 1}, Case{"1.0", 0}, Case{"1.5", 0}, Case{"\"x\"", 0}, Case{"null", 0}}) {
    auto code = InviteCode::fromJson(parse((std::string(R"({"status":)") + c.status + "}").c_str()));
    EXPECT_EQ(code.status, c.want) << c.status;
  }
  // A code's pv must be a real number, and stat must be present even when there are no codes.
  EXPECT_THROW(InviteCodeResponse::fromJson(parse(R"({"codes":[{"pv":"3"}],"stat":[]})")), FormatError);
  EXPECT_THROW(InviteCodeResponse::fromJson(parse(R"({"codes":[]})")), FormatError);
  auto r = InviteCodeResponse::fromJson(parse(R"({"codes":[],"stat":[3,1200.7]})"));
  EXPECT_EQ(r.stat, (QList<int64_t>{3, 1200}));
  // These replies compare by value, so two separate readings are equal, unlike orders with their
  // plans.
  EXPECT_EQ(r, InviteCodeResponse::fromJson(parse(R"({"codes":[],"stat":[3,1200.7]})")));
  // The amount as text gives 150, but the number 1.5 gives 0 and is not cut to 1. A trade number
  // that is not text is refused.
  auto page = CommissionRecordsResponse::fromJson(parse(R"({"data":[{"get_amount":"150"},{"get_amount":1.5}],"total":"25"})"));
  EXPECT_EQ(page.data[0].getAmount, 150);
  EXPECT_EQ(page.data[1].getAmount, 0);
  EXPECT_EQ(page.total, 25);
  EXPECT_THROW(CommissionRecordsResponse::fromJson(parse(R"({"data":[{"trade_no":5}]})")), FormatError);
}

TEST(Knowledge, LenientReadingAndTrafficRows) {
  // A numeric title becomes text and a numeric text becomes the id.
  auto k = KnowledgeItem::fromJson(parse(R"({"title":12,"id":"7"})"));
  EXPECT_EQ(k.title, "12");
  EXPECT_EQ(k.id, 7);
  EXPECT_FALSE(k.updatedAt);
  EXPECT_THROW(KnowledgeDetailResponse::fromJson(parse(R"({"data":[]})")), FormatError);

  const int64_t jan15 = QDateTime(QDate(2024, 1, 15), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
  struct Case { const char* json; int64_t recordAt; };
  // A record_at other than 0 is kept as sent. Otherwise a timestamp or the date is used, and a
  // date turns into the milliseconds of local midnight. Only the day of a date counts, so the
  // 08:30 after the T is ignored; an unpadded date or one with a blank before the time gives 0.
  for (auto c : {Case{R"({"record_at":1700000000,"date":"2024-01-15"})", 1700000000},
                 Case{R"({"record_at":0,"date":"2024-01-15"})", jan15},
                 Case{R"({"record_at":null,"timestamp":"1700000000"})", 1700000000},
                 Case{R"({"date":"2024-1-5"})", 0},
                 Case{R"({"date":"2024-01-15T08:30:00Z"})", jan15},
                 Case{R"({"date":"2024-01-15 08:30:00"})", 0},
                 // A fraction written as text is no integer: the date decides.
                 Case{R"({"record_at":"1700000000.0","date":"2024-01-15"})", jan15},
                 Case{R"({"record_at":" 1700000000 "})", 1700000000}}) {
    EXPECT_EQ(TrafficLog::fromJson(parse(c.json)).recordAt, c.recordAt) << c.json;
  }
  // The keys upload, download and traffic_ratio are read into u, d and serverRate, and the rate is
  // kept as text.
  auto t = TrafficLog::fromJson(parse(R"({"upload":100,"download":"200","traffic_ratio":2})"));
  EXPECT_EQ(t.u, 100);
  EXPECT_EQ(t.d, 200);
  EXPECT_EQ(t.serverRate, "2");
  EXPECT_EQ(TrafficLog::fromJson(parse(R"({"u":true})")).u, 0);
  EXPECT_EQ(TrafficLog::fromJson(parse(R"({"d":"200.5"})")).d, 0);
  EXPECT_EQ(TrafficLog::fromJson(parse(R"({"d":200.5})")).d, 200);
  EXPECT_EQ(TrafficLog::fromJson(parse("{}")).serverRate, "1.0");
}

TEST(Account, SubscriptionReading) {
  // Zero, null and negative values all mean that there is no expiry, and such a subscription does
  // not count as expired.
  for (const char* e : {"0", "\"0\"", "null", "-5"}) {
    auto s = SubscribeInfo::fromJson(parse((std::string(R"({"expired_at":)") + e + "}").c_str()));
    EXPECT_FALSE(s.expiredAt) << e;
    EXPECT_FALSE(s.isExpired());
  }
  // Both values are the same moment in 2001, once in seconds and once in milliseconds, so the unit
  // has to be told by size.
  auto secs = SubscribeInfo::fromJson(parse(R"({"expired_at":1000000000})"));
  auto ms = SubscribeInfo::fromJson(parse(R"({"expired_at":1000000000000})"));
  EXPECT_TRUE(secs.isExpired());
  EXPECT_TRUE(ms.isExpired());
  // A text with a fraction spells no integer.
  EXPECT_EQ(SubscribeInfo::fromJson(parse(R"({"u":"12.5"})")).u, 0);
  EXPECT_EQ(SubscribeInfo::fromJson(parse(R"({"u":" 12 "})")).u, 12);
  EXPECT_EQ(SubscribeInfo::fromJson(parse(R"({"u":"abc"})")).u, 0);
  EXPECT_EQ(SubscribeInfo::fromJson(parse(R"({"u":12.9})")).u, 12);
  // An empty text means no device limit, just like null or a missing key.
  for (const char* v : {R"({})", R"({"device_limit":null})", R"({"device_limit":""})"})
    EXPECT_FALSE(SubscribeInfo::fromJson(parse(v)).deviceLimit) << v;
  struct Allow { const char* v; bool want; };
  // "Yes" is accepted in mixed case and 2 counts as on, but the word "on" is not recognized.
  for (auto c : {Allow{"\"Yes\"", true}, Allow{"2", true}, Allow{"\"on\"", false}}) {
    EXPECT_EQ(SubscribeInfo::fromJson(parse((std::string(R"({"allow_new_period":)") + c.v + "}").c_str())).allowNewPeriod,
              c.want) << c.v;
  }
  EXPECT_THROW(SubscribeInfo::fromJson(parse(R"({"subscribe_url":5})")), FormatError);
  auto cached = SubscribeInfo::fromJson(parse(R"({"u":1,"plan":{"id":2,"name":"P"},"subscribe_url":"s","alive_ip":3})"));
  // The plan is compared by value here, since the copy read back holds a plan of its own.
  EXPECT_EQ(SubscribeInfo::fromJson(cached.toJson()), cached);
}

TEST(Account, DerivedTraffic) {
  struct Case { int64_t quota, u, d, remaining; bool exhausted, low; double usage; };
  // Remaining is the quota less u and d: 1000 - 400 - 500 = 100, which is 90 percent used and just
  // counts as low, while 101 does not. Overuse is not clamped, hence -1000 and 200 percent. A
  // quota of 0 is neither low nor exhausted and shows 0 percent, which also avoids dividing by
  // zero.
  for (auto c : {Case{1000, 400, 500, 100, false, true, 90.0}, Case{1000, 400, 499, 101, false, false, 89.9},
                 Case{1000, 1000, 1000, -1000, true, true, 200.0}, Case{0, 5, 5, -10, false, false, 0.0}}) {
    SubscribeInfo s;
    s.transferEnable = c.quota;
    s.u = c.u;
    s.d = c.d;
    EXPECT_EQ(s.remainingTraffic(), c.remaining);
    EXPECT_EQ(s.isTrafficExhausted(), c.exhausted);
    EXPECT_EQ(s.isLowOrExhaustedTraffic(), c.low);
    EXPECT_NEAR(s.usagePercentage(), c.usage, 1e-9);
  }
  SubscribeInfo s = SubscribeInfo::fromJson(parse(R"({"u":5,"d":6,"expired_at":99,"allow_new_period":true})"));
  // The 0 is taken as a new value for u and not as a sign to keep the old one; the other fields
  // carry over.
  auto t = s.copyWith(0);
  EXPECT_EQ(t.u, 0);
  EXPECT_EQ(t.d, 6);
  EXPECT_EQ(t.expiredAt, 99);
  EXPECT_TRUE(t.allowNewPeriod);
}

TEST(Account, UserEmailResolution) {
  struct Case { const char* json; const char* email; };
  // A filled email wins even without an at sign. An empty one is replaced from the auth methods,
  // whatever their type, and then from identifier, which is trimmed and must look like an address:
  // "nobody" leaves the email empty.
  for (auto c : {Case{R"({"email":"","auth_methods":[{"auth_type":"mobile","auth_identifier":"a@b"}]})", "a@b"},
                 Case{R"({"email":"","auth_methods":[{"auth_type":"mobile","auth_identifier":"123"}]})", "123"},
                 Case{R"({"email":"","identifier":"nobody"})", ""},
                 Case{R"({"email":"plain","auth_methods":[{"auth_type":"email","auth_identifier":"x@y"}]})", "plain"},
                 Case{R"({"identifier":" id@z "})", "id@z"}}) {
    EXPECT_EQ(UserInfo::fromJson(parse(c.json)).email, c.email) << c.json;
  }
  // A null commission_balance counts as missing, so the value comes from commission.
  EXPECT_EQ(UserInfo::fromJson(parse(R"({"commission_balance":null,"commission":300})")).commissionBalance, 300);
  // The balance: a number, else the integer of its text, else 0.
  struct Balance { const char* json; int64_t cents; };
  for (auto c : {Balance{R"({"balance":1234})", 1234}, Balance{R"({"balance":" 56 "})", 56}, Balance{R"({"balance":"many"})", 0},
                 Balance{R"({"balance":null})", 0}, Balance{R"({})", 0}}) {
    EXPECT_EQ(UserInfo::fromJson(parse(c.json)).balance, c.cents) << c.json;
    // The cached form keeps the difference.
    const UserInfo u = UserInfo::fromJson(parse(c.json));
    EXPECT_EQ(UserInfo::fromJson(u.toJson()).balance, c.cents) << c.json;
  }
  EXPECT_EQ(UserInfoResponse::fromJson(parse(R"({"data":{"email":"a@b"}})")).data.email, "a@b");
  // A map without a user map under "data" is read as the user; anything else is the empty user.
  UserInfo fromMap;
  fromMap.email = "a@b";
  fromMap.balance = 5;
  struct Reply { const char* json; UserInfo user; };
  // The empty list under data in the second reply is not a user map, so the fields beside it are
  // read. The reply with a null data has no such fields and ends as the empty user.
  for (const auto& c : {Reply{R"({"email":"a@b","balance":5})", fromMap}, Reply{R"({"data":[],"email":"a@b","balance":5})", fromMap},
                        Reply{R"({"data":null})", UserInfo{}}, Reply{R"([])", UserInfo{}}, Reply{R"("a@b")", UserInfo{}}}) {
    EXPECT_EQ(UserInfoResponse::fromJson(parse(c.json)).data, c.user) << c.json;
  }
}

TEST(Account, Tickets) {
  auto t = Ticket::fromJson(parse(R"({"id":1.9,"subject":null})"));
  EXPECT_EQ(t.id, 1);
  EXPECT_FALSE(t.messages);
  // Both ids are 1 after 1.9 is cut, so the difference lies in the messages: none at all is not
  // the same as an empty list.
  EXPECT_NE(t, Ticket::fromJson(parse(R"({"id":1,"message":[]})")));
  EXPECT_THROW(Ticket::fromJson(parse(R"({"id":"1"})")), FormatError);
  EXPECT_THROW(Ticket::fromJson(parse(R"({"message":[1]})")), FormatError);
  auto a = Ticket::fromJson(parse(R"({"message":[{"is_me":true}]})"));
  auto b = Ticket::fromJson(parse(R"({"message":[{"is_me":false}]})"));
  // The content of the messages takes part in comparing tickets.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.toJson()["message"][0]["is_me"], true);
}

TEST(RemoteConfig, TolerantReading) {
  auto c = RemoteConfig::fromJson(J::object());
  EXPECT_EQ(c.type, "v2board");
  EXPECT_EQ(c.exchange, 0);
  EXPECT_EQ(c.store, 1);
  EXPECT_EQ(c.updateSubscribeOnLaunch, 1);
  EXPECT_FALSE(c.appUpdate);
  struct Case { const char* store; int64_t want; };
  // A missing Store is 1, but one that cannot be read is 0. A number must be written as a plain
  // integer, so 1.0 and 1e3 both give 0, while the text " 7" is trimmed and read.
  for (auto s : {Case{"false", 0}, Case{"\"0\"", 0}, Case{"\"yes\"", 0}, Case{"2", 2}, Case{"1.0", 0},
                 Case{"1e3", 0}, Case{"0.5", 0}, Case{"\"1.0\"", 0}, Case{"\" 7\"", 7}}) {
    EXPECT_EQ(RemoteConfig::fromJson(parse((std::string(R"({"Store":)") + s.store + "}").c_str())).store, s.want) << s.store;
  }
  EXPECT_EQ(RemoteConfig::fromJson(parse(R"({"type":" ppanel "})")).type, "ppanel");
  EXPECT_EQ(RemoteConfig::fromJson(parse(R"({"type":3})")).type, "v2board");
  // Hosts are trimmed, null and empty entries are dropped, and the number 5 becomes the text "5".
  EXPECT_EQ(RemoteConfig::fromJson(parse(R"({"hosts":[" a ",null,"",5]})")).hosts, (QList<QString>{"a", "5"}));
  // Single bad entries are tolerated, but a container of the wrong kind is refused: proxies must
  // not be a map, nor appUpdate a list.
  EXPECT_THROW(RemoteConfig::fromJson(parse(R"({"proxies":{}})")), FormatError);
  EXPECT_THROW(RemoteConfig::fromJson(parse(R"({"appUpdate":[]})")), FormatError);
  auto car = RemoteConfig::fromJson(parse(R"({"Carousel":[{"Carouselimages":"i"},3]})"));
  EXPECT_EQ(car.carousel.size(), 1);
}

TEST(RemoteConfig, CacheFormAndFingerprint) {
  auto c = RemoteConfig::fromJson(parse(R"({"host_source":12,"hosts":["h"],"TestUrl":"t"})"));
  EXPECT_EQ(c.hostSource, "12");
  auto cache = c.toOssCacheJson();
  // The cache form leaves out SubscribeUa, yet the fingerprint below still includes it as an empty
  // text.
  EXPECT_FALSE(cache.contains("SubscribeUa"));
  EXPECT_EQ(cache["TestUrl"], "t");
  auto back = RemoteConfig::fromJson(cache);
  // Reading the cache form and writing it again must change nothing.
  EXPECT_EQ(back.toOssCacheJson(), cache);
  EXPECT_EQ(c.toJson().size(), 22u);
  EXPECT_NE(ossSubscriptionSyncFingerprint(c).indexOf("\"SubscribeUa\":\"\""), -1);
  auto spaced = RemoteConfig::fromJson(parse(R"({"host_source":12,"hosts":["h "]})"));
  // "h " is trimmed to "h" on reading, so stray blanks do not count as a change. Having no earlier
  // config is not a change either.
  EXPECT_FALSE(ossSubscriptionSyncFieldsChanged(c, spaced));
  EXPECT_FALSE(ossSubscriptionSyncFieldsChanged(std::nullopt, c));
}

// The external shop is used when its switch is on and the record's own type names an SSPanel.
TEST(RemoteConfig, TheExternalShopNeedsItsSwitchAndAnSspanelType) {
  struct Case {
    const char* json;
    bool uses;
  };
  // The type is compared without regard to case, outer blanks or the dash. The switch counts as on
  // when it is missing, and the last two cases show that this alone is not enough.
  const Case cases[] = {{R"({"type":"sspanel"})", true},         {R"({"type":" SS-Panel "})", true},
                        {R"({"type":"sspanel","SSPanelExternalShop":0})", false},
                        {R"({"type":"ppanel"})", false},         {R"({})", false}};
  for (const Case& c : cases) EXPECT_EQ(RemoteConfig::fromJson(parse(c.json)).usesSspanelExternalShop(), c.uses) << c.json;
}

TEST(PanelTexts, StatusTextsFollowTheCurrentLocale) {
  loadAppLocalizations(AppLocale("zh"));
  OrderDetail d;
  struct Case { int64_t status; const char* zh; };
  // Statuses outside the known range, above or below, get the unknown text instead of failing.
  for (auto c : {Case{0, "待支付"}, Case{3, "已完成"}, Case{5, "未知状态"}, Case{-1, "未知状态"}}) {
    d.status = c.status;
    EXPECT_EQ(d.statusText(), QString::fromUtf8(c.zh)) << c.status;
  }
  Ticket t;
  t.status = 3;
  t.level = -1;
  EXPECT_EQ(t.statusText(), QString::fromUtf8("未知"));
  EXPECT_EQ(t.levelText(), QString::fromUtf8("未知"));
  t.status = 1;
  EXPECT_EQ(t.statusText(), QString::fromUtf8("已关闭"));
  // The placeholder plan takes its name from the locale loaded at the time of the call.
  EXPECT_EQ(SubscriptionPlan::empty().name, QString::fromUtf8("未知套餐"));
  loadAppLocalizations(AppLocale("en"));
}
