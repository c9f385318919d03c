/*
 * Ties each WebView to one engine surface and keeps the two in step. The state asks the nearest
 * platform for a surface, gives it forwarding callbacks, and builds a slot whose placements it
 * passes on. The callbacks sit in a struct shared with the surface, so a rebuild can swap them
 * without recreating the page. Separate helpers escape text for scripts and keep the process-wide
 * list of declared schemes.
 */
#include "platform/toolkit/webview/web_view.h"

namespace tk {

QString jsStringLiteral(const QString& text) {
  QString j = ks::jsonText(ks::Json(ks::toStd(text)));
  j.replace(QLatin1Char('<'), QStringLiteral("\\u003c")).replace(QLatin1Char('>'), QStringLiteral("\\u003e"));
  j.replace(QLatin1Char('&'), QStringLiteral("\\u0026"));
  j.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
  return j;
}

namespace {
QStringList& declaredSchemes() {
  static QStringList schemes;
  return schemes;
}
}  // namespace

void declareWebScheme(const QString& name) {
  if (!declaredSchemes().contains(name)) declaredSchemes().append(name);
}

QStringList declaredWebSchemes() { return declaredSchemes(); }

WebPlatform& WebPlatformScope::of(BuildContext& ctx) {
  const auto* scope = ctx.dependOn<WebPlatformScope>();
  return scope && scope->platform ? *scope->platform : qtWebPlatform();
}

namespace {

// Owns the view's hold on the surface: places it where the slot says, and when the frame paints
// over it, keeps its last picture in the slot and hides it.
class WebViewState : public State<WebView> {
 public:
  void didChangeDependencies() override {
    // This runs again when a dependency changes. An existing surface is kept then, even if the
    // scope now names another platform.
    if (surface_) return;
    // The surface's events read the view's current callbacks, so a rebuilt page gets them.
    auto events = events_;
    WebViewEvents forward;
    forward.onLoadStart = [events](const QUrl& u) { if (events->onLoadStart) events->onLoadStart(u); };
    forward.onLoadStop = [events](const QUrl& u) { if (events->onLoadStop) events->onLoadStop(u); };
    forward.onProgress = [events](int p) { if (events->onProgress) events->onProgress(p); };
    forward.onError = [events](const WebLoadError& e) { if (events->onError) events->onError(e); };
    forward.onUrlChanged = [events](const QUrl& u) { if (events->onUrlChanged) events->onUrlChanged(u); };
    forward.onConsole = [events](const QString& l, const QString& m) { if (events->onConsole) events->onConsole(l, m); };
    forward.onPermission = [events](const QUrl& o, WebPermission p) { return events->onPermission && events->onPermission(o, p); };
    forward.onOpenOutside = [events](const QUrl& u) { if (events->onOpenOutside) events->onOpenOutside(u); };
    forward.onNavigation = [events](const QUrl& u) -> std::optional<bool> {
      return events->onNavigation ? events->onNavigation(u) : std::nullopt;
    };
    *events_ = view().events;
    // The callbacks are already in events_, so events raised during creation reach them. The
    // config is read only here; a rebuild with another one does not change the surface.
    surface_ = WebPlatformScope::of(context()).create(view().config, std::move(forward));
    if (view().onCreated) view().onCreated(surface_);
  }
  void didUpdateView(const View&) override { *events_ = view().events; }
  void dispose() override {
    *events_ = WebViewEvents();
    // A holder of the controller may keep the surface alive, so it is hidden explicitly before
    // this hold is dropped.
    if (surface_) surface_->place(std::nullopt);
    surface_.reset();
  }
  ViewPtr build(BuildContext&) override {
    std::weak_ptr<bool> alive = alive_;
    return mk<PlatformViewSlot>(
        [this, alive](std::optional<PlatformViewPlacement> p) {
          // The slot may still call after the state is destroyed; the weak pointer has expired by
          // then and `this` is not touched.
          if (!alive.expired()) placed(p);
        },
        snapshot_);
  }
  ~WebViewState() override { *alive_ = false; }

 private:
  // The picture is taken only on the change from shown to hidden, and before place() puts the
  // surface away. A null picture leaves the previous one in the slot.
  void placed(const std::optional<PlatformViewPlacement>& p) {
    if (!surface_) return;
    const bool shown = p && !p->covered && !p->visible.isEmpty();
    if (!shown && shown_) {
      // Painted over: the slot shows the last picture while the surface is away.
      QImage shot = surface_->snapshot();
      if (!shot.isNull()) setState([&] { snapshot_ = shot; });
    }
    shown_ = shown;
    surface_->place(p);
  }
  std::shared_ptr<WebViewEvents> events_ = std::make_shared<WebViewEvents>();
  std::shared_ptr<WebSurface> surface_;
  QImage snapshot_;
  bool shown_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<StateBase> WebView::createState() const { return std::make_unique<WebViewState>(); }

}  // namespace tk
