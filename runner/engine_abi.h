#pragma once
// The UI engine's C entry, exported by the application library ("data/app.so", "data/app.dll"):
// the runner describes the project, asks for a view controller of a size inside its top-level
// window, and offers that controller the window's events. Plain C so that the runner, which holds
// no toolkit of its own, and the library agree on nothing but this table.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Paths are UTF-8 and outlive every call that receives them.
typedef struct KestrovaEngineProject {
  const char* assetsPath;   // the engine's asset folder ("data/assets")
  const char* icuDataPath;  // "data/icudtl.dat"
  const char* appPath;      // the application library itself ("data/app.so")
  int argc;                 // the entry-point arguments, program name excluded
  const char* const* argv;
} KestrovaEngineProject;

typedef struct KestrovaViewController KestrovaViewController;

typedef struct KestrovaEngineApi {
  int version;  // KESTROVA_ENGINE_API_VERSION
  // A controller whose view fills a client area of `width` x `height` logical pixels; `parent`
  // is the runner's top-level QWindow. Null when the engine or its view cannot be made.
  KestrovaViewController* (*create)(const KestrovaEngineProject* project, int width, int height, void* parent);
  // The engine view's window (a QWindow), laid over the runner's client area.
  void* (*view)(KestrovaViewController* controller);
  // The engine's handling of external-window events (show, resize); its answer is not used.
  void (*processExternalWindowEvent)(KestrovaViewController* controller, void* event);
  // Offers a top-level window event (a QEvent); true when the engine consumed it.
  bool (*handleTopLevelEvent)(KestrovaViewController* controller, void* event);
  // Registers the plug-in of that name with the engine; false for a name the engine has no
  // registrar for.
  bool (*registerPlugin)(KestrovaViewController* controller, const char* name);
  // Runs `callback(context)` once, after the next rendered frame.
  void (*setNextFrameCallback)(KestrovaViewController* controller, void (*callback)(void*), void* context);
  // The system fonts changed: lay text out again.
  void (*reloadSystemFonts)(KestrovaViewController* controller);
  // Shuts the engine down and frees the controller.
  void (*destroy)(KestrovaViewController* controller);
} KestrovaEngineApi;

#define KESTROVA_ENGINE_API_VERSION 1
// The exported symbol: `const KestrovaEngineApi* kestrova_engine_api(void)`.
#define KESTROVA_ENGINE_API_SYMBOL "kestrova_engine_api"
typedef const KestrovaEngineApi* (*KestrovaEngineApiFn)(void);

#ifdef __cplusplus
}
#endif
