/*
 * Checks, by counting calls over pumped frames, that a WidthBuilder runs its callback for a new
 * width or a new callback object and not when the same width is laid out again.
 */
#include "frame_harness.h"
#include "tessel_ui/width_builder.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::FrameHarness;

TEST(WidthBuilder, BuildsAgainOnlyForANewWidthOrBuilder) {
  int calls = 0;
  double seen = 0;
  WidthBuilder::BuilderFn builder([&](tk::BuildContext&, double w) -> tk::ViewPtr {
    ++calls;
    seen = w;
    return tk::mk<tk::SizedBox>(w, 10.0);
  });
  auto tree = [&](double width, WidthBuilder::BuilderFn b) {
    return tk::mk<tk::Align>(tk::Alignment::topLeft(),
                             tk::mk<tk::SizedBox>(width, 50.0, tk::mk<WidthBuilder>(std::move(b))));
  };
  FrameHarness h;
  h.show(tree(120, builder));
  h.pump();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 120);
  h.show(tree(120, builder));  // the parent lays out again with the same width
  h.pump();
  EXPECT_EQ(calls, 1);
  h.show(tree(150, builder));
  h.pump();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seen, 150);
  WidthBuilder::BuilderFn other([&](tk::BuildContext&, double w) -> tk::ViewPtr {
    // Adding 100 keeps the callbacks apart in one counter: 102 is reached only if this one ran
    // once and the first stayed at 2.
    calls += 100;
    return nullptr;
  });
  h.show(tree(150, other));  // a new callback object
  h.pump();
  EXPECT_EQ(calls, 102);
}

}  // namespace
}  // namespace tessel
