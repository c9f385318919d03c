#include "tools/panel_standin/panel.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "tools/panel_standin/doh.h"
#include "tools/panel_standin/oss_payload.h"
#include "tools/panel_standin/request_params.h"
#include "tools/panel_standin/sealed_payload.h"

namespace panelstandin {

namespace {

// What "the internet" answers the stand-in core's routed probes in local runs: one IP source
// (the ipinfo shape) and every service available.
HttpResponse routedProbeAnswer(const QString& path) {
  if (path == QLatin1String("/ip/ipinfo.io/json"))
    return HttpResponse::json(200, R"({"ip":"198.51.100.7","city":"Amsterdam","country":"NL","org":"Stand-in Net"})");
  if (path.startsWith(QLatin1String("/services/")))
    return HttpResponse::json(200, R"({"status":"available","region":"NL"})");
  return HttpResponse::json(404, R"({"message":"not found"})");
}

// The app's IP-quality services in local runs, all at one base: each describes any address it is
// asked about as the stand-in's residential network; the address echo reports the stand-in exit.
HttpResponse ipQualityAnswer(const QString& path, const QUrlQuery& query) {
  static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f.:]+$"));
  const auto isAddress = [](const QString& t) { return address.match(t).hasMatch(); };
  const auto reply = [](const Json& j) { return HttpResponse::json(200, QByteArray::fromStdString(j.dump())); };
  const Json asn{{"asn", 64496}, {"name", "Stand-in Net"}, {"org", "Stand-in Net"}, {"type", "isp"}};
  const Json company{{"name", "Stand-in Net"}, {"type", "isp"}};
  const Json clean{{"is_proxy", false}, {"is_vpn", false}, {"is_tor", false}, {"is_abuser", false}};

  if (path == QLatin1String("/json"))
    return reply({{"ip", "198.51.100.7"}, {"type", "isp"}, {"aso", "Stand-in Net"}, {"asn", 64496}, {"cc", "NL"}});
  if (path.startsWith(QLatin1String("/json/")) && isAddress(path.mid(6)))
    return reply({{"status", "success"}, {"isp", "Stand-in Net"}, {"org", "Stand-in Net"},
                  {"as", "AS64496 Stand-in Net"}, {"mobile", false}, {"proxy", false}, {"hosting", false}});
  if (path.startsWith(QLatin1String("/api/lookup/")) && isAddress(path.mid(12))) {
    Json privacy = clean;
    privacy["is_hosting"] = false;
    return reply({{"ip", path.mid(12).toStdString()}, {"company", company}, {"asn", asn}, {"privacy", privacy}});
  }
  if (path.startsWith(QLatin1String("/v3/")) && isAddress(path.mid(4))) {
    const Json network{{"asn", "AS64496"}, {"organisation", "Stand-in Net"}, {"type", "Residential"}};
    const Json detections{{"proxy", false}, {"vpn", false}, {"tor", false}, {"hosting", false}};
    Json out{{"status", "ok"}};
    out[path.mid(4).toStdString()] = Json{{"network", network}, {"detections", detections}};
    return reply(out);
  }
  const QString q = query.queryItemValue(QStringLiteral("q"));
  if (path == QLatin1String("/") && isAddress(q)) {
    Json out{{"ip", q.toStdString()}, {"is_datacenter", false}, {"is_mobile", false}};
    out.update(clean);
    out["company"] = company;
    out["asn"] = asn;
    return reply(out);
  }
  if (isAddress(path.mid(1)) && query.queryItemValue(QStringLiteral("format")) == QLatin1String("json")) {
    const Json isp{{"asn", "AS64496"}, {"org", "Stand-in Net"}, {"isp", "Stand-in Net"}};
    Json risk = clean;
    risk.erase("is_abuser");
    risk["is_mobile"] = false;
    risk["is_datacenter"] = false;
    return reply({{"ip", path.mid(1).toStdString()}, {"isp", isp}, {"risk", risk}});
  }
  return routedProbeAnswer(path);
}

std::string s(const QString& q) { return q.toStdString(); }
QString q(const std::string& t) { return QString::fromStdString(t); }
int64_t nowSec() { return QDateTime::currentSecsSinceEpoch(); }
int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QByteArray dump(const Json& j) { return QByteArray::fromStdString(j.dump()); }

QString text(const Json& p, const char* key) {
  if (!p.contains(key)) return {};
  const Json& v = p[key];
  if (v.is_string()) return q(v.get<std::string>());
  if (v.is_null()) return {};
  return q(v.dump());
}

HttpResponse v2ok(const Json& data) { return HttpResponse::json(200, dump(Json{{"data", data}})); }
HttpResponse v2fail(int status, const QString& message) { return HttpResponse::json(status, dump(Json{{"message", s(message)}})); }
HttpResponse v2invalid(const char* field, const char* message) {
  return HttpResponse::json(422, dump(Json{{"message", message}, {"errors", Json{{field, Json::array({message})}}}}));
}
HttpResponse ppok(const Json& data) { return HttpResponse::json(200, dump(Json{{"code", 200}, {"msg", "success"}, {"data", data}})); }
HttpResponse ppfail(int code, const char* message) {
  return HttpResponse::json(200, dump(Json{{"code", code}, {"msg", message}, {"data", nullptr}}));
}

// One DNS TXT record's data as a resolver prints it: quoted strings of at most 255 bytes.
std::string txtData(const QByteArray& payload) {
  std::string out;
  for (qsizetype at = 0; at < payload.size(); at += 255) {
    if (!out.empty()) out += ' ';
    out += '"';
    for (char c : payload.mid(at, 255)) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

constexpr int64_t kGiB = 1024LL * 1024 * 1024;
// The account's id as the user information gives it; a sealed subscription is for it alone.
const QString kUserUuid = QStringLiteral("5b1f3a2e-0000-4000-8000-000000000001");

// The links page's document that the remote configuration's "More" names.
Json moreLinksJson() {
  auto link = [](const char* text, const char* address, bool shown) {
    return Json{{"text", text}, {"icon", ""}, {"link", address}, {"needConnected", shown}};
  };
  return Json{{"groups", Json::array({Json{{"name", "Help"},
                                           {"list", Json::array({link("Guide", "https://example.com/guide", true),
                                                                 link("Status", "https://status.example.com", true),
                                                                 link("Hidden", "https://example.com/hidden", false)})}},
                                      Json{{"name", "Community"},
                                           {"list", Json::array({link("Forum", "https://forum.example.com", true),
                                                                 link("Mail", "mailto:help@example.com", true)})}}})}};
}

}  // namespace

Panel::Panel(PanelOptions options) : options_(std::move(options)) {
  Ticket t;
  t.id = 1;
  t.subject = QStringLiteral("Cannot connect");
  t.status = 0;
  t.messages = {{true, QStringLiteral("Nothing loads")}, {false, QStringLiteral("Please update your subscription")}};
  tickets_.append(t);
  loadState();
}

QString Panel::newToken(const char* prefix) { return QString::fromLatin1(prefix) + QString::number(nowMs(), 36) + QString::number(++counter_); }

std::optional<QString> Panel::passwordOf(const QString& email) const {
  if (email == options_.email) return options_.password;
  auto it = accounts_.find(email);
  if (it == accounts_.end()) return std::nullopt;
  return it->second;
}

bool Panel::takeMailCode(const QString& email, const QString& code) {
  auto it = mailCodes_.find(email);
  if (it == mailCodes_.end() || code.isEmpty() || it->second != code) return false;
  mailCodes_.erase(it);
  return true;
}

QString Panel::httpsBase() const { return QStringLiteral("https://%1:%2").arg(options_.httpsAddress).arg(httpsPort_); }

HttpResponse Panel::handle(const HttpRequest& r) {
  // Whatever the request changed of the accounts, the session or the orders is kept on the way out.
  const struct Keep {
    Panel* panel;
    ~Keep() { panel->saveState(); }
  } keep{this};
  const QString path = r.url.path();
  if (path.startsWith(QLatin1String("/_control"))) return control(r);
  log_.push_back(Json{{"method", r.method.toStdString()},
                      {"path", r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString()},
                      {"host", r.header("host").value_or("").toStdString()},
                      {"authorization", r.header("authorization") ? Json(r.header("authorization")->toStdString()) : Json(nullptr)},
                      {"contentType", r.header("content-type").value_or("").toStdString()},
                      {"userAgent", r.header("user-agent").value_or("").toStdString()},
                      {"body", r.body.toStdString()},
                      {"tls", r.tls}});
  if (switches_.holdNext > 0) {
    --switches_.holdNext;
    HttpResponse hold;
    hold.hold = true;
    return hold;
  }
  if (switches_.failNext > 0) {
    --switches_.failNext;
    if (!switches_.failBody.isEmpty()) return HttpResponse::json(switches_.failStatus, switches_.failBody.toUtf8());
    return HttpResponse::json(switches_.failStatus, R"({"message":"stand-in failure"})");
  }
  if (switches_.redirectNext > 0) {
    --switches_.redirectNext;
    HttpResponse moved;
    moved.status = 307;
    moved.headers.append(std::pair<QByteArray, QByteArray>(
        "Location", switches_.redirectTo.toUtf8() + r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)));
    return moved;
  }
  HttpResponse out;
  if (path.startsWith(QLatin1String("/oss/")))
    out = remoteConfig(path);
  else if (path == QLatin1String("/resolve") || path == QLatin1String("/dns-query"))
    out = dnsJson(r);
  else if (auto resolver = misbehavingResolver(path))
    out = *resolver;
  else if (path.endsWith(QLatin1String("/client/subscribe")))
    out = subscription(r);
  else if (path.startsWith(QLatin1String("/profiles/")))
    out = sharedProfile(path.mid(10));
  else if (path.startsWith(QLatin1String("/api/v1/")))
    out = v2board(r, path.mid(7));
  else if (path.startsWith(QLatin1String("/v1/")))
    out = ppanel(r, path.mid(4));
  else if (path == QLatin1String("/generate_204"))
    out.status = 204;
  else if (path.startsWith(QLatin1String("/probe/")))
    out = ipQualityAnswer(path.mid(6), QUrlQuery(r.url));
  else if (path.startsWith(QLatin1String("/pay/")))
    out = paymentPage(path, QUrlQuery(r.url));
  else if (path == QLatin1String("/more/links.json"))
    out = HttpResponse::json(200, dump(moreLinksJson()));
  else
    out = HttpResponse::json(404, R"({"message":"not found"})");
  out.trickleMs = switches_.trickleMs;
  return out;
}

HttpResponse Panel::control(const HttpRequest& r) {
  if (r.url.path() == QLatin1String("/_control/log")) return HttpResponse::json(200, dump(log_));
  if (r.url.path() == QLatin1String("/_control/orders")) {
    Json list = Json::array();
    for (const auto& o : orders_)
      list.push_back(Json{{"tradeNo", s(o.tradeNo)}, {"planId", o.planId}, {"period", s(o.period)}, {"total", o.total}, {"status", o.status}});
    return HttpResponse::json(200, dump(Json{{"made", ordersMade_}, {"orders", list}}));
  }
  if (r.url.path() == QLatin1String("/_control/mail")) {
    Json mail = Json::object();
    for (const auto& [email, code] : mailCodes_) mail[s(email)] = s(code);
    return HttpResponse::json(200, dump(mail));
  }
  Json p = Json::parse(r.body.toStdString(), nullptr, false);
  if (!p.is_object()) return HttpResponse::json(400, R"({"message":"control body must be a JSON object"})");
  auto num = [&](const char* k, int& field) {
    if (p.contains(k) && p[k].is_number_integer()) field = p[k].get<int>();
  };
  num("holdNext", switches_.holdNext);
  num("failNext", switches_.failNext);
  num("failStatus", switches_.failStatus);
  num("redirectNext", switches_.redirectNext);
  num("trickleMs", switches_.trickleMs);
  num("failTicketDetail", switches_.failTicketDetail);
  if (p.contains("redirectTo")) switches_.redirectTo = text(p, "redirectTo");
  if (p.contains("failBody")) switches_.failBody = text(p, "failBody");
  if (p.contains("expired")) switches_.expired = p["expired"].get<bool>();
  if (p.contains("revoked")) switches_.revoked = p["revoked"].get<bool>();
  if (p.contains("captcha")) switches_.captcha = text(p, "captcha");
  if (p.contains("emailVerify")) switches_.emailVerify = p["emailVerify"].get<bool>();
  if (p.contains("clientNotices")) switches_.clientNotices = p["clientNotices"].get<bool>();
  if (p.contains("crisp")) switches_.crisp = text(p, "crisp");
  if (p.contains("subscribeUa")) switches_.subscribeUa = text(p, "subscribeUa");
  if (p.contains("subPath")) switches_.subPath = text(p, "subPath");
  if (p.contains("subscriptionForm")) switches_.subscriptionForm = text(p, "subscriptionForm");
  if (p.contains("cipherSettings")) switches_.cipherSettings = text(p, "cipherSettings");
  if (p.contains("flavor")) options_.flavor = text(p, "flavor");
  if (p.contains("password")) options_.password = text(p, "password");
  if (p.contains("clearLog")) log_ = Json::array();
  if (p.contains("checkout")) switches_.checkout = text(p, "checkout");
  // {"addOrder": {"planId": 1, "period": "month_price"}}: an unpaid order placed as if on the
  // panel's site, at the plan's price (a "total" wins).
  if (p.contains("addOrder") && p["addOrder"].is_object()) {
    const Json& a = p["addOrder"];
    const int64_t planId = a.value("planId", int64_t(1));
    const QString period = a.contains("period") ? text(a, "period") : QStringLiteral("month_price");
    const bool pp = options_.flavor == QLatin1String("ppanel");
    placeOrder(pp ? QStringLiteral("PP") : QStringLiteral("2024"), planId, period, a.value("total", planPrice(planId, period)),
               pp ? nowMs() : nowSec(), false);
  }
  // {"markOrder": trade number, "status": 3}: the panel's side of a payment or a cancellation.
  if (p.contains("markOrder"))
    for (auto& o : orders_)
      if (o.tradeNo == text(p, "markOrder")) o.status = p.value("status", 3);
  return HttpResponse::json(200, R"({"ok":true})");
}

Json Panel::remoteConfigJson() const {
  Json hosts = Json::array();
  for (const QString& h : options_.hosts) hosts.push_back(s(h));
  if (hosts.empty()) hosts.push_back(s(httpsBase()));
  Json out{{"hosts", hosts},
           {"type", s(options_.flavor == QLatin1String("xboard") ? QStringLiteral("v2board") : options_.flavor)},
           {"SubscribeUa", s(switches_.subscribeUa)},
           {"TestUrl", s(QStringLiteral("http://127.0.0.1:%1/generate_204").arg(httpPort_))},
           {"proxies", Json::array()},
           {"crisp", s(switches_.crisp)},
           {"More", s(QStringLiteral("http://127.0.0.1:%1/more/links.json").arg(httpPort_))},
           {"PrimaryColor", "#3366ff"}};
  if (!switches_.subPath.isEmpty()) out["SubPath"] = s(switches_.subPath);
  if (options_.allEntries) {
    out["TrafficDetails"] = 1;
    out["OnlineTicket"] = 1;
    // Xboard redeems gift cards at its own address, which the value 2 names.
    out["exchange"] = options_.flavor == QLatin1String("xboard") ? 2 : 1;
    if (switches_.crisp.isEmpty()) out["crisp"] = "standin-site";
  }
  return out;
}

HttpResponse Panel::remoteConfig(const QString& path) {
  const QByteArray json = dump(remoteConfigJson());
  HttpResponse out;
  out.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain"));
  if (path == QLatin1String("/oss/config.json"))
    out.body = json;
  else if (path == QLatin1String("/oss/config.b64"))
    out.body = encodePayload(json, PayloadForm::base64, options_.ossKey, options_.ossIv);
  else if (path == QLatin1String("/oss/config.aes"))
    out.body = encodePayload(json, PayloadForm::aes, options_.ossKey, options_.ossIv);
  else
    return HttpResponse::json(404, R"({"message":"no such configuration"})");
  return out;
}

HttpResponse Panel::dnsJson(const HttpRequest& r) {
  const QUrlQuery query(r.url);
  const QString name = query.queryItemValue(QStringLiteral("name"));
  const QString type = query.queryItemValue(QStringLiteral("type"));
  const QByteArray json = dump(remoteConfigJson());
  std::optional<QByteArray> payload;
  if (name.startsWith(QLatin1String("json."))) payload = json;
  if (name.startsWith(QLatin1String("b64."))) payload = encodePayload(json, PayloadForm::base64, options_.ossKey, options_.ossIv);
  if (name.startsWith(QLatin1String("aes."))) payload = encodePayload(json, PayloadForm::aes, options_.ossKey, options_.ossIv);
  if (name.startsWith(QLatin1String("update."))) payload = releaseDocument(httpsBase());
  Json reply{{"Status", payload ? 0 : 3}, {"TC", false}, {"RD", true}, {"RA", true},
             {"Question", Json::array({Json{{"name", s(name)}, {"type", 16}}})}};
  if (payload && type.compare(QLatin1String("TXT"), Qt::CaseInsensitive) == 0)
    reply["Answer"] = Json::array({Json{{"name", s(name)}, {"type", 16}, {"TTL", 60}, {"data", txtData(*payload)}}});
  HttpResponse out = HttpResponse::json(200, dump(reply));
  out.headers = {{"Content-Type", "application/dns-json"}};
  return out;
}

HttpResponse Panel::sharedProfile(const QString& file) const {
  // A profile someone shares by link: its one group is named after the file.
  const QString name = file.section(QLatin1Char('.'), 0, 0);
  if (name.isEmpty() || name.contains(QLatin1Char('/'))) return HttpResponse::json(404, R"({"message":"not found"})");
  HttpResponse out;
  out.body = QStringLiteral(
                 "mixed-port: %1\nmode: rule\nproxies:\n"
                 "  - {name: gamma, type: ss, server: 127.0.0.1, port: %2, cipher: aes-128-gcm, password: standin}\n"
                 "proxy-groups:\n  - {name: %3, type: select, proxies: [gamma, DIRECT]}\n"
                 "rules:\n  - MATCH,%3\n")
                 .arg(options_.mixedPort)
                 .arg(options_.proxyPort)
                 .arg(name)
                 .toUtf8();
  out.headers = {{"Content-Type", "text/yaml; charset=utf-8"},
                 {"Content-Disposition", "attachment; filename=" + name.toUtf8()}};
  return out;
}

QByteArray Panel::clashProfile() const {
  return QStringLiteral(
             "mixed-port: %1\nmode: rule\nproxies:\n"
             "  - {name: alpha, type: ss, server: 127.0.0.1, port: %2, cipher: aes-128-gcm, password: standin}\n"
             "  - {name: beta, type: ss, server: 127.0.0.1, port: 2, cipher: aes-128-gcm, password: standin}\n"
             "proxy-groups:\n  - {name: Proxy, type: select, proxies: [alpha, beta, DIRECT]}\n"
             "  - {name: Auto, type: url-test, proxies: [alpha, beta]}\n"
             "rules:\n  - MATCH,Proxy\n")
      .arg(options_.mixedPort)
      .arg(options_.proxyPort)
      .toUtf8();
}

HttpResponse Panel::subscription(const HttpRequest& r) {
  const QString token = QUrlQuery(r.url).queryItemValue(QStringLiteral("token"));
  if (token.isEmpty() || token != subscribeToken_ || switches_.expired || switches_.revoked)
    return HttpResponse::json(403, R"({"message":"token is error"})");
  HttpResponse out;
  out.body = clashProfile();
  const QString& form = switches_.subscriptionForm;
  QByteArray contentType = "text/yaml; charset=utf-8";
  if (form == QLatin1String("sn2") || form == QLatin1String("sn2-other")) {
    // "sn2-other": sealed for another account, as a panel that mixed up its users would.
    const QString user = form == QLatin1String("sn2") ? kUserUuid : QStringLiteral("5b1f3a2e-0000-4000-8000-0000000000ff");
    try {
      out.body = sealForUser(out.body, switches_.cipherSettings, user, nowSec() + 30 * 86400);
    } catch (const std::exception& e) {
      return HttpResponse::json(500, dump(Json{{"message", e.what()}}));
    }
  } else if (form == QLatin1String("html")) {
    // A site's maintenance page in place of the subscription.
    out.body = "<!DOCTYPE html><html><head><title>Maintenance</title></head><body><h1>Back soon</h1></body></html>\n";
    contentType = "text/html; charset=utf-8";
  } else if (form == QLatin1String("empty")) {
    out.body.clear();
  } else if (form == QLatin1String("text")) {
    out.body = "this subscription is not available for your client\n";
    contentType = "text/plain; charset=utf-8";
  }
  out.headers = {{"Content-Type", contentType},
                 {"Content-Disposition", "attachment; filename*=UTF-8''Stand-in%20Cloud"},
                 {"subscription-userinfo", QStringLiteral("upload=1024; download=2048; total=%1; expire=%2")
                                               .arg(100 * kGiB)
                                               .arg(nowSec() + 30 * 86400)
                                               .toUtf8()}};
  return out;
}

int64_t Panel::planPrice(int64_t planId, const QString& period) const {
  for (const auto& plan : v2Plans())
    if (plan["id"].get<int64_t>() == planId && plan.contains(s(period)) && plan[s(period)].is_number())
      return int64_t(std::llround(plan[s(period)].get<double>()));
  return -1;
}

int Panel::replyStatus(const Ticket& t) const {
  const bool staffLast = !t.messages.isEmpty() && !t.messages.last().first;
  if (options_.flavor == QLatin1String("xboard")) return staffLast ? 1 : 0;
  return staffLast ? 0 : 1;
}

Json Panel::v2Plans() const {
  const bool xboard = options_.flavor == QLatin1String("xboard");
  Json pro{{"id", 1}, {"group_id", 1}, {"transfer_enable", 100}, {"device_limit", 3}, {"name", "Pro"},
           {"speed_limit", nullptr}, {"show", 1}, {"sort", 1}, {"renew", 1}, {"content", "<p>Fast lines</p>"},
           {"month_price", xboard ? Json(1998.9999999999998) : Json(1000)}, {"quarter_price", xboard ? Json(5396.999999999999) : Json(2700)},
           {"half_year_price", nullptr}, {"year_price", xboard ? Json(19188.000000000004) : Json(9600)},
           {"two_year_price", nullptr}, {"three_year_price", nullptr}, {"onetime_price", nullptr}, {"reset_price", 500},
           {"reset_traffic_method", nullptr}, {"capacity_limit", nullptr}, {"created_at", 1700000000}, {"updated_at", 1700000000}};
  Json lite = pro;
  lite["id"] = 2;
  lite["name"] = "Lite";
  lite["sort"] = 2;
  lite["month_price"] = xboard ? Json(499.99999999999994) : Json(500);
  lite["quarter_price"] = nullptr;
  lite["year_price"] = nullptr;
  lite["capacity_limit"] = xboard ? Json("Sold out") : Json(0);
  // One-time, five left, a feature list with one missing feature.
  Json max = pro;
  max["id"] = 3;
  max["name"] = "Max";
  max["sort"] = 3;
  max["month_price"] = nullptr;
  max["quarter_price"] = nullptr;
  max["year_price"] = nullptr;
  max["onetime_price"] = 19900;
  max["capacity_limit"] = 5;
  max["content"] = R"([{"feature":"All regions","support":true},{"feature":"Streaming","support":1},{"feature":"Dedicated IP","support":false}])";
  return Json::array({pro, lite, max});
}

Json Panel::v2Order(const Order& o) const {
  Json plan = nullptr;
  for (const auto& p : v2Plans())
    if (p["id"].get<int64_t>() == o.planId) plan = p;
  return Json{{"invite_user_id", nullptr}, {"plan_id", o.planId}, {"coupon_id", nullptr}, {"payment_id", nullptr},
              {"type", 1}, {"period", s(o.period)}, {"trade_no", s(o.tradeNo)}, {"callback_no", nullptr},
              {"total_amount", o.total}, {"handling_amount", nullptr},
              {"discount_amount", o.discount ? Json(o.discount) : Json(nullptr)},
              {"surplus_amount", nullptr}, {"refund_amount", nullptr}, {"balance_amount", nullptr},
              {"surplus_order_ids", nullptr}, {"status", o.status}, {"commission_status", 0},
              {"commission_balance", 0}, {"actual_commission_balance", nullptr}, {"paid_at", nullptr},
              {"created_at", o.createdAt}, {"updated_at", o.createdAt}, {"plan", plan}};
}

HttpResponse Panel::v2board(const HttpRequest& r, const QString& path) {
  const Json p = requestParams(r);
  const bool xboard = options_.flavor == QLatin1String("xboard");
  // Public routes.
  if (path == QLatin1String("/guest/comm/config"))
    return v2ok(Json{{"tos_url", nullptr}, {"is_email_verify", switches_.emailVerify ? 1 : 0}, {"is_invite_force", 0}, {"email_whitelist_suffix", 0},
                     {"is_recaptcha", switches_.captcha.isEmpty() ? 0 : 1},
                     {"captcha_type", s(switches_.captcha)},
                     {"recaptcha_site_key", switches_.captcha.isEmpty() ? Json(nullptr) : Json("site-key")}, {"app_description", "Stand-in"},
                     {"app_url", s(httpsBase())}, {"logo", nullptr}});
  if (path == QLatin1String("/passport/auth/login")) {
    if (text(p, "password").size() < 8) return v2invalid("password", "The password must be at least 8 characters.");
    if (passwordOf(text(p, "email")) != text(p, "password")) return v2fail(500, QStringLiteral("Incorrect email or password"));
    authToken_ = (xboard ? QStringLiteral("Bearer ") : QString()) + newToken("auth");
    subscribeToken_ = newToken("sub");
    switches_.expired = switches_.revoked = false;
    return v2ok(Json{{"token", s(subscribeToken_)}, {"is_admin", 0}, {"auth_data", s(authToken_)}});
  }
  // V2Board reads the captcha token as "recaptcha_data", Xboard under the name of its kind.
  auto captchaPassed = [&] {
    if (switches_.captcha.isEmpty()) return true;
    if (!xboard) return !text(p, "recaptcha_data").isEmpty();
    return !text(p, switches_.captcha == QLatin1String("turnstile") ? "turnstile_token" : "recaptcha_v3_token").isEmpty();
  };
  if (path == QLatin1String("/passport/auth/register") || path == QLatin1String("/passport/auth/forget")) {
    if (text(p, "password").size() < 8) return v2invalid("password", "The password must be at least 8 characters.");
    if (path.endsWith(QLatin1String("register")) && !captchaPassed()) return v2fail(500, QStringLiteral("Invalid captcha"));
    const QString email = text(p, "email");
    if (path.endsWith(QLatin1String("register"))) {
      if (passwordOf(email)) return v2fail(500, QStringLiteral("Email already exists"));
      if (switches_.emailVerify && !takeMailCode(email, text(p, "email_code")))
        return v2fail(500, QStringLiteral("Incorrect email verification code"));
      accounts_[email] = text(p, "password");
    } else {
      if (!passwordOf(email)) return v2fail(500, QStringLiteral("This email is not registered"));
      if (!takeMailCode(email, text(p, "email_code"))) return v2fail(500, QStringLiteral("Incorrect email verification code"));
      if (email == options_.email) options_.password = text(p, "password");
      else accounts_[email] = text(p, "password");
    }
    return v2ok(path.endsWith(QLatin1String("register")) ? Json{{"token", "x"}, {"auth_data", "y"}} : Json(true));
  }
  if (path == QLatin1String("/passport/comm/sendEmailVerify")) {
    if (!captchaPassed()) return v2fail(500, QStringLiteral("Invalid captcha"));
    mailCodes_[text(p, "email")] = QString::number(100000 + (++counter_ * 7919) % 900000);
    return v2ok(true);
  }
  // Signed-in routes.
  if (authToken_.isEmpty() || r.header("authorization").value_or("") != authToken_.toUtf8() || switches_.expired ||
      switches_.revoked)
    return v2fail(403, QStringLiteral("未登录或登陆已过期"));
  if (auto out = account_.v2board(path, p, {balance_, commission_})) return *out;
  if (path == QLatin1String("/user/info"))
    return v2ok(Json{{"email", s(options_.email)}, {"transfer_enable", 100 * kGiB}, {"last_login_at", nowSec()},
                     {"created_at", 1700000000}, {"banned", 0}, {"remind_expire", 1}, {"remind_traffic", 1},
                     {"expired_at", nowSec() + 30 * 86400}, {"balance", balance_}, {"commission_balance", commission_},
                     {"plan_id", 1}, {"discount", nullptr}, {"commission_rate", nullptr}, {"telegram_id", nullptr},
                     {"uuid", s(kUserUuid)}, {"avatar_url", ""}});
  if (path == QLatin1String("/user/getSubscribe") || (!switches_.subPath.isEmpty() && path == switches_.subPath))
    return v2ok(Json{{"plan_id", 1}, {"token", s(subscribeToken_)}, {"expired_at", nowSec() + 30 * 86400},
                     {"u", 1024}, {"d", 2048}, {"transfer_enable", 100 * kGiB}, {"device_limit", 3},
                     {"email", s(options_.email)}, {"uuid", s(kUserUuid)},
                     {"plan", v2Plans()[0]}, {"alive_ip", 1},
                     {"subscribe_url", s(httpsBase() + QStringLiteral("/api/v1/client/subscribe?token=") + subscribeToken_)},
                     {"reset_day", 10}, {"allow_new_period", 0}});
  if (path == QLatin1String("/user/getStat")) return v2ok(Json::array({0, 1, 0}));
  // SSPanel's signed-in hop into its web shop: a path on this host, valid for a few minutes.
  if (path == QLatin1String("/user/tovrel_fork_session"))
    return v2ok(Json{{"url", s(QStringLiteral("/user/shop?session=") + newToken("shop"))}, {"ttl", 300}});
  if (path == QLatin1String("/user/checkin")) return HttpResponse::json(200, R"({"data":true,"message":"Checked in: 100 MB"})");
  if (path == QLatin1String("/user/changePassword")) {
    if (text(p, "old_password") != options_.password) return v2fail(500, QStringLiteral("The old password is wrong"));
    if (text(p, "new_password").size() < 8) return v2invalid("new_password", "The new password must be at least 8 characters.");
    options_.password = text(p, "new_password");
    return v2ok(true);
  }
  if (path == QLatin1String("/user/plan/fetch")) {
    const Json plans = v2Plans();
    if (!p.contains("id")) return v2ok(plans);
    for (const auto& plan : plans)
      if (text(p, "id") == QString::number(plan["id"].get<int64_t>())) return v2ok(plan);
    return v2fail(500, QStringLiteral("订阅计划不存在"));
  }
  if (path == QLatin1String("/user/coupon/check")) {
    if (text(p, "code") == QLatin1String("FIVE"))
      return v2ok(Json{{"id", 2}, {"name", "Five off"}, {"code", "FIVE"}, {"type", 1}, {"value", 500}, {"limit_plan_ids", nullptr},
                       {"limit_period", nullptr}, {"started_at", 0}, {"ended_at", nowSec() + 86400}});
    if (text(p, "code") != QLatin1String("TENOFF")) return v2fail(500, QStringLiteral("Invalid coupon"));
    return v2ok(Json{{"id", 1}, {"name", "Ten off"}, {"code", "TENOFF"}, {"type", 2}, {"value", 10},
                     {"limit_plan_ids", nullptr}, {"limit_period", nullptr}, {"started_at", 0},
                     {"ended_at", nowSec() + 86400}});
  }
  if (path == QLatin1String("/user/order/save")) {
    // A balance top-up ("deposit") costs what it adds.
    const bool deposit = text(p, "period") == QLatin1String("deposit");
    const int64_t price = deposit ? text(p, "deposit_amount").toLongLong() : planPrice(text(p, "plan_id").toLongLong(), text(p, "period"));
    if (deposit && price <= 0) return v2fail(500, QStringLiteral("The deposit amount must be greater than 0"));
    if (price < 0) return v2fail(500, QStringLiteral("该订阅周期无法进行购买"));
    // The panel applies the coupon itself: TENOFF takes 10 %, FIVE takes 5.00; others are refused.
    const QString coupon = text(p, "coupon_code");
    int64_t discount = 0;
    if (coupon == QLatin1String("TENOFF")) discount = price / 10;
    else if (coupon == QLatin1String("FIVE")) discount = std::min<int64_t>(500, price);
    else if (!coupon.isEmpty()) return v2fail(500, QStringLiteral("Invalid coupon"));
    const QString made = placeOrder(QStringLiteral("2024"), text(p, "plan_id").toLongLong(), text(p, "period"), price - discount, nowSec());
    orders_.last().discount = discount;
    return v2ok(s(made));
  }
  if (path == QLatin1String("/user/order/fetch")) {
    Json list = Json::array();
    for (const auto& o : orders_) list.push_back(v2Order(o));
    return v2ok(list);
  }
  auto findOrder = [&](const QString& no) -> Order* {
    for (auto& o : orders_)
      if (o.tradeNo == no) return &o;
    return nullptr;
  };
  if (path == QLatin1String("/user/order/detail") || path == QLatin1String("/user/order/check")) {
    Order* o = findOrder(text(p, "trade_no"));
    if (!o) return v2fail(500, QStringLiteral("订单不存在"));
    return path.endsWith(QLatin1String("detail")) ? v2ok(v2Order(*o)) : v2ok(o->status);
  }
  if (path == QLatin1String("/user/order/cancel")) {
    Order* o = findOrder(text(p, "trade_no"));
    if (!o || o->status != 0) return v2fail(500, QStringLiteral("只可以取消待支付订单"));
    o->status = 2;
    return v2ok(true);
  }
  if (path == QLatin1String("/user/order/getPaymentMethod"))
    return v2ok(Json::array({Json{{"id", 1}, {"name", "Alipay"}, {"payment", "AlipayF2F"}, {"icon", nullptr},
                                  {"handling_fee_fixed", 100}, {"handling_fee_percent", "2.50"}},
                             Json{{"id", 2}, {"name", "Card"}, {"payment", "StripeCheckout"}, {"icon", nullptr},
                                  {"handling_fee_fixed", nullptr}, {"handling_fee_percent", nullptr}}}));
  if (path == QLatin1String("/user/order/checkout")) {
    Order* o = findOrder(text(p, "trade_no"));
    if (!o) return v2fail(500, QStringLiteral("订单不存在"));
    return v2Checkout(*o, text(p, "method"));
  }
  if (path == QLatin1String("/user/ticket/fetch")) {
    auto ticketJson = [&](const Ticket& t, bool withMessages) {
      Json j{{"id", t.id}, {"user_id", 1}, {"subject", s(t.subject)}, {"level", 1}, {"status", t.status},
             {"reply_status", replyStatus(t)},
             {"created_at", 1700000000}, {"updated_at", t.updatedAt}};
      if (withMessages) {
        Json m = Json::array();
        int i = 0;
        for (const auto& [mine, msg] : t.messages)
          m.push_back(Json{{"id", ++i}, {"user_id", mine ? 1 : 0}, {"ticket_id", t.id}, {"message", s(msg)},
                           {"created_at", 1700000000 + i}, {"updated_at", 1700000000 + i}, {"is_me", mine}});
        j["message"] = m;
      }
      return j;
    };
    if (p.contains("id")) {
      if (switches_.failTicketDetail > 0 && text(p, "id") == QString::number(switches_.failTicketDetail))
        return v2fail(500, QStringLiteral("stand-in failure"));
      for (const auto& t : tickets_)
        if (QString::number(t.id) == text(p, "id")) return v2ok(ticketJson(t, true));
      return v2fail(500, QStringLiteral("工单不存在"));
    }
    Json list = Json::array();
    for (const auto& t : tickets_) list.push_back(ticketJson(t, false));
    return v2ok(list);
  }
  if (path == QLatin1String("/user/ticket/save")) {
    Ticket t;
    t.id = tickets_.size() + 1;
    t.subject = text(p, "subject");
    t.messages = {{true, text(p, "message")}};
    tickets_.append(t);
    return v2ok(true);
  }
  if (path == QLatin1String("/user/ticket/reply") || path == QLatin1String("/user/ticket/close")) {
    for (auto& t : tickets_)
      if (QString::number(t.id) == text(p, "id")) {
        if (path.endsWith(QLatin1String("close")))
          t.status = 1;
        else
          t.messages.append({true, text(p, "message")});
        ++t.updatedAt;
        return v2ok(true);
      }
    return v2fail(500, QStringLiteral("工单不存在"));
  }
  if (path == QLatin1String("/user/notice/fetch")) {
    // Five a page ("current", from 1) with the total; V2Board newest first, Xboard by "sort", then
    // newest id. The notice for this client is the oldest and sorts last, so it is on page 2.
    Json notices = Json::array();
    for (int i = 1; i <= 6; ++i) {
      const bool welcome = i == 1;
      notices.push_back(Json{{"id", i}, {"title", welcome ? "Welcome" : s(QStringLiteral("Maintenance %1").arg(i))},
                             {"content", welcome ? "<p>Hello</p>" : "<p>Short break tonight</p>"}, {"show", 1},
                             {"img_url", nullptr}, {"sort", welcome ? 6 : i - 1},
                             {"tags", welcome && switches_.clientNotices ? Json::array({"Tovrel"}) : Json(nullptr)},
                             {"created_at", 1700000000 + (i - 1) * 1000}, {"updated_at", 1700000000 + (i - 1) * 1000}});
    }
    std::stable_sort(notices.begin(), notices.end(), [xboard](const Json& a, const Json& b) {
      if (xboard) return a["sort"] != b["sort"] ? a["sort"] < b["sort"] : a["id"] > b["id"];
      return a["created_at"] > b["created_at"];
    });
    const int64_t current = std::max<int64_t>(1, text(p, "current").toLongLong());
    Json page = Json::array();
    for (int64_t i = (current - 1) * 5; i < int64_t(notices.size()) && i < current * 5; ++i) page.push_back(notices[size_t(i)]);
    return HttpResponse::json(200, dump(Json{{"data", page}, {"total", notices.size()}}));
  }
  if (path == QLatin1String("/user/knowledge/fetch")) {
    const QString language = text(p, "language");
    if (p.contains("id"))
      return v2ok(Json{{"id", 1}, {"language", s(language)}, {"category", "Guide"}, {"title", "Getting started"},
                       {"body", "<p>Import the subscription.</p>"}, {"sort", 1}, {"show", 1},
                       {"created_at", 1700000000}, {"updated_at", 1700000000}});
    if (!language.contains(QLatin1Char('-'))) return v2ok(Json::array());
    return v2ok(Json{{"Guide", Json::array({Json{{"id", 1}, {"category", "Guide"}, {"title", "Getting started"},
                                                 {"updated_at", 1700000000}}})}});
  }
  if (path == QLatin1String("/user/newPeriod")) return v2ok(true);
  return v2fail(404, QStringLiteral("not found"));
}

Json Panel::ppanelPlanRows() const {
  Json pro{{"id", 1}, {"name", "Pro"}, {"description", "Fast lines"}, {"unit_price", 1000}, {"unit_time", "Month"},
           {"discount", Json::array({Json{{"quantity", 3}, {"discount", 90}}, Json{{"quantity", 12}, {"discount", 80}}})},
           {"replacement", 500}, {"inventory", -1}, {"traffic", 100 * kGiB}, {"speed_limit", 0}, {"device_limit", 3},
           {"show", true}, {"sell", true}, {"sort", 1}, {"created_at", 1700000000000}, {"updated_at", 1700000000000}};
  Json hidden = pro;
  hidden["id"] = 2;
  hidden["name"] = "Staff";
  hidden["show"] = false;
  hidden["sort"] = 2;
  return Json::array({pro, hidden});
}

Json Panel::ppanelSubscribeRow() const {
  return Json{{"id", 11}, {"user_id", 1}, {"order_id", 1}, {"subscribe_id", 1}, {"subscribe", ppanelPlanRows()[0]},
              {"start_time", nowMs() - 86400000}, {"expire_time", nowMs() + 30LL * 86400000}, {"finished_at", 0},
              {"reset_time", nowMs() + 10LL * 86400000}, {"traffic", 100 * kGiB}, {"download", 2048},
              {"upload", 1024}, {"token", s(subscribeToken_)}, {"status", 1}, {"created_at", nowMs() - 86400000},
              {"updated_at", nowMs()}};
}

HttpResponse Panel::ppanel(const HttpRequest& r, const QString& path) {
  const Json p = requestParams(r);
  if (path == QLatin1String("common/site/config"))
    return ppok(Json{{"site", Json{{"host", ""}, {"site_name", "Stand-in"}, {"site_desc", ""}, {"site_logo", ""}}},
                     {"verify", Json{{"turnstile_site_key", switches_.captcha == QLatin1String("turnstile") ? "site-key" : ""},
                                     {"enable_login_verify", false},
                                     {"enable_register_verify", switches_.captcha == QLatin1String("turnstile")},
                                     {"enable_reset_password_verify", false}}},
                     {"auth", Json{{"email", Json{{"enable", true}, {"enable_verify", false}, {"enable_domain_suffix", false},
                                                  {"domain_suffix_list", ""}}}}},
                     {"invite", Json{{"forced_invite", false}}},
                     {"currency", Json{{"currency_unit", "USD"}, {"currency_symbol", "$"}}},
                     {"subscribe", Json{{"single_model", false}, {"subscribe_path", ""},
                                        {"subscribe_domain", s(QStringLiteral("127.0.0.1:%1").arg(httpsPort_))},
                                        {"pan_domain", false}}},
                     {"oauth_methods", Json::array()}});
  if (path == QLatin1String("auth/login")) {
    if (text(p, "password").size() < 8) return ppfail(400, "password must be at least 8 characters");
    const QString identity = p.contains("identifier") ? text(p, "identifier") : text(p, "email");
    if (passwordOf(identity) != text(p, "password")) return ppfail(20002, "Incorrect email or password");
    authToken_ = newToken("pp");
    subscribeToken_ = newToken("sub");
    switches_.expired = switches_.revoked = false;
    return ppok(Json{{"token", s(authToken_)}});
  }
  if (path == QLatin1String("auth/register") || path == QLatin1String("auth/reset")) {
    if (text(p, "password").size() < 8) return ppfail(400, "password must be at least 8 characters");
    if (path.endsWith(QLatin1String("register")) && switches_.captcha == QLatin1String("turnstile") && text(p, "cf_token").isEmpty())
      return ppfail(400, "captcha verification failed");
    if (path.endsWith(QLatin1String("register"))) {
      const QString email = text(p, "email");
      if (passwordOf(email)) return ppfail(20003, "user email exist");
      accounts_[email] = text(p, "password");
    }
    return ppok(Json{{"token", "x"}});
  }
  if (path == QLatin1String("common/send_code")) {
    if (!p.contains("type") || !p["type"].is_number_integer()) return ppfail(400, "type must be an integer");
    return ppok(Json{{"status", true}});
  }
  if (path == QLatin1String("auth/captcha/generate")) return ppok(Json{{"id", "cap1"}, {"image", "data:image/png;base64,iVBORw0KGgo="}});
  if (path == QLatin1String("public/subscribe/list") && authToken_.isEmpty())
    return ppok(Json{{"list", ppanelPlanRows()}, {"total", 2}});
  if (switches_.revoked) return ppfail(40005, "Token invalid");
  if (authToken_.isEmpty() || r.header("authorization").value_or("") != authToken_.toUtf8() || switches_.expired)
    return ppfail(40004, "Token expired");
  if (auto out = account_.ppanel(path, p, {balance_, commission_})) return *out;
  if (path == QLatin1String("public/user/info"))
    return ppok(Json{{"id", 1}, {"avatar", ""}, {"balance", balance_}, {"commission", commission_}, {"refer_code", "ABCD1234"},
                     {"enable", true}, {"is_admin", false},
                     {"auth_methods", Json::array({Json{{"auth_type", "email"}, {"auth_identifier", s(options_.email)}, {"verified", true}}})},
                     {"created_at", 1700000000000}, {"updated_at", 1700000000000}});
  if (path == QLatin1String("public/user/subscribe")) return ppok(Json{{"list", Json::array({ppanelSubscribeRow()})}, {"total", 1}});
  if (path == QLatin1String("public/subscribe/list")) return ppok(Json{{"list", ppanelPlanRows()}, {"total", 2}});
  if (path == QLatin1String("public/user/getStat")) return ppok(Json::array({0, 1, 0}));
  if (path == QLatin1String("public/user/checkin")) return ppok(true);
  if (path == QLatin1String("public/user/changePassword")) return ppok(nullptr);
  auto integers = [&](std::initializer_list<const char*> keys) {
    for (const char* k : keys)
      if (p.contains(k) && !p[k].is_number_integer()) return false;
    return true;
  };
  if (path == QLatin1String("public/order/pre") || path == QLatin1String("public/order/purchase")) {
    if (!integers({"subscribe_id", "quantity", "payment"}) || !p.contains("subscribe_id"))
      return ppfail(400, "Param Error: ids and amounts must be integers");
    const int64_t quantity = p.value("quantity", int64_t(1));
    Json row = nullptr;
    for (const auto& candidate : ppanelPlanRows())
      if (candidate["id"] == p["subscribe_id"]) row = candidate;
    if (row.is_null()) return ppfail(400, "subscribe not found");
    // PPanel's rule: the lowest discount among the tiers at or below the quantity, truncated.
    int64_t pay = 100;
    for (const auto& tier : row["discount"])
      if (tier["quantity"].get<int64_t>() <= quantity && tier["discount"].get<int64_t>() < pay) pay = tier["discount"].get<int64_t>();
    const int64_t amount = row["unit_price"].get<int64_t>() * quantity;
    const int64_t price = int64_t(double(amount) * (double(pay) / 100));
    if (path.endsWith(QLatin1String("pre")))
      return ppok(Json{{"price", amount}, {"amount", price}, {"discount", amount - price}, {"coupon_discount", 0},
                       {"fee_amount", 0}, {"gift_amount", 0}});
    return ppok(Json{{"order_no", s(placeOrder(QStringLiteral("PP"), p["subscribe_id"].get<int64_t>(),
                                               QStringLiteral("ppanel_q_%1").arg(quantity), price, nowMs()))}});
  }
  auto ppOrder = [&](const Order& o) {
    return Json{{"id", 1}, {"order_no", s(o.tradeNo)}, {"type", 1}, {"quantity", o.period.mid(9).toLongLong()},
                {"price", o.total}, {"amount", o.total}, {"discount", 0}, {"coupon", ""}, {"coupon_discount", 0},
                {"fee_amount", 0}, {"payment", Json{{"id", 1}, {"name", "Balance"}, {"platform", "balance"}}},
                {"status", o.status == 0 ? 1 : o.status == 2 ? 3 : 5}, {"subscribe", ppanelPlanRows()[0]},
                {"created_at", o.createdAt}, {"updated_at", o.createdAt}};
  };
  if (path == QLatin1String("public/order/list")) {
    Json list = Json::array();
    for (const auto& o : orders_) list.push_back(ppOrder(o));
    return ppok(Json{{"list", list}, {"total", list.size()}});
  }
  if (path == QLatin1String("public/order/detail")) {
    for (const auto& o : orders_)
      if (o.tradeNo == text(p, "order_no")) return ppok(ppOrder(o));
    return ppfail(400, "order not found");
  }
  if (path == QLatin1String("public/order/close")) {
    for (auto& o : orders_)
      if (o.tradeNo == text(p, "orderNo")) {
        o.status = 2;
        return ppok(nullptr);
      }
    return ppfail(400, "order not found");
  }
  if (path == QLatin1String("public/user/order/getPaymentMethod") || path == QLatin1String("public/portal/payment-method"))
    return ppok(Json{{"list", Json::array({Json{{"id", 1}, {"name", "Balance"}, {"platform", "balance"}, {"icon", ""},
                                                {"fee_mode", 0}, {"fee_percent", 0}, {"fee_amount", 0}},
                                           Json{{"id", 2}, {"name", "Alipay"}, {"platform", "alipay_f2f"}, {"icon", ""},
                                                {"fee_mode", 3}, {"fee_percent", 2}, {"fee_amount", 100}}})}});
  if (path == QLatin1String("public/portal/order/checkout")) {
    for (auto& o : orders_)
      if (o.tradeNo == text(p, "orderNo")) {
        if (const std::optional<QString> page = paymentPageUrl(switches_.checkout, o.tradeNo))
          return ppok(Json{{"type", "url"}, {"checkout_url", s(*page)}});
        if (switches_.checkout == QLatin1String("qr"))
          return ppok(Json{{"type", "qr"}, {"checkout_url", s(QStringLiteral("https://qr.example/") + o.tradeNo)}});
        // A top-up is never paid from the balance it fills.
        if (switches_.checkout == QLatin1String("paid") || (!o.period.isEmpty() && o.total <= balance_ && switches_.checkout.isEmpty())) {
          o.status = 3;
          return ppok(Json{{"type", "balance"}});
        }
        return ppok(Json{{"type", "url"}, {"checkout_url", s(QStringLiteral("https://pay.example/pp/") + o.tradeNo)}});
      }
    return ppfail(400, "order not found");
  }
  if (path == QLatin1String("public/ticket/list"))
    return ppok(Json{{"list", Json::array({Json{{"id", 1}, {"title", "Cannot connect"}, {"description", "Nothing loads"},
                                                {"status", 2}, {"created_at", 1700000000000}, {"updated_at", 1700000100000}},
                                           Json{{"id", 2}, {"title", "Old question"}, {"description", "Done"},
                                                {"status", 4}, {"created_at", 1690000000000}, {"updated_at", 1690000100000}}})},
                     {"total", 2}});
  if (path == QLatin1String("public/ticket/detail"))
    return ppok(Json{{"id", 1}, {"title", "Cannot connect"}, {"description", "Nothing loads"}, {"status", 2},
                     {"follow", Json::array({Json{{"id", 1}, {"ticket_id", 1}, {"from", "System"}, {"type", 1},
                                                  {"content", "Please update your subscription"}, {"created_at", 1700000100000}}})},
                     {"created_at", 1700000000000}, {"updated_at", 1700000100000}});
  if (path == QLatin1String("public/ticket/") || path == QLatin1String("public/ticket") ||
      path == QLatin1String("public/ticket/follow"))
    return ppok(nullptr);
  if (path == QLatin1String("public/announcement/list"))
    return ppok(Json{{"list", Json::array({Json{{"id", 1}, {"title", "Welcome"}, {"content", "Hello"}, {"show", true},
                                                {"pinned", true}, {"popup", false}, {"created_at", 1700000000000},
                                                {"updated_at", 1700000000000}}})},
                     {"total", 1}});
  if (path == QLatin1String("public/document/list"))
    return ppok(Json{{"list", Json::array({Json{{"id", 1}, {"title", "Getting started"}, {"tags", Json::array({"Guide"})},
                                                {"show", false}, {"updated_at", 1700000000000}}})},
                     {"total", 1}});
  if (path == QLatin1String("public/document/detail"))
    return ppok(Json{{"id", 1}, {"title", "Getting started"}, {"content", "Import the subscription."},
                     {"tags", Json::array({"Guide"})}, {"show", true}, {"created_at", 1700000000000},
                     {"updated_at", 1700000000000}});
  if (path == QLatin1String("public/user/coupon/check")) {
    if (!integers({"plan_id"})) return ppfail(400, "Param Error: ids must be integers");
    if (text(p, "code") != QLatin1String("TENOFF")) return ppfail(400, "coupon not found");
    return ppok(Json{{"id", 1}, {"name", "Ten off"}, {"code", "TENOFF"}, {"type", 1}, {"discount", 10}});
  }
  if (path == QLatin1String("public/order/recharge") || path == QLatin1String("public/order/reset")) {
    if (!integers({"amount", "payment", "user_subscribe_id"})) return ppfail(400, "Param Error: ids and amounts must be integers");
    const bool reset = path.endsWith(QLatin1String("reset"));
    if (reset && p.value("user_subscribe_id", int64_t(0)) != 11) return ppfail(400, "subscribe not found");
    // The panel takes a reset order only with its payment method.
    if (reset && !p.contains("payment")) return ppfail(400, "Param Error: payment is required");
    if (!reset && p.value("amount", int64_t(0)) <= 0) return ppfail(400, "Param Error: amount must be positive");
    return ppok(Json{{"order_no", s(placeOrder(QStringLiteral("PP"), reset ? 1 : 0, reset ? QStringLiteral("reset_price") : QString(),
                                               reset ? 500 : p.value("amount", int64_t(0)), nowMs()))}});
  }
  if (path == QLatin1String("public/user/newPeriod") || path == QLatin1String("public/user/transfer")) return ppok(nullptr);
  return HttpResponse::json(404, R"({"code":404,"msg":"not found"})");
}

QString Panel::placeOrder(const QString& prefix, int64_t planId, const QString& period, int64_t total, int64_t createdAt,
                          bool counted) {
  Order o{prefix + QStringLiteral("%1").arg(++counter_, 8, 10, QLatin1Char('0')), planId, period, total, 0, createdAt};
  orders_.append(o);
  if (counted) ++ordersMade_;
  return o.tradeNo;
}

HttpResponse Panel::v2Checkout(Order& o, const QString& method) {
  const QString mode = switches_.checkout;
  if (mode == QLatin1String("paid") || (mode.isEmpty() && o.total == 0)) {
    o.status = 3;
    return HttpResponse::json(200, R"({"type":-1,"data":true})");
  }
  if (mode == QLatin1String("qr") || (mode.isEmpty() && method == QLatin1String("1")))
    return HttpResponse::json(200, dump(Json{{"type", 0}, {"data", s(QStringLiteral("https://qr.example/") + o.tradeNo)}}));
  if (const std::optional<QString> page = paymentPageUrl(mode, o.tradeNo))
    return HttpResponse::json(200, dump(Json{{"type", 1}, {"data", s(*page)}}));
  return HttpResponse::json(200, dump(Json{{"type", 1}, {"data", s(QStringLiteral("https://pay.example/checkout/") + o.tradeNo)}}));
}

std::optional<QString> Panel::paymentPageUrl(const QString& mode, const QString& tradeNo) const {
  const QString path = QStringLiteral("/pay/page?trade_no=") + tradeNo;
  if (mode == QLatin1String("page")) return httpsBase() + path;
  if (mode == QLatin1String("pageUnpaid")) return httpsBase() + path + QStringLiteral("&unpaid=1");
  if (mode == QLatin1String("http")) return QStringLiteral("http://127.0.0.1:%1").arg(httpPort_) + path;
  if (mode == QLatin1String("userinfo")) return QStringLiteral("https://payer:secret@127.0.0.1:%1").arg(httpsPort_) + path;
  return std::nullopt;
}

HttpResponse Panel::paymentPage(const QString& path, const QUrlQuery& query) {
  const QString tradeNo = query.queryItemValue(QStringLiteral("trade_no"));
  HttpResponse out;
  out.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  if (path == QLatin1String("/pay/page")) {
    // The provider's page: it moves on to the success address by itself.
    const QString unpaid = query.hasQueryItem(QStringLiteral("unpaid")) ? QStringLiteral("&amp;unpaid=1") : QString();
    out.body = QStringLiteral("<!doctype html><html><head><meta http-equiv=\"refresh\" content=\"5; url=/pay/success?trade_no=%1%2\">"
                              "</head><body><h1>Stand-in payment</h1><p>Paying %1 ...</p></body></html>")
                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(tradeNo)).toHtmlEscaped(), unpaid)
                   .toUtf8();
    return out;
  }
  if (path == QLatin1String("/pay/success")) {
    // The success address of a provider whose payment the panel has not seen (yet).
    if (!query.hasQueryItem(QStringLiteral("unpaid")))
      for (auto& o : orders_)
        if (o.tradeNo == tradeNo && o.status == 0) o.status = 3;
    out.body = "<!doctype html><html><body><h1>Paid</h1></body></html>";
    return out;
  }
  return HttpResponse::json(404, R"({"message":"not found"})");
}

}  // namespace panelstandin
