/*
 * Gives the chat pages their common pieces: storage for chat state, a file picker, an address
 * check, JavaScript to put into the page, and the views shown in place of a chat. Store and picker
 * are plain function objects made from a provider ref, so a page calls them without knowing what
 * stands behind them. A chosen file starts as a click caught by the injected script, goes through
 * the "selectFile" handler to selectChatFile, and returns as Base64 JSON that the script rebuilds
 * into a File. Failures in storage and file selection end here as an empty or negative answer
 * instead of an exception.
 */
#include "verdane/pages/chat/chat_shared.h"
#include "verdane/widgets/glyphs.h"

#include "platform/base/logger.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/state/state_binding.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/providers/account_state.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHostAddress>
#include <memory>

namespace ks::pages {

namespace {

// Encodes the UTF-8 bytes with the URL-safe alphabet, so "-" and "_" stand in for "+" and "/"; "="
// padding stays. For example "a|b" becomes "YXxi".
QString b64u(const QString& text) {
  return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

}  // namespace

// Without a panel or a secure store both functions stay empty, so a caller must test them before
// calling. The closures hold the store as a bare pointer and do not own it: it has to outlive
// every copy of the ChatStore.
ChatStore secureChatStore(sc::Ref ref) {
  AccountPanel* panel = ref.read(accountPanelProvider);
  storage::SecurePreferences* prefs = panel ? panel->secureStore() : nullptr;
  if (!prefs) return {};
  ChatStore store;
  // Any exception from the store counts as a missing entry, so a page starts without saved state
  // rather than failing.
  store.read = [prefs](const QString& key) -> std::optional<QString> {
    try {
      return prefs->getString(key);
    } catch (...) {
      return std::nullopt;
    }
  };
  // The log line names neither key nor value. Keys made by crispCacheKey contain the email, and
  // Base64 can be turned back into it.
  store.write = [prefs](const QString& key, const QString& value) {
    try {
      prefs->setString(key, value);
    } catch (...) {
      commonPrint().log(QStringLiteral("chat: the chat state could not be stored"), LogLevel::warning);
    }
  };
  return store;
}

ChatFilePicker systemChatFilePicker(sc::Ref) {
  // The lambda captures nothing and takes the list by value, so nothing the coroutine uses depends
  // on the closure or the caller staying alive.
  return [](QStringList extensions) -> QCoro::Task<std::optional<QUrl>> {
    // Builds a Qt name filter: {"jpg", "png"} becomes "(*.jpg *.png)".
    QStringList patterns;
    for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
    auto* dialog = new QFileDialog(nullptr, QString(), QString(), QStringLiteral("(%1)").arg(patterns.join(' ')));
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Deleting on close does more than free the dialog: the destroyed signal it leads to is what
    // answers a cancelled choice. Without it the awaiting coroutine would never resume after a
    // cancel.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    rt::Completer<std::optional<QUrl>> chosen;
    // The handlers hold copies of the completer, and the code relies on these copies sharing one
    // result. After a choice this handler completes first, and the destroyed handler then finds
    // the work done; the isCompleted checks keep the second signal from completing it again.
    QObject::connect(dialog, &QFileDialog::urlSelected, dialog, [chosen](const QUrl& u) mutable {
      if (!chosen.isCompleted()) chosen.complete(std::optional<QUrl>(u));
    });
    QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable {
      if (!chosen.isCompleted()) chosen.complete(std::optional<QUrl>());
    });
    // Not modal in a nested loop: the answer comes through the signals.
    dialog->open();
    auto result = chosen.future();
    co_return co_await result;
  };
}

QString appDataDirectory(sc::Ref) { return storage::AppPath::instance().homeDirPath(); }

bool chatAddressAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  if (url.scheme() != QLatin1String("http")) return false;
  const QString host = url.host();
  return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// The joined text is encoded as a whole, which keeps characters of the email out of the key's own
// syntax. A change to the prefix, the separator or the order of the parts makes entries already
// stored unreachable.
QString crispCacheKey(const QString& webid, const QString& email) {
  return QStringLiteral("crisp_chat_state_") + b64u(webid + QLatin1Char('|') + email);
}

// The same scheme with three parts, so another server, token or user gets its own entry.
QString chatwootCacheKey(const QString& baseUrl, const QString& websiteToken, const QString& user) {
  return QStringLiteral("chatwoot_conversation_") + b64u(baseUrl + QLatin1Char('|') + websiteToken + QLatin1Char('|') + user);
}

// Arrays, numbers and other valid JSON are turned away as well, so a caller may look up members
// without checking the type first.
std::optional<Json> chatStateFrom(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  auto j = tryParseJson(text->toStdString());
  if (!j || !j->is_object()) return std::nullopt;
  return j;
}

// Only the part after the last dot counts: "scan.old.PNG" gives "png" and so "image/png". A name
// without a dot has an empty suffix and gets the fallback.
QString chatMimeType(const QString& fileName) {
  static const std::map<QString, QString> types{{"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"png", "image/png"},
                                                {"gif", "image/gif"},   {"webp", "image/webp"},  {"bmp", "image/bmp"},
                                                {"pdf", "application/pdf"}};
  auto it = types.find(QFileInfo(fileName).suffix().toLower());
  return it == types.end() ? QStringLiteral("application/octet-stream") : it->second;
}

// Picker and prefix are taken by value because the coroutine suspends while the dialog is open,
// and references could dangle by then.
QCoro::Task<Json> selectChatFile(ChatFilePicker picker, QString logPrefix) {
  try {
    if (!picker) co_return Json{{"success", false}};
    // These are the same seven extensions that chatMimeType knows. Extend both together, or a
    // newly allowed type reaches the page as "application/octet-stream".
    auto pick = picker(QStringList{"jpg", "jpeg", "png", "gif", "webp", "bmp", "pdf"});
    std::optional<QUrl> chosen = co_await std::move(pick);
    // A cancelled dialog and an address that is not a local file both answer without "error", so
    // the page can tell them from a failed read.
    if (!chosen || !chosen->isLocalFile()) co_return Json{{"success", false}};
    QFile f(chosen->toLocalFile());
    // Only the file name goes into the message, not its path, since the handler below passes this
    // text to the page.
    if (!f.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("cannot read ") + QFileInfo(f).fileName());
    const QByteArray bytes = f.readAll();
    const QString name = QFileInfo(f).fileName();
    // The data uses the standard Base64 alphabet, unlike b64u, because the page decodes it with
    // atob. "fileSize" counts the raw bytes: a 300-byte file has 400 characters of data and a size
    // of 300.
    co_return Json{{"success", true},
                   {"fileName", toStd(name)},
                   {"fileData", bytes.toBase64().toStdString()},
                   {"mimeType", toStd(chatMimeType(name))},
                   {"fileSize", bytes.size()}};
  } catch (...) {
    // The exception becomes a normal answer, so the promise in the page resolves and the script
    // can release its lock.
    const QString why = currentExceptionText();
    commonPrint().log(logPrefix + why, LogLevel::warning);
    co_return Json{{"success", false}, {"error", toStd(why)}};
  }
}

namespace ChatScripts {

// XMLHttpRequest sends of FormData gain the header, and fetch calls with FormData gain credentials
// unless the caller chose a value. The header is set inside send because it is only accepted
// between open and send. The constructor returns a proxy whose methods are bound to the real
// request, as native methods reject a proxy as "this". It must run before page code keeps its own
// reference to either function. The marker is pasted after "window.", so it has to be a valid
// JavaScript identifier.
QString earlyRequestPatch(const QString& marker) {
  return QStringLiteral(R"JS(
(function () {
  if (window.%1) return;
  window.%1 = true;
  var RealXHR = window.XMLHttpRequest;
  if (RealXHR) {
    var Patched = function () {
      var real = new RealXHR();
      var send = real.send;
      real.send = function (body) {
        if (typeof FormData !== 'undefined' && body instanceof FormData) {
          try { real.setRequestHeader('X-Requested-With', 'XMLHttpRequest'); } catch (e) {}
        }
        return send.apply(real, arguments);
      };
      return new Proxy(real, {
        get: function (t, k) { var v = t[k]; return typeof v === 'function' ? v.bind(t) : v; },
        set: function (t, k, v) { t[k] = v; return true; }
      });
    };
    Patched.prototype = RealXHR.prototype;
    window.XMLHttpRequest = Patched;
  }
  var realFetch = window.fetch;
  if (realFetch) {
    window.fetch = function (input, options) {
      if (options && typeof FormData !== 'undefined' && options.body instanceof FormData && options.credentials === undefined) {
        options = Object.assign({}, options, { credentials: 'include' });
      }
      return realFetch.call(this, input, options);
    };
  }
})();
)JS").arg(marker);
}

// Catches three ways to open a file input: a scripted click(), a click on the input, and a click
// on a label with "for". The listeners run in the capture phase and stop the event, so neither the
// native picker nor later handlers see it. "running" allows one selection at a time and is
// released 500 ms after it ends, whether it succeeded or not. Since "files" accepts only a
// FileList, a DataTransfer builds one; the change and input events then tell the page. With
// "ancestors" false the walk ends after the clicked element itself.
QString fileInputInterception(bool ancestors) {
  return QStringLiteral(R"JS(
(function () {
  if (window.__kestrovaFileInputs) return;
  window.__kestrovaFileInputs = true;
  var running = false;
  function isFileInput(el) { return el && el.tagName === 'INPUT' && String(el.type).toLowerCase() === 'file'; }
  function select(input) {
    if (running) return;
    running = true;
    window.kestrova.callHandler('selectFile').then(function (r) {
      if (!r || r.success !== true || !r.fileData) return;
      var raw = atob(r.fileData), bytes = new Uint8Array(raw.length);
      for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
      var file = new File([bytes], r.fileName, { type: r.mimeType, lastModified: Date.now() });
      var list = new DataTransfer();
      list.items.add(file);
      try { input.files = list.files; } catch (e) {
        Object.defineProperty(input, 'files', { value: list.files, writable: false, configurable: true });
      }
      input.dispatchEvent(new Event('change', { bubbles: true }));
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }).catch(function (e) { console.warn('file selection failed:', e); })
      .then(function () { setTimeout(function () { running = false; }, 500); });
  }
  var click = HTMLInputElement.prototype.click;
  HTMLInputElement.prototype.click = function () {
    if (isFileInput(this)) { select(this); return; }
    return click.apply(this, arguments);
  };
  document.addEventListener('click', function (e) {
    var el = e.target;
    while (el && el !== document) {
      if (isFileInput(el)) { e.preventDefault(); e.stopImmediatePropagation(); select(el); return; }
      if (!%1) return;
      el = el.parentElement;
    }
  }, true);
  document.addEventListener('click', function (e) {
    var label = e.target && e.target.closest ? e.target.closest('label[for]') : null;
    if (!label) return;
    var input = document.getElementById(label.getAttribute('for'));
    if (isFileInput(input)) { e.preventDefault(); e.stopImmediatePropagation(); select(input); }
  }, true);
  var style = document.createElement('style');
  style.textContent = 'input[type="file"] { pointer-events: none !important; }';
  (document.head || document.documentElement).appendChild(style);
})();
)JS").arg(ancestors ? QStringLiteral("true") : QStringLiteral("false"));
}

// Keys are lower-cased before the comparison, so "word" must be given in lower case to match. A
// failure while reading entries keeps those gathered so far, but one raised by touching
// window.localStorage itself leaves the function. Both values are filled in by a single arg call,
// so a "%2" inside the word is not replaced in turn.
QString snapshotFunction(const QString& word, bool crispToken) {
  return QStringLiteral(R"JS(
window.kestrovaSnapshot = function () {
  function part(storage) {
    var out = {};
    try {
      for (var i = 0; i < storage.length; i++) {
        var k = storage.key(i);
        if (k && k.toLowerCase().indexOf(%1) !== -1) out[k] = storage.getItem(k) || '';
      }
    } catch (e) {}
    return out;
  }
  var s = { localStorage: part(window.localStorage), sessionStorage: part(window.sessionStorage), updatedAt: Date.now() };
  if (%2) s.crispTokenId = window.CRISP_TOKEN_ID || null;
  return s;
};
)JS").arg(tk::jsStringLiteral(word), crispToken ? QStringLiteral("true") : QStringLiteral("false"));
}

// The text has return statements at its top level, so it must run as a function body, not as a
// plain script. It defines the function itself and therefore does not need snapshotFunction to
// have run before.
QString collection(const QString& word, bool crispToken) {
  return QStringLiteral("try {\n") + snapshotFunction(word, crispToken) + QStringLiteral("return window.kestrovaSnapshot();\n} catch (e) { return null; }");
}

}  // namespace ChatScripts

bool denyChatPermission(const QUrl&, tk::WebPermission) { return false; }

// Stacks the icon, both texts and the two buttons in a centred column, with the description held
// to 420 px. The whole column is one live region, so assistive technology can announce it when it
// replaces the chat.
tk::ViewPtr ChatRuntimeMissingView::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  auto icon = tk::mk<tessel::GlyphIcon>(SupportGlyphs::errorCircle());
  icon->size = 64;
  icon->color = scheme.error;
  tk::TextStyle titleStyle = tessel::AppTextStyles::customOf(ctx, 18, 24, 700);
  titleStyle.color = scheme.error;
  auto title = tk::mk<tk::Text>(l.webView2NotInstalled(), titleStyle);
  title->textAlign = tk::TextAlign::center;
  tk::TextStyle descStyle = tessel::AppTextStyles::customOf(ctx, 14, 21, 400);
  descStyle.color = scheme.onSurfaceVariant;
  auto desc = tk::mk<tk::Text>(l.webView2NotInstalledDesc(), descStyle);
  desc->textAlign = tk::TextAlign::center;
  auto download = tk::mk<tessel::FilledButton>(tk::mk<tk::Text>(l.downloadWebView2()), tk::Fn<void()>([] {
    // The runtime's download page is a setting.
    QUrl page(qEnvironmentVariable("KESTROVA_WEBVIEW_DOWNLOAD_URL", QStringLiteral("https://developer.microsoft.com/microsoft-edge/webview2/")));
    // The setting may hold any text, so only valid http and https addresses are opened; with
    // anything else the press does nothing.
    if (page.isValid() && (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http"))) QDesktopServices::openUrl(page);
  }));
  auto downloadGlyph = tk::mk<tessel::GlyphIcon>(SupportGlyphs::download());
  downloadGlyph->size = 18;
  download->icon = downloadGlyph;
  // A local copy lets the button's closure work without pointing back at this view, which may be
  // gone by the time of the press.
  auto retry = onRetry;
  auto again = tk::mk<tessel::TextButton>(tk::mk<tk::Text>(l.iHaveInstalledRetry()), tk::Fn<void()>([retry] {
    if (retry) retry();
  }));
  auto column = tk::mk<tk::Column>(tk::Views{icon, tk::mk<tk::SizedBox>(0, 16), title, tk::mk<tk::SizedBox>(0, 8),
                                             tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 420, 0, tk::kInfinity}, desc),
                                             tk::mk<tk::SizedBox>(0, 32), download, tk::mk<tk::SizedBox>(0, 16), again});
  column->mainAxisSize = tk::MainAxisSize::min;
  tk::SemanticsConfiguration sc;
  sc.isLiveRegion = true;
  return tk::mk<tk::Center>(tk::mk<tk::Padding>(tk::EdgeInsets::all(24), tk::mk<tk::Semantics>(sc, column)));
}

// Only the message sits in the live region; the retry button is added to the column outside it. An
// empty text falls back to the general loading failure.
tk::ViewPtr ChatErrorView::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  auto icon = tk::mk<tessel::GlyphIcon>(SupportGlyphs::errorCircle());
  icon->size = 48;
  icon->color = scheme.error;
  tk::TextStyle style = tessel::AppTextStyles::customOf(ctx, 14, 21, 400);
  style.color = scheme.error;
  auto message = tk::mk<tk::Text>(text.isEmpty() ? l.loadingFailed() : text, style);
  message->textAlign = tk::TextAlign::center;
  tk::SemanticsConfiguration live;
  live.isLiveRegion = true;
  auto limited = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 420, 0, tk::kInfinity}, message);
  tk::Views kids{icon, tk::mk<tk::SizedBox>(0, 16), tk::mk<tk::Semantics>(live, limited)};
  // Once the automatic restarts are spent the view stays as it is until the page is closed; a
  // negative count is a page's own retry, always offered.
  if (retryCount < kChatAutomaticRetries && onRetry) {
    // The label counts from one: with a limit of 3, a retryCount of 0 shows attempt 1 of 3 and 2
    // shows 3 of 3, while at 3 the button is gone. A count of -1 gives the plain label.
    const QString label = retryCount < 0 ? l.retry() : l.retryWithCount(retryCount + 1, kChatAutomaticRetries);
    auto button = tk::mk<tessel::FilledButton>(tk::mk<tk::Text>(label), onRetry);
    auto glyph = tk::mk<tessel::GlyphIcon>(widgets::AppGlyphs::refresh());
    glyph->size = 18;
    button->icon = glyph;
    kids.push_back(tk::mk<tk::SizedBox>(0, 16));
    kids.push_back(button);
  }
  auto column = tk::mk<tk::Column>(kids);
  column->mainAxisSize = tk::MainAxisSize::min;
  return tk::mk<tk::Center>(tk::mk<tk::Padding>(tk::EdgeInsets::all(24), column));
}

// The white is fixed and does not follow the theme, unlike the colours of the error views above.
tk::ViewPtr chatLoadingCover(std::optional<QString> text) {
  return tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<PageLoadingView>(std::move(text), 16));
}

// Does nothing when no container or dialogs can be reached from the context. The context is used
// only before the coroutine starts; the coroutine gets the dialogs and the address as parameters,
// because captures would die with the lambda while it is still waiting.
void openChatAddressOutside(tk::BuildContext& ctx, const QUrl& url) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
  if (!dialogs) return;
  // One that nothing takes says so.
  auto opening = [](widgets::Dialogs* d, QString address) -> QCoro::Task<> {
    auto open = d->openContentLink(std::move(address));
    // The wait can include the user's answer to a question, so the outcome may come much later.
    // Only "ignored" and "failed" raise the banner; other outcomes stay silent.
    const widgets::LinkOutcome outcome = co_await std::move(open);
    if (outcome == widgets::LinkOutcome::ignored || outcome == widgets::LinkOutcome::failed)
      d->showBanner(currentAppLocalizations().unableToOpenLink(), BannerLevel::error);
  };
  rt::spawn(opening(dialogs, url.toString()), QStringLiteral("chat link"));
}

}  // namespace ks::pages
