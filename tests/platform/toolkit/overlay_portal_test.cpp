// Overlay portals: the overlay child shows in the overlay while its controller says so.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/overlay_portal.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <memory>

using namespace tk;
using tk::test::Tester;

namespace {

// An overlay whose one entry builds `page()`; the page is rebuilt through `label`.
struct Host {
  // The builders read this when they run, so assigning it changes nothing on screen until the
  // portal is rebuilt.
  QString label = "one";
  bool withPortal = true;
  // The portal gets this by address, so the host has to outlive the tree; both tests declare it
  // before the tester, which is therefore destroyed first.
  OverlayPortalController controller;
  ViewPtr page() {
    if (!withPortal) return mk<Text>("no portal");
    auto p = mk<OverlayPortal>(&controller, [this](BuildContext&) -> ViewPtr {
      return mk<Stack>(Views{Positioned({.left = 100, .top = 100}, mk<ColoredBox>(colors::red, mk<SizedBox>(40, 40, mk<Text>("over " + label))))});
    }, mk<Align>(Alignment::topLeft(), mk<Text>("page")));
    return p;
  }
};

// The entry's closure keeps a reference to the host and calls page() at each build, so a later
// change to its fields is picked up without making a new entry.
ViewPtr hostView(Host& h) {
  auto entry = std::make_shared<OverlayEntry>([&h](BuildContext&) { return h.page(); });
  return mk<Overlay>(std::vector<OverlayEntryPtr>{entry});
}

}  // namespace

TEST(OverlayPortal, ShowsTheOverlayChildOnTopWhileTheControllerSaysSo) {
  Host h;
  Tester t({300, 300});
  t.pumpView(hostView(h));
  EXPECT_TRUE(t.exists(test::byText("page")));
  EXPECT_FALSE(t.exists(test::byText("over one")));

  h.controller.show();
  t.pump();
  EXPECT_TRUE(t.exists(test::byText("over one")));
  // The rect follows from the builder: positioned at 100, 100 around a 40 x 40 box, in an overlay
  // that starts at the origin.
  EXPECT_EQ(t.globalRect(test::byType<ColoredBox>()), Rect::fromLTWH(100, 100, 40, 40));
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect::fromLTWH(100, 100, 40, 40), colors::red, 0.3), 0.5);

  // The overlay child is rebuilt with the portal.
  h.label = "two";
  // Only the portal's state is marked, not the overlay entry, so page() need not run again: the
  // existing closure reads the new label through its captured host.
  auto* st = t.state<OverlayPortalState>(test::byType<OverlayPortal>());
  ASSERT_TRUE(st);
  st->setState();
  t.pump();
  EXPECT_TRUE(t.exists(test::byText("over two")));

  h.controller.hide();
  t.pump();
  EXPECT_FALSE(t.exists(test::byText("over two")));
  EXPECT_FALSE(h.controller.isShowing());
}

TEST(OverlayPortal, APortalShownBeforeMountingAndRemovedWhileShownLeavesNothing) {
  Host h;
  h.controller.show();
  Tester t({300, 300});
  t.pumpView(hostView(h));
  EXPECT_TRUE(t.exists(test::byText("over one")));  // shown from the first frame
  auto* overlay = t.state<OverlayState>(test::byType<Overlay>());
  ASSERT_TRUE(overlay);
  // One entry is the host's own, the other was added for the shown portal.
  EXPECT_EQ(overlay->entries().size(), 2u);

  h.withPortal = false;
  // The front entry is the host's, and rebuilding it makes page() return the plain text, which
  // takes the portal out of the tree.
  overlay->entries().front()->markNeedsBuild();
  t.pump();
  EXPECT_FALSE(t.exists(test::byText("over one")));
  EXPECT_EQ(overlay->entries().size(), 1u);
  // The controller still says shown, but no portal serves it: showing again does nothing harmful.
  h.controller.hide();
  h.controller.show();
  t.pump();
  EXPECT_FALSE(t.exists(test::byText("over one")));
}
