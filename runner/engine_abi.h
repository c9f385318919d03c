#pragma once
// The UI engine's C entry, exported by the application library ("data/app.so"): the runner
// describes the project, asks for a view controller of a size inside its top-level window, and
// offers that controller the window's events (Qt events here, window messages on Windows). Plain C so that the runner, which holds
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

#ifdef _WIN32
typedef struct KestrovaEngineApi {
  int version;  // KESTROVA_ENGINE_API_VERSION
  // A controller whose view fills a client area of `width` x `height` physical pixels. Null when
  // the engine or its view cannot be made.
  KestrovaViewController* (*create)(const KestrovaEngineProject* project, int width, int height);
  // The engine view's window (an HWND), which the runner makes the child of its top-level window.
  void* (*view)(KestrovaViewController* controller);
  // The engine's handling of external-window messages (show, size) for its view's window; its
  // answer is not used.
  void (*processExternalWindowMessage)(KestrovaViewController* controller, void* viewWindow, uint32_t message,
                                       uintptr_t wparam, intptr_t lparam);
  // Offers a top-level window message; true when the engine consumed it (`result` is its answer).
  bool (*handleTopLevelWindowMessage)(KestrovaViewController* controller, void* window, uint32_t message,
                                      uintptr_t wparam, intptr_t lparam, intptr_t* result);
  // Registers the plug-in of that name with the engine; false for a name the engine has no
  // registrar for.
  bool (*registerPlugin)(KestrovaViewController* controller, const char* name);
  // Runs `callback(context)` once, after the next rendered frame.
  void (*setNextFrameCallback)(KestrovaViewController* controller, void (*callback)(void*), void* context);
  // The system fonts changed: lay text out again.
  void (*reloadSystemFonts)(KestrovaViewController* controller);
  // Shuts the engine down and frees the controller.
  void (*destroy)(KestrovaViewController* controller);
  // The DPI of a monitor (an HMONITOR) as the engine renders for it.
  unsigned (*monitorDpi)(void* monitor);
  // Standard output and error were pointed at a new console: the engine's own streams follow them.
  void (*resyncOutputStreams)(void);
} KestrovaEngineApi;
#else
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
#endif

#define KESTROVA_ENGINE_API_VERSION 1
// The exported symbol: `const KestrovaEngineApi* kestrova_engine_api(void)`.
#define KESTROVA_ENGINE_API_SYMBOL "kestrova_engine_api"
typedef const KestrovaEngineApi* (*KestrovaEngineApiFn)(void);

#ifdef __cplusplus
}
#endif
