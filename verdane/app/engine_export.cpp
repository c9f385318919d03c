// The application library's engine table for the runner: a view controller is the toolkit's engine
// view inside the runner's window; creating it starts the boot, which then runs the root view, or
// the failure app when a step fails.
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/base/redact.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/timing.h"
#include "platform/toolkit/host/engine_view.h"
#include "runner/engine_abi.h"
#include "verdane/app/app_root.h"
#include "verdane/common/desktop/window.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/app_database.h"
#include "verdane/manager/boot.h"
#include "verdane/manager/init_error_app.h"
#include "platform/base/throw_stacks.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/state_global.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

struct KestrovaViewController {
  // Declared before the boot object: the container borrows the shell's table.
  ks::AppShell shell;
  std::unique_ptr<ks::Bootstrap> boot;
  // The runner's main window: start-up places and shows it; the failure app shows it itself.
  QWindow* window;
  // Declared last, so gone first: its views' teardown still finds the container and the shell.
  std::unique_ptr<tk::EngineView> engine;
  bool rootRuns = false;  // the root view over the boot object's container was attached
  KestrovaViewController(QWindow* parent, int width, int height)
      : window(parent), engine(std::make_unique<tk::EngineView>(parent, width, height)) {}
};

namespace {

// Ends the process at once with exit code 0: nothing of the data directory is written on the way
// out, and the operating system drops the lock.
[[noreturn]] void forceExit() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

// The clearing of the "clear all data" action, through what start-up got as far as opening.
QCoro::Task<void> clearAppData(KestrovaViewController* c) {
  auto clearing = c->boot ? c->boot->clearAppData() : ks::clearAppData(nullptr, nullptr);
  co_await std::move(clearing);
}

QCoro::Task<void> boot(KestrovaViewController* c) {
  QString failure, stack;
  ks::installToolkitErrorLog();
  rt::setScheduledFailureText(&ks::core::compactError);
  ks::recordThrowStacks(true);
  try {
    ks::installLogRedaction();
    co_await ks::hostlink::HostLink::instance().init();
    const int64_t os = co_await ks::hostlink::osMajorVersion();
    c->boot = std::make_unique<ks::Bootstrap>();
    c->shell.provideTo(*c->boot);
    const ks::BootOutcome outcome = co_await c->boot->init(os);
    if (outcome == ks::BootOutcome::anotherInstance) forceExit();
    c->engine->run(ks::buildAppRoot(*c->boot, c->shell));
    c->rootRuns = true;
    ks::recordThrowStacks(false);
    co_return;
  } catch (const std::exception& e) {
    failure = ks::errorText(e);
    stack = ks::throwStackOf(e);
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  ks::recordThrowStacks(false);
  ks::commonPrint().log(ks::startupFailedText(failure) + QStringLiteral("\n") + stack, ks::LogLevel::error);
  ks::InitFailure f;
  f.error = failure;
  f.stack = stack;
  f.clearData = [c] { return clearAppData(c); };
  f.exit = [] { forceExit(); };
  if (ks::hostlink::HostLink::instance().isInitialized()) {
    // The failure window: 680 x 580 centred, the system title bar, its close ends the process.
    auto window = std::make_shared<ks::desktop::Window>();
    c->engine->addNextFrameCallback([window] {
      rt::spawn(ks::showInitFailureWindow(window, [] { forceExit(); }), QStringLiteral("init failure window"));
    });
  } else {
    // Without the library only the runner's window itself can be shown.
    c->engine->addNextFrameCallback([window = c->window] { window->show(); });
  }
  c->engine->run(ks::buildInitErrorApp(std::move(f)));
}

KestrovaViewController* create(const KestrovaEngineProject* project, int width, int height, void* parent) {
  if (!project || !parent) return nullptr;
  auto* c = new KestrovaViewController(static_cast<QWindow*>(parent), width, height);
  rt::spawn(boot(c), QStringLiteral("boot"));
  return c;
}

void* view(KestrovaViewController* c) { return &c->engine->view(); }
// The view is a child window that receives its own input; nothing of the parent's is taken.
void processExternalWindowEvent(KestrovaViewController*, void*) {}
bool handleTopLevelEvent(KestrovaViewController*, void*) { return false; }
bool registerPlugin(KestrovaViewController* c, const char* name) { return name && c->engine->registerPlugin(name); }
void setNextFrameCallback(KestrovaViewController* c, void (*callback)(void*), void* context) {
  if (callback) c->engine->addNextFrameCallback([callback, context] { callback(context); });
}
void reloadSystemFonts(KestrovaViewController* c) { c->engine->reloadSystemFonts(); }
// The root view's teardown starts the exit sequence (the window's close road ends the process
// before this); it runs to its end here, while the boot object lives, and ends the process.
void destroy(KestrovaViewController* c) {
  c->engine.reset();
  if (c->rootRuns) {
    rt::Future<void> exiting = c->boot->container().notifier(ks::systemActionProvider)->handleExit();
    QElapsedTimer waited;
    waited.start();
    const qint64 bound = ks::SystemAction::kWatchdog + 1000;
    while (!exiting.isDone() && waited.elapsed() < bound)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  delete c;
}

const KestrovaEngineApi kApi{KESTROVA_ENGINE_API_VERSION, &create, &view, &processExternalWindowEvent,
                             &handleTopLevelEvent, &registerPlugin, &setNextFrameCallback, &reloadSystemFonts, &destroy};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KestrovaEngineApi* kestrova_engine_api(void) { return &kApi; }
