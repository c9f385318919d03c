/*
 * Builds the JavaScript that carries calls between a page and the app. A page call becomes a
 * document event, which the host script passes to the app's object over the web channel; the reply
 * returns as another event and settles the promise. Wrapped app scripts send their outcome along
 * the same call event, with the kind `result`.
 */
#include "platform/toolkit/webview/bridge_scripts.h"

namespace tk::webbridge {

// Both worlds share the document, so they talk through events on it carrying JSON text; a frame
// of another origin has its own document and never reaches this one.
QString hostScript() {
  // Messages sent before the channel opens wait in `queue` and go out in order once `host` is set.
  // The install flag prevents a second listener, which would deliver every call twice.
  return QStringLiteral(R"JS(
(function () {
  if (window.__kestrovaHostInstalled) return;
  window.__kestrovaHostInstalled = true;
  var queue = [], host = null;
  function send(m) {
    if (host) host.call(m.id | 0, String(m.kind || ''), String(m.name || ''), String(m.payload || 'null'), String(m.error || ''));
    else queue.push(m);
  }
  document.addEventListener('__kestrova_call', function (e) {
    try { send(JSON.parse(e.detail)); } catch (err) {}
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.kestrovaHost;
    host.reply.connect(function (id, result, error) {
      document.dispatchEvent(new CustomEvent('__kestrova_reply', { detail: JSON.stringify({ id: id, result: result, error: error }) }));
    });
    queue.splice(0).forEach(send);
  });
})();
)JS");
}

QString pageScript() {
  // The entry in `pending` is stored before the event goes out, because listeners run during
  // dispatch. It is deleted before settling, so a repeated or unknown id is ignored.
  // `callHandler('sum', 1, 2)` sends the payload `[1,2]`.
  return QStringLiteral(R"JS(
(function () {
  if (window.kestrova && window.kestrova.__installed) return;
  var pending = {}, next = 1;
  document.addEventListener('__kestrova_reply', function (e) {
    var m;
    try { m = JSON.parse(e.detail); } catch (err) { return; }
    var p = pending[m.id];
    if (!p) return;
    delete pending[m.id];
    if (m.error) { p.reject(new Error(m.error)); return; }
    var value = null;
    try { value = JSON.parse(m.result); } catch (err) {}
    p.resolve(value);
  });
  var api = {
    callHandler: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      return new Promise(function (resolve, reject) {
        var id = next++, payload;
        try { payload = JSON.stringify(args); } catch (err) { reject(err); return; }
        pending[id] = { resolve: resolve, reject: reject };
        document.dispatchEvent(new CustomEvent('__kestrova_call', { detail: JSON.stringify({ id: id, kind: 'call', name: String(name), payload: payload }) }));
      });
    }
  };
  Object.defineProperty(api, '__installed', { value: true });
  window.kestrova = api;
})();
)JS");
}

// The script itself yields true at once, telling the caller it started; the value follows later as
// an event.
QString wrapScript(int id, const QString& body) {
  static const QString head = QStringLiteral(R"JS(
(function () {
  function done(payload, error) {
    document.dispatchEvent(new CustomEvent('__kestrova_call', { detail: JSON.stringify({ id: %1, kind: 'result', payload: payload, error: error }) }));
  }
  (async function () {
)JS");
  // A value JSON cannot express, such as a function or a cycle, is reported as null without an
  // error.
  static const QString tail = QStringLiteral(R"JS(
  })().then(function (v) {
    var t = 'null';
    try { if (v !== undefined) t = JSON.stringify(v); } catch (e) {}
    done(t === undefined ? 'null' : t, '');
  }, function (e) {
    done('null', String((e && e.message) || e || 'error'));
  });
  return true;
})();
)JS");
  // Only the head goes through arg(), so a `%1` inside the body stays as written.
  return head.arg(id) + body + tail;
}

}  // namespace tk::webbridge
