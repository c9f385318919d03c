// `Kestrova.exe`: the program the user starts on Windows. Decides between the stale-proxy clean-up,
// the hand-over to a running window and a real start, which hosts the application library's engine
// in the main window and runs the message loop until that window is destroyed.
#include "runner/engine_abi.h"
#include "runner/main_window_win.h"
#include "runner/native_library.h"
#include "runner/runner_entry.h"
#include "platform/system/text.h"
#include <windows.h>
#include <objbase.h>

using namespace ks::runner;

namespace {

// The application library's engine table, loaded once from its own path; null when it cannot be.
const KestrovaEngineApi* loadEngine(const std::string& path) {
  static const KestrovaEngineApi* engine = [&]() -> const KestrovaEngineApi* {
    HMODULE library = LoadLibraryExW(ks::sys::toWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return nullptr;
    auto entry = reinterpret_cast<KestrovaEngineApiFn>(reinterpret_cast<void*>(GetProcAddress(library, KESTROVA_ENGINE_API_SYMBOL)));
    const KestrovaEngineApi* api = entry ? entry() : nullptr;
    return api && api->version == KESTROVA_ENGINE_API_VERSION ? api : nullptr;
  }();
  return engine;
}

std::string appPath() { return EngineProject::forFolder(applicationDir(), {}).appPath; }

class WindowsHost final : public RunnerHost {
 public:
  void* nativeSymbol(const char* name) override { return NativeLibrary::shared().symbol(name); }
  void prepareConsole() override {
    prepareWindowsConsole([] {
      if (const KestrovaEngineApi* engine = loadEngine(appPath()); engine && engine->resyncOutputStreams)
        engine->resyncOutputStreams();
    });
  }
  void prepareThread() override { initComApartment(); }
  int hostApplication(std::vector<std::string> arguments) override {
    EngineProject project = EngineProject::forFolder(applicationDir(), std::move(arguments));
    const KestrovaEngineApi* engine = loadEngine(project.appPath);
    MainWindow window(engine, std::move(project), reinterpret_cast<WindowMessageHook>(nativeSymbol(kWindowMessageExport)));
    if (!window.create(L"Kestrova", POINT{10, 10}, SIZE{1280, 720})) return 1;
    window.setQuitOnClose(true);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    CoUninitialize();
    return 0;
  }
};

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  WindowsHost host;
  return runRunner(windowsArguments(), host);
}
