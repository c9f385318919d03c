/*
 * Shows the customer service chat in a web view: the remote configuration names one of three
 * services, and openCustomerService() opens its page or answers with a banner. A page asks whether
 * the web engine runs; when the site has loaded, scripts are injected, and the site calls back
 * through named handlers that reveal the chat, pick files or hand over state to keep. That state
 * goes to the chat store and is given back at the next opening. Handlers, timers and coroutines
 * can fire after a page has gone, so they test a weak alive flag before touching its state.
 */
#include "verdane/pages/chat/chat_pages.h"

#include "platform/base/logger.h"
#include "platform/base/text_utils.h"
#include "platform/base/time_text.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/support_client.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/pages/chat/chat_shared.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/small_shared.h"

#include <QDateTime>
#include <QLocale>
#include <QUrlQuery>

namespace ks::pages {

namespace {

using tk::mk;
using tk::ViewPtr;

const AppLocalizations& texts(tk::BuildContext& ctx) { return widgets::AppContextExtension::appLocalizations(ctx); }

sc::Container* containerOf(tk::BuildContext& ctx) { return tk::ProviderScope::containerOf(ctx); }

// The chat caches, or functions that keep nothing.
struct Store {
  ChatStore s;
  std::optional<QString> read(const QString& key) const { return s.read ? s.read(key) : std::nullopt; }
  void write(const QString& key, const QString& value) const {
    if (s.write) s.write(key, value);
  }
};
Store storeOf(sc::Container* c) { return Store{c ? c->read(chatStoreProvider) : ChatStore{}}; }

// The environment variable wins when it holds an address with a host. An unset variable gives an
// empty, invalid address, and a value without a scheme is read as a path with no host, so both end
// at the fallback.
QUrl settingUrl(const char* name, const char* fallback) {
  QUrl u(qEnvironmentVariable(name).trimmed());
  return u.isValid() && !u.host().isEmpty() ? u : QUrl(QString::fromLatin1(fallback));
}

void debugLine(const QString& text) { commonPrint().log(text, LogLevel::debug); }

// The app's version as its package information names it; empty before start-up set it.
QString packageVersionOf(sc::Container* c) {
  // Reading a provider can throw; the version is only extra information for the chat, so a failure
  // becomes an empty text and does not stop the page.
  try {
    GlobalState* g = c ? c->read(globalStateProvider) : nullptr;
    return g && g->hasPackageInfo() ? g->packageInfo().version : QString();
  } catch (...) {
    return {};
  }
}

// The Crisp view's own scheme, served by no handler; declared when the library loads, before any
// page, because the engine learns schemes only with its first page.
const QString kCrispScheme = QStringLiteral("crisp");
// The variable exists for its initialiser, which makes the declaration call. Variables of one
// source file are initialised in the order they are written, so it must stay below kCrispScheme,
// whose value it uses.
[[maybe_unused]] const bool kCrispSchemeDeclared = (tk::declareWebScheme(kCrispScheme), true);

// The Chatwoot and SaleSmartly web views: a phone's page, no sideways scrolling, no zoom, no
// mixed content (no plain-HTTP scripts in the https page); file pages are kept to files.
tk::WebViewSettings customerServiceSettings() {
  const CustomerServiceWebViewSettings s = customerServiceWebViewSettings();
  tk::WebViewSettings out;
  out.mobile = s.preferredContentMode == QLatin1String("mobile");
  out.horizontalScrolling = s.horizontalScrolling;
  out.zoom = s.supportZoom;
  out.userAgent = s.userAgent;
  // Set here and not taken from the shared settings, so it holds whatever those say.
  out.blockMixedContent = true;
  return out;
}

// The handlers the storage-keeping chats share: "persistChatState" stores an object snapshot
// while `open` holds, "selectFile" answers from the file picker.
void addStorageHandlers(tk::WebViewController& c, sc::Container* container, std::function<bool()> open, QString key, QString logPrefix) {
  // The store, key and file picker are copied into the handlers, which therefore do not reach them
  // through the page. The key is fixed at registration.
  Store store = storeOf(container);
  c.addHandler("persistChatState", [store, open, key](Json args) -> QCoro::Task<Json> {
    // The open test comes first, so a page being closed writes nothing more through this handler.
    // Arguments that are not an array starting with an object are ignored, and the previous
    // snapshot stays.
    if (open() && args.is_array() && !args.empty() && args[0].is_object()) store.write(key, jsonText(args[0]));
    co_return Json();
  });
  ChatFilePicker picker = container ? container->read(chatFilePickerProvider) : ChatFilePicker();
  c.addHandler("selectFile", [picker, logPrefix](Json) -> QCoro::Task<Json> {
    // The captures are used before the wait: they belong to the lambda object and not to the
    // coroutine's own frame.
    auto t = selectChatFile(picker, logPrefix);
    co_return co_await std::move(t);
  });
}

// The close step's last snapshot: asked for on the still-living page, which the task keeps until
// it answers; stored when it is an object. Failures change nothing.
QCoro::Task<> persistLast(std::shared_ptr<tk::WebViewController> c, Store store, QString key, QString word, bool crispToken) {
  // The arguments are taken by value, so the task owns the controller, store and key and needs
  // nothing from the state that started it. The snapshot comes back as the script's result, which
  // is why the page's handlers may be removed meanwhile.
  try {
    auto run = c->runScript(ChatScripts::collection(word, crispToken));
    Json state = co_await run;
    if (state.is_object()) store.write(key, jsonText(state));
  } catch (...) {
  }
}

// Asks the engine whether it runs and keeps the answer in `available`.
template <class S>
QCoro::Task<> checkRuntime(S* state, std::weak_ptr<bool> alive, tk::WebPlatform* platform) {
  // The platform is used only before the wait; afterwards the state is reached again only once the
  // flag has shown that it still exists.
  auto asked = platform->available();
  const bool ok = co_await asked;
  // The flag expires when the state is destroyed, and `closed` covers the time between dispose()
  // and that moment. The order is needed, since reading `closed` goes through the state pointer.
  if (alive.expired() || state->closed) co_return;
  state->setState([&] { state->available = ok; });
}

// The view's layers by load state: the web view (not in error), the loading cover, the error view.
// The web view is one node for assistive tools, named after the chat.
ViewPtr labelledWeb(tk::BuildContext& ctx, ViewPtr web) {
  tk::SemanticsConfiguration sc;
  // The boundary keeps the label on a node of its own and does not merge it into the surroundings.
  sc.isSemanticBoundary = true;
  sc.label = texts(ctx).onlineCustomerService();
  return mk<tk::Semantics>(sc, std::move(web));
}

ViewPtr chatLayers(ViewPtr web, bool loading, bool error, ViewPtr errorView) {
  // In an error the web argument is not looked at, so callers may pass an empty view. Leaving the
  // web view out of the tree also means that a later retry puts in a new one.
  if (error) return errorView;
  tk::Views kids{tk::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0}, web)};
  // The cover is added after the web view and so lies on top of it. The page keeps loading
  // underneath and is in place when the cover goes.
  if (loading) kids.push_back(tk::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0}, chatLoadingCover()));
  return mk<tk::Stack>(kids);
}

// Clear of the floating app bar and its scrim (the web page is hidden while anything covers it), on white.
ViewPtr chatPage(tk::BuildContext& ctx, ViewPtr content, std::optional<double> maxWidth = {}) {
  // Only the width is limited. The lower bounds are 0, so a window narrower than maxWidth still
  // gets the content at its own width.
  if (maxWidth) content = mk<tk::Center>(mk<tk::ConstrainedBox>(tk::BoxConstraints(0, *maxWidth, 0, tk::kInfinity), content));
  return mk<widgets::PageFrame>(mk<tk::Padding>(tk::EdgeInsets::only(0, tessel::BuildContextExtension::appBarClearInset(ctx), 0, 0), content),
                                tk::colors::white);
}

// What the three chat pages share: the engine asked once when the page first attaches, the view
// for a missing engine with its retry, and the flags that stop late answers. The platform is the
// scope's; the alive flag is shared with running work.
template <class V>
class ChatPageState : public tk::State<V> {
 public:
  // This flag and the next are public because checkRuntime(), a free function, reads and sets
  // them.
  bool closed = false;
  // Taken as true until the engine has answered, so the page starts at once and the missing-engine
  // view appears only after a negative answer.
  bool available = true;

 protected:
  explicit ChatPageState(QString runtimeCheck) : runtimeCheck_(std::move(runtimeCheck)) {}
  // Takes the scope's platform and asks whether its engine runs; true only the first time.
  bool attachPlatform() {
    // Dependencies can change more than once during a page's life; the stored pointer marks that
    // the first-time work is done, and callers use the result to skip theirs.
    if (platform_) return false;
    platform_ = &tk::WebPlatformScope::of(this->context());
    rt::spawn(checkRuntime(this, alive_, platform_), runtimeCheck_);
    return true;
  }
  // Called from dispose() by the derived pages, before they release anything, so that callbacks
  // arriving during the clean-up already see the page as closed.
  void markClosed() {
    closed = true;
    *alive_ = false;
  }
  // Forgets the engine's answer and asks again.
  ViewPtr runtimeMissingView() {
    return mk<ChatRuntimeMissingView>(tk::Fn<void()>([this] {
      platform_->forgetAvailability();
      rt::spawn(checkRuntime(this, alive_, platform_), runtimeCheck_);
    }));
  }

  // Belongs to the scope and is not freed here. It must be set before runtimeMissingView() can be
  // pressed, which holds because `available` turns false only after attachPlatform() has asked.
  tk::WebPlatform* platform_ = nullptr;
  // The state holds the one lasting strong reference and hands out weak ones, so for callbacks
  // expired() means that the state has been destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 private:
  QString runtimeCheck_;
};

// ---------------------------------------------------------------------------------------------
// Crisp

enum class LoadState { initial, loading, loaded, error };

// The chat itself, once the website id is known. The state reads these values through view() while
// it builds the setup script and the cache key.
class CrispChatView : public tk::StatefulView {
 public:
  CrispChatView(QString webid, QString name, QString email, Json sessionData)
      : webid(std::move(webid)), name(std::move(name)), email(std::move(email)), sessionData(std::move(sessionData)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString webid, name, email;
  Json sessionData;
};

// Runs one chat from load to close. startUp() reads the cache, the load-stop event leads to
// pageLoaded(), which injects the setup script, and the page's own onLoad call then lifts the
// cover. An error takes the web view away; a timer or the button brings in a new one.
class CrispChatViewState : public tk::State<CrispChatView> {
 public:
  void didChangeDependencies() override {
    // The container doubles as the mark that the start has been made; later dependency changes
    // must not restart the chat.
    if (container_) return;
    container_ = containerOf(context());
    startUp();
  }
  void dispose() override {
    // Set before the clean-up, so a snapshot sent by the page from now on is refused and the one
    // asked for below is the last to be written.
    closed_ = true;
    *alive_ = false;
    // A retry due later would otherwise start a chat that nobody shows.
    retry_.cancel();
    // The last snapshot is asked for while the page still lives; the task keeps it until it answers.
    if (controller_) {
      rt::spawn(persistLast(controller_, storeOf(container_), cacheKey(), QStringLiteral("crisp"), true), QStringLiteral("crisp close"));
      removeHandlers(*controller_);
      // Drops this state's reference only; persistLast() still holds its own until the page has
      // answered.
      controller_.reset();
    }
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    const bool error = state_ == LoadState::error;
    ViewPtr web;
    if (!error) web = webView();
    auto errorView = mk<ChatErrorView>(errorText_.value_or(QString()), retryCount_, tk::Fn<void()>([this] { retryPressed(); }));
    // The state before the first start counts as loading too, so there is no frame with an
    // uncovered blank page.
    return chatPage(ctx, chatLayers(labelledWeb(ctx, web), state_ == LoadState::loading || state_ == LoadState::initial, error, errorView), 559);
  }

  // Depends on both website and email, so the callers of this method agree on the entry to read
  // and write.
  QString cacheKey() const { return crispCacheKey(view().webid, view().email); }

 private:
  ViewPtr webView() {
    tk::WebViewConfig config;
    config.url = settingUrl("KESTROVA_CRISP_EMBED_URL", "https://go.crisp.chat/chat/embed/");
    config.settings.mobile = true;
    config.settings.horizontalScrolling = false;
    config.settings.blockMixedContent = true;
    // Names the scheme that was declared when the library loaded; both must use the same constant.
    config.settings.customSchemes = {kCrispScheme};
    config.initialScripts = {ChatScripts::earlyRequestPatch(QStringLiteral("_crispXhrPatched"))};
    // The events keep a raw pointer to the state beside this weak flag. Each one that uses the
    // pointer tests the flag first, since the web view may still report after the state has gone.
    std::weak_ptr<bool> alive = alive_;
    tk::WebViewEvents events;
    events.onLoadStop = [this, alive](const QUrl&) {
      if (!alive.expired()) rt::spawn(pageLoaded(alive), QStringLiteral("crisp load"));
    };
    events.onError = [this, alive](const tk::WebLoadError& e) {
      // A frame inside the page may fail, for example one embedded image frame, without costing
      // the user the chat; only a failed main frame leads to the error view.
      if (alive.expired() || !e.mainFrame) return;
      handleError(QStringLiteral("加载错误 (") + e.type + QStringLiteral("): ") + e.description);
    };
    events.onConsole = [](const QString& level, const QString& m) { debugLine(QStringLiteral("🌐 WebView Console [") + level + QStringLiteral("]: ") + m); };
    events.onPermission = denyChatPermission;
    events.onOpenOutside = [this, alive](const QUrl& u) {
      if (!alive.expired()) openChatAddressOutside(context(), u);
    };
    // An address that is not allowed never reaches the web view. The error view gets the retry
    // count at its limit and an empty callback, because trying the same address again could change
    // nothing.
    if (!chatAddressAllowed(config.url)) return mk<ChatErrorView>(texts(context()).loadingFailed(), kChatAutomaticRetries, tk::Fn<void()>());
    return mk<tk::WebView>(config, events, [this, alive](std::shared_ptr<tk::WebViewController> c) {
      if (alive.expired()) return;
      controller_ = std::move(c);
      // Handlers belong to a controller, so they are registered again for each new web view, as
      // after a retry.
      registerHandlers(*controller_);
    });
  }

  void removeHandlers(tk::WebViewController& c) {
    // The list must name what registerHandlers() adds, including the two from
    // addStorageHandlers(); a name left out here would stay on the controller after closing.
    for (const char* n : {"UploadInfo", "onLoad", "onAgentMessage", "persistChatState", "selectFile"}) c.removeHandler(QString::fromLatin1(n));
  }

  void registerHandlers(tk::WebViewController& c) {
    // Clearing first makes registration repeatable on the same controller, with one handler for
    // each name.
    removeHandlers(c);
    std::weak_ptr<bool> alive = alive_;
    c.addHandler("UploadInfo", [this, alive](Json) -> QCoro::Task<Json> {
      if (alive.expired()) co_return Json();
      Json info{{"webid", toStd(view().webid)}, {"name", toStd(view().name)}, {"email", toStd(view().email)}, {"session_data", view().sessionData}};
      // The answer is a string that contains JSON, not an object, so the page has to parse it.
      co_return Json(toStd(jsonText(info)));
    });
    c.addHandler("onLoad", [this, alive](Json) -> QCoro::Task<Json> {
      // This is what lifts the cover after a fresh setup. The call comes from inside the page at
      // the end of setupCrisp(), when the client script has loaded.
      if (!alive.expired() && !closed_ && mounted()) setState([&] { state_ = LoadState::loaded; });
      co_return Json();
    });
    c.addHandler("onAgentMessage", [](Json) -> QCoro::Task<Json> { co_return Json(); });
    // The lambda is asked at each message, so the handlers follow the state's closing and do not
    // rely on being removed in time.
    addStorageHandlers(c, container_, [this, alive] { return !alive.expired() && !closed_; }, cacheKey(), QStringLiteral("文件选择错误: "));
  }


  void startUp() {
    // Lets one start through at a time. The ways that lead to a restart, handleError() and
    // retryPressed(), lower started_ first, or this line would turn them away.
    if (closed_ || started_) return;
    setState([&] {
      state_ = LoadState::loading;
      errorText_.reset();
    });
    // Read again at each start, so a restart gets the snapshots that the failed run managed to
    // save.
    cached_ = chatStateFrom(storeOf(container_).read(cacheKey()));
    started_ = true;
  }

  // Runs at each load stop. The probe tells whether this document was already set up: if so the
  // cover just goes, while a newly loaded document has lost the flag and is set up again.
  QCoro::Task<> pageLoaded(std::weak_ptr<bool> alive) {
    if (closed_ || !mounted() || !controller_) co_return;
    // Own reference to the controller, because dispose() resets the member and may do so during
    // either wait.
    auto controller = controller_;
    try {
      auto probe = controller->runScript(QStringLiteral("return window.crispInitialized || false;"));
      const Json ready = co_await probe;
      if (alive.expired() || closed_) co_return;
      // Setting up twice would add a second timer and second listeners to the same page.
      if (ready == Json(true)) {
        setState([&] { state_ = LoadState::loaded; });
        co_return;
      }
      // The chat starts inside the page; a start that fails there stays there (the cover stays).
      auto setup = controller->runScript(setupScript());
      // The result says only whether the bridge object exists. The injected function runs on its
      // own and is not waited for, so this line does not yet mean that the chat has started; that
      // news comes through onLoad.
      const Json bridge = co_await setup;
      debugLine(QStringLiteral("crisp: the chat script was injected"));
      debugLine(QStringLiteral("crisp: the host bridge is ") + (bridge == Json(true) ? QStringLiteral("present") : QStringLiteral("missing")));
    } catch (...) {
      const QString why = currentExceptionText();
      // A thrown script error gets here, including one after closing. The flag protects the member
      // call, and handleError() itself checks closed_.
      if (!alive.expired()) handleError(QStringLiteral("加载失败: ") + why);
    }
  }

  // Order inside the script counts. Stored entries and the session token are put back before the
  // client script is added to the page, so the client finds its earlier session when it starts;
  // user data is queued after it has loaded. Only entries whose key contains "crisp" and whose
  // value is a string are restored. From then on a snapshot is sent after each message, every 10
  // seconds, when the page is hidden and before it unloads.
  QString setupScript() const {
    const QUrl loader = settingUrl("KESTROVA_CRISP_LOADER_URL", "https://client.crisp.chat/l.js");
    // The values go into the script as a JSON object, which is also valid script source, so quotes
    // in a name need no further care. Without a cache an empty object is passed and the restore
    // loops find nothing to do.
    Json data{{"webid", toStd(view().webid)}, {"name", toStd(view().name)}, {"email", toStd(view().email)},
              {"session_data", view().sessionData}, {"state_cache", cached_.value_or(Json::object())}};
    // The runtime options stand first, ahead of the client that reads them. The call to arg()
    // belongs to the last literal only and fills its three places in one pass, so a percent sign
    // and digit inside the user's data is not taken for a place.
    return QStringLiteral("window.CRISP_RUNTIME_CONFIG = { lock_maximized: true, cross_origin_cookies: true };\n") +
           ChatScripts::snapshotFunction(QStringLiteral("crisp"), true) +
           QStringLiteral(R"JS(
function kestrovaStore() {
  try { if (window.kestrova) window.kestrova.callHandler('persistChatState', window.kestrovaSnapshot()).catch(function () {}); } catch (e) {}
}
async function setupCrisp(data) {
  if (window.crispInitialized) return true;
  try {
    try {
      var cache = data.state_cache || {};
      if (typeof cache.crispTokenId === 'string' && cache.crispTokenId) window.CRISP_TOKEN_ID = cache.crispTokenId;
      [['localStorage', window.localStorage], ['sessionStorage', window.sessionStorage]].forEach(function (p) {
        var entries = cache[p[0]] || {};
        Object.keys(entries).forEach(function (k) {
          if (k.toLowerCase().indexOf('crisp') !== -1 && typeof entries[k] === 'string') p[1].setItem(k, entries[k]);
        });
      });
    } catch (e) { console.warn('Restore crisp cache failed:', e); }
    window.$crisp = [];
    window.CRISP_WEBSITE_ID = data.webid;
    await new Promise(function (resolve, reject) {
      var s = document.createElement('script');
      s.src = %1;
      s.async = true;
      s.onload = resolve;
      s.onerror = function () { reject(new Error('the chat client did not load')); };
      document.head.appendChild(s);
    });
    if (data.email) $crisp.push(['set', 'user:email', [data.email]]);
    if (data.name) $crisp.push(['set', 'user:nickname', [data.name]]);
    var pairs = Object.keys(data.session_data || {}).map(function (k) { return [k, data.session_data[k]]; });
    if (pairs.length) $crisp.push(['set', 'session:data', [pairs]]);
    $crisp.push(['on', 'message:received', function (m) {
      try { if (m && m.content) window.kestrova.callHandler('onAgentMessage', String(m.content)).catch(function () {}); } catch (e) {}
      kestrovaStore();
    }]);
    setInterval(kestrovaStore, 10000);
    document.addEventListener('visibilitychange', function () { if (document.hidden) kestrovaStore(); });
    window.addEventListener('beforeunload', kestrovaStore);
    window.crispInitialized = true;
    window.kestrova.callHandler('onLoad').catch(function () {});
    kestrovaStore();
    return true;
  } catch (e) {
    console.error('Crisp initialization error:', e);
    return false;
  }
}
(async function () {
  if (!(await setupCrisp(%2))) throw new Error('Crisp initialization failed');
  setTimeout(function () {
%3
  }, 1000);
})();
return typeof window.kestrova !== 'undefined';
)JS")
               .arg(tk::jsStringLiteral(loader.toString(QUrl::FullyEncoded)), jsonText(data), ChatScripts::fileInputInterception(false));
  }

  // Goes to the error view and plans the next automatic try. With no try used so far the count
  // becomes 1 and the delay is the one for 1; when the limit is reached no timer is set and the
  // button remains as the way on.
  void handleError(const QString& message) {
    if (closed_ || !mounted()) return;
    // Two errors in a row must leave one planned restart, not two.
    retry_.cancel();
    setState([&] {
      state_ = LoadState::error;
      errorText_ = message;
      // Without this the restart would be stopped at the top of startUp().
      started_ = false;
    });
    if (retryCount_ < kChatAutomaticRetries) {
      ++retryCount_;
      std::weak_ptr<bool> alive = alive_;
      retry_ = rt::Timer::once(chatRetryDelay(retryCount_), [this, alive] {
        if (alive.expired() || closed_ || !mounted()) return;
        startUp();
      });
    }
  }

  void retryPressed() {
    if (closed_) return;
    retry_.cancel();
    // A press by hand gives the automatic tries back in full; no other place sets this count to
    // zero.
    retryCount_ = 0;
    setState([&] {
      errorText_.reset();
      state_ = LoadState::loading;
      started_ = false;
    });
    startUp();
  }

  sc::Container* container_ = nullptr;
  LoadState state_ = LoadState::initial;
  // Set by handleError() and cleared at a start; the error view shows an empty text in its
  // absence.
  std::optional<QString> errorText_;
  int retryCount_ = 0;
  bool started_ = false;
  bool closed_ = false;
  rt::Timer retry_;
  // The last stored snapshot, or nothing when none could be read. It is passed into the page by
  // setupScript().
  std::optional<Json> cached_;
  // Shared, because pageLoaded() and the closing snapshot need the page for longer than this state
  // may hold it.
  std::shared_ptr<tk::WebViewController> controller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> CrispChatView::createState() const { return std::make_unique<CrispChatViewState>(); }

// Finds the website id and then hands over to CrispChatView. Until there is an id it shows the
// loading view, or the reason for the failure with a retry.
class CrispPageState : public ChatPageState<CrispChatPage> {
 public:
  CrispPageState() : ChatPageState(QStringLiteral("crisp runtime")) {}
  void didChangeDependencies() override {
    // The id is looked up once per page; a later dependency change does not repeat the lookup.
    if (!attachPlatform()) return;
    rt::spawn(resolveId(alive_), QStringLiteral("crisp id"));
  }
  void dispose() override { markClosed(); }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = texts(ctx);
    if (!available) return runtimeMissingView();
    if (error_) {
      const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
      tk::TextStyle style = tessel::AppTextStyles::customOf(ctx, 14, 21, 400);
      style.color = scheme.error;
      auto text = mk<tk::Text>(*error_, style);
      text->textAlign = tk::TextAlign::center;
      auto retry = mk<tessel::FilledButton>(mk<tk::Text>(l.retry()), tk::Fn<void()>([this] {
        rt::spawn(resolveId(alive_), QStringLiteral("crisp id"));
      }));
      auto column = mk<tk::Column>(tk::Views{text, mk<tk::SizedBox>(0, 16), retry});
      column->mainAxisSize = tk::MainAxisSize::min;
      return mk<tk::Center>(mk<tk::Padding>(tk::EdgeInsets::all(24), column));
    }
    if (!websiteId_) return mk<PageLoadingView>();
    const std::optional<UserInfo>& user = view().user;
    // A signed-in user's email serves as the name too; without a user the chat gets a general word
    // and an empty email, which the setup script leaves out.
    const QString name = user ? user->email : l.user();
    const QString email = user ? user->email : QString();
    Json session = crispSessionData(view().subscription, packageVersionOf(containerOf(ctx)), l.noExpired());
    // The id is the key, so another id gives a new view state with its own cache key and web view,
    // instead of the old state with changed values.
    return tk::keyed(std::make_shared<tk::ValueKey<QString>>(*websiteId_), mk<CrispChatView>(*websiteId_, name, email, session));
  }

 private:
  // Takes the id from the configuration already at hand, and asks the panel only when that one is
  // blank. No panel, or an answer without an id, ends in the same exception, so each failure is
  // reported in one place below.
  QCoro::Task<> resolveId(std::weak_ptr<bool> alive) {
    sc::Container* c = containerOf(context());
    const AppLocalizations& l = texts(context());
    try {
      auto current = [c]() -> QString {
        std::optional<RemoteConfig> config = c ? c->read(remoteConfigProvider) : std::nullopt;
        return config ? config->crisp.trimmed() : QString();
      };
      QString id = current();
      // The id was trimmed, so a value of blanks counts as missing and leads to the fetch.
      if (id.isEmpty()) {
        // The fetch's own failure is what the page shows.
        AccountPanel* panel = c ? c->read(accountPanelProvider) : nullptr;
        RemoteConfig fetched;
        if (panel) {
          auto fetch = panel->fetchRemoteConfig();
          fetched = co_await std::move(fetch);
        }
        if (alive.expired()) co_return;
        id = fetched.crisp.trimmed();
        if (id.isEmpty()) throw StateError(l.noFoundSubscription());
      }
      // Tested even on the way without a wait; setState must not run on a closed page.
      if (alive.expired() || closed) co_return;
      setState([&] {
        websiteId_ = id;
        // An error from an earlier try is cleared together with setting the id, since build()
        // looks at the error first.
        error_.reset();
      });
    } catch (...) {
      // The text is made before the flag is tested, which is fine as it uses nothing from the
      // state.
      const QString why = withoutExceptionPrefix(currentExceptionText());
      if (alive.expired() || closed) co_return;
      setState([&] { error_ = l.loadingFailed() + QStringLiteral(": ") + why; });
    }
  }

  std::optional<QString> websiteId_;
  std::optional<QString> error_;
};

// ---------------------------------------------------------------------------------------------
// Chatwoot

QString chatwootUser(const std::optional<UserInfo>& user) {
  // The word used here becomes part of the cache key. A missing user and a user with an empty
  // email share it, so both find the same conversation.
  return user && !user->email.isEmpty() ? user->email : QStringLiteral("anonymous");
}

// The embedded widget. It reports to the page around it through two callbacks: onLoaded when the
// cover may go, onError when its own reloads are used up.
class ChatwootChatView : public tk::StatefulView {
 public:
  ChatwootChatView(QString baseUrl, QString token, std::optional<UserInfo> user, Json attributes, QString locale,
                   std::function<void()> onLoaded, std::function<void(QString)> onError)
      : baseUrl(std::move(baseUrl)), token(std::move(token)), user(std::move(user)), attributes(std::move(attributes)),
        locale(std::move(locale)), onLoaded(std::move(onLoaded)), onError(std::move(onError)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString baseUrl, token;
  std::optional<UserInfo> user;
  Json attributes;
  QString locale;
  std::function<void()> onLoaded;
  std::function<void(QString)> onError;
};

// Keeps one conversation going by its token. The token is restored before the web view is built
// and goes into the address; later it is picked up from the address, from the widget's messages or
// from the page's storage, and storeToken() saves it each time.
class ChatwootChatViewState : public tk::State<ChatwootChatView> {
 public:
  void didChangeDependencies() override {
    if (container_) return;
    container_ = containerOf(context());
    restoreToken();
    tk::WebPlatform& platform = tk::WebPlatformScope::of(context());
    const QString dir = container_ ? container_->read(chatDataDirProvider) : QString();
    // Gives this chat a browser data folder of its own. With no data directory the pointer stays
    // empty and the configuration names no environment.
    if (!dir.isEmpty()) environment_ = platform.environment(dir + QStringLiteral("/chatwoot_webview2"));
  }
  void dispose() override {
    // No last snapshot is needed here, unlike in the other two chats, because a token is written
    // to the store as soon as it is seen.
    closed_ = true;
    *alive_ = false;
    secondSearch_.cancel();
    reload_.cancel();
    if (controller_) controller_->removeHandler(QStringLiteral("persistConversationToken"));
    controller_.reset();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    // The token is part of the address, so the web view must not be built before the store has
    // been asked.
    if (!tokenRestored_) return mk<PageLoadingView>();
    tk::WebViewConfig config;
    config.url = address();
    config.settings = customerServiceSettings();
    config.environment = environment_;
    // A receiver that does nothing, so the widget can post before the bridge is there.
    // bridgeScript() puts the real one in its place after loading.
    config.initialScripts = {QStringLiteral("window.ReactNativeWebView = window.ReactNativeWebView || { postMessage: function () {} };")};
    std::weak_ptr<bool> alive = alive_;
    tk::WebViewEvents events;
    events.onLoadStop = [this, alive](const QUrl&) {
      if (!alive.expired()) rt::spawn(pageLoaded(alive), QStringLiteral("chatwoot load"));
    };
    events.onUrlChanged = [this, alive](const QUrl& u) {
      if (alive.expired()) return;
      // The widget may carry the conversation in its own address; an address without it changes
      // nothing, so a known token is never replaced by an empty one.
      const QString t = QUrlQuery(u).queryItemValue(QStringLiteral("cw_conversation"), QUrl::FullyDecoded);
      if (!t.isEmpty()) storeToken(t);
    };
    events.onError = [this, alive](const tk::WebLoadError& e) {
      if (!alive.expired()) loadError(e);
    };
    events.onConsole = [](const QString&, const QString& m) { debugLine(QStringLiteral("Chatwoot: ") + m); };
    events.onPermission = denyChatPermission;
    events.onOpenOutside = [this, alive](const QUrl& u) {
      if (!alive.expired()) openChatAddressOutside(context(), u);
    };
    return chatPage(ctx, labelledWeb(ctx, mk<tk::WebView>(config, events, [this, alive](std::shared_ptr<tk::WebViewController> c) {
      if (alive.expired()) return;
      controller_ = std::move(c);
      controller_->addHandler(QStringLiteral("persistConversationToken"), [this, alive](Json args) -> QCoro::Task<Json> {
        if (!alive.expired() && args.is_array() && !args.empty()) {
          // A string is taken as it is and null counts as empty and is dropped. Another kind is
          // kept as its JSON text, so the number 42 becomes "42".
          const QString t = args[0].is_string() ? toQ(args[0].get<std::string>()) : (args[0].is_null() ? QString() : jsonText(args[0]));
          if (!t.isEmpty()) storeToken(t);
        }
        co_return Json();
      });
    })));
  }

  // The widget's address with site token, locale and, when known, the conversation. The values are
  // encoded beforehand because QUrlQuery reads a percent sequence in its input as an escape and
  // leaves a plus sign as it is.
  QUrl address() const {
    QUrl url(view().baseUrl + QStringLiteral("/widget"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("website_token"), QString::fromUtf8(QUrl::toPercentEncoding(view().token)));
    q.addQueryItem(QStringLiteral("locale"), QString::fromUtf8(QUrl::toPercentEncoding(view().locale)));
    if (token_ && !token_->isEmpty()) q.addQueryItem(QStringLiteral("cw_conversation"), QString::fromUtf8(QUrl::toPercentEncoding(*token_)));
    url.setQuery(q);
    return url;
  }

 private:
  QString keyFor(const QString& user) const { return chatwootCacheKey(view().baseUrl, view().token, user); }

  void restoreToken() {
    const Store store = storeOf(container_);
    // First the entry of the present user. The anonymous entry is only a fallback for someone
    // signed in; the token found there moves to the user's own key when storeToken() next runs.
    std::optional<QString> t = store.read(keyFor(chatwootUser(view().user)));
    // A conversation begun before signing in goes on after it.
    if ((!t || t->isEmpty()) && view().user && !view().user->email.isEmpty()) t = store.read(keyFor(QStringLiteral("anonymous")));
    if (t && !t->isEmpty()) token_ = *t;
    // Set even when nothing was found: it says that the store was asked, not that there is a
    // token.
    tokenRestored_ = true;
  }

  void storeToken(const QString& t) {
    // Changed without setState, so a token that arrives does not rebuild the running chat; the
    // next build simply finds it in address().
    token_ = t;
    storeOf(container_).write(keyFor(chatwootUser(view().user)), t);
  }

  // One postMessage line for each thing the widget should know, in the prefixed form that the
  // widget expects. The JSON is quoted a second time as a script string, since the line itself is
  // source text. The locale is always sent; the user only with an email, whose part before the @
  // serves as name; attributes only when there are some.
  QString userScript() const {
    QStringList lines;
    auto post = [&](const Json& m) {
      lines << QStringLiteral("window.postMessage(%1, '*');").arg(tk::jsStringLiteral(QStringLiteral("chatwoot-widget:") + jsonText(m)));
    };
    const std::optional<UserInfo>& u = view().user;
    if (u && !u->email.isEmpty())
      post(Json{{"event", "set-user"}, {"identifier", toStd(u->email)},
                {"user", {{"name", toStd(u->email.section(QLatin1Char('@'), 0, 0))}, {"email", toStd(u->email)}}}});
    post(Json{{"event", "set-locale"}, {"locale", toStd(view().locale)}});
    if (view().attributes.is_object() && !view().attributes.empty()) post(Json{{"event", "set-custom-attributes"}, {"customAttributes", view().attributes}});
    return lines.join(QLatin1Char('\n'));
  }

  QString bridgeScript() const {
    return chatwootBridgeScript(chatwootWidgetOrigin(view().baseUrl), userScript());
  }

  // Looks for the token from the most direct place to the vaguest: address, cookie, two known
  // storage keys, then each storage key containing "conversation". pick() trims and accepts 8 to
  // 512 characters, so "abc" is passed over and the search goes on. Each place has its own try, so
  // blocked cookies or storage do not end the search.
  static QString tokenSearchScript() {
    return QStringLiteral(R"JS(
function pick(v) { if (typeof v !== 'string') return null; v = v.trim(); return v.length >= 8 && v.length <= 512 ? v : null; }
var found = null;
try { found = pick(new URLSearchParams(location.search).get('cw_conversation')); } catch (e) {}
if (!found) try {
  document.cookie.split(';').forEach(function (c) {
    var i = c.indexOf('=');
    if (!found && i > 0 && c.slice(0, i).trim() === 'cw_conversation') found = pick(decodeURIComponent(c.slice(i + 1)));
  });
} catch (e) {}
if (!found) try {
  found = pick(localStorage.getItem('cw_conversation')) || pick(localStorage.getItem('chatwoot_conversation'));
  for (var i = 0; !found && i < localStorage.length; i++) {
    var k = localStorage.key(i);
    if (k && k.indexOf('conversation') !== -1) found = pick(localStorage.getItem(k));
  }
} catch (e) {}
if (found && window.kestrova) await window.kestrova.callHandler('persistConversationToken', found);
return found;
)JS");
  }

  // Installs the bridge first and searches afterwards. The bridge hears tokens the widget
  // announces, the search finds those it has already stored.
  QCoro::Task<> pageLoaded(std::weak_ptr<bool> alive) {
    auto controller = controller_;
    try {
      if (controller && !closed_ && mounted()) {
        auto bridge = controller->runScript(bridgeScript());
        co_await bridge;
        if (alive.expired()) co_return;
        auto search = controller->runScript(tokenSearchScript());
        co_await search;
        if (alive.expired()) co_return;
        // A token that the widget writes shortly after loading is missed by the first search; this
        // one looks again 1200 ms later. dispose() cancels it.
        secondSearch_ = rt::Timer::once(1200, [this, alive, controller] {
          if (alive.expired() || closed_ || !mounted()) return;
          controller->runScript(tokenSearchScript());
        });
      }
    } catch (...) {
      // The widget works without the bridge, so the failure is only logged and the code goes on to
      // report the page as loaded.
      debugLine(QStringLiteral("Chatwoot 桥注入失败: ") + currentExceptionText());
    }
    // Reached after success and after a failed injection alike; otherwise the outer page's cover
    // would stay over a usable chat.
    if (!alive.expired() && !closed_ && mounted() && view().onLoaded) view().onLoaded();
  }

  // Retries by reloading the same web view, while the outer page still shows what it had. After
  // the allowed number of reloads the next error is passed on, and the outer page replaces this
  // view.
  void loadError(const tk::WebLoadError& e) {
    if (closed_ || !mounted() || !e.mainFrame) return;
    if (loadErrors_ >= kChatAutomaticRetries) {
      if (view().onError) view().onError(texts(context()).loadingFailed() + QStringLiteral(": ") + e.description);
      return;
    }
    ++loadErrors_;
    std::weak_ptr<bool> alive = alive_;
    reload_ = rt::Timer::once(chatRetryDelay(loadErrors_), [this, alive] {
      if (alive.expired() || closed_ || !mounted()) return;
      if (controller_) controller_->reload();
    });
  }

  sc::Container* container_ = nullptr;
  bool closed_ = false;
  bool tokenRestored_ = false;
  std::optional<QString> token_;
  std::shared_ptr<tk::WebEnvironment> environment_;
  // Counts for the life of this state. A retry from the outer page builds a new state, which
  // begins again at 0.
  int loadErrors_ = 0;
  rt::Timer secondSearch_, reload_;
  std::shared_ptr<tk::WebViewController> controller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> ChatwootChatView::createState() const { return std::make_unique<ChatwootChatViewState>(); }

// Amounts are kept in hundredths: 1999 becomes 19.99 and 500 becomes 5.00, with the symbol in
// front.
QString money(const QString& symbol, int64_t cents) { return symbol + QString::number(double(cents) / 100.0, 'f', 2); }

// Surrounds the widget with cover, error view and retry, and collects the account data that goes
// along. The loading itself is left to ChatwootChatView.
class ChatwootPageState : public ChatPageState<ChatwootChatPage> {
 public:
  ChatwootPageState() : ChatPageState(QStringLiteral("chatwoot runtime")) {}
  void didChangeDependencies() override {
    if (!attachPlatform()) return;
  }
  void dispose() override { markClosed(); }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = texts(ctx);
    if (!available) return runtimeMissingView();
    if (error_) {
      return mk<ChatErrorView>(*error_, -1, tk::Fn<void()>([this] {
        setState([&] {
          error_.reset();
          cover_ = true;
          // A new generation changes the key below, so the framework makes a new state: the token
          // is read again and the reload count starts afresh.
          ++generation_;
        });
      }));
    }
    // The callbacks are held by the inner view and can be called from its late events, so they
    // test the page's flag before using the page.
    std::weak_ptr<bool> alive = alive_;
    auto chat = mk<ChatwootChatView>(
        view().baseUrl, view().websiteToken, view().user, attributes(ctx), chatwootLocaleNow(),
        [this, alive] {
          if (!alive.expired() && !closed) setState([&] { cover_ = false; });
        },
        [this, alive](QString e) {
          if (!alive.expired() && !closed) setState([&] {
            cover_ = false;
            error_ = e;
          });
        });
    ViewPtr keyed = tk::keyed(std::make_shared<tk::ValueKey<int>>(generation_), chat);
    tk::Views kids{tk::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0}, keyed)};
    // Added last and so on top of the widget, until onLoaded or onError lowers cover_.
    if (cover_) kids.push_back(tk::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0}, chatLoadingCover(l.loading())));
    return mk<tk::Stack>(kids);
  }

 private:
  // What the support staff see beside the chat. Without user and subscription the object stays
  // empty, and userScript() then sends no attributes at all.
  Json attributes(tk::BuildContext& ctx) const {
    const AppLocalizations& l = texts(ctx);
    Json a = Json::object();
    sc::Container* c = containerOf(ctx);
    QString symbol = kDefaultCurrencySymbol;
    if (c) {
      try {
        // A failed read leaves the default symbol; a missing currency must not keep the chat from
        // opening.
        symbol = c->read(currencySymbolProvider);
      } catch (...) {
      }
    }
    if (const auto& u = view().user) {
      a["platform"] = "Windows";
      // Balances of zero are left out, so their absence means there is nothing to show.
      if (u->balance > 0) a["balance"] = toStd(money(symbol, u->balance));
      if (u->commissionBalance > 0) a["commission_balance"] = toStd(money(symbol, u->commissionBalance));
    }
    if (const auto& s = view().subscription) {
      a["plan_name"] = toStd(s->plan.name);
      // Three cases: no expiry date keeps this text, a past date becomes the word for expired with
      // an exclamation mark, and a date still to come is written out.
      QString expiry = l.noExpired();
      if (s->expiredAt) {
        const QDateTime at = dateTimeFromUnixEpoch(*s->expiredAt);
        expiry = DateTimeExtension::isBeforeNow(at) ? l.expired() + QStringLiteral("!") : formatCustomerServiceExpiredAt(s->expiredAt);
      }
      a["expired_at"] = toStd(expiry);
      a["transfer_enable"] = toStd(formatCustomerServiceTraffic(s->transferEnable));
      // Used traffic is both directions together: 2 units up and 3 down are reported as 5.
      a["used_traffic"] = toStd(formatCustomerServiceTraffic(s->u + s->d));
    }
    return a;
  }

  bool cover_ = true;
  int generation_ = 0;
  std::optional<QString> error_;
};

// ---------------------------------------------------------------------------------------------
// SaleSmartly

class SalesmartlyPageState : public ChatPageState<SalesmartlyChatPage> {
 public:
  SalesmartlyPageState() : ChatPageState(QStringLiteral("salesmartly runtime")) {}
  // Hosts the web view directly, without an inner view as in the other two chats, since there is
  // neither an id to look up nor a token to restore.
  void didChangeDependencies() override {
    if (!attachPlatform()) return;
    container_ = containerOf(context());
    // The cache is read before the chat page exists, so the setup always carries it.
    cached_ = chatStateFrom(storeOf(container_).read(cacheKey()));
    cacheReady_ = true;
    // The operator's address is opened as it is; what cannot load ends in the error view.
    state_ = LoadState::loading;
  }
  void dispose() override {
    // First of all, so that snapshots still sent by the page are refused and the one asked for
    // below is written last.
    markClosed();
    // Several restarts can be pending at once, because an error adds a timer without cancelling
    // earlier ones.
    for (auto& t : restarts_) t.cancel();
    if (controller_) {
      rt::spawn(persistLast(controller_, storeOf(container_), cacheKey(), QStringLiteral("sales"), false), QStringLiteral("salesmartly close"));
      for (const char* n : {"onLoad", "selectFile", "persistChatState"}) controller_->removeHandler(QString::fromLatin1(n));
      controller_.reset();
    }
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    if (!cacheReady_) return mk<PageLoadingView>();
    if (!available) return runtimeMissingView();
    const bool error = state_ == LoadState::error;
    auto errorView = mk<ChatErrorView>(errorText_.value_or(QString()), retryCount_, tk::Fn<void()>([this] {
      if (closed) return;
      // A press restores the full number of automatic tries before the chat starts again.
      retryCount_ = 0;
      restart();
    }));
    // In an error webView() is not even called; the old web view leaves the tree, and restart()
    // makes the next build create another.
    return chatPage(ctx, chatLayers(error ? ViewPtr() : labelledWeb(ctx, webView()), state_ == LoadState::loading, error, errorView));
  }

  QString cacheKey() const {
    // Address and email together form the key. Without a user no email is passed, which differs
    // from passing an empty one.
    return buildCustomerServiceCacheKey(view().address, view().user ? std::optional<QString>(view().user->email) : std::nullopt);
  }

 private:
  ViewPtr webView() {
    tk::WebViewConfig config;
    config.url = QUrl(view().address);
    config.settings = customerServiceSettings();
    config.initialScripts = {ChatScripts::earlyRequestPatch(QStringLiteral("_salesmartlyXhrPatched"))};
    std::weak_ptr<bool> alive = alive_;
    tk::WebViewEvents events;
    events.onLoadStart = [this, alive](const QUrl&) {
      // The page can load again while shown, and then the cover returns. The last test avoids a
      // rebuild when it is already there.
      if (!alive.expired() && !closed && mounted() && state_ != LoadState::loading) setState([&] { state_ = LoadState::loading; });
    };
    events.onLoadStop = [this, alive](const QUrl&) {
      if (!alive.expired()) rt::spawn(pageLoaded(alive), QStringLiteral("salesmartly load"));
    };
    events.onError = [this, alive](const tk::WebLoadError& e) {
      if (alive.expired() || !e.mainFrame) return;
      handleError(QStringLiteral("加载错误 (") + e.type + QStringLiteral("): ") + e.description);
    };
    events.onConsole = [](const QString&, const QString& m) { debugLine(QStringLiteral("Salesmartly Console: ") + m); };
    events.onPermission = denyChatPermission;
    events.onOpenOutside = [this, alive](const QUrl& u) {
      if (!alive.expired()) openChatAddressOutside(context(), u);
    };
    return mk<tk::WebView>(config, events, [this, alive](std::shared_ptr<tk::WebViewController> c) {
      if (alive.expired()) return;
      controller_ = std::move(c);
      registerHandlers(*controller_);
    });
  }

  void registerHandlers(tk::WebViewController& c) {
    // The same three names are removed in dispose(); a handler added to one list belongs in the
    // other as well.
    for (const char* n : {"onLoad", "selectFile", "persistChatState"}) c.removeHandler(QString::fromLatin1(n));
    std::weak_ptr<bool> alive = alive_;
    c.addHandler("onLoad", [this, alive](Json) -> QCoro::Task<Json> {
      // Called from within the setup script, so it may lift the cover before pageLoaded() has
      // resumed.
      if (!alive.expired() && !closed && mounted()) setState([&] { state_ = LoadState::loaded; });
      co_return Json();
    });
    addStorageHandlers(c, container_, [this, alive] { return !alive.expired() && !closed; }, cacheKey(),
                       QStringLiteral("Salesmartly 文件选择错误: "));
  }


  // Puts back stored string entries whose key contains "sales" before the first new snapshot is
  // taken, so that snapshot already includes them. The installed mark is set at once although the
  // file interception follows 1500 ms later: a second load stop in the same document must find it,
  // or the timer and listeners would be doubled. Both places are filled in one pass, so a percent
  // sign in the cache is left alone.
  QString setupScript() const {
    return ChatScripts::snapshotFunction(QStringLiteral("sales"), false) + QStringLiteral(R"JS(
(function (cache) {
  try {
    [['localStorage', window.localStorage], ['sessionStorage', window.sessionStorage]].forEach(function (p) {
      var entries = (cache && cache[p[0]]) || {};
      Object.keys(entries).forEach(function (k) {
        if (k.toLowerCase().indexOf('sales') !== -1 && typeof entries[k] === 'string') p[1].setItem(k, entries[k]);
      });
    });
  } catch (e) {}
  function store() {
    try { if (window.kestrova) window.kestrova.callHandler('persistChatState', window.kestrovaSnapshot()).catch(function () {}); } catch (e) {}
  }
  setInterval(store, 10000);
  document.addEventListener('visibilitychange', function () { if (document.hidden) store(); });
  window.addEventListener('beforeunload', store);
  setTimeout(function () {
%2
  }, 1500);
  window._salesmartlyFileInterceptorInstalled = true;
  if (window.kestrova) window.kestrova.callHandler('onLoad').catch(function () {});
  store();
})(%1);
return true;
)JS").arg(jsonText(cached_.value_or(Json::object())), ChatScripts::fileInputInterception(true));
  }

  // Sets up a document once and then shows it. Unlike the first chat, this page is itself the
  // chat, so it is revealed whether or not the injection succeeded.
  QCoro::Task<> pageLoaded(std::weak_ptr<bool> alive) {
    if (closed || !mounted() || !controller_) co_return;
    auto controller = controller_;
    try {
      auto probe = controller->runScript(QStringLiteral("return window._salesmartlyFileInterceptorInstalled || false;"));
      const Json ready = co_await probe;
      if (alive.expired() || closed) co_return;
      // A document already carrying the mark skips the setup and goes straight to the last line,
      // which lifts the cover.
      if (ready != Json(true)) {
        auto setup = controller->runScript(setupScript());
        co_await setup;
        if (alive.expired() || closed) co_return;
        // The onLoad handler was faster and has already shown the page; a second rebuild would
        // bring nothing.
        if (state_ == LoadState::loaded) co_return;
      }
    } catch (...) {
      // The chat stays usable without the additions.
      debugLine(QStringLiteral("Salesmartly JS 注入失败: ") + currentExceptionText());
    }
    if (!alive.expired() && !closed && mounted()) setState([&] { state_ = LoadState::loaded; });
  }

  // Shows the error and plans a restart while tries are left. The count is raised before the delay
  // is worked out, so the first restart uses the delay for 1.
  void handleError(const QString& message) {
    if (closed || !mounted()) return;
    setState([&] {
      state_ = LoadState::error;
      errorText_ = message;
    });
    // Automatic restarts keep the count; one already scheduled stays.
    if (retryCount_ < kChatAutomaticRetries) {
      ++retryCount_;
      std::weak_ptr<bool> alive = alive_;
      restarts_.push_back(rt::Timer::once(chatRetryDelay(retryCount_), [this, alive] {
        if (alive.expired() || closed || !mounted()) return;
        restart();
      }));
    }
  }

  // Starting again needs no more than this: the loading state makes build() put in a new web view,
  // which brings a new controller and registers its handlers.
  void restart() {
    setState([&] {
      errorText_.reset();
      state_ = LoadState::loading;
    });
  }

  sc::Container* container_ = nullptr;
  bool cacheReady_ = false;
  LoadState state_ = LoadState::initial;
  std::optional<QString> errorText_;
  int retryCount_ = 0;
  std::vector<rt::Timer> restarts_;
  std::optional<Json> cached_;
  std::shared_ptr<tk::WebViewController> controller_;
};

}  // namespace

std::unique_ptr<tk::StateBase> CrispChatPage::createState() const { return std::make_unique<CrispPageState>(); }
std::unique_ptr<tk::StateBase> ChatwootChatPage::createState() const { return std::make_unique<ChatwootPageState>(); }
std::unique_ptr<tk::StateBase> SalesmartlyChatPage::createState() const { return std::make_unique<SalesmartlyPageState>(); }

// Waits for the widget's "loaded" event, reported through the replaced receiver or as a window
// message. The first one saves the token it carries and, 200 ms later, runs the user script in the
// page's global scope; `seen` ignores later ones. The outer mark keeps a repeated injection from
// adding listeners. Both arguments are quoted as script strings, so the user script arrives as
// text and is evaluated there.
QString chatwootBridgeScript(const QString& widgetOrigin, const QString& userScript) {
  return QStringLiteral(R"JS(
if (!window._chatwootBridgeInstalled) {
  window._chatwootBridgeInstalled = true;
  var WIDGET_ORIGIN = %1, USER_SCRIPT = %2, seen = false;
  function handle(payload) {
    try {
      var data = typeof payload === 'string' ? JSON.parse(payload) : payload;
      if (!data || data.event !== 'loaded' || seen) return;
      seen = true;
      if (data.config && data.config.authToken && window.kestrova)
        window.kestrova.callHandler('persistConversationToken', String(data.config.authToken)).catch(function () {});
      setTimeout(function () {
        try { (0, eval)(USER_SCRIPT); } catch (e) { console.warn('[Chatwoot] user script error:', e); }
      }, 200);
    } catch (e) {}
  }
  function text(v) { return typeof v === 'string' ? v : JSON.stringify(v); }
  function strip(t) { return t.indexOf('chatwoot-widget:') === 0 ? t.slice(16) : t; }
  window.ReactNativeWebView = { postMessage: function (m) { handle(strip(text(m))); } };
  window.addEventListener('message', function (e) {
    // Only the widget's own messages count: a frame of another origin cannot speak for the chat.
    if (!e.data || e.origin !== WIDGET_ORIGIN) return;
    var t = strip(text(e.data));
    if (t.indexOf('"event"') !== -1) handle(t);
  });
}
return true;
)JS").arg(tk::jsStringLiteral(widgetOrigin), tk::jsStringLiteral(userScript));
}

QString chatwootWidgetOrigin(const QString& baseUrl) {
  // The bridge compares this text with the origin of each message for equality, so it must be the
  // bare origin and not the whole address.
  return urlOrigin(QUrl(baseUrl.trimmed()));
}

// Tries the whole tag before the language alone, or "zh-TW" would end up as "zh_CN". "en-GB"
// becomes "en_GB", is not in the table and is found as "en"; an unlisted language such as "fr"
// also gets "en".
QString chatwootLocale(const QString& tag) {
  static const std::map<QString, QString> table{{"zh_CN", "zh_CN"}, {"zh_TW", "zh_TW"}, {"zh", "zh_CN"}, {"en", "en"},
                                                {"ja", "ja"},       {"ko", "ko"},       {"ru", "ru"},    {"vi", "vi"}};
  QString t = tag;
  t.replace(QLatin1Char('-'), QLatin1Char('_'));
  if (auto it = table.find(t); it != table.end()) return it->second;
  if (auto it = table.find(t.section(QLatin1Char('_'), 0, 0)); it != table.end()) return it->second;
  return QStringLiteral("en");
}

// The catalogue's own tag: QLocale's name drops the script ("zh_Hant_TW" would read as "zh_TW").
QString chatwootLocaleNow() { return chatwootLocale(currentAppLocale().toString()); }

// Each value is sent as text, numbers included. Without a subscription only platform and version
// are returned; the reset day is left out when unknown. With 100 units allowed, 30 up and 20 down,
// the used amount is 50 and the remaining amount is 50.
Json crispSessionData(const std::optional<SubscribeInfo>& s, const QString& appVersion, const QString& noExpiry) {
  Json d{{"platform", "Windows"}, {"app_version", toStd(appVersion)}};
  if (!s) return d;
  d["plan_name"] = toStd(s->plan.name);
  d["plan_id"] = toStd(QString::number(s->plan.id));
  d["expired_at"] = toStd(s->expiredAt ? formatCustomerServiceExpiredAt(s->expiredAt) : noExpiry);
  d["transfer_enable"] = toStd(formatCustomerServiceTraffic(s->transferEnable));
  d["used_traffic"] = toStd(formatCustomerServiceTraffic(s->u + s->d));
  d["remaining_traffic"] = toStd(formatCustomerServiceTraffic(s->transferEnable - s->u - s->d));
  d["usage_percentage"] = toStd(QString::number(s->usagePercentage(), 'f', 2) + QStringLiteral("%"));
  if (s->resetDay) d["reset_day"] = toStd(QString::number(*s->resetDay));
  return d;
}

// Chooses the page by the kind of target found in the configuration; a missing configuration is
// treated like an empty text. A null result has two meanings: a malformed setting, for which a
// banner has already been shown, or no chat at all, for which nothing has been shown yet.
tk::ViewPtr customerServicePage(tk::BuildContext& ctx, std::optional<UserInfo> user, std::optional<SubscribeInfo> subscription) {
  const AppLocalizations& l = texts(ctx);
  sc::Container* c = containerOf(ctx);
  std::optional<RemoteConfig> config = c ? c->read(remoteConfigProvider) : std::nullopt;
  const account::CustomerServiceTarget target = account::customerServiceTarget(config ? config->crisp : QString());
  ViewPtr page;
  switch (target.kind) {
    // Moving the user and subscription is fine here and in the other cases, since one case runs
    // per call and none falls through.
    case account::CustomerServiceTarget::Kind::crisp: page = mk<CrispChatPage>(std::move(user), std::move(subscription)); break;
    case account::CustomerServiceTarget::Kind::chatwoot:
      page = mk<ChatwootChatPage>(target.baseUrl, target.token, std::move(user), std::move(subscription));
      break;
    case account::CustomerServiceTarget::Kind::salesmartly: page = mk<SalesmartlyChatPage>(target.token, std::move(user)); break;
    case account::CustomerServiceTarget::Kind::badChatwoot: showPageBanner(ctx, l.chatwootConfigFormatError(), BannerLevel::error); return nullptr;
    case account::CustomerServiceTarget::Kind::badSalesmartly:
      showPageBanner(ctx, l.salesmartlyConfigFormatError(), BannerLevel::error);
      return nullptr;
    case account::CustomerServiceTarget::Kind::none: return nullptr;
  }
  return ui::baseScaffold(l.onlineCustomerService(), page);
}

// Opens the page when there is one. Both arguments are handed over in the first call, so the code
// after it works only from the configuration.
void openCustomerService(tk::BuildContext& ctx, std::optional<UserInfo> user, std::optional<SubscribeInfo> subscription) {
  if (ViewPtr page = customerServicePage(ctx, std::move(user), std::move(subscription))) {
    showSupportExtend(ctx, page);
    return;
  }
  // No chat named (or only blanks): a press still answers, with where help comes from.
  sc::Container* c = containerOf(ctx);
  std::optional<RemoteConfig> config = c ? c->read(remoteConfigProvider) : std::nullopt;
  // The target is worked out again because null alone does not tell the two meanings apart. Only
  // the case without a chat gets this banner; a malformed setting would otherwise be answered
  // twice.
  if (account::customerServiceTarget(config ? config->crisp : QString()).kind == account::CustomerServiceTarget::Kind::none)
    showPageBanner(ctx, texts(ctx).onlineCustomerServiceDesc(), BannerLevel::info);
}

}  // namespace ks::pages
