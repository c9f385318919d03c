#pragma once
// What the editor page tests share: the real native library, the kit root over a container whose
// dialogs record what they show, a home page to push the editor page from, and waits that run
// the page's asynchronous work (workers, native replies) to its end.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/navigator.h"
#include "scrivane/controller/controller.h"
#include "scrivane/find.h"
#include "tessel_ui/shell/page_push.h"
#include "tests/scrivane/code_area/field_harness.h"
#include "tests/support/tester_settle.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <any>
#include <memory>

namespace ks::pages::testing {

struct RecordingDialogs : AppDialogs {
  QStringList banners;
  QList<std::pair<QString, QString>> alerts;
  void showBanner(const QString& message, BannerLevel) override { banners << message; }
  void showAlert(const QString& title, const QString& text) override { alerts << std::pair{title, text}; }
};

using Look = features::testing::Look;

// The kit root as the app builds it, under a provider scope of the rig's container, with a home
// page; the editor page is pushed over it.
struct EditorRig {
  RecordingDialogs dialogs;
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  std::unique_ptr<widgets::Dialogs> appDialogs;
  std::unique_ptr<tk::test::Tester> t;
  Look look;

  // With `realDialogs` the app's dialogs service shows banners and alerts on the root navigator;
  // otherwise they are only recorded.
  explicit EditorRig(tk::Size size = {900, 640}, Look look = {}, bool realDialogs = false) : look(look) {
    scrivane::test::loadNativeLibrary();
    if (realDialogs) appDialogs = std::make_unique<widgets::Dialogs>(nav, [](const QUrl&) {});
    AppDialogs* shownBy = appDialogs ? static_cast<AppDialogs*>(appDialogs.get()) : static_cast<AppDialogs*>(&dialogs);
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, shownBy),
        sc::overrideWithValue(globalStateProvider, &global)});
    global.setContainer(container.get());
    t = std::make_unique<tk::test::Tester>(size);
    tessel::TesselAppSettings s = ks::testing::kitSettings(nav, look.brightness, look.glass);
    s.builder = [size](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, child);
    };
    s.home = ui::baseScaffold("Home", tk::SizedBox::expand());
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    t->pumpAndSettle();
  }
  ~EditorRig() {
    // Pages leave by their routes first, as in the app, before the root goes.
    if (tk::NavigatorState* n = nav->currentState()) n->popUntil([](tk::Route& r) { return r.isFirst(); });
    settle([] { return false; }, 40);
    tester().pumpView(tk::SizedBox::shrink());
    settle([] { return false; }, 5);
  }
  const tessel::ColorScheme& scheme() { return *ks::testing::pinnedTheme(look.brightness)->colorScheme(); }
  // The button whose tooltip is `tooltip`, or null.
  tk::SemanticsNode* button(const QString& tooltip) {
    t->dumpSemanticsTree();
    tk::SemanticsNode* found = nullptr;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (!found && n->config.isButton && n->config.tooltip == tooltip) found = n;
      for (auto& c : n->children) walk(c.get());
    };
    if (auto* root = t->binding().semantics()->root()) walk(root);
    return found;
  }
  tk::test::Tester& tester() { return *t; }

  // Pushes the page as the app does; `result` holds what the route is popped with.
  void push(std::shared_ptr<EditorPage> page, int rounds = 400) {
    tk::BuildContext* home = tester().element(tk::test::byText("Home"));
    result = tessel::BaseNavigator::push(*home, std::move(page));
    settle([this] { return controller() != nullptr; }, rounds);
    settle([] { return false; }, std::min(rounds, 30));
  }

  EditorViewState* editor() { return tester().state<EditorViewState>(tk::test::byType<EditorView>()); }
  scrivane::ScrivaneController* controller() {
    if (!tester().exists(tk::test::byType<EditorView>())) return nullptr;
    EditorViewState* e = editor();
    return e ? e->controller().get() : nullptr;
  }

  // Frames, the virtual loop, workers and native replies until `done` holds (see `settleTester`).
  template <class Done>
  bool settle(Done done, std::optional<int> rounds = std::nullopt) {
    return kstest::settleTester(tester(), done, rounds);
  }
  template <class T>
  T await(QCoro::Task<T> task) {
    auto f = rt::toFuture(std::move(task));
    settle([&] { return f.isDone(); });
    return f.get();
  }

  rt::Future<std::any> result;  // what the page's route is popped with
};

}  // namespace ks::pages::testing
