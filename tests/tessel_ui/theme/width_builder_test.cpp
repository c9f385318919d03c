/*
 * Widget tests that show a tree in a FrameHarness, pump a frame, and compare what a builder
 * callback or the render tree recorded with expected numbers. The callbacks write into locals of
 * the test by reference, so an expectation holds only after the pump that follows a new tree or a
 * changed value. The cases cover when a width builder runs its callback again, how a lifted list
 * item is scaled and told its lift, and which text style and media values reach a widget under the
 * app root.
 */
#include "tests/tessel_ui/support/frame_harness.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"

#include "tessel_ui/theme/width_builder.h"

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
  // Takes the callback by value, so passing `builder` twice hands over two copies of one callback
  // object. The widget has to treat these copies as the same builder, or the count below would
  // rise on an unchanged width.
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
    // The step of 100 tells the two callbacks apart in one counter: 2 + 100 = 102 holds only if
    // this one ran once and the first did not run again.
    calls += 100;
    return nullptr;
  });
  h.show(tree(150, other));  // a new callback object
  h.pump();
  EXPECT_EQ(calls, 102);
}

}  // namespace
}  // namespace tessel

#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/proxy_decorator.h"
#include "tessel_ui/theme/text_style.h"

namespace tessel {
namespace {

class Lift : public tk::Animation {
 public:
  double v = 0;
  double value() const override { return v; }
  tk::AnimationStatus status() const override { return tk::AnimationStatus::forward; }
  // The value is stored before the listeners are told, because they read it back through value().
  void set(double x) {
    v = x;
    notifyListeners();
  }
};

TEST(CommonProxyDecorator, ScalesWithTheEasedLiftAndTellsTheItem) {
  Lift lift;
  // -1 stands for "no provider found or never built", so the 0 expected at rest proves that the
  // item was built below a provider.
  double seenLift = -1;
  tk::TextStyle seenStyle;
  auto item = tk::mk<tk::Builder>([&](tk::BuildContext& c) -> tk::ViewPtr {
    const auto* p = ProxyDecoratorProvider::maybeOf(c);
    seenLift = p ? p->lift : -1;
    seenStyle = tk::DefaultTextStyle::of(c).style;
    return tk::mk<tk::SizedBox>(100.0, 20.0);
  });
  FrameHarness h;
  h.show(tk::mk<tk::Align>(tk::Alignment::topLeft(), commonProxyDecorator(item, &lift)));
  h.pump();
  EXPECT_EQ(seenLift, 0);
  EXPECT_EQ(seenStyle.fontSize, 15);  // subheadline
  const tk::RenderTransform* transform = nullptr;
  // A std::function, because the lambda has to call itself through its own name. A later match
  // overwrites an earlier one, so the last RenderTransform visited is kept.
  std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
    if (auto* t = dynamic_cast<const tk::RenderTransform*>(r)) transform = t;
    r->visitChildren(walk);
  };
  walk(h.renderView());
  ASSERT_TRUE(transform);
  EXPECT_DOUBLE_EQ(transform->transform().at(0, 0), 1.0);
  lift.set(0.5);
  h.pump();
  EXPECT_DOUBLE_EQ(seenLift, 0.5);  // ease-in-out is symmetric
  // The scale follows 1 + 0.02 × eased lift: 1.0 at rest, 1.01 at 0.5 and 1.02 at 1. The pointer
  // found by the walk is read again here, so the render object has to survive the rebuilds.
  EXPECT_NEAR(transform->transform().at(0, 0), 1.01, 1e-12);
  lift.set(1.0);
  h.pump();
  EXPECT_DOUBLE_EQ(seenLift, 1.0);
  EXPECT_NEAR(transform->transform().at(0, 0), 1.02, 1e-12);
}

}  // namespace
}  // namespace tessel

#include "tessel_ui/app.h"

namespace tessel {
namespace {

TEST(KitRootWithToolkitScopes, ToolkitTextOutsideASurfaceUsesTheFallbackAndMediaFollowsTheClamp) {
  tk::TextStyle seen;
  tk::TextScaler scaler;
  // Starts as the opposite of the expected value, so the false seen later must have come from the
  // MediaQuery.
  bool disableSeen = true;
  auto home = tk::mk<tk::Builder>([&](tk::BuildContext& c) -> tk::ViewPtr {
    seen = tk::DefaultTextStyle::of(c).style;
    scaler = tk::MediaQuery::textScalerOf(c);
    disableSeen = tk::MediaQuery::disableAnimationsOf(c);
    return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Text>("WWWW"));
  });
  TesselAppSettings s;
  s.home = home;
  s.theme = ThemeData::create();
  s.minTextScaleFactor = 0.8;
  s.maxTextScaleFactor = 1.4;
  tk::MediaQueryData media;
  media.size = {400, 120};
  // Above the app's maximum of 1.4, so the home widget has to see 1.4 and not 2.0.
  media.textScaler = tk::TextScaler{2.0};
  media.disableAnimations = false;
  FrameHarness h({400, 120});
  h.show(tk::mk<tk::MediaQuery>(media, tk::mk<TesselApp>(s)));
  h.pump();
  EXPECT_EQ(seen.color, colorOf(0xD0FF0000u));
  EXPECT_EQ(seen.fontSize, 48);
  EXPECT_DOUBLE_EQ(scaler.textScaleFactor(), 1.4);
  EXPECT_FALSE(disableSeen);
  QImage img = h.render();
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QRgb p = img.pixel(x, y);
      if (qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80) ++red;
    }
  // A lower bound and not an exact count, since the number of red pixels depends on the glyph
  // shapes and their smoothed edges.
  EXPECT_GT(red, 200);
}

}  // namespace
}  // namespace tessel
