#include "platform/toolkit/webview/web_engine.h"

#include "platform/base/logger.h"
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/webview/bridge_scripts.h"
#include "platform/toolkit/widgets/binding.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <map>
#include <set>

namespace tk {

namespace {

const char kPhoneAgent[] =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/16.6 Mobile/15E148 Safari/604.1";

// Pages shown from data (captcha pages) and blank pages share one origin: their own.
QString originOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
  if (scheme == QLatin1String("file")) return QStringLiteral("file://");
  return QStringLiteral("null");
}

WebPermission permissionOf(QWebEnginePage::Feature f) {
  switch (f) {
    case QWebEnginePage::MediaAudioCapture: return WebPermission::microphone;
    case QWebEnginePage::MediaVideoCapture: return WebPermission::camera;
    case QWebEnginePage::MediaAudioVideoCapture: return WebPermission::cameraAndMicrophone;
    case QWebEnginePage::Notifications: return WebPermission::notifications;
    case QWebEnginePage::Geolocation: return WebPermission::geolocation;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return WebPermission::screenCapture;
    default: return WebPermission::other;
  }
}

QString errorTypeOf(const QWebEngineLoadingInfo& info) {
  switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain: return QStringLiteral("connection");
    case QWebEngineLoadingInfo::CertificateErrorDomain: return QStringLiteral("certificate");
    case QWebEngineLoadingInfo::HttpErrorDomain: return QStringLiteral("http");
    case QWebEngineLoadingInfo::InternalErrorDomain: return QStringLiteral("network");
    default: return QStringLiteral("other");
  }
}

QString qwebchannelSource() {
  QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

bool webEngineSwitchedOff() {
  const QByteArray v = qgetenv("KESTROVA_WEB_ENGINE").trimmed().toLower();
  return v == "off" || v == "0" || v == "false" || v == "no";
}

namespace {

class QtEnvironment final : public WebEnvironment {
 public:
  explicit QtEnvironment(QString folder) : folder_(std::move(folder)) {}
  QString folder() const override { return folder_; }
  // The profile for pages with `agent`; storage-named profiles keep their data in the folder.
  QWebEngineProfile* profile(const QString& agent) {
    auto it = profiles_.find(agent);
    if (it != profiles_.end()) return it->second.get();
    std::unique_ptr<QWebEngineProfile> p;
    if (folder_.isEmpty()) {
      p = std::make_unique<QWebEngineProfile>();  // off the record
    } else {
      QString name = QFileInfo(folder_).fileName();
      if (!agent.isEmpty()) name += QStringLiteral("-") + QString::number(qHash(agent), 16);
      p = std::make_unique<QWebEngineProfile>(name);
      p->setPersistentStoragePath(folder_);
      p->setCachePath(folder_ + QStringLiteral("/cache"));
      p->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    }
    if (!agent.isEmpty()) p->setHttpUserAgent(agent);
    auto* raw = p.get();
    profiles_.emplace(agent, std::move(p));
    return raw;
  }
  // Pages must go before their profiles (the engine warns and may crash otherwise).
  void release() { profiles_.clear(); }

 private:
  QString folder_;
  std::map<QString, std::unique_ptr<QWebEngineProfile>> profiles_;
};

// The app's object in the page's isolated world.
class BridgeHost : public QObject {
  Q_OBJECT
 public:
  std::function<void(int, const QString&, const QString&, const QString&, const QString&)> onCall;
  Q_INVOKABLE void call(int id, const QString& kind, const QString& name, const QString& payload, const QString& error) {
    if (onCall) onCall(id, kind, name, payload, error);
  }
 signals:
  void reply(int id, const QString& result, const QString& error);
};

class QtSurface;

class EnginePage : public QWebEnginePage {
 public:
  EnginePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
  QString startOrigin;
  std::function<void(const QUrl&)> openOutside;
  std::function<void(const QString&, const QString&)> console;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame || originOf(url) == startOrigin) return true;
    if (url.scheme() == QLatin1String("about")) return true;
    if (openOutside) openOutside(url);
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int, const QString&) override {
    static const char* names[] = {"info", "warning", "error"};
    if (console) console(QString::fromLatin1(names[std::clamp(int(level), 0, 2)]), message);
  }
};

// A page for a new window: its first address goes to the system browser, then it goes.
class PopupPage : public QWebEnginePage {
 public:
  PopupPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> openOutside)
      : QWebEnginePage(profile), openOutside_(std::move(openOutside)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isMainFrame && !done_) {
      done_ = true;
      if (openOutside_ && url.isValid() && url.scheme() != QLatin1String("about")) openOutside_(url);
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void(const QUrl&)> openOutside_;
  bool done_ = false;
};

QWebEnginePage* EnginePage::createWindow(WebWindowType) { return new PopupPage(profile(), openOutside); }

class QtPlatform;
QtPlatform& platform();

class QtSurface final : public WebSurface {
 public:
  QtSurface(const WebViewConfig& config, WebViewEvents events, QtEnvironment& env);
  ~QtSurface() override;
  void addHandler(const QString& name, Handler handler) override { handlers_[name] = std::move(handler); }
  void removeHandler(const QString& name) override { handlers_.erase(name); }
  rt::Future<ks::Json> runScript(const QString& body) override;
  void reload() override { page_->triggerAction(QWebEnginePage::Reload); }
  bool canGoBack() const override { return view_->history()->canGoBack(); }
  void goBack() override { page_->triggerAction(QWebEnginePage::Back); }
  QUrl url() const override { return page_->url(); }
  void place(const std::optional<PlatformViewPlacement>& placement) override;
  QImage snapshot() override;
  // Takes the native window out of the host (which is going) and hides it.
  void leaveHost();
  QWebEnginePage* page() const { return page_; }

 private:
  void onCall(int id, const QString& kind, const QString& name, const QString& payload, const QString& error);
  QCoro::Task<> answer(int id, Handler handler, ks::Json args);
  void failScripts(const QString& why);
  std::unique_ptr<QWidget> container_;
  QWebEngineView* view_ = nullptr;
  EnginePage* page_ = nullptr;
  BridgeHost host_;
  QWebChannel channel_;
  WebViewEvents events_;
  QString startOrigin_;
  std::map<QString, Handler> handlers_;
  std::map<int, rt::Completer<ks::Json>> scripts_;
  int nextScript_ = 1;
  QPointer<QWindow> hostWindow_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class QtPlatform final : public WebPlatform {
 public:
  QtPlatform() {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { releaseAll(); });
  }
  rt::Future<bool> available() override {
    rt::Completer<bool> c;
    if (!answer_) answer_ = check();
    c.complete(*answer_);
    return c.future();
  }
  void forgetAvailability() override { answer_.reset(); }
  std::shared_ptr<WebEnvironment> environment(const QString& folder) override { return env(folder); }
  std::shared_ptr<WebSurface> create(const WebViewConfig& config, WebViewEvents events) override {
    auto e = std::dynamic_pointer_cast<QtEnvironment>(config.environment);
    if (!e) e = env({});
    return std::make_shared<QtSurface>(config, std::move(events), *e);
  }
  std::shared_ptr<QtEnvironment> env(const QString& folder) {
    auto& slot = envs_[folder];
    if (!slot) slot = std::make_shared<QtEnvironment>(folder);
    return slot;
  }
  std::set<QtSurface*> surfaces;
  // Watches the host window so that surfaces leave it before it is destroyed.
  void watch(QWindow* w) {
    if (watched_.count(w)) return;
    watched_.insert(w);
    if (auto* host = qobject_cast<HostWindow*>(w))
      QObject::connect(host, &HostWindow::aboutToGo, [this, w] {
        watched_.erase(w);
        for (auto* s : surfaces) s->leaveHost();
      });
  }

 private:
  static bool check() {
    if (webEngineSwitchedOff()) return false;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QString process = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (process.isEmpty())
      process = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(process).isExecutable();
  }
  void releaseAll() {
    for (auto* s : surfaces) s->leaveHost();
  }
  std::optional<bool> answer_;
  std::map<QString, std::shared_ptr<QtEnvironment>> envs_;
  std::set<QWindow*> watched_;
};

QtPlatform& platform() {
  static QtPlatform* p = new QtPlatform();  // lives for the process
  return *p;
}

QtSurface::QtSurface(const WebViewConfig& config, WebViewEvents events, QtEnvironment& env) : events_(std::move(events)) {
  const WebViewSettings& s = config.settings;
  QString agent = s.userAgent;
  if (agent.isEmpty() && s.mobile) agent = QString::fromLatin1(kPhoneAgent);
  container_ = std::make_unique<QWidget>();
  container_->setAttribute(Qt::WA_NativeWindow);
  container_->setAttribute(Qt::WA_DontCreateNativeAncestors);
  container_->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
  view_ = new QWebEngineView(container_.get());
  page_ = new EnginePage(env.profile(agent), view_);
  startOrigin_ = config.url.isEmpty() ? QStringLiteral("null") : originOf(config.url);
  page_->startOrigin = startOrigin_;
  page_->openOutside = [this](const QUrl& u) {
    if (events_.onOpenOutside) events_.onOpenOutside(u);
  };
  page_->console = [this](const QString& level, const QString& m) {
    if (events_.onConsole) events_.onConsole(level, m);
  };
  if (s.transparentBackground) page_->setBackgroundColor(Qt::transparent);
  page_->settings()->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, true);
  page_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

  host_.onCall = [this](int id, const QString& kind, const QString& name, const QString& payload, const QString& error) {
    onCall(id, kind, name, payload, error);
  };
  channel_.registerObject(QStringLiteral("kestrovaHost"), &host_);
  page_->setWebChannel(&channel_, QWebEngineScript::ApplicationWorld);

  auto add = [this](const QString& name, const QString& source, QWebEngineScript::ScriptWorldId world,
                    QWebEngineScript::InjectionPoint at) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(world);
    script.setInjectionPoint(at);
    script.setRunsOnSubFrames(false);
    page_->scripts().insert(script);
  };
  add(QStringLiteral("kestrova-host"), qwebchannelSource() + webbridge::hostScript(), QWebEngineScript::ApplicationWorld,
      QWebEngineScript::DocumentCreation);
  add(QStringLiteral("kestrova-page"), webbridge::pageScript(), QWebEngineScript::MainWorld, QWebEngineScript::DocumentCreation);
  int n = 0;
  for (const QString& source : config.initialScripts)
    add(QStringLiteral("initial-") + QString::number(n++), source, QWebEngineScript::MainWorld, QWebEngineScript::DocumentCreation);
  if (!s.horizontalScrolling)
    add(QStringLiteral("no-horizontal-scroll"),
        QStringLiteral("(function(){var s=document.createElement('style');s.textContent='html,body{overflow-x:hidden !important;}';"
                       "(document.head||document.documentElement).appendChild(s);})();"),
        QWebEngineScript::ApplicationWorld, QWebEngineScript::DocumentReady);

  QObject::connect(page_, &QWebEnginePage::loadingChanged, page_, [this](const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        failScripts(QStringLiteral("the page was replaced"));
        if (events_.onLoadStart) events_.onLoadStart(info.url());
        break;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (events_.onLoadStop) events_.onLoadStop(info.url());
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus:
        if (events_.onError) events_.onError({info.url(), true, errorTypeOf(info), info.errorString()});
        if (events_.onLoadStop) events_.onLoadStop(info.url());
        break;
      default: break;
    }
  });
  QObject::connect(page_, &QWebEnginePage::loadProgress, page_, [this](int p) {
    if (events_.onProgress) events_.onProgress(p);
  });
  QObject::connect(page_, &QWebEnginePage::urlChanged, page_, [this](const QUrl& u) {
    if (events_.onUrlChanged) events_.onUrlChanged(u);
  });
  QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                   [this](const QUrl& origin, QWebEnginePage::Feature f) {
                     bool grant = events_.onPermission && originOf(origin) == startOrigin_ && events_.onPermission(origin, permissionOf(f));
                     page_->setFeaturePermission(origin, f, grant ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
                   });
  view_->setPage(page_);
  platform().surfaces.insert(this);
  if (config.url.isEmpty()) page_->setHtml(config.html);
  else page_->load(config.url);
}

QtSurface::~QtSurface() {
  *alive_ = false;
  platform().surfaces.erase(this);
  failScripts(QStringLiteral("the web view was closed"));
  leaveHost();
  // The page before the view, the view before the container.
  view_->setPage(nullptr);
  delete page_;
  container_.reset();
}

void QtSurface::leaveHost() {
  if (!container_) return;
  container_->hide();
  if (container_->windowHandle() && container_->windowHandle()->parent()) container_->windowHandle()->setParent(nullptr);
  hostWindow_ = nullptr;
}

void QtSurface::place(const std::optional<PlatformViewPlacement>& p) {
  if (!p || p->covered || p->visible.isEmpty()) {
    container_->hide();
    return;
  }
  QWindow* host = Binding::instance() ? Binding::instance()->window : nullptr;
  if (host && hostWindow_ != host) {
    container_->winId();
    container_->windowHandle()->setParent(host);
    hostWindow_ = host;
    platform().watch(host);
  }
  const Rect& v = p->visible;
  container_->setGeometry(QRect(int(std::lround(v.left)), int(std::lround(v.top)), int(std::lround(v.width())), int(std::lround(v.height()))));
  view_->setGeometry(QRect(int(std::lround(p->rect.left - v.left)), int(std::lround(p->rect.top - v.top)),
                           int(std::lround(p->rect.width())), int(std::lround(p->rect.height()))));
  container_->show();
}

QImage QtSurface::snapshot() {
  if (!view_->isVisible()) return {};
  return view_->grab().toImage();
}

rt::Future<ks::Json> QtSurface::runScript(const QString& body) {
  const int id = nextScript_++;
  rt::Completer<ks::Json> c;
  scripts_[id] = c;
  std::weak_ptr<bool> alive = alive_;
  page_->runJavaScript(webbridge::wrapScript(id, body), QWebEngineScript::MainWorld, [this, id, alive](const QVariant& ran) {
    if (alive.expired() || ran.isValid()) return;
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
  auto pending = std::move(scripts_);
  scripts_.clear();
  for (auto& [id, c] : pending) c.completeError(std::make_exception_ptr(ks::StateError(why)));
}

void QtSurface::onCall(int id, const QString& kind, const QString& name, const QString& payload, const QString& error) {
  if (kind == QLatin1String("result")) {
    auto it = scripts_.find(id);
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
  if (originOf(page_->url()) != startOrigin_) {
    emit host_.reply(id, QString(), QStringLiteral("not allowed from this page"));
    return;
  }
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    emit host_.reply(id, QString(), QStringLiteral("no handler ") + name);
    return;
  }
  ks::Json args = ks::tryParseJson(payload.toStdString()).value_or(ks::Json::array());
  if (!args.is_array()) args = ks::Json::array({args});
  rt::spawn(answer(id, it->second, std::move(args)), QStringLiteral("web view handler ") + name);
}

QCoro::Task<> QtSurface::answer(int id, Handler handler, ks::Json args) {
  std::weak_ptr<bool> alive = alive_;
  QString result, error;
  try {
    auto task = handler(std::move(args));
    ks::Json value = co_await std::move(task);
    result = ks::jsonText(value);
  } catch (...) {
    error = ks::currentExceptionText();
    if (error.isEmpty()) error = QStringLiteral("failed");
  }
  if (alive.expired()) co_return;
  emit host_.reply(id, result, error);
}

}  // namespace

WebPlatform& qtWebPlatform() { return platform(); }

}  // namespace tk

#include "web_engine.moc"
