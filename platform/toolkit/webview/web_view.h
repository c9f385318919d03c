#pragma once
// The in-app web view: a browser surface (a native child of the host window) placed by a
// platform-view slot, with named host handlers that page scripts call and scripts the app runs in
// the page. The engine behind it is a WebPlatform: Qt WebEngine in the product, a fake in tests.
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/platform_view_slot.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

// How a page is shown; the defaults are a desktop browser's.
struct WebViewSettings {
  bool transparentBackground = false;
  // The mobile content mode: a phone's user agent unless `userAgent` names one.
  bool mobile = false;
  bool horizontalScrolling = true;
  bool zoom = true;
  QString userAgent;
  // Refuses http scripts, frames and requests in an https page (pages that handle payments).
  bool blockMixedContent = false;
  // Custom resource schemes of the page, served by no handler. The engine learns schemes only
  // before its first page of the process, so they are declared at start-up too (declareWebScheme).
  QStringList customSchemes;
};

// A failed request the page made.
struct WebLoadError {
  QUrl url;
  bool mainFrame = true;
  QString type;  // "network", "http", "certificate", "connection" or "other"
  QString description;
};

// What a page asks to use.
enum class WebPermission { camera, microphone, cameraAndMicrophone, notifications, geolocation, screenCapture, other };

// The page's events; each may be empty. All arrive on the UI thread.
struct WebViewEvents {
  std::function<void(const QUrl&)> onLoadStart;
  std::function<void(const QUrl&)> onLoadStop;
  std::function<void(int percent)> onProgress;
  std::function<void(const WebLoadError&)> onError;
  std::function<void(const QUrl&)> onUrlChanged;
  std::function<void(const QString& level, const QString& message)> onConsole;
  // Whether to grant a permission request; none denies everything.
  std::function<bool(const QUrl& origin, WebPermission)> onPermission;
  // A new window, or a main-frame navigation to an address the engine does not load itself (a
  // mail address, an app's scheme): the page stays; the address is for the system. Web addresses
  // of any origin load in the page.
  std::function<void(const QUrl&)> onOpenOutside;
  // Asked before every main-frame navigation: true lets it go on, false cancels it, none keeps
  // the rule above.
  std::function<std::optional<bool>(const QUrl&)> onNavigation;
};

// Browser data kept in a folder of its own (cookies, storage, cache); shared by the views given it.
class WebEnvironment {
 public:
  virtual ~WebEnvironment() = default;
  virtual QString folder() const = 0;
};

// What a web view shows first and how.
struct WebViewConfig {
  QUrl url;      // the initial request, or
  QString html;  // initial data (UTF-8 HTML, no base address) when `url` is empty
  WebViewSettings settings;
  std::shared_ptr<WebEnvironment> environment;  // none: the default environment
  // Run at document start in the main frame, before the page's own scripts.
  QStringList initialScripts;
};

// The page's side of a web view, handed out when the view is created. Shared: whoever holds it
// can still run scripts after the view left the screen; the page goes when the last holder lets go.
class WebViewController {
 public:
  // Receives the arguments of one call as a JSON array; its value is the page's reply.
  using Handler = std::function<QCoro::Task<ks::Json>(ks::Json args)>;
  virtual ~WebViewController() = default;
  // Registers `name` for page scripts (`kestrova.callHandler(name, ...args)` returns a promise of
  // the reply). Calls are answered only from the main frame while it shows the start origin.
  virtual void addHandler(const QString& name, Handler handler) = 0;
  virtual void removeHandler(const QString& name) = 0;
  // Runs `body` as the body of an async function in the main frame; completes with what it
  // returns (null for nothing) or fails with the script's error.
  virtual rt::Future<ks::Json> runScript(const QString& body) = 0;
  virtual void reload() = 0;
  virtual bool canGoBack() const = 0;
  virtual void goBack() = 0;
  virtual QUrl url() const = 0;
};

// One engine surface, owned through its controller; its view places and hides it.
class WebSurface : public WebViewController {
 public:
  // Shows the surface over `placement` (its visible part) or hides it (none, or covered).
  virtual void place(const std::optional<PlatformViewPlacement>& placement) = 0;
  // The surface's current picture, for the slot to paint while it is hidden; may be null.
  virtual QImage snapshot() = 0;
};

// The engine: whether it runs, its environments and its surfaces.
class WebPlatform {
 public:
  virtual ~WebPlatform() = default;
  // Whether the engine can start here; asked once, then remembered until forgetAvailability().
  virtual rt::Future<bool> available() = 0;
  virtual void forgetAvailability() = 0;
  // The environment whose data lives in `folder`: one per folder for the process.
  virtual std::shared_ptr<WebEnvironment> environment(const QString& folder) = 0;
  virtual std::shared_ptr<WebSurface> create(const WebViewConfig& config, WebViewEvents events) = 0;
};

// `text` as a JavaScript string literal that is also safe inside an inline script element.
QString jsStringLiteral(const QString& text);

// Makes a custom resource scheme (lower case, served by no handler) known to the engine, which
// takes the schemes declared before its first page of the process; declare them at start-up.
void declareWebScheme(const QString& name);
// The schemes declared so far, in the order declared.
QStringList declaredWebSchemes();

// The Qt WebEngine platform of the process (web_engine.cpp).
WebPlatform& qtWebPlatform();

// Gives its subtree a platform other than Qt WebEngine (tests give a fake).
class WebPlatformScope : public InheritedView {
 public:
  WebPlatformScope(WebPlatform* platform, ViewPtr child) : InheritedView(std::move(child)), platform(platform) {}
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const WebPlatformScope&>(old).platform != platform;
  }
  // The nearest scope's platform, else Qt WebEngine's.
  static WebPlatform& of(BuildContext& ctx);
  WebPlatform* platform;
};

// A web view filling its constraints. The surface is created with the view and lives while the
// view or a holder of its controller does; `onCreated` receives the controller once.
class WebView : public StatefulView {
 public:
  WebView(WebViewConfig config, WebViewEvents events, std::function<void(std::shared_ptr<WebViewController>)> onCreated)
      : config(std::move(config)), events(std::move(events)), onCreated(std::move(onCreated)) {}
  std::unique_ptr<StateBase> createState() const override;
  WebViewConfig config;
  WebViewEvents events;
  std::function<void(std::shared_ptr<WebViewController>)> onCreated;
};

}  // namespace tk
