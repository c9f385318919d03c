// Every frame of a card push, a pop and a drag back over a page holding a 1,000-row list, at
// 1280 x 720 in software rendering, DPR 1 and 2, with motion snapshots allowed and not. Targets
// with snapshots: under 8 ms a frame at DPR 1 and 16 ms at DPR 2.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/theme/theme.h"
#include <benchmark/benchmark.h>
#include <memory>

using namespace tk;
using namespace tessel;

namespace {

// A card page route whose pages may be painted live only.
class BenchRoute : public CardPageRoute {
 public:
  BenchRoute(std::function<ViewPtr(BuildContext&)> b, bool snapshots) : CardPageRoute(std::move(b)), snapshots_(snapshots) {}
  // The answer is fixed at construction; Bench hands the same flag to its first page and to each
  // pushed one, so both sides of a transition agree.
  bool motionSnapshotsEnabled() const override { return snapshots_; }

 private:
  bool snapshots_;
};

// The seed keeps the labels of two pages apart: row 3 reads "Row 3" with seed 0 and "Row 1003"
// with seed 1.
ViewPtr listPage(int seed) {
  return ListView::builder(1000, [seed](BuildContext&, int i) -> ViewPtr {
    BoxDecoration d;
    d.color = Color::fromARGB32(i % 2 ? 0xFFF2F2F7 : 0xFFE5E5EA);
    return mk<SizedBox>(-1, 56, mk<DecoratedBox>(d, mk<Padding>(EdgeInsets::symmetric(16, 12),
                                                                 mk<Text>("Row " + QString::number(seed * 1000 + i)))));
  });
}

struct Bench {
  std::shared_ptr<GlobalKey<NavigatorState>> key = globalKey<NavigatorState>("nav");
  std::unique_ptr<test::Tester> t;
  bool snapshots;
  Bench(double dpr, bool snapshots) : snapshots(snapshots) {
    t = std::make_unique<test::Tester>(Size{1280, 720}, dpr);
    auto nav = mk<Navigator>();
    // The route factory captures a plain bool, so it holds no reference to this Bench.
    bool s = snapshots;
    nav->onGenerateRoute = [s](const RouteSettings&) -> RoutePtr {
      return std::make_shared<BenchRoute>([](BuildContext&) { return listPage(0); }, s);
    };
    // Static, so the delegate is created once and shared by each Bench built later in the process.
    static const auto widgets = widgetsLocalizationsDelegate();
    t->pumpView(mk<Localizations>(QLocale(QLocale::English), std::vector<DelegatePtr>{widgets},
                                  mk<Theme>(ThemeData::create(), keyed(key, nav))));
  }
  // The view tree goes first, while the key it is mounted under is still alive.
  ~Bench() { t.reset(); }
  NavigatorState* nav() { return key->currentState(); }
  // Pumps one frame before returning, so the new page is already built when its animation is first
  // queried. The benchmarks call this from `restart`, which keeps that frame out of the timing.
  std::shared_ptr<BenchRoute> push() {
    auto r = std::make_shared<BenchRoute>([](BuildContext&) { return listPage(1); }, snapshots);
    nav()->push(r);
    t->pump();
    return r;
  }
};

// Pumps frames; between runs (untimed) `restart` sets up the next motion.
template <class Restart, class Running>
void frames(benchmark::State& state, Bench& b, Restart restart, Running running) {
  // Runs before the loop because `running` reads state that only `restart` creates, such as the
  // pushed route. Each iteration pumps exactly one frame, also the one that has just restarted,
  // where `running` is not asked again.
  restart();
  for (auto _ : state) {
    if (!running()) {
      state.PauseTiming();
      restart();
      state.ResumeTiming();
    }
    b.t->pump(ms(16));
  }
}

void cardPush(benchmark::State& state) {
  Bench b(double(state.range(0)), state.range(1) != 0);
  std::shared_ptr<BenchRoute> r;
  frames(state, b, [&] {
    // The first round has nothing to pop. Later rounds remove the old card and settle, so each
    // push starts over the bare first page.
    if (r) {
      b.nav()->pop();
      b.t->pumpAndSettle();
    }
    r = b.push();
  }, [&] { return !r->animation()->isCompleted(); });
}

void cardPop(benchmark::State& state) {
  Bench b(double(state.range(0)), state.range(1) != 0);
  std::shared_ptr<BenchRoute> r;
  frames(state, b, [&] {
    // Settling on both sides of the push finishes the previous pop and opens the new card fully,
    // so the timed frames hold only the pop.
    b.t->pumpAndSettle();
    r = b.push();
    b.t->pumpAndSettle();
    b.nav()->pop();
  }, [&] { return b.nav()->isPresent(r.get()) && !r->animation()->isDismissed(); });
}

void dragBack(benchmark::State& state) {
  Bench b(double(state.range(0)), state.range(1) != 0);
  std::shared_ptr<BenchRoute> r;
  std::unique_ptr<test::TestGesture> g;
  double x = 0;
  frames(state, b, [&] {
    if (g) g->up();
    b.t->pumpAndSettle();
    // A released drag may leave the card in place or send it away; a new one is pushed only when
    // the old one is gone.
    if (!r || !b.nav()->isPresent(r.get())) r = b.push();
    b.t->pumpAndSettle();
    x = 40;
    g = std::make_unique<test::TestGesture>(b.t->startGesture({x, 360}, PointerDeviceKind::touch));
  }, [&] {
    // Tested before the step, so the finger goes from 40 through 892 to 904, which is 72 moves,
    // and the next call ends the drag.
    if (x > 900) return false;
    x += 12;
    g->moveTo({x, 360});
    return true;
  });
  // The loop can stop in the middle of a drag, so the finger is lifted while the tester still
  // exists.
  if (g) g->up();
}

// Begins with an arrow because it continues the BENCHMARK expression before it. The names follow
// the order of the values: range(0) is the pixel ratio, range(1) the snapshot switch.
#define ROUTE_ARGS ->Args({1, 1})->Args({2, 1})->Args({1, 0})->Args({2, 0})->ArgNames({"dpr", "snapshots"})->Unit(benchmark::kMillisecond)
BENCHMARK(cardPush) ROUTE_ARGS;
BENCHMARK(cardPop) ROUTE_ARGS;
BENCHMARK(dragBack) ROUTE_ARGS;
}  // namespace
