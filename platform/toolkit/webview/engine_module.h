#pragma once
// The Qt-only line between the web view and the loadable Qt WebEngine module (engine/): the web
// view loads the module with its first page, so that a process that never shows one never maps
// the engine. Only Qt types and std::function cross it; the module owns its pages' Qt objects.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace tk::engine {

// The origin a page's handlers and permissions are checked against. Pages shown from data and
// blank pages share one origin: their own.
inline QString originOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
  if (scheme == QLatin1String("file")) return QStringLiteral("file://");
  return QStringLiteral("null");
}

// What a page shows first and how.
struct PageSetup {
  QUrl url;      // the first request, or
  QString html;  // data, when `url` is empty
  QString agent;   // empty: the engine's own
  QString folder;  // where the browser data lives; empty: off the record
  QString startOrigin;
  bool transparentBackground = false;
  bool horizontalScrolling = true;
  bool zoom = true;  // false: Ctrl + wheel and pinch gestures leave the page's scale alone
  bool blockMixedContent = false;
  QString hostScript;  // in the app's isolated world, after the channel's own script
  QString pageScript;  // in the page's world, before the initial scripts
  QStringList initialScripts;
  // Custom resource schemes to make known to the engine (only its first page's are taken).
  QStringList schemes;
};

enum class Feature { camera, microphone, cameraAndMicrophone, notifications, geolocation, screenCapture, other };

// The page's events, on the UI thread; each may be empty.
struct PageEvents {
  std::function<void(const QUrl&)> loadStarted, loadStopped, urlChanged, openOutside;
  // A failed main-frame load: its type ("network", "http", "certificate", "connection", "other").
  std::function<void(const QUrl&, const QString& type, const QString& description)> loadFailed;
  std::function<void(int percent)> progress;
  std::function<void(const QString& level, const QString& message)> console;
  // Only asked for requests from the start origin.
  std::function<bool(const QUrl& origin, Feature)> permission;
  // A main-frame navigation: allow, cancel, or none for the engine's rule (web addresses load in
  // the page, other schemes go to `openOutside`).
  std::function<std::optional<bool>(const QUrl&)> navigate;
  // A message of the page's bridge object: a call of the app's handler or a script's result.
  std::function<void(int id, const QString& kind, const QString& name, const QString& payload, const QString& error)> bridge;
};

// One engine page with its native surface.
class Page {
 public:
  virtual ~Page() = default;
  virtual void reply(int id, const QString& result, const QString& error) = 0;
  // `started` says whether the script ran at all.
  virtual void runScript(const QString& source, std::function<void(bool started)> started) = 0;
  virtual void reload() = 0;
  virtual bool canGoBack() const = 0;
  virtual void goBack() = 0;
  virtual QUrl url() const = 0;
  // The surface inside `host` at `box`, with the page at `view` relative to the box.
  virtual void show(QWindow* host, const QRect& box, const QRect& view) = 0;
  virtual void hide() = 0;
  // Takes the surface out of its host window (which is going) and hides it.
  virtual void leaveHost() = 0;
  virtual QImage snapshot() = 0;
};

// The module's engine, one for the process.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::unique_ptr<Page> createPage(const PageSetup& setup, PageEvents events) = 0;
};

using EngineFn = Engine* (*)();
inline constexpr char kEngineSymbol[] = "kestrova_web_engine";

}  // namespace tk::engine
