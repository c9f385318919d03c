/*
 * Puts web pages into the toolkit through an engine module that is located on disk and loaded when
 * the first surface is created. The platform object answers whether the engine can run, hands out
 * one environment per data folder and creates surfaces. A surface turns the view's settings into a
 * page setup, forwards page events to the view's callbacks and places the native page in the host
 * window. Scripts run from the app and calls made by the page both travel over one bridge, where
 * an id pairs each request with its answer. Surfaces register with the platform so that they can
 * leave a host window before it goes.
 */
#include "platform/toolkit/webview/web_engine.h"

#include "platform/base/logger.h"
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/webview/bridge_scripts.h"
#include "platform/toolkit/webview/engine_module.h"
#include "platform/toolkit/widgets/binding.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPointer>
#include <QWindow>
#include <dlfcn.h>
#include <map>
#include <set>

namespace tk {

namespace {

const char kPhoneAgent[] =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/16.6 Mobile/15E148 Safari/604.1";


// Exhaustive over the enumerators, with no default, so a compiler can warn when a feature is added
// without a mapping. `other`, and a value outside the enum, fall through to the final return.
WebPermission permissionOf(engine::Feature f) {
  switch (f) {
    case engine::Feature::camera: return WebPermission::camera;
    case engine::Feature::microphone: return WebPermission::microphone;
    case engine::Feature::cameraAndMicrophone: return WebPermission::cameraAndMicrophone;
    case engine::Feature::notifications: return WebPermission::notifications;
    case engine::Feature::geolocation: return WebPermission::geolocation;
    case engine::Feature::screenCapture: return WebPermission::screenCapture;
    case engine::Feature::other: break;
  }
  return WebPermission::other;
}

// Where the engine module is: beside the binary that holds this code (the application library in
// the product), else where the build put it; empty when neither has it.
QString enginePath() {
  QStringList candidates;
  Dl_info info{};
  // Asks the dynamic linker which binary holds this very function, so the lookup follows the
  // library wherever it is installed rather than the main program or the working directory. Being
  // first in the list, that neighbour wins over the build's path when both exist.
  if (dladdr(reinterpret_cast<void*>(&enginePath), &info) && info.dli_fname)
    candidates << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("web_engine.so"));
  candidates << QStringLiteral(KS_WEB_ENGINE_MODULE);
  for (const QString& path : candidates)
    if (QFileInfo::exists(path)) return path;
  return {};
}

// Loaded with the first page, once; null (and logged) when it cannot be.
engine::Engine* loadEngine() {
  const QString path = enginePath();
  // Asked before the engine's library is loaded, which checks it then (it makes the shared context);
  // a program that prepared the engine asked before its application object.
  if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The local QLibrary may go out of scope: its destructor does not unload the library, so the
  // engine's code stays mapped after this function returns.
  QLibrary library(path);
  auto entry = path.isEmpty() ? nullptr : reinterpret_cast<engine::EngineFn>(library.resolve(engine::kEngineSymbol));
  if (entry) return entry();
  ks::commonPrint().log(QStringLiteral("Web engine module not loaded: ") +
                            (path.isEmpty() ? QStringLiteral("web_engine.so not found") : library.errorString()),
                        ks::LogLevel::warning);
  return nullptr;
}

// The static keeps the first outcome, null included, so a failed load is neither retried nor
// logged again in this process. Clearing the platform's cached availability does not change that.
engine::Engine* theEngine() {
  static engine::Engine* e = loadEngine();
  return e;
}

// Whether the engine can run here, without loading it: a widgets application, the engine's helper
// process and the module.
bool engineRunsHere() {
  // The cast also fails when no application object exists yet, or when it is only a core or GUI
  // application.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QString process = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
  if (process.isEmpty())
    process = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
  return QFileInfo(process).isExecutable() && !enginePath().isEmpty();
}

}  // namespace

// An unset variable reads as empty and leaves the engine on. Case and surrounding blanks don't
// matter: " OFF " becomes "off" and switches it off, while "1" does not.
bool webEngineSwitchedOff() {
  const QByteArray v = qgetenv("KESTROVA_WEB_ENGINE").trimmed().toLower();
  return v == "off" || v == "0" || v == "false" || v == "no";
}

namespace {

class QtEnvironment final : public WebEnvironment {
 public:
  explicit QtEnvironment(QString folder) : folder_(std::move(folder)) {}
  QString folder() const override { return folder_; }

 private:
  QString folder_;
};

class QtPlatform;
QtPlatform& platform();

// One page of the engine module with the web view's bridge over it: handlers, scripts, placement.
class QtSurface final : public WebSurface {
 public:
  QtSurface(engine::Engine& engine, const WebViewConfig& config, WebViewEvents events, const QString& folder);
  ~QtSurface() override;
  void addHandler(const QString& name, Handler handler) override { handlers_[name] = std::move(handler); }
  void removeHandler(const QString& name) override { handlers_.erase(name); }
  rt::Future<ks::Json> runScript(const QString& body) override;
  void reload() override { page_->reload(); }
  bool canGoBack() const override { return page_->canGoBack(); }
  void goBack() override { page_->goBack(); }
  QUrl url() const override { return page_->url(); }
  void place(const std::optional<PlatformViewPlacement>& placement) override;
  QImage snapshot() override { return page_->snapshot(); }
  void leaveHost() { page_->leaveHost(); }

 private:
  void onCall(int id, const QString& kind, const QString& name, const QString& payload, const QString& error);
  QCoro::Task<> answer(int id, Handler handler, ks::Json args);
  void failScripts(const QString& why);
  WebViewEvents events_;
  QString startOrigin_;
  std::map<QString, Handler> handlers_;
  // Scripts waiting for a result, by bridge id. An entry is taken out before its completer is
  // used, so each one is completed at most once.
  std::map<int, rt::Completer<ks::Json>> scripts_;
  int nextScript_ = 1;
  // Liveness token held only by this surface; callbacks and coroutines keep weak copies, which
  // expire when the surface's members are destroyed. Test one before touching `this` after any
  // wait.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<engine::Page> page_;  // last: its events reach the members above
};

class QtPlatform final : public WebPlatform {
 public:
  rt::Future<bool> available() override {
    rt::Completer<bool> c;
    // Worked out once and kept until forgetAvailability(); the switch is tested first, so a
    // disabled engine costs no file checks. The module is not loaded here, so create() can still
    // throw after a true answer.
    if (!answer_) answer_ = !webEngineSwitchedOff() && engineRunsHere();
    c.complete(*answer_);
    return c.future();
  }
  void forgetAvailability() override { answer_.reset(); }
  std::shared_ptr<WebEnvironment> environment(const QString& folder) override { return env(folder); }
  std::shared_ptr<WebSurface> create(const WebViewConfig& config, WebViewEvents events) override {
    engine::Engine* e = theEngine();
    if (!e) throw ks::StateError(QStringLiteral("the web engine is not available"));
    // With no environment, or one of another type, the cast gives null and the page gets an empty
    // folder, which means off the record.
    auto environment = std::dynamic_pointer_cast<QtEnvironment>(config.environment);
    return std::make_shared<QtSurface>(*e, config, std::move(events), environment ? environment->folder() : QString());
  }
  std::shared_ptr<QtEnvironment> env(const QString& folder) {
    // The map keeps its own reference, so asking again for a folder returns the same object even
    // after callers have dropped theirs.
    auto& slot = envs_[folder];
    if (!slot) slot = std::make_shared<QtEnvironment>(folder);
    return slot;
  }
  // Not owning: the surface's constructor inserts the pointer and its destructor erases it.
  std::set<QtSurface*> surfaces;
  // Watches the host window so that surfaces leave it before it is destroyed.
  void watch(QWindow* w) {
    if (watched_.count(w)) return;
    watched_.insert(w);
    if (auto* host = qobject_cast<HostWindow*>(w))
      QObject::connect(host, &HostWindow::aboutToGo, [this, w] {
        // Forgets the address, since a later window may be allocated at the same one and must then
        // be connected afresh.
        watched_.erase(w);
        for (auto* s : surfaces) s->leaveHost();
      });
  }

 private:
  std::optional<bool> answer_;
  std::map<QString, std::shared_ptr<QtEnvironment>> envs_;
  std::set<QWindow*> watched_;
};

QtPlatform& platform() {
  // Never deleted, so a surface destroyed during static teardown can still erase itself from
  // `surfaces`.
  static QtPlatform* p = new QtPlatform();  // lives for the process
  return *p;
}

QtSurface::QtSurface(engine::Engine& engine, const WebViewConfig& config, WebViewEvents events, const QString& folder)
    : events_(std::move(events)) {
  const WebViewSettings& s = config.settings;
  engine::PageSetup setup;
  setup.url = config.url;
  setup.html = config.html;
  setup.agent = s.userAgent;
  // An explicit agent wins over the mobile setting; with neither, the string stays empty and the
  // engine uses its own.
  if (setup.agent.isEmpty() && s.mobile) setup.agent = QString::fromLatin1(kPhoneAgent);
  setup.folder = folder;
  startOrigin_ = config.url.isEmpty() ? QStringLiteral("null") : engine::originOf(config.url);
  setup.startOrigin = startOrigin_;
  setup.transparentBackground = s.transparentBackground;
  setup.horizontalScrolling = s.horizontalScrolling;
  setup.zoom = s.zoom;
  setup.blockMixedContent = s.blockMixedContent;
  setup.hostScript = webbridge::hostScript();
  setup.pageScript = webbridge::pageScript();
  setup.initialScripts = config.initialScripts;
  // Schemes declared for the whole program go in with every page, because the engine takes only
  // the first page's list. The view's own are added without repeats: declared "a" plus custom "a"
  // and "b" gives "a", "b".
  setup.schemes = declaredWebSchemes();
  for (const QString& scheme : s.customSchemes)
    if (!setup.schemes.contains(scheme)) setup.schemes.append(scheme);

  // The callbacks capture a bare `this`, which holds because the surface owns the page and
  // destroys it before the members they use.
  engine::PageEvents e;
  e.loadStarted = [this](const QUrl& u) {
    // Fails the old page's scripts before telling the app, so that a script started from
    // onLoadStart is not failed with them.
    failScripts(QStringLiteral("the page was replaced"));
    if (events_.onLoadStart) events_.onLoadStart(u);
  };
  e.loadStopped = [this](const QUrl& u) {
    if (events_.onLoadStop) events_.onLoadStop(u);
  };
  e.loadFailed = [this](const QUrl& u, const QString& type, const QString& description) {
    if (events_.onError) events_.onError({u, true, type, description});
  };
  e.progress = [this](int p) {
    if (events_.onProgress) events_.onProgress(p);
  };
  e.urlChanged = [this](const QUrl& u) {
    if (events_.onUrlChanged) events_.onUrlChanged(u);
  };
  e.openOutside = [this](const QUrl& u) {
    if (events_.onOpenOutside) events_.onOpenOutside(u);
  };
  e.navigate = [this](const QUrl& u) -> std::optional<bool> {
    // Without a callback the answer is none, not "allow", which leaves the engine's own rule in
    // force.
    return events_.onNavigation ? events_.onNavigation(u) : std::nullopt;
  };
  e.console = [this](const QString& level, const QString& m) {
    if (events_.onConsole) events_.onConsole(level, m);
  };
  e.permission = [this](const QUrl& origin, engine::Feature f) {
    // Without a callback the permission is refused.
    return events_.onPermission && events_.onPermission(origin, permissionOf(f));
  };
  e.bridge = [this](int id, const QString& kind, const QString& name, const QString& payload, const QString& error) {
    onCall(id, kind, name, payload, error);
  };
  platform().surfaces.insert(this);
  page_ = engine.createPage(setup, std::move(e));
}

// Order matters: the surface first leaves the platform's set, so a closing window no longer
// reaches it, then the waiting scripts fail, and the page goes while the members its events use
// still exist.
QtSurface::~QtSurface() {
  *alive_ = false;
  platform().surfaces.erase(this);
  failScripts(QStringLiteral("the web view was closed"));
  page_.reset();
}

// Hides the page when there is nothing to show; otherwise passes the visible part as the box and
// the whole page relative to it. With visible.left 10.4 and rect.left -5.2, the box starts at x 10
// and the page at round(-15.6) = -16, so its left part is clipped.
void QtSurface::place(const std::optional<PlatformViewPlacement>& p) {
  if (!p || p->covered || p->visible.isEmpty()) {
    page_->hide();
    return;
  }
  QWindow* host = Binding::instance() ? Binding::instance()->window : nullptr;
  if (host) platform().watch(host);
  const Rect& v = p->visible;
  page_->show(host,
              QRect(int(std::lround(v.left)), int(std::lround(v.top)), int(std::lround(v.width())), int(std::lround(v.height()))),
              QRect(int(std::lround(p->rect.left - v.left)), int(std::lround(p->rect.top - v.top)),
                    int(std::lround(p->rect.width())), int(std::lround(p->rect.height()))));
}

rt::Future<ks::Json> QtSurface::runScript(const QString& body) {
  const int id = nextScript_++;
  rt::Completer<ks::Json> c;
  // Stored before the page is asked, so an answer that comes at once finds its entry. The map's
  // copy and the local one complete the same future.
  scripts_[id] = c;
  std::weak_ptr<bool> alive = alive_;
  page_->runScript(webbridge::wrapScript(id, body), [this, id, alive](bool started) {
    // A script that started is left pending here; its result arrives later through onCall() with
    // the same id.
    if (alive.expired() || started) return;
    // The script did not even start (a syntax error): nothing will come back.
    auto it = scripts_.find(id);
    if (it == scripts_.end()) return;
    auto done = it->second;
    scripts_.erase(it);
    done.completeError(std::make_exception_ptr(ks::StateError(QStringLiteral("the script did not run"))));
  });
  return c.future();
}

void QtSurface::failScripts(const QString& why) {
  // Works on a moved-out map, because completing a future may run code that calls runScript()
  // again and would change the map during the loop. The clear() makes the moved-from map certainly
  // empty.
  auto pending = std::move(scripts_);
  scripts_.clear();
  for (auto& [id, c] : pending) c.completeError(std::make_exception_ptr(ks::StateError(why)));
}

// Handles both directions of the bridge: "result" ends a script started by runScript(), "call"
// runs an app handler, and other kinds are dropped.
void QtSurface::onCall(int id, const QString& kind, const QString& name, const QString& payload, const QString& error) {
  if (kind == QLatin1String("result")) {
    auto it = scripts_.find(id);
    // The script may already have been failed by a new page load, so a late result is ignored.
    if (it == scripts_.end()) return;
    auto done = it->second;
    scripts_.erase(it);
    if (!error.isEmpty()) {
      done.completeError(std::make_exception_ptr(ks::StateError(error)));
      return;
    }
    done.complete(ks::tryParseJson(payload.toStdString()).value_or(ks::Json()));
    return;
  }
  if (kind != QLatin1String("call")) return;
  // The bridge lives only in the main frame; answer only while it shows the start origin.
  if (engine::originOf(page_->url()) != startOrigin_) {
    page_->reply(id, QString(), QStringLiteral("not allowed from this page"));
    return;
  }
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    page_->reply(id, QString(), QStringLiteral("no handler ") + name);
    return;
  }
  // Handlers get an array: `[1,2]` passes as it is, a lone `5` becomes `[5]`, and a payload that
  // does not parse becomes an empty array.
  ks::Json args = ks::tryParseJson(payload.toStdString()).value_or(ks::Json::array());
  if (!args.is_array()) args = ks::Json::array({args});
  rt::spawn(answer(id, it->second, std::move(args)), QStringLiteral("web view handler ") + name);
}

// Takes the handler by value, so the coroutine keeps its own copy if the name is removed or
// replaced while it waits. Throwing from the handler, its task or the conversion to text ends in
// an error reply.
QCoro::Task<> QtSurface::answer(int id, Handler handler, ks::Json args) {
  std::weak_ptr<bool> alive = alive_;
  QString result, error;
  try {
    auto task = handler(std::move(args));
    ks::Json value = co_await std::move(task);
    result = ks::jsonText(value);
  } catch (...) {
    error = ks::currentExceptionText();
    // An exception without text still needs a non-empty error, or the reply would carry neither
    // result nor error.
    if (error.isEmpty()) error = QStringLiteral("failed");
  }
  // The surface may have been destroyed during the wait; up to here only locals and parameters
  // were used.
  if (alive.expired()) co_return;
  page_->reply(id, result, error);
}

}  // namespace

WebPlatform& qtWebPlatform() { return platform(); }

}  // namespace tk
