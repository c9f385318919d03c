// Arrow-key traversal over a page of 1,000 focusable boxes (40 rows of 25) beside a side sheet:
// one move inside the page, and one across the page's edge into the sheet.
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "tessel_ui/theme/focus_traversal.h"

#include <benchmark/benchmark.h>

namespace {

struct Page {
  std::vector<std::unique_ptr<tk::FocusNode>> nodes;
  std::unique_ptr<tk::FocusNode> sheetNode = std::make_unique<tk::FocusNode>("sheet");
  tk::ViewPtr view() {
    tk::Views rows;
    for (int r = 0; r < 40; ++r) {
      tk::Views cells;
      for (int c = 0; c < 25; ++c) {
        nodes.push_back(std::make_unique<tk::FocusNode>());
        cells.push_back(tk::mk<tk::Focus>(tk::mk<tk::SizedBox>(40, 16), nodes.back().get()));
      }
      auto row = tk::mk<tk::Row>(cells);
      row->mainAxisSize = tk::MainAxisSize::min;
      rows.push_back(row);
    }
    auto page = tk::mk<tk::Column>(rows);
    page->mainAxisSize = tk::MainAxisSize::min;
    auto sheet = tk::mk<tk::Focus>(tk::mk<tk::SizedBox>(200, 600), sheetNode.get());
    auto all = tk::mk<tk::Row>(tk::Views{tk::mk<tessel::PageFocusScope>(page), tk::mk<tessel::PageFocusScope>(sheet)});
    all->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::FocusScope>(all));
  }
};

void arrowMove(benchmark::State& state, bool across) {
  Page p;  // outlives the tree that holds its nodes
  tk::test::Tester t({1280, 720});
  t.pumpView(p.view());
  // The last cell of row 20 has nothing to its right inside the page.
  tk::FocusNode* from = p.nodes[20 * 25 + (across ? 24 : 10)].get();
  for (auto _ : state) {
    from->requestFocus();
    benchmark::DoNotOptimize(tessel::PageTraversalPolicy::inDirection(*from, tk::TraversalDirection::right));
  }
}
void arrowMoveInsidePage(benchmark::State& s) { arrowMove(s, false); }
void arrowMoveAcrossScopes(benchmark::State& s) { arrowMove(s, true); }
BENCHMARK(arrowMoveInsidePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(arrowMoveAcrossScopes)->Unit(benchmark::kMicrosecond);

}  // namespace
