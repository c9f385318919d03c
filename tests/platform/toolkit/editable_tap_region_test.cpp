// Editable text's outside tap honours tap groups: a press on a menu in the editable group is not a
// press outside the field; a press elsewhere on the surface is.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/tap_region.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {

// Each case taps one point on a fresh tree and counts the onTapOutside calls. The field covers x 0
// to 150 and the menu x 200 to 300, both y 0 to 40, so (250, 20) is on the menu and (150, 200) on
// neither.
TEST(EditableTapRegion, PressesOnTheFieldsGroupAreNotOutside) {
  struct Case {
    const char* name;
    Offset at;
    int outside;
  };
  const Case cases[] = {
      {"on the field", {50, 20}, 0},
      {"on a menu of the editable group", {250, 20}, 0},
      {"elsewhere", {150, 200}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({400, 300});
    TextEditingController controller("rule");
    FocusNode focus("field");
    int outside = 0;
    auto field = mk<EditableText>(&controller, &focus);
    field->onTapOutside = [&outside] { ++outside; };
    auto menu = mk<TapRegion>(mk<SizedBox>(100, 40));
    // Sharing the field's group is what makes a press here count as inside, although the menu lies
    // beyond the field's own box.
    menu->groupId = editableTextTapGroup();
    menu->behavior = HitTestBehavior::opaque;
    auto stack = mk<Stack>(Views{Positioned({0, 0, {}, {}, 150, 40}, field), Positioned({200, 0, {}, {}, 100, 40}, menu),
                                 Positioned({0, 100, {}, {}, 400, 200}, mk<SizedBox>(400, 200))});
    t.pumpView(mk<TapRegionSurface>(stack));
    t.tapAt(c.at);
    t.pump();
    EXPECT_EQ(outside, c.outside);
    // The controller and focus node are destroyed before the tester, so the field pointing at them
    // is unmounted first.
    t.pumpView(mk<SizedBox>(1, 1));
  }
}

}  // namespace
