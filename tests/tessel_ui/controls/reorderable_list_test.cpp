// The kit's reorderable list: a drag reports the old and the final index, the footer follows the
// rows, and a floating row finds the proxy's provider.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/reorderable_list.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/surfaces/proxy_decorator.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
// Mounts the kit's reorderable list in an overlay, records what it reports and checks a drag and
// the footer's place. Each row looks for the floating row's provider while it builds and, if it
// finds one, stores the lift, so a resting list records nothing. Finished drags arrive as pairs of
// old and new index. The callbacks keep a pointer to the harness, so it must be declared before
// the Tester and outlive it.
struct Harness {
  std::vector<std::pair<int, int>> moves;
  std::vector<double> floatingLifts;
  tk::ViewPtr view(int count, std::optional<QString> footer = {}) {
    auto list = tk::mk<TesselReorderableListView>(
        count,
        [this](tk::BuildContext&, int i) -> tk::ViewPtr {
          // The lookup needs a context below the provider that wraps the floating row. The Builder
          // supplies the row's own context, while the item builder's context belongs to the list.
          auto row = tk::mk<tk::Builder>([this, i](tk::BuildContext& c) -> tk::ViewPtr {
            if (const auto* p = ProxyDecoratorProvider::maybeOf(c)) floatingLifts.push_back(p->lift);
            return tk::mk<tk::SizedBox>(200, 50, tk::mk<tk::Text>(QString("row %1").arg(i)));
          });
          row->key = tk::valueKey(i);
          return tk::mk<SortableItem>(i, row);
        },
        [this](int from, int to) { moves.push_back({from, to}); });
    list->footer = footer;
    // Adapts the list's const reference to the pointer that the shared decorator takes, so the
    // floating row here is wrapped as that decorator does it.
    list->proxyDecorator = [](tk::ViewPtr row, int, const tk::Animation& lift) {
      return commonProxyDecorator(std::move(row), const_cast<tk::Animation*>(&lift));
    };
    // The floating row needs an overlay, as under the kit root.
    auto page = kitPage(tk::mk<tk::SizedBox>(220, 400, tk::mk<SortModeScope>(true, list)));
    return tk::mk<tk::Overlay>(std::vector<tk::OverlayEntryPtr>{std::make_shared<tk::OverlayEntry>([page](tk::BuildContext&) { return page; })});
  }
};
}  // namespace

TEST(TesselReorderableListView, DraggingRowZeroBelowRowTwoReportsZeroAndTwo) {
  Harness h;
  Tester t({240, 420});
  t.pumpView(h.view(5));
  auto g = t.startGesture(t.center(tk::test::byText("row 0")));
  // Twelve steps of 10 px make 120, a little over two rows of 50, which carries row 0 past rows 1
  // and 2 but not past row 3.
  for (int i = 0; i < 12; ++i) {
    g.moveBy({0, 10});
    t.pump(tk::ms(16));
  }
  // Settles with the pointer still down, so the last recorded lift is that of a row being held,
  // not of one being dropped.
  t.pumpAndSettle();
  EXPECT_FALSE(h.floatingLifts.empty());
  EXPECT_GT(h.floatingLifts.back(), 0);
  g.up();
  t.pumpAndSettle();
  // There is exactly one report, and its second number is the final index 2, not the insertion
  // point 3 counted before the row is taken out.
  EXPECT_EQ(h.moves, (std::vector<std::pair<int, int>>{{0, 2}}));
}

TEST(TesselReorderableListView, TheFooterFollowsTheLastRow) {
  Harness h;
  Tester t({240, 420});
  t.pumpView(h.view(2, QString("Drag to reorder.")));
  const tk::Rect last = t.globalRect(tk::test::byText("row 1"));
  const tk::Rect footer = t.globalRect(tk::test::byText("Drag to reorder."));
  EXPECT_GT(footer.top, last.bottom);
  // Less than one row height below, so the footer follows the last row and does not sit at the
  // bottom of the 400 high view.
  EXPECT_LT(footer.top, last.bottom + 50);
  EXPECT_TRUE(h.floatingLifts.empty());
}
