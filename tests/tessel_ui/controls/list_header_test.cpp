// Section headings and captions: their room above and below, and how they are announced.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "tessel_ui/controls/list_header.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

TEST(ListFooter, RoomAboveAndBelowByLastAndTextScale) {
  struct Case {
    const char* name;
    bool last;
    double textScale, above, below;
  };
  for (const Case& c : {Case{"middle", false, 1, 6.5, 18.67}, Case{"last", true, 1, 6.5, 0}, Case{"large text", false, 2, 6.5, 28.005},
                        Case{"small text", false, 0.8, 6.5 * 0.9, 18.67 * 0.9}}) {
    Tester t({390, 200});
    t.setTextScale(c.textScale);
    auto footer = tk::mk<ListFooter>("Applies on the next start.");
    footer->last = c.last;
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(390, -1, footer)));
    const tk::Rect box = t.globalRect(tk::test::byType<ListFooter>());
    const tk::Rect text = t.globalRect(tk::test::byText("Applies on the next start."));
    EXPECT_NEAR(text.top - box.top, c.above, 1e-6) << c.name;
    EXPECT_NEAR(box.bottom - text.bottom, c.below, 1e-6) << c.name;
    EXPECT_NEAR(text.left - box.left, 32, 1e-6) << c.name;  // page and item insets
  }
}

TEST(ListHeader, IsAnnouncedAsAHeadingAndDropsItsTopRoomAtTheTop) {
  double top[2] = {0, 0};
  for (bool atTop : {false, true}) {
    Tester t({390, 200});
    t.binding().enableSemantics(true);
    auto h = tk::mk<ListHeader>("Ports");
    h->atTop = atTop;
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(390, -1, h)));
    t.pump();
    auto* node = t.binding().semantics()->findByLabel("Ports");
    ASSERT_NE(node, nullptr);
    top[atTop] = t.globalRect(tk::test::byText("Ports")).top - t.globalRect(tk::test::byType<ListHeader>()).top;
  }
  EXPECT_NEAR(top[1], 0, 1e-6);
  EXPECT_GT(top[0], top[1]);
}
