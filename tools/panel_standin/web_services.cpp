/*
 * Puts captcha and chat services in front of a panel handler. Each request goes through
 * WebServices::handle, which answers the service paths itself, runs the captcha check on the
 * sign-in paths and passes what is left to the panel. Tokens and image codes are stored when
 * issued and looked up again by the check, so both steps must reach the same WebServices object.
 * The chat pages are HTML with a session script spliced in; their scripts call back to the
 * "/_chat/" paths, which read and extend the conversations held in memory.
 */
#include "tools/panel_standin/web_services.h"
#include "tools/panel_standin/request_params.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <memory>
#include <nlohmann/json.hpp>

namespace panelstandin {

namespace {

using Json = nlohmann::ordered_json;

std::string s(const QString& q) { return q.toStdString(); }

// A missing key and a value that is not a string both give an empty string, so callers need only
// test isEmpty().
QString text(const Json& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}

// The wildcard origin lets scripts on a page from another address read these answers, and no-store
// makes the browser ask again, so that changed messages and switches show at once.
HttpResponse reply(int status, const QByteArray& type, const QByteArray& body) {
  HttpResponse r;
  r.status = status;
  r.headers = {{"Content-Type", type}, {"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "no-store"}};
  r.body = body;
  return r;
}
HttpResponse js(const QByteArray& body) { return reply(200, "application/javascript; charset=utf-8", body); }
HttpResponse html(const QByteArray& body) { return reply(200, "text/html; charset=utf-8", body); }
HttpResponse json(const Json& j) { return reply(200, "application/json", QByteArray::fromStdString(j.dump())); }

QByteArray origin(const HttpRequest& r) {
  return (r.tls ? QByteArray("https://") : QByteArray("http://")) + r.header("host").value_or("127.0.0.1:" + QByteArray::number(r.localPort));
}

// A widget per element of `cls`: a button that asks the service for a token and hands it to the
// element's callback, the way the real widgets do once solved.
QByteArray widgetScript(const QByteArray& host, const char* cls, const char* kind, const char* label) {
  // `document.currentScript` is set only while the script first runs, so its address is read at
  // once and not inside render, which may run later from an event. Functions given to `ready` wait
  // in a list until render has run, unless the script's address has a `render` parameter.
  return QByteArray(R"JS(
(function () {
  var HOST = ')JS") + host + R"JS(';
  var script = document.currentScript;
  var params = script ? new URL(script.src).searchParams : new URLSearchParams();
  function issue(kind, key, action) {
    return fetch(HOST + '/_captcha/issue?kind=' + kind + '&sitekey=' + encodeURIComponent(key || '') + '&action=' + encodeURIComponent(action || ''))
      .then(function (r) { return r.json(); }).then(function (j) { return j.token; });
  }
  var waiting = [], ready = false;
  window.grecaptcha = window.grecaptcha || {
    ready: function (f) { if (ready) f(); else waiting.push(f); },
    execute: function (key, opts) { return issue('recaptcha_v3', key, opts && opts.action); }
  };
  function render() {
    document.querySelectorAll(')JS" + cls + R"JS(').forEach(function (el) {
      var key = el.getAttribute('data-sitekey'), cb = el.getAttribute('data-callback');
      var b = document.createElement('button');
      b.id = 'kestrova-captcha';
      b.textContent = ')JS" + label + R"JS(';
      b.style.cssText = 'width:100%;height:40px;border:1px solid #999;border-radius:4px;background:#f7f7f7;font:14px system-ui;cursor:pointer';
      b.onclick = function () {
        issue(')JS" + kind + R"JS(', key).then(function (t) {
          b.textContent = 'Verified';
          b.style.background = '#d8f5d8';
          if (cb && typeof window[cb] === 'function') window[cb](t);
        });
      };
      el.appendChild(b);
    });
    ready = true;
    waiting.splice(0).forEach(function (f) { f(); });
  }
  if (params.get('render')) { ready = true; }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', render); else render();
})();
)JS";
}

// The chat page of a service: the conversation is the server's, found by the session the page
// keeps in its storage (`sessionKey`), or by `given` when the address names one.
QByteArray chatPage(const QByteArray& title, const QByteArray& sessionScript) {
  // The session script comes last in the same script element, so it can call newConversation and
  // start, defined above it. Until start has set chat.conversation, submitting the form sends
  // nothing. The slices drop the sender prefix, 3 characters for "me:" and 6 for "agent:", so
  // "agent:Echo: hi" shows as "Echo: hi".
  return QByteArray(R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1.0"><title>)HTML") + title +
         R"HTML(</title>
<style>
body { margin: 0; font: 14px system-ui, sans-serif; background: #f4f6fb; color: #223; }
header { background: #3b5bdb; color: white; padding: 12px 16px; font-weight: 600; }
#who { font-size: 12px; opacity: .85; font-weight: 400; }
#log { padding: 12px 16px; min-height: 200px; }
.m { margin: 6px 0; padding: 8px 12px; border-radius: 12px; max-width: 80%; }
.me { background: #3b5bdb; color: white; margin-left: auto; }
.agent { background: white; border: 1px solid #dde; }
form { display: flex; gap: 8px; padding: 12px 16px; }
input[type=text] { flex: 1; padding: 8px; border: 1px solid #bbc; border-radius: 8px; }
button { padding: 8px 14px; border: 0; border-radius: 8px; background: #3b5bdb; color: white; }
</style></head>
<body><header>)HTML" + title + R"HTML( <div id="who"></div></header><div id="log"></div>
<form id="send"><input type="text" id="text" placeholder="Message"><input type="file" id="file"><button type="submit">Send</button></form>
<script>
var chat = { conversation: null, onAgent: [] };
function show(list) {
  var log = document.getElementById('log');
  log.innerHTML = '';
  list.forEach(function (m) {
    var d = document.createElement('div');
    var me = m.indexOf('me:') === 0;
    d.className = 'm ' + (me ? 'me' : 'agent');
    d.textContent = m.slice(me ? 3 : 6);
    log.appendChild(d);
  });
}
function refresh() {
  return fetch('/_chat/messages?conversation=' + encodeURIComponent(chat.conversation)).then(function (r) { return r.json(); })
    .then(function (j) { show(j.messages); return j.messages; });
}
function start(conversation) {
  chat.conversation = conversation;
  document.body.setAttribute('data-conversation', conversation);
  return refresh();
}
function newConversation() {
  return fetch('/_chat/new').then(function (r) { return r.json(); }).then(function (j) { return j.conversation; });
}
document.getElementById('send').addEventListener('submit', function (e) {
  e.preventDefault();
  var t = document.getElementById('text').value;
  if (!t || !chat.conversation) return;
  document.getElementById('text').value = '';
  fetch('/_chat/send?conversation=' + encodeURIComponent(chat.conversation) + '&text=' + encodeURIComponent(t))
    .then(refresh).then(function (list) {
      var last = list[list.length - 1] || '';
      chat.onAgent.forEach(function (f) { try { f({ content: last.slice(6) }); } catch (e) {} });
    });
});
)HTML" + sessionScript + R"HTML(
</script></body></html>
)HTML";
}

// Runs inside a page made by chatPage, since it uses that page's `chat`, `start` and
// `newConversation` and its "who" element. Commands pushed before it loaded sit in a plain array;
// it replaces `$crisp` first and then replays them through the new push. The storage key holds the
// website id, so two sites in one browser keep separate conversations.
QByteArray crispLoader() {
  return R"JS(
(function () {
  var id = window.CRISP_WEBSITE_ID || 'site';
  var key = 'crisp-client/session/' + id;
  var queue = window.$crisp || [];
  window.$crisp = { push: function (c) {
    if (c[0] === 'set' && c[1] === 'user:email') document.getElementById('who').textContent = c[2][0];
    if (c[0] === 'on' && c[1] === 'message:received') chat.onAgent.push(c[2]);
  } };
  queue.forEach(function (c) { window.$crisp.push(c); });
  var known = localStorage.getItem(key);
  (known ? Promise.resolve(known) : newConversation()).then(function (conversation) {
    localStorage.setItem(key, conversation);
    window.CRISP_TOKEN_ID = window.CRISP_TOKEN_ID || conversation;
    return start(conversation);
  });
})();
)JS";
}

}  // namespace

HttpServer::Handler withWebServices(HttpServer::Handler panel, QString siteKey) {
  // Held by a shared pointer so that copies of the returned handler work on the same tokens and
  // conversations.
  auto services = std::make_shared<WebServices>(std::move(siteKey), std::move(panel));
  return [services](const HttpRequest& r) { return services->handle(r); };
}

WebServices::WebServices(QString siteKey, HttpServer::Handler panel) : siteKey_(std::move(siteKey)), panel_(std::move(panel)) {}

HttpResponse WebServices::handle(const HttpRequest& r) {
  const QString path = r.url.path();
  // Comes before the routing, so the panel never sees an OPTIONS request.
  if (r.method == "OPTIONS") return reply(204, "text/plain", {});
  if (path == QLatin1String("/recaptcha/api.js")) return js(widgetScript(origin(r), ".g-recaptcha", "recaptcha_v2", "I'm not a robot"));
  if (path == QLatin1String("/turnstile/v0/api.js")) return js(widgetScript(origin(r), ".cf-turnstile", "turnstile", "Verify you are human"));
  if (path == QLatin1String("/_captcha/issue")) return issue(r);
  if (path == QLatin1String("/_web")) return control(r);
  if (path == QLatin1String("/v1/auth/captcha/generate")) return imageCaptcha();
  if (path.startsWith(QLatin1String("/chat/")) || path == QLatin1String("/widget") || path.startsWith(QLatin1String("/sales")) ||
      path.startsWith(QLatin1String("/crisp/")) || path.startsWith(QLatin1String("/_chat/")))
    return chat(r, path);
  // Reached only by paths that are not services. A refusal ends the request here, before the panel
  // has handled it.
  if (auto refused = checkCaptcha(r, path)) return *refused;
  return panel_(r);
}

HttpResponse WebServices::issue(const HttpRequest& r) {
  const Json p = requestParams(r);
  // The site key is stored as the page sent it; a wrong one still gets a token and is refused
  // later, in checkCaptcha.
  Issued i{text(p, "kind"), text(p, "sitekey"), text(p, "action")};
  // The kind followed by a random 64-bit number in hex, e.g. "tok-turnstile-1f3a".
  const QString token = QStringLiteral("tok-%1-%2").arg(i.kind).arg(QRandomGenerator::global()->generate64(), 0, 16);
  issued_.insert(token, i);
  return json(Json{{"token", s(token)}});
}

HttpResponse WebServices::imageCaptcha() {
  // The counter is shared with chat conversations, so ids are unique but may skip: "cap1", then
  // "conv-2-...", then "cap3".
  const QString id = QStringLiteral("cap%1").arg(++counter_);
  // bounded(9000) gives 0 to 8999, so the code runs from 1000 to 9999 and has four digits each
  // time.
  const QString code = QString::number(1000 + QRandomGenerator::global()->bounded(9000));
  images_.insert(id, code);
  const QByteArray svg = QStringLiteral(
                             "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40'><rect width='120' height='40' fill='#eef'/>"
                             "<text x='60' y='28' font-family='sans-serif' font-size='24' text-anchor='middle' fill='#224'>%1</text></svg>")
                             .arg(code)
                             .toUtf8();
  return json(Json{{"code", 200}, {"msg", "success"}, {"data", {{"id", s(id)}, {"image", "data:image/svg+xml;base64," + svg.toBase64().toStdString()}}}});
}

std::optional<HttpResponse> WebServices::checkCaptcha(const HttpRequest& r, const QString& path) {
  static const QStringList checked{"/api/v1/passport/auth/login", "/api/v1/passport/auth/register", "/api/v1/passport/auth/forget",
                                   "/v1/auth/login", "/v1/auth/register", "/v1/auth/reset"};
  // Only these exact paths are checked. On them, a request with neither a token nor a captcha_id
  // also goes on to the panel.
  if (!checked.contains(path)) return std::nullopt;
  const bool ppanel = path.startsWith(QLatin1String("/v1/"));
  // The two API dialects report errors differently: paths under "/v1/" get HTTP 200 with code 400
  // in the body, the others HTTP 500 with a message.
  auto refuse = [&](const char* why) -> HttpResponse {
    if (ppanel) return json(Json{{"code", 400}, {"msg", why}, {"data", nullptr}});
    HttpResponse f = json(Json{{"message", why}});
    f.status = 500;
    return f;
  };
  const Json p = requestParams(r);
  // A set, so the same token sent under two field names is checked and used up once.
  QSet<QString> tokens;
  for (const char* k : {"recaptcha_data", "turnstile_token", "recaptcha_v3_token", "cf_token"})
    if (QString t = text(p, k); !t.isEmpty()) tokens.insert(t);
  // Tokens are only checked here and removed at the end, so a request refused for one bad token or
  // a wrong image code leaves its other tokens usable.
  for (const QString& t : tokens) {
    auto it = issued_.find(t);
    if (it == issued_.end() || it->siteKey != siteKey_) return refuse("Invalid captcha");
    if (it->kind == QLatin1String("recaptcha_v3") && it->action != QLatin1String("register")) return refuse("Invalid captcha");
  }
  const QString id = text(p, "captcha_id");
  if (!id.isEmpty()) {
    const QString code = text(p, "captcha").isEmpty() ? text(p, "captcha_code") : text(p, "captcha");
    // A wrong code returns before the removal, so the same image can be tried again; a right one
    // uses it up.
    if (!images_.contains(id) || images_.value(id) != code) return refuse("captcha verification failed");
    images_.remove(id);
  }
  for (const QString& t : tokens) issued_.remove(t);
  return std::nullopt;
}

HttpResponse WebServices::control(const HttpRequest& r) {
  const Json p = requestParams(r);
  // Without the parameter the request only reports. Text that is not a number becomes 0, which
  // switches the failures off.
  if (p.contains("chatFail")) chatFailures_ = text(p, "chatFail").toInt();
  Json conversations = Json::object();
  for (auto it = chats_.begin(); it != chats_.end(); ++it) {
    Json list = Json::array();
    for (const QString& m : it.value()) list.push_back(s(m));
    conversations[s(it.key())] = list;
  }
  return json(Json{{"chatFail", chatFailures_}, {"issued", issued_.size()}, {"conversations", conversations}});
}

HttpResponse WebServices::chat(const HttpRequest& r, const QString& path) {
  const Json p = requestParams(r);
  if (path == QLatin1String("/_chat/new")) {
    const QString c = QStringLiteral("conv-%1-%2").arg(++counter_).arg(QRandomGenerator::global()->generate(), 0, 16);
    chats_.insert(c, {QStringLiteral("agent:Hello! How can we help?")});
    return json(Json{{"conversation", s(c)}});
  }
  if (path == QLatin1String("/_chat/messages") || path == QLatin1String("/_chat/send")) {
    const QString c = text(p, "conversation");
    // operator[] adds an empty conversation for an unknown id, so a page whose stored session is
    // older than this process goes on working. The reference points into chats_, so what is
    // appended below is kept.
    QStringList& list = chats_[c];
    // Both paths return the whole list; sending "hi" first adds "me:hi" and "agent:Echo: hi".
    // Empty or blank text adds nothing.
    if (path.endsWith(QLatin1String("send")) && !text(p, "text").isEmpty()) {
      list << QStringLiteral("me:") + text(p, "text") << QStringLiteral("agent:Echo: ") + text(p, "text");
    }
    Json out = Json::array();
    for (const QString& m : list) out.push_back(s(m));
    return json(Json{{"messages", out}});
  }
  // Answered before the failure count, like the "/_chat/" calls above, so that neither uses up a
  // failure meant for a page.
  if (path == QLatin1String("/crisp/l.js")) return js(crispLoader());
  // The pages themselves: these are what the load-failure switch fails.
  if (chatFailures_ > 0) {
    // With chatFail set to 2, the next two page loads get 503 and the third goes through.
    --chatFailures_;
    return reply(503, "text/plain", "unavailable");
  }
  // No conversation starts with this page; that happens when "/crisp/l.js" is loaded into it.
  if (path == QLatin1String("/chat/embed/")) return html(chatPage("Crisp", "/* the chat client starts when the app loads it */"));
  if (path == QLatin1String("/widget")) {
    // A conversation named in the address wins over the stored one, and a new one is made only if
    // both are missing. The "loaded" message is posted after start has finished, so the messages
    // are already on the page by then. slice(16) cuts off the "chatwoot-widget:" prefix, which is
    // 16 characters long.
    return html(chatPage("Chatwoot", R"JS(
var given = new URLSearchParams(location.search).get('cw_conversation');
(given ? Promise.resolve(given) : (localStorage.getItem('cw_conversation') ? Promise.resolve(localStorage.getItem('cw_conversation')) : newConversation()))
  .then(function (conversation) {
    localStorage.setItem('cw_conversation', conversation);
    return start(conversation).then(function () {
      window.ReactNativeWebView.postMessage('chatwoot-widget:' + JSON.stringify({ event: 'loaded', config: { authToken: conversation } }));
    });
  });
window.addEventListener('message', function (e) {
  if (typeof e.data !== 'string' || e.data.indexOf('chatwoot-widget:') !== 0) return;
  try {
    var m = JSON.parse(e.data.slice(16));
    if (m.event === 'set-user') document.getElementById('who').textContent = m.user.email;
  } catch (err) {}
});
)JS"));
  }
  // Matches by prefix, so whatever follows "/sales" in the path gets the same page.
  if (path.startsWith(QLatin1String("/sales"))) {
    return html(chatPage("SaleSmartly", R"JS(
var known = localStorage.getItem('sales-session');
(known ? Promise.resolve(known) : newConversation()).then(function (conversation) {
  localStorage.setItem('sales-session', conversation);
  return start(conversation);
});
)JS"));
  }
  // Reached by other paths under "/chat/", "/crisp/" and "/_chat/"; while failures are left, they
  // count as page loads above.
  return reply(404, "text/plain", "not found");
}

}  // namespace panelstandin
