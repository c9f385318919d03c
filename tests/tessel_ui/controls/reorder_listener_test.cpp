// The reorder drag-start listener: at once for the mouse, after a 500 ms hold for touch.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/controls/reorder_listener.h"
#include <gtest/gtest.h>
#include <vector>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

// Drags the first row of a reorderable list with a mouse, with a touch and with a touch that is
// held first, and checks whether a reorder is reported. Each row is wrapped in the drag-start
// listener, which decides if the pointer may lift the row or is left to the scrolling list. The
// list's callback collects the moves, and they are read after the pointer is up and everything has
// settled.
TEST(ReorderDragStartListener, MouseDragsAtOnceTouchAfterAHold) {
  struct Case {
    const char* name;
    tk::PointerDeviceKind kind;
    int holdMs;
    bool reorders;
  };
  // The hold of 600 ms is past the 500 ms limit with some margin. A hold of 0 skips the waiting
  // pump altogether, so the movement starts before any time has passed.
  const Case cases[] = {
      {"mouse, at once", tk::PointerDeviceKind::mouse, 0, true},
      {"touch, at once: the list scrolls instead", tk::PointerDeviceKind::touch, 0, false},
      {"touch after 500 ms", tk::PointerDeviceKind::touch, 600, true},
  };
  for (const auto& c : cases) {
    tk::ScrollController sc;
    Tester t({300, 400});
    std::vector<std::pair<int, int>> moves;
    auto list = tk::mk<tk::SliverReorderableList>(
        20,
        [](tk::BuildContext&, int i) -> tk::ViewPtr {
          auto row = tk::mk<tk::SizedBox>(300, 50, tk::mk<tk::ColoredBox>(tk::Color::fromARGB32(0xFFE0E0E0)));  // hit where painted
          return tk::keyed(tk::valueKey(i), tk::mk<ReorderDragStartListener>(i, row));
        },
        [&](int from, int to) { moves.push_back({from, to}); });
    auto view = tk::mk<tk::CustomScrollView>(tk::Views{list});
    view->controller = &sc;
    auto entry = std::make_shared<tk::OverlayEntry>([view](tk::BuildContext&) -> tk::ViewPtr { return view; });
    ThemeDataOptions o;
    o.platform = TargetPlatform::android;
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(300, 400, tk::mk<tk::Overlay>(std::vector<tk::OverlayEntryPtr>{entry})),
                       Brightness::light, false, o));
    // Rows are 50 high, so y 25 is the middle of row 0.
    auto g = t.startGesture({150, 25}, c.kind);
    if (c.holdMs) t.pump(tk::ms(c.holdMs));
    for (int i = 1; i <= 10; ++i) {
      // Absolute positions, 15 px further each step: the pointer ends at 25 + 150 = 175, the
      // middle of row 3, far enough for a reorder to be reported if the row was lifted.
      g.moveTo({150, 25 + 15.0 * i});
      t.pump(tk::ms(16));
    }
    g.up();
    t.pumpAndSettle();
    // Only whether a move came is compared. In the quick touch case the list must stay silent
    // although the pointer covers the same path.
    EXPECT_EQ(!moves.empty(), c.reorders) << c.name;
  }
}
