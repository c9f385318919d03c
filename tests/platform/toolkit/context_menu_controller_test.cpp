// One context menu at a time: showing through any controller removes the menu shown before, and
// a controller removes its own menu when asked or when it goes.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/context_menu_controller.h"
#include "platform/toolkit/widgets/overlay.h"
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {

ViewPtr menu(QString key) { return keyed(valueKey(key), mk<SizedBox>(100, 40)); }

TEST(ContextMenuController, OneMenuAtATime) {
  Tester t({400, 300});
  auto homeKey = globalKey<StateBase>("home");
  auto overlay = mk<Overlay>(std::vector<OverlayEntryPtr>{std::make_shared<OverlayEntry>([homeKey](BuildContext&) {
    return keyed(homeKey, mk<SizedBox>(10, 10));
  })});
  t.pumpView(overlay);
  BuildContext& ctx = *homeKey->currentContext();
  int removedA = 0;
  ContextMenuController a([&removedA] { ++removedA; });
  auto b = std::make_unique<ContextMenuController>();
  a.show(ctx, [](BuildContext&) { return menu("a"); });
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byKey(valueKey("a"))));
  EXPECT_TRUE(a.isShown());
  b->show(ctx, [](BuildContext&) { return menu("b"); });
  t.pump();
  EXPECT_FALSE(t.exists(tk::test::byKey(valueKey("a"))));
  EXPECT_TRUE(t.exists(tk::test::byKey(valueKey("b"))));
  EXPECT_FALSE(a.isShown());
  EXPECT_EQ(removedA, 1);
  EXPECT_EQ(ContextMenuController::shown(), b.get());
  a.remove();  // shows nothing: no second call
  EXPECT_EQ(removedA, 1);
  b.reset();   // going away removes its menu
  t.pump();
  EXPECT_FALSE(t.exists(tk::test::byKey(valueKey("b"))));
  EXPECT_EQ(ContextMenuController::shown(), nullptr);
}

}  // namespace
