#pragma once
// The stand-in account panel: one account, its session and orders, served in the
// V2Board-style dialect under "/api/v1" (V2Board or Xboard shapes) and the PPanel dialect
// under "/v1/", plus remote configuration, DNS JSON answers, the subscription and a control
// endpoint ("/_control") through which tests switch failures on and read what was sent.
#include "tools/panel_standin/account_routes.h"
#include "tools/panel_standin/http_server.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QUrlQuery>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>

namespace panelstandin {

using Json = nlohmann::ordered_json;

struct PanelOptions {
  QString flavor = QStringLiteral("v2board");  // v2board, xboard or ppanel
  QString email = QStringLiteral("user@example.com");
  QString password = QStringLiteral(" s3cret pass ");  // blanks are part of it
  quint16 mixedPort = 7890;                            // of the served Clash profile
  quint16 proxyPort = 1;                               // where its first proxy points
  QByteArray ossKey = "0123456789abcdef";
  QByteArray ossIv = "fedcba9876543210";
  QStringList hosts;  // "hosts" of the remote configuration; empty: this server over https
  // The loopback address https listens on; another than 127.0.0.1 is a host no client takes for
  // loopback (the certificate does not name it either).
  QString httpsAddress = QStringLiteral("127.0.0.1");
  QString dataDir;    // keeps the accounts, the session and the orders; empty: memory only
  // The remote configuration turns on every entry an operator may offer under "My Profile":
  // traffic detail, tickets, online customer service (a chat site id) and the gift card.
  bool allEntries = false;
};

// Test switches; each count is used up by the panel requests it affects.
struct PanelSwitches {
  int holdNext = 0;      // requests left unanswered
  int failNext = 0;      // requests answered with failStatus
  int failStatus = 502;
  QString failBody;      // the body of those answers; empty: {"message":"stand-in failure"}
  int redirectNext = 0;  // requests redirected (307) to redirectTo + the same path and query
  QString redirectTo;
  int trickleMs = 0;     // body pieces every this many ms
  int failTicketDetail = 0;  // the V2Board-style detail of this ticket id answers 500
  bool expired = false;  // sessions expired (PPanel code 40004)
  bool revoked = false;  // sessions revoked (PPanel code 40005)
  QString captcha;       // "", "turnstile" or "recaptcha_v3": registration and e-mail codes need its token
  bool emailVerify = false;  // registration needs the code mailed to the address
  bool clientNotices = false;  // the notice carries this client's tag, so that the app shows it
  QString crisp;             // the remote configuration's live-chat entry ("": none)
  QString subscribeUa = QStringLiteral("clash.meta");  // the remote configuration's "SubscribeUa"
  QString subPath;  // the remote configuration's "SubPath" ("": none); the subscribe route answers there too
  // The subscription's form: "" (plain YAML) or "sn2" (sealed for the account's uuid with the
  // base secret of the cipher settings file at `cipherSettings`); bodies that do not open:
  // "sn2-other" (sealed for another uuid), "html" (a web page), "empty", "text" (a line of text).
  QString subscriptionForm;
  QString cipherSettings;
  // The checkout answer: "" (QR for method 1, else a link), "paid", "qr", "link" (an outside
  // address), "page" (a loopback https page that ends on a success address and pays the order),
  // "pageUnpaid" (the same page whose success address leaves the order unpaid), "http" (that page
  // over plain http) or "userinfo" (that page's https address with a user and password in it).
  QString checkout;
};

class Panel {
 public:
  explicit Panel(PanelOptions options);
  HttpResponse handle(const HttpRequest& request);
  void setPorts(quint16 http, quint16 https) {
    httpPort_ = http;
    httpsPort_ = https;
  }

 private:
  struct Order {
    QString tradeNo;
    int64_t planId = 0;
    QString period;
    int64_t total = 0;
    int status = 0;  // 0 pending, 1 opening, 2 cancelled, 3 completed
    int64_t createdAt = 0;
    int64_t discount = 0;  // what a coupon took off
  };
  struct Ticket {
    int64_t id = 0;
    QString subject;
    int status = 0;
    int64_t updatedAt = 1700000100;             // moves on with each reply and the close
    QList<std::pair<bool, QString>> messages;  // (from the user, text)
  };

  HttpResponse control(const HttpRequest& r);
  HttpResponse v2board(const HttpRequest& r, const QString& path);
  HttpResponse ppanel(const HttpRequest& r, const QString& path);
  HttpResponse remoteConfig(const QString& path);
  HttpResponse dnsJson(const HttpRequest& r);
  HttpResponse subscription(const HttpRequest& r);
  // The loopback payment page and its success address (which marks the order completed).
  HttpResponse paymentPage(const QString& path, const QUrlQuery& query);
  // A new order, counted unless placed by a test switch; its trade number.
  QString placeOrder(const QString& prefix, int64_t planId, const QString& period, int64_t total, int64_t createdAt,
                     bool counted = true);
  // The checkout answer the switch asks for, for a V2Board-style panel.
  HttpResponse v2Checkout(Order& o, const QString& method);
  // The loopback payment page's address for a checkout switch that names one; none otherwise.
  std::optional<QString> paymentPageUrl(const QString& mode, const QString& tradeNo) const;

  Json remoteConfigJson() const;
  QString httpsBase() const;
  QByteArray clashProfile() const;
  // "/profiles/<name>.yaml": a shared profile whose one group is <name>, for link imports.
  HttpResponse sharedProfile(const QString& file) const;
  Json v2Plans() const;
  Json v2Order(const Order& o) const;
  Json ppanelPlanRows() const;
  Json ppanelSubscribeRow() const;
  QString newToken(const char* prefix);
  // The password of an account (the configured one or a registered one); none without.
  std::optional<QString> passwordOf(const QString& email) const;
  // The code last mailed to the address matches; it is used up.
  bool takeMailCode(const QString& email, const QString& code);
  int64_t planPrice(int64_t planId, const QString& period) const;
  // "reply_status" of a ticket as the family writes it: upstream V2Board 0 when staff answered
  // last, Xboard (and V2Board's fork) 1.
  int replyStatus(const Ticket& t) const;
  // The accounts, the session and the orders in the data folder's "panel-state.json" (written
  // atomically, only when changed); the stored password of the configured account wins.
  void loadState();
  void saveState();

  PanelOptions options_;
  PanelSwitches switches_;
  Json log_ = Json::array();
  quint16 httpPort_ = 0;
  quint16 httpsPort_ = 0;
  QString authToken_;       // what the client sends as Authorization; empty when signed out
  QString subscribeToken_;  // the subscription's token
  int64_t balance_ = 1234;
  int64_t commission_ = 500;
  AccountRoutes account_;  // invites, commission, gift cards, traffic log
  QList<Order> orders_;
  QList<Ticket> tickets_;
  int counter_ = 0;
  int ordersMade_ = 0;  // orders placed since start, readable at /_control/orders
  std::map<QString, QString> accounts_;   // registered e-mail -> password
  std::map<QString, QString> mailCodes_;  // e-mail -> the code last mailed, readable at /_control/mail
  QByteArray savedState_;                 // what the data folder holds
};

}  // namespace panelstandin
