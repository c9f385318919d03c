#pragma once
// The ground the profile-editor page rigs stand on: a real database in a temporary folder, seeded
// before anything reads it, the app's dialogs and page links in a container, and the kit root in
// a tester window. The database answers through the Qt loop, everything else runs on the
// tester's virtual clock.
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/shell/page_push.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/widgets/dialogs.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <type_traits>

namespace ks::views::testing {

using features::testing::Look;

// Lets a real database answer and the frames settle: frames of 16 ms until nothing is scheduled
// and the database has been quiet for a while (a spinner keeps asking for frames meanwhile).
inline void settleWithDatabase(tk::test::Tester& t, int maxRounds = 600) {
  int idle = 0;
  for (int i = 0; i < maxRounds; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    t.loop().checkpoint();
    t.pump(tk::ms(16));
    if (tk::Scheduler::instance().hasScheduledFrame()) {
      idle = 0;
      continue;
    }
    if (++idle >= 12) break;
    QThread::msleep(2);
  }
}

// The file dialog, answering with the file the test set last (none: cancelled).
struct ChosenFile final : ProfileFilePicker {
  std::optional<Picked> next;
  QCoro::Task<std::optional<Picked>> pickFile() override { co_return next; }
};

// Runs `fn` on the database's thread and waits for its answer.
template <class F>
auto onDatabase(db::AppDatabase& database, F fn) {
  auto f = database.run(std::move(fn));
  f.waitForFinished();
  if constexpr (!std::is_void_v<std::invoke_result_t<F, db::Database&>>) return f.result();
}

struct EditorRig {
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database;
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;
  Look look;
  std::vector<sc::Subscription> kept;
  std::vector<sc::Override> extraOverrides;  // taken into the container by `start`
  std::shared_ptr<tk::Size> scopeSize = std::make_shared<tk::Size>();
  tessel::TesselAppSettings app;  // as `start` pumped it, for `resize`

  // Only the database: a derived rig fills its page links, then calls `start`.
  EditorRig(tk::Size size, Look look, const std::function<void(db::Database&)>& seed) : t(size), look(look) {
    const QString file = dir.filePath(QStringLiteral("database.sqlite"));
    database = std::make_unique<db::AppDatabase>([file] { return file; });
    database->run([seed](db::Database& d) { seed(d); }).waitForFinished();
  }
  EditorRig(const EditorRig&) = delete;
  EditorRig& operator=(const EditorRig&) = delete;
  ~EditorRig() {
    kept.clear();
    t.pumpView(tk::SizedBox::expand());
    container.reset();
    settle(20);
    database->close().waitForFinished();
  }
  // The container over the dialogs, the database, `links` and the extra overrides, keeping the profiles list alive,
  // and an empty kit root in a window of `size`.
  void start(tk::Size size, std::shared_ptr<ui::PageLinks> links) {
    std::vector<sc::Override> o{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
                                sc::overrideWithValue(appDatabaseProvider, database.get()),
                                sc::overrideWithValue(ui::pageLinksProvider, ui::PageLinksPtr(std::move(links)))};
    for (auto& e : extraOverrides) o.push_back(std::move(e));
    extraOverrides.clear();
    container = std::make_unique<sc::Container>(std::move(o));
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    kept.push_back(container->listen(profilesProvider, [](const auto&, const auto&) {}));
    tessel::TesselAppSettings s = ks::testing::kitSettings(nav, look.brightness, look.glass);
    *scopeSize = size;
    s.builder = [scope = scopeSize, mobile = size.width <= 600](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(*scope, mobile, tk::Size{0, 0}, child);
    };
    s.home = tk::SizedBox::expand();
    app = s;
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    settle();
  }
  // A window of another width; the view scope follows it, its layout class (mobile or not) stays.
  void resize(tk::Size size) {
    *scopeSize = size;
    t.setSize(size);
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(app), container.get()));
    settle();
  }
  void settle(int maxRounds = 600) { settleWithDatabase(t, maxRounds); }
  rt::Future<std::any> push(tk::ViewPtr page) {
    tk::NavigatorState& n = *nav->currentState();
    auto done = n.push(tessel::BaseNavigator::routeOf(n.context(), std::move(page)));
    settle();
    return done;
  }
  template <class F>
  auto onDb(F fn) {
    return onDatabase(*database, std::move(fn));
  }
  bool shows(const QString& text) { return t.exists(tk::test::byText(text)); }
  void tapText(const QString& text) {
    auto found = t.elements(tk::test::byText(text));
    ASSERT_FALSE(found.empty()) << text.toStdString();
    tk::Element* e = found.back();
    t.tapAt(t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
    settle();
  }
  std::vector<tk::SemanticsNode*> nodes(const std::function<bool(const tk::SemanticsNode&)>& p) {
    t.dumpSemanticsTree();
    std::vector<tk::SemanticsNode*> out;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (p(*n)) out.push_back(n);
      for (auto& c : n->children) walk(c.get());
    };
    if (auto* root = t.binding().semantics()->root()) walk(root);
    return out;
  }
  // The first node whose tooltip or label is `tip`.
  tk::SemanticsNode* withTooltip(const QString& tip) {
    auto found = nodes([&](const tk::SemanticsNode& n) { return n.config.tooltip == tip || n.config.label == tip; });
    return found.empty() ? nullptr : found.front();
  }
  // The profile `id` as the store holds it now.
  Profile stored(int64_t id) {
    auto p = container->read(profileProvider(std::optional<int64_t>(id)));
    EXPECT_TRUE(p.has_value());
    return p.value_or(Profile{});
  }
  const tessel::ColorScheme& scheme() { return *ks::testing::pinnedTheme(look.brightness)->colorScheme(); }
};

}  // namespace ks::views::testing
