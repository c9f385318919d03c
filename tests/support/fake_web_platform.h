#pragma once
// A scripted stand-in for the engine: surfaces record what the app asks of them, tests play the
// page (handler calls, loads, errors) and answer its scripts.
#include "platform/toolkit/webview/web_view.h"

#include <map>
#include <vector>

namespace tk {

class FakeWebSurface final : public WebSurface {
 public:
  FakeWebSurface(WebViewConfig config, WebViewEvents events) : config(std::move(config)), events(std::move(events)) {}
  ~FakeWebSurface() override { *gone = true; }
  void addHandler(const QString& name, Handler handler) override { handlers[name] = std::move(handler); }
  void removeHandler(const QString& name) override { handlers.erase(name); }
  // Records the body; answers with `answerScript` (null without one; a throw fails the script).
  rt::Future<ks::Json> runScript(const QString& body) override;
  void reload() override { ++reloads; }
  // The page's history: `history` pages to go back to; goBack takes one.
  bool canGoBack() const override { return history > 0; }
  void goBack() override {
    if (history > 0) --history;
    ++backs;
  }
  QUrl url() const override { return current.isEmpty() ? config.url : current; }
  void place(const std::optional<PlatformViewPlacement>& p) override { placement = p; ++placements; }
  QImage snapshot() override { return picture; }

  // The page calls handler `name`; fails when none is registered.
  rt::Future<ks::Json> call(const QString& name, ks::Json args = ks::Json::array());
  // The page finished (or failed) loading its address.
  void finishLoad();
  void failLoad(const QString& type, const QString& description, bool mainFrame = true);

  WebViewConfig config;
  WebViewEvents events;
  std::map<QString, Handler> handlers;
  std::vector<QString> scripts;
  std::function<ks::Json(const QString& body)> answerScript;
  int reloads = 0;
  int history = 0;
  int backs = 0;
  int placements = 0;
  QUrl current;
  std::optional<PlatformViewPlacement> placement;
  QImage picture;
  std::shared_ptr<bool> gone = std::make_shared<bool>(false);
};

class FakeWebPlatform final : public WebPlatform {
 public:
  rt::Future<bool> available() override;
  void forgetAvailability() override { remembered.reset(); }
  std::shared_ptr<WebEnvironment> environment(const QString& folder) override;
  std::shared_ptr<WebSurface> create(const WebViewConfig& config, WebViewEvents events) override;
  // The newest surface still alive; null when none is.
  std::shared_ptr<FakeWebSurface> last() const;
  int alive() const;

  bool engineRuns = true;
  int asked = 0;  // how often the engine itself was asked
  std::optional<bool> remembered;
  std::vector<std::weak_ptr<FakeWebSurface>> surfaces;
  std::vector<QString> environmentFolders;
};

}  // namespace tk
