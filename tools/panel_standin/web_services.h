#pragma once
// The outside web services a panel's operator uses, played on loopback beside the stand-in panel:
// reCAPTCHA (v2 and v3) and Turnstile scripts whose widgets issue tokens for their site key, the
// check of those tokens (and of the panel's image captcha) at login, registration and password
// reset, and Crisp-, Chatwoot- and SaleSmartly-like chat pages that keep conversations on the
// server by the session their page stores. "/_web" switches chat load failures on.
#include "tools/panel_standin/http_server.h"

#include <QMap>
#include <QSet>

namespace panelstandin {

// `panel` with the web services in front of it (the services live as long as the handler).
HttpServer::Handler withWebServices(HttpServer::Handler panel, QString siteKey = QStringLiteral("site-key"));

class WebServices {
 public:
  // `panel` answers everything that is not a web service, after the captcha check.
  WebServices(QString siteKey, HttpServer::Handler panel);
  HttpResponse handle(const HttpRequest& request);

 private:
  struct Issued {
    QString kind;  // recaptcha_v2, recaptcha_v3, turnstile
    QString siteKey;
    QString action;
  };
  HttpResponse issue(const HttpRequest& r);
  HttpResponse imageCaptcha();
  // None when the request may go on; else the dialect's refusal.
  std::optional<HttpResponse> checkCaptcha(const HttpRequest& r, const QString& path);
  HttpResponse chat(const HttpRequest& r, const QString& path);
  HttpResponse control(const HttpRequest& r);

  QString siteKey_;
  HttpServer::Handler panel_;
  QMap<QString, Issued> issued_;     // token -> what it was issued for; used up when accepted
  QMap<QString, QString> images_;    // image captcha id -> its code
  QMap<QString, QStringList> chats_;  // conversation -> its messages, "me:" or "agent:" first
  int chatFailures_ = 0;             // chat page loads left to fail with 503
  int counter_ = 0;
};

}  // namespace panelstandin
