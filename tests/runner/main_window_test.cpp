// The main window's hosting of the engine and the order in which its events are offered: engine,
// then the native library's hook, then the window's own handling.
#include "runner/main_window.h"
#include <QGuiApplication>
#include <QResizeEvent>
#include <QCloseEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace ks::runner;

namespace {

// Built on the first call and kept for the whole run, since Qt allows one application object per
// process. The arguments are static because QGuiApplication keeps references to argc and argv for
// as long as it lives.
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "runner-tests";
  static char* argv[] = {name, nullptr};
  static auto* a = new QGuiApplication(argc, argv);
  return *a;
}

// An engine of function pointers over one recording instance.
struct FakeEngine {
  // The table holds plain function pointers, so its lambdas can capture nothing and reach their
  // instance through this pointer. The last FakeEngine constructed receives the calls, so only one
  // may be in use at a time.
  static inline FakeEngine* current = nullptr;
  std::vector<std::string> log;
  std::vector<std::string> plugins;
  QSize createdSize;
  std::unique_ptr<QWindow> view;
  bool consume = false;
  bool failCreate = false;
  int fontReloads = 0;
  int destroyed = 0;
  KestrovaEngineApi api{};
  FakeEngine() {
    current = this;
    api.version = KESTROVA_ENGINE_API_VERSION;
    api.create = [](const KestrovaEngineProject*, int w, int h, void*) -> KestrovaViewController* {
      if (current->failCreate) return nullptr;
      current->createdSize = QSize(w, h);
      current->view = std::make_unique<QWindow>();
      // The handle is just the fake's own address. The callbacks ignore it, so it only has to be
      // non-null to count as a successful create.
      return reinterpret_cast<KestrovaViewController*>(current);
    };
    api.view = [](KestrovaViewController*) -> void* { return current->view.get(); };
    api.processExternalWindowEvent = [](KestrovaViewController*, void* e) {
      // Entries end in the numeric event type: a resize, QEvent::Resize being 14, is logged as
      // "external 14".
      current->log.push_back("external " + std::to_string(static_cast<QEvent*>(e)->type()));
    };
    api.handleTopLevelEvent = [](KestrovaViewController*, void* e) {
      current->log.push_back("engine " + std::to_string(static_cast<QEvent*>(e)->type()));
      return current->consume;
    };
    api.registerPlugin = [](KestrovaViewController*, const char* n) { return current->plugins.push_back(n), true; };
    api.setNextFrameCallback = [](KestrovaViewController*, void (*)(void*), void*) {};
    api.reloadSystemFonts = [](KestrovaViewController*) { ++current->fontReloads; };
    api.destroy = [](KestrovaViewController*) {
      ++current->destroyed;
      // The view is also a QObject child of the main window. Deleting it here detaches it from
      // that parent, so this has to run before the window deletes its children, or the view would
      // be freed twice.
      current->view.reset();  // the engine owns its view
    };
  }
};

// Points at the engine's own log, so one vector shows the order of engine and hook calls.
std::vector<std::string>* hookLog = nullptr;
bool hookHandles = false;
bool hook(void*, uint32_t message, uintptr_t, intptr_t, intptr_t* result) {
  hookLog->push_back("hook " + std::to_string(message));
  *result = 7;
  return hookHandles;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    // Each test gets a new fixture, so the global is pointed at the new log; the previous one is
    // gone.
    hookLog = &engine.log;
    hookHandles = false;
  }
  EngineProject project() { return EngineProject::forFolder("/opt/k", {"--a"}); }
  // Outlives the windows, which are locals of the test bodies, so their destructors can still call
  // through the api table.
  FakeEngine engine;
};

}  // namespace

TEST_F(MainWindowTest, CreatesHiddenWithTheEngineViewOverTheClientArea) {
  EXPECT_EQ(project().appPath, "/opt/k/data/app.so");
  EXPECT_EQ(project().assetsPath, "/opt/k/data/assets");
  MainWindow w(&engine.api, project(), &hook);
  ASSERT_TRUE(w.create("Kestrova", QPoint(10, 10), QSize(1280, 720)));
  EXPECT_FALSE(w.isVisible());  // the application shows it
  EXPECT_EQ(w.title(), "Kestrova");
  EXPECT_EQ(w.size(), QSize(1280, 720));
  EXPECT_EQ(engine.createdSize, QSize(1280, 720));
  EXPECT_EQ(engine.plugins, (std::vector<std::string>{"connectivity", "accent_color", "web_view", "url_opening"}));
  ASSERT_EQ(w.engineView(), engine.view.get());
  EXPECT_EQ(engine.view->parent(), &w);
  EXPECT_EQ(engine.view->geometry(), QRect(0, 0, 1280, 720));
}

TEST_F(MainWindowTest, EventsGoToTheEngineThenTheHookThenTheWindow) {
  MainWindow w(&engine.api, project(), &hook);
  ASSERT_TRUE(w.create("Kestrova", QPoint(10, 10), QSize(400, 300)));
  const auto resize = std::to_string(QEvent::Resize);

  // Neither takes it: the window lays its view out again.
  engine.log.clear();
  w.resize(500, 350);
  QResizeEvent grow(QSize(500, 350), QSize(400, 300));
  // sendEvent runs the handlers before it returns and takes no ownership, so an event on the stack
  // is fine and the log can be compared at once.
  QCoreApplication::sendEvent(&w, &grow);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"external " + resize, "engine " + resize, "hook " + resize}));
  EXPECT_EQ(engine.view->size(), QSize(500, 350));

  // The hook handles it: the window's own handling is skipped (the view keeps its size).
  hookHandles = true;
  w.resize(600, 400);
  QResizeEvent again(QSize(600, 400), QSize(500, 350));
  QCoreApplication::sendEvent(&w, &again);
  EXPECT_EQ(engine.view->size(), QSize(500, 350));

  // The engine consumes it: the hook never sees it.
  engine.consume = true;
  engine.log.clear();
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&w, &activate);
  // The exact match also requires that activation, unlike a resize, is not passed to
  // processExternalWindowEvent.
  EXPECT_EQ(engine.log, (std::vector<std::string>{"engine " + std::to_string(QEvent::WindowActivate)}));
}

TEST_F(MainWindowTest, ClosingReleasesTheEngineAndLaterEventsSkipIt) {
  MainWindow w(&engine.api, project(), &hook);
  ASSERT_TRUE(w.create("Kestrova", QPoint(10, 10), QSize(400, 300)));
  QCloseEvent close;
  QCoreApplication::sendEvent(&w, &close);
  EXPECT_EQ(engine.destroyed, 1);
  EXPECT_FALSE(w.hasViewController());
  // Drops what the close itself logged, so that an empty log speaks for the late resize alone.
  engine.log.clear();
  QResizeEvent late(QSize(10, 10), QSize(400, 300));
  QCoreApplication::sendEvent(&w, &late);
  EXPECT_TRUE(engine.log.empty());  // neither the engine nor the hook
  QEvent fonts(QEvent::ApplicationFontChange);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &fonts);
  EXPECT_EQ(engine.fontReloads, 0);  // ignored once the engine is gone
}

TEST_F(MainWindowTest, FontChangesReachARunningEngine) {
  MainWindow w(&engine.api, project(), nullptr);  // no native library: no hook
  ASSERT_TRUE(w.create("Kestrova", QPoint(10, 10), QSize(400, 300)));
  QEvent fonts(QEvent::ApplicationFontChange);
  // Sent to the application object, not to the window, so the window has to observe that object to
  // pass the change on.
  QCoreApplication::sendEvent(QCoreApplication::instance(), &fonts);
  EXPECT_EQ(engine.fontReloads, 1);
}

TEST_F(MainWindowTest, CreationFailsWithoutAnEngineOrAView) {
  MainWindow none(nullptr, project(), &hook);
  EXPECT_FALSE(none.create("Kestrova", QPoint(10, 10), QSize(400, 300)));
  engine.failCreate = true;
  MainWindow failing(&engine.api, project(), &hook);
  EXPECT_FALSE(failing.create("Kestrova", QPoint(10, 10), QSize(400, 300)));
  // A null handle from the engine must not be kept as a controller.
  EXPECT_FALSE(failing.hasViewController());
}
