// Frames of a snap sheet dragged over a 1,000-row list at 1280 x 720 in software rendering, DPR 1
// and 2: the finger moves the sheet between its stops (and the list once the sheet is open).
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/snap_sheet.h"
#include "tessel_ui/theme/theme.h"

#include "bench/tessel_ui/support/bench_page.h"

#include <benchmark/benchmark.h>

namespace {

void snapSheetDragFrame(benchmark::State& state) {
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  auto navKey = tessel::bench::pumpNavigatorPage(t);
  auto list = [](tk::BuildContext&, tk::ScrollController* c) -> tk::ViewPtr {
    return tk::ListView::builder(
        1000, [](tk::BuildContext&, int i) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(tk::kInfinity, 48, tk::mk<tk::Text>(QString("Rule %1: DOMAIN-SUFFIX,example%1.com,Proxy").arg(i))); },
        48.0, c);
  };
  navKey->currentState()->push(std::make_shared<tessel::SnapSheetRoute>("Close", list, tessel::Color(0.4, 0, 0, 0)));
  t.pumpAndSettle();
  auto g = t.startGesture({640, 600}, tk::PointerDeviceKind::touch);
  int step = 0;
  for (auto _ : state) {
    // Up 15 frames, down 15 frames, over and over.
    g.moveBy({0, (step / 15) % 2 == 0 ? -12.0 : 12.0});
    ++step;
    t.pump(tk::ms(16));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
  }
  g.up();
}
BENCHMARK(snapSheetDragFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
