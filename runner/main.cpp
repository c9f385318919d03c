// `Kestrova`: the program the user starts. Decides between the stale-proxy clean-up, the hand-over
// to a running window and a real start, which hosts the application library's engine in the main
// window until that window closes.
#include "runner/engine_abi.h"
#include "runner/main_window.h"
#include "runner/native_library.h"
#include "runner/runner_entry.h"
#include "platform/system/text.h"
#include "platform/toolkit/webview/engine_startup.h"
#include <QApplication>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace ks::runner;

namespace {

// The application library's engine table; null (and told on stderr) when it cannot be loaded.
const KestrovaEngineApi* loadEngine(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "Kestrova: cannot load %s: %s\n", path.c_str(), dlerror());
    return nullptr;
  }
  auto entry = reinterpret_cast<KestrovaEngineApiFn>(dlsym(library, KESTROVA_ENGINE_API_SYMBOL));
  return entry ? entry() : nullptr;
}

class PosixHost final : public RunnerHost {
 public:
  PosixHost(int& argc, char** argv) : argc_(argc), argv_(argv) {}
  void* nativeSymbol(const char* name) override { return NativeLibrary::shared().symbol(name); }
  // A program started from a terminal writes to it already; there is no console to attach.
  void prepareConsole() override {}
  void prepareThread() override {}
  int hostApplication(std::vector<std::string> arguments) override {
    tk::prepareWebEngine();
    // A widgets application: the native library's tray icon and its menu are Qt widgets.
    QApplication app(argc_, argv_);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setQuitOnLastWindowClosed(false);
    EngineProject project = EngineProject::forFolder(applicationDir(), std::move(arguments));
    const KestrovaEngineApi* engine = loadEngine(project.appPath);
    MainWindow window(engine, std::move(project), reinterpret_cast<WindowMessageHook>(nativeSymbol(kWindowMessageExport)));
    if (!window.create(QStringLiteral("Kestrova"), QPoint(10, 10), QSize(1280, 720))) return 1;
    window.setQuitOnClose(true);
    return app.exec();
  }

 private:
  int& argc_;
  char** argv_;
};

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // At most two malloc heaps, shared by all threads, set before the first thread starts: with a
  // heap per thread (up to eight per core) what pool threads free stays in their heaps, ~20 MB idle.
  mallopt(M_ARENA_MAX, 2);
#endif
  // Arguments reach the application as UTF-8; one that is not is passed on empty.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(ks::sys::isValidUtf8(argv[i]) ? std::string(argv[i]) : std::string());
  PosixHost host(argc, argv);
  return runRunner(std::move(arguments), host);
}
