// The rules page of a custom profile over 50,000 stored rules at 1280 x 720, software rendering,
// the rules read from a real database: one frame of scrolling by 64 px (aim: under 8 ms), and one
// move of a rule in the list (the counter `rows_written_per_move` reads the database afterwards:
// aim 1).
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/app.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/storage/ids.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/providers/list_rules.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/profiles/rules/custom_rules.h"

#include "bench/verdane/features/form/frame_loops.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace ks;

// Rows in the table and the base for the indexes below: rule ids run from 1 to 50,000, list
// positions from 0 to 49,999.
constexpr int kRules = 50000;
constexpr int64_t kProfile = 1;

class EnglishMessages : public tk::LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const QLocale&) const override { return true; }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    const AppLocalizations& t = appLocalizationsDelegate().load(AppLocale::fromQLocale(l));
    // The pointer shares ownership with an empty one, so it points at the messages without owning
    // them and never deletes them. The object behind `t` has to outlive whoever holds the result.
    return std::shared_ptr<const void>(std::shared_ptr<const void>(), &t);
  }
};

// Members are destroyed in reverse order, so the temporary folder goes last, after the database
// whose file lies in it.
struct Bench {
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database;
  std::unique_ptr<sc::Container> container;
  std::unique_ptr<tk::test::Tester> t;
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("root");
  std::vector<sc::Subscription> kept;

  explicit Bench(bool page) {
    t = std::make_unique<tk::test::Tester>(tk::Size{1280, 720});
    const QString file = dir.filePath(QStringLiteral("database.sqlite"));
    database = std::make_unique<db::AppDatabase>([file] { return file; });
    database->run([](db::Database& d) {
      d.profilesDao().put(Profile::custom(kProfile, "Bench"));
      const QStringList keys = Indexing::generateNKeys(kRules);
      // One transaction covers all the inserts; outside one, SQLite commits each statement by
      // itself, which is slow for 50,000 rows.
      d.transaction([&] {
        for (int i = 0; i < kRules; ++i) {
          // Ids start at 1 while keys are indexed from 0: the first rule, host-0, gets id 1 and
          // keys[0].
          Rule r = Rule::parse(QStringLiteral("DOMAIN-SUFFIX,host-%1.example.com,DIRECT").arg(i), i + 1);
          r.order = keys[i];
          d.rulesDao().putRule(r, kProfile);
        }
      });
    }).waitForFinished();
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{sc::overrideWithValue(appDatabaseProvider, database.get())});
    container->notifier(viewSizeProvider)->setValue(ViewSize{1280, 720});
    // The callback does nothing; the subscription gives the rules a listener even when `page` is
    // false and no view reads them.
    kept.push_back(container->listen(profileRulesProvider(kProfile), [](const auto&, const auto&) {}));
    tessel::TesselAppSettings s;
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{1280, 720}, false, tk::Size{0, 0}, child);
    };
    s.navigatorKey = nav;
    // The home is an empty box, so without the pushed page a move is timed with no rules list on
    // screen.
    s.home = tk::SizedBox::expand();
    s.theme = tessel::ThemeData::create();
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {std::make_shared<EnglishMessages>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                                tk::widgetsLocalizationsDelegate()};
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    settle([&] { return container->read(profileRulesProvider(kProfile)).hasValue(); });
    if (page) {
      tk::NavigatorState* n = nav->currentState();
      n->push(tessel::BaseNavigator::routeOf(n->context(), tk::mk<views::CustomRulesView>(kProfile)));
      // The condition is never true, so this keeps running rounds until 300 ms have passed, giving
      // the pushed page time to open and load.
      settle([] { return false; }, 300);
    }
  }
  // The order matters: the empty box replaces the tree while the container its scope points to
  // still exists, and the container goes before the database it borrows is closed.
  ~Bench() {
    kept.clear();
    t->pumpView(tk::SizedBox::expand());
    container.reset();
    database->close().waitForFinished();
  }
  // The database answers through the Qt loop.
  template <class F>
  void settle(F done, int maxMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      t->loop().checkpoint();
      t->pumpAndSettle();
    } while (!done() && timer.elapsed() < maxMs);
  }
};

void BM_RulesPageScrollFrame(benchmark::State& state) {
  Bench b(true);
  bench::scrollFrames(state, *b.t);
}
BENCHMARK(BM_RulesPageScrollFrame)->Unit(benchmark::kMillisecond);

void BM_RulesMove(benchmark::State& state) {
  Bench b(false);
  auto* rules = b.container->notifier(profileRulesProvider(kProfile)).get();
  // Snapshot of the keys before the first move, compared with the stored rows at the end.
  const QList<Rule> before = rules->value();
  int moves = 0;
  for (auto _ : state) {
    rules->order(kRules - 1, 0);  // the last rule goes first: a different rule each time
    ++moves;
  }
  // Moves are written in the background; reading before the last write ends would miss changed
  // keys.
  b.settle([rules] { return rules->writes().active() == 0; });
  const QList<Rule> after = b.database->run([](db::Database& d) { return d.rulesDao().queryProfileRules(kProfile); }).result();
  std::map<int64_t, QString> keys;
  for (const Rule& r : before) keys[r.id] = r.order.value_or(QString());
  int changed = 0;
  for (const Rule& r : after)
    if (keys[r.id] != r.order.value_or(QString())) ++changed;
  // Counts rows whose key differs at the end, not write calls. Ten moves that change ten rows give
  // 1; renumbering all 50,000 rows would give 5,000.
  state.counters["rows_written_per_move"] = moves ? double(changed) / moves : 0;
}
BENCHMARK(BM_RulesMove)->Unit(benchmark::kMillisecond);

}  // namespace
