// The traffic inspector's HTTP views in a real window on a private X server, laid out as the
// requests page lays them (the list column beside the detail pane), against the stand-in core as
// a process over the real pipe: requests by curl through the core's mixed port fill the HTTP list,
// which empties and refills across a core restart; a row opens its detail in the pane, whose menu
// exports a HAR file that har-validator accepts and adds a reject rule to a new module that is
// saved; a module with a script then asks for consent. The product keeps its HTTP segment off, so
// this window is the test's own. Pictures of the window go to the gallery.
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "tests/support/core_home.h"
#include "tests/support/gallery.h"
#include "tests/support/task_loop.h"
#include "tests/support/xvfb.h"
#include "tests/support/xvfb_gui.h"
#include "tests/tools/canned_server.h"
#include "tests/tools/core_standin/http_fixture.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/tools/har_check/har_check.h"
#include "tests/verdane/ui/app_harness.h"
#include "verdane/common/modules/mitm_builders.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/core_provider.h"
#include "verdane/database/app_database.h"
#include "verdane/features/connection/exchange_menu.h"
#include "verdane/features/connection/filter_sets.h"
#include "verdane/features/connection/record_feed.h"
#include "verdane/features/mitm/module_editor.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/providers/services.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/connection/detail_pane.h"
#include "verdane/views/connection/http_capture_list.h"
#include "verdane/views/connection/requests_view.h"
#include "verdane/widgets/dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

namespace {

constexpr int kWidth = 1000, kHeight = 640;

class InspectorOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString exe = QStandardPaths::findExecutable("Xvfb");
    if (exe.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    if (QStandardPaths::findExecutable("curl").isEmpty()) GTEST_FAIL() << "curl is missing (scripts/packages.txt)";
    server = std::make_unique<kstest::Xvfb>(exe);
    ASSERT_GE(server->display, 0) << "Xvfb did not report a display";
    guiApp = kstest::guiAppOn(*server, "inspector-xvfb-test");
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The home and the native library come first: a server listening before the library was
    // loaded is never told of its connections.
    ASSERT_TRUE(home.isValid());
    kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH);
    storage::appPath().setHomeDirOverride(home.path());
    QDir().mkpath(storage::appPath().mitmModulesDirPath());
    web = std::make_unique<kstest::HttpServer>();
    mixed = kstest::freePort();
    transport = std::make_unique<files::NetworkHttpClient>();
    const QString file = home.filePath(QStringLiteral("database.sqlite"));
    database = std::make_unique<db::AppDatabase>([file] { return file; });
    dialogs = std::make_unique<widgets::Dialogs>(nav, [](const QUrl&) {});
    profile = storage::appPath().getProfilePathForId(1);
    startCore();
  }
  void TearDown() override {
    if (!server) return;
    window.reset();
    binding.reset();
    container.reset();
    if (core) waitTask(rt::toTask(core->service->close()));
    previous.reset();
    core.reset();
    filters->dispose();
    feed.dispose();
    selection.dispose();
    if (database) database->close().waitForFinished();
    storage::appPath().setHomeDirOverride(QString());
  }

  // Runs Qt's events (the window, the pipe, the loopback server) until `done`.
  bool runUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  void settle(int ms) {
    runUntil([] { return false; }, ms);
  }
  template <class T>
  T waitTask(QCoro::Task<T> task) {
    return kstest::finishThrough(std::move(task), [this](const std::function<bool()>& done) { return runUntil(done); });
  }

  // A new core process with the capture profile for "localhost"; the window's state follows it.
  void startCore() {
    // The closed core's controller stays until no state refers to it any more.
    previous = std::move(core);
    core = std::make_unique<kstest::StandinCoreProcess>(home.path());
    waitTask(rt::toTask(core->service->start()));
    waitTask(core->controller->init(11));
    storage::writeEncryptedConfigFile(profile, kstest::captureProfile(mixed, {QStringLiteral("localhost")}));
    core::SetupParams setup;
    setup.base = core::SetupBase{profile, QString()};
    waitTask(core->controller->setupConfig(setup));
    waitTask(core->service->startListener());
    auto ports = std::make_shared<features::MitmExportPorts>();
    ports->saveFile = [this](QString name, QByteArray bytes) -> QCoro::Task<std::optional<QUrl>> {
      // The save dialog answered with the download folder.
      const QString path = home.filePath(name);
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly)) co_return std::nullopt;
      f.write(bytes);
      saved << path;
      co_return QUrl::fromLocalFile(path);
    };
    ports->openModuleEditor = &features::openMitmModuleEditor;
    // The app's global state belongs to one container: a new core gets both anew.
    globals.push_back(std::make_unique<GlobalState>());
    GlobalState& global = *globals.back();
    PackageInfo info;
    info.version = QStringLiteral("3.1.4");
    global.setPackageInfo(info);
    auto next = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDatabaseProvider, database.get()),
        sc::overrideWithValue(core::coreHandlerProvider, core->controller.get()),
        sc::overrideWithValue(globalStateProvider, &global),
        sc::overrideWithValue(httpClientProvider, static_cast<files::HttpClient*>(transport.get())),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(dialogs.get())),
        sc::overrideWithValue(features::mitmExportPortsProvider, features::MitmExportPortsPtr(ports))});
    next->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
    global.setContainer(next.get());
    if (binding) binding->attachRootView(root(next.get()));
    container = std::move(next);
    settle(200);
    previous.reset();
  }

  // The page's split layout: the HTTP list in its 392 column, the detail pane beside it.
  tk::ViewPtr root(sc::Container* c) {
    auto list = tk::mk<views::HttpRequestList>(&feed, filters.get(), nullptr, &selection,
                                               [this](const MitmExchangeSummary& s) { selection.setValue(s.id); });
    auto pane = tk::mk<views::RequestsDetailPane>(views::RequestsSegment::http, nullptr, nullptr, nullptr, &selection,
                                                  QStringLiteral("Details"), [](const QString&) {});
    auto row = tk::mk<tk::Row>(tk::Views{tk::mk<tk::SizedBox>(views::RequestsView::kListWidth, double(kHeight), list),
                                         tk::Expanded(pane)});
    row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    tessel::TesselAppSettings s = ks::testing::kitSettings(nav);
    s.home = row;
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{kWidth, kHeight}, false, tk::Size{0, 0}, child);
    };
    return tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), c);
  }
  void openWindow() {
    binding = std::make_unique<tk::Binding>();
    binding->enableSemantics(true);
    binding->attachRootView(root(container.get()));
    window = std::make_unique<tk::HostWindow>(*binding);
    window->resize(kWidth, kHeight);
    window->start();
    ASSERT_TRUE(runUntil([&] { return window->framesPresented() > 0; })) << "no frame reached the window";
    settle(400);
  }

  // One request by curl through the core's mixed port.
  void curl(const QString& path) {
    QProcess p;
    p.start("curl", {"-s", "-o", "/dev/null", "-x", QStringLiteral("http://127.0.0.1:%1").arg(mixed),
                     QStringLiteral("http://localhost:%1%2").arg(web->port()).arg(path)});
    ASSERT_TRUE(runUntil([&] { return p.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  // One read pass of the feed, as the page's poll makes it.
  void read() {
    CoreHandlerInterfaceHolder h{&core->controller->handler()};
    features::MitmQuery query = [h](std::optional<int64_t> before, std::optional<int64_t> since, int64_t limit) {
      return h.handler->queryMitmExchanges(before, since, limit);
    };
    waitTask(feed.read(std::move(query)));
    filters->offer(feed.items());
    settle(300);
  }
  struct CoreHandlerInterfaceHolder {
    core::CoreHandlerInterface* handler;
  };

  tk::SemanticsNode* node(const QString& label) {
    auto* s = binding->semantics();
    return s ? s->findByLabel(label) : nullptr;
  }
  tk::SemanticsNode* nodeWhere(const std::function<bool(const tk::SemanticsNode&)>& match) {
    tk::SemanticsNode* found = nullptr;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (!found && match(*n)) found = n;
      for (auto& c : n->children) walk(c.get());
    };
    if (auto* s = binding->semantics(); s && s->root()) walk(s->root());
    return found;
  }
  bool shows(const QString& label) { return nodeWhere([&](const tk::SemanticsNode& n) { return n.config.label.contains(label); }); }
  // A press and release like a hand at a place of the window.
  void click(QPointF at) {
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
      QMouseEvent e(type, at, window->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
      QGuiApplication::sendEvent(window.get(), &e);
      settle(30);
    };
    send(QEvent::MouseMove, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    settle(400);
  }
  // Clicks the node once it is there (menus and pages arrive with a motion); false when it never came.
  bool clickWhen(const std::function<tk::SemanticsNode*()>& find) {
    tk::SemanticsNode* n = nullptr;
    if (!runUntil([&] { return (n = find()) != nullptr; }, 15000)) return false;
    settle(150);
    if (!(n = find())) return false;
    click(QPointF(n->rect.center().dx, n->rect.center().dy));
    return true;
  }
  bool clickLabel(const QString& label) {
    return clickWhen([&] {
      tk::SemanticsNode* n = nodeWhere([&](const tk::SemanticsNode& x) { return x.config.label == label; });
      return n ? n : nodeWhere([&](const tk::SemanticsNode& x) { return x.config.label.contains(label); });
    });
  }
  bool clickTooltip(const QString& tip) {
    return clickWhen([&] {
      return nodeWhere([&](const tk::SemanticsNode& x) { return x.config.isButton && x.config.tooltip == tip; });
    });
  }
  tk::SemanticsNode* saveButton() {
    return nodeWhere([](const tk::SemanticsNode& x) { return x.config.isButton && x.config.tooltip == "Save"; });
  }
  QImage shot(const QString& name) {
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    img.save(kstest::galleryFolder("inspector-e2e") + "/" + name + ".png");
    return img;
  }
  QString tree() {
    auto* s = binding->semantics();
    return s && s->root() ? s->root()->dumpTree() : QString();
  }

  std::unique_ptr<kstest::Xvfb> server;
  std::unique_ptr<QGuiApplication> guiApp;
  QTemporaryDir home;
  QString profile;
  std::unique_ptr<kstest::HttpServer> web;
  quint16 mixed = 0;
  std::unique_ptr<db::AppDatabase> database;
  std::unique_ptr<files::NetworkHttpClient> transport;  // script sources of saved modules
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  std::unique_ptr<widgets::Dialogs> dialogs;
  std::vector<std::unique_ptr<GlobalState>> globals;  // outlive the containers
  std::unique_ptr<kstest::StandinCoreProcess> core, previous;
  std::unique_ptr<sc::Container> container;
  features::HttpRequestFeed feed;
  std::unique_ptr<features::HttpFilters> filters = features::httpFilters();
  views::SelectedExchangeId selection{std::nullopt};
  std::unique_ptr<tk::Binding> binding;
  std::unique_ptr<tk::HostWindow> window;
  QStringList saved;
};

TEST_F(InspectorOnXvfb, TheHttpListFollowsTheCoreAcrossARestart) {
  openWindow();
  curl("/text");
  curl("/missing");
  read();
  ASSERT_TRUE(runUntil([&] { return shows("/text") && shows("/missing"); }, 15000)) << tree().toStdString();
  EXPECT_TRUE(shows("200"));
  EXPECT_TRUE(shows("404"));
  const QImage filled = shot("inspector_http_list");

  // A new core process holds nothing: the list empties, then refills from the new core's record.
  waitTask(rt::toTask(core->service->close()));
  startCore();
  const int epoch = feed.epoch();
  read();
  EXPECT_EQ(feed.epoch(), epoch + 1);
  EXPECT_TRUE(feed.items().isEmpty());
  ASSERT_TRUE(runUntil([&] { return !shows("/text") && !shows("/missing"); }, 15000)) << tree().toStdString();
  const QImage empty = shot("inspector_http_list_after_restart");
  curl("/chunked");
  read();
  ASSERT_TRUE(runUntil([&] { return shows("/chunked"); }, 15000)) << tree().toStdString();
  EXPECT_FALSE(shows("/missing"));
  ASSERT_EQ(feed.items().size(), 1);
  EXPECT_EQ(feed.items().first().id, 1);
  shot("inspector_http_list_refilled");
  // The list column changed between the pictures; the pane beside it did not.
  int changed = 0;
  for (int y = 80; y < kHeight - 40; y += 2)
    for (int x = 10; x < 380; x += 2) changed += filled.pixel(x, y) != empty.pixel(x, y);
  EXPECT_GT(changed, 200);
}

TEST_F(InspectorOnXvfb, TheDetailExportsAValidHarAndSavesARejectRule) {
  openWindow();
  curl("/text");
  read();
  ASSERT_TRUE(runUntil([&] { return shows("/text"); }, 15000)) << tree().toStdString();
  ASSERT_TRUE(clickLabel("/text"));
  ASSERT_TRUE(runUntil([&] { return selection.value().has_value(); }, 15000));
  const QString url = QStringLiteral("http://localhost:%1/text").arg(web->port());
  ASSERT_TRUE(runUntil([&] { return shows("Overview") && shows(url); }, 15000)) << tree().toStdString();
  shot("inspector_http_detail");

  // Export HAR: the privacy question first, then the file under the host's name.
  ASSERT_TRUE(clickTooltip("More")) << tree().toStdString();
  ASSERT_TRUE(clickLabel("Export HAR")) << tree().toStdString();
  ASSERT_TRUE(runUntil([&] { return shows("Contains private data"); }, 15000)) << tree().toStdString();
  shot("inspector_http_privacy_question");
  ASSERT_TRUE(clickWhen([&] {
    return nodeWhere([](const tk::SemanticsNode& n) { return n.config.isButton && n.config.label == "Export HAR"; });
  })) << tree().toStdString();
  ASSERT_TRUE(runUntil([&] { return !saved.isEmpty(); }, 15000)) << tree().toStdString();
  EXPECT_TRUE(saved.first().endsWith(QStringLiteral("/localhost-1.har")));
  const QString failure = kstest::harCheckFailure(saved);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  // The response body came from the core over the pipe.
  QFile har(saved.first());
  ASSERT_TRUE(har.open(QIODevice::ReadOnly));
  const QJsonObject entry = QJsonDocument::fromJson(har.readAll())["log"]["entries"][0].toObject();
  EXPECT_EQ(entry["request"]["url"].toString(), url);
  EXPECT_EQ(entry["response"]["status"].toInt(), 200);
  EXPECT_EQ(entry["response"]["content"]["text"].toString(), QStringLiteral("hello from the server"));

  // Add a reject rule to a new module: the editor opens with the line; saving stores it.
  ASSERT_TRUE(clickTooltip("More"));
  ASSERT_TRUE(clickLabel("Add a reject rule")) << tree().toStdString();
  ASSERT_TRUE(runUntil([&] { return shows("New module"); }, 15000)) << tree().toStdString();
  ASSERT_TRUE(clickLabel("New module"));
  // The editor page: its text is the template with the rule added (checked in the saved file).
  ASSERT_TRUE(runUntil([&] { return saveButton() != nullptr; }, 15000)) << tree().toStdString();
  settle(500);
  shot("inspector_http_module_editor");
  ASSERT_TRUE(clickTooltip("Save")) << tree().toStdString();
  QList<MitmModule> modules;
  ASSERT_TRUE(runUntil([&] {
    modules = container->read(mitmModulesProvider).valueOrNone().value_or(QList<MitmModule>{});
    return !modules.isEmpty();
  }, 15000)) << tree().toStdString();
  QFile text(QDir(storage::appPath().mitmModulesDirPath()).filePath(QString::number(modules.first().id) + ".txt"));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_TRUE(text.readAll().contains(mitmRejectLine(QStringLiteral("http://localhost:%1/text").arg(web->port())).toUtf8()));
}

}  // namespace

namespace {

TEST_F(InspectorOnXvfb, ARuleAddedToAModuleWithAScriptAsksConsent) {
  openWindow();
  // A hand-made module with a script, stored earlier and still waiting for its answer.
  const QString scripted = QStringLiteral("#!name=Demo\n[Script]\nfix = type=http-response,pattern=^http://localhost,script-path=") +
                           QStringLiteral("http://127.0.0.1:%1/text\n").arg(web->port());
  const std::optional<MitmModule> demo = waitTask(features::saveMitmModule(container.get(), std::nullopt, scripted, {}));
  ASSERT_TRUE(demo);
  // The stored list loads while someone listens, as the menu will.
  auto listening = container->listen(mitmModulesProvider, [](const auto&, const auto&) {});
  ASSERT_TRUE(runUntil([&] {
    return !container->read(mitmModulesProvider).valueOrNone().value_or(QList<MitmModule>{}).isEmpty();
  }, 15000));
  curl("/text");
  read();
  ASSERT_TRUE(runUntil([&] { return shows("/text"); }, 15000)) << tree().toStdString();
  ASSERT_TRUE(clickLabel("/text"));
  ASSERT_TRUE(runUntil([&] { return selection.value().has_value(); }, 15000));
  settle(800);
  ASSERT_TRUE(clickTooltip("More")) << tree().toStdString();
  ASSERT_TRUE(clickLabel("Add a reject rule")) << tree().toStdString();
  ASSERT_TRUE(runUntil([&] { return shows("Demo"); }, 15000)) << tree().toStdString();
  ASSERT_TRUE(clickLabel("Demo"));
  ASSERT_TRUE(runUntil([&] { return saveButton() != nullptr; }, 15000)) << tree().toStdString();
  settle(500);
  ASSERT_TRUE(clickTooltip("Save")) << tree().toStdString();
  ASSERT_TRUE(runUntil([&] { return shows("Run this module's scripts?"); }, 15000)) << tree().toStdString();
  shot("inspector_http_module_consent");
  // The detail under the dialog still shows its exchange.
  EXPECT_TRUE(shows(QStringLiteral("http://localhost:%1/text").arg(web->port()))) << tree().toStdString();
  ASSERT_TRUE(clickLabel("Turn on")) << tree().toStdString();
  ASSERT_TRUE(runUntil([&] {
    for (const auto& m : container->read(mitmModulesProvider).valueOrNone().value_or(QList<MitmModule>{}))
      if (m.id == demo->id) return m.enabled && m.accepted == true;
    return false;
  }, 15000)) << tree().toStdString();
}

}  // namespace
