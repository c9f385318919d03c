// The application library's engine table for the runner: a view controller is the toolkit's engine
// view inside the runner's window, running the application's root.
#include "platform/toolkit/host/engine_view.h"
#include "runner/engine_abi.h"
#include "verdane/app/app_root.h"
#include <QEvent>

struct KestrovaViewController {
  tk::EngineView engine;
  KestrovaViewController(QWindow* parent, int width, int height) : engine(parent, width, height) {}
};

namespace {

KestrovaViewController* create(const KestrovaEngineProject* project, int width, int height, void* parent) {
  if (!project || !parent) return nullptr;
  auto* c = new KestrovaViewController(static_cast<QWindow*>(parent), width, height);
  // Until the window bridge places and shows the window, the app shows it with its first frame.
  c->engine.addNextFrameCallback([window = static_cast<QWindow*>(parent)] { window->show(); });
  c->engine.run(ks::buildAppRoot());
  return c;
}

void* view(KestrovaViewController* c) { return &c->engine.view(); }
// The view is a child window that receives its own input; nothing of the parent's is taken.
void processExternalWindowEvent(KestrovaViewController*, void*) {}
bool handleTopLevelEvent(KestrovaViewController*, void*) { return false; }
bool registerPlugin(KestrovaViewController* c, const char* name) { return name && c->engine.registerPlugin(name); }
void setNextFrameCallback(KestrovaViewController* c, void (*callback)(void*), void* context) {
  if (callback) c->engine.addNextFrameCallback([callback, context] { callback(context); });
}
void reloadSystemFonts(KestrovaViewController* c) { c->engine.reloadSystemFonts(); }
void destroy(KestrovaViewController* c) { delete c; }

const KestrovaEngineApi kApi{KESTROVA_ENGINE_API_VERSION, &create, &view, &processExternalWindowEvent,
                             &handleTopLevelEvent, &registerPlugin, &setNextFrameCallback, &reloadSystemFonts, &destroy};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KestrovaEngineApi* kestrova_engine_api(void) { return &kApi; }
