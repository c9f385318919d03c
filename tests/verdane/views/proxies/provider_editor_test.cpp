// A proxy provider's row in the "External resources" section over a scripted core, on the kit root
// with the real native library: a tap previews its file read-only; "Edit" opens the editor, whose
// save hands the edited text to the core's side-load and then writes the file; leaving an unsaved
// edit asks "Save the changes?" under the provider's name, and "Cancel" leaves the file alone.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "scrivane/controller/controller.h"
#include "tests/scrivane/code_area/field_harness.h"
#include "tests/support/tester_settle.h"
#include "tests/verdane/core/test_support.h"
#include "tests/verdane/providers/action_test_support.h"
#include "tests/verdane/ui/app_harness.h"
#include "verdane/core/core_provider.h"
#include "verdane/database/app_database.h"
#include "verdane/providers/core_state.h"
#include "verdane/pages/editor/editor_host.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/proxies/providers.h"
#include "verdane/widgets/dialogs.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/skeleton.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include <gtest/gtest.h>

namespace ks::views {
namespace {

using ks::Json;
using tk::test::byText;
using tk::test::byType;

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The section on the kit root over a container with the scripted core, the app's dialogs and the
// data folder; the core lists one proxy provider whose file is in that folder.
struct ProvidersRig {
  QTemporaryDir data;
  QString file;
  kstest::ScriptedCore core;
  core::CoreController coreController{core, [](ComputeGroupsState s) { return QtFuture::makeReadyFuture(build::buildGroups(s)); }};
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  GlobalState global;
  std::unique_ptr<db::AppDatabase> database;
  std::unique_ptr<sc::Container> container;
  std::unique_ptr<tk::test::Tester> t;

  explicit ProvidersRig(Json extra = Json::object(), tessel::Brightness brightness = tessel::Brightness::light,
                        bool glass = false) {
    scrivane::test::loadNativeLibrary();
    file = data.filePath(QStringLiteral("providers/airport.yaml"));
    QDir().mkpath(data.filePath(QStringLiteral("providers")));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("proxies:\n  - {name: a, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: p}\n");
    f.close();
    Json record{{"name", "airport"}, {"type", "Proxy"}, {"vehicle-type", "File"}, {"count", 1},
                      {"path", file.toStdString()}, {"update-at", "2026-01-01T00:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) record[it.key()] = it.value();
    core.answer(QStringLiteral("provider.list"), Json::array({record}));
    core.answer(QStringLiteral("provider.get"), record);
    core.answer(QStringLiteral("provider.sideLoad"), nullptr);
    const QString dbFile = data.filePath(QStringLiteral("database.sqlite"));
    database = std::make_unique<db::AppDatabase>([dbFile] { return dbFile; });
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(appDatabaseProvider, database.get()), sc::overrideWithValue(globalStateProvider, &global),
        sc::overrideWithValue(core::coreHandlerProvider, &coreController), sc::overrideWithValue(initProvider, true),
        sc::overrideWithValue(providerFilesRootProvider, data.path())});
    global.setContainer(container.get());
    t = std::make_unique<tk::test::Tester>(tk::Size{900, 640});
    tessel::TesselAppSettings s = ks::testing::kitSettings(nav, brightness, glass);
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{900, 640}, false, tk::Size{0, 0}, child);
    };
    s.home = tk::mk<tk::CustomScrollView>(tk::Views{tk::mk<ExternalProvidersSection>()});
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    auto syncing = ks::testing::startedVoid(container->notifier(providersProvider)->syncProviders());
    settle([&] { return *syncing && t->exists(byText("airport")); });
    settle([] { return false; }, 30);  // the row's probe
  }
  ~ProvidersRig() {
    if (tk::NavigatorState* n = nav->currentState()) n->popUntil([](tk::Route& r) { return r.isFirst(); });
    settle([] { return false; }, 40);
    t->pumpView(tk::SizedBox::shrink());
    settle([] { return false; }, 5);
    container.reset();
    database->close().waitForFinished();
  }

  // Frames, the virtual loop, workers and native replies until `done` holds (see `settleTester`).
  template <class Done>
  bool settle(Done done, std::optional<int> rounds = std::nullopt) {
    return kstest::settleTester(*t, done, rounds);
  }
  scrivane::ScrivaneController* controller() {
    if (!t->exists(byType<pages::EditorView>())) return nullptr;
    auto* e = t->state<pages::EditorViewState>(byType<pages::EditorView>());
    return e ? e->controller().get() : nullptr;
  }
  // The page shows its editor (after its loading view's hold) with the file's text.
  bool loaded() { return controller() && controller()->length() > 0 && t->exists(byType<pages::CodeEditor>()); }
  void tapText(const QString& text) {
    t->tap(byText(text));
    settle([] { return false; }, 40);
  }
  void openMenuItem(const QString& item) {
    t->tap(byText(QStringLiteral("airport")), tk::kSecondaryButton);
    settle([] { return false; }, 40);
    tapText(item);
  }
  void typeAtEnd(const QString& text) {
    auto* c = controller();
    c->setSelection(tk::TextSelection::collapsed(c->length()));
    c->insertAtCurrentCursor(text);
    settle([] { return false; }, 3);
  }
  QString sideLoaded() {
    for (qsizetype i = 0; i < core.calls.size(); ++i)
      if (core.calls[i] == QStringLiteral("provider.sideLoad")) return QString::fromStdString(core.arguments[i].value("data", ""));
    return {};
  }
};

// A provider with an allowance shows the used and total amounts with a bar 6 below them; the
// expiry stands in the title only. The update time at the end keeps to its text, so the name,
// the amounts and the bar have the rest of the row.
TEST(ProvidersList, AnAllowanceShowsItsAmountsOverABar) {
  const int64_t GB = int64_t(1) << 30;
  const Json info{{"subscription-info", {{"Upload", GB}, {"Download", 3 * GB}, {"Total", 10 * GB}, {"Expire", 1893456000}}}};
  for (const auto& [brightness, glass, name] : {std::tuple{tessel::Brightness::light, false, "light"},
                                                std::tuple{tessel::Brightness::light, true, "light_glass"},
                                                std::tuple{tessel::Brightness::dark, false, "dark"},
                                                std::tuple{tessel::Brightness::dark, true, "dark_glass"}}) {
    SCOPED_TRACE(name);
    ProvidersRig rig(info, brightness, glass);
    ks::testing::saveToGallery(rig.t->renderToImage(), QStringLiteral("providers_allowance_%1").arg(name));
    ASSERT_TRUE(rig.t->exists(byText("4GB / 10GB")));
    const tk::Rect name_ = rig.t->globalRect(byText("airport"));
    const tk::Rect amounts = rig.t->globalRect(byText("4GB / 10GB"));
    const tk::Rect bar = rig.t->globalRect(byType<tessel::LinearProgressIndicator>());
    const tk::Rect time = rig.t->globalRect(byType<tessel::FadeBox>());
    EXPECT_NEAR(bar.top - amounts.bottom, 6, 0.5);
    EXPECT_NEAR(bar.height(), 4, 0.5);
    EXPECT_GT(name_.width(), 40);  // "airport" whole, not cut to an ellipsis
    EXPECT_LT(time.width(), 120);
    EXPECT_GT(bar.width(), 600);
    EXPECT_LE(bar.right, time.left);
    // The rows are the header's own lazy list, right under it, without a section's gap.
    EXPECT_TRUE(rig.t->exists(tk::test::descendant(byType<tessel::SliverTesselList>(), byType<ProviderItem>())));
    EXPECT_NEAR(rig.t->globalRect(byType<ProviderItem>()).top, rig.t->globalRect(byType<tessel::ListHeader>()).bottom, 0.5);
  }
}

TEST(ProviderEditor, ATapPreviewsReadOnlyAndEditSavesThroughTheCoresSideLoad) {
  ProvidersRig rig;
  const QByteArray original = read(rig.file);

  rig.tapText(QStringLiteral("airport"));
  ASSERT_TRUE(rig.settle([&] { return rig.loaded(); })) << "no preview";
  EXPECT_TRUE(rig.controller()->readOnly);
  rig.nav->currentState()->maybePop();
  rig.settle([&] { return !rig.t->exists(byType<pages::EditorPage>()); });

  rig.openMenuItem(QStringLiteral("Edit"));
  ASSERT_TRUE(rig.settle([&] { return rig.loaded(); })) << "no editor";
  EXPECT_FALSE(rig.controller()->readOnly);
  rig.typeAtEnd(QStringLiteral("  - {name: b, type: ss, server: 127.0.0.2, port: 2, cipher: aes-128-gcm, password: p}\n"));
  rig.t->sendKey(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(rig.settle([&] { return !rig.t->exists(byType<pages::EditorPage>()); })) << "the saved page stayed";
  const QByteArray edited = original + "  - {name: b, type: ss, server: 127.0.0.2, port: 2, cipher: aes-128-gcm, password: p}\n";
  EXPECT_EQ(rig.sideLoaded(), QString::fromUtf8(edited));
  EXPECT_EQ(read(rig.file), edited);
}

TEST(ProviderEditor, LeavingAnUnsavedEditAsksUnderTheProvidersName) {
  ProvidersRig rig;
  const QByteArray original = read(rig.file);
  rig.openMenuItem(QStringLiteral("Edit"));
  ASSERT_TRUE(rig.settle([&] { return rig.loaded(); })) << "no editor";
  rig.typeAtEnd(QStringLiteral("# later\n"));
  rig.nav->currentState()->maybePop();
  rig.settle([] { return false; }, 60);
  EXPECT_TRUE(rig.t->exists(byText(QStringLiteral("Save the changes?"))));
  EXPECT_TRUE(rig.t->exists(byText(QStringLiteral("airport"))));
  rig.tapText(QStringLiteral("Cancel"));
  EXPECT_TRUE(rig.settle([&] { return !rig.t->exists(byType<pages::EditorPage>()); })) << "Cancel did not leave";
  EXPECT_EQ(rig.core.count(QStringLiteral("provider.sideLoad")), 0);
  EXPECT_EQ(read(rig.file), original);
}

// A save still running when the user goes back ends under the leave question: it closes the
// editor's own page, not the question above it, and the question then changes nothing.
TEST(ProviderEditor, ASaveThatEndsUnderTheLeaveQuestionClosesItsOwnPage) {
  ProvidersRig rig;
  const QByteArray edited = read(rig.file) + "# more\n";
  rig.openMenuItem(QStringLiteral("Edit"));
  ASSERT_TRUE(rig.settle([&] { return rig.loaded(); })) << "no editor";
  rig.typeAtEnd(QStringLiteral("# more\n"));
  rig.core.hold(QStringLiteral("provider.sideLoad"));
  rig.t->sendKey(Qt::Key_S, Qt::ControlModifier);
  rig.settle([] { return false; }, 10);
  rig.nav->currentState()->maybePop();
  ASSERT_TRUE(rig.settle([&] { return rig.t->exists(byText(QStringLiteral("Save the changes?"))); }, 100));
  rig.core.release(QStringLiteral("provider.sideLoad"));
  EXPECT_TRUE(rig.settle([&] { return !rig.t->exists(byType<pages::EditorPage>()); }, 200)) << "the saved page stayed";
  EXPECT_EQ(read(rig.file), edited);
  // The question outlived its page: answering it saves nothing more.
  if (rig.t->exists(byText(QStringLiteral("Confirm")))) rig.tapText(QStringLiteral("Confirm"));
  rig.settle([] { return false; }, 60);
  EXPECT_EQ(rig.core.count(QStringLiteral("provider.sideLoad")), 1);
  EXPECT_TRUE(rig.t->exists(byText(QStringLiteral("airport"))));
}

}  // namespace
}  // namespace ks::views
