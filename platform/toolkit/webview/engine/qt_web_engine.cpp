// The Qt WebEngine module: pages, their profiles and native surfaces on the engine, behind the
// Qt-only interface of engine_module.h. Loaded by the web view with its first page.
#include "platform/toolkit/webview/engine_module.h"
#include "platform/base/background.h"
#include "platform/toolkit/webview/engine/zoom_blocker.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <QWindow>
#include <map>
#include <memory>
#include <set>
#include <sys/mman.h>
#include <utility>

// Qt's own (private) setter, as the application object calls it when asked to share contexts.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace tk::engine {

namespace {

// The views draw their pages with Qt Quick's software renderer: the engine composites in software
// here anyway (no GPU process), and the default OpenGL renderer would map the software GL driver
// and its compiler (~65 MB resident, kept for the process's life) to draw those pictures again.
// Asked once, before the engine's first view.
void drawInSoftware() {
  static const bool once = [] {
    // The engine reads the choice from the environment, Qt Quick from its setter.
    qputenv("QT_QUICK_BACKEND", "software");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The engine still reads the format of a global share context; one that is never created
    // answers without loading a driver.
    if (!QOpenGLContext::globalShareContext()) qt_gl_set_global_share_context(new QOpenGLContext(qApp));
    return true;
  }();
  (void)once;
}

// With no page left, the engine's code (its library and the software GL driver its start mapped,
// ~130 MB resident, kept mapped for the process's life) goes back to the system's file cache:
// its pages leave the process's resident memory and are read back from the cache when the next
// page runs them. Only what is never written (code and read-only data): those pages are the
// files' own. Runs on any thread.
void releaseEngineCode() {
#if defined(Q_OS_LINUX) && defined(MADV_PAGEOUT)
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 6 || (f[1] != "r-xp" && f[1] != "r--p")) continue;
    const QByteArray& file = f[5];
    if (!file.contains("libQt6WebEngineCore") && !file.contains("libLLVM") && !file.endsWith("_dri.so")) continue;
    const QList<QByteArray> range = f[0].split('-');
    bool ok1 = false, ok2 = false;
    const quintptr from = range.value(0).toULongLong(&ok1, 16), to = range.value(1).toULongLong(&ok2, 16);
    if (ok1 && ok2 && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_PAGEOUT);
  }
#endif
}

Feature featureOf(QWebEnginePage::Feature f) {
  switch (f) {
    case QWebEnginePage::MediaAudioCapture: return Feature::microphone;
    case QWebEnginePage::MediaVideoCapture: return Feature::camera;
    case QWebEnginePage::MediaAudioVideoCapture: return Feature::cameraAndMicrophone;
    case QWebEnginePage::Notifications: return Feature::notifications;
    case QWebEnginePage::Geolocation: return Feature::geolocation;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return Feature::screenCapture;
    default: return Feature::other;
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


using ProfilePtr = std::shared_ptr<QWebEngineProfile>;

// Custom schemes reach the engine only before its first profile, so the first page brings them
// all (what the process declared at start-up); no handler serves them.
void takeSchemes(const QStringList& names) {
  static bool taken = false;
  if (std::exchange(taken, true)) return;
  for (const QString& name : names) {
    const QByteArray n = name.toLatin1();
    if (n.isEmpty() || !QWebEngineUrlScheme::schemeByName(n).name().isEmpty()) continue;
    QWebEngineUrlScheme scheme(n);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
  }
}

// What a page loads itself; any other scheme belongs to an application of the system.
bool loadsInPage(const QUrl& url) {
  static const QStringList web{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                               QStringLiteral("data"), QStringLiteral("blob"), QStringLiteral("file")};
  return web.contains(url.scheme().toLower());
}

// A profile for a data folder and user agent; storage-named ones keep their data there.
QWebEngineProfile* makeProfile(const QString& folder, const QString& agent) {
  QWebEngineProfile* p;
  if (folder.isEmpty()) {
    p = new QWebEngineProfile();  // off the record
  } else {
    QString name = QFileInfo(folder).fileName();
    if (!agent.isEmpty()) name += QStringLiteral("-") + QString::number(qHash(agent), 16);
    p = new QWebEngineProfile(name);
    p->setPersistentStoragePath(folder);
    p->setCachePath(folder + QStringLiteral("/cache"));
    p->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  }
  if (!agent.isEmpty()) p->setHttpUserAgent(agent);
  return p;
}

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

class EnginePage : public QWebEnginePage {
 public:
  EnginePage(ProfilePtr profile, QObject* parent) : QWebEnginePage(profile.get(), parent), profile_(std::move(profile)) {}
  std::function<void(const QUrl&)> openOutside;
  std::function<std::optional<bool>(const QUrl&)> navigate;
  std::function<void(const QString&, const QString&)> console;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return true;
    if (navigate)
      if (const std::optional<bool> answer = navigate(url)) return *answer;
    // Web addresses of any origin load here, as in a browser; the page's handlers still answer
    // only its start origin.
    if (loadsInPage(url)) return true;
    if (openOutside) openOutside(url);
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int, const QString&) override {
    static const char* names[] = {"info", "warning", "error"};
    if (console) console(QString::fromLatin1(names[std::clamp(int(level), 0, 2)]), message);
  }

 private:
  ProfilePtr profile_;  // deleted later than the page
};

// A page for a new window: its first address goes to the system browser, then it goes.
class PopupPage : public QWebEnginePage {
 public:
  PopupPage(ProfilePtr profile, std::function<void(const QUrl&)> openOutside)
      : QWebEnginePage(profile.get()), profile_(std::move(profile)), openOutside_(std::move(openOutside)) {}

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
  ProfilePtr profile_;  // deleted later than the page
  std::function<void(const QUrl&)> openOutside_;
  bool done_ = false;
};

QWebEnginePage* EnginePage::createWindow(WebWindowType) { return new PopupPage(profile_, openOutside); }

class QtEngine;

class QtPage final : public Page {
 public:
  QtPage(QtEngine& engine, const PageSetup& setup, PageEvents events);
  ~QtPage() override;
  void reply(int id, const QString& result, const QString& error) override { emit host_.reply(id, result, error); }
  void runScript(const QString& source, std::function<void(bool)> started) override {
    page_->runJavaScript(source, QWebEngineScript::MainWorld,
                         [started = std::move(started)](const QVariant& ran) { started(ran.isValid()); });
  }
  void reload() override { page_->triggerAction(QWebEnginePage::Reload); }
  bool canGoBack() const override { return view_->history()->canGoBack(); }
  void goBack() override { page_->triggerAction(QWebEnginePage::Back); }
  QUrl url() const override { return page_->url(); }
  void show(QWindow* host, const QRect& box, const QRect& view) override;
  void hide() override { container_->hide(); }
  void leaveHost() override;
  QImage snapshot() override { return view_->isVisible() ? view_->grab().toImage() : QImage(); }

 private:
  QtEngine& engine_;
  std::unique_ptr<QWidget> container_;
  QWebEngineView* view_ = nullptr;
  EnginePage* page_ = nullptr;
  BridgeHost host_;
  QWebChannel channel_;
  PageEvents events_;
  QWindow* hostWindow_ = nullptr;
};

class QtEngine final : public Engine {
 public:
  QtEngine() {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] {
      for (auto* p : pages) p->leaveHost();
    });
  }
  std::unique_ptr<Page> createPage(const PageSetup& setup, PageEvents events) override {
    takeSchemes(setup.schemes);
    drawInSoftware();
    return std::make_unique<QtPage>(*this, setup, std::move(events));
  }
  // The profile the pages of a folder and user agent share while any of them lives. With its
  // last page its browser context goes, and with it the renderer processes and their memory (a
  // folder's data stays on disk); a page that comes within a few seconds takes it up again, so
  // that two profiles never open one folder.
  ProfilePtr profile(const QString& folder, const QString& agent) {
    const Key key{folder, agent};
    Slot& slot = profiles_[key];
    if (ProfilePtr p = slot.live.lock()) return p;
    QWebEngineProfile* raw = slot.retiring ? std::exchange(slot.retiring, nullptr) : makeProfile(folder, agent);
    ProfilePtr p(raw, [this, key](QWebEngineProfile* last) { retire(key, last); });
    slot.live = p;
    return p;
  }
  std::set<QtPage*> pages;

 private:
  using Key = std::pair<QString, QString>;
  struct Slot {
    std::weak_ptr<QWebEngineProfile> live;
    QWebEngineProfile* retiring = nullptr;  // no page since the last retire
    int retires = 0;
  };
  static constexpr int kRetireMs = 3000;
  void retire(const Key& key, QWebEngineProfile* profile) {
    Slot& slot = profiles_[key];
    slot.retiring = profile;
    const int n = ++slot.retires;
    QTimer::singleShot(kRetireMs, qApp, [this, key, n] {
      Slot& s = profiles_[key];
      if (s.retires != n || !s.retiring) return;
      // Later still: the timer's own turn of the loop may hold the engine's last calls.
      QWebEngineProfile* gone = std::exchange(s.retiring, nullptr);
      QObject::connect(gone, &QObject::destroyed, qApp, [this] {
        QTimer::singleShot(kRetireMs, qApp, [this] {
          // On a worker: handing back ~130 MB takes the kernel a while.
          if (!anyProfile()) ks::runInBackground(&releaseEngineCode);
        });
      });
      gone->deleteLater();
    });
  }
  bool anyProfile() const {
    for (const auto& [key, slot] : profiles_)
      if (slot.retiring || !slot.live.expired()) return true;
    return false;
  }
  std::map<Key, Slot> profiles_;
};

QtPage::QtPage(QtEngine& engine, const PageSetup& setup, PageEvents events) : engine_(engine), events_(std::move(events)) {
  container_ = std::make_unique<QWidget>();
  container_->setAttribute(Qt::WA_NativeWindow);
  container_->setAttribute(Qt::WA_DontCreateNativeAncestors);
  container_->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
  view_ = new QWebEngineView(container_.get());
  if (!setup.zoom) new ZoomBlocker(view_);
  page_ = new EnginePage(engine.profile(setup.folder, setup.agent), view_);
  const QString startOrigin = setup.startOrigin;
  page_->openOutside = [this](const QUrl& u) {
    if (events_.openOutside) events_.openOutside(u);
  };
  page_->navigate = [this](const QUrl& u) -> std::optional<bool> {
    return events_.navigate ? events_.navigate(u) : std::nullopt;
  };
  page_->console = [this](const QString& level, const QString& m) {
    if (events_.console) events_.console(level, m);
  };
  if (setup.transparentBackground) page_->setBackgroundColor(Qt::transparent);
  page_->settings()->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, !setup.blockMixedContent);
  page_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

  host_.onCall = [this](int id, const QString& kind, const QString& name, const QString& payload, const QString& error) {
    if (events_.bridge) events_.bridge(id, kind, name, payload, error);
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
  add(QStringLiteral("kestrova-host"), qwebchannelSource() + setup.hostScript, QWebEngineScript::ApplicationWorld,
      QWebEngineScript::DocumentCreation);
  add(QStringLiteral("kestrova-page"), setup.pageScript, QWebEngineScript::MainWorld, QWebEngineScript::DocumentCreation);
  int n = 0;
  for (const QString& source : setup.initialScripts)
    add(QStringLiteral("initial-") + QString::number(n++), source, QWebEngineScript::MainWorld, QWebEngineScript::DocumentCreation);
  if (!setup.horizontalScrolling)
    add(QStringLiteral("no-horizontal-scroll"),
        QStringLiteral("(function(){var s=document.createElement('style');s.textContent='html,body{overflow-x:hidden !important;}';"
                       "(document.head||document.documentElement).appendChild(s);})();"),
        QWebEngineScript::ApplicationWorld, QWebEngineScript::DocumentReady);

  QObject::connect(page_, &QWebEnginePage::loadingChanged, page_, [this](const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        if (events_.loadStarted) events_.loadStarted(info.url());
        break;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (events_.loadStopped) events_.loadStopped(info.url());
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus:
        if (events_.loadFailed) events_.loadFailed(info.url(), errorTypeOf(info), info.errorString());
        if (events_.loadStopped) events_.loadStopped(info.url());
        break;
      default: break;
    }
  });
  QObject::connect(page_, &QWebEnginePage::loadProgress, page_, [this](int p) {
    if (events_.progress) events_.progress(p);
  });
  QObject::connect(page_, &QWebEnginePage::urlChanged, page_, [this](const QUrl& u) {
    if (events_.urlChanged) events_.urlChanged(u);
  });
  QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                   [this, startOrigin](const QUrl& origin, QWebEnginePage::Feature f) {
                     const bool grant = events_.permission && originOf(origin) == startOrigin && events_.permission(origin, featureOf(f));
                     page_->setFeaturePermission(origin, f, grant ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
                   });
  view_->setPage(page_);
  engine_.pages.insert(this);
  if (setup.url.isEmpty()) page_->setHtml(setup.html);
  else page_->load(setup.url);
}

QtPage::~QtPage() {
  engine_.pages.erase(this);
  leaveHost();
  // The page before the view, the view before the container.
  view_->setPage(nullptr);
  delete page_;
  container_.reset();
}

void QtPage::leaveHost() {
  if (!container_) return;
  container_->hide();
  if (container_->windowHandle() && container_->windowHandle()->parent()) container_->windowHandle()->setParent(nullptr);
  hostWindow_ = nullptr;
}

void QtPage::show(QWindow* host, const QRect& box, const QRect& view) {
  if (host && hostWindow_ != host) {
    container_->winId();
    container_->windowHandle()->setParent(host);
    hostWindow_ = host;
  }
  container_->setGeometry(box);
  view_->setGeometry(view);
  container_->show();
}

}  // namespace

}  // namespace tk::engine

extern "C" __attribute__((visibility("default"))) tk::engine::Engine* kestrova_web_engine() {
  static tk::engine::Engine* engine = new tk::engine::QtEngine();  // lives for the process
  return engine;
}

#include "qt_web_engine.moc"
