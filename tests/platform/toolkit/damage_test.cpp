// What one frame marks as damaged when a parent repaints around repaint boundaries it keeps: the
// boundaries' pictures stay undamaged unless what lies around them (clip, opacity, order) changed,
// and the incremental frame always matches a full render of the same view.
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/stack.h"
#include <QImage>
#include <QRegion>
#include <functional>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::fractionMatching;
using tk::test::Tester;

namespace {

const Color kRed = colors::red, kGreen = colors::green, kBlue = Color::fromARGB32(0xFF0000DC),
            kYellow = Color::fromARGB32(0xFFDCDC00);

ViewPtr box(double w, double h, Color c) { return mk<SizedBox>(w, h, mk<ColoredBox>(c)); }

// A 200 x 150 view: a 50 px strip on top, which never is a boundary, and a kept boundary below.
struct Case {
  const char* name;
  std::function<ViewPtr(bool changed)> build;
  bool boundaryDamaged;  // whether the change must redraw the boundary's area (0, 50, 200, 100)
};

ViewPtr strip(bool changed) { return box(200, 50, changed ? kGreen : kRed); }
ViewPtr kept() { return mk<RepaintBoundary>(box(200, 100, kBlue)); }

ViewPtr stacked(bool swapped) {
  // Two boundaries over the same area; the later one shows.
  auto blue = keyed(std::make_shared<ValueKey<int>>(1), mk<RepaintBoundary>(box(200, 100, kBlue)));
  auto yellow = keyed(std::make_shared<ValueKey<int>>(2), mk<RepaintBoundary>(box(200, 100, kYellow)));
  return mk<SizedBox>(200, 100, mk<Stack>(swapped ? Views{yellow, blue} : Views{blue, yellow}));
}

}  // namespace

TEST(Damage, ARepaintedParentRedrawsOnlyWhatChangedAroundTheBoundariesItKeeps) {
  const Case cases[] = {
      {"the strip beside it recolours", [](bool c) { return mk<Column>(Views{strip(c), kept()}); }, false},
      {"the strip recolours inside a clip kept around both",
       [](bool c) { return ClipRRect(BorderRadius::circular(8), mk<Column>(Views{strip(c), kept()})); }, false},
      {"the clip around it rounds",
       [](bool c) { return mk<Column>(Views{strip(c), ClipRRect(BorderRadius::circular(c ? 40 : 0), kept())}); }, true},
      {"the opacity around it changes",
       [](bool c) { return mk<Column>(Views{strip(c), mk<Opacity>(c ? 0.4 : 0.8, kept())}); }, true},
      {"two boundaries over each other swap", [](bool c) { return mk<Column>(Views{strip(c), stacked(c)}); }, true},
  };
  const QRect boundary(0, 50, 200, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto top = [&](bool changed) { return mk<Align>(Alignment::topLeft(), c.build(changed)); };
    Tester t({200, 200});
    t.pumpView(top(false));
    t.pump();
    t.pumpView(top(true));
    const QRegion damage = t.binding().lastDamage();
    EXPECT_TRUE(damage.intersects(QRect(0, 0, 200, 50)));
    EXPECT_EQ(damage.intersects(boundary), c.boundaryDamaged);
    // The frame drawn over the last one is what a full render of the changed view gives.
    Tester fresh({200, 200});
    fresh.pumpView(top(true));
    const QImage want = fresh.renderToImage(), got = t.renderToImage();
    for (const Rect& r : {Rect::fromLTWH(0, 0, 200, 50), Rect::fromLTWH(50, 60, 100, 80),
                          Rect::fromLTWH(0, 140, 10, 10), Rect::fromLTWH(190, 50, 10, 10)}) {
      const Color expected = test::pixelAt(want, {r.left + r.width() / 2, r.top + r.height() / 2});
      EXPECT_GT(fractionMatching(got, r, expected), 0.95) << r.left << "," << r.top;
    }
  }
}
