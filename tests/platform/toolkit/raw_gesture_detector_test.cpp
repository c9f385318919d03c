// The raw gesture detector: a recogniser per factory, made once and set up on every build, and
// disposed when its factory goes.
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/raw_gesture_detector.h"
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {

TEST(RawGestureDetector, MakesOnceConfiguresEveryBuildAndDisposes) {
  Tester t({200, 200});
  int made = 0;
  std::vector<QString> taps;
  auto detector = [&](QString name, bool withTap) {
    std::map<std::type_index, GestureRecognizerFactory> g;
    if (withTap)
      g[typeid(TapGestureRecognizer)] = GestureRecognizerFactory::of<TapGestureRecognizer>(
          [&made] {
            ++made;
            return std::make_unique<TapGestureRecognizer>();
          },
          [&taps, name](TapGestureRecognizer& r) { r.onTap = Fn<void()>([&taps, name] { taps.push_back(name); }); });
    auto d = mk<RawGestureDetector>(g, mk<SizedBox>(200, 200));
    // The box inside has no content of its own to hit, so the detector itself must take taps over
    // the whole area.
    d->behavior = HitTestBehavior::opaque;
    return d;
  };
  t.pumpView(detector("first", true));
  t.tapAt({100, 100});
  // The new view updates the one in place: the recogniser is kept, and only its set-up runs again
  // with the new name.
  t.pumpView(detector("second", true));
  t.tapAt({100, 100});
  t.pumpView(detector("gone", false));
  t.tapAt({100, 100});
  EXPECT_EQ(made, 1);
  // The second tap writes "second", so the callback was replaced on the rebuild. The third adds
  // nothing, because its view has no factory.
  EXPECT_EQ(taps, (std::vector<QString>{"first", "second"}));
}

}  // namespace
